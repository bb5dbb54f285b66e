"""The native program's menu on sway, with the picture as an overlay surface: a right click on the
picture opens it at the pointer, in sight over the picture, without taking the focus from the
ridden window; its items chosen with the pointer open the About box and end the program; the
About box shows in full and takes clicks where the picture lies over it; SIGTERM while the menu
is open ends the program as Exit does."""

# compositors: sway

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sway_session as ss  # noqa: E402
from sway_session import wait_for  # noqa: E402

# The About box, tiled alone on the workspace (the user's windows float): the whole output.
ABOUT_FRAME = [0, 0, ss.SCREEN_W, ss.SCREEN_H]
# Its OK button (designed at 84, 64, 75 x 25 inside the box) on the screen, below sway's title
# bar and border.
OK_BUTTON = (ss.BORDER + 84, ss.TITLE_H + 64, 75, 25)
# Offsets (XPOSI, YPOSI) that put the picture, riding the About box, over the OK button: its
# top-left corner at (75, 51), so that the body covers the button.
OVER_OK = (ss.SCREEN_W - 75, -51)


class MenuCase(ss.ProgramCase):

    offsets = None  # XPOSI, YPOSI in place of the sample's
    b_place = (600, 350, 500, 400)

    def setUp(self):
        super().setUp()
        s = self.session
        s.foot(title="A", floating=(60, 400, 500, 300))
        settings = None
        if self.offsets:
            settings = {"XPOSI=%d" % self.xposi: "XPOSI=%d" % self.offsets[0],
                        "YPOSI=%d" % self.yposi: "YPOSI=%d" % self.offsets[1]}
            self.xposi, self.yposi = self.offsets
        self.start(self.character(settings=settings))
        self.wait_picture()
        # A window opened after the start takes the focus, which ends the picture's claim.
        _, self.b = s.foot(title="B", floating=self.b_place)
        self.home = self.corner(self.b["id"])
        self.wait_place(self.home, "the picture on B")

    def menu_rect(self):
        """The program's popup menu: its mapped override-redirect window (the picture's own is
        never mapped); x, y, w, h, or None."""
        for w in self.x11_windows():
            if w["mapped"] and w["override"]:
                g = self.session.x11().create_resource_object("window", w["id"]).get_geometry()
                return (g.x, g.y, g.width, g.height)
        return None

    def open_menu(self, timeout=20):
        """A right click on the picture's outline, again after two seconds without a menu: the
        first click of a new pointer may be lost."""
        x, y = self.shape_point()
        at = (self.home[0] + x, self.home[1] + y)
        deadline = time.monotonic() + timeout
        while True:
            self.session.click(*at, button=3)
            try:
                return wait_for(self.menu_rect, 2, "the menu"), at
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def choose(self, index, count=2):
        """Clicks the menu's item `index` of `count` (the menu's two: About, Exit)."""
        m, _ = self.open_menu()
        self.session.click_x11(m[0] + m[2] // 2, m[1] + m[3] * (2 * index + 1) // (2 * count))

    def about_box(self):
        return next((w for w in self.x11_windows() if w["mapped"] and not w["override"]), None)

    def coloured_pixels(self, place, rect, let_off=None):
        """The pixels of frame 1's outline at place that lie inside rect and that every frame
        colours (no grey a window may show too): screen point -> the colours the frames have
        there."""
        out = {}
        for (x, y) in self.shape:
            p = (place[0] + x, place[1] + y)
            if not ss.within(p, rect) or (let_off and ss.within(p, let_off)):
                continue
            colours = {f.getpixel((x, y)) for f in self.frames}
            if all(len(set(c)) > 1 for c in colours):
                out[p] = colours
        return out


class MenuTest(MenuCase):

    def test_menu_at_the_pointer_in_sight_over_the_picture(self):
        s = self.session
        m, at = self.open_menu()
        self.assertEqual(list(m[:2]), list(at), "the menu's corner at the pointer")
        self.assertEqual(s.focused()["id"], self.b["id"], "the menu takes no focus from B")
        over = self.coloured_pixels(self.home, m, let_off=s.cursor_area())
        self.assertTrue(over, "the menu lies over the picture")
        wait_for(lambda: not [p for p, c in over.items() if s.screenshot().getpixel(p) in c],
                 10, "the menu in sight where it lies over the picture")

    def test_exit_ends_the_program_with_status_0(self):
        self.choose(1)
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.x11_windows(), [])

    def test_sigterm_while_the_menu_is_open(self):
        self.open_menu()
        os.kill(self.proc.pid, signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.x11_windows(), [])


class AboutTest(MenuCase):
    """The About box, chosen from the menu, with offsets that have the picture, which rides the
    box while it is open, lie over its OK button."""

    offsets = OVER_OK
    # Far enough right that the picture, riding B with these offsets, is on the screen.
    b_place = (780, 350, 480, 400)

    def test_the_about_box_shows_above_the_picture_and_its_button_takes_the_click(self):
        s = self.session
        self.choose(0)
        box = wait_for(self.about_box, 10, "the About box")
        self.assertTrue(box["name"].startswith("关于"), box)
        con = wait_for(lambda: next((c for c in ss.views(s.tree()) if c.get("window")
                                     == box["id"]), None), 10, "the About box managed")
        wait_for(lambda: s.frame(con["id"]) == ABOUT_FRAME, 10, "the About box tiled")
        # The picture rides the box, over its button.
        place = [ABOUT_FRAME[2] - self.xposi, ABOUT_FRAME[1] - self.yposi]
        wait_for(lambda: (self.asked() or {}).get("place") == place, 10,
                 lambda: "the picture riding the About box at %s (asked: %s)"
                 % (place, self.asked()))
        s.pointer_to(1250, 780)
        over = self.coloured_pixels(place, (0, 0, ss.SCREEN_W, ss.SCREEN_H))
        self.assertTrue([p for p in over if ss.within(p, OK_BUTTON)],
                        "the picture lies over the OK button")
        # The box shows in full: none of the picture's colours where it would lie.
        shot = wait_for(lambda: (lambda shot: shot if not [p for p, c in over.items()
                                                           if shot.getpixel(p) in c]
                                 else None)(s.screenshot()), 10,
                        "the About box in sight where the picture lies over it")
        shot.save(os.path.join(Paths.work, "about.png"))
        # A click on the button where the picture's outline lies over it reaches the button.
        point = min((p for p in over if ss.within(p, OK_BUTTON)),
                    key=lambda p: abs(p[0] - (OK_BUTTON[0] + OK_BUTTON[2] // 2))
                    + abs(p[1] - (OK_BUTTON[1] + OK_BUTTON[3] // 2)))
        s.click_x11(*point)
        wait_for(lambda: self.about_box() is None, 10, "the About box closed by its button")
        self.assertIsNone(self.proc.poll())
        # The picture takes its whole outline back, riding B again.
        s.pointer_to(1250, 780)
        s.focus(self.b["id"])
        self.wait_place(self.home, "the picture, whole, on B again")


Paths = ss.Paths

if __name__ == "__main__":
    ss.main()
