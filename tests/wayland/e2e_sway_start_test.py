"""The native program in a sway session: its start, parked off the screen while a native
window has the focus, and its end on SIGTERM; the session it runs in is the harness's."""

# compositors: sway

import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sway_session as ss  # noqa: E402
from sway_session import wait_for  # noqa: E402


class StartTest(ss.ProgramCase):

    def test_parks_off_the_screen_and_ends_on_sigterm(self):
        s = self.session
        _, foot = s.foot(title="ridden", floating=(200, 200, 500, 300))
        self.start()
        w, h = self.frame1.size
        # Parked where the program parks it: off the screen, not over the window.
        self.assertEqual(self.wait_picture(), [-w, -h])
        # Nothing of it stands in: its X window stays unmapped, the overlay shows the frames.
        self.assertEqual([x for x in self.x11_windows() if x["mapped"]], [])
        # The picture is no con of sway's: sway manages no window of the program.
        self.assertEqual([c for c in ss.views(s.tree()) if c["pid"] == self.proc.pid], [])
        self.assertEqual(s.focused()["id"], foot["id"], "the focus stays on the user's window")
        self.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)

    def test_without_sway_s_socket_xwayland_s_windows_are_ridden_as_on_x11(self):
        """SWAYSOCK naming no socket: the program starts all the same, its picture the overlay
        (the session says sway), parked; XWayland's own answers (EWMH from sway's window
        manager for XWayland) are ridden, the X window's own rectangle without sway's title
        bar."""
        s = self.session
        s.foot(title="A", floating=(100, 250, 600, 400))
        env = dict(s.env, SWAYSOCK=os.path.join(self.work, "no-such-socket"))
        self.start(env=env)
        w, h = self.frame1.size
        self.assertEqual(self.wait_picture(), [-w, -h])
        self.assertNotIn("the picture is an X11 window", self.log())
        win, x = s.x11_window(title="X", floating=(500, 300, 400, 300))
        t = win.translate_coords(s.x11().screen().root, 0, 0)
        g = win.get_geometry()
        left, top = -t.x, -t.y
        self.wait_place([left + g.width - self.xposi, top - self.yposi],
                        "the picture on the X window's own rectangle")
        self.assertIsNone(self.proc.poll())

    def test_sway_ending_ends_the_program(self):
        """sway gone, its XWayland goes with it: the program says so (whichever connection it
        finds closed first) and ends with status 1, as when its X server dies, instead of riding
        nothing for ever."""
        s = self.session
        s.foot(title="A", floating=(100, 250, 600, 400))
        self.start()
        self.wait_picture()
        s.foot(title="B", floating=(650, 350, 500, 400))
        os.kill(s.sway.pid, signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 1)
        log = self.log()
        self.assertTrue("zorbelin: the compositor closed its IPC connection" in log
                        or "zorbelin: the connection to the Wayland compositor broke" in log
                        or "The X11 connection broke" in log, log)

    def test_xwayland_s_news_are_read_while_sway_answers(self):
        """The X11 cache stays connected to XWayland for the program's own windows: what
        XWayland tells it (a focus change writes the root's _NET_ACTIVE_WINDOW) must be read,
        not left to pile up on the connection while sway answers the tick."""
        ss.skip_unless(shutil.which("ss"), "ss (iproute2) is not installed")
        s = self.session
        _, x1 = s.x11_window(title="X1", floating=(100, 200, 400, 300))
        _, x2 = s.x11_window(title="X2", floating=(600, 200, 400, 300))
        self.start()
        self.wait_picture()
        for i in range(200):
            s.command("[con_id=%d] focus" % (x1 if i % 2 else x2)["id"])
        wait_for(lambda: self.unread() == 0, 10,
                 lambda: "every connection of the program read (unread bytes: %d)"
                 % self.unread())

    def unread(self):
        """Bytes waiting on the program's Unix sockets, as the kernel counts them."""
        out = subprocess.run(["ss", "-x", "-p"], capture_output=True, text=True,
                             check=True).stdout
        return sum(int(line.split()[2]) for line in out.splitlines()
                   if "pid=%d," % self.proc.pid in line)


if __name__ == "__main__":
    ss.main()
