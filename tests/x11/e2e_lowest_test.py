"""What the bottom-most window is on X11: only a window of the desktop type counts, as the
shell's window behind the icons does on Windows. A user's only window, and the lowest of two
while it is active, are ridden; a desktop window active, or no window active, hides the
picture."""
# window managers: openbox fluxbox jwm i3 icewm xfwm4

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import wait_for  # noqa: E402

HIDE = [-300, -300]
# A point of the first window that the second one never covers.
ONLY_SPOT = (150, 250)


class LowestTest(xh.RidingCase):

    def ride(self, win, what, at=None):
        self.desktop.activate(win, at)
        self.wait_place(self.corner(win.id), what)

    def test_a_users_lowest_window_is_ridden_a_desktop_window_hides(self):
        d = self.desktop
        only = d.make_window("only", 100, 200, 600, 400)
        d.activate(only, ONLY_SPOT)
        self.start(self.character("lowest"))
        self.pic = self.wait_picture()
        self.assertEqual(d.lowest(), only.id)
        # The picture holds the foreground from its first showing until the user's next press.
        self.ride(only, "the user's only window ridden", ONLY_SPOT)

        other = d.make_window("other", 500, 300, 500, 300)
        self.ride(other, "the second window ridden")
        self.ride(only, "the first window ridden again", ONLY_SPOT)
        d.keep_below(only)
        wait_for(lambda: d.lowest() == only.id, 10,
                 lambda: "the first window lowest (lowest: %#x)" % (d.lowest() or 0))
        self.assertEqual(d.active(), only.id, "the lowest window is the active one")
        # Kept below, it moves on some window managers: the corner is read again.
        self.wait_place(self.corner(only.id), "the lowest window, active, ridden")

        desk = d.make_desktop_window()
        d.activate(desk, (xh.SCREEN_W - 20, xh.SCREEN_H // 2) if d.wm != "i3" else None)
        if d.wm != "i3":  # which tiles it as any other window
            self.assertEqual(d.lowest(), desk.id, "a desktop window lies lowest")
        self.wait_place(HIDE, "the picture hidden while the desktop window is active")
        self.ride(other, "a window ridden after the desktop")

        for w in (only, other, desk):
            w.destroy()
        d.d.sync()
        # No window active: openbox goes on naming the window that had the focus, gone now.
        wait_for(lambda: d.active() not in (only.id, other.id, desk.id) or not d.clients(), 10,
                 "the windows gone")
        self.wait_place(HIDE, "the picture hidden with no window active")
        self.assertNotIn(d.active(), d.clients())


if __name__ == "__main__":
    xh.main()
