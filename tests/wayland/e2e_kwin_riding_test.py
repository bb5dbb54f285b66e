#!/usr/bin/env python3
# compositors: kwin
"""The native program on KWin: parked at its start with no window active, riding the active
native window's frame at the sample's offsets, following its moves, switching between a native
and an XWayland window, hiding while no window or the desktop window is active, a drag and its
return; and reports to the program from anyone but KWin refused."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kwin_session as ks  # noqa: E402
from kwin_session import HIDE, wait_for  # noqa: E402


class KWinRidingTest(ks.ProgramCase):

    def test_parked_then_rides_follows_and_switches(self):
        s = self.session
        s.deactivate()
        self.start()
        self.wait_picture()
        # Parked off the screen (its first frame's size to the left and above), and it stays
        # there: the picture shown counts as the foreground until a window is activated.
        w, h = self.frame1.size
        self.wait_place([-w, -h], "the picture parked with no window active")
        _, native = s.start_native()
        frame = wait_for(lambda: s.active() and s.active()["pid"] == native["pid"] and
                         s.active()["frame"], 10, "the new window active")
        self.wait_place(self.corner(frame), "the picture on the new native window")
        # Moves made by KWin: the picture follows each.
        for x, y in [(300, 240), (40, 180), (520, 90)]:
            moved = s.move_window(native["internalId"], x, y)
            self.wait_place(self.corner(moved), "the picture following the move to %d,%d" % (x, y))
        # An XWayland window and back: each ridden at its own frame, title bar included.
        _, x11 = s.x11_window("an X window", 150, 420, 500, 300)
        for window in [x11, native, x11]:
            self.ride(window)

    def test_hides_with_no_window_or_the_desktop_window_active(self):
        s = self.session
        _, native = s.start_native()
        # A desktop program's window: full-screen, of the desktop type, the lowest.
        types = ("ATOM", 32, [s.x.intern_atom("_NET_WM_WINDOW_TYPE_DESKTOP")])
        _, desktop = s.x11_window("desktop", 0, 0, ks.SCREEN_W, ks.SCREEN_H,
                                  {"_NET_WM_WINDOW_TYPE": types})
        self.assertTrue(s.window(desktop["internalId"])["desktopWindow"])
        self.start()
        self.wait_picture()
        for step in ["ride", "none active", "ride", "the desktop window active", "ride"]:
            with self.subTest(step):
                if step == "ride":
                    self.ride(native)
                elif step == "none active":
                    s.deactivate()
                    self.wait_place(HIDE, "the picture hidden with no window active")
                else:
                    s.activate(desktop["internalId"])
                    self.wait_place(HIDE, "the picture hidden on the desktop window")

    def test_a_drag_and_the_return(self):
        s = self.session
        _, native = s.start_native()
        _, other = s.x11_window("another window", 60, 420, 300, 200)
        self.start()
        self.wait_picture()
        frame = self.ride(native)
        before = s.scripts()
        left, top = self.place()
        x, y = self.shape_point()
        s.pointer_to(left + x, top + y)
        s.press(1)
        s.pointer_to(left + x - 150, top + y + 120)
        self.wait_place([left - 150, top + 120], "the picture dragged")
        # Another window activated meanwhile: the picture, held, stays with the pointer.
        s.activate(other["internalId"])
        s.pointer_to(left + x - 140, top + y + 130)
        self.wait_place([left - 140, top + 130], "the picture dragged on")
        s.release(1)
        # Let go, the picture hands the foreground back to the window it rode, which KWin
        # activates again, and goes back to its corner.
        wait_for(lambda: s.active()["internalId"] == native["internalId"], 10,
                 "the ridden window active again")
        self.wait_place(self.corner(frame), "the picture back on its window")
        wait_for(lambda: s.scripts() == before, 10,
                 lambda: "the hand-over's script unloaded (loaded: %s, before %s)"
                 % (s.scripts(), before))

    def test_clicks_on_the_picture_never_make_it_the_foreground(self):
        """KWin activates the overlay surface clicked on; its script never names it to the
        program, which rides on where it was: neither hidden nor riding its own picture."""
        s = self.session
        _, native = s.start_native()
        self.start()
        self.wait_picture()
        frame = self.ride(native)
        pic = self.picture()["internalId"]
        log = os.path.join(s.work, "monitor.log")
        with open(log, "w") as out:
            s.spawn(["dbus-monitor", "--session", "interface='org.zorbelin.KWinReports'"],
                    log=out)
        # The monitor listens once the bus has given it its name.
        wait_for(lambda: "member=NameAcquired" in open(log).read(), 10, "the monitor listening")
        moves = iter([(300, 200), (120, 260), (420, 150)])

        def reported_move():
            x, y = next(moves)
            frame[:] = s.move_window(native["internalId"], x, y)
            self.wait_place(self.corner(frame), "the picture following the move to %d,%d" % (x, y))
            wait_for(lambda: "[%d,%d," % (x, y) in open(log).read(), 10,
                     "the move's report seen on the bus")
        reported_move()
        x, y = self.shape_point()
        # A middle click is the program's for nothing: KWin's activation of the picture stays.
        # The left one ends as a drag that went nowhere, with the ridden window activated again.
        for button, then_active in [(2, pic), (1, native["internalId"])]:
            left, top = self.place()
            with self.subTest(button=button):
                places = []

                def active_and_placed():
                    places.append(self.place())
                    return s.active()["internalId"] == then_active

                s.click(left + x, top + y, button=button)
                wait_for(active_and_placed, 10, "KWin's active window after the click")
                places.append(self.place())
                self.assertEqual({tuple(p) for p in places}, {(left, top)},
                                 "the picture where it was")
                # A press claims the foreground for the picture until the next switch.
                frame[:] = self.ride(native)
        # The last report seen: every one before it is in the monitor's log.
        reported_move()
        with open(log) as f:
            text = f.read()
        self.assertIn(native["internalId"], text)
        self.assertNotIn(pic, text, "the picture named in a report")

    def test_reports_from_anyone_but_kwin_are_refused(self):
        import dbus
        s = self.session
        _, native = s.start_native()
        self.start()
        self.wait_picture()
        frame = self.ride(native)
        program = next(n for n in s.bus_names() if n.startswith(":") and int(s.sink.call(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", "s", n)) == self.proc.pid)
        script = "zorbelin-kwin-%d-1" % self.proc.pid
        self.assertTrue(s.script_loaded(script))
        forged = ('{"kind": "frame", "window": {"id": "%s", "x11": 0, "desktop": false,'
                  ' "frame": [10, 300, 400, 300]}}' % native["internalId"])
        cases = [("the program's script", script), ("another script", "someone-else")]
        for name, claimed in cases:
            with self.subTest(name):
                with self.assertRaises(dbus.exceptions.DBusException) as refused:
                    s.sink.call(program, "/org/zorbelin/KWin", "org.zorbelin.KWinReports",
                                "Report", "ss", claimed, forged)
                self.assertEqual(refused.exception.get_dbus_name(),
                                 "org.freedesktop.DBus.Error.AccessDenied")
        # The program still rides the window where KWin has it, and follows KWin's reports.
        self.assertEqual(self.place(), self.corner(frame))
        moved = s.move_window(native["internalId"], 200, 250)
        self.wait_place(self.corner(moved), "the picture following KWin's report")


class KWinScaledRidingTest(ks.ProgramCase):
    """At a fractional scale KWin counts in logical pixels, and XWayland (which KWin leaves
    unscaled) in the same: the picture rides at the same offsets."""

    scale = 1.5

    def test_rides_native_and_xwayland_windows_at_a_scale(self):
        s = self.session
        _, native = s.start_native()
        _, x11 = s.x11_window("an X window", 400, 300, 400, 250)
        self.start()
        self.wait_picture()
        self.ride(native)
        moved = s.move_window(native["internalId"], 220, 180)
        self.wait_place(self.corner(moved), "the picture following the move")
        self.ride(x11)


if __name__ == "__main__":
    ks.main()
