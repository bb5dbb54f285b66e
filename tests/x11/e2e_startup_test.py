"""The native program's start and its ends: parked off the screen, shaped and above the other
windows without taking the focus; the two messages and the error box, each ending the program;
SIGTERM, SIGINT and SIGHUP ending it as Exit does; without a session bus in its environment, the
user's bus or none, and nothing of it left running afterwards."""

import os
import re
import shutil
import signal
import subprocess
import sys
import urllib.parse
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import wait_for  # noqa: E402

SETTINGS_MISSING = "設定ファイルが見つかりませんでした"
PICTURE_MISSING = "画像ファイルが見つかりませんでした"
NOT_A_BITMAP = "Bitmap image is not valid"


class StartTest(xh.ProgramCase):

    def test_good_start_is_parked_shaped_topmost_and_takes_no_focus(self):
        frame1 = xh.sample_frame(1)
        ridden = self.desktop.make_window("ridden", 200, 200, 500, 300)
        self.desktop.activate(ridden)
        self.start(self.character("good"))
        self.pic = self.wait_picture()
        w, h = frame1.size
        self.assertEqual(self.desktop.geometry(self.pic), [-w, -h, 392, 373])
        self.assertEqual(self.desktop.bounding_shape(self.pic), xh.shape_of(frame1))
        self.assertEqual(self.desktop.stacking()[-1], self.pic, "the picture above every window")
        # No taskbar entry and no focus: the window manager does not know the window at all.
        self.assertNotIn(self.pic, self.desktop.clients())
        # The keyboard focus is not the program's (openbox itself may drop it now and then).
        focus = self.desktop.d.get_input_focus().focus
        focus = focus if isinstance(focus, int) else focus.id
        own = [w["id"] for w in self.desktop.windows_of("zorbelin")]
        self.assertNotIn(focus, own)
        self.assertNotIn(self.desktop.active(), own)

    def test_large_frame_parks_far_off_and_is_cut_to_the_window(self):
        import io
        from PIL import Image, ImageDraw
        # Larger than the window and than the usual hiding place: parked at (-W, -H).
        frame = Image.new("RGB", (500, 420), (255, 0, 255))
        ImageDraw.Draw(frame).ellipse((20, 30, 480, 400), fill=(10, 120, 40))
        data = io.BytesIO()
        frame.save(data, "BMP")
        with open(os.path.join(xh.Paths.source, "sample", "ZORBELIN.INI"),
                  encoding="ascii") as f:
            ini = f.read()
        ini = ini.replace("PATCNT=4", "PATCNT=1")
        self.start(self.character("large", ini=ini, frames={"zorb1.bmp": data.getvalue()}))
        self.pic = self.wait_picture()
        self.assertEqual(self.desktop.geometry(self.pic), [-500, -420, 392, 373])
        expected = {(x, y) for x, y in xh.shape_of(frame) if x < 392 and y < 373}
        self.assertEqual(self.desktop.bounding_shape(self.pic), expected)
        # It rides, and hides at that place too, where none of it shows.
        d = self.desktop
        desk = d.make_desktop()
        d.make_window("below", 20, 20, 200, 150)
        ridden = d.make_window("ridden", 300, 400, 600, 300)
        d.activate(ridden)
        wait_for(lambda: self.desktop.geometry(self.pic)[1] > -420, 10, "the picture riding")
        d.click_desktop(desk)
        self.wait_place([-500, -420], "the picture at the hiding place of a large frame")

    def check_message_ends_program(self, folder, text, dismiss):
        self.start(folder)
        box = wait_for(lambda: self.box("zorbelin"), 30, "the message box")
        self.assertEqual(self.desktop.text_property(box, "_ZORBELIN_BOX_TEXT"), text)
        self.assertIsNone(self.picture(), "the picture never shows on a failed start")
        wait_for(lambda: self.desktop.active() == box, 20, "the box active")
        dismiss(box)
        self.assertEqual(self.wait_exit(), 0)

    def press_return(self, box):
        self.desktop.key("Return")

    def test_messages_and_their_endings(self):
        cases = [
            ("no_settings", dict(ini=False), SETTINGS_MISSING),
            ("third_picture_missing", dict(frames={"zorb3.bmp": None}), PICTURE_MISSING),
            ("text_saved_as_bmp", dict(frames={"zorb2.bmp": b"just some text\r\n"}),
             NOT_A_BITMAP),
        ]
        for name, change, text in cases:
            with self.subTest(name):
                self.check_message_ends_program(self.character(name, **change), text,
                                                self.press_return)

    def test_signals_end_the_program(self):
        # SIGHUP: the terminal it was started from closed.
        for sig in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]:
            with self.subTest(signal.Signals(sig).name):
                self.start(self.character("signal"))
                self.pic = self.wait_picture()
                os.kill(self.proc.pid, sig)
                self.assertEqual(self.wait_exit(), 0)
                self.assertEqual(self.desktop.windows_of("zorbelin"), [])

    def test_sigterm_while_the_message_is_open(self):
        self.start(self.character("no_settings", ini=False))
        wait_for(lambda: self.box("zorbelin"), 30, "the message box")
        os.kill(self.proc.pid, signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)

    def test_without_a_bus_address_nothing_outlives_the_program(self):
        """No DBUS_SESSION_BUS_ADDRESS: the user's bus at $XDG_RUNTIME_DIR/bus where there is
        one, else none; a bus started for the program (dbus-launch --autolaunch, its daemon)
        would stay until the X server ends."""
        # An empty address is no address to libdbus: it would autolaunch as for none.
        cases = [("no user bus", False, None), ("the user's bus", True, None),
                 ("an empty address, no user bus", False, "")]
        for n, (name, user_bus, given) in enumerate(cases):
            with self.subTest(name):
                if user_bus and shutil.which("dbus-send") is None:
                    self.skipTest("dbus-send is not installed")
                # A space in the folder: the address must carry it escaped.
                runtime = os.path.join(xh.Paths.work, "run time %d" % n)
                shutil.rmtree(runtime, ignore_errors=True)
                os.makedirs(runtime, mode=0o700)
                # A mark that every process started from the program inherits.
                mark = ("ZORBELIN_TEST_RUN", uuid.uuid4().hex)
                env = dict(self.desktop.env, XDG_RUNTIME_DIR=runtime)
                env.pop("DBUS_SESSION_BUS_ADDRESS")
                if given is not None:
                    env["DBUS_SESSION_BUS_ADDRESS"] = given
                bus = None
                if user_bus:
                    address = "unix:path=" + urllib.parse.quote(os.path.join(runtime, "bus"))
                    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                            "--nopidfile", "--address=" + address], env=env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    self.addCleanup(xh.stop_process, bus)
                    wait_for(lambda: os.path.exists(os.path.join(runtime, "bus")), 10,
                             "the user's bus listening")
                env[mark[0]] = mark[1]
                self.desktop.env, saved = env, self.desktop.env
                try:
                    self.start(self.character("no_bus"))
                finally:
                    self.desktop.env = saved
                self.pic = self.wait_picture()
                if user_bus:
                    wait_for(lambda: self.proc.pid in bus_clients(address), 10,
                             lambda: "the program on the user's bus (on it: %s)"
                             % bus_clients(address))
                os.kill(self.proc.pid, signal.SIGTERM)
                self.assertEqual(self.wait_exit(), 0)
                ours = {p.pid for p in self.desktop.procs} | ({bus.pid} if bus else set())
                left = [p for p in session_processes(self.desktop, mark, self.proc.pid)
                        if p[0] not in ours]
                for pid, _ in left:
                    # Started for this test's program: ended here, by pid, whatever happens.
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                self.assertEqual(left, [], "processes left running")
                xh.stop_process(bus)


def bus_clients(address):
    """The process ids of the connections on a bus (but the one asking)."""
    def call(method, *args):
        return subprocess.run(["dbus-send", "--bus=" + address, "--dest=org.freedesktop.DBus",
                               "--print-reply", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus." + method] + list(args),
                              capture_output=True, text=True, timeout=10).stdout
    pids = set()
    for name in re.findall(r'"(:[0-9.]+)"', call("ListNames")):
        found = re.search(r"uint32 (\d+)", call("GetConnectionUnixProcessID", "string:" + name))
        if found:
            pids.add(int(found.group(1)))
    return pids


def session_processes(desktop, mark, parent):
    """Running processes tied to the test's program: the mark in their environment, the program
    their parent, or the test's display in their environment and started after its X server
    (display numbers are reused: a process of an earlier server may still name it). Each as
    (pid, command line)."""
    def stat(pid):
        with open("/proc/%s/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()

    # Fields after the name: state, parent, ..., start time (the 20th).
    server_start = int(stat(desktop.procs[0].pid)[19])
    harness_bus = desktop.env["DBUS_SESSION_BUS_ADDRESS"]
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            fields = stat(entry)
            with open("/proc/%s/environ" % entry, "rb") as f:
                environ = f.read().split(b"\0")
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if fields[0] == "Z":  # ended, only not reaped
            continue
        # Services the harness's own bus started (for the window manager) are the harness's.
        if ("DBUS_STARTER_ADDRESS=" + harness_bus).encode() in environ:
            continue
        marked = ("%s=%s" % mark).encode() in environ
        on_display = ("DISPLAY=" + desktop.name).encode() in environ and \
            int(fields[19]) >= server_start
        if marked or on_display or int(fields[1]) == parent:
            found.append((int(entry), command))
    return found


if __name__ == "__main__":
    xh.main()
