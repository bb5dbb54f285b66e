"""Zorbelin.exe riding real windows under Wine: following, switching, hiding, the shape that
lets clicks through, dragging, and the animation on the screen.

Two notepads are the windows to ride. Input is real (xdotool on the private display); the
windows are read back with wintool.exe and the screen with its capture.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winharness as wh  # noqa: E402
from winharness import Paths, wait_for  # noqa: E402

HIDE = [-300, -300]


class RidingTest(wh.DesktopCase):

    def setUp(self):
        super().setUp()
        values, _ = wh.sample_settings()
        self.xposi = values[("WND_POSI", "XPOSI")]
        self.yposi = values[("WND_POSI", "YPOSI")]
        self.frame1 = wh.sample_frame(1)
        self.shape = wh.shape_of(self.frame1)
        # B first, then A, so that A lies above B where they overlap.
        self.b = self.start_notepad()
        self.tool.move(self.b, 600, 100, 400, 300)
        self.a = self.start_notepad()
        self.tool.move(self.a, 100, 300, 700, 400)
        self.proc = self.start_zorbelin(self.character("riding"))
        wait_for(lambda: (lambda w: w and w["visible"] and
                          self.tool.foreground()["foreground"] == w["hwnd"])(self.main_window()),
                 60, "the main window in the foreground")

    # Helpers

    def corner(self, hwnd):
        """Where the picture's top-left corner belongs on a ridden window."""
        r = self.window(hwnd)["rect"]
        return [r[2] - self.xposi, r[1] - self.yposi]

    def place(self):
        return self.main_window()["rect"][:2]

    def wait_place(self, place, what):
        wait_for(lambda: self.place() == place, 20, what)

    def wait_foreground(self, hwnd, what):
        wait_for(lambda: self.tool.foreground()["foreground"] == hwnd, 20, what)

    def click_window(self, hwnd):
        """A real click into a window's lower right quarter, away from the picture and from the
        other notepad."""
        r = self.window(hwnd)["rect"]
        self.x_click((r[0] + 3 * r[2]) // 4, (r[1] + 3 * r[3]) // 4)

    def ride(self, hwnd):
        self.click_window(hwnd)
        self.wait_place(self.corner(hwnd), "the picture on the clicked window's corner")

    # Cases

    def test_follows_switches_and_hides(self):
        self.ride(self.a)
        # The ridden window moves: the picture follows.
        self.tool.move(self.a, 130, 340, 700, 400)
        self.wait_place(self.corner(self.a), "the picture following its window")
        # Another window comes to the foreground: the picture switches to it.
        self.ride(self.b)
        # The desktop: the picture hides.
        screen_w, screen_h = self.display.width, self.display.height
        self.x_click(screen_w - 10, screen_h - 10)
        self.wait_foreground(self.tool.foreground()["desktop"], "the desktop in the foreground")
        self.wait_place(HIDE, "the picture hidden")
        self.assertEqual(self.main_window()["rect"][2:], [HIDE[0] + 392, HIDE[1] + 373])
        # Back to the window ridden last: straight to its corner.
        self.ride(self.b)
        self.assertTrue(self.main_window()["topmost"])

    def test_click_on_a_cut_away_pixel_reaches_the_window_beneath(self):
        self.ride(self.a)
        left, top = self.place()
        # A pixel of the picture's rectangle that is not in the shape and lies over B.
        b = self.window(self.b)["rect"]
        a = self.window(self.a)["rect"]
        spot = next(((x, y) for y in range(self.frame1.height) for x in range(self.frame1.width)
                     if (x, y) not in self.shape and
                     b[0] <= left + x < b[2] and b[1] <= top + y < b[3] and
                     not (a[0] <= left + x < a[2] and a[1] <= top + y < a[3])), None)
        self.assertIsNotNone(spot, "no cut-away pixel over the window beneath")
        self.x_click(left + spot[0], top + spot[1])
        self.wait_foreground(self.b, "the click to reach the window beneath")
        self.wait_place(self.corner(self.b), "the picture on the clicked window's corner")

    def test_drag_carries_the_picture_and_it_returns(self):
        self.ride(self.a)
        left, top = self.place()
        # Press on a pixel of the shape near its middle.
        cx = sum(x for x, _ in self.shape) // len(self.shape)
        cy = sum(y for _, y in self.shape) // len(self.shape)
        px, py = min(self.shape, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2)
        self.xdotool("mousemove", "--sync", left + px, top + py)
        self.xdotool("mousedown", 1)
        try:
            for dx, dy in ((40, 0), (40, 60), (-150, 200), (-150, 260)):
                self.xdotool("mousemove", "--sync", left + px + dx, top + py + dy)
                # The point pressed stays under the cursor.
                self.wait_place([left + dx, top + dy], "the picture following the drag")
            # While the button is held the ticks leave it there, with the main window in front.
            main = self.main_window()["hwnd"]
            for _ in range(5):
                self.assertEqual(self.place(), [left - 150, top + 260])
                self.assertEqual(self.tool.foreground()["foreground"], main)
        finally:
            self.xdotool("mouseup", 1)
        # The release hands the foreground back and the next tick puts the picture back.
        self.wait_foreground(self.a, "the foreground back on the ridden window")
        self.wait_place(self.corner(self.a), "the picture back on its corner")

    def test_animation_shows_the_frames_in_order_through_frame_1s_outline(self):
        self.ride(self.a)
        left, top = self.place()
        values, _ = wh.sample_settings()
        count = values[("ANI_INFO", "PATCNT")]
        frames = [wh.sample_frame(n) for n in range(1, count + 1)]
        # Two cycles and more, in ticks of 35 ms.
        cycle = (count * (values[("ANI_INFO", "DISPTIME")] + 1) +
                 values[("ANI_INFO", "STARTWAIT")] + 1)
        shots = self.tool.capture((left, top, left + self.frame1.width, top + self.frame1.height),
                                  count=cycle * 35 * 5 // 2 // 20, interval_ms=20,
                                  path=os.path.join(Paths.work, "animation.bin"))
        seen = []
        outside = [(x, y) for y in range(self.frame1.height) for x in range(self.frame1.width)
                   if (x, y) not in self.shape and top + y >= 0 and left + x >= 0]
        background = [shots[0][1].pixel(x, y) for x, y in outside]
        key = self.frame1.pixel(1, 1)
        for at, shot in shots:
            match = [n for n, f in enumerate(frames, 1)
                     if all(shot.pixel(x, y) == f.pixel(x, y) for x, y in self.shape)]
            self.assertTrue(match, "at %d ms the picture shows none of the frames" % at)
            if not seen or seen[-1] != match[0]:
                seen.append(match[0])
            # Outside frame 1's outline nothing of any frame shows.
            self.assertEqual([shot.pixel(x, y) for x, y in outside], background,
                             "at %d ms the picture shows outside frame 1's outline" % at)
        self.assertNotIn(key, background)
        # The order the settings give, cycling: 1, 2, ..., N, 1, ...
        for prev, nxt in zip(seen, seen[1:]):
            self.assertEqual(nxt, prev % count + 1, "frames shown in the order %s" % seen)
        self.assertGreaterEqual(len(seen), count + 1, "frames shown: %s" % seen)


if __name__ == "__main__":
    wh.main()
