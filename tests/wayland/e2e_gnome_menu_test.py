"""The mouse on the native program's picture on GNOME Shell with its extension, over a native
window: a drag and the picture's return, the menu at the pointer, the About box ridden while it
has the focus (the program knows it by its X id), Return closing it, and Exit ending the
program."""

# compositors: gnome

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gnome_session as gs  # noqa: E402
from gnome_session import wait_for  # noqa: E402

ABOUT = "关于       "


class MenuTest(gs.ProgramCase):

    def setUp(self):
        super().setUp()
        s = self.session
        _, self.foot = s.foot("A")
        _, self.other = s.foot("B")
        self.start()
        self.ride("A")

    def open_menu(self):
        left, top = self.place()
        x, y = self.shape_point()
        at = (left + x, top + y)
        self.session.click(*at, button=3, over=self.shell_id(self.pic[1]))
        return wait_for(self.menu, 10, "the menu"), at

    def item_points(self, menu):
        """The first item near the top of the menu, the last near its bottom."""
        g = self.geometry(menu)
        return (g[0] + g[2] // 2, g[1] + 10), (g[0] + g[2] // 2, g[1] + g[3] - 10)

    def test_menu_about_box_and_back(self):
        s = self.session
        menu, at = self.open_menu()
        self.assertEqual(self.geometry(menu)[:2], list(at), "the menu's corner at the pointer")
        self.assertEqual(s.focused()["title"], "A", "the menu takes no focus from A")
        first, _ = self.item_points(menu)
        s.click(*first, over=self.shell_id(menu))
        about = wait_for(lambda: s.window(ABOUT), 10, "the About box")
        wait_for(lambda: (s.focused() or {}).get("title") == ABOUT, 10, "the About box focused")
        self.assertNotEqual(about["xid"], 0, "the box is an XWayland window")
        # The ticks go on while the box is open: the picture rides it.
        self.wait_place(self.corner(ABOUT), "the picture on the About box")
        s.key("Return")
        wait_for(lambda: s.window(ABOUT) is None, 10, "the About box closed by Return")
        self.assertIsNone(self.proc.poll(), "the program runs on")
        self.ride("B")

    def test_drag_and_return(self):
        s = self.session
        home = self.place()
        grab = self.shape_point()
        s.pointer_to(home[0] + grab[0], home[1] + grab[1], over=self.shell_id(self.pic[1]))
        s.press(1)
        for step in range(1, 6):
            s.pointer_to(home[0] + grab[0] + 30 * step, home[1] + grab[1] + 20 * step)
            # The pressed point stays under the pointer; the ticks leave the picture there.
            self.wait_place([home[0] + 30 * step, home[1] + 20 * step], "the picture dragged")
        self.assertEqual(s.focused()["title"], "A", "the drag takes no focus")
        s.release(1)
        # The release hands the foreground back, and the next tick puts the picture back.
        self.wait_place(home, "the picture back in its place")
        self.assertEqual(s.focused()["title"], "A")

    def test_click_on_a_cut_away_pixel_reaches_the_native_window_beneath(self):
        if self.pic[0] != "surface":
            self.skipTest("the picture is an XWayland window: the shell gives the clicks on its "
                          "cut-away parts to XWayland's windows only")
        s = self.session
        a = s.window("A")["frame"]
        # B to the right of A, under the picture's cut-away part.
        s.move_frame(self.other["id"], a[2] + 34, a[1] + 43)
        b = wait_for(lambda: (lambda f: f if f[0] == a[2] + 34 else None)(s.window("B")["frame"]),
                     10, "B moved")
        left, top = self.place()
        w, h = self.geometry_of_picture()
        point = next((left + x, top + y) for y in range(h) for x in range(w)
                     if (x, y) not in self.shape and b[0] + 5 < left + x < b[2] - 5 and
                     b[1] + 40 < top + y < b[3] - 5)
        self.assertEqual(s.focused()["title"], "A")
        s.click(*point, over=self.other["id"])
        wait_for(lambda: (s.focused() or {}).get("title") == "B", 10,
                 "B focused by the click through the picture at %s" % (point,))
        self.wait_place(self.corner("B"), "the picture on B")

    def test_exit_ends_the_program(self):
        menu, _ = self.open_menu()
        _, last = self.item_points(menu)
        self.session.click(*last, over=self.shell_id(menu))
        self.assertEqual(self.wait_exit(), 0)
        wait_for(lambda: self.own_windows() == [], 10, "the program's windows gone")


if __name__ == "__main__":
    gs.main()
