"""The Windows packages under Wine: the MSI installed for the user with msiexec /i /qn, its
Start-menu shortcut's target started in the shortcut's start folder showing the sample riding
a window, and msiexec /x leaving nothing behind; the zip's program started in its own folder
(as a double-click starts it) showing the sample too."""

import glob
import os
import shutil
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
import pkgharness as ph  # noqa: E402
from pkgharness import Paths  # noqa: E402
import winharness as wh  # noqa: E402
from winharness import wait_for  # noqa: E402


def msi_path():
    return os.path.join(Paths.windows, "Zorbelin-%s-win64.msi" % ph.project_version(Paths.source))


def zip_path():
    return os.path.join(Paths.windows, "Zorbelin-%s-win64.zip" % ph.project_version(Paths.source))


class WindowsPackagesTest(wh.DesktopCase):

    def unix_path(self, windows):
        """Where a C: path of the prefix is on this machine."""
        drive, rest = windows[:2].lower(), windows[2:].replace("\\", "/")
        self.assertEqual(drive, "c:", windows)
        return os.path.join(self.prefix.path, "drive_c") + rest

    def user_dir(self):
        users = [d for d in glob.glob(os.path.join(self.prefix.path, "drive_c", "users", "*"))
                 if os.path.basename(d) != "Public"]
        self.assertEqual(len(users), 1, users)
        return users[0]

    def msiexec(self, *args):
        out = self.prefix.run("msiexec", list(args), timeout=300)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)

    def our_registry_key(self):
        """Whether HKCU\\Software\\Zorbelin, the key of the components, exists."""
        return self.prefix.run("reg", ["query", "HKCU\\Software\\Zorbelin"]).returncode == 0

    def rides_notepad(self, proc):
        """The program's picture comes to notepad's corner and shows a frame of the sample."""
        wait_for(lambda: (lambda w: w and w["visible"])(self.main_window()), 60,
                 "the main window shown")
        self.assertIsNone(proc.poll(), "the program ended: it did not find its character")
        notepad = self.start_notepad()
        self.tool.move(notepad, 100, 200, 760, 570)
        self.x_click(400, 500)
        left = 100 + 760 - self.values[("WND_POSI", "XPOSI")]
        top = 200 - self.values[("WND_POSI", "YPOSI")]
        wait_for(lambda: self.main_window()["rect"][:2] == [left, top], 20,
                 "the picture on notepad's corner")
        f1 = self.frame1
        wait_for(lambda: self.frames_shown(
            self.screen().crop(left, top, left + f1.width, top + f1.height), self.shape), 20,
            "a frame of the sample on the screen")

    def test_msi_installs_for_the_user_starts_from_its_shortcut_and_uninstalls(self):
        version = ph.project_version(Paths.source)
        drive_c = os.path.join(self.prefix.path, "drive_c")
        before = {os.path.relpath(os.path.join(d, n), drive_c)
                  for d, dirs, files in os.walk(drive_c) for n in dirs + files}
        self.msiexec("/i", wh.windows_path(msi_path()), "/qn")

        user = self.user_dir()
        home = os.path.join(user, "AppData", "Local", "Programs", "Zorbelin")
        expected = {"Zorbelin.exe", "zorbelin-check.exe", "README.txt", "sample/ZORBELIN.INI"}
        expected |= {"sample/" + p for p in ph.sample_files(Paths.source)}
        found = {os.path.relpath(os.path.join(d, n), home)
                 for d, _, files in os.walk(home) for n in files}
        self.assertEqual(found, expected)
        self.assertEqual(self.tool.version(os.path.join(home, "Zorbelin.exe"))["FileVersion"],
                         version + ".0")

        links = glob.glob(os.path.join(user, "AppData", "Roaming", "Microsoft", "Windows",
                                       "Start Menu", "Programs", "Zorbelin.lnk"))
        self.assertEqual(len(links), 1, "one Start-menu shortcut")
        target, workdir, _ = ph.read_shortcut(links[0])
        self.assertEqual(self.unix_path(target), os.path.join(home, "Zorbelin.exe"))
        self.assertTrue(self.our_registry_key())
        self.assertEqual(os.path.normpath(self.unix_path(workdir)), os.path.join(home, "sample"))

        # Started as the shortcut starts it: its target, in its start folder.
        proc = self.start(self.unix_path(target), cwd=self.unix_path(workdir))
        self.rides_notepad(proc)
        self.screenshot("msi-installed.png")
        for p in reversed(self._procs):
            wh.stop_process(p)
        self._procs = []
        wait_for(lambda: not self.tool.windows("Zorbelin.exe"), 30, "Zorbelin's windows to go")

        self.msiexec("/x", wh.windows_path(msi_path()), "/qn")
        after = {os.path.relpath(os.path.join(d, n), drive_c)
                 for d, dirs, files in os.walk(drive_c) for n in dirs + files}
        programs = os.path.relpath(os.path.dirname(home), drive_c)
        left = sorted(p for p in after - before
                      if "zorbelin" in p.lower() or p.startswith(programs))
        self.assertEqual(left, [])
        self.assertFalse(os.path.exists(home))
        self.assertFalse(os.path.exists(links[0]))
        self.assertFalse(self.our_registry_key(), "HKCU\\Software\\Zorbelin is left")

    def test_zip_program_starts_in_its_own_folder(self):
        version = ph.project_version(Paths.source)
        top = "Zorbelin-%s-win64/" % version
        with zipfile.ZipFile(zip_path()) as z:
            names = {n for n in z.namelist() if not n.endswith("/")}
            expected = {top + "README.txt", top + "zorbelin-check.exe", top + "sample/Zorbelin.exe"}
            expected |= {top + "sample/" + p for p in ph.sample_files(Paths.source)}
            self.assertEqual(names, expected)
            out = os.path.join(Paths.work, "unzipped")
            shutil.rmtree(out, ignore_errors=True)
            z.extractall(out)
        with open(os.path.join(out, top, "README.txt"), "rb") as f:
            readme = f.read()
        self.assertIn(b"\r\n", readme)
        self.assertNotIn(b"\n", readme.replace(b"\r\n", b""), "Notepad's line ends throughout")
        folder = os.path.join(out, top, "sample")
        # A double-click in Explorer starts a program in its own folder.
        proc = self.start(os.path.join(folder, "Zorbelin.exe"), cwd=folder)
        self.rides_notepad(proc)
        self.screenshot("zip.png")
        check = self.prefix.run(os.path.join(out, top, "zorbelin-check.exe"), ["--version"])
        self.assertEqual(check.stdout.decode().replace("\r\n", "\n"),
                         "zorbelin-check %s\n" % version)


def main():
    argv = ph.parse_args()
    wh.Paths.source, wh.Paths.work = Paths.source, Paths.work
    wh.Paths.native_build, wh.Paths.windows_build = Paths.build, Paths.windows
    wh.Paths.bmpsuite = Paths.bmpsuite
    for path in [msi_path(), zip_path()]:
        ph.skip_unless(os.path.exists(path), path + " is not built")
    # Wine writes menu entries for the shortcuts it installs into $HOME: a home of the test's.
    home = os.path.join(Paths.work, "home")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    os.environ["HOME"] = home
    for key in ["XDG_DATA_HOME", "XDG_CONFIG_HOME"]:
        os.environ.pop(key, None)
    import unittest
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()
