#!/usr/bin/env python3
# compositors: kwin
"""The picture as a layer overlay surface on KWin, seen on KWin's screenshots: its outline
exactly over what lies beneath, clicks on its cut-away parts reaching the native window beneath
and clicks on its opaque pixels reaching the program, the drag and the return, the menu at the
pointer with its About box and Exit used through clicks, and above a fullscreen window.

The scene: a native weston-terminal above, and an XWayland window below it that the picture
rides, so that the picture's upper part lies over the native window."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kwin_session as ks  # noqa: E402
from kwin_session import Paths, wait_for  # noqa: E402

NATIVE_AT = (560, 40)                 # the native window's top-left corner
RIDDEN_PLACE = (300, 250, 500, 300)   # x, y, w, h of the XWayland window ridden
AWAY_PLACE = (40, 560, 300, 150)      # another XWayland window, far from the rest
# The picture window's designed size: the surface is this large, the frames smaller.
SURFACE = (392, 373)
ABOUT = "关于       "
ABOUT_OK = (121, 76)                  # the About box's OK button, in its client area


def within(point, rect):
    x, y = point
    return rect[0] <= x < rect[0] + rect[2] and rect[1] <= y < rect[1] + rect[3]


class PictureCase(ks.ProgramCase):

    def setUp(self):
        super().setUp()
        s = self.session
        _, self.native = s.start_native()
        s.move_window(self.native["internalId"], *NATIVE_AT)
        self.away_win, self.away = s.x11_window("away", *AWAY_PLACE)
        self.win, self.ridden = s.x11_window("ridden", *RIDDEN_PLACE)
        s.activate(self.ridden["internalId"])
        s.pointer_to(ks.SCREEN_W - 1, ks.SCREEN_H - 1)
        # What lies beneath the picture, with the activation where it will be while it rides.
        self.before = wait_for(self.steady_screen, 20, "a steady screen before the start")

    def steady_screen(self):
        a = self.session.screenshot()
        b = self.session.screenshot()
        return a if a.tobytes() == b.tobytes() else None

    def ride(self, folder=None):
        """Starts the program and has it ride the ridden window (a switch away and back: the
        picture counts as the foreground from its start until one); the place, once KWin has
        the picture there and frame 1 shows there exactly."""
        s = self.session
        self.start(folder)
        self.wait_picture()
        for window in [self.away, self.ridden]:
            super().ride(window)
        self.at = self.place()
        self.shot = wait_for(lambda: self.showing(self.at), 10,
                             lambda: "frame 1 at %s; %s" % (self.at, self.mismatches(
                                 s.screenshot(), self.at)))
        return self.at

    def mismatches(self, shot, place, limit=5, beneath=True):
        """Pixels of frame 1's box at place that are not as they should be: frame 1's own inside
        the outline, what lay beneath before outside it (unless beneath is False)."""
        px = self.frame1.load()
        w, h = self.frame1.size
        bad = []
        for y in range(h):
            for x in range(w):
                sx, sy = place[0] + x, place[1] + y
                if not within((sx, sy), (0, 0, ks.SCREEN_W, ks.SCREEN_H)):
                    continue
                inside = (x, y) in self.shape
                if not beneath and not inside:
                    continue
                want = px[x, y] if inside else self.before.getpixel((sx, sy))
                got = shot.getpixel((sx, sy))
                if got != want:
                    bad.append(((x, y), got, want))
                    if len(bad) >= limit:
                        return bad
        return bad

    def showing(self, place, beneath=True):
        shot = self.session.screenshot()
        return shot if not self.mismatches(shot, place, beneath=beneath) else None

    def opaque_point(self, place, inside=None):
        """A screen point on an opaque pixel whose neighbours are opaque too, within the
        rectangle `inside` (x, y, w, h) when one is given."""
        for (x, y) in sorted(self.shape, key=lambda p: (p[1], p[0])):
            if all((x + dx, y + dy) in self.shape for dx in (-2, 0, 2) for dy in (-2, 0, 2)):
                sx, sy = place[0] + x, place[1] + y
                if inside is None or within((sx, sy), inside):
                    return sx, sy
        raise AssertionError("no opaque point of frame 1 inside %s" % (inside,))

    def native_area(self):
        f = self.session.window(self.native["internalId"])["frame"]
        return (f[0], f[1], f[2] - f[0], f[3] - f[1])

    def active_id(self):
        return (self.session.active() or {}).get("internalId")

    # --- The program's XWayland windows ---

    def menu_rect(self):
        for w in self.own_windows():
            if w["mapped"] and w["override"]:
                return self.x_rect(w["id"])
        return None

    def box(self, name):
        for w in self.own_windows():
            if w["mapped"] and not w["override"] and w["name"] == name:
                return w["id"]
        return None

    def x_rect(self, wid):
        """An X window's client area on the screen: x, y, w, h."""
        d = self.session.x
        w = d.create_resource_object("window", wid)
        g = w.get_geometry()
        t = w.translate_coords(d.screen().root, 0, 0)
        return (-t.x, -t.y, g.width, g.height)


class OutlineTest(PictureCase):

    def test_frame1_shows_exactly_through_its_outline(self):
        place = self.ride()
        self.shot.save(os.path.join(Paths.work, "kwin-riding.png"))
        self.assertEqual(place, self.corner(self.session.window(self.ridden["internalId"])
                                            ["frame"]))
        # Beyond frame 1 the surface is all cut away: what lay beneath shows.
        for dx, dy in [(120, 10), (300, 200), (SURFACE[0] - 1, SURFACE[1] - 1)]:
            p = (place[0] + dx, place[1] + dy)
            if within(p, (0, 0, ks.SCREEN_W, ks.SCREEN_H)):
                self.assertEqual(self.shot.getpixel(p), self.before.getpixel(p), p)


    def test_a_picture_not_animated_shows_frame1_from_the_start(self):
        """Nothing but the window system's paint draws it then, which a surface never gets."""
        with open(os.path.join(Paths.source, "sample", "ZORBELIN.INI"), encoding="ascii") as f:
            folder = self.character(f.read().replace("ANIME=1", "ANIME=0"))
        self.ride(folder)


class ClickTest(PictureCase):

    def test_clicks_on_cut_away_pixels_reach_the_native_window_beneath(self):
        place = self.ride()
        s = self.session
        inside_box = [(x, y) for y in range(2, 20) for x in range(2, 20)
                      if (x, y) not in self.shape]
        cases = [
            ("cut away inside the frame", inside_box[0]),
            ("beyond the frame, inside the surface", (self.frame1.size[0] + 60, 30)),
        ]
        for name, (x, y) in cases:
            with self.subTest(name):
                point = (place[0] + x, place[1] + y)
                self.assertTrue(within(point, self.native_area()), "%s over the native" % (point,))
                self.assertTrue(within(point, (place[0], place[1]) + SURFACE))
                self.ride_ridden_again(place)
                s.click(*point)
                wait_for(lambda: self.active_id() == self.native["internalId"], 10,
                         lambda: "the native window activated by the click at %s (active: %s)"
                         % (point, s.active()))

    def test_a_click_on_an_opaque_pixel_reaches_the_program_not_the_native_window(self):
        place = self.ride()
        s = self.session
        point = self.opaque_point(place, inside=self.native_area())
        before = s.scripts()
        s.click(*point)
        # The program's answer to a left click: the foreground handed back to the window it
        # rides, by a script of its own that is unloaded again.
        wait_for(lambda: s.scripts() == before and self.active_id() == self.ridden["internalId"],
                 10, lambda: "the ridden window active again (active: %s)" % s.active())
        self.assertNotEqual(self.active_id(), self.native["internalId"])
        self.assertEqual(self.place(), list(place))

    def ride_ridden_again(self, place):
        self.session.activate(self.ridden["internalId"])
        wait_for(lambda: self.place() == list(place), 10, "the picture riding again")


class DragTest(PictureCase):

    def test_left_drag_moves_the_picture_and_it_returns(self):
        place = self.ride()
        s = self.session
        start = self.opaque_point(place)
        s.pointer_to(*start)
        s.press(1)
        dx, dy = -240, 260
        steps = 8
        for i in range(1, steps + 1):
            s.pointer_to(start[0] + dx * i // steps, start[1] + dy * i // steps)
            # Each step once KWin has the picture where the last took it: KWin places a layer
            # surface a moment after the commit that asked, and a motion in that moment is
            # counted from a place the program cannot tell (the picture may stop a step off
            # until the next motion).
            step = [place[0] + dx * i // steps, place[1] + dy * i // steps]
            wait_for(lambda: self.place() == step, 10,
                     lambda: "the picture dragged to %s (at %s)" % (step, self.place()))
        moved = (place[0] + dx, place[1] + dy)
        # While the button is held the picture stays where the pointer took it, and shows
        # there (the screenshot has no pointer in it; beneath, another window's frame).
        shot = wait_for(lambda: self.place() == list(moved) and self.showing(moved, False), 10,
                        lambda: "frame 1 dragged to %s (at %s)" % (moved, self.place()))
        shot.save(os.path.join(Paths.work, "kwin-dragged.png"))
        s.release(1)
        s.pointer_to(ks.SCREEN_W - 1, ks.SCREEN_H - 1)
        wait_for(lambda: self.place() == list(place) and self.showing(place), 10,
                 lambda: "frame 1 back at %s (at %s)" % (place, self.place()))


class MenuTest(PictureCase):

    def open_menu(self, place):
        point = self.opaque_point(place, inside=self.native_area())
        self.session.click(*point, button=3)
        rect = wait_for(self.menu_rect, 10, "the program's menu")
        return point, rect

    def test_the_menu_at_the_pointer_its_about_box_and_exit_through_clicks(self):
        place = self.ride()
        s = self.session
        point, menu = self.open_menu(place)
        self.assertEqual(menu[:2], point, "the menu's top-left corner at the pointer")
        self.assertNotEqual(self.active_id(), self.native["internalId"], "the native got it")
        # The whole menu in sight, also where it lies over the picture: none of the picture's
        # coloured pixels shows there.
        px = self.frame1.load()
        over = {(place[0] + x, place[1] + y): px[x, y] for (x, y) in self.shape
                if within((place[0] + x, place[1] + y), menu) and len(set(px[x, y])) > 1}
        self.assertTrue(over, "the menu lies over the picture")

        def menu_in_sight():
            shot = s.screenshot()
            return shot if not [p for p, c in over.items() if shot.getpixel(p) == c] else None
        wait_for(menu_in_sight, 10, "the menu in sight over the picture").save(
            os.path.join(Paths.work, "kwin-menu.png"))
        # About: its first entry. The box opens; its OK button, clicked, closes it.
        s.click(menu[0] + menu[2] // 2, menu[1] + 10)
        about = wait_for(lambda: self.box(ABOUT), 10, "the About box")
        box = self.x_rect(about)
        s.screenshot(os.path.join(Paths.work, "kwin-about.png"))
        s.click(box[0] + ABOUT_OK[0], box[1] + ABOUT_OK[1])
        wait_for(lambda: self.box(ABOUT) is None, 10, "the About box closed by its OK button")
        self.assertIsNone(self.proc.poll(), "the program runs on")
        # Exit: the last entry. The program ends with 0 and its picture leaves the screen.
        self.ride_ridden(place)
        _, menu = self.open_menu(place)
        s.click(menu[0] + menu[2] // 2, menu[1] + menu[3] - 10)
        self.assertEqual(self.wait_exit(), 0)
        s.pointer_to(ks.SCREEN_W - 1, ks.SCREEN_H - 1)
        wait_for(lambda: self.picture() is None, 10, "the picture gone from KWin's windows")
        wait_for(lambda: self.steady_screen() and not self.mismatches_beneath(place), 10,
                 "nothing of the picture left on the screen")

    def ride_ridden(self, place):
        self.session.activate(self.ridden["internalId"])
        wait_for(lambda: self.place() == list(place) and self.showing(place), 10,
                 "the picture riding again")

    def mismatches_beneath(self, place):
        shot = self.session.screenshot()
        w, h = self.frame1.size
        return [(x, y) for y in range(h) for x in range(w)
                if shot.getpixel((place[0] + x, place[1] + y))
                != self.before.getpixel((place[0] + x, place[1] + y))]


class FullscreenTest(PictureCase):

    def test_the_picture_stays_above_a_fullscreen_window(self):
        # No offset above the corner: at a fullscreen window's top-right corner the whole
        # picture is on the screen.
        with open(os.path.join(Paths.source, "sample", "ZORBELIN.INI"), encoding="ascii") as f:
            folder = self.character(f.read().replace("YPOSI=%d" % self.yposi, "YPOSI=0"))
        self.yposi = 0
        self.ride(folder)
        s = self.session
        s.run_script(ks.FIND_SCRIPT % ('"%s"' % self.ridden["internalId"]) +
                     "c.fullScreen = true;\nreport(true);\n")
        place = [ks.SCREEN_W - self.xposi, 0]
        wait_for(lambda: s.window(self.ridden["internalId"])["frame"] ==
                 [0, 0, ks.SCREEN_W, ks.SCREEN_H], 10, "the ridden window fullscreen")
        px = self.frame1.load()

        def above():
            shot = s.screenshot()
            inside = [shot.getpixel((place[0] + x, place[1] + y)) == px[x, y]
                      for (x, y) in self.shape]
            # Beneath the cut-away parts: the fullscreen window's white, nothing else.
            beside = [shot.getpixel((place[0] + x, place[1] + y)) == (255, 255, 255)
                      for (x, y) in [(2, 2), (90, 2), (2, 90)]]
            return all(inside) and all(beside) and shot

        wait_for(above, 10, lambda: "frame 1 at %s over the fullscreen window (at %s)"
                 % (place, self.place())).save(os.path.join(Paths.work, "kwin-fullscreen.png"))
        self.assertTrue(s.window(self.ridden["internalId"])["active"])


if __name__ == "__main__":
    ks.main()
