"""Zorbelin.exe under Wine with outlines of many rectangles: frame 1 as one-pixel
checkerboards of the key colour.

Wine hands a window's shape to the X server in one request, which holds at most 32,765
rectangles. A shape up to that many is the window's outline; a larger one is refused by the
driver, and the program must not die of the X error it would cause.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winharness as wh  # noqa: E402
from winharness import wait_for  # noqa: E402

KEY = (255, 0, 255)
INK = (0, 0, 128)
WIDTH = 392  # a checkerboard row of this width below row 0 has WIDTH / 2 spans
MOST_RECTS = 32765


def bmp24(width, height, pixel):
    """A bottom-up 24-bit BMP file; pixel(x, y) gives (r, g, b)."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        rows.append(bytes(row) + b"\0" * (stride - width * 3))
    bits = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(bits), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    return header + info + bits


def checkerboard(spans, width=WIDTH):
    """A frame whose outline is exactly `spans` one-pixel rectangles: a checkerboard of the key
    colour (pixel (1, 1) is key) filled row by row from row 1, the rest key colour. Every row
    starts its squares one pixel over from the row above, so no two rows merge."""
    per_row = width // 2
    height = 1 + (spans + per_row - 1) // per_row + 1

    def pixel(x, y):
        if y == 0 or (x + y) % 2 == 0:
            return KEY
        index = (y - 1) * per_row + x // 2
        return INK if index < spans else KEY

    return bmp24(width, height, pixel)


def one_frame_ini(name):
    return "\n".join(["[GRP_INFO]", "WIDTH=96", "HEIGHT=96", "[WND_POSI]", "YPOSI=88",
                      "XPOSI=136", "[ANI_INFO]", "ANIME=1", "STARTWAIT=40", "DISPTIME=4",
                      "PATCNT=1", "PAT01=" + name]) + "\n"


class OutlineTest(wh.DesktopCase):

    def start_with_frame(self, name, frame):
        folder = self.character(name, one_frame_ini("board.bmp"), {"board.bmp": frame})
        return self.start_zorbelin(folder), wh.Picture.load(os.path.join(folder, "GRP",
                                                                         "board.bmp"))

    def wait_shown(self, proc):
        def shown():
            self.assertIsNone(proc.poll(), "the program ended before its window showed")
            main = self.main_window()
            return main if main and main["visible"] else None
        return wait_for(shown, 60, "the main window")

    def test_shapes_up_to_the_limit_are_the_outline(self):
        for spans in (WIDTH // 2 * 120, MOST_RECTS):
            with self.subTest(spans=spans):
                proc, frame = self.start_with_frame("board-%d" % spans, checkerboard(spans))
                main = self.wait_shown(proc)
                rects = self.tool.region(main["hwnd"])
                self.assertEqual(len(rects), spans)
                self.assertEqual(wh.region_pixels(rects), wh.shape_of(frame))
                self.assertIsNone(proc.poll())
                wh.stop_process(proc)
                wait_for(lambda: not self.tool.windows("Zorbelin.exe"), 30,
                         "Zorbelin's windows to go")

    def test_shapes_beyond_the_limit_are_refused_without_an_x_error(self):
        # One over the limit, and a full checkerboard the size of the main window.
        for spans in (MOST_RECTS + 1, (373 - 1) * (WIDTH // 2)):
            with self.subTest(spans=spans):
                proc, _ = self.start_with_frame("board-%d" % spans, checkerboard(spans))

                def outcome():
                    self.assertIsNone(proc.poll(), "the program died on a shape it cannot have")
                    box = self.message_box()
                    if box:
                        return box
                    main = self.main_window()
                    return main if main and main["visible"] else None
                found = wait_for(outcome, 60, "the program's window or its message")
                if wh.is_message_box(found):
                    self.assertEqual(wh.static_texts(found),
                                     ["Window shape is too complex: %d rectangles" % spans])
                    self.x_key("Return")
                    self.wait_exit(proc)
                else:
                    # The refused shape never reached the window.
                    self.assertIsNone(self.tool.region(found["hwnd"]))
                    self.assertIsNone(proc.poll())
                wh.stop_process(proc)
                wait_for(lambda: not self.tool.windows("Zorbelin.exe"), 30,
                         "Zorbelin's windows to go")


if __name__ == "__main__":
    wh.main()
