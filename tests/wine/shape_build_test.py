"""The Win32 driver's window shapes under Wine, through shapetool.exe: the region built by the
balanced merge is the one that uniting the rectangles one by one gives, and the system keeps it
as exactly the class library's banded rectangles (the count the driver's limit is checked on).
"""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winharness as wh  # noqa: E402
from winharness import Paths  # noqa: E402


class ShapeBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tool = wh.windows_tool("shapetool.exe")
        cls.prefix = wh.WinePrefix(Paths.work).create()

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def test_balanced_merge_equals_one_by_one_union(self):
        for seed in (1, 20240501):
            with self.subTest(seed=seed):
                out = self.prefix.run(self.tool, [str(seed), "150"], timeout=300)
                self.assertEqual(out.returncode, 0, out.stderr.decode(errors="replace"))
                found = json.loads(out.stdout.decode("utf-8"))
                self.assertEqual(found["built"], 150 + 4)
                self.assertEqual(found["unequal"], [])
                self.assertEqual(found["counts_differ"], [])


if __name__ == "__main__":
    argv = wh.parse_args()
    wh.require_wine(wh.windows_tool("shapetool.exe"))
    unittest.main(argv=argv, verbosity=2)
