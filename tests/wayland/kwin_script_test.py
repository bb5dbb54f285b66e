#!/usr/bin/env python3
# compositors: kwin
"""The script the program loads into KWin, run in KWin as the program wrote it, but reporting to
the test and taking another process for the program's own: what it reports of activations
(never the program's own Wayland windows; a moment of no window between two is not told, none
for longer is), of the active window's moves, and of windows that come and go."""

import json
import os
import re
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kwin_session as ks  # noqa: E402
from kwin_session import wait_for  # noqa: E402


class KWinScriptTest(ks.ProgramCase):

    def setUp(self):
        super().setUp()
        s = self.session
        self.own_proc, self.own = s.start_native()
        _, self.x11 = s.x11_window("an X window", 600, 400, 300, 200)
        # The program writes its script; the test keeps a copy and ends the program, whose
        # script KWin then runs no more.
        self.start()
        folder = os.path.join(s.env["XDG_RUNTIME_DIR"], "zorbelin")
        path = os.path.join(folder, "zorbelin-kwin-%d-1.js" % self.proc.pid)
        wait_for(lambda: os.path.exists(path), 30, "the program's script")
        with open(path) as f:
            text = f.read()
        os.kill(self.proc.pid, signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)
        self.name = "copy-%d" % os.getpid()
        target = "var target = {service: %s, path: %s, iface: %s, script: %s};" % tuple(
            json.dumps(v) for v in [s.sink.name, ks.SINK_PATH, ks.SINK_INTERFACE, self.name])
        text, n = re.subn(r"^var target = \{.*\};$", target, text, count=1, flags=re.M)
        self.assertEqual(n, 1, "the script's target line")
        # The weston-terminal stands for the program's own Wayland surface.
        text, n = re.subn(r"^var ownPid = \d+;$", "var ownPid = %d;" % self.own_proc.pid, text,
                          count=1, flags=re.M)
        self.assertEqual(n, 1, "the script's own process line")
        copy = os.path.join(s.work, self.name + ".js")
        with open(copy, "w") as f:
            f.write(text)
        scripting = ("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting")
        s.sink.call(*scripting, "loadScript", "ss", copy, self.name)
        self.addCleanup(lambda: s.sink and s.sink.call(*scripting, "unloadScript", "s",
                                                      self.name))
        s.sink.call(*scripting, "start")

    def reports(self):
        """What the copy reported since the last call, decoded, in order. Read after a one-shot
        script: KWin's calls come in the order they were made, so the copy's reports on what
        that script did are in by the time its own report is."""
        sink = self.session.sink
        sink.pump()
        taken = [json.loads(r[1]) for r in sink.reports if r[0] == self.name]
        sink.reports = [r for r in sink.reports if r[0] != self.name]
        return taken

    def act(self, body):
        """A one-shot script's work (on windows found by their internal ids as `w[id]`), then
        the copy's reports on it."""
        self.session.run_script("""
var w = {};
var all = workspace.clientList();
for (var i = 0; i < all.length; ++i) w["" + all[i].internalId] = all[i];
%s
report(true);
""" % body)
        return self.reports()

    def activate(self, window):
        return "workspace.activeClient = w[%s];" % json.dumps(window["internalId"])

    def actives(self, reports):
        return [r["window"]["id"] if r["window"] else None for r in reports
                if r["kind"] == "active"]

    def test_first_reports_then_activations(self):
        first = self.act("")
        self.assertEqual([r["kind"] for r in first], ["windows", "active"])
        listed = {w["id"]: w for w in first[0]["windows"]}
        self.assertNotIn(self.own["internalId"], listed, "the program's own window is not listed")
        self.assertEqual(listed[self.x11["internalId"]]["x11"], self.x11["windowId"])
        self.assertEqual(self.actives(first[1:]), [self.x11["internalId"]])
        x = self.x11["internalId"]
        cases = [
            ("the program's own window active: not told", self.activate(self.own), []),
            ("the X window again", self.activate(self.x11), [x]),
            ("none for a moment, then a window", "workspace.activeClient = null;\n" +
             self.activate(self.own) + "\n" + self.activate(self.x11), [x]),
            ("none, then the program's own: the window before stays",
             "workspace.activeClient = null;\n" + self.activate(self.own), []),
        ]
        for what, body, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.actives(self.act(body)), expected)
        # None for longer: told once KWin's loop has turned, once.
        taken = self.act("workspace.activeClient = null;")
        wait_for(lambda: taken.extend(self.act("")) or None in self.actives(taken), 10,
                 "no window active told")
        self.assertEqual(self.actives(taken + self.act("")), [None])

    def test_moves_of_the_active_window_and_windows_that_come_and_go(self):
        s = self.session
        self.act("")
        x = self.x11["internalId"]
        self.act(self.activate(self.x11))
        moved = self.act("var g = w[%s].frameGeometry;\n"
                         "w[%s].frameGeometry = {x: 90, y: 80, width: g.width, height: g.height};"
                         % (json.dumps(x), json.dumps(x)))
        frames = [r["window"]["frame"][:2] for r in moved if r["kind"] == "frame"]
        self.assertIn([90, 80], frames)
        # A window not active moves: nothing is told.
        own = self.own["internalId"]
        self.assertEqual(self.act("var g = w[%s].frameGeometry;\n"
                                  "w[%s].frameGeometry = {x: 5, y: 5, width: g.width,"
                                  " height: g.height};" % (json.dumps(own), json.dumps(own))), [])
        # A desktop window comes: listed, as such; then it goes.
        types = ("ATOM", 32, [s.x.intern_atom("_NET_WM_WINDOW_TYPE_DESKTOP")])
        win, desk = s.x11_window("desktop", 0, 0, ks.SCREEN_W, ks.SCREEN_H,
                                 {"_NET_WM_WINDOW_TYPE": types})

        def listed():
            lists = [r["windows"] for r in self.act("") if r["kind"] == "windows"]
            return lists[-1] if lists else None
        windows = wait_for(listed, 10, "the windows listed again")
        self.assertTrue(next(w for w in windows if w["id"] == desk["internalId"])["desktop"])
        win.destroy()
        s.x.sync()
        windows = wait_for(listed, 10, "the windows listed once more")
        self.assertNotIn(desk["internalId"], [w["id"] for w in windows])
        self.assertIn(x, [w["id"] for w in windows])


if __name__ == "__main__":
    ks.main()
