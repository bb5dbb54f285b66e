"""The native program's menu and About box on GNOME Shell with its extension: the menu at the
pointer over a native window, the About box ridden while it has the focus (the program knows it
by its X id), Return closing it, and Exit ending the program."""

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
        self.session.click(*at, button=3)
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
        s.click(*first)
        about = wait_for(lambda: s.window(ABOUT), 10, "the About box")
        wait_for(lambda: (s.focused() or {}).get("title") == ABOUT, 10, "the About box focused")
        self.assertNotEqual(about["xid"], 0, "the box is an XWayland window")
        # The ticks go on while the box is open: the picture rides it.
        self.wait_place(self.corner(ABOUT), "the picture on the About box")
        s.key("Return")
        wait_for(lambda: s.window(ABOUT) is None, 10, "the About box closed by Return")
        self.assertIsNone(self.proc.poll(), "the program runs on")
        self.ride("B")

    def test_exit_ends_the_program(self):
        menu, _ = self.open_menu()
        _, last = self.item_points(menu)
        self.session.click(*last)
        self.assertEqual(self.wait_exit(), 0)
        wait_for(lambda: self.own_windows() == [], 10, "the program's windows gone")


if __name__ == "__main__":
    gs.main()
