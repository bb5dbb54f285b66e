"""The native program's popup menu and About box: the menu at the pointer with its two items;
the About box at (200, 107), above the picture, modal, with the ticks going on; OK; Exit."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import wait_for  # noqa: E402

ABOUT = "关于       "


class MenuTest(xh.RidingCase):

    def setUp(self):
        super().setUp()
        # Another window below A: the bottom-most window hides the picture.
        self.desktop.make_window("B", 20, 20, 200, 150)
        self.a = self.desktop.make_window("A", 300, 350, 600, 350)
        self.start(self.character("menu"))
        self.pic = self.wait_picture()
        self.desktop.activate(self.a)
        self.wait_place(self.corner(self.a.id), "the picture on A")

    def menu(self):
        """The program's mapped override-redirect window other than the picture."""
        for w in self.desktop.windows_of("zorbelin"):
            if w["override"] and w["mapped"] and w["id"] != self.pic:
                return w["id"]
        return None

    def open_menu(self):
        left, top = self.place()
        x, y = self.shape_point()
        self.desktop.click(left + x, top + y, button=3)
        menu = wait_for(self.menu, 10, "the menu")
        return menu, (left + x, top + y)

    def item_points(self, menu):
        """The first item near the top of the menu, the last near its bottom."""
        g = self.desktop.geometry(menu)
        return (g[0] + g[2] // 2, g[1] + 10), (g[0] + g[2] // 2, g[1] + g[3] - 10)

    def test_menu_at_the_pointer_and_about_box(self):
        d = self.desktop
        menu, at = self.open_menu()
        g = d.geometry(menu)
        self.assertEqual(g[:2], list(at), "the menu's corner at the pointer")
        stack = d.stacking()
        self.assertGreater(stack.index(menu), stack.index(self.pic), "the menu above the picture")
        self.assertEqual(d.active(), self.a.id, "the menu takes no window's activation")
        first, _ = self.item_points(menu)
        d.click(*first)
        about = wait_for(lambda: self.box(ABOUT), 10, "the About box")
        wait_for(lambda: d.outer_rect(about) and d.outer_rect(about)[:2] == [200, 107], 10,
                 "the About box at (200, 107) (seen %s)" % d.outer_rect(about))
        r = wait_for(lambda: (lambda r: r if r[2] - r[0] == 250 and r[3] - r[1] == 125 else None)(
            d.outer_rect(about)), 10, "the About box 250 x 125 (seen %s)" % d.outer_rect(about))
        self.assertEqual(r, [200, 107, 450, 232])
        wait_for(lambda: d.active() == about, 10, "the About box active")
        # The ticks go on: the picture rides the box.
        self.wait_place(self.corner(about), "the picture on the About box")
        stack = d.stacking()
        self.assertGreater(stack.index(d.top_level(about).id), stack.index(self.pic),
                           "the box above the picture")
        # Modal: a right click on the picture opens nothing. The box then closes with Return,
        # which it would not get if a menu had opened and taken the keyboard.
        left, top = self.place()
        x, y = self.shape_point()
        d.click(left + x, top + y, button=3)
        d.key("Return")
        wait_for(lambda: self.box(ABOUT) is None, 10, "the About box closed by Return")
        self.assertIsNone(self.menu(), "no menu opened while the box was open")
        self.assertIsNone(self.proc.poll(), "the program runs on")
        # Back on A: the box is gone, A is the active window again.
        d.activate(self.a)
        self.wait_place(self.corner(self.a.id), "the picture back on A")

    def test_sigterm_while_the_about_box_is_open(self):
        menu, _ = self.open_menu()
        first, _ = self.item_points(menu)
        self.desktop.click(*first)
        wait_for(lambda: self.box(ABOUT), 10, "the About box")
        os.kill(self.proc.pid, signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)

    def test_exit_ends_the_program(self):
        menu, _ = self.open_menu()
        _, last = self.item_points(menu)
        self.desktop.click(*last)
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.desktop.windows_of("zorbelin"), [])

    def test_tray_icon_opens_the_same_menu(self):
        d = self.desktop
        if not d.has_tray():
            self.skipTest(xh.Paths.wm + " has no tray")
        icon = wait_for(lambda: d.embedded_windows_of("zorbelin"), 10, "the tray icon")[0]
        r = icon["rect"]
        at = ((r[0] + r[2]) // 2, (r[1] + r[3]) // 2)
        d.click(*at)
        menu = wait_for(self.menu, 10, "the menu from the tray")
        g = d.geometry(menu)
        # At the pointer: a side of it at the pointer's column, and as close below or above it
        # as the screen's edge and the panel leave room for.
        self.assertLessEqual(min(abs(g[0] - at[0]), abs(g[0] + g[2] - at[0])), 2, str(g))
        self.assertLessEqual(max(g[1] - at[1], at[1] - (g[1] + g[3]), 0), 32, str(g))
        _, last = self.item_points(menu)
        d.click(*last)
        self.assertEqual(self.wait_exit(), 0)


if __name__ == "__main__":
    xh.main()
