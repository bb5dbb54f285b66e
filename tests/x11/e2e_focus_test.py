"""Without EWMH (twm, or no window manager at all) the window with the keyboard focus is the
foreground: the test moves the focus itself and the picture follows it; with nothing focused it
says so once on standard error and rides nothing. A window manager that starts announcing
_NET_ACTIVE_WINDOW in _NET_SUPPORTED is followed from then on, and the focus again once it
stops; the root named active there is the desktop, and does not stop the switches after it."""
# window managers: twm none

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import wait_for  # noqa: E402
from Xlib import X, Xatom  # noqa: E402

HIDE = [-300, -300]
NOTHING_FOCUSED = "no window has the keyboard focus"
# Where the pointer rests, on no window: twm gives the focus to the window the pointer enters.
REST = (xh.SCREEN_W - 5, xh.SCREEN_H - 5)


class FocusTest(xh.RidingCase):

    def focus(self, win):
        d = self.desktop
        d.d.set_input_focus(win if win is not None else X.PointerRoot, X.RevertToPointerRoot,
                            X.CurrentTime)
        d.d.sync()

    def told(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read().count(NOTHING_FOCUSED)

    def test_the_focused_window_is_ridden(self):
        d = self.desktop
        d.pointer_to(*REST)
        a = d.make_window("A", 100, 200, 600, 400)
        b = d.make_window("B", 750, 300, 400, 300)
        self.focus(None)
        self.start(self.character("focus"))
        self.log_path = os.path.join(xh.Paths.work, "test_the_focused_window_is_ridden.log")
        self.pic = self.wait_picture()
        wait_for(self.told, 10, "the line about no focus")

        for win in (a, b, a):
            self.focus(win)
            self.wait_place(self.corner(win.id), "the focused window %s ridden" % d.name_of(win))
        # Its frame moves: the picture follows.
        d.move_window(a, 150, 260)
        wait_for(lambda: d.outer_rect(a.id)[:2] != [100, 200], 10, "the move")
        self.wait_place(self.corner(a.id), "the focused window followed")

        # Nothing focused again: hidden, and the line is not repeated.
        self.focus(None)
        self.wait_place(HIDE, "the picture hidden with nothing focused")
        self.focus(b)
        self.wait_place(self.corner(b.id), "B ridden")
        self.assertEqual(self.told(), 1, "the line once")

        # A window manager announcing _NET_ACTIVE_WINDOW: what it names counts, not the focus.
        supported = d.atom("_NET_SUPPORTED")
        active = d.atom("_NET_ACTIVE_WINDOW")
        d.root.change_property(active, Xatom.WINDOW, 32, [a.id])
        d.root.change_property(supported, Xatom.ATOM, 32, [active])
        d.d.sync()
        self.wait_place(self.corner(a.id), "the window named active ridden, B focused")
        # The root named active is the desktop; the switches after it are all followed.
        d.root.change_property(active, Xatom.WINDOW, 32, [d.root.id])
        d.d.sync()
        self.wait_place(HIDE, "the picture hidden while the root is named active")
        for win in (b, a):
            d.root.change_property(active, Xatom.WINDOW, 32, [win.id])
            d.d.sync()
            self.wait_place(self.corner(win.id), "%s named active after the root" % d.name_of(win))
        # It ends: the focus again.
        d.root.delete_property(supported)
        d.d.sync()
        self.wait_place(self.corner(b.id), "the focused window ridden again")


if __name__ == "__main__":
    xh.main()
