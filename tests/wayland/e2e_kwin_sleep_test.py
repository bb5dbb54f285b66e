#!/usr/bin/env python3
# compositors: kwin
"""The native program on KWin asleep while nothing changes: riding a still native window with a
still picture, KWin's script reports nothing and the program is hardly woken, counted in its
wake-ups (the context switches of all its threads) over a stretch of real time; a move of the
window still wakes it to follow."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kwin_session as ks  # noqa: E402
from kwin_session import Paths, wait_for  # noqa: E402

STRETCH = 4.0  # seconds: 114 ticks of the 35 ms timer


class KWinSleepTest(ks.ProgramCase):

    def test_a_still_picture_on_a_still_window_is_not_woken(self):
        xh = ks.sample_readers()
        s = self.session
        _, native = s.start_native()
        with open(os.path.join(Paths.source, "sample", "ZORBELIN.INI"), encoding="ascii") as f:
            ini = f.read().replace("ANIME=1", "ANIME=0")
        self.start(self.character(ini))
        self.wait_picture()
        self.ride(native)
        last = [xh.wakeups(self.proc.pid), time.monotonic()]

        def resting():
            # A second with at most one wake-up: the switch's last notices are over.
            now, n = time.monotonic(), xh.wakeups(self.proc.pid)
            if now - last[1] < 1.0:
                return False
            if n - last[0] <= 1:
                return True
            last[:] = [n, now]
            return False
        wait_for(resting, 20, "a second with at most one wake-up")
        before = xh.wakeups(self.proc.pid)
        time.sleep(STRETCH)  # the measured stretch itself, not a wait for anything
        n = xh.wakeups(self.proc.pid) - before
        # The literal timer would wake 114 times; at most one a second is allowed.
        self.assertLessEqual(n, STRETCH, "%d wake-ups in %.0f s" % (n, STRETCH))
        moved = s.move_window(native["internalId"], 160, 240)
        self.wait_place(self.corner(moved), "the picture following its window")


if __name__ == "__main__":
    ks.main()
