"""The extension placing the program's picture on GNOME Shell, tried with a stand-in toplevel
of the picture's application id: exactly where asked, also under the top bar and partly off the
screen, above the other windows (a full-screen one too) and the top bar, hidden and shown
again, its clicks where it shows, also when the place was asked before its window was there;
never keeping the focus, out of the window switcher and the overview; and placed only at the
request of its own process."""

# compositors: gnome

import os
import sys

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gnome_session as gs  # noqa: E402
from gnome_session import wait_for  # noqa: E402

MAGENTA = (255, 0, 255)
SHELL = ("org.zorbelin.Zorbelin.Shell", "/org/zorbelin/Zorbelin/Shell",
         "org.zorbelin.Zorbelin.Shell")


class PlaceTest(gs.ProgramCase):

    def setUp(self):
        try:
            import gi
            gi.require_version("Gtk", "3.0")
        except (ImportError, ValueError):
            self.skipTest("GTK 3's Python bindings are not installed")
        super().setUp()
        _, self.foot = self.session.foot("A", columns=120, rows=40)
        self.session.activate(self.foot["id"])

    def shows_at(self, point):
        return self.session.screen().getpixel(point) == MAGENTA

    def wait_shows(self, point, shows=True):
        """Until the screen shows the picture at the point, or no longer does: the shell draws
        a move at its next frame, and takes clicks where it drew last."""
        wait_for(lambda: self.shows_at(point) == shows, 10,
                 "the picture %s at %s" % ("showing" if shows else "gone", point))

    def test_exactly_where_asked_above_everything_hidden_and_shown(self):
        s = self.session
        pic = s.picture_standin()
        # Over foot, under the top bar, partly off the screen's top-left corner.
        for x, y in [(300, 200), (600, 4), (-20, -30)]:
            self.assertEqual(pic.place(x, y), "placed")
            wait_for(lambda: pic.actor()["place"] == [x, y], 10, "the actor at %d, %d" % (x, y))
            a = pic.actor()
            self.assertTrue(a["visible"] and a["above_panels"], a)
            self.wait_shows((max(x, 0) + 5, max(y, 0) + 5))
            self.assertFalse(self.shows_at((x + 96 + 120, y + 96 + 120)))
        self.assertEqual(s.focused()["title"], "A", "foot keeps the focus")
        # Above a full-screen window too.
        s.eval("(() => { %s.make_fullscreen(); return true; })()" % s._find(self.foot["id"]))
        wait_for(lambda: s.window("A")["frame"] == [0, 0, 1280, 800], 10, "A full-screen")
        self.assertEqual(pic.place(300, 200), "placed")
        self.wait_shows((305, 205))
        # Hidden: at the hiding place, not shown; then back.
        self.assertEqual(pic.place(300, 200, shown=False), "placed")
        wait_for(lambda: not pic.actor()["visible"], 10, "the picture hidden")
        self.assertEqual(pic.actor()["place"], [-300, -300])
        self.wait_shows((305, 205), shows=False)
        self.assertEqual(pic.place(310, 220), "placed")
        wait_for(lambda: pic.actor()["visible"] and pic.actor()["place"] == [310, 220], 10,
                 "the picture shown again")

    def test_clicks_where_it_shows_and_the_focus_given_back(self):
        s = self.session
        pic = s.picture_standin()
        # Above the top bar, where the shell keeps the window itself below the bar: its clicks
        # follow what shows, not where the shell keeps the window.
        self.assertEqual(pic.place(700, 4), "placed")
        wait_for(lambda: pic.actor()["place"] == [700, 4], 10, "the actor at 700, 4")
        frame = pic.actor()["frame"]
        self.assertGreater(frame[1], 4, "the shell itself keeps the window lower")
        self.wait_shows((710, 10))
        s.click(710, 10, over=pic.window["id"])
        wait_for(lambda: pic.presses(), 10, "the press on the picture")
        self.assertEqual(pic.presses(), [(10, 6)])
        # It never keeps the focus: the window that had it has it again.
        wait_for(lambda: (s.focused() or {}).get("title") == "A", 10, "A focused again")
        # Out of the window switcher and the overview; foot is in both.
        listed = s.eval("global.display.get_tab_list(Meta.TabList.NORMAL_ALL, null)"
                        ".map(w => w.get_id())")
        self.assertIn(self.foot["id"], listed)
        self.assertNotIn(pic.window["id"], listed)
        in_overview = s.eval("""(() => {
            const W = imports.ui.workspace.Workspace.prototype;
            return global.get_window_actors().map(a => a.meta_window)
                .filter(w => W._isOverviewWindow.call(null, w)).map(w => w.get_id());
        })()""")
        self.assertIn(self.foot["id"], in_overview)
        self.assertNotIn(pic.window["id"], in_overview)

    def test_a_place_asked_before_its_window_is_there(self):
        """The program asks for the place on the bus and makes its window on its Wayland
        connection: the shell may hear of the place first. It is kept for the window."""
        pic = self.session.picture_standin(place_first=(300, 200))
        self.assertEqual(pic.lines()[0], "placed", "the early place taken")
        wait_for(lambda: (lambda a: a["visible"] and a["place"] == [300, 200])(pic.actor()), 10,
                 lambda: "the picture shown at 300, 200 (at the deadline: %s)" % pic.actor())
        self.wait_shows((305, 205))

    def test_only_its_own_process_places_it(self):
        s = self.session
        pic = s.picture_standin()
        self.assertEqual(pic.place(300, 200), "placed")
        # Another process naming the picture's pid, and the picture's process naming another.
        bus = dbus.bus.BusConnection(s.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(bus.close)
        shell = dbus.Interface(bus.get_object(*SHELL[:2]), SHELL[2])
        self.assertFalse(shell.PlacePicture(dbus.UInt32(pic.window["pid"]), 500, 400, True))
        impostor = s.picture_standin(as_pid=self.foot["pid"])
        self.assertEqual(impostor.place(500, 400), "refused")
        # Nothing of it moved; its own process still may.
        self.assertEqual(pic.actor()["place"], [300, 200])
        self.assertEqual(pic.place(320, 210), "placed")
        wait_for(lambda: pic.actor()["place"] == [320, 210], 10, "the picture at 320, 210")


if __name__ == "__main__":
    gs.main()
