"""The Debian package on this machine: installed with apt-get, the program started the way its
menu entry starts it (in $HOME) under Xvfb with a window manager and a window to ride, the
sample seen riding that window, then the package purged and nothing of it left.

It changes what the machine has installed, so it runs only as root and skips when a zorbelin
package is installed already (it never removes a package it did not install)."""

import os
import shlex
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "x11"))
import pkgharness as ph  # noqa: E402
import x11harness as xh  # noqa: E402
from pkgharness import Paths  # noqa: E402
from x11harness import wait_for  # noqa: E402

DESKTOP_ENTRY = "/usr/share/applications/org.zorbelin.Zorbelin.desktop"


def installed():
    out = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "zorbelin"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return "installed" in out.stdout and "not-installed" not in out.stdout


def apt(*args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, env=env, timeout=300)


def deb_entries(deb):
    """The paths the package holds, files and folders, as they are installed."""
    out = subprocess.run(["dpkg-deb", "-c", deb], stdout=subprocess.PIPE, text=True,
                         check=True).stdout
    entries = []
    for line in out.splitlines():
        path = line.split(None, 5)[5].split(" -> ")[0]
        entries.append(path[1:].rstrip("/") or "/")
    return entries


def desktop_command(path):
    """The entry's Exec line as a program and its arguments, field codes left out."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("Exec="):
                return [a for a in shlex.split(line[5:].strip())
                        if not (len(a) == 2 and a[0] == "%")]
    raise AssertionError("no Exec line")


class DebInstallTest(xh.RidingCase):

    def setUp(self):
        self.deb = ph.deb_path(Paths.source)
        self.entries = deb_entries(self.deb)
        self.version = ph.project_version(Paths.source)
        # apt-get wants a path that names a file, not a package: ./ or absolute.
        self.purged = False
        out = apt("apt-get", "install", "-y", "--no-install-recommends", self.deb)
        self.addCleanup(self.purge_once)
        self.assertEqual(out.returncode, 0, out.stdout)
        super().setUp()

    def purge_once(self):
        if not self.purged:
            apt("dpkg", "--purge", "zorbelin")
            self.purged = True

    def screen_shows_a_frame(self, place, frames):
        """True when the screen at the picture's place shows one of the frames through frame
        1's outline, every pixel of it."""
        shot = self.desktop.screenshot().load()
        x0, y0 = place
        for frame in frames:
            px = frame.load()
            if all(shot[x0 + x, y0 + y] == px[x, y] for x, y in self.shape):
                return True
        return False

    def test_install_start_from_the_menu_entry_ride_and_purge(self):
        self.assertTrue(installed())
        for path in self.entries:
            self.assertTrue(os.path.lexists(path), path)
        out = subprocess.run(["zorbelin", "--version"], stdout=subprocess.PIPE, text=True)
        self.assertEqual(out.stdout, "zorbelin %s\n" % self.version)

        # Started as a menu starts it: the entry's command, in the user's empty home.
        command = desktop_command(DESKTOP_ENTRY)
        self.assertEqual(command, ["zorbelin", "sample"])
        home = os.path.join(Paths.work, "home")
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        env = dict(self.desktop.env, HOME=home, PATH="/usr/bin:/bin")
        for key in ["XDG_DATA_HOME", "XDG_DATA_DIRS"]:
            env.pop(key, None)
        log = open(os.path.join(Paths.work, "program.log"), "w")
        self.addCleanup(log.close)
        # The picture hides while the lowest window is active, as on Windows: two windows.
        self.desktop.make_window("below", 40, 40, 300, 200)
        ridden = self.desktop.make_window("ridden", 300, 300, 600, 350)
        self.proc = subprocess.Popen(command, cwd=home, env=env, stdout=log,
                                     stderr=subprocess.STDOUT)
        self.pic = self.wait_picture()
        self.desktop.activate(ridden)
        place = self.corner(ridden.id)
        self.wait_place(place, "the installed program's picture on the window's corner")
        frames = [xh.sample_frame(n) for n in range(1, 5)]
        wait_for(lambda: self.screen_shows_a_frame(place, frames), 20,
                 "a frame of the sample on the screen")
        self.desktop.screenshot(os.path.join(Paths.work, "riding.png"))
        xh.stop_process(self.proc)
        self.assertIsNotNone(self.proc.returncode)

        out = apt("dpkg", "--purge", "zorbelin")
        self.purged = True
        self.assertEqual(out.returncode, 0, out.stdout)
        self.assertFalse(installed())
        # Nothing of it is left: its files, and every folder that was its own.
        left = [p for p in self.entries if os.path.lexists(p) and not os.path.isdir(p)]
        self.assertEqual(left, [])
        for own in ["/usr/share/zorbelin", "/usr/share/doc/zorbelin"]:
            self.assertFalse(os.path.exists(own), own)
        self.assertEqual(os.listdir(home), [], "the program wrote nothing in the home folder")


def main():
    argv = ph.parse_args()
    xh.Paths.source, xh.Paths.build, xh.Paths.work = Paths.source, Paths.build, Paths.work
    xh.Paths.wm = "openbox"
    deb = ph.deb_path(Paths.source)
    ph.skip_unless(os.path.exists(deb), deb + " is not built")
    ph.skip_unless(os.geteuid() == 0, "installing a package needs root")
    ph.skip_unless(shutil.which("apt-get"), "not a Debian system")
    ph.skip_unless(not installed(), "a zorbelin package is installed already")
    for tool in ["Xvfb", "dbus-daemon", "openbox"]:
        ph.skip_unless(shutil.which(tool), tool + " is not installed")
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()
