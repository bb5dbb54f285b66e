"""zorbelin-check on small character folders that the test makes itself.

Run by ctest (tools/zorbelin-check/CMakeLists.txt) with
  --tool PATH --source-dir DIR --bmpsuite-dir DIR --work-dir DIR
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest

from PIL import Image

TOOL = ""
SOURCE = ""
SUITE = ""
WORK = ""

KEY = 0xFF00FF
A = 0x3366CC

# A sanitizer's report must not look like an ordinary "does not start" (1).
SANITIZED_ENV = dict(os.environ, ASAN_OPTIONS="exitcode=99:detect_leaks=1",
                     UBSAN_OPTIONS="halt_on_error=1:exitcode=99:print_stacktrace=1")


def bmp24(rows, top_down=False):
    """A 40-byte-header, 24-bit file; rows top first, each a list of 0xRRGGBB."""
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    stored = rows if top_down else list(reversed(rows))
    pix = b""
    for row in stored:
        line = b"".join(bytes((c & 0xFF, (c >> 8) & 0xFF, c >> 16)) for c in row)
        pix += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, w, -h if top_down else h, 1, 24, 0, len(pix), 2835,
                       2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(pix), 0, 0, 54) + info + pix


def bmp8(width, height, palette, data, compression=0):
    """A 40-byte-header 8-bit file with the given colour table and pixel bytes as stored."""
    table = b"".join(bytes((c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0)) for c in palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, compression, len(data), 2835,
                       2835, len(palette), 0)
    offset = 14 + 40 + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + table + data


def png_pixels(path, mode="RGB"):
    """A PNG file's pixels, rows top first: 0xRRGGBB for an RGB picture, the level for a grey
    one. A file of any other form fails the test."""
    with Image.open(path) as image:
        if image.format != "PNG" or image.mode != mode:
            raise AssertionError("%s is a %s picture of mode %s, not a PNG of mode %s"
                                 % (path, image.format, image.mode, mode))
        data = list(image.getdata())
        w, h = image.size
    if mode == "RGB":
        data = [(r << 16) | (g << 8) | b for r, g, b in data]
    return [data[y * w:(y + 1) * w] for y in range(h)]


def solid(w, h, colour):
    return [[colour] * w for _ in range(h)]


# A small outline: 5 x 3, key colour at (1, 1); five pixels in four spans.
FRAME1 = [[KEY] * 5,
          [A, KEY, KEY, A, A],
          [KEY, A, KEY, KEY, A]]
FRAME1_MASK = [[0, 0, 0, 0, 0],
               [1, 0, 0, 1, 1],
               [0, 1, 0, 0, 1]]
SEEN2 = 0x00AA00    # frame 2 inside frame 1's outline
HIDDEN2 = 0x0000EE  # frame 2 outside it
FRAME2 = [[A] * 5,
          [A, HIDDEN2, A, SEEN2, A],
          [A, A, A, A, A]]
FRAME3_COLOUR = 0x884400


def ini(patcnt=None, frames=(), anime=1, startwait=2, disptime=1, extra=""):
    lines = ["[GRP_INFO]", "WIDTH=5", "HEIGHT=3", "[WND_POSI]", "YPOSI=60", "XPOSI=150",
             "[ANI_INFO]", "ANIME=%d" % anime, "STARTWAIT=%d" % startwait,
             "DISPTIME=%d" % disptime]
    if patcnt is not None:
        lines.append("PATCNT=%s" % patcnt)
    for i, name in enumerate(frames, 1):
        if name is not None:
            lines.append("PAT%02d=%s" % (i, name))
    return "\r\n".join(lines) + "\r\n" + extra


def make_char(name, settings, files):
    """A character folder: ZORBELIN.INI (None for none) and GRP/<name> for each file."""
    folder = os.path.join(WORK, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    if settings is not None:
        with open(os.path.join(folder, "ZORBELIN.INI"), "w", newline="") as f:
            f.write(settings)
    if files is not None:
        os.makedirs(os.path.join(folder, "GRP"))
        for fname, data in files.items():
            with open(os.path.join(folder, "GRP", fname), "wb") as f:
                f.write(data)
    return folder


def good_files():
    return {"zorb1.bmp": bmp24(FRAME1), "zorb2.bmp": bmp24(FRAME2),
            "zorb3.bmp": bmp24(solid(5, 3, FRAME3_COLOUR))}


class Run:
    def __init__(self, args, cwd=None):
        p = subprocess.run([TOOL] + list(args), capture_output=True, cwd=cwd, env=SANITIZED_ENV,
                           timeout=120)
        self.rc = p.returncode
        self.out = p.stdout.decode("utf-8")
        self.err = p.stderr.decode("utf-8", "replace")

    def json(self):
        return json.loads(self.out)


def check(folder, *args):
    return Run(list(args) + [folder])


class ToolTest(unittest.TestCase):
    def assertLine(self, run, pattern):
        if not re.search(pattern, run.out, re.M):
            self.fail("no line matching %r in:\n%s" % (pattern, run.out))

    def assertClean(self, run):
        self.assertIn(run.rc, (0, 1), run.out + run.err)
        for sign in ("Sanitizer", "runtime error", "Segmentation", "terminate called"):
            self.assertNotIn(sign, run.err)


class GoodCharacter(ToolTest):
    @classmethod
    def setUpClass(cls):
        cls.folder = make_char("good", ini(3, ["zorb1.bmp", "zorb2.bmp", "zorb3.bmp"]),
                               good_files())

    def test_report(self):
        r = check(self.folder)
        self.assertEqual(r.rc, 0, r.out)
        self.assertLine(r, r"^\s+\[WND_POSI\] YPOSI\s+=\s+60  set by the file$")
        self.assertLine(r, r"^\s+\[ANI_INFO\] PATCNT\s+=\s+3  set by the file$")
        self.assertLine(r, r"^\s+PAT01\s+zorb1\.bmp: Windows \(40 bytes\) header, 24 bits per "
                           r"pixel, compression none, bottom-up, 5 x 3$")
        self.assertLine(r, r"key colour #ff00ff")
        self.assertLine(r, r"shape: 5 pixels in 4 spans")
        self.assertLine(r, r"one cycle lasts 9 ticks \(315 ms\)")
        self.assertLine(r, r"^\s+frame\s+1\s+5 ticks\s+175 ms$")
        self.assertLine(r, r"^\s+frame\s+2\s+2 ticks\s+70 ms$")
        self.assertLine(r, r"^Result: the program starts\.$")
        self.assertNotIn("warning:", r.out)

    def test_json_matches(self):
        j = check(self.folder, "--json").json()
        self.assertTrue(j["starts"])
        self.assertIsNone(j["stop"])
        self.assertEqual([s["key"] for s in j["settings"]],
                         ["WIDTH", "HEIGHT", "YPOSI", "XPOSI", "ANIME", "STARTWAIT", "DISPTIME",
                          "PATCNT"])
        self.assertEqual([f["status"] for f in j["frames"]], ["loaded"] * 3)
        self.assertEqual(j["shape"], {"keyColor": "#ff00ff", "pixels": 5, "pixelsInWindow": 5,
                                      "spans": 4, "empty": False, "rectangles": 4,
                                      "rectangleLimit": 32765})
        self.assertEqual([(c["frame"], c["ticks"]) for c in j["animation"]["cycle"]],
                         [(1, 5), (2, 2), (3, 2)])
        # Frame 2 is drawn at tick 5: frame 1 is on the screen for ticks 1 to 4 first.
        self.assertEqual(j["animation"]["firstFrame1Ticks"], 4)

    def test_export_is_exact(self):
        out = os.path.join(WORK, "good-export")
        shutil.rmtree(out, ignore_errors=True)
        r = check(self.folder, "--export", out)
        self.assertEqual(r.rc, 0, r.err)
        self.assertEqual(png_pixels(os.path.join(out, "frame01.png")), FRAME1)
        self.assertEqual(png_pixels(os.path.join(out, "frame02.png")), FRAME2)
        self.assertEqual(png_pixels(os.path.join(out, "shape.png"), mode="L"),
                         [[255 * v for v in row] for row in FRAME1_MASK])

    def test_preview_shows_frames_through_frame1_outline(self):
        path = os.path.join(WORK, "good-preview.png")
        r = check(self.folder, "--preview", path)
        self.assertEqual(r.rc, 0, r.err)
        colours = {c for row in png_pixels(path) for c in row}
        self.assertIn(A, colours)
        self.assertIn(SEEN2, colours)
        self.assertIn(FRAME3_COLOUR, colours)
        self.assertNotIn(HIDDEN2, colours)  # outside frame 1's outline
        self.assertNotIn(KEY, colours)      # cut away

    def test_runs_in_the_current_directory_by_default(self):
        r = Run([], cwd=self.folder)
        self.assertEqual(r.rc, 0, r.out)
        self.assertLine(r, r"^Character folder: .*good$")


class Animation(ToolTest):
    """One cycle as the program's stepper runs it, for the settings that shape it."""

    CASES = [
        # anime, startwait, disptime, frames, expected (frame, ticks) of one cycle
        (1, 2, 1, 3, [(1, 5), (2, 2), (3, 2)]),
        (1, 0, 0, 2, [(1, 2), (2, 1)]),
        (1, -4, -1, 2, [(1, 2), (2, 1)]),  # negative waits count as 0
        (1, 3, 2, 1, [(1, 7)]),             # one frame: frame 1 again and again
    ]

    def test_cycles(self):
        names = ["zorb1.bmp", "zorb2.bmp", "zorb3.bmp"]
        for anime, s, d, n, expected in self.CASES:
            with self.subTest(anime=anime, startwait=s, disptime=d, frames=n):
                folder = make_char("anime", ini(n, names[:n], anime, s, d), good_files())
                j = check(folder, "--json").json()
                cycle = [(c["frame"], c["ticks"]) for c in j["animation"]["cycle"]]
                self.assertEqual(cycle, expected)
                self.assertEqual(j["animation"]["cycleTicks"], sum(t for _, t in expected))

    def test_off_unless_exactly_1(self):
        for anime in (0, 2, -1):
            with self.subTest(anime=anime):
                folder = make_char("anime-off", ini(3, ["zorb1.bmp", "zorb2.bmp", "zorb3.bmp"],
                                                    anime), good_files())
                r = check(folder)
                self.assertEqual(r.rc, 0)
                self.assertLine(r, r"ANIME is %d: animation OFF\. Only frame 1 is ever shown\."
                                % anime)
                self.assertLine(r, r"warning: .*PAT02 to PAT03 are loaded but never seen")

    def test_empty_file_draws_nothing(self):
        files = good_files()
        files["zorb2.bmp"] = b""
        folder = make_char("empty-frame", ini(3, ["zorb1.bmp", "zorb2.bmp", "zorb3.bmp"]), files)
        r = check(folder)
        self.assertEqual(r.rc, 0, r.out)
        self.assertLine(r, r"^\s+PAT02\s+zorb2\.bmp: empty file, a bitmap with no picture$")
        self.assertLine(r, r"^\s+frame\s+2\s+2 ticks\s+70 ms  \(draws nothing")
        self.assertLine(r, r"warning: PAT02=zorb2\.bmp is an empty file")


class Stops(ToolTest):
    """The first problem that stops the program, with the message it shows."""

    def stops(self, run, message, box):
        self.assertEqual(run.rc, 1, run.out)
        self.assertLine(run, r"^Result: the program does NOT start\.$")
        if box:
            self.assertLine(run, r'^  it shows its error box \(Zorbelin\): "%s", then ends$'
                            % re.escape(message))
        else:
            self.assertLine(run, r'^  it shows the message "%s" and ends$' % re.escape(message))

    def test_messages_are_the_programs_own(self):
        with open(os.path.join(SOURCE, "core", "include", "zorbelin", "core", "texts.h"), encoding="utf-8") as f:
            header = f.read()
        for name in ("kSettingsMissingMessage", "kPictureMissingMessage"):
            text = re.search(name + r'\s*=\s*"([^"]*)"', header).group(1)
            with self.subTest(name=name):
                folder = make_char("msg", None if name.startswith("kSettings") else ini(0), None)
                self.stops(check(folder), text, box=False)

    def test_settings_missing(self):
        r = check(make_char("no-settings", None, good_files()))
        self.stops(r, "設定ファイルが見つかりませんでした", box=False)
        self.assertLine(r, r"^Settings file:.*ZORBELIN\.INI  NOT FOUND$")
        self.assertEqual(check(os.path.join(WORK, "no-settings"), "--json").json()["stop"]
                         ["outcome"], "settings-missing")

    def test_settings_file_past_the_largest_read(self):
        # Grown sparsely with NUL bytes; at the limit the file reads, one byte more and it is
        # refused with the program's message, which names the file and the limit.
        limit = 32 << 20
        folder = make_char("settings-limit", ini(3, ["zorb1.bmp", "zorb2.bmp", "zorb3.bmp"]),
                           good_files())
        path = os.path.join(folder, "ZORBELIN.INI")
        os.truncate(path, limit)
        r = check(folder, "--json")
        self.assertEqual(r.rc, 0, r.out + r.err)
        self.assertEqual(r.json()["patCount"], 3)
        os.truncate(path, limit + 1)
        message = ('Settings file is too large: "%s" holds more than the %d bytes (32 MiB) a '
                   'settings file may hold' % (path, limit))
        self.stops(check(folder), message, box=False)
        j = check(folder, "--json").json()
        self.assertEqual(j["stop"]["outcome"], "settings-too-large")
        self.assertEqual(j["stop"]["message"], message)
        self.assertEqual(j["settings"], [])

    def test_settings_file_that_is_a_folder(self):
        folder = make_char("settings-folder", None, good_files())
        os.makedirs(os.path.join(folder, "ZORBELIN.INI"))
        self.stops(check(folder), "設定ファイルが見つかりませんでした", box=False)

    def test_missing_third_picture(self):
        files = good_files()
        del files["zorb3.bmp"]
        files["zorb4.bmp"] = bmp24(FRAME1)
        folder = make_char("missing-third",
                           ini(4, ["zorb1.bmp", "zorb2.bmp", "zorb3.bmp", "zorb4.bmp"]), files)
        r = check(folder)
        self.stops(r, "画像ファイルが見つかりませんでした", box=False)
        self.assertLine(r, r"^\s+PAT03\s+zorb3\.bmp: NOT FOUND$")
        self.assertLine(r, r"^\s+PAT04: not read, the program stops before$")
        self.assertLine(r, r"^  at PAT03: PAT03=zorb3\.bmp: no such file in the GRP folder$")
        j = check(folder, "--json").json()
        self.assertEqual([f["status"] for f in j["frames"]], ["loaded", "loaded", "not-found"])
        self.assertEqual(j["stop"]["frame"], 3)

    def test_missing_key_and_missing_folder(self):
        for name, files, why in [
                ("missing-key", good_files(), r"PAT02 is missing or empty in the settings file, "
                                              r"so its path names the GRP folder itself"),
                ("no-grp", None, r"PAT01 is missing or empty .*no GRP folder")]:
            with self.subTest(name=name):
                frames = ["zorb1.bmp", None, "zorb3.bmp"] if files else []
                r = check(make_char(name, ini(3, frames), files))
                self.stops(r, "画像ファイルが見つかりませんでした", box=False)
                self.assertLine(r, why)

    def test_pictures_that_do_not_load(self):
        good = bmp24(solid(5, 3, A))
        pal8 = bmp8(4, 2, [A] * 16, bytes(8))
        # RLE8: a run of 6 pixels in a row 4 wide, then the end of the picture.
        rle = bmp8(4, 2, [A, KEY], bytes((6, 1, 0, 1)), compression=1)
        cases = [
            ("text.bmp", b"This is a text file saved under a picture's name.\r\n",
             "Bitmap image is not valid", r'INVALID PICTURE: the file does not begin with "BM"'),
            ("truncated.bmp", good[:len(good) - 20], "Stream read error",
             r"READ ERROR: the file ends inside the pixel rows"),
            ("tiny.bmp", b"BM\x10\x00", "Stream read error",
             r"READ ERROR: the file is 4 bytes long, shorter than the 14-byte file header"),
            ("cut-table.bmp", pal8[:14 + 40 + 30], "Stream read error",
             r"READ ERROR: the file ends inside the colour table of 16 colours"),
            ("rle.bmp", rle, "Bitmap image is not valid", r"INVALID PICTURE: RLE8 run of 6 pixels"),
        ]
        for fname, data, message, line in cases:
            with self.subTest(file=fname):
                files = {"zorb1.bmp": bmp24(FRAME1), fname: data, "zorb3.bmp": good}
                r = check(make_char("bad-" + fname, ini(3, ["zorb1.bmp", fname, "zorb3.bmp"]),
                                    files))
                self.stops(r, message, box=True)
                self.assertLine(r, r"^\s+PAT02\s+%s.*%s" % (re.escape(fname), line))
                self.assertLine(r, r"^\s+PAT03: not read")

    def test_no_frames(self):
        for patcnt in ("0", "-3", None):
            with self.subTest(patcnt=patcnt):
                r = check(make_char("no-frames", ini(patcnt, ["zorb1.bmp"]), good_files()))
                self.stops(r, "画像ファイルが見つかりませんでした", box=False)
                self.assertLine(r, r"^Frames: none, PATCNT is %s$" % (patcnt or "0"))
                self.assertLine(r, r"no frame is loaded, and the program needs frame 1")


class Limits(ToolTest):
    def test_patcnt_300_uses_255_frames(self):
        # PAT256 and above are not even in the file: the program must not look for them.
        frames = ["f.bmp"] * 255
        r = check(make_char("patcnt300", ini(300, frames), {"f.bmp": bmp24(FRAME1)}), "--json")
        self.assertEqual(r.rc, 0, r.out)
        j = r.json()
        self.assertEqual(j["patCount"], 300)
        self.assertEqual(j["framesLoaded"], 255)
        self.assertEqual([f["key"] for f in j["frames"]][98:101], ["PAT99", "PAT100", "PAT101"])
        self.assertEqual(j["frames"][-1]["key"], "PAT255")
        self.assertEqual(len(j["animation"]["cycle"]), 255)
        self.assertTrue(any("uses PAT01 to PAT255 only" in w for w in j["warnings"]))

    def test_frames_of_several_sizes(self):
        files = {"f1.bmp": bmp24(solid(4, 4, A)), "f2.bmp": bmp24(solid(6, 3, A)),
                 "f3.bmp": bmp24(solid(2, 2, A)), "f4.bmp": bmp24(solid(400, 2, A), True),
                 "f5.bmp": bmp24(solid(4, 4, A))}
        settings = ini(5, ["f1.bmp", "f2.bmp", "f3.bmp", "f4.bmp", "f5.bmp"]).replace(
            "WIDTH=5", "WIDTH=4").replace("HEIGHT=3", "HEIGHT=4")
        folder = make_char("sizes", settings, files)
        j = check(folder, "--json").json()
        flags = [(f["width"], f["height"], f["rowOrder"], f["largerThanWindow"],
                  f["largerThanFrame1"], f["smallerThanFrame1"], f["clipped"],
                  f["differsFromSettings"]) for f in j["frames"]]
        self.assertEqual(flags, [
            (4, 4, "bottom-up", False, False, False, False, False),
            (6, 3, "bottom-up", False, True, False, True, True),
            (2, 2, "bottom-up", False, False, True, False, True),
            (400, 2, "top-down", True, True, False, True, True),
            (4, 4, "bottom-up", False, False, False, False, False),
        ])
        r = check(folder)
        self.assertEqual(r.rc, 0)
        self.assertLine(r, r"^\s+PAT02\s+f2\.bmp: .*6 x 3  \[clipped\]  \[not WIDTH x HEIGHT\]$")
        self.assertLine(r, r"warning: PAT04 is 400 x 2, larger than the window \(392 x 373\)")
        self.assertLine(r, r"warning: PAT03 is 2 x 2, smaller than frame 1 \(4 x 4\)")

    def test_frame1_larger_than_the_window(self):
        rows = solid(400, 380, A)
        rows[1][1] = KEY
        folder = make_char("big", ini(1, ["big.bmp"]), {"big.bmp": bmp24(rows)})
        j = check(folder, "--json").json()
        # Rows 1 to 379, but for the key pixel; the window shows 392 x 373 of it.
        self.assertEqual(j["shape"]["pixels"], 400 * 379 - 1)
        self.assertEqual(j["shape"]["pixelsInWindow"], 392 * 372 - 1)

    def test_key_colour_is_the_second_pixel_of_the_second_row(self):
        rows = [[A, KEY, KEY], [KEY, KEY, A], [A, A, KEY]]
        j = check(make_char("corner", ini(1, ["f.bmp"]), {"f.bmp": bmp24(rows)}), "--json").json()
        self.assertEqual(j["shape"]["keyColor"], "#ff00ff")
        self.assertEqual((j["shape"]["pixels"], j["shape"]["spans"]), (3, 2))

    def test_outlines_worth_a_warning(self):
        cases = [
            ("flat", [[A] * 5], "the outline is empty"),
            ("top-row", [[A] * 5, [KEY, KEY, A, KEY, KEY]],
             "the top row of frame 1 is never shown, yet 5 of its pixels are not"),
            ("narrow", [[A], [A], [A]], "frame 1 has no pixel at column 1, row 1"),
        ]
        for name, rows, warning in cases:
            with self.subTest(name=name):
                r = check(make_char(name, ini(1, ["f.bmp"]), {"f.bmp": bmp24(rows)}))
                self.assertEqual(r.rc, 0, r.out)
                self.assertIn("warning: " + warning, r.out)


def unescape(text):
    """The bytes behind a text of the JSON report: U+FFFD and two hex digits is that byte, a
    doubled U+FFFD is one U+FFFD, everything else is UTF-8."""
    out = b""
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\ufffd":
            if text[i + 1] == "\ufffd":
                out += c.encode("utf-8")
                i += 2
                continue
            out += bytes([int(text[i + 1:i + 3], 16)])
            i += 3
            continue
        out += c.encode("utf-8")
        i += 1
    return out


def rle8_header(width, height, data=b"\0\1"):
    """An RLE8 file of a few dozen bytes that describes a width x height picture."""
    return bmp8(width, height, [KEY, A], data, compression=1)


def run_limited(args, address_space):
    """The tool under an address-space limit of its own, so that a fault cannot take the
    machine's memory."""
    import resource

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
    p = subprocess.run([TOOL] + list(args), capture_output=True, preexec_fn=limit, timeout=120)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8", "replace")


def sanitized_tool():
    # A sanitizer reserves terabytes of address space: a limit on it cannot apply.
    with open(TOOL, "rb") as f:
        return b"__asan_init" in f.read()


class Hostile(ToolTest):
    def test_json_is_valid_utf8_and_gives_back_every_byte(self):
        names = {
            "latin1": b"caf\xe9.bmp",
            "f5": b"\xf5\x80\x80\x80.bmp",
            "ff": b"\xff\xfe.bmp",
            "overlong": b"\xc0\xaf\xe0\x80\xaf.bmp",
            "surrogate": b"\xed\xa0\x80.bmp",
            "beyond": b"\xf4\x90\x80\x80.bmp",
            "cut": b"\xe3\x81.bmp",
            "replacement": "\ufffd41\ufffd.bmp".encode("utf-8"),
            "valid": "caf\u00e9\u8868\U0001F600.bmp".encode("utf-8"),
        }
        for what, name in names.items():
            with self.subTest(what=what):
                folder = os.path.join(WORK, "names-" + what).encode()
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(os.path.join(folder, b"GRP"))
                with open(os.path.join(folder, b"ZORBELIN.INI"), "wb") as f:
                    f.write(b"[ANI_INFO]\r\nPATCNT=1\r\nPAT01=" + name + b"\r\n")
                with open(os.path.join(folder, b"GRP", name), "wb") as f:
                    f.write(bmp24(FRAME1))
                r = check(folder.decode("utf-8", "surrogateescape"), "--json")
                # Run decodes the output as strict UTF-8.
                j = r.json()
                frame = j["frames"][0]
                self.assertEqual(frame["status"], "loaded")
                self.assertEqual(unescape(frame["file"]), name)
                self.assertTrue(unescape(frame["path"]).endswith(b"/GRP/" + name))

    def test_a_lost_report_exits_2_with_the_reason(self):
        folder = make_char("lost", ini(3, ["zorb1.bmp", "zorb2.bmp", "zorb3.bmp"]), good_files())
        for args in ([], ["--json"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                p = subprocess.run([TOOL] + args + [folder], stdout=full, stderr=subprocess.PIPE,
                                   timeout=60)
                self.assertEqual(p.returncode, 2)
                self.assertIn(os.strerror(28), p.stderr.decode())  # ENOSPC

    def test_unwritable_pictures_say_why(self):
        folder = make_char("why", ini(3, ["zorb1.bmp", "zorb2.bmp", "zorb3.bmp"]), good_files())
        r = check(folder, "--preview", os.path.join(WORK, "no-such-folder", "p.png"))
        self.assertEqual(r.rc, 2)
        self.assertIn(os.strerror(2), r.err)  # ENOENT

    def test_a_cut_frame_name_says_it_was_cut(self):
        long_name = "a" * 5000
        folder = make_char("cut", ini(1, [long_name]), {"a" * 254: bmp24(FRAME1)})
        j = check(folder, "--json").json()
        frame = j["frames"][0]
        self.assertEqual(frame["file"], "a" * 254)
        self.assertEqual((frame["fileCut"], frame["fileLength"]), (True, 5000))
        self.assertEqual(frame["status"], "loaded")
        self.assertTrue(any("5000 characters long" in w and "only its first 254" in w
                            for w in j["warnings"]), j["warnings"])
        short = check(make_char("uncut", ini(1, ["a" * 254]), {"a" * 254: bmp24(FRAME1)}),
                      "--json").json()
        self.assertNotIn("fileCut", short["frames"][0])

    def test_tiny_files_of_huge_pictures_stop_at_the_budget(self):
        if sanitized_tool():
            self.skipTest("an address-space limit does not apply under a sanitizer")
        # 4096 x 2048 = 8 Mi pixels from 64 bytes each: four fit in the 37285080 pixels of
        # the budget, the fifth does not. 255 of them would ask for 8 GiB.
        names = ["big%03d.bmp" % n for n in range(1, 256)]
        big = rle8_header(4096, 2048)
        folder = make_char("budget", ini(255, names), {n: big for n in names})
        rc, out, err = run_limited(["--json", folder], 1 << 30)
        self.assertEqual(rc, 1, err)
        j = json.loads(out)
        self.assertEqual([f["status"] for f in j["frames"]], ["loaded"] * 4 + ["too-large"])
        stop = j["stop"]
        self.assertEqual((stop["outcome"], stop["frame"], stop["box"]), ("load-error", 5, "error"))
        self.assertTrue(stop["message"].startswith("Bitmap image is too large: \""), stop)
        self.assertIn("big005.bmp\" is 4096 x 2048 pixels", stop["message"])
        self.assertEqual(j["picturePixels"], 4 * 4096 * 2048)

    def test_a_picture_the_system_has_no_memory_for(self):
        if sanitized_tool():
            self.skipTest("an address-space limit does not apply under a sanitizer")
        # 6000 x 6000 is within the budget, but not within 100 MB of address space.
        folder = make_char("nomemory", ini(1, ["huge.bmp"]), {"huge.bmp": rle8_header(6000, 6000)})
        rc, out, err = run_limited(["--json", folder], 100 << 20)
        self.assertEqual(rc, 1, err)
        j = json.loads(out)
        self.assertEqual(j["frames"][0]["status"], "out-of-memory")
        self.assertEqual(j["stop"]["message"],
                         "Out of memory while loading bitmap image \"%s/GRP/huge.bmp\"" % j["dir"])

    def test_shape_rectangles_and_the_limit(self):
        checker = [[KEY if (x + y) % 2 else A for x in range(392)] for y in range(373)]
        checker[1][1] = KEY
        tall = [[A]] * 65536
        blob = solid(392, 373, A)
        blob[1][1] = KEY
        cases = [
            # what, rows, spans, rectangles, warned
            ("solid", blob, 2 + 371, 3, False),
            ("checkerboard", checker, None, None, True),
            ("one pixel wide", tall, 65535, 1, False),
        ]
        for what, rows, spans, rects, warned in cases:
            with self.subTest(what=what):
                folder = make_char("rects", ini(1, ["f.bmp"]), {"f.bmp": bmp24(rows)})
                j = check(folder, "--json").json()
                shape = j["shape"]
                if spans is not None:
                    self.assertEqual((shape["spans"], shape["rectangles"]), (spans, rects))
                else:
                    self.assertGreater(shape["rectangles"], shape["rectangleLimit"])
                self.assertEqual(shape["rectangleLimit"], 32765)
                self.assertEqual(any("an X server takes in one request" in w
                                     for w in j["warnings"]), warned)


class Usage(ToolTest):
    def test_usage_errors(self):
        for args in (["--frobnicate"], ["a", "b"], ["--export"], ["--preview", ""]):
            with self.subTest(args=args):
                r = Run(args)
                self.assertEqual(r.rc, 2)
                self.assertIn("usage: zorbelin-check", r.err)
        self.assertEqual(Run(["--help"]).rc, 0)

    def test_unwritable_output(self):
        folder = make_char("unwritable", ini(3, ["zorb1.bmp", "zorb2.bmp", "zorb3.bmp"]),
                           good_files())
        blocker = os.path.join(WORK, "a-file")
        with open(blocker, "w") as f:
            f.write("x")
        self.assertEqual(check(folder, "--export", os.path.join(blocker, "out")).rc, 2)
        self.assertEqual(check(folder, "--preview", os.path.join(blocker, "p.png")).rc, 2)


class Docs(ToolTest):
    def test_committed_preview_is_the_samples(self):
        # docs/preview.png shows the sample character; regenerate it when the sample changes:
        #   zorbelin-check --preview docs/preview.png sample
        path = os.path.join(WORK, "sample-preview.png")
        r = check(os.path.join(SOURCE, "sample"), "--preview", path)
        self.assertEqual(r.rc, 0, r.out)
        self.assertEqual(png_pixels(path), png_pixels(os.path.join(SOURCE, "docs", "preview.png")))


class BmpSuite(ToolTest):
    """Every file of the public BMP suite: a decode or a clean error, never a crash."""

    def files(self, part):
        folder = os.path.join(SUITE, part)
        if not os.path.isdir(folder):
            self.skipTest("the BMP suite is not at " + SUITE)
        return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".bmp"))

    def run_one(self, path):
        with open(path, "rb") as f:
            data = f.read()
        folder = make_char("suite", ini(1, ["a.bmp"]), {"a.bmp": data})
        out = os.path.join(WORK, "suite-export")
        shutil.rmtree(out, ignore_errors=True)
        return check(folder, "--export", out, "--preview", os.path.join(WORK, "suite.png"))

    def test_bad_files_fail_cleanly(self):
        for path in self.files("b") + self.files("q"):
            with self.subTest(file=os.path.basename(path)):
                r = self.run_one(path)
                self.assertClean(r)
                if r.rc == 1:
                    self.assertRegex(r.out, r"(INVALID PICTURE|READ ERROR): \S")

    def test_good_files_decode(self):
        for path in self.files("g"):
            with self.subTest(file=os.path.basename(path)):
                r = self.run_one(path)
                self.assertClean(r)
                self.assertEqual(r.rc, 0, r.out)


def main():
    global TOOL, SOURCE, SUITE, WORK
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--tool", required=True)
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--bmpsuite-dir", required=True)
    ap.add_argument("--work-dir", required=True)
    args, rest = ap.parse_known_args()
    TOOL = os.path.abspath(args.tool)
    SOURCE = os.path.abspath(args.source_dir)
    SUITE = os.path.abspath(args.bmpsuite_dir)
    WORK = os.path.abspath(args.work_dir)
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
