"""Zorbelin.exe riding real windows under Wine: following, switching, hiding, the shape that
lets clicks through, dragging, and the animation on the screen.

Two notepads are the windows to ride. Input is real (xdotool on the private display); the
windows are read back with wintool.exe and the screen with its capture.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winharness as wh  # noqa: E402

HIDE = [-300, -300]


class RidingTest(wh.DesktopCase):

    def setUp(self):
        super().setUp()
        # B first, then A, so that A lies above B where they overlap.
        self.b = self.start_notepad()
        self.tool.move(self.b, 600, 100, 400, 300)
        self.a = self.start_notepad()
        self.tool.move(self.a, 100, 300, 700, 400)
        self.proc, self.main = self.start_on_sample("riding")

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
        px, py = self.inside
        self.xdotool("mousemove", "--sync", left + px, top + py)
        self.xdotool("mousedown", 1)
        try:
            for dx, dy in ((40, 0), (40, 60), (-150, 200), (-150, 260)):
                self.xdotool("mousemove", "--sync", left + px + dx, top + py + dy)
                # The point pressed stays under the cursor.
                self.wait_place([left + dx, top + dy], "the picture following the drag")
            # While the button is held the ticks leave it there, with the main window in front.
            for _ in range(5):
                self.assertEqual(self.place(), [left - 150, top + 260])
                self.assertEqual(self.foreground(), self.main)
        finally:
            self.xdotool("mouseup", 1)
        # The release hands the foreground back and the next tick puts the picture back.
        self.wait_foreground(self.a, "the foreground back on the ridden window")
        self.wait_place(self.corner(self.a), "the picture back on its corner")

    def test_animation_shows_the_frames_in_order_through_frame_1s_outline(self):
        self.ride(self.a)
        left, top = self.place()
        # Two rounds and more.
        shots = self.capture_picture("animation.bin",
                                     wh.cycle_ticks(self.values) * wh.TICK_MS * 5 // 2)
        seen = []
        outside = [(x, y) for y in range(self.frame1.height) for x in range(self.frame1.width)
                   if (x, y) not in self.shape and top + y >= 0 and left + x >= 0]
        background = [shots[0][1].pixel(x, y) for x, y in outside]
        key = self.frame1.pixel(1, 1)
        for at, shot in shots:
            match = self.frames_shown(shot, self.shape)
            self.assertTrue(match, "at %d ms the picture shows none of the frames" % at)
            if not seen or seen[-1] != match[0]:
                seen.append(match[0])
            # Outside frame 1's outline nothing of any frame shows.
            self.assertEqual([shot.pixel(x, y) for x, y in outside], background,
                             "at %d ms the picture shows outside frame 1's outline" % at)
        self.assertNotIn(key, background)
        # The order the settings give, cycling: 1, 2, ..., N, 1, ...
        count = self.frame_count
        for prev, nxt in zip(seen, seen[1:]):
            self.assertEqual(nxt, prev % count + 1, "frames shown in the order %s" % seen)
        self.assertGreaterEqual(len(seen), count + 1, "frames shown: %s" % seen)


if __name__ == "__main__":
    wh.main()
