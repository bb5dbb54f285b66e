"""The program's Win32 file layer under Wine, through filetool.exe: the open probe that lets
others read and write, the whole-file read that shares nothing and reads only disk files, the
size limit, the current directory and the profile functions' buffer.
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winharness as wh  # noqa: E402
from winharness import Paths  # noqa: E402

CONTENT = b"BM\x00\x01\xff\r\n"


class Win32Files(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tool = wh.windows_tool("filetool.exe")
        cls.prefix = wh.WinePrefix(Paths.work).create()
        cls.dir = os.path.join(Paths.work, "files")
        os.makedirs(os.path.join(cls.dir, "GRP", "folder.bmp"), exist_ok=True)
        for name, data in (("a.bmp", CONTENT), ("empty.bmp", b"")):
            with open(os.path.join(cls.dir, "GRP", name), "wb") as f:
                f.write(data)
        with open(os.path.join(cls.dir, "ZORBELIN.INI"), "wb") as f:
            f.write(b"[GRP_INFO]\r\nWIDTH=120\r\n[ANI_INFO]\r\nPAT01=walking1.bmp\r\n")

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def call(self, *args):
        out = self.prefix.run(self.tool, [str(a) for a in args], cwd=self.dir)
        self.assertEqual(out.returncode, 0, out.stderr.decode(errors="replace"))
        return json.loads(out.stdout.decode("utf-8"))

    def path(self, name):
        return wh.windows_path(os.path.join(self.dir, name))

    def test_probe_opens_for_reading_while_others_read_and_write(self):
        cases = [
            ("GRP\\a.bmp", [], True),
            ("GRP\\empty.bmp", [], True),
            ("GRP\\missing.bmp", [], False),
            ("GRP\\folder.bmp", [], False),
            # Held by a writer that lets others read: the probe shares writing, so it opens.
            ("GRP\\a.bmp", ["rw:r"], True),
            ("GRP\\a.bmp", ["r:rw"], True),
            # Held by a program that shares nothing.
            ("GRP\\a.bmp", ["r:-"], False),
            # Device names, whatever the folder and extension: devices open, but are no files.
            ("GRP\\CON.bmp", [], False),
            ("GRP\\NUL.bmp", [], False),
            ("NUL", [], False),
        ]
        for name, hold, expected in cases:
            with self.subTest(name=name, hold=hold):
                self.assertEqual(self.call("probe", name, *hold)["ok"], expected)
        self.assertTrue(self.call("probe", self.path("GRP\\a.bmp").replace("/", "\\"))["ok"])
        self.assertFalse(os.path.exists(os.path.join(self.dir, "GRP", "missing.bmp")),
                         "the probe created the file")

    def test_exclusive_read_takes_whole_disk_files_only(self):
        whole = CONTENT.hex()
        cases = [
            ("GRP\\a.bmp", len(CONTENT), [], "Ok", whole),
            ("GRP\\a.bmp", 1 << 20, [], "Ok", whole),
            ("GRP\\empty.bmp", 0, [], "Ok", ""),
            # More than the caller allows: nothing is read.
            ("GRP\\a.bmp", len(CONTENT) - 1, [], "TooLarge", ""),
            ("GRP\\missing.bmp", 100, [], "OpenFailed", ""),
            ("GRP\\folder.bmp", 100, [], "OpenFailed", ""),
            # Device names open devices, not files: refused at once instead of read.
            ("GRP\\CON.bmp", 100, [], "OpenFailed", ""),
            ("NUL", 100, [], "OpenFailed", ""),
            # Any other opener conflicts with a read that shares nothing.
            ("GRP\\a.bmp", 100, ["r:rw"], "OpenFailed", ""),
            ("GRP\\a.bmp", 100, ["rw:rw"], "OpenFailed", ""),
        ]
        for name, limit, hold, result, data in cases:
            with self.subTest(name=name, limit=limit, hold=hold):
                got = self.call("read", name, limit, *hold)
                self.assertEqual((got["result"], got["bytes"]), (result, data))

    def test_current_directory_is_where_the_program_runs(self):
        self.assertEqual(self.call("cwd")["cwd"].rstrip("\\").lower(),
                         wh.windows_path(self.dir).lower())

    def test_profile_values_fit_the_buffer(self):
        ini = self.path("ZORBELIN.INI")
        self.assertEqual(self.call("int", "GRP_INFO", "WIDTH", 0, ini)["value"], 120)
        self.assertEqual(self.call("int", "GRP_INFO", "HEIGHT", -7, ini)["value"], -7)
        cases = [(255, "walking1.bmp"), (13, "walking1.bmp"), (12, "walking1.bm"), (1, "")]
        for size, expected in cases:
            with self.subTest(size=size):
                self.assertEqual(self.call("string", "ANI_INFO", "PAT01", "x", size, ini)["value"],
                                 expected)
        self.assertEqual(
            self.call("string", "ANI_INFO", "PAT02", "none", 255, ini)["value"], "none")
        self.assertEqual(
            self.call("int", "GRP_INFO", "WIDTH", 5, self.path("MISSING.INI"))["value"], 5)


if __name__ == "__main__":
    argv = wh.parse_args()
    wh.require_wine(wh.windows_tool("filetool.exe"))
    unittest.main(argv=argv, verbosity=2)
