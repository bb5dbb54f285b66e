"""Shared pieces of the tests that run Windows programs under Wine.

Every test makes its own Wine prefix under its work folder and, when it needs a display, its own
Xvfb and openbox. It stops exactly the processes it started, by process id.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

SKIP = 77


class Paths:
    source = ""
    native_build = ""
    windows_build = ""
    work = ""


def parse_args():
    """Reads the folders ctest passes; leaves the rest of argv to unittest."""
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--native-build-dir", required=True)
    ap.add_argument("--windows-build-dir", required=True)
    ap.add_argument("--work-dir", required=True)
    args, rest = ap.parse_known_args()
    Paths.source = os.path.abspath(args.source_dir)
    Paths.native_build = os.path.abspath(args.native_build_dir)
    Paths.windows_build = os.path.abspath(args.windows_build_dir)
    Paths.work = os.path.abspath(args.work_dir)
    os.makedirs(Paths.work, exist_ok=True)
    return [sys.argv[0]] + rest


def skip_unless(condition, why):
    if not condition:
        print("SKIP: " + why)
        sys.exit(SKIP)


def require_wine(*windows_outputs):
    skip_unless(shutil.which("wine") is not None, "wine is not installed")
    for name in windows_outputs:
        path = os.path.join(Paths.windows_build, name)
        skip_unless(os.path.exists(path), path + " is not built (windows preset)")


def wait_for(condition, timeout, what, interval=0.05):
    """Polls condition() until it gives a true value or the deadline passes."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def _stop(proc, timeout=10):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout)


class WinePrefix:
    """A fresh Wine prefix with CJK font linking, and the wineserver that serves it."""

    def __init__(self, folder, display=None):
        self.path = os.path.join(folder, "prefix")
        self.display = display
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": self.path,
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "WINEARCH": "win64",
            "LANG": "C.UTF-8",
        })
        if display:
            self.env["DISPLAY"] = display
        else:
            self.env.pop("DISPLAY", None)
        self._server = None

    def create(self):
        fresh = not os.path.exists(os.path.join(self.path, "system.reg"))
        os.makedirs(self.path, exist_ok=True)
        # A persistent wineserver of our own, so later starts are quick and we can stop it.
        self._server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if fresh:
            subprocess.run(["wine", "wineboot", "-i"], env=self.env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            self._link_fonts()
        return self

    def _link_fonts(self):
        font = "ipag.ttf,IPAGothic"
        reg = os.path.join(self.path, "fontlink.reg")
        with open(reg, "w", encoding="utf-16") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n")
            f.write("[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion"
                    "\\FontLink\\SystemLink]\r\n")
            hexed = ",".join("%02x,00" % ord(c) for c in font) + ",00,00,00,00"
            for face in ("Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "MS UI Gothic", "Segoe UI"):
                f.write('"%s"=hex(7):%s\r\n' % (face, hexed))
            f.write("\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion"
                    "\\FontSubstitutes]\r\n")
            for face in ("\uff2d\uff33 \u30b4\u30b7\u30c3\u30af", "MS Gothic"):
                f.write('"%s"="IPAGothic"\r\n' % face)
        subprocess.run(["wine", "regedit", "/S", reg], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def run(self, exe, args=(), cwd=None, timeout=120, **kw):
        """Runs a console program to its end; returns the CompletedProcess."""
        return subprocess.run(["wine", exe] + list(args), env=self.env, cwd=cwd,
                              capture_output=True, timeout=timeout, **kw)

    def start(self, exe, args=(), cwd=None):
        """Starts a program without waiting; the caller stops it with stop_process()."""
        return subprocess.Popen(["wine", exe] + list(args), env=self.env, cwd=cwd,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)

    def close(self):
        if self._server is not None:
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self._server.wait(30)
            except subprocess.TimeoutExpired:
                self._server.kill()
                self._server.wait(10)
            self._server = None


def stop_process(proc, timeout=10):
    """Stops a process started by WinePrefix.start and the group it leads."""
    if proc is None or proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait(timeout)


class Display:
    """A private Xvfb on a free display number, optionally with openbox."""

    def __init__(self, width=1280, height=800, window_manager=True):
        self.width, self.height = width, height
        self.window_manager = window_manager
        self.name = None
        self._xvfb = None
        self._wm = None

    def start(self):
        for number in range(90, 190):
            if os.path.exists("/tmp/.X%d-lock" % number) or \
               os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            proc = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-screen", "0", "%dx%dx24" % (self.width, self.height),
                 "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: os.path.exists("/tmp/.X11-unix/X%d" % number)
                         or proc.poll() is not None, 20, "Xvfb :%d" % number)
            except AssertionError:
                _stop(proc)
                continue
            if proc.poll() is not None:
                continue
            self._xvfb, self.name = proc, ":%d" % number
            break
        else:
            raise RuntimeError("no free X display")
        if self.window_manager:
            env = dict(os.environ, DISPLAY=self.name)
            self._wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
            wait_for(lambda: self._wm_running(env), 20, "openbox")
        return self

    @staticmethod
    def _wm_running(env):
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                             capture_output=True, text=True)
        return "window id" in out.stdout

    def screenshot(self, path):
        env = dict(os.environ, DISPLAY=self.name)
        subprocess.run(["import", "-window", "root", path], env=env, check=True, timeout=60)
        return path

    def stop(self):
        _stop(self._wm)
        _stop(self._xvfb)
        self._wm = self._xvfb = None


def main():
    argv = parse_args()
    unittest.main(argv=argv, verbosity=2)
