"""The native program in a sway session: its start, parked off the screen while a native
window has the focus, and its end on SIGTERM; the session it runs in is the harness's."""

# compositors: sway

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sway_session as ss  # noqa: E402
from sway_session import wait_for  # noqa: E402


class StartTest(ss.ProgramCase):

    def test_parks_off_the_screen_and_ends_on_sigterm(self):
        s = self.session
        _, foot = s.foot(title="ridden", floating=(200, 200, 500, 300))
        self.start()
        self.wait_picture()
        w, h = self.frame1.size
        # Parked where the program parks it: off the screen, not over the window.
        self.assertEqual(self.place(), [-w, -h])
        # The picture is no con of sway's: sway manages no window of the program.
        self.assertEqual([c for c in ss.views(s.tree()) if c["pid"] == self.proc.pid], [])
        self.assertEqual(s.focused()["id"], foot["id"], "the focus stays on the user's window")
        self.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)


if __name__ == "__main__":
    ss.main()
