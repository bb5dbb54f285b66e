"""zorbelin-check's exported frames against the platform's own BMP drawing, under Wine.

Each good picture (g/) of Jason Summers' public-domain BMP Suite, kept beside the project, is
made the one frame of a character folder. zorbelin-check --export writes the decoded frame as
frame01.png, both from the native build and from the Windows build running under Wine; every
pixel of both must equal what bmpref.exe reads back after the DIB engine has drawn the file with
StretchDIBits. The Windows build must also give the same report as the native one, and must
come through every damaged picture (b/) with a clean answer.
"""

import json
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winharness as wh  # noqa: E402
from bmp_reference_test import describe_difference, parse_records  # noqa: E402
from winharness import windows_path  # noqa: E402
from winharness import Paths  # noqa: E402


def native_tool():
    return wh.native_program("zorbelin-check")


def character(root, picture):
    """A folder whose one frame is `picture`."""
    name = os.path.splitext(os.path.basename(picture))[0]
    folder = os.path.join(root, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "GRP"))
    shutil.copyfile(picture, os.path.join(folder, "GRP", os.path.basename(picture)))
    with open(os.path.join(folder, "ZORBELIN.INI"), "w", newline="") as f:
        f.write("[ANI_INFO]\r\nANIME=0\r\nPATCNT=1\r\nPAT01=%s\r\n" % os.path.basename(picture))
    return folder


def exported(folder):
    """frame01.png in bmpdump's record form, for describe_difference."""
    png = wh.Picture.load(os.path.join(folder, "frame01.png"))
    grid = [["%02x%02x%02x" % png.pixel(x, y) for x in range(png.width)]
            for y in range(png.height)]
    return ("size", png.width, png.height, grid)


class CheckExport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe = wh.windows_program("zorbelin-check.exe")
        cls.bmpref = wh.windows_tool("bmpref.exe")
        cls.prefix = wh.WinePrefix(Paths.work).create()

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def on_windows(self, args):
        return self.prefix.run(self.exe, args, timeout=120)

    def test_suite_exports_equal_the_platform(self):
        paths = wh.bmpsuite_files("g")
        if paths is None:
            self.skipTest("the BMP suite is not at " + Paths.bmpsuite)
        ref = self.prefix.run(self.bmpref, [windows_path(p) for p in paths], timeout=300)
        self.assertEqual(ref.returncode, 0, ref.stderr.decode("latin-1"))
        theirs = [r[1] for r in parse_records(ref.stdout.decode("latin-1"))]
        self.assertEqual(len(theirs), len(paths))

        root = os.path.join(Paths.work, "suite")
        for path, platform in zip(paths, theirs):
            with self.subTest(file=os.path.basename(path)):
                self.assertEqual(platform[0], "size", "the platform draws no picture")
                folder = character(root, path)
                native_out = os.path.join(folder, "native-export")
                r = subprocess.run([native_tool(), "--export", native_out, folder],
                                   capture_output=True, timeout=120)
                self.assertEqual(r.returncode, 0, r.stdout.decode("utf-8"))
                self.assertIsNone(describe_difference(platform, exported(native_out)))

                windows_out = os.path.join(folder, "windows-export")
                w = self.on_windows(["--export", windows_path(windows_out), windows_path(folder)])
                self.assertEqual(w.returncode, 0, w.stdout.decode("utf-8", "replace"))
                self.assertIsNone(describe_difference(platform, exported(windows_out)))

    def test_windows_build_reports_as_native(self):
        sample = os.path.join(Paths.source, "sample")
        native = subprocess.run([native_tool(), "--json", sample], capture_output=True,
                                timeout=120)
        windows = self.on_windows(["--json", windows_path(sample)])
        self.assertEqual(native.returncode, 0)
        self.assertEqual(windows.returncode, 0, windows.stderr.decode("utf-8", "replace"))
        a, b = json.loads(native.stdout), json.loads(windows.stdout)
        # Only the paths are the platform's own.
        for report in (a, b):
            report.pop("dir")
            report.pop("settingsPath")
            for frame in report["frames"]:
                frame.pop("path")
        self.assertEqual(a, b)

    def test_windows_build_answers_every_bad_file(self):
        paths = wh.bmpsuite_files("b")
        if paths is None:
            self.skipTest("the BMP suite is not at " + Paths.bmpsuite)
        root = os.path.join(Paths.work, "bad")
        for path in paths:
            with self.subTest(file=os.path.basename(path)):
                w = self.on_windows([windows_path(character(root, path))])
                out = w.stdout.decode("utf-8", "replace")
                self.assertIn(w.returncode, (0, 1), out + w.stderr.decode("utf-8", "replace"))
                self.assertRegex(out, r"Result: the program (starts|does NOT start)\.")
                if w.returncode == 1:
                    self.assertRegex(out, r"(INVALID PICTURE|READ ERROR): \S")


if __name__ == "__main__":
    argv = wh.parse_args()
    wh.require_wine(wh.windows_program("zorbelin-check.exe"), wh.windows_tool("bmpref.exe"))
    wh.skip_unless(os.path.exists(native_tool()), native_tool() + " is not built (native preset)")
    unittest.main(argv=argv, verbosity=2)
