"""Shared pieces of the tests that run Windows programs under Wine.

Every test makes its own Wine prefix under its work folder and, when it needs a display, its own
Xvfb and openbox. It stops exactly the processes it started, by process id.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageGrab

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xserver  # noqa: E402

SKIP = 77


class Paths:
    source = ""
    native_build = ""
    windows_build = ""
    bmpsuite = ""
    work = ""


def parse_args():
    """Reads the folders ctest passes; leaves the rest of argv to unittest."""
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--native-build-dir", required=True)
    ap.add_argument("--windows-build-dir", required=True)
    ap.add_argument("--bmpsuite-dir", required=True)
    ap.add_argument("--work-dir", required=True)
    args, rest = ap.parse_known_args()
    Paths.source = os.path.abspath(args.source_dir)
    Paths.native_build = os.path.abspath(args.native_build_dir)
    Paths.windows_build = os.path.abspath(args.windows_build_dir)
    Paths.bmpsuite = os.path.abspath(args.bmpsuite_dir)
    Paths.work = os.path.abspath(args.work_dir)
    os.makedirs(Paths.work, exist_ok=True)
    return [sys.argv[0]] + rest


def skip_unless(condition, why):
    if not condition:
        print("SKIP: " + why)
        sys.exit(SKIP)


def require_wine(*windows_outputs):
    """Skips unless Wine is installed and every given file of the Windows build is there."""
    skip_unless(shutil.which("wine") is not None, "wine is not installed")
    for path in windows_outputs:
        skip_unless(os.path.exists(path), path + " is not built (windows preset)")


# Where the builds put things: the program's own binaries at the top of each build folder, the
# tools that only the tests use in the folder of their build file.

def windows_program(name):
    return os.path.join(Paths.windows_build, name)


def windows_tool(name):
    return os.path.join(Paths.windows_build, "tests", "wine", "tools", name)


def native_program(name):
    return os.path.join(Paths.native_build, name)


def native_tool(name):
    """A test tool of the native build, or None when it is not built."""
    path = os.path.join(Paths.native_build, "tests", name)
    return path if os.path.exists(path) else None


def bmpsuite_files(part):
    """The BMP suite's files in one of its folders (g, b, q), or None without the suite."""
    folder = os.path.join(Paths.bmpsuite, part)
    if not os.path.isdir(folder):
        return None
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".bmp"))


def wait_for(condition, timeout, what, interval=0.05):
    """Polls condition() until it gives a true value or the deadline passes; conditions here
    often ask a Wine program, so they are asked less often than the shared default."""
    return xserver.wait_for(condition, timeout, what, interval)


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
        # Boot the prefix before anything else runs in it: a new one is set up, an old one gets
        # Wine's background services started here, with no output of a test's to inherit, so
        # the first program of a test does not race them.
        subprocess.run(["wine", "wineboot"] + (["-i"] if fresh else []), env=self.env,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)
        if fresh:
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
        """Runs a console program to its end; returns the CompletedProcess (output as bytes).

        The output goes through files, not pipes: Wine's own background processes, started by
        whichever program comes first, would inherit a pipe and hold it open."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.run(["wine", exe] + list(args), env=self.env, cwd=cwd,
                                  stdout=out, stderr=err, timeout=timeout, **kw)
            out.seek(0)
            err.seek(0)
            proc.stdout, proc.stderr = out.read(), err.read()
        return proc

    def start(self, exe, args=(), cwd=None):
        """Starts a program without waiting; the caller stops it with stop_process()."""
        return subprocess.Popen(["wine", exe] + list(args), env=self.env, cwd=cwd,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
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


def _close_pipes(proc):
    for pipe in (proc.stdin, proc.stdout, proc.stderr):
        if pipe:
            pipe.close()


def stop_process(proc, timeout=10):
    """Stops a process started by WinePrefix.start and the group it leads."""
    if proc is None:
        return
    if proc.poll() is not None:
        _close_pipes(proc)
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
    _close_pipes(proc)


class Display:
    """A private Xvfb on a display number it chooses itself, optionally with openbox."""

    def __init__(self, width=1280, height=800, window_manager=True):
        self.width, self.height = width, height
        self.window_manager = window_manager
        self.name = None
        self._xvfb = None
        self._wm = None

    def start(self):
        try:
            self._start_xvfb()
            if self.window_manager:
                env = dict(os.environ, DISPLAY=self.name)
                self._wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
                wait_for(lambda: self._wm_running(env), 20, "openbox")
        except BaseException:
            self.stop()
            raise
        return self

    def _start_xvfb(self):
        self._xvfb, self.name = xserver.start_xvfb(self.width, self.height)

    @staticmethod
    def _wm_running(env):
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                             capture_output=True, text=True)
        return "window id" in out.stdout

    def grab(self):
        """The whole screen as a Picture."""
        return Picture(ImageGrab.grab(xdisplay=self.name))

    def screenshot(self, path):
        self.grab().image.save(path)
        return path

    def stop(self):
        _stop(self._wm)
        _stop(self._xvfb)
        self._wm = self._xvfb = None


def windows_path(path):
    """The name Wine gives a path of this machine (drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# --- Looking at windows from outside ---------------------------------------------------------

WS_POPUP = 0x80000000
WS_CAPTION = 0x00C00000
SS_TYPEMASK = 0x1F
SS_ICON = 0x03
HTCAPTION = 2
HTCLOSE = 20
VK_RETURN = 0x0D
VK_ESCAPE = 0x1B
VK_SPACE = 0x20


class WinTool:
    """wintool.exe run in a prefix: every answer parsed from its JSON lines."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.exe = windows_tool("wintool.exe")

    # Commands that only look: safe to run again.
    QUERIES = {"list", "foreground", "menu", "region", "nchit", "cursor", "version"}

    def _run(self, *args):
        out = self.prefix.run(self.exe, [str(a) for a in args], timeout=60)
        if out.returncode != 0 and not out.stdout and not out.stderr and args[0] in self.QUERIES:
            # On a loaded machine a start under Wine now and then ends with exit code 1 and not
            # a byte of output, as if the program never ran; a query gets one more go. A failure
            # with any output, or of a command that acts, stands.
            out = self.prefix.run(self.exe, [str(a) for a in args], timeout=60)
        if out.returncode != 0:
            raise RuntimeError("wintool %s failed with %d: %s" % (
                " ".join(map(str, args)), out.returncode, out.stderr.decode(errors="replace")))
        return [json.loads(line) for line in out.stdout.decode("utf-8").splitlines() if line]

    def windows(self, exe=None):
        """Every top-level window, in z-order from the top; only those of exe if given."""
        found = self._run("list")
        if exe is not None:
            found = [w for w in found if w["exe"].lower() == exe.lower()]
        return found

    def foreground(self):
        return self._run("foreground")[0]

    def menus(self):
        return self._run("menu")

    def region(self, hwnd):
        return self._run("region", hwnd)[0]["rects"]

    def version(self, path):
        """A program file's version resource and the number of its icons."""
        return self._run("version", windows_path(path))[0]

    def nchit(self, hwnd, code):
        """A screen point of the window's part that answers WM_NCHITTEST with code."""
        found = self._run("nchit", hwnd, code)[0]
        return (found["x"], found["y"]) if found["found"] else None

    def activate(self, hwnd):
        return self._run("activate", hwnd)[0]["ok"]

    def move(self, hwnd, x, y, w, h):
        return self._run("move", hwnd, x, y, w, h)[0]["ok"]

    def close(self, hwnd):
        return self._run("close", hwnd)[0]["ok"]

    def click(self, x, y, button="left"):
        self._run("click", x, y, button)

    def key(self, vk):
        self._run("key", vk)

    def cursor(self):
        p = self._run("cursor")[0]
        return p["x"], p["y"]

    def capture(self, rect, count, interval_ms, path):
        """count pictures of rect (left, top, right, bottom), interval_ms apart: a list of
        (milliseconds since the first, rows of (r, g, b))."""
        left, top, right, bottom = rect
        self._run("capture", left, top, right - left, bottom - top, count, interval_ms,
                  windows_path(path))
        with open(path, "rb") as f:
            data = f.read()
        end = data.index(b"\n")
        w, h, n = map(int, data[:end].split())
        pos = end + 1
        shots = []
        for _ in range(n):
            end = data.index(b"\n", pos)
            at = int(data[pos:end])
            pos = end + 1
            shots.append((at, Picture.from_rgb(w, h, data[pos:pos + w * h * 3])))
            pos += w * h * 3
        return shots


def is_main_window(w):
    """Zorbelin's picture window: borderless (a popup without a title bar)."""
    style = int(w["style"], 16)
    return w["title"] == "Zorbelin" and style & WS_POPUP and (style & WS_CAPTION) != WS_CAPTION


def is_message_box(w):
    return w["class"] == "#32770"


def static_texts(w):
    return [c["text"] for c in w["children"] if c["class"].lower() == "static" and c["text"]]


def icon_control(w):
    """The control that shows a message box's icon, if it shows one."""
    return next((c for c in w["children"] if c["class"].lower() == "static" and c["visible"] and
                 int(c["style"], 16) & SS_TYPEMASK == SS_ICON and c["icon"]), None)


def button(w, text):
    for c in w["children"]:
        if c["class"].lower() == "button" and c["text"].replace("&", "") == text:
            return c
    return None


def center(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


# --- Pictures ---------------------------------------------------------------------------------

class Picture:
    """An RGB picture, as read from a file, the screen or a capture."""

    def __init__(self, image):
        self.image = image if image.mode == "RGB" else image.convert("RGB")
        self.width, self.height = self.image.size
        self._pixels = self.image.load()

    def pixel(self, x, y):
        """(r, g, b), or None outside the picture."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        return self._pixels[x, y]

    def crop(self, left, top, right, bottom):
        """The part of the picture in that rectangle; parts outside the picture are dropped."""
        left, top = max(left, 0), max(top, 0)
        right, bottom = max(min(right, self.width), left), max(min(bottom, self.height), top)
        return Picture(self.image.crop((left, top, right, bottom)))

    @staticmethod
    def from_rgb(width, height, rgb):
        return Picture(Image.frombytes("RGB", (width, height), rgb))

    @staticmethod
    def load(path):
        """A picture file (BMP, PNG); its first frame."""
        with Image.open(path) as image:
            return Picture(image.convert("RGB"))


def shape_of(frame):
    """The pixels of frame 1 that the window keeps: every pixel below row 0 whose colour is not
    that of pixel (1, 1)."""
    key = frame.pixel(1, 1)
    return {(x, y) for y in range(1, frame.height) for x in range(frame.width)
            if frame.pixel(x, y) != key}


def region_pixels(rects):
    return {(x, y) for (l, t, r, b) in rects for y in range(t, b) for x in range(l, r)}


# --- The sample character -------------------------------------------------------------------

def sample_settings():
    """The sample character's settings, as numbers and frame names."""
    values, frames = {}, {}
    section = None
    with open(os.path.join(Paths.source, "sample", "ZORBELIN.INI"), encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line.strip("[]")
            elif "=" in line:
                key, value = line.split("=", 1)
                if key.startswith("PAT") and key != "PATCNT":
                    frames[int(key[3:])] = value
                else:
                    values[(section, key)] = int(value)
    return values, frames


def sample_frame(n):
    _, frames = sample_settings()
    return Picture.load(os.path.join(Paths.source, "sample", "GRP", frames[n]))


def cycle_ticks(values):
    """The ticks of one round of the animation with these settings (ANIME=1)."""
    count = values[("ANI_INFO", "PATCNT")]
    return (count * (values[("ANI_INFO", "DISPTIME")] + 1) +
            values[("ANI_INFO", "STARTWAIT")] + 1)


# --- A desktop for a whole test file ----------------------------------------------------------

TICK_MS = 35


class DesktopCase(unittest.TestCase):
    """One private display with openbox and one Wine prefix for all cases of a class; each case
    stops the programs it started. The sample character's settings and frames are read once."""

    display = None
    prefix = None
    tool = None

    @classmethod
    def setUpClass(cls):
        require_wine(windows_program("Zorbelin.exe"), windows_tool("wintool.exe"),
                     windows_tool("menuhook.dll"))
        skip_unless(shutil.which("Xvfb") and shutil.which("openbox") and shutil.which("xdotool"),
                    "Xvfb, openbox or xdotool is not installed")
        cls.values, _ = sample_settings()
        cls.frame_count = cls.values[("ANI_INFO", "PATCNT")]
        cls.frames = [sample_frame(n) for n in range(1, cls.frame_count + 1)]
        cls.frame1 = cls.frames[0]
        cls.shape = shape_of(cls.frame1)
        cx = sum(x for x, _ in cls.shape) // len(cls.shape)
        cy = sum(y for _, y in cls.shape) // len(cls.shape)
        # A pixel of the shape near its middle: a press there lands on the picture.
        cls.inside = min(cls.shape, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2)
        cls.display = Display().start()
        try:
            cls.prefix = WinePrefix(Paths.work, display=cls.display.name).create()
            cls.tool = WinTool(cls.prefix)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.prefix:
            cls.prefix.close()
            cls.prefix = None
        if cls.display:
            cls.display.stop()
            cls.display = None

    def setUp(self):
        self._procs = []

    def tearDown(self):
        for proc in reversed(self._procs):
            stop_process(proc)
        # The next case starts from a desktop without the program's windows.
        wait_for(lambda: not self.tool.windows("Zorbelin.exe"), 30, "Zorbelin's windows to go")

    # Programs

    def start(self, exe, cwd=None):
        proc = self.prefix.start(exe, cwd=cwd)
        self._procs.append(proc)
        return proc

    def start_zorbelin(self, folder):
        return self.start(windows_program("Zorbelin.exe"), cwd=folder)

    def start_on_sample(self, name):
        """Zorbelin on a copy of the sample character, once its main window is shown and in the
        foreground: the process and the main window's handle."""
        proc = self.start_zorbelin(self.character(name))
        main = wait_for(lambda: (lambda w: w["hwnd"] if w and w["visible"] and
                                 self.foreground() == w["hwnd"] else None)(self.main_window()),
                        60, "the main window in the foreground")
        return proc, main

    def start_notepad(self):
        """Wine's notepad, a window to ride: its handle."""
        before = {w["hwnd"] for w in self.tool.windows("notepad.exe")}

        def new_window():
            return next((w["hwnd"] for w in self.tool.windows("notepad.exe")
                         if w["class"] == "Notepad" and w["visible"] and
                         w["hwnd"] not in before), None)

        # On a busy machine Wine now and then loses the start of a program it is asked to run
        # right after another one ended; notepad is only the stage here, so it gets one more go.
        for attempt in (1, 2):
            proc = self.start("notepad")
            try:
                return wait_for(new_window, 30, "notepad's window")
            except AssertionError:
                if attempt == 2:
                    raise
                stop_process(proc)

    def wait_exit(self, proc, timeout=30):
        wait_for(lambda: proc.poll() is not None, timeout, "the program to end")

    # Windows

    def window(self, hwnd):
        return next((w for w in self.tool.windows() if w["hwnd"] == hwnd), None)

    def main_window(self):
        return next((w for w in self.tool.windows("Zorbelin.exe") if is_main_window(w)), None)

    def message_box(self):
        return next((w for w in self.tool.windows("Zorbelin.exe")
                     if is_message_box(w) and w["visible"]), None)

    def wait_message_box(self, timeout=30):
        return wait_for(self.message_box, timeout, "Zorbelin's message box")

    def foreground(self):
        return self.tool.foreground()["foreground"]

    def wait_foreground(self, hwnd, what, timeout=20):
        wait_for(lambda: self.foreground() == hwnd, timeout, what)

    # Riding

    def corner(self, hwnd):
        """Where the picture's top-left corner belongs on a ridden window (the sample's
        offsets)."""
        r = self.window(hwnd)["rect"]
        return [r[2] - self.values[("WND_POSI", "XPOSI")],
                r[1] - self.values[("WND_POSI", "YPOSI")]]

    def place(self):
        """The main window's top-left corner."""
        return self.main_window()["rect"][:2]

    def wait_place(self, place, what, timeout=20):
        wait_for(lambda: self.place() == place, timeout, what)

    def picture_point(self):
        """A screen point on the picture's shape."""
        left, top = self.place()
        return left + self.inside[0], top + self.inside[1]

    def click_window(self, hwnd):
        """A real click into a window's lower right quarter, away from the picture."""
        r = self.window(hwnd)["rect"]
        self.x_click((r[0] + 3 * r[2]) // 4, (r[1] + 3 * r[3]) // 4)

    def ride(self, hwnd):
        """Brings a window to the foreground with a click; the picture comes to its corner."""
        self.click_window(hwnd)
        self.wait_place(self.corner(hwnd), "the picture on the clicked window's corner")

    # The picture on the screen

    def capture_picture(self, name, milliseconds):
        """Pictures of the main window's frame-sized rectangle, 20 ms apart, for that long:
        a list of (milliseconds since the first, Picture)."""
        left, top = self.place()
        return self.tool.capture((left, top, left + self.frame1.width, top + self.frame1.height),
                                 count=milliseconds // 20, interval_ms=20,
                                 path=os.path.join(Paths.work, name))

    def frames_shown(self, shot, pixels):
        """The sample frames (numbers from 1) that shot equals at every one of pixels."""
        return [n for n, f in enumerate(self.frames, 1)
                if all(shot.pixel(x, y) == f.pixel(x, y) for x, y in pixels)]

    # Real input on the display

    def xdotool(self, *args):
        env = dict(os.environ, DISPLAY=self.display.name)
        subprocess.run(["xdotool"] + [str(a) for a in args], env=env, check=True,
                       capture_output=True, timeout=30)

    def x_click(self, x, y, button=1):
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", button)

    def x_key(self, name):
        self.xdotool("key", name)

    def screenshot(self, name):
        return self.display.screenshot(os.path.join(Paths.work, name))

    def screen(self):
        """The whole screen as a Picture."""
        return self.display.grab()

    # Character folders

    def character(self, name, ini=None, frames=None):
        """A fresh folder in the work folder: a copy of the sample character, or, given ini
        (the settings file's text, None for no settings file) and frames (file name in GRP to
        bytes, or to the name of a sample frame to copy), a folder of its own."""
        folder = os.path.join(Paths.work, name)
        shutil.rmtree(folder, ignore_errors=True)
        sample = os.path.join(Paths.source, "sample")
        if ini is None and frames is None:
            shutil.copytree(sample, folder)
            return folder
        os.makedirs(os.path.join(folder, "GRP"))
        if ini is not None:
            with open(os.path.join(folder, "ZORBELIN.INI"), "w", newline="\r\n") as f:
                f.write(ini)
        for file, content in (frames or {}).items():
            target = os.path.join(folder, "GRP", file)
            if isinstance(content, bytes):
                with open(target, "wb") as f:
                    f.write(content)
            else:
                shutil.copyfile(os.path.join(sample, "GRP", content), target)
        return folder


def main():
    argv = parse_args()
    unittest.main(argv=argv, verbosity=2)
