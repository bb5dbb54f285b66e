"""The native program on GNOME Shell with its extension: parked at the start, riding a native
Wayland window's frame (foot) at the offsets, following its moves, switching between native and
X11 windows, hiding while nothing has the focus or the overview shows, and ending on SIGTERM."""

# compositors: gnome

import os
import signal
import sys

import dbus
import dbus.lowlevel

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gnome_session as gs  # noqa: E402
from gnome_session import wait_for  # noqa: E402

HIDE = [-300, -300]
# A point of the desktop's background that no window of the tests covers.
SCREEN_EMPTY = (1200, 300)


class RidingTest(gs.ProgramCase):

    def setUp(self):
        super().setUp()
        s = self.session
        self.xd, self.xwin, _ = s.x11_window("X", 700, 420, 400, 250)
        _, self.foot = s.foot("A")
        s.activate(self.foot["id"])

    def test_parked_then_rides_follows_switches_and_hides(self):
        s = self.session
        self.start()
        w, h = self.size
        self.assertEqual(self.place(), [-w, -h], "parked at the start")
        # The program counts as the foreground from its start until the user acts: a click on
        # the desktop's background, which leaves the focus on A, lets the picture ride A.
        s.click(SCREEN_EMPTY[0], SCREEN_EMPTY[1], over=0)
        self.wait_place(self.corner("A"), "the picture on A after a click on the desktop")
        self.ride("X")
        self.ride("A")
        # The native window moves, as the user would drag it: the picture follows each move.
        for x, y in [(300, 150), (120, 260)]:
            s.move_frame(self.foot["id"], x, y)
            wait_for(lambda: s.window("A")["frame"][:2] == [x, y], 10, "A moved")
            self.wait_place(self.corner("A"), "the picture following A to %d, %d" % (x, y))
        # Nothing has the focus: hidden; back on A: straight to its corner.
        s.focus_nothing()
        self.wait_place(HIDE, "the picture hidden with no focus")
        self.ride("A")
        # A desktop window (a file manager's, behind the others) has the focus: hidden.
        _, _, icons = s.x11_window("icons", 0, 0, 1280, 800, desktop=True)
        self.assertEqual(icons["type"], 1, "a desktop window to the shell")
        s.activate(icons["id"])
        self.wait_place(HIDE, "the picture hidden on the desktop window")
        self.ride("A")
        # The overview shows the desktop: hidden, and back when it is gone.
        s.eval("Main.overview.show(); true")
        self.wait_place(HIDE, "the picture hidden in the overview")
        s.eval("Main.overview.hide(); true")
        self.wait_place(self.corner("A"), "the picture back on A after the overview")
        self.assertNotIn("gnome-extensions enable", self.output())
        self.assertIsNone(self.proc.poll(), "the program runs on")

    def test_state_only_from_the_extension(self):
        """A state sent by another client on the extension's path and interface is left out: had
        it been taken, its large serial would also have hidden every later state."""
        s = self.session
        self.start()
        self.ride("X")
        self.ride("A")
        x = s.window("X")
        bus = dbus.bus.BusConnection(s.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(bus.close)
        forged = dbus.lowlevel.SignalMessage("/org/zorbelin/Zorbelin/Shell",
                                             "org.zorbelin.Zorbelin.Shell", "StateChanged")
        forged.append(dbus.UInt64(1 << 60), dbus.UInt64(x["id"]), dbus.UInt32(x["xid"]), False,
                      True, 900, 500, 1200, 700, dbus.Array([(dbus.UInt64(x["id"]),
                                                               dbus.UInt32(x["xid"]), False)],
                                                             signature="(tub)"),
                      dbus.UInt64(0), signature="ttubbiiiia(tub)t")
        bus.send_message(forged)
        bus.flush()
        s.move_frame(self.foot["id"], 260, 180)
        wait_for(lambda: s.window("A")["frame"][:2] == [260, 180], 10, "A moved")
        self.wait_place(self.corner("A"), "the picture following A, the forged state left out")

    def test_extension_turned_off_and_on_again(self):
        """While the extension is off nothing is ridden; once it is back, its state is asked and
        the focused window ridden again, without a restart."""
        s = self.session
        self.start()
        self.ride("X")
        self.ride("A")
        s.eval("Main.extensionManager.disableExtension('zorbelin@zorbelin.org'); true")
        self.wait_hidden("the picture hidden while the extension is off")
        s.eval("Main.extensionManager.enableExtension('zorbelin@zorbelin.org'); true")
        self.wait_place(self.corner("A"), "the picture back on A")
        self.ride("X")
        self.assertNotIn("gnome-extensions enable", self.output())

    def test_sigterm_ends_it_with_status_0(self):
        self.start()
        self.ride("X")
        self.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)
        wait_for(lambda: self.picture() is None, 10, "the picture gone")


if __name__ == "__main__":
    gs.main()
