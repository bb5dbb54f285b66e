"""The native program on GNOME Shell without its extension (not installed, or installed and not
enabled): it says so once on standard error, with the command that enables the extension, and
goes on as under XWayland alone, riding XWayland's windows."""

# compositors: gnome

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gnome_session as gs  # noqa: E402

ENABLE = "gnome-extensions enable zorbelin@zorbelin.org"
HIDE = [-300, -300]


class MissingCase(gs.ProgramCase):

    def x_corner(self, win):
        """Where the picture belongs on an X window as XWayland has it: the top-right corner of
        the frame the shell put around it (the root's child that holds it)."""
        w = self.x.create_resource_object("window", win.id)
        while True:
            parent = w.query_tree().parent
            if parent.id == self.x.screen().root.id:
                break
            w = parent
        g = w.get_geometry()
        return [g.x + g.width - self.xposi, g.y - self.yposi]

    def check_rides_xwayland_and_says_so_once(self):
        s = self.session
        _, b, _ = s.x11_window("B", 600, 380, 400, 250)
        _, a, _ = s.x11_window("A", 100, 300, 450, 300)
        s.foot("native")
        self.start()
        # Twice over: riding A, then B, then A; hidden while a native window has the focus,
        # which XWayland does not know.
        for _ in range(2):
            for win, title in [(a, "A"), (b, "B"), (a, "A")]:
                s.activate(s.window(title)["id"])
                self.wait_place(self.x_corner(win), "the picture on " + title)
            s.activate(s.window("native")["id"])
            self.wait_place(HIDE, "the picture hidden while foot has the focus")
        out = self.output()
        self.assertEqual(out.count(ENABLE), 1, out)
        self.assertIn("zorbelin@zorbelin.org", out.splitlines()[0])
        self.assertIsNone(self.proc.poll(), "the program runs on")


class NotInstalledTest(MissingCase):
    extension = False

    def test_rides_xwayland_and_says_so_once(self):
        self.check_rides_xwayland_and_says_so_once()


class NotEnabledTest(MissingCase):
    extension = True
    enable = False

    def test_rides_xwayland_and_says_so_once(self):
        self.assertEqual(self.session.eval(
            "Main.extensionManager.lookup('zorbelin@zorbelin.org') !== undefined"), True,
            "the extension installed")
        self.check_rides_xwayland_and_says_so_once()


if __name__ == "__main__":
    gs.main()
