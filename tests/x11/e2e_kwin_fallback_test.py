"""The native program's KWin source against a stand-in for KWin on the session bus (the name
org.kde.KWin and its scripting object, answered by the test): a KWin that refuses the script
leaves the program riding X11's windows, said once; one that runs it is reported to by its own
connection alone, is told to unload the script at SIGTERM, and the script's file goes."""

# window managers: openbox

import json
import os
import re
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import wait_for  # noqa: E402


class FakeKWin:
    """org.kde.KWin's /Scripting on a connection of the test's own, answered while the test
    pumps its messages: loadScript gives `number` (-1: refused) and keeps what it was given."""

    def __init__(self, address, number):
        import dbus
        import dbus.mainloop.glib
        from gi.repository import GLib
        self.dbus = dbus
        self.context = GLib.MainContext.default()
        self.bus = dbus.bus.BusConnection(address, mainloop=dbus.mainloop.glib.DBusGMainLoop())
        self.bus.request_name("org.kde.KWin", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
        self.number = number
        self.calls = []
        self.bus.add_message_filter(self._filter)

    def _filter(self, bus, message):
        dbus = self.dbus
        if message.get_type() != 1 or message.get_path() != "/Scripting":
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        member = message.get_member()
        args = [str(a) for a in message.get_args_list()]
        self.calls.append([member] + args)
        reply = dbus.lowlevel.MethodReturnMessage(message)
        if member == "loadScript":
            if len(args) == 2:
                # Read now: the file is the program's to remove once it ends.
                with open(args[0]) as f:
                    self.script = f.read()
            reply.append(self.number, signature="i")
        elif member == "unloadScript":
            reply.append(True, signature="b")
        bus.send_message(reply)
        return dbus.lowlevel.HANDLER_RESULT_HANDLED

    def pump(self):
        while self.context.iteration(False):
            pass

    def target(self):
        """Where the script reports: the program's connection, its object and interface, and
        the script's name, as the script's first line names them."""
        line = self.script.splitlines()[0]
        values = re.findall(r'"((?:[^"\\]|\\.)*)"', line)
        return dict(zip(["service", "path", "iface", "script"], values))

    def report(self, value, bus=None):
        t = self.target()
        obj = (bus or self.bus).get_object(t["service"], t["path"], introspect=False)
        return obj.get_dbus_method("Report", t["iface"])(t["script"], json.dumps(value),
                                                         signature="ss", timeout=10)

    def close(self):
        self.bus.close()


class KWinFallbackTest(xh.RidingCase):

    def setUp(self):
        super().setUp()
        self.a = self.desktop.make_window("A", 200, 250, 600, 350)
        self.desktop.activate(self.a)
        # What the program takes for a Wayland session: a Wayland display named, KWin on the bus.
        self.env = dict(self.desktop.env, WAYLAND_DISPLAY="wayland-none")

    def fake(self, number):
        kwin = FakeKWin(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"], number)
        self.addCleanup(kwin.close)
        return kwin

    def pumped(self, kwin, condition):
        def check():
            kwin.pump()
            return condition()
        return check

    def script_files(self):
        folder = os.path.join(self.desktop.env["XDG_RUNTIME_DIR"], "zorbelin")
        return os.listdir(folder) if os.path.isdir(folder) else []

    def test_a_refused_script_leaves_the_x11_windows_ridden(self):
        kwin = self.fake(-1)
        self.start(self.character("refused"), env=self.env)
        self.pic = wait_for(self.pumped(kwin, self.picture), 30, "the picture window shown")
        self.assertEqual([c[0] for c in kwin.calls], ["loadScript"])
        self.desktop.activate(self.a)
        wait_for(self.pumped(kwin, lambda: self.place() == self.corner(self.a.id)), 10,
                 "the picture on the X11 window")
        self.assertEqual(self.script_files(), [])
        os.kill(self.proc.pid, signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)
        with open(os.path.join(xh.Paths.work, self.id().split(".")[-1] + ".log"),
                  encoding="utf-8") as f:
            said = f.read()
        self.assertEqual(said.count("KWin did not run the program's script"), 1, said)

    def test_reports_of_kwin_s_connection_alone_and_the_unload_at_the_end(self):
        kwin = self.fake(7)
        self.start(self.character("reported"), env=self.env)
        self.pic = wait_for(self.pumped(kwin, self.picture), 30, "the picture window shown")
        wait_for(self.pumped(kwin, lambda: [c[0] for c in kwin.calls] == ["loadScript", "start"]),
                 10, lambda: "the script loaded and started (calls: %s)" % kwin.calls)
        name = kwin.calls[0][2]
        self.assertTrue(name.startswith("zorbelin-kwin-%d-" % self.proc.pid), name)
        self.assertEqual(self.script_files(), [name + ".js"])
        self.assertEqual(kwin.target()["script"], name)
        # KWin says a native window is active, with this frame: the picture rides it, whatever
        # X11 says.
        frame = [150, 120, 500, 300]
        kwin.report({"kind": "active", "window": {"id": "{n}", "x11": 0, "desktop": False,
                                                  "frame": frame}})
        corner = [frame[0] + frame[2] - self.xposi, frame[1] - self.yposi]
        wait_for(self.pumped(kwin, lambda: self.place() == corner), 10,
                 lambda: "the picture on KWin's window (at %s)" % self.place())
        # The same report from another connection: refused, and the picture stays.
        import dbus
        stranger = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(stranger.close)
        moved = {"kind": "frame", "window": {"id": "{n}", "x11": 0, "desktop": False,
                                            "frame": [10, 300, 500, 300]}}
        with self.assertRaises(dbus.exceptions.DBusException) as refused:
            kwin.report(moved, bus=stranger)
        self.assertEqual(refused.exception.get_dbus_name(),
                         "org.freedesktop.DBus.Error.AccessDenied")
        self.assertEqual(self.place(), corner)
        # From KWin's connection it is taken.
        kwin.report(moved)
        wait_for(self.pumped(kwin, lambda: self.place() == [510 - self.xposi, 300 - self.yposi]),
                 10, lambda: "the picture following KWin's report (at %s)" % self.place())
        os.kill(self.proc.pid, signal.SIGTERM)
        self.assertEqual(wait_for(self.pumped(kwin, lambda: self.proc.poll() is not None), 15,
                                  "the program's end") and self.proc.returncode, 0)
        self.assertEqual(kwin.calls[-1], ["unloadScript", name])
        self.assertEqual(self.script_files(), [])


if __name__ == "__main__":
    xh.main()
