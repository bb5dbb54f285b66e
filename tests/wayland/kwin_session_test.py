#!/usr/bin/env python3
# compositors: kwin
"""The KWin test session itself: what it tells about windows, how it moves and activates them,
its screenshots and its pointer, against what XWayland and the clients see for themselves."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kwin_session as ks  # noqa: E402
from kwin_session import wait_for  # noqa: E402


class KWinSessionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = ks.KWinSession().start()

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def geometry_on_screen(self, win):
        """Where XWayland has an X window's client area: left, top, right, bottom."""
        g = win.get_geometry()
        t = win.translate_coords(self.session.x.screen().root, 0, 0)
        return [-t.x, -t.y, -t.x + g.width, -t.y + g.height]

    def test_windows_of_both_kinds_are_told_moved_and_activated(self):
        s = self.session
        proc, native = s.start_native()
        self.addCleanup(s.end, proc)
        win, x11 = s.x11_window("session test", 500, 300, 300, 200)
        self.addCleanup(win.destroy)
        self.assertEqual(native["windowId"], 0)
        self.assertTrue(native["normalWindow"])
        self.assertEqual(x11["windowId"], win.id)
        # KWin's frame holds the X window's client area, its title bar above it.
        client = self.geometry_on_screen(win)
        frame = s.window(x11["internalId"])["frame"]
        self.assertLessEqual(frame[0], client[0])
        self.assertLess(frame[1], client[1])
        self.assertGreaterEqual(frame[2], client[2])
        self.assertGreaterEqual(frame[3], client[3])

        for target, place in [(native, (40, 60)), (x11, (610, 333))]:
            moved = s.move_window(target["internalId"], *place)
            self.assertEqual(moved[:2], list(place))
            self.assertEqual(s.window(target["internalId"])["frame"][:2], list(place))
        # The X client sees the move too.
        wait_for(lambda: self.geometry_on_screen(win)[0] - client[0] == 610 - frame[0], 10,
                 "XWayland's window moved")

        for target in [native, x11, native]:
            s.activate(target["internalId"])
            self.assertEqual(s.active()["internalId"], target["internalId"])
        s.deactivate()
        self.assertIsNone(s.active())

    def test_screenshot_shows_windows_where_they_are(self):
        s = self.session
        win, x11 = s.x11_window("white", 200, 150, 240, 160)
        self.addCleanup(win.destroy)
        left, top, right, bottom = self.geometry_on_screen(win)

        def white_inside():
            img = s.screenshot()
            inside = img.getpixel(((left + right) // 2, (top + bottom) // 2))
            outside = img.getpixel((right + 40, bottom + 40))
            return inside == (255, 255, 255) and outside != (255, 255, 255)
        wait_for(white_inside, 10, "the white window in the screenshot", interval=0.2)
        self.assertEqual(s.screenshot().size, (ks.SCREEN_W, ks.SCREEN_H))

    def test_pointer_clicks_reach_the_window_under_it(self):
        s = self.session
        win, x11 = s.x11_window("clicks", 600, 420, 200, 150)
        self.addCleanup(win.destroy)
        other, _ = s.x11_window("other", 100, 100, 200, 150)
        self.addCleanup(other.destroy)
        self.assertNotEqual(s.active()["windowId"], win.id)
        left, top, _, _ = self.geometry_on_screen(win)
        cases = [(1, (17, 23)), (3, (120, 90))]
        for button, (dx, dy) in cases:
            s.click(left + dx, top + dy, button)
            event = wait_for(lambda: self.next_press(win), 10, "the press on the window")
            self.assertEqual((event.detail, event.event_x, event.event_y), (button, dx, dy))
        # A click on a window activates it, as the user's would.
        wait_for(lambda: s.active()["windowId"] == win.id, 10, "the clicked window active")

    def next_press(self, win):
        from Xlib import X
        d = self.session.x
        while d.pending_events():
            e = d.next_event()
            if e.type == X.ButtonPress and e.window.id == win.id:
                return e
        return None

    def test_one_shot_scripts_leave_nothing_loaded(self):
        s = self.session
        before = s.scripts()
        for _ in range(3):
            self.assertEqual(s.run_script("report([1, 'two']);"), [1, "two"])
        self.assertEqual(s.scripts(), before)
        with self.assertRaises(AssertionError) as failed:
            s.run_script("throw 'broken';")
        self.assertIn("broken", str(failed.exception))
        self.assertEqual(s.scripts(), before)

    def test_scripts_that_stay_are_listed_until_unloaded(self):
        s = self.session
        before = s.scripts()
        path = os.path.join(s.work, "stays.js")
        with open(path, "w") as f:
            f.write("var stays = true;\n")
        scripting = ("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting")
        number = int(s.sink.call(*scripting, "loadScript", "ss", path, "stays"))
        s.sink.call(*scripting, "start")
        self.assertEqual(s.scripts(), sorted(before + [number]))
        self.assertTrue(s.script_loaded("stays"))
        s.sink.call(*scripting, "unloadScript", "s", "stays")
        wait_for(lambda: s.scripts() == before, 10, "the script gone")
        self.assertFalse(s.script_loaded("stays"))


def children_of(pid):
    """The processes whose parent is pid (from /proc)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except (FileNotFoundError, ProcessLookupError):
                continue
            if int(fields[1]) == pid:
                found.append(int(entry))
    return found


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class KWinSessionEndTest(unittest.TestCase):
    def test_stop_ends_what_the_session_started_and_its_runtime_folder(self):
        s = ks.KWinSession(os.path.join(ks.Paths.work, "ending")).start()
        try:
            proc, _ = s.start_native()
            started = [s.kwin.pid, s.bus.pid, proc.pid] + children_of(s.kwin.pid)
            self.assertGreaterEqual(len(started), 4, "XWayland, KWin's child, among them")
            runtime = s.env["XDG_RUNTIME_DIR"]
        finally:
            s.stop()
        wait_for(lambda: not any(alive(p) for p in started), 10,
                 lambda: "every process ended (alive: %s)" % [p for p in started if alive(p)])
        self.assertFalse(os.path.exists(runtime))

    def test_a_start_that_fails_leaves_nothing_running(self):
        # A socket name no path can hold: KWin ends at once, and the bus started before it must
        # end too.
        s = ks.KWinSession(os.path.join(ks.Paths.work, "failing"))
        s.socket_name = "x" * 120
        with self.assertRaises(AssertionError):
            s.start()
        self.assertEqual(s.procs, [])
        self.assertFalse(alive(s.bus.pid), "the session's bus ended")
        self.assertIsNone(s.runtime)


if __name__ == "__main__":
    argv = ks.parse_args()
    ks.require_kwin()
    unittest.main(argv=argv, verbosity=2)
