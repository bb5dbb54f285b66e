"""Our BMP decoder against the platform's DIB engine, under Wine.

Every file is drawn twice: by bmpref.exe, which hands the file's own header and bits to
StretchDIBits on a 32-bit top-down DIB section and reads each pixel back with GetPixel, and by
bmpdump, which decodes it with core's DecodeBmp. Every pixel must be the same.

The files are the good pictures (g/) of Jason Summers' public-domain BMP Suite, kept beside the
project, and a table of fixtures made here, one or more per form: 1, 4 and 8 bits with full and
short colour tables, RLE4 and RLE8 with moves, early row ends and literal runs, the 12-byte
OS/2 header, 16 bits plain and with 5-6-5 and odd bit fields, 24 and 32 bits plain, top-down and
with bit fields, the 52, 56, 108 and 124-byte headers, and a gap before the pixels.
"""

import os
import random
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winharness as wh  # noqa: E402
from winharness import Paths  # noqa: E402


def bmp(width, height, bits, pixels, header=40, compression=0, palette=(), colors_used=0,
        masks=(), gap=b"", size_image=None):
    """A BMP file; palette colours are 0xRRGGBB, 3-byte entries in the 12-byte form."""
    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
        table = b"".join(struct.pack("<BBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16) for c in palette)
    else:
        if size_image is None:
            size_image = len(pixels)
        info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression,
                           size_image, 2835, 2835, colors_used, 0)
        inside = b"".join(struct.pack("<I", m) for m in masks)
        if header > 40:
            info += inside[:header - 40]
            info = info.ljust(header, b"\0")
        elif masks:
            info += inside
        table = b"".join(struct.pack("<I", c) for c in palette)
    offset = 14 + len(info) + len(table) + len(gap)
    body = info + table + gap + pixels
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body


def rows(stored, width_bytes):
    """Rows of bytes, in file order, each padded to whole 32-bit words."""
    stride = (width_bytes + 3) // 4 * 4
    return b"".join(bytes(r).ljust(stride, b"\0") for r in stored)


def random_rows(rng, width, height, bits, pick=None):
    """Random pixel rows; pick(rng) gives one pixel's value (default: any value of that depth)."""
    pick = pick or (lambda r: r.getrandbits(bits))
    out = []
    for _ in range(height):
        if bits < 8:
            acc, n, row = 0, 0, []
            for _ in range(width):
                acc = (acc << bits) | pick(rng)
                n += bits
                if n == 8:
                    row.append(acc)
                    acc, n = 0, 0
            if n:
                row.append(acc << (8 - n))
        else:
            row = []
            for _ in range(width):
                row += list(pick(rng).to_bytes(bits // 8, "little"))
        out.append(row)
    return rows(out, (width * bits + 7) // 8)


def random_palette(rng, n):
    return [rng.getrandbits(24) for _ in range(n)]


def rle_stream(rng, width, height, four, max_index, early_end=False, no_end=False):
    """Valid run-length data: runs, literals, moves and row ends that stay inside the picture."""
    out = bytearray()
    x = y = 0

    def index():
        return rng.randint(0, max_index)

    def pair():
        return (index() << 4 | index()) if four else index()

    while y < height:
        room = width - x
        roll = rng.random()
        if early_end and y == height // 2 and roll < 0.2:
            out += b"\0\1"
            return bytes(out)
        if no_end and y == height - 1:
            # The declared data stops after two runs on the last row, with no marker after them.
            return bytes(out) + bytes([2, pair(), 1, pair()])
        if room == 0 or roll < 0.08:
            out += b"\0\0"
            x, y = 0, y + 1
        elif roll < 0.16:
            dx = rng.randint(0, room)
            dy = rng.randint(0, 1) if y < height - 1 and not no_end else 0
            out += bytes([0, 2, dx, dy])
            x, y = x + dx, y + dy
        elif roll < 0.55 or room < 3:
            n = rng.randint(1, min(room, 40))
            out += bytes([n, pair()])
            x += n
        else:
            n = rng.randint(3, min(room, 40))
            data = bytes(pair() for _ in range((n + 1) // 2 if four else n))
            out += bytes([0, n]) + data + (b"\0" if len(data) % 2 else b"")
            x += n
    return bytes(out) + b"\0\1"


def all_16bit_values():
    return b"".join(struct.pack("<H", v) for v in range(65536))


def fixtures():
    """(name, file bytes) for every form the decoder reads."""
    rng = random.Random(20240611)
    f = []
    two = [0x3366CC, 0xFFCC00]
    f.append(("pal1.bmp", bmp(13, 5, 1, random_rows(rng, 13, 5, 1), palette=two)))
    f.append(("pal1-os2.bmp", bmp(9, 3, 1, random_rows(rng, 9, 3, 1), header=12, palette=two)))
    f.append(("pal4.bmp", bmp(7, 6, 4, random_rows(rng, 7, 6, 4),
                              palette=random_palette(rng, 16))))
    f.append(("pal4-short-table.bmp", bmp(7, 4, 4, random_rows(rng, 7, 4, 4), colors_used=5,
                                          palette=random_palette(rng, 5))))
    f.append(("pal8.bmp", bmp(9, 4, 8, random_rows(rng, 9, 4, 8),
                              palette=random_palette(rng, 256))))
    past_ten = random_rows(rng, 6, 5, 8, lambda r: r.randint(0, 20))
    f.append(("pal8-short-table.bmp", bmp(6, 5, 8, past_ten, colors_used=10,
                                          palette=random_palette(rng, 10))))
    f.append(("pal8-topdown.bmp", bmp(5, -4, 8, random_rows(rng, 5, 4, 8), colors_used=256,
                                      palette=random_palette(rng, 256))))
    f.append(("pal8-os2.bmp", bmp(11, 3, 8, random_rows(rng, 11, 3, 8), header=12,
                                  palette=random_palette(rng, 256))))
    f.append(("pal8-gap.bmp", bmp(5, 3, 8, random_rows(rng, 5, 3, 8, lambda r: r.randint(0, 3)),
                                  colors_used=4, palette=random_palette(rng, 4),
                                  gap=bytes(range(10)))))
    f.append(("pal8-v5.bmp", bmp(6, 2, 8, random_rows(rng, 6, 2, 8, lambda r: r.randint(0, 7)),
                                 header=124, colors_used=8, palette=random_palette(rng, 8))))

    # Colour 0 is never black, so pixels the runs skip show whether they take it.
    rle_palette = [0x2040FF] + random_palette(rng, 15)
    f.append(("rle8.bmp", bmp(17, 9, 8, rle_stream(rng, 17, 9, False, 15), compression=1,
                              colors_used=16, palette=rle_palette)))
    f.append(("rle8-early-end.bmp",
              bmp(23, 8, 8, rle_stream(rng, 23, 8, False, 20, early_end=True), compression=1,
                  colors_used=16, palette=rle_palette)))
    f.append(("rle8-no-end.bmp",
              bmp(12, 4, 8, rle_stream(rng, 12, 4, False, 15, no_end=True), compression=1,
                  colors_used=16, palette=rle_palette)))
    f.append(("rle4.bmp", bmp(15, 7, 4, rle_stream(rng, 15, 7, True, 15), compression=2,
                              palette=rle_palette)))
    f.append(("rle4-short-table.bmp", bmp(8, 6, 4, rle_stream(rng, 8, 6, True, 15), compression=2,
                                          colors_used=6, palette=rle_palette[:6])))

    every16 = all_16bit_values()
    f.append(("rgb16-555.bmp", bmp(256, 256, 16, every16)))
    f.append(("rgb16-565.bmp", bmp(256, 256, 16, every16, compression=3,
                                   masks=(0xF800, 0x07E0, 0x001F))))
    f.append(("rgb16-565-v4.bmp", bmp(256, 256, 16, every16, header=108, compression=3,
                                      masks=(0xF800, 0x07E0, 0x001F))))
    f.append(("rgb16-444-h52.bmp", bmp(256, 256, 16, every16, header=52, compression=3,
                                       masks=(0x0F00, 0x00F0, 0x000F))))
    f.append(("rgb16-233.bmp", bmp(256, 256, 16, every16, compression=3,
                                   masks=(0x00C0, 0x0038, 0x0007))))
    f.append(("rgb16-1-2-0.bmp", bmp(256, 256, 16, every16, compression=3,
                                     masks=(0x0001, 0x0006, 0x0000))))
    f.append(("rgb16-5551-h56.bmp", bmp(256, 256, 16, every16, header=56, compression=3,
                                        masks=(0x7C00, 0x03E0, 0x001F, 0x8000))))

    f.append(("rgb24.bmp", bmp(5, 3, 24, random_rows(rng, 5, 3, 24))))
    f.append(("rgb24-topdown.bmp", bmp(7, -3, 24, random_rows(rng, 7, 3, 24))))
    f.append(("rgb24-os2.bmp", bmp(3, 2, 24, random_rows(rng, 3, 2, 24), header=12)))
    f.append(("rgb32.bmp", bmp(6, 4, 32, random_rows(rng, 6, 4, 32))))
    f.append(("rgb32-topdown.bmp", bmp(4, -4, 32, random_rows(rng, 4, 4, 32))))
    f.append(("rgb32-bgr-fields.bmp", bmp(8, 8, 32, random_rows(rng, 8, 8, 32), compression=3,
                                          masks=(0x000000FF, 0x0000FF00, 0x00FF0000))))
    f.append(("rgb32-101010.bmp", bmp(16, 16, 32, random_rows(rng, 16, 16, 32), compression=3,
                                      masks=(0x3FF00000, 0x000FFC00, 0x000003FF))))
    f.append(("rgb32-no-blue-v5.bmp", bmp(8, -8, 32, random_rows(rng, 8, 8, 32), header=124,
                                          compression=3, masks=(0xFF000000, 0x00FF0000, 0))))
    return f


def parse_records(text):
    """bmpdump.h records: a list of (name, ("size", w, h, rows) or ("error", text))."""
    records = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line:
            continue
        if not line.startswith("bmp "):
            raise AssertionError("unexpected line %r" % line[:80])
        name, head = line[4:], lines[i]
        i += 1
        if head.startswith("error "):
            records.append((name, ("error", head[6:])))
            continue
        _, w, h = head.split()
        w, h = int(w), int(h)
        grid = [lines[i + y].split() for y in range(h)]
        i += h
        records.append((name, ("size", w, h, grid)))
    return records




def describe_difference(theirs, ours):
    if theirs[0] == "error" or ours[0] == "error":
        return "platform: %s / ours: %s" % (theirs[:2] if theirs[0] == "error" else "a picture",
                                            ours[:2] if ours[0] == "error" else "a picture")
    if theirs[1:3] != ours[1:3]:
        return "platform %dx%d, ours %dx%d" % (theirs[1], theirs[2], ours[1], ours[2])
    wrong = [(x, y, t, o) for y, (tr, orow) in enumerate(zip(theirs[3], ours[3]))
             for x, (t, o) in enumerate(zip(tr, orow)) if t != o]
    if not wrong:
        return None
    x, y, t, o = wrong[0]
    return "%d pixels differ; first at (%d, %d): platform %s, ours %s" % (len(wrong), x, y, t, o)


class BmpReference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bmpref = wh.windows_tool("bmpref.exe")
        cls.bmpdump = wh.native_tool("bmpdump")
        cls.folder = os.path.join(Paths.work, "fixtures")
        os.makedirs(cls.folder, exist_ok=True)
        cls.prefix = wh.WinePrefix(Paths.work).create()

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def platform(self, paths, fill=None):
        args = (["--fill", "%06x" % fill] if fill is not None else []) + \
            [wh.windows_path(p) for p in paths]
        ref = self.prefix.run(self.bmpref, args, timeout=300)
        self.assertEqual(ref.returncode, 0, ref.stderr.decode("latin-1"))
        records = parse_records(ref.stdout.decode("latin-1"))
        self.assertEqual(len(records), len(paths), "bmpref answered %d of %d files"
                         % (len(records), len(paths)))
        return [r[1] for r in records]

    def ours(self, paths):
        out = subprocess.run([self.bmpdump] + list(paths), capture_output=True, timeout=300)
        self.assertEqual(out.returncode, 0, out.stderr.decode("latin-1"))
        records = parse_records(out.stdout.decode("latin-1"))
        self.assertEqual(len(records), len(paths))
        return [r[1] for r in records]

    def write_fixtures(self):
        paths = []
        for name, data in fixtures():
            path = os.path.join(self.folder, name)
            with open(path, "wb") as out:
                out.write(data)
            paths.append(path)
        return paths

    def compare(self, paths):
        theirs, ours = self.platform(paths), self.ours(paths)
        for path, t, o in zip(paths, theirs, ours):
            with self.subTest(file=os.path.basename(path)):
                self.assertEqual(t[0], "size", "the platform draws no picture: %s" % (t,))
                self.assertIsNone(describe_difference(t, o))

    def test_fixtures_of_every_form(self):
        self.compare(self.write_fixtures())

    def test_suite_good_files(self):
        paths = wh.bmpsuite_files("g")
        if paths is None:
            self.skipTest("Jason Summers' public-domain BMP test suite is not at " + Paths.bmpsuite)
        self.assertTrue(paths)
        self.compare(paths)

    def test_pixels_runs_skip_keep_the_surface(self):
        # Why skipped run-length pixels decode as black: the engine does not touch them, so on a
        # fresh (zeroed) surface they are black, and not colour 0 of the table.
        paths = [p for p in self.write_fixtures() if os.path.basename(p).startswith("rle")]
        sentinel = 0x5A1F3C
        filled, plain, ours = self.platform(paths, fill=sentinel), self.platform(paths), \
            self.ours(paths)
        skipped_total = 0
        for path, f, p, o in zip(paths, filled, plain, ours):
            with self.subTest(file=os.path.basename(path)):
                self.assertEqual(f[0], "size")
                skipped = [(x, y) for y, (fr, pr) in enumerate(zip(f[3], p[3]))
                           for x, (a, b) in enumerate(zip(fr, pr)) if a != b]
                for x, y in skipped:
                    self.assertEqual(f[3][y][x], "%06x" % sentinel)
                    self.assertEqual(p[3][y][x], "000000")
                    self.assertEqual(o[3][y][x], "000000")
                skipped_total += len(skipped)
        self.assertGreater(skipped_total, 0, "the fixtures skip no pixel")


if __name__ == "__main__":
    argv = wh.parse_args()
    wh.require_wine(wh.windows_tool("bmpref.exe"))
    wh.skip_unless(wh.native_tool("bmpdump") is not None, "bmpdump is not built (native preset)")
    unittest.main(argv=argv, verbosity=2)
