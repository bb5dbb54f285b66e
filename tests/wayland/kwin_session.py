"""A headless KDE Plasma compositor (KWin on Wayland, with XWayland) for the tests, started and
stopped by the test itself.

KWin runs from a plain copy of its binary in the work folder: the installed one carries a file
capability that a sandbox without it refuses to execute. It gets a runtime folder (a short one
in /tmp: a Unix socket's path is limited to 107 bytes), a home in the work folder and a session
bus of its own (started here, by process id), and a socket name of its own. XWayland's display is
learnt from a small program KWin itself starts once both servers are up, so that the name comes
from KWin and no guess about free displays is needed.

What a test can do with it:
- `env`: the environment for clients (Wayland, XWayland, the bus, a home of its own);
- `spawn` a client (`start_native` for a native Wayland window, `start_x11` for an XWayland one,
  `x11_window` for a window the test makes itself on XWayland) and `end` it again, by pid;
- `run_script` a one-shot KWin script that reports back over D-Bus, and on it `windows`,
  `active`, `move_window`, `activate`; `scripts` (the numbers of KWin's loaded scripts) and
  `script_loaded` (by name);
- `screenshot` of the whole screen, native windows included (KWin's ScreenShot2);
- `pointer_to`, `press`, `release`, `click` and `key` through KWin's fake input protocol, so
  that the pointer and the keyboard act for native windows too (a click on a window that is not
  active activates it: how a test can tell that a click reached a native window);
- `KWinSession(scale=...)` for a scaled output;
- `ProgramCase`: a session per test with the program started in a copy of the sample character,
  its picture (an overlay surface) read from KWin's list of windows.

Measured here (KWin 5.27, headless):
- foot 1.13 dies of a division by zero on KWin's virtual output (its physical size is reported
  as -1 mm): `start_native` starts weston-terminal, a native client that draws with shared
  memory and draws its own frame and title bar, which KWin's frameGeometry includes.
- The keyboard goes to the window KWin gave the focus: a key sent while a native window has it
  does not reach the program's menu (an XWayland popup), though clicks do.
- ScreenShot2 answers only with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS set in KWin's environment;
  the fake input protocol is offered to any client with KWIN_WAYLAND_NO_PERMISSION_CHECKS. Both
  are set for the test compositor only.
- KWin gives a loaded script's number to the next script once it is unloaded: every one-shot
  script here has a name of its own, and is unloaded when it has reported.
- A layer-shell surface is a window in a script's client list (no X id, the client's pid, an
  empty caption, its frame the surface's place and size), and KWin activates it when it is
  clicked, though it takes no keyboard.
- KWin places a layer surface a moment after the commit that asked for the place: a pointer
  event in between is counted from the place before. The fake input's absolute motions come
  with no relative motion.
"""

import itertools
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xserver import read_line, wait_for  # noqa: E402,F401
import testrun  # noqa: E402
from testrun import (Paths, program, screenshot_if_failed, skip_unless,  # noqa: E402,F401
                     stop_process)

SCREEN_W, SCREEN_H = 1280, 800
KWIN = "/usr/bin/kwin_wayland"
# Linux's input event codes for the mouse buttons, as the fake input protocol takes them.
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}
# ... and a few keys'.
KEYS = {"Escape": 1, "Return": 28, "space": 57}
# The D-Bus name and object through which one-shot scripts report to the test.
SINK_PATH = "/Report"
SINK_INTERFACE = "org.zorbelin.Test.Report"





def parse_args():
    return testrun.parse_args("compositor", "kwin")


def require_kwin():
    """Skips the test (exit 77) where KWin or what the session needs is missing."""
    for tool in [KWIN, "Xwayland", "dbus-daemon", "weston-terminal"]:
        skip_unless(shutil.which(tool) is not None, tool + " is not installed")
    for module in ["dbus", "gi", "Xlib"]:
        try:
            __import__(module)
        except ImportError:
            skip_unless(False, "python3-%s is not installed" % module.lower())





# The program KWin starts once Wayland and XWayland are up: it tells the test their names, then
# ends. Written whole to a new file, then renamed, so that a reader never sees half of it.
ANNOUNCE = """#!/bin/sh
printf '%s\\n%s\\n' "$WAYLAND_DISPLAY" "$DISPLAY" > "$1.part" && mv "$1.part" "$1"
"""


class WaylandWire:
    """A Wayland client connection spoken by hand (the wire format is plain: object id, size and
    opcode, then 32-bit arguments), enough to bind a global and send requests to it."""

    DISPLAY, REGISTRY = 1, 2

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 3
        self.buffer = b""
        self.globals = {}
        self.send(self.DISPLAY, 1, self.u32(self.REGISTRY))  # wl_display.get_registry
        self.roundtrip()

    @staticmethod
    def u32(v):
        return struct.pack("<I", v & 0xFFFFFFFF)

    @staticmethod
    def fixed(v):
        return struct.pack("<i", int(round(v * 256)))

    @staticmethod
    def string(s):
        data = s.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def new_id(self):
        n = self.next_id
        self.next_id += 1
        return n

    def send(self, obj, opcode, args=b""):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(args)) << 16 | opcode) + args)

    def roundtrip(self, timeout=10):
        """wl_display.sync, reading events until its callback is done: everything sent before
        has been handled by the compositor."""
        callback = self.new_id()
        self.send(self.DISPLAY, 0, self.u32(callback))
        deadline = time.monotonic() + timeout
        self.sock.settimeout(timeout)
        while True:
            while len(self.buffer) >= 8:
                obj, word = struct.unpack("<II", self.buffer[:8])
                size, opcode = word >> 16, word & 0xFFFF
                if len(self.buffer) < size:
                    break
                body, self.buffer = self.buffer[8:size], self.buffer[size:]
                if obj == self.DISPLAY and opcode == 0:
                    raise AssertionError("Wayland error: %r" % body)
                if obj == self.REGISTRY and opcode == 0:  # global: name, interface, version
                    name, length = struct.unpack("<II", body[:8])
                    interface = body[8:8 + length - 1].decode()
                    version = struct.unpack("<I", body[8 + length + (-length % 4):][:4])[0]
                    self.globals[interface] = (name, version)
                if obj == callback and opcode == 0:
                    return
            if time.monotonic() > deadline:
                raise AssertionError("no answer from the compositor")
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("the compositor closed the connection")
            self.buffer += chunk

    def bind(self, interface, version):
        name, offered = self.globals[interface]
        obj = self.new_id()
        self.send(self.REGISTRY, 0, self.u32(name) + self.string(interface) +
                  self.u32(min(version, offered)) + self.u32(obj))
        return obj

    def close(self):
        self.sock.close()


class FakePointer:
    """KWin's fake input device (org_kde_kwin_fake_input): absolute pointer moves, button
    presses and keys that KWin handles as a real mouse's and keyboard's. One device for the
    whole run."""

    AUTHENTICATE, BUTTON, MOTION_ABSOLUTE, KEYBOARD_KEY = 0, 2, 9, 10

    def __init__(self, path):
        self.wire = WaylandWire(path)
        self.obj = self.wire.bind("org_kde_kwin_fake_input", 4)
        self.wire.send(self.obj, self.AUTHENTICATE,
                       self.wire.string("tests") + self.wire.string("acting as the user"))
        self.wire.roundtrip()

    def move(self, x, y):
        self.wire.send(self.obj, self.MOTION_ABSOLUTE, self.wire.fixed(x) + self.wire.fixed(y))
        self.wire.roundtrip()

    def button(self, button, pressed):
        self.wire.send(self.obj, self.BUTTON, self.wire.u32(BUTTONS[button]) +
                       self.wire.u32(1 if pressed else 0))
        self.wire.roundtrip()

    def key(self, code, pressed):
        self.wire.send(self.obj, self.KEYBOARD_KEY, self.wire.u32(code) +
                       self.wire.u32(1 if pressed else 0))
        self.wire.roundtrip()

    def close(self):
        self.wire.close()


class ReportSink:
    """The test's own connection to the session bus, with a name that scripts report to: each
    call of Report(text) is kept. Read without threads: the bus's messages are taken in while
    a test waits for one."""

    def __init__(self, address, name):
        import dbus
        import dbus.mainloop.glib
        from gi.repository import GLib
        self.dbus = dbus
        self.context = GLib.MainContext.default()
        loop = dbus.mainloop.glib.DBusGMainLoop()
        self.bus = dbus.bus.BusConnection(address, mainloop=loop)
        self.name = name
        self.bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
        self.reports = []
        self.bus.add_message_filter(self._filter)

    def _filter(self, bus, message):
        dbus = self.dbus
        if message.get_type() == 1 and message.get_path() == SINK_PATH and \
                message.get_interface() == SINK_INTERFACE:
            self.reports.append([str(a) for a in message.get_args_list()])
            if not message.get_no_reply():
                bus.send_message(dbus.lowlevel.MethodReturnMessage(message))
            return dbus.lowlevel.HANDLER_RESULT_HANDLED
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED

    def pump(self):
        while self.context.iteration(False):
            pass

    def wait(self, match, timeout, what):
        """The first report whose first argument `match` accepts, taken out of the kept ones."""
        def found():
            self.pump()
            for i, r in enumerate(self.reports):
                if match(r):
                    return self.reports.pop(i)
            return None
        return wait_for(found, timeout, what)

    def call(self, service, path, interface, method, signature="", *args, timeout=10):
        obj = self.bus.get_object(service, path, introspect=False)
        return obj.get_dbus_method(method, interface)(*args, signature=signature,
                                                      timeout=timeout)

    def close(self):
        self.bus.close()


class KWinSession(testrun.Processes):
    """KWin with XWayland on a virtual output, its own bus, and the clients the test starts."""

    def __init__(self, work=None, width=SCREEN_W, height=SCREEN_H, scale=1):
        """An output of width x height pixels; `scale` is KWin's scale for it (logical pixels
        are then width / scale across)."""
        self.work = work or os.path.join(Paths.work, "kwin")
        self.width, self.height, self.scale = width, height, scale
        self.procs = []
        self.kwin = None
        self.bus = None
        self.env = None
        self.sink = None
        self.pointer = None
        self.x = None
        self.wayland_display = None
        self.display = None
        self.runtime = None
        self.socket_name = None  # the Wayland socket's name: one of the test's own by default
        self.scripts_run = itertools.count(1)

    # --- Starting and stopping ---

    def start(self):
        """Starts the session; one that fails to start stops what it started before it says
        so."""
        try:
            return self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        os.makedirs(self.work, exist_ok=True)
        # A socket's path holds at most 107 bytes, which a deep work folder can exceed: the
        # runtime folder is a short one of the session's own (mode 0700), removed at its end.
        runtime = self.runtime = tempfile.mkdtemp(prefix="kwin-")
        home = os.path.join(self.work, "home")
        os.makedirs(home, exist_ok=True)
        binary = os.path.join(self.work, "kwin_wayland")
        shutil.copyfile(KWIN, binary)  # the copy has no file capability
        os.chmod(binary, 0o755)
        announce = os.path.join(self.work, "announce.sh")
        with open(announce, "w") as f:
            f.write(ANNOUNCE)
        os.chmod(announce, 0o755)
        names = os.path.join(self.work, "names")
        if os.path.exists(names):
            os.remove(names)

        env = dict(os.environ)
        for key in ["WAYLAND_DISPLAY", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM",
                    "SESSION_MANAGER", "SWAYSOCK", "I3SOCK", "XDG_SESSION_TYPE",
                    "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "XAUTHORITY"]:
            env.pop(key, None)
        env.update(XDG_RUNTIME_DIR=runtime, HOME=home, NO_AT_BRIDGE="1",
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))
        r, w = os.pipe()
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--print-address=%d" % w], pass_fds=[w], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(self.bus)
        os.close(w)
        try:
            env["DBUS_SESSION_BUS_ADDRESS"] = read_line(r, 30, "the session bus's address")
        finally:
            os.close(r)

        kwin_env = dict(env, KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1",
                        KWIN_WAYLAND_NO_PERMISSION_CHECKS="1")
        socket_name = self.socket_name or "kwin-test-%d" % os.getpid()
        self.log = open(os.path.join(self.work, "kwin.log"), "w")
        self.kwin = subprocess.Popen(
            [binary, "--virtual", "--width", str(self.width), "--height", str(self.height),
             "--scale", str(self.scale), "--socket", socket_name, "--xwayland", "--no-lockscreen", "--no-global-shortcuts",
             "--no-kactivities", announce + " " + names],
            env=kwin_env, stdout=self.log, stderr=subprocess.STDOUT)
        self.procs.append(self.kwin)

        def announced():
            self._check_running()
            if not os.path.exists(names):
                return None
            with open(names) as f:
                return f.read().split("\n")[:2]
        self.wayland_display, self.display = wait_for(announced, 60,
                                                      "KWin's Wayland and X displays")
        assert self.display, "KWin started no XWayland"
        env.update(WAYLAND_DISPLAY=self.wayland_display, DISPLAY=self.display)
        self.env = env
        self.sink = ReportSink(env["DBUS_SESSION_BUS_ADDRESS"],
                               "org.zorbelin.Test.Kwin%d" % os.getpid())
        self.pointer = FakePointer(os.path.join(runtime, self.wayland_display))
        from Xlib import display as xdisplay
        self.x = xdisplay.Display(self.display)
        wait_for(self._x_managed, 30, "KWin managing XWayland")
        return self

    def _check_running(self):
        if self.kwin.poll() is not None:
            raise AssertionError("KWin ended with status %s (see %s)"
                                 % (self.kwin.returncode, self.log.name))

    def _x_managed(self):
        from Xlib import Xatom
        root = self.x.screen().root
        p = root.get_full_property(self.x.intern_atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW)
        return bool(p and p.value[0])

    def stop(self):
        for thing in [self.pointer, self.sink, self.x]:
            if thing is not None:
                try:
                    thing.close()
                except Exception:
                    pass
        self.pointer = self.sink = self.x = None
        # The clients first, then KWin (which ends XWayland, its own child), then the bus.
        for p in reversed(self.procs):
            stop_process(p)
        self.procs = []
        if getattr(self, "log", None):
            self.log.close()
        if getattr(self, "runtime", None):
            shutil.rmtree(self.runtime, ignore_errors=True)
            self.runtime = None

    # --- Clients ---

    def start_native(self):
        """A native Wayland window (weston-terminal), up and known to KWin: its process and its
        window as windows() gives it."""
        env = dict(self.env)
        env.pop("DISPLAY")
        proc = self.spawn(["weston-terminal", "--shell=/bin/sh"], env=env)
        return proc, self.wait_window(lambda w: w["pid"] == proc.pid, "weston-terminal's window")

    def start_x11(self, command):
        """An X11 client on XWayland (xterm, say): its process and its window."""
        env = dict(self.env)
        env.pop("WAYLAND_DISPLAY")
        proc = self.spawn(command, env=env)
        return proc, self.wait_window(lambda w: w["pid"] == proc.pid and w["windowId"],
                                      command[0] + "'s window")

    def x11_window(self, title, x, y, width, height, properties=None):
        """A window of the test's own on XWayland, mapped and managed: the Xlib window and the
        window as windows() gives it. Its presses are selected, so that a test sees clicks.
        `properties` (name: (type name, format, values)) are set before it is mapped."""
        from Xlib import X, Xutil
        screen = self.x.screen()
        win = screen.root.create_window(x, y, width, height, 0, screen.root_depth,
                                        X.InputOutput, X.CopyFromParent,
                                        background_pixel=screen.white_pixel,
                                        event_mask=X.ButtonPressMask | X.StructureNotifyMask)
        win.set_wm_name(title)
        win.change_property(self.x.intern_atom("_NET_WM_NAME"), self.x.intern_atom("UTF8_STRING"),
                            8, title.encode())
        win.set_wm_class("zorbelintest", "ZorbelinTest")
        win.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=x, y=y, width=width,
                                height=height)
        for name, (kind, form, values) in (properties or {}).items():
            win.change_property(self.x.intern_atom(name), self.x.intern_atom(kind), form, values)
        win.map()
        self.x.sync()
        return win, self.wait_window(lambda w: w["windowId"] == win.id, "the X window " + title)

    def wait_window(self, match, what, timeout=30):
        def found():
            for w in self.windows():
                if match(w):
                    return w
            return None
        return wait_for(found, timeout, what, interval=0.1)

    # --- Asking KWin ---

    def run_script(self, body, timeout=10):
        """Runs a one-shot KWin script and gives what it reported: the script calls
        report(value) once, and value comes back decoded from JSON."""
        name = "zorbelin-test-%d-%d" % (os.getpid(), next(self.scripts_run))
        path = os.path.join(self.work, name + ".js")
        with open(path, "w") as f:
            # A script that fails reports its error, so that the test says it at once.
            f.write("function report(value, error) {\n"
                    "    callDBus(%s, %s, %s, 'Report', %s, JSON.stringify(value),\n"
                    "             error || '');\n"
                    "}\n" % (json.dumps(self.sink.name), json.dumps(SINK_PATH),
                             json.dumps(SINK_INTERFACE), json.dumps(name)))
            f.write("try {\n%s\n} catch (e) {\n    report(null, '' + e);\n}\n" % body)
        scripting = ("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting")
        self.sink.call(*scripting, "loadScript", "ss", path, name)
        try:
            self.sink.call(*scripting, "start")
            report = self.sink.wait(lambda r: r[0] == name, timeout,
                                    "the report of the script " + name)
        finally:
            self.sink.call(*scripting, "unloadScript", "s", name)
            os.remove(path)
        if report[2]:
            raise AssertionError("the script %s failed: %s" % (name, report[2]))
        return json.loads(report[1])

    def windows(self):
        """Every window KWin manages, in its stacking order, bottom to top, as dicts: caption,
        resourceClass, pid, windowId (X11 clients' X id, else 0), internalId, frame (left, top,
        right, bottom, title bar included), active, desktopWindow, dock, normalWindow,
        keepAbove."""
        return self.run_script(WINDOWS_SCRIPT)

    def active(self):
        """The active window as windows() gives it, or None."""
        return next((w for w in self.windows() if w["active"]), None)

    def window(self, internal_id):
        return next((w for w in self.windows() if w["internalId"] == internal_id), None)

    def move_window(self, internal_id, x, y):
        """Moves a window's frame so that its top-left corner is at (x, y), as KWin's own
        move would; the frame as it is afterwards."""
        return self.run_script(FIND_SCRIPT % json.dumps(internal_id) + """
var g = c.frameGeometry;
c.frameGeometry = {x: %d, y: %d, width: g.width, height: g.height};
g = c.frameGeometry;
report([g.x, g.y, g.x + g.width, g.y + g.height]);
""" % (x, y))

    def activate(self, internal_id):
        self.run_script(FIND_SCRIPT % json.dumps(internal_id) +
                        "workspace.activeClient = c;\nreport(true);\n")

    def deactivate(self):
        """Leaves no window active: KWin's desktop has the foreground, as after a click on the
        bare desktop."""
        self.run_script("workspace.activeClient = null;\nreport(true);\n")

    def scripts(self):
        """The numbers of KWin's loaded scripts: KWin puts each on the bus as an object named
        by its number (/0, /1, ...)."""
        import xml.etree.ElementTree as ET
        text = self.sink.call("org.kde.KWin", "/", "org.freedesktop.DBus.Introspectable",
                              "Introspect")
        return sorted(int(n.get("name")) for n in ET.fromstring(str(text))
                      if n.tag == "node" and n.get("name", "").isdigit())

    def script_loaded(self, name):
        return bool(self.sink.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                   "isScriptLoaded", "s", name))

    def bus_names(self):
        return [str(n) for n in self.sink.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "ListNames")]

    # --- The screen ---

    def screenshot(self, path=None):
        """The whole screen as KWin composes it (native windows and XWayland's), as an RGB
        image in the output's own pixels (with a scale: scale times the logical size); saved
        to path when given."""
        from PIL import Image
        import dbus
        r, w = os.pipe()
        try:
            results = self.sink.call("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                     "org.kde.KWin.ScreenShot2", "CaptureWorkspace", "a{sv}h",
                                     dbus.Dictionary({"native-resolution": True},
                                                     signature="sv"),
                                     dbus.types.UnixFd(w))
            os.close(w)
            w = None
            data = b""
            while True:
                chunk = os.read(r, 1 << 20)
                if not chunk:
                    break
                data += chunk
        finally:
            os.close(r)
            if w is not None:
                os.close(w)
        width, height = int(results["width"]), int(results["height"])
        stride = int(results["stride"])
        # QImage's formats 4 to 6 (RGB32, ARGB32, ARGB32 premultiplied): B, G, R, A in memory.
        img = Image.frombytes("RGB", (width, height), data, "raw", "BGRX", stride)
        if path:
            img.save(path)
        return img

    # --- Acting as the user ---

    def pointer_to(self, x, y):
        self.pointer.move(x, y)

    def press(self, button=1):
        self.pointer.button(button, True)

    def release(self, button=1):
        self.pointer.button(button, False)

    def click(self, x, y, button=1):
        self.pointer_to(x, y)
        self.press(button)
        self.release(button)

    def key(self, name):
        """A key pressed and released, for the window that has the keyboard (a name of KEYS)."""
        self.pointer.key(KEYS[name], True)
        self.pointer.key(KEYS[name], False)


# A script's view of one window, as windows() gives it.
DESCRIBE = """
function describe(c) {
    var g = c.frameGeometry;
    return {caption: "" + c.caption, resourceClass: "" + c.resourceClass, pid: c.pid,
            windowId: c.windowId || 0, internalId: "" + c.internalId,
            frame: [g.x, g.y, g.x + g.width, g.y + g.height],
            active: workspace.activeClient == c, desktopWindow: !!c.desktopWindow,
            dock: !!c.dock, normalWindow: !!c.normalWindow, keepAbove: !!c.keepAbove};
}
"""

WINDOWS_SCRIPT = DESCRIBE + """
var all = workspace.stackingOrder || workspace.clientList();
var out = [];
for (var i = 0; i < all.length; ++i)
    if (all[i].managed !== false) out.push(describe(all[i]));
report(out);
"""

FIND_SCRIPT = """
var c = null;
var all = workspace.clientList();
for (var i = 0; i < all.length; ++i)
    if ("" + all[i].internalId == %s) c = all[i];
if (c === null) throw "no such window";
"""


# --- The program in a session ---

HIDE = [-300, -300]



def require_program():
    skip_unless(os.path.exists(program()), program() + " is not built")


def sample_readers():
    """The X11 tests' readers of the sample character (its settings, frames and outline)."""
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "x11")
    if folder not in sys.path:
        sys.path.insert(0, folder)
    import x11harness
    x11harness.Paths.source = Paths.source
    return x11harness


class ProgramCase(unittest.TestCase):
    """A KWin session of the test's own, a copy of the sample character and the program started
    in it, with the sample's offsets and frame 1's outline. The picture is read from KWin: a
    layer overlay surface is a window in KWin's list, at the place KWin shows it."""

    def setUp(self):
        self.session = KWinSession(os.path.join(Paths.work, self.id().split(".")[-1]),
                                   scale=getattr(self, "scale", 1))
        self.addCleanup(self.session.stop)
        self.session.start()
        self.proc = None
        xh = sample_readers()
        values = xh.sample_settings()
        self.xposi = int(values[("WND_POSI", "XPOSI")])
        self.yposi = int(values[("WND_POSI", "YPOSI")])
        self.frame1 = xh.sample_frame(1)
        self.shape = xh.shape_of(self.frame1)

    def tearDown(self):
        stop_process(self.proc)
        screenshot_if_failed(self, self.session.screenshot,
                             os.path.join(Paths.work, self.id() + ".png"))

    def character(self, ini=None, name="character"):
        """A copy of the sample character, with its settings text replaced where given."""
        folder = os.path.join(self.session.work, name)
        if os.path.exists(folder):
            shutil.rmtree(folder)
        shutil.copytree(os.path.join(Paths.source, "sample"), folder)
        if ini is not None:
            with open(os.path.join(folder, "ZORBELIN.INI"), "w", newline="\r\n") as f:
                f.write(ini)
        return folder

    def start(self, folder=None):
        log = open(os.path.join(self.session.work, "program-%d.log" % time.monotonic_ns()), "w")
        self.addCleanup(log.close)
        self.proc = subprocess.Popen([program()], cwd=folder or self.character(),
                                     env=self.session.env, stdout=log, stderr=subprocess.STDOUT)
        return self.proc

    def own_windows(self):
        """The program's X windows on XWayland, mapped or not, also inside KWin's frames: id,
        name, mapped, override-redirect."""
        from Xlib import X, error
        d = self.session.x
        found = []

        def visit(w, depth):
            try:
                cls = w.get_wm_class()
                attrs = w.get_attributes()
                name = w.get_full_property(d.intern_atom("_NET_WM_NAME"),
                                           d.intern_atom("UTF8_STRING"))
            except error.XError:
                return
            if cls and cls[0] == "zorbelin":
                found.append({"id": w.id, "name": name.value.decode() if name else "",
                              "mapped": attrs.map_state == X.IsViewable,
                              "override": bool(attrs.override_redirect)})
                return
            if depth < 2:
                try:
                    children = w.query_tree().children
                except error.XError:
                    return
                for c in children:
                    visit(c, depth + 1)

        for c in d.screen().root.query_tree().children:
            visit(c, 0)
        return found

    def picture(self, pid=None):
        """The picture of the program started last (or of the process pid) as windows() gives
        it, while KWin shows it; else None. It is the one window of the process that is no X
        window (the program's boxes and menu are XWayland's): the overlay surface, which KWin
        lists as a window of its own. By the process id, so that a picture of an earlier run
        that KWin has not taken away yet is not taken for it."""
        pid = pid or self.proc.pid
        return next((w for w in self.session.windows()
                     if w["pid"] == pid and not w["windowId"]), None)

    def x11_picture_mapped(self):
        """Whether the program's own picture window on XWayland is mapped: it never is while
        the overlay surface stands in for it."""
        return any(w["name"] == "Zorbelin" and w["override"] and w["mapped"]
                   for w in self.own_windows())

    def wait_picture(self, pid=None):
        """Waits for the picture of the process pid (the program started last by default) and
        makes it the one place() reads: the process id, by which it is found."""
        pid = pid or self.proc.pid
        wait_for(lambda: self.picture(pid), 30, "the picture shown")
        self.assertFalse(self.x11_picture_mapped(), "the picture an XWayland window")
        self.pic = pid
        return self.pic

    def place(self):
        """The picture's top-left corner where KWin has it, or None while it is not shown."""
        w = self.picture(self.pic)
        return w["frame"][:2] if w else None

    def corner(self, frame):
        """Where the picture belongs on a window with this frame (left, top, right, bottom)."""
        return [frame[2] - self.xposi, frame[1] - self.yposi]

    def wait_place(self, place, what, timeout=10):
        wait_for(lambda: self.place() == list(place), timeout,
                 lambda: "%s at %s (at the deadline: at %s, KWin's active window %s)"
                 % (what, place, self.place(), self.session.active()))

    def ride(self, window):
        """Activates a window (as windows() gives it) and waits for the picture on its
        corner."""
        self.session.activate(window["internalId"])
        frame = self.session.window(window["internalId"])["frame"]
        self.wait_place(self.corner(frame), "the picture on %s" % window["caption"])
        return frame

    def shape_point(self):
        """A pixel of the outline nearest the middle of frame 1."""
        w, h = self.frame1.size
        return min(self.shape, key=lambda p: abs(p[0] - w // 2) + abs(p[1] - h // 2))

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end")


def main():
    argv = parse_args()
    require_kwin()
    require_program()
    unittest.main(argv=argv, verbosity=2)
