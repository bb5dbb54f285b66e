#!/usr/bin/env python3
# compositors: kwin
"""The native program's script in KWin over the program's life: loaded while it runs, unloaded
and its file gone when SIGTERM or Exit ends it (status 0), left behind by a run that was killed
and unloaded by the next run, which rides as the first did; the menu and the About box, which
the picture rides as the foreground the compositor reports."""

import os
import re
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kwin_session as ks  # noqa: E402
from kwin_session import wait_for  # noqa: E402

ABOUT = "关于       "


class KWinProcessTest(ks.ProgramCase):

    def script_of(self, proc):
        return "zorbelin-kwin-%d-1" % proc.pid

    def script_files(self):
        folder = os.path.join(self.session.env["XDG_RUNTIME_DIR"], "zorbelin")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def riding(self):
        """A native window, and the picture on it."""
        _, native = self.session.start_native()
        self.ride(native)
        return native

    def test_the_end_unloads_the_script(self):
        s = self.session
        native = None
        for end in ["SIGTERM", "Exit"]:
            with self.subTest(end):
                before = s.scripts()
                self.start()
                self.wait_picture()
                native = native or self.riding()
                self.ride(native)
                self.assertTrue(s.script_loaded(self.script_of(self.proc)))
                self.assertEqual(len(s.scripts()), len(before) + 1)
                self.assertEqual(self.script_files(), [self.script_of(self.proc) + ".js"])
                if end == "SIGTERM":
                    os.kill(self.proc.pid, signal.SIGTERM)
                else:
                    self.choose(-1)
                self.assertEqual(self.wait_exit(), 0)
                self.assertFalse(s.script_loaded(self.script_of(self.proc)))
                self.assertEqual(s.scripts(), before)
                self.assertEqual(self.script_files(), [])

    def test_sigterm_as_soon_as_the_script_runs(self):
        """Between the script's loading and the picture's showing the program still ends as
        Exit does, and takes the script away."""
        s = self.session
        before = s.scripts()
        self.start()
        wait_for(lambda: s.script_loaded(self.script_of(self.proc)), 30, "the script loaded")
        os.kill(self.proc.pid, signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(s.scripts(), before)
        self.assertEqual(self.script_files(), [])

    def test_a_run_after_a_killed_one(self):
        s = self.session
        before = s.scripts()
        self.start()
        self.wait_picture()
        native = self.riding()
        killed = self.proc
        os.kill(killed.pid, signal.SIGKILL)
        killed.wait(10)
        # Nothing ended it the program's way: its script is still in KWin.
        self.assertTrue(s.script_loaded(self.script_of(killed)))
        self.start()
        self.wait_picture()
        # The next run took the script that was left behind away, and runs its own alone.
        wait_for(lambda: not s.script_loaded(self.script_of(killed)), 10,
                 "the killed run's script unloaded")
        self.assertTrue(s.script_loaded(self.script_of(self.proc)))
        # No other script is on the bus. The new one is at times missing there, though loaded
        # and reporting: KWin's, for a script loaded just after one was unloaded.
        self.assertLessEqual(len(s.scripts()), len(before) + 1)
        self.assertEqual(self.script_files(), [self.script_of(self.proc) + ".js"])
        self.ride(native)
        for x, y in [(120, 260), (400, 140)]:
            moved = s.move_window(native["internalId"], x, y)
            self.wait_place(self.corner(moved), "the picture following the move to %d,%d" % (x, y))

    def test_a_script_left_behind_reports_to_nobody(self):
        """A killed run's script that the next run cannot take away (its file is gone) goes on
        reporting, to the killed run's connection, whose name no other gets: the next run is
        reported to by its own script alone."""
        s = self.session
        self.start()
        self.wait_picture()
        native = self.riding()
        killed = self.proc
        os.kill(killed.pid, signal.SIGKILL)
        killed.wait(10)
        os.remove(os.path.join(s.env["XDG_RUNTIME_DIR"], "zorbelin",
                               self.script_of(killed) + ".js"))
        log = os.path.join(s.work, "monitor.log")
        with open(log, "w") as out:
            s.spawn(["dbus-monitor", "--session", "interface='org.zorbelin.KWinReports'"],
                    log=out)
        self.start()
        self.wait_picture()
        self.assertTrue(s.script_loaded(self.script_of(killed)), "the old script still runs")
        program = self.unique_name(self.proc.pid)
        for x, y in [(120, 260), (400, 140), (230, 200)]:
            moved = s.move_window(native["internalId"], x, y)
            self.wait_place(self.corner(moved), "the picture following the move to %d,%d" % (x, y))

        def reports():
            """(destination, script) of each report the bus carried."""
            with open(log) as f:
                text = f.read()
            return re.findall(r"destination=(\S+) .*member=Report\n\s+string \"([^\"]*)\"", text)
        old, new = self.script_of(killed), self.script_of(self.proc)
        wait_for(lambda: sum(1 for d, n in reports() if n == old) >= 3, 10,
                 "the old script's reports of the moves")
        self.assertEqual({d for d, n in reports() if n == new}, {program})
        self.assertNotIn(program, {d for d, n in reports() if n == old})

    def unique_name(self, pid):
        """The bus name of the process's connection."""
        s = self.session
        return next(n for n in s.bus_names() if n.startswith(":") and int(s.sink.call(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", "s", n)) == pid)

    def test_two_runs_at_once(self):
        """A second run leaves the first's script alone (its process is there), each rides,
        and the end of one leaves the other riding."""
        s = self.session
        self.start()
        self.wait_picture()
        native = self.riding()
        first = self.proc
        self.start(self.character(name="second"))
        second = self.proc
        self.addCleanup(ks.stop_process, first)
        self.wait_picture(second.pid)
        # Both scripts loaded, by their names: KWin's numbered objects for scripts are no count,
        # since it hands a number out again.
        for proc in [first, second]:
            self.assertTrue(s.script_loaded(self.script_of(proc)))
        # Both on the window, and both follow it.
        moved = s.move_window(native["internalId"], 150, 200)
        for proc in [first, second]:
            self.pic = proc.pid
            self.wait_place(self.corner(moved), "each picture following the window")
        os.kill(first.pid, signal.SIGTERM)
        self.assertEqual(first.wait(15), 0)
        self.assertFalse(s.script_loaded(self.script_of(first)))
        self.assertTrue(s.script_loaded(self.script_of(second)))
        moved = s.move_window(native["internalId"], 320, 240)
        self.wait_place(self.corner(moved), "the second picture following the window alone")

    # --- The menu ---

    def menu(self):
        """The program's popup menu: its one mapped override-redirect X window (the picture's
        X window is never mapped)."""
        for w in self.own_windows():
            if w["override"] and w["mapped"]:
                return w["id"]
        return None

    def box(self, name):
        for w in self.own_windows():
            if w["mapped"] and not w["override"] and w["name"] == name:
                return w["id"]
        return None

    def open_menu(self):
        left, top = self.place()
        x, y = self.shape_point()
        self.session.click(left + x, top + y, button=3)
        menu = wait_for(self.menu, 10, "the menu")
        return menu, [left + x, top + y]

    def geometry(self, wid):
        g = self.session.x.create_resource_object("window", wid).get_geometry()
        return [g.x, g.y, g.width, g.height]

    def choose(self, index):
        """Opens the menu on the picture and clicks its first (0) or last (-1) entry."""
        menu, _ = self.open_menu()
        g = self.geometry(menu)
        y = g[1] + 10 if index == 0 else g[1] + g[3] - 10
        self.session.click(g[0] + g[2] // 2, y)

    def test_menu_and_about_box(self):
        s = self.session
        self.start()
        self.wait_picture()
        native = self.riding()
        frame = s.window(native["internalId"])["frame"]
        menu, at = self.open_menu()
        self.assertEqual(self.geometry(menu)[:2], at, "the menu's corner at the pointer")
        # KWin activates the overlay surface clicked on, as Windows does the picture window;
        # the menu itself takes no activation, and the picture stays on the window it rides.
        self.assertIn(s.active()["internalId"],
                      [native["internalId"], self.picture()["internalId"]],
                      "the menu takes no window's activation")
        self.assertEqual(self.place(), self.corner(frame), "the picture where it was")
        s.click(self.geometry(menu)[0] + self.geometry(menu)[2] // 2, self.geometry(menu)[1] + 10)
        about = wait_for(lambda: self.box(ABOUT), 10, "the About box")
        box = wait_for(lambda: (lambda a: a if a and a["windowId"] == about else None)(
            s.active()), 10, "the About box active")
        # The foreground is the program's own box, known by its X window: the picture rides it.
        self.wait_place(self.corner(box["frame"]), "the picture on the About box")
        s.key("Return")
        wait_for(lambda: self.box(ABOUT) is None, 10, "the About box closed by Return")
        self.assertIsNone(self.proc.poll(), "the program runs on")
        self.ride(native)

    def test_a_switch_to_another_window_closes_the_menu(self):
        """The menu (an XWayland popup) holds XWayland's pointer and keyboard, not KWin's: a
        switch to another window meanwhile closes it, as losing the foreground does on
        Windows, and the picture goes to that window."""
        s = self.session
        self.start()
        self.wait_picture()
        first = self.riding()
        _, x11 = s.x11_window("an X window", 700, 420, 300, 200)
        for how in ["a new window opens", "KWin switches to another"]:
            with self.subTest(how):
                self.ride(first)
                self.open_menu()
                if how == "a new window opens":
                    _, window = s.start_native()
                else:
                    window = x11
                    s.activate(window["internalId"])
                wait_for(lambda: self.menu() is None, 10, "the menu closed")
                frame = s.window(window["internalId"])["frame"]
                self.wait_place(self.corner(frame), "the picture on the window switched to")
        self.assertIsNone(self.proc.poll(), "the program runs on")

if __name__ == "__main__":
    ks.main()
