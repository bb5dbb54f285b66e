"""The picture as a layer-shell overlay surface on sway: its outline exactly on the screen over
what lies beneath, clicks on its cut-away parts reaching a native window beneath, the drag, the
menu at the pointer, above a fullscreen window, and nothing left once it ends.

The scene: a native foot window above and a managed XWayland window below it; the picture rides
the XWayland window, so that its upper part lies over foot."""

# compositors: sway

import os
import itertools
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sway_session as ss  # noqa: E402
from sway_session import wait_for  # noqa: E402

FOOT_PLACE = (600, 60, 300, 180)      # x, y, w, h: above the ridden window
RIDDEN_PLACE = (300, 250, 500, 300)
AWAY_PLACE = (40, 620, 400, 150)     # another window to ride, far from the rest
# Where the pointer rests while the screen is compared: on nothing the picture covers.
REST = (1250, 780)
# The picture window's designed size: the surface is this large, the frames smaller.
SURFACE = (392, 373)


class LayerCase(ss.ProgramCase):

    # Floating from the start: a window tiled first may come back with a late frame of its
    # tiled size after it was floated and resized.
    extra_config = 'for_window [title="^(beneath|away|ridden)$"] floating enable\n'

    def setUp(self):
        super().setUp()
        s = self.session
        self.foot_proc, self.foot = s.foot(title="beneath", floating=FOOT_PLACE)
        self.away_win, self.away = s.x11_window(title="away", floating=AWAY_PLACE)
        self.win, self.ridden = s.x11_window(title="ridden", floating=RIDDEN_PLACE)
        s.pointer_to(*REST)
        # What lies beneath the picture, with the focus where it will be while it rides.
        self.before = wait_for(self._steady_screen, 20, "a steady screen before the start")

    def _steady_screen(self):
        a = self.session.screenshot()
        b = self.session.screenshot()
        return a if list(a.getdata()) == list(b.getdata()) else None

    # --- The program riding the XWayland window ---

    def ride(self, timeout=60, folder=None):
        """Starts the program and has it ride the away window, then the ridden one: the picture
        counts as the foreground from its start until the foreground changes, and a change
        there and back before the program's next look at the desktop would be none. The place
        it rides the ridden window at, once frame 1 shows there exactly."""
        s = self.session
        self.start(folder)
        wait_for(lambda: self.x11_windows() or None, 30, "the program's windows made")
        deadline = time.monotonic() + timeout
        # Each round switches to the other window and waits for the picture on it: a round
        # that went by before the program was up is followed by a real switch.
        targets = [(self.away_win, self.away), (self.win, self.ridden)]
        for round_ in itertools.count():
            win, con = targets[round_ % 2]
            s.focus(con["id"])
            try:
                # Beneath it, the away window's title bar shows the focus now: only frame 1's
                # own pixels are compared there.
                wait_for(lambda: self._riding_place(win, con, beneath=False), 5,
                         "frame 1 riding " + con["name"])
                break
            except AssertionError:
                if time.monotonic() > deadline:
                    raise AssertionError("frame 1 riding a window; program %s; log: %s"
                                         % ("running" if self.proc.poll() is None
                                            else "ended: %s" % self.proc.returncode,
                                            self.log()))
        s.focus(self.ridden["id"])
        self.place = wait_for(lambda: self._riding_place(self.win, self.ridden), 30,
                              lambda: "frame 1 riding at one of %s; log: %s"
                              % (self.candidates(self.win, self.ridden), self.log()))
        self.assertNotIn("the picture is an X11 window", self.log())
        return self.place

    def candidates(self, win, con):
        """The corner of a window minus the offsets, for its frame as XWayland has it (the
        client rectangle) and as sway shows it (title bar included)."""
        d = self.session.x11()
        g = win.get_geometry()
        t = win.translate_coords(d.screen().root, 0, 0)
        f = self.session.frame(con["id"])
        return [(-t.x + g.width - self.xposi, -t.y - self.yposi),
                (f[2] - self.xposi, f[1] - self.yposi)]

    def _riding_place(self, win, con, beneath=True):
        shot = self.session.screenshot()
        w, h = self.frame1.size
        for place in self.candidates(win, con):
            # All on the screen: what lies beyond it cannot be compared.
            on_screen = within(place, (0, 0, ss.SCREEN_W - w + 1, ss.SCREEN_H - h + 1))
            if on_screen and not self.mismatches(shot, place, beneath=beneath):
                self.shot = shot
                return place
        return None

    def mismatches(self, shot, place, limit=5, beneath=True):
        """Pixels of frame 1's box at place that are not as they should be: frame 1's own inside
        the outline, what lies beneath outside it (unless beneath is False)."""
        return ss.picture_mismatches(shot, self.frame1, self.shape, place,
                                     beneath=self.before if beneath else None, limit=limit)

    def shows_frame1_at(self, place):
        return not self.mismatches(self.session.screenshot(), place)

    def opaque_point(self, place, inside=None):
        """A screen point on an opaque pixel whose neighbours are opaque too, within the
        rectangle `inside` (x, y, w, h) when one is given."""
        for (x, y) in sorted(self.shape, key=lambda p: (p[1], p[0])):
            if all((x + dx, y + dy) in self.shape for dx in (-2, 0, 2) for dy in (-2, 0, 2)):
                sx, sy = place[0] + x, place[1] + y
                if inside is None or within((sx, sy), inside):
                    return sx, sy
        raise AssertionError("no opaque point of frame 1 inside %s" % (inside,))

    def foot_area(self):
        f = self.session.frame(self.foot["id"])
        return (f[0], f[1], f[2] - f[0], f[3] - f[1])

    def focused_id(self):
        return (self.session.focused() or {}).get("id")

    # --- Menus of the program on XWayland ---

    def menu(self):
        """The program's popup menu: a mapped override-redirect window of its own other than the
        picture's (which is never mapped here); its place, or None."""
        g = self.menu_rect()
        return (g[0], g[1]) if g else None

    def menu_rect(self):
        for w in self.x11_windows():
            if w["mapped"] and w["override"]:
                g = self.session.x11().create_resource_object("window", w["id"]).get_geometry()
                return (g.x, g.y, g.width, g.height)
        return None


within = ss.within


class OutlineTest(LayerCase):

    def test_frame1_shows_exactly_through_its_outline_and_no_x_window_stands_in(self):
        place = self.ride()
        self.shot.save(os.path.join(Paths.work, "riding.png"))
        # The picture's X window is never shown: the surface stands in for it.
        self.assertEqual([w for w in self.x11_windows() if w["mapped"]], [])
        # The surface is the designed size; beyond frame 1 it is all cut away.
        for dx, dy in [(120, 10), (300, 200), (SURFACE[0] - 1, SURFACE[1] - 1)]:
            p = (place[0] + dx, place[1] + dy)
            if within(p, (0, 0, ss.SCREEN_W, ss.SCREEN_H)):
                self.assertEqual(self.shot.getpixel(p), self.before.getpixel(p), p)

    def test_sigterm_ends_it_with_status_0_and_takes_the_surface_away(self):
        place = self.ride()
        self.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)
        # Nothing of it stays on the screen.
        wait_for(lambda: not self.mismatches_beneath(place), 10, "the picture gone")

    def mismatches_beneath(self, place):
        shot = self.session.screenshot()
        w, h = self.frame1.size
        return [(x, y) for y in range(h) for x in range(w)
                if shot.getpixel((place[0] + x, place[1] + y))
                != self.before.getpixel((place[0] + x, place[1] + y))]


class ClickTest(LayerCase):

    def test_clicks_on_cut_away_parts_reach_the_native_window_beneath(self):
        place = self.ride()
        inside_box = [(x, y) for y in range(2, 20) for x in range(2, 20)
                      if (x, y) not in self.shape]
        cases = [
            # A cut-away pixel of frame 1's own box.
            ("cut away inside the frame", inside_box[0]),
            # Beyond the frame but inside the surface: all cut away as well.
            ("beyond the frame, inside the surface", (self.frame1.size[0] + 60, 30)),
        ]
        for name, (x, y) in cases:
            with self.subTest(name):
                s = self.session
                point = (place[0] + x, place[1] + y)
                self.assertTrue(within(point, self.foot_area()), "%s lies over foot" % (point,))
                self.assertTrue(within(point, (place[0], place[1]) + SURFACE))
                s.focus(self.ridden["id"])
                s.pointer_to(*REST)
                wait_for(lambda: self.shows_frame1_at(place), 30, "the picture riding again")
                s.click(*point)
                wait_for(lambda: self.focused_id() == self.foot["id"], 10,
                         lambda: "foot focused by the click at %s (focused: %s)"
                         % (point, self.focused_id()))

    def test_right_click_on_an_opaque_pixel_opens_the_menu_at_the_pointer_not_foot(self):
        place = self.ride()
        s = self.session
        point = self.opaque_point(place, inside=self.foot_area())
        s.click(*point, button=3)
        at = wait_for(self.menu, 10, "the program's menu")
        self.assertEqual(at, point, "the menu's top-left corner at the pointer")
        self.assertEqual(self.focused_id(), self.ridden["id"], "foot got nothing")
        # The whole menu shows, also where it lies over the picture: none of the picture's
        # coloured pixels there is in sight (the pointer's own image, at the corner, aside).
        m = self.menu_rect()
        px = self.frame1.load()
        over = {(place[0] + x, place[1] + y): px[x, y] for (x, y) in self.shape
                if within((place[0] + x, place[1] + y), m) and len(set(px[x, y])) > 1
                and not within((place[0] + x, place[1] + y), (point[0] - 8, point[1] - 8, 40, 40))}
        self.assertTrue(over, "the menu lies over the picture")

        def menu_in_sight():
            shot = s.screenshot()
            return shot if not [p for p, c in over.items() if shot.getpixel(p) == c] else None

        shot = wait_for(menu_in_sight, 10, "the menu in sight over the picture")
        shot.save(os.path.join(Paths.work, "menu.png"))
        # A click elsewhere closes it: on an XWayland window, whose clicks its grab sees.
        s.click(400, 450)
        wait_for(lambda: self.menu() is None, 10, "the menu closed")
        self.assertEqual(self.proc.poll(), None)


class DragTest(LayerCase):

    def test_left_drag_moves_the_picture_and_it_returns_on_the_next_tick(self):
        place = self.ride()
        s = self.session
        start = self.opaque_point(place)
        s.pointer_to(*start)
        s.press(1)
        dx, dy = -240, 260
        steps = 12
        for i in range(1, steps + 1):
            s.pointer_to(start[0] + dx * i // steps, start[1] + dy * i // steps)
            # Each step only once the compositor has taken the last in: a real hand is slower.
            s.pointer().roundtrip()
        moved = (place[0] + dx, place[1] + dy)
        # While the button is held, the picture stays where the pointer took it.
        wait_for(lambda: self.shows_frame1_at_with_pointer(moved, start, dx, dy), 30,
                 lambda: "the picture dragged to %s" % (moved,))
        s.release(1)
        s.pointer_to(*REST)
        wait_for(lambda: self.shows_frame1_at(place), 30, "the picture back at %s" % (place,))

    def shows_frame1_at_with_pointer(self, place, start, dx, dy):
        # The pointer's own image (and its shadow, around its hot spot) lies over the picture
        # here: those pixels are let off.
        bad = self.mismatches(self.session.screenshot(), place, limit=10 ** 6)
        px, py = start[0] + dx - place[0], start[1] + dy - place[1]
        return not [p for p, _, _ in bad if not (-8 <= p[0] - px < 32 and -8 <= p[1] - py < 32)]


class FullscreenTest(LayerCase):

    def test_the_picture_stays_above_a_fullscreen_window(self):
        # No offset above the corner: at a fullscreen window's top-right corner, the whole
        # picture is on the screen.
        folder = self.character()
        ini = os.path.join(folder, "ZORBELIN.INI")
        with open(ini, encoding="ascii") as f:
            text = f.read()
        with open(ini, "w", encoding="ascii") as f:
            f.write(text.replace("YPOSI=%d" % self.yposi, "YPOSI=0"))
        self.yposi = 0
        self.ride(folder=folder)
        s = self.session
        # The window it rides goes fullscreen, above every window and the sway's bar layer.
        s.command("[con_id=%d] fullscreen enable" % self.ridden["id"])
        wait_for(lambda: (s.con(self.ridden["id"]) or {}).get("fullscreen_mode") == 1, 10,
                 "the ridden window fullscreen")
        place = (ss.SCREEN_W - self.xposi, 0)
        px = self.frame1.load()

        def above():
            shot = s.screenshot()
            inside = [shot.getpixel((place[0] + x, place[1] + y)) == px[x, y]
                      for (x, y) in self.shape]
            # Beneath the cut-away parts: the fullscreen window's white, nothing else.
            beside = [shot.getpixel((place[0] + x, place[1] + y)) == (255, 255, 255)
                      for (x, y) in [(2, 2), (90, 2), (2, 90)]]
            return all(inside) and all(beside) and shot

        shot = wait_for(above, 30, "frame 1 at %s over the fullscreen window" % (place,))
        shot.save(os.path.join(Paths.work, "fullscreen.png"))


Paths = ss.Paths

if __name__ == "__main__":
    ss.main()
