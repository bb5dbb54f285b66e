"""The native program's menu on sway: a right click on the picture opens it at the pointer,
above the picture, without taking the focus from the ridden window; SIGTERM while it is open
ends the program as Exit does. (On sway 1.7 Qt closes its XWayland menu on the press that
should choose an item, so the About box and Exit are not reached with the pointer here.)"""

# compositors: sway

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sway_session as ss  # noqa: E402
from sway_session import wait_for  # noqa: E402


class MenuTest(ss.ProgramCase):

    def setUp(self):
        super().setUp()
        s = self.session
        s.foot(title="A", floating=(60, 400, 500, 300))
        self.start()
        self.wait_picture()
        # A window opened after the start takes the focus, which ends the picture's claim.
        _, self.b = s.foot(title="B", floating=(600, 350, 500, 400))
        self.wait_place(self.corner(self.b["id"]), "the picture on B")

    def menu(self):
        return next((w["id"] for w in self.x11_windows()
                     if w["override"] and w["mapped"] and w["id"] != self.pic), None)

    def open_menu(self, timeout=20):
        """A right click on the picture's outline, again after two seconds without a menu: a
        click on an XWayland window the pointer has just reached may be lost."""
        left, top = self.place()
        x, y = self.shape_point()
        at = (left + x, top + y)
        deadline = time.monotonic() + timeout
        while True:
            self.session.click(*at, button=3)
            try:
                return wait_for(self.menu, 2, "the menu"), at
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def test_menu_at_the_pointer_above_the_picture(self):
        s = self.session
        menu, at = self.open_menu()
        g = s.x11().create_resource_object("window", menu).get_geometry()
        self.assertEqual([g.x, g.y], list(at), "the menu's corner at the pointer")
        stack = [w.id for w in s.x11().screen().root.query_tree().children]
        self.assertGreater(stack.index(menu), stack.index(self.pic), "the menu above the picture")
        self.assertEqual(s.focused()["id"], self.b["id"], "the menu takes no focus from B")

    def test_sigterm_while_the_menu_is_open(self):
        self.open_menu()
        os.kill(self.proc.pid, signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.x11_windows(), [])


if __name__ == "__main__":
    ss.main()
