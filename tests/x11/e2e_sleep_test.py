"""The native program asleep between the ticks that change something, counted in its wake-ups
(the context switches of all its threads) over a stretch of real time: riding a still window
with a still picture it is hardly woken at all, with the sample's animation only about once per
frame, and a move of the ridden window still wakes it to follow."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import Paths, wait_for  # noqa: E402

STRETCH = 4.0  # seconds: 114 ticks of the 35 ms timer
TICK = 0.035


class SleepTest(xh.RidingCase):

    def setUp(self):
        super().setUp()
        self.a = self.desktop.make_window("A", 100, 300, 700, 400)

    def ride(self, anime, allowed):
        """Rides A with the animation on or off, until a second passes with no more than
        `allowed` wake-ups: the window manager's last restacks after the switch are over."""
        with open(os.path.join(Paths.source, "sample", "ZORBELIN.INI"), encoding="ascii") as f:
            ini = f.read().replace("ANIME=1", "ANIME=%d" % anime)
        self.start(self.character("anime%d" % anime, ini=ini))
        self.pic = self.wait_picture()
        self.desktop.activate(self.a)
        self.wait_place(self.corner(self.a.id), "the picture on the window's corner")
        last = [xh.wakeups(self.proc.pid), time.monotonic()]

        def resting():
            now, n = time.monotonic(), xh.wakeups(self.proc.pid)
            if now - last[1] < 1.0:
                return False
            if n - last[0] <= allowed:
                return True
            last[:] = [n, now]
            return False
        wait_for(resting, 20, lambda: "a second with at most %d wake-ups" % allowed)

    def count_over_stretch(self):
        before = xh.wakeups(self.proc.pid)
        time.sleep(STRETCH)  # the measured stretch itself, not a wait for anything
        return xh.wakeups(self.proc.pid) - before

    def test_a_still_picture_on_a_still_desktop_is_not_woken(self):
        self.ride(0, 1)
        n = self.count_over_stretch()
        # The literal timer wakes 114 times here; at most one a second is allowed.
        self.assertLessEqual(n, STRETCH, "%d wake-ups in %.0f s" % (n, STRETCH))
        # And it still follows: a move wakes it.
        before = self.desktop.outer_rect(self.a.id)
        self.desktop.move_window(self.a, 160, 340)
        wait_for(lambda: self.desktop.outer_rect(self.a.id) not in (None, before), 10,
                 "the window manager's move")
        self.wait_place(self.corner(self.a.id), "the picture following its window")

    def test_a_still_picture_moved_by_another_client_goes_back(self):
        """Asleep with a still picture, the program is still woken by someone else's move of
        the picture, and sends it back."""
        self.ride(0, 1)
        pic = self.desktop.d.create_resource_object("window", self.pic)
        self.desktop.move_window(pic, 5, 5)
        self.wait_place(self.corner(self.a.id), "the picture back on the window's corner")

    def test_the_animation_wakes_it_about_once_per_frame(self):
        values = xh.sample_settings()
        wait = int(values[("ANI_INFO", "STARTWAIT")])
        disp = int(values[("ANI_INFO", "DISPTIME")])
        frames = int(values[("ANI_INFO", "PATCNT")])
        # A round of the animation: every frame once, and frame 1 again where it ends.
        round_ticks = frames * (disp + 1) + wait + 1
        per_second = frames / (round_ticks * TICK)
        self.ride(1, int(2 * per_second + 1))
        n = self.count_over_stretch()
        changes = per_second * STRETCH
        self.assertLessEqual(n, 2 * changes + STRETCH,
                             "%d wake-ups in %.0f s for %.1f frame changes"
                             % (n, STRETCH, changes))


if __name__ == "__main__":
    xh.main()
