"""A headless sway session of the test's own, for the tests that run the native program on sway.

SwaySession starts sway (the headless backend, pixman, one 1280 x 800 output, XWayland started
at once, a configuration file written here) with its own runtime folder (a short one in /tmp,
linked from the test's work folder) and a private session bus, waits for its IPC socket, its
Wayland socket and its XWayland, and stops exactly what it started, by process id. sway refuses
to run as root: it runs in a user namespace where the test's user is 1000.

What it gives: the environment for clients (`env`: WAYLAND_DISPLAY, SWAYSOCK, DISPLAY of its
XWayland, XDG_RUNTIME_DIR, the bus), an i3-ipc client (`ipc`: get_tree, commands, the focused
con, cons by pid, a subscription), native and X11 clients (`foot`, `x11_window`, `spawn`),
screenshots through grim, keys through wtype, and the pointer (`click`, `pointer_to`, `press`,
`release`, and `click_x11` for XWayland's windows): one virtual pointer for the run
(virtual_pointer.py). sway's own `seat - cursor` commands move its cursor and change the focus,
but with no pointer device on the seat no client hears of the buttons.

The processes sway itself forks (XWayland, what `exec` starts) are orphaned by sway's double
fork; the test process makes itself their subreaper, so that they become its children and can be
found, and stopped, by their parent's pid.
"""

import ctypes
import json
import re
import os
import shutil
import signal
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
OUTPUT = "HEADLESS-1"
MAGIC = b"i3-ipc"
# i3-ipc message types (sway's IPC documentation).
RUN_COMMAND, GET_WORKSPACES, SUBSCRIBE, GET_OUTPUTS, GET_TREE = 0, 1, 2, 3, 4
GET_VERSION, GET_SEATS = 7, 101
EVENT_BIT = 0x80000000
# The namespace's user: sway refuses root.
NAMESPACE = ["unshare", "-U", "--map-user=1000", "--map-group=1000"]
BASE_CONFIG = """# Written by the test.
output {output} resolution {w}x{h} position 0 0
xwayland force
focus_follows_mouse no
mouse_warping none
default_border normal
default_floating_border normal
font pango:DejaVu Sans 10
# The windows the tests float float as they map, before sway asks them for a tiled size: a
# client answering a size late is taken at its word.
for_window [app_id="^floating-"] floating enable
for_window [class="^ZorbelinTestFloating$"] floating enable
"""
# sway's decorations with that font: the title bar's height and the border around a floating
# window. A client asks for its content's size, so these are taken off the frame asked for.
TITLE_H, BORDER = 25, 2
PR_SET_CHILD_SUBREAPER = 36
# A line libwayland writes with WAYLAND_DEBUG: "[1234567.890]  -> wl_surface@3.commit()".
WAYLAND_DEBUG_LINE = re.compile(r"^\[ *\d+\.\d+\] ")





def parse_args():
    return testrun.parse_args("compositor", "sway")


def missing_tools(tools=("sway", "unshare", "Xwayland", "dbus-daemon", "foot", "grim", "wtype")):
    return [t for t in tools if shutil.which(t) is None]


def require_sway():
    missing = missing_tools()
    skip_unless(not missing, ", ".join(missing) + " not installed")





def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def children_of(pid):
    """The pids whose parent is pid, with their command lines."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
            # The command name is in parentheses and may hold spaces: the fields follow the last.
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            if ppid != pid:
                continue
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                found[int(entry)] = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
        except (FileNotFoundError, ProcessLookupError, ValueError):
            pass
    return found


def alive(pid):
    """Whether pid runs (a zombie does not)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except FileNotFoundError:
        return False
    return stat[stat.rindex(")") + 2] != "Z"


def reap(pid):
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        pass


class IpcError(Exception):
    pass


class Ipc:
    """One i3-ipc connection: "i3-ipc", the payload's length and the message type (native byte
    order, 32 bits each), then the JSON payload."""

    def __init__(self, path, timeout=10):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(path)

    def close(self):
        self.sock.close()

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise IpcError("the compositor closed the connection")
            data += chunk
        return data

    def send(self, kind, payload=b""):
        if isinstance(payload, str):
            payload = payload.encode()
        self.sock.sendall(MAGIC + struct.pack("=II", len(payload), kind) + payload)

    def receive(self):
        """The next message: its type and its payload, decoded."""
        head = self._read(len(MAGIC) + 8)
        if head[:len(MAGIC)] != MAGIC:
            raise IpcError("not an i3-ipc message: %r" % head)
        length, kind = struct.unpack("=II", head[len(MAGIC):])
        return kind, json.loads(self._read(length))

    def ask(self, kind, payload=b""):
        self.send(kind, payload)
        while True:
            got, reply = self.receive()
            if got == kind:
                return reply
            # Events on a subscribed connection come in between; callers ask on one that is not.

    def command(self, text):
        """Runs sway commands; raises when one failed."""
        replies = self.ask(RUN_COMMAND, text)
        failed = [r for r in replies if not r.get("success")]
        if failed:
            raise IpcError("%r: %s" % (text, failed))
        return replies

    def tree(self):
        return self.ask(GET_TREE)

    def version(self):
        return self.ask(GET_VERSION)

    def subscribe(self, events):
        reply = self.ask(SUBSCRIBE, json.dumps(events))
        if not reply.get("success"):
            raise IpcError("subscribe %s: %s" % (events, reply))


def walk(node):
    """Every node of the tree, tiled and floating, parents first."""
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)


def views(tree):
    """The cons that hold a window (native or XWayland)."""
    return [n for n in walk(tree) if n.get("pid") is not None and n["type"] in ("con",
                                                                                "floating_con")]


def frame_of(con):
    """A con's outer rectangle as it shows, title bar included: left, top, right, bottom."""
    r = con["rect"]
    top = r["y"] - con["deco_rect"]["height"]
    return [r["x"], top, r["x"] + r["width"], r["y"] + r["height"]]


def within(point, rect):
    x, y = point
    return rect[0] <= x < rect[0] + rect[2] and rect[1] <= y < rect[1] + rect[3]


def picture_mismatches(shot, frame, shape, place, beneath=None, let_off=None, limit=5):
    """Pixels of a frame's box with its top-left corner at `place` on the screenshot that are not
    as they should be: the frame's own inside the outline `shape` (a set of its pixels), and
    outside it, where `beneath` (a screenshot of what lies there without the picture) is given,
    what lies beneath. Pixels off the screen and inside the rectangle `let_off` (x, y, w, h) are
    not compared. Each: the pixel of the frame, what shows, what should."""
    px = frame.load()
    w, h = frame.size
    bad = []
    for y in range(h):
        for x in range(w):
            sx, sy = place[0] + x, place[1] + y
            if not (0 <= sx < SCREEN_W and 0 <= sy < SCREEN_H):
                continue
            if let_off and within((sx, sy), let_off):
                continue
            inside = (x, y) in shape
            if not inside and beneath is None:
                continue
            want = px[x, y] if inside else beneath.getpixel((sx, sy))
            got = shot.getpixel((sx, sy))
            if got != want:
                bad.append(((x, y), got, want))
                if len(bad) >= limit:
                    return bad
    return bad


class SwaySession(testrun.Processes):
    """A headless sway of our own with its XWayland and a private session bus."""

    def __init__(self, work, extra_config="", name="sway"):
        self.work = work
        self.extra_config = extra_config
        self.name = name
        self.procs = []  # ours, stopped in reverse order
        self.sway = None
        self.xwayland_pid = None
        self.env = None
        self.ipc = None
        self.x = None
        self.vpointer = None
        self.socket_path = None

    # --- Starting and stopping ---

    def start(self, timeout=30):
        become_subreaper()
        os.makedirs(self.work, exist_ok=True)
        # A socket's path has at most 107 bytes, less than a work folder's may take: the runtime
        # folder is a short one of /tmp (a real folder: Qt refuses a link there), linked from
        # the work folder, and removed at the end.
        try:
            self.runtime = tempfile.mkdtemp(prefix="zsway-")
            link = os.path.join(self.work, self.name + "-runtime")
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(self.runtime, link)
            self.config = os.path.join(self.work, self.name + ".config")
            with open(self.config, "w") as f:
                f.write(BASE_CONFIG.format(output=OUTPUT, w=SCREEN_W, h=SCREEN_H))
                f.write(self.extra_config)
            env = dict(os.environ)
            for key in ["WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK", "I3SOCK",
                        "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "SESSION_MANAGER",
                        "WAYLAND_SOCKET"]:
                env.pop(key, None)
            env.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.work, NO_AT_BRIDGE="1")
            self._start_bus(env)
            env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                       WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS="1")
            self.log = open(os.path.join(self.work, self.name + ".log"), "w")
            # unshare runs sway in its own process: the pid is sway's.
            self.sway = subprocess.Popen(NAMESPACE + ["sway", "-c", self.config], env=env,
                                         stdout=self.log, stderr=subprocess.STDOUT)
            self.procs.append(self.sway)
            self.socket_path = os.path.join(self.runtime,
                                            "sway-ipc.1000.%d.sock" % self.sway.pid)
            self.ipc = wait_for(self._connect, timeout, self._why("sway's IPC socket"))
            wayland = wait_for(self._wayland_socket, timeout, self._why("sway's Wayland socket"))
            self.xwayland_pid, display = wait_for(self._xwayland, timeout,
                                                  self._why("sway's XWayland"))
            for key in ["WLR_BACKENDS", "WLR_LIBINPUT_NO_DEVICES", "WLR_RENDERER",
                        "WLR_HEADLESS_OUTPUTS"]:
                env.pop(key)
            env.update(WAYLAND_DISPLAY=wayland, SWAYSOCK=self.socket_path, DISPLAY=display)
            self.env = env
            wait_for(self._x_answers, timeout, self._why("XWayland answering"))
        except BaseException:
            self.stop()
            raise
        return self

    def _why(self, what):
        return lambda: "%s (sway %s; its log: %s)" % (
            what, "running" if self.sway and self.sway.poll() is None else "ended",
            self._log_tail())

    def _log_tail(self):
        try:
            with open(os.path.join(self.work, self.name + ".log")) as f:
                return " | ".join(f.read().splitlines()[-5:])
        except OSError:
            return "-"

    def _start_bus(self, env):
        r, w = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                "--print-address=%d" % w], pass_fds=[w], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(bus)
        os.close(w)
        try:
            env["DBUS_SESSION_BUS_ADDRESS"] = read_line(r, 30, "the session bus's address")
        finally:
            os.close(r)

    def _connect(self):
        if self.sway.poll() is not None:
            raise AssertionError("sway ended (status %s): %s" % (self.sway.returncode,
                                                                  self._log_tail()))
        if not os.path.exists(self.socket_path):
            return None
        try:
            return Ipc(self.socket_path)
        except OSError:
            return None

    def _wayland_socket(self):
        names = [n for n in os.listdir(self.runtime)
                 if n.startswith("wayland-") and not n.endswith(".lock")]
        return names[0] if len(names) == 1 else None

    def _xwayland(self):
        """XWayland's pid and display, once it is our child (sway forks it twice)."""
        for pid, argv in children_of(os.getpid()).items():
            if argv and os.path.basename(argv[0]) == "Xwayland" and len(argv) > 1 \
                    and argv[1].startswith(":"):
                return pid, argv[1]
        return None

    def _x_answers(self):
        from Xlib import display as xdisplay, error as xerror
        try:
            xdisplay.Display(self.env["DISPLAY"]).close()
            return True
        except (xerror.DisplayError, OSError, ConnectionError):
            return False

    def stop(self):
        if self.vpointer is not None:
            try:
                self.vpointer.close()
            except Exception:
                pass
            self.vpointer = None
        if self.x is not None:
            try:
                self.x.close()
            except Exception:
                pass
            self.x = None
        if self.ipc:
            self.ipc.close()
            self.ipc = None
        for p in reversed(self.procs):
            stop_process(p)
        self.procs = []
        # What sway forked is ours now: XWayland ends with sway's Wayland socket; if it has not
        # within the deadline, it is stopped by its pid.
        orphans = [self.xwayland_pid] if self.xwayland_pid else []
        for pid in orphans:
            try:
                wait_for(lambda: not alive(pid), 10, "XWayland ending with sway")
            except AssertionError:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            reap(pid)
        self.xwayland_pid = None
        # Orphans of our clients that ended (a terminal's child) are ours to reap.
        for pid in children_of(os.getpid()):
            if not alive(pid):
                reap(pid)
        if getattr(self, "log", None):
            self.log.close()
            self.log = None
        if getattr(self, "runtime", None):
            shutil.rmtree(self.runtime, ignore_errors=True)
            self.runtime = None

    # --- Clients ---

    def foot(self, title="foot", app_id="foot", floating=None, timeout=30):
        """A native Wayland window (foot, running `cat`, so no shell's start-up files are
        read), once sway has it; its process and its con. floating: (x, y, w, h) of its frame
        to float it there, None to leave it tiled."""
        command = ["foot", "--title", title, "--override", "colors.background=ffffff"]
        if floating:
            w, h = self._content(floating)
            command += ["--app-id", "floating-" + app_id, "--window-size-pixels=%dx%d" % (w, h)]
        else:
            command += ["--app-id", app_id]
        proc = self.spawn(command + ["cat"])
        con = wait_for(lambda: self.con_of_pid(proc.pid), timeout,
                       lambda: "foot's window (%s)" % ("running" if proc.poll() is None
                                                       else "ended: %s" % proc.returncode))
        return proc, self._placed_con(con, floating)

    def x11_window(self, title="X", floating=None, timeout=30):
        """An X11 window on XWayland, made on the session's own X connection (so the test sees
        what it gets and it keeps the size asked for); the window and its con. floating as for
        foot()."""
        from Xlib import X, Xutil
        d = self.x11()
        screen = d.screen()
        w, h = self._content(floating) if floating else (400, 300)
        win = screen.root.create_window(0, 0, w, h, 0, screen.root_depth, X.InputOutput,
                                        X.CopyFromParent, background_pixel=screen.white_pixel,
                                        event_mask=X.ButtonPressMask | X.StructureNotifyMask)
        win.set_wm_name(title)
        win.set_wm_class(title.lower(), "ZorbelinTestFloating" if floating else "ZorbelinTest")
        win.set_wm_normal_hints(flags=Xutil.PSize, width=w, height=h)
        win.map()
        d.sync()
        con = wait_for(lambda: next((n for n in views(self.tree()) if n.get("window") == win.id),
                                    None), timeout, "the X11 window %r managed" % title)
        return win, self._placed_con(con, floating)

    @staticmethod
    def _content(floating):
        return floating[2] - 2 * BORDER, floating[3] - TITLE_H - BORDER

    def x11(self):
        """The session's own connection to its XWayland, opened on first use."""
        from Xlib import display as xdisplay
        if self.x is None:
            self.x = xdisplay.Display(self.env["DISPLAY"])
        return self.x

    def _placed_con(self, con, floating, timeout=10):
        if not floating:
            return con
        x, y, w, h = floating
        # Floating already at the size asked (the client's own): only moved.
        con = wait_for(lambda: self._floating_sized(con["id"], w, h), timeout,
                       lambda: "con %d floating, its frame %d x %d (its frame: %s)"
                       % (con["id"], w, h, self.frame(con["id"])))
        self.ipc.command("[con_id=%d] move position %d %d" % (con["id"], x, y))
        return wait_for(lambda: self._floating_at(con["id"], floating), timeout,
                        lambda: "con %d floating at %s (its frame: %s)"
                        % (con["id"], floating, self.frame(con["id"])))

    def _floating_sized(self, con_id, w, h):
        con = self.con(con_id)
        if not con or con["type"] != "floating_con":
            return None
        f = frame_of(con)
        return con if [f[2] - f[0], f[3] - f[1]] == [w, h] else None

    def _floating_at(self, con_id, place):
        con = self.con(con_id)
        if not con or con["type"] != "floating_con":
            return None
        f = frame_of(con)
        return con if [f[0], f[1], f[2] - f[0], f[3] - f[1]] == list(place) else None

    # --- The tree ---

    def tree(self):
        return self.ipc.tree()

    def con(self, con_id):
        return next((n for n in walk(self.tree()) if n["id"] == con_id), None)

    def con_of_pid(self, pid):
        return next((n for n in views(self.tree()) if n["pid"] == pid), None)

    def focused(self):
        """The node that has the focus: a con, or a workspace when an empty one is shown."""
        return next((n for n in walk(self.tree()) if n.get("focused")), None)

    def frame(self, con_id):
        con = self.con(con_id)
        return frame_of(con) if con else None

    def command(self, text):
        return self.ipc.command(text)

    def focus(self, con_id):
        self.command("[con_id=%d] focus" % con_id)
        wait_for(lambda: (self.focused() or {}).get("id") == con_id, 10,
                 "con %d focused" % con_id)

    def activate(self, con_id, at=None, timeout=20):
        """Gives a con the focus as a user would: a click on it, by default on its lower right
        part; clicked again while the focus has not moved (a click as a window maps may be
        lost)."""
        deadline = time.monotonic() + timeout
        while True:
            f = wait_for(lambda: self.frame(con_id), 10, "con %d's frame" % con_id)
            point = at or ((f[0] + 3 * f[2]) // 4, (f[1] + 3 * f[3]) // 4)
            self.click(*point)
            try:
                wait_for(lambda: (self.focused() or {}).get("id") == con_id, 2,
                         "con %d focused" % con_id)
                return
            except AssertionError:
                if time.monotonic() > deadline:
                    raise AssertionError("con %d not focused after clicks at %s (focused: %s)"
                                         % (con_id, point, (self.focused() or {}).get("id")))

    def move(self, con_id, x, y):
        """Moves a floating con's frame (its title bar included) to x, y."""
        self.command("[con_id=%d] move position %d %d" % (con_id, x, y))
        wait_for(lambda: (self.frame(con_id) or [None])[:2] == [x, y], 10,
                 "con %d moved to %d, %d" % (con_id, x, y))

    def empty_workspace(self, name="9"):
        """Shows an empty workspace: the focus is on the workspace itself."""
        self.command("workspace %s" % name)
        wait_for(lambda: (self.focused() or {}).get("type") == "workspace"
                 and self.focused().get("name") == name, 10, "the empty workspace " + name)

    # --- The user's pointer ---

    def pointer(self):
        """The session's one virtual pointer, made on first use and kept: a pointer that goes
        away takes the pointer focus with it."""
        if self.vpointer is None:
            from virtual_pointer import VirtualPointer
            self.vpointer = VirtualPointer(self.runtime, self.env["WAYLAND_DISPLAY"], SCREEN_W,
                                           SCREEN_H)
        return self.vpointer

    def pointer_to(self, x, y):
        self.pointer().move_to(x, y)
        self.pointer_at = (x, y)

    def cursor_area(self):
        """Where the pointer's image (and its shadow, around the hot spot) lies on screenshots:
        x, y, w, h; None before the pointer was moved."""
        p = getattr(self, "pointer_at", None)
        return (p[0] - 8, p[1] - 8, 40, 40) if p else None

    def press(self, button=1):
        self.pointer().button(button, True)

    def release(self, button=1):
        self.pointer().button(button, False)

    def click(self, x, y, button=1):
        self.pointer_to(x, y)
        self.press(button)
        self.release(button)

    def pointer_onto_x11(self, x, y, timeout=10):
        """Moves the pointer onto an XWayland window at (x, y) and waits until XWayland has
        it there: a press that comes sooner can go to where XWayland had the pointer before
        (seen as presses on the picture that the program never got)."""
        root = self.x11().screen().root
        self.pointer_to(x, y)

        def there():
            p = root.query_pointer()
            if (p.root_x, p.root_y) == (x, y):
                return True
            # Moved off and back: XWayland hears of the pointer when it moves over its window.
            self.pointer_to(x + 1, y)
            self.pointer_to(x, y)
            return False

        wait_for(there, timeout, "XWayland's pointer at %d, %d" % (x, y))

    def click_x11(self, x, y, button=1):
        """A click on an XWayland window (see pointer_onto_x11)."""
        self.pointer_onto_x11(x, y)
        self.press(button)
        self.release(button)

    def key(self, name):
        """A key pressed and released on the focused window (wtype's virtual keyboard)."""
        subprocess.run(["wtype", "-k", name], env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    # --- The screen ---

    def screenshot(self, path=None):
        """The whole output as grim sees it, as an RGB image; saved at path if one is given."""
        from PIL import Image
        out = path or os.path.join(self.work, self.name + "-screenshot.png")
        subprocess.run(["grim", "-o", OUTPUT, out], env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        with Image.open(out) as img:
            return img.convert("RGB")


# --- The native program in the session ---


def require_program():
    skip_unless(os.path.exists(program()), program() + " is not built")
    require_sway()


def x11harness():
    """What the X11 tests know of the sample character (its settings, frames and outline)."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "x11"))
    import x11harness as xh
    xh.Paths.source, xh.Paths.build, xh.Paths.work = Paths.source, Paths.build, Paths.work
    return xh


class ProgramCase(unittest.TestCase):
    """A sway session of our own, a copy of the sample character and the program started in
    it, with the sample's offsets and frame 1's outline."""

    extra_config = ""

    def setUp(self):
        self.work = os.path.join(Paths.work, self.id().split(".")[-1])
        if os.path.exists(self.work):
            shutil.rmtree(self.work)
        os.makedirs(self.work)
        self.session = SwaySession(self.work, self.extra_config).start()
        self.addCleanup(self.session.stop)
        self.proc = None
        xh = x11harness()
        values = xh.sample_settings()
        self.xposi = int(values[("WND_POSI", "XPOSI")])
        self.yposi = int(values[("WND_POSI", "YPOSI")])
        self.frame1 = xh.sample_frame(1)
        self.shape = xh.shape_of(self.frame1)
        self.frames = [xh.sample_frame(n)
                       for n in range(1, int(values[("ANI_INFO", "PATCNT")]) + 1)]

    def tearDown(self):
        stop_process(self.proc)
        screenshot_if_failed(self, self.session.screenshot,
                             os.path.join(Paths.work, self.id() + ".png"))

    def character(self, name="sample", settings=None):
        """A copy of the sample character; `settings` maps lines of its ZORBELIN.INI to the
        lines that replace them ("ANIME=1": "ANIME=0")."""
        folder = os.path.join(self.work, name)
        shutil.copytree(os.path.join(Paths.source, "sample"), folder)
        if settings:
            path = os.path.join(folder, "ZORBELIN.INI")
            with open(path, encoding="ascii") as f:
                text = f.read()
            for old, new in settings.items():
                if old not in text:
                    raise AssertionError("no %r in the sample's settings" % old)
                text = text.replace(old, new)
            with open(path, "w", encoding="ascii", newline="\r\n") as f:
                f.write(text)
        return folder

    def start(self, folder=None, env=None):
        self.log_path = os.path.join(self.work, "program.log")
        log = open(self.log_path, "w")
        self.addCleanup(log.close)
        # libwayland writes the program's requests to its own compositor to the log: where
        # the picture is asked to go off the screen, that is the one witness.
        env = dict(env or self.session.env, WAYLAND_DEBUG="client")
        self.proc = subprocess.Popen([program()], cwd=folder or self.character(), env=env,
                                     stdout=log, stderr=subprocess.STDOUT)
        return self.proc

    def log(self):
        """What the program wrote, without libwayland's record of its requests and events."""
        with open(self.log_path, errors="replace") as f:
            return "".join(line for line in f if not WAYLAND_DEBUG_LINE.match(line))

    # The program's windows on XWayland: the menu, the boxes, and the picture's X window, which
    # the overlay surface stands in for and which is never shown.

    def x11_windows(self):
        """The program's windows on XWayland (class zorbelin): id, name, mapped, override."""
        from Xlib import X, error as xerror
        d = self.session.x11()
        found = []
        for w in d.screen().root.query_tree().children:
            try:
                cls = w.get_wm_class()
                if not cls or cls[0] != "zorbelin":
                    continue
                attrs = w.get_attributes()
                name = w.get_full_property(d.intern_atom("_NET_WM_NAME"),
                                           d.intern_atom("UTF8_STRING"))
                found.append({"id": w.id, "name": name.value.decode() if name else "",
                              "mapped": attrs.map_state == X.IsViewable,
                              "override": bool(attrs.override_redirect)})
            except xerror.XError:
                pass
        return found

    # The picture: the program's layer-shell overlay surface. Where it shows on the screen, a
    # screenshot tells; where it lies off the screen (parked, hidden) nothing shows, and the
    # place the program last asked the compositor for (its requests, which libwayland writes to
    # the log with WAYLAND_DEBUG) is all there is to go by.

    def asked(self):
        """The overlay surface as the program last asked for it: [left, top] and whether a
        frame is attached; None before it has a layer surface."""
        layer = surface = None
        place, attached = None, False
        with open(self.log_path, errors="replace") as f:
            for line in f:
                if "-> " not in line:
                    continue
                request = line.split("-> ", 1)[1]
                if ".get_layer_surface(" in request:
                    # get_layer_surface(new id zwlr_layer_surface_v1@N, wl_surface@M, ...)
                    args = request.split("(", 1)[1].split(",")
                    layer = args[0].split()[-1]
                    surface = args[1].strip()
                    place, attached = None, False
                elif layer and request.startswith(layer + ".set_margin("):
                    top, _, _, left = request.split("(", 1)[1].split(")")[0].split(",")
                    place = [int(left), int(top)]
                elif surface and request.startswith(surface + ".attach("):
                    attached = not request.split("(", 1)[1].startswith("nil")
        return {"place": place, "shown": attached} if place else None

    def presses_heard(self):
        """Presses the compositor sent the picture's surface (libwayland's record of them)."""
        with open(self.log_path, errors="replace") as f:
            return sum(1 for line in f
                       if "-> " not in line and ".button(" in line and line.rstrip().endswith(", 1)"))

    def press_picture(self, button=1, timeout=20):
        """Presses a button with the pointer on the picture, once the program has heard it: the
        first press after the pointer reached the surface is now and then not delivered (the
        surface had had the pointer's enter); a user presses again."""
        s = self.session
        deadline = time.monotonic() + timeout
        while True:
            before = self.presses_heard()
            s.press(button)
            try:
                wait_for(lambda: self.presses_heard() > before, 2, "the press heard")
                return
            except AssertionError:
                s.release(button)
                if time.monotonic() > deadline:
                    raise

    def shows_at(self, place, shot=None):
        """Whether one of the character's frames shows exactly through frame 1's outline at
        place, as far as it lies on the screen (the pointer's image let off)."""
        shot = shot or self.session.screenshot()
        area = self.session.cursor_area()
        return any(not picture_mismatches(shot, f, self.shape, place, let_off=area)
                   for f in self.frames)

    def place(self):
        """Where the picture is: the place asked for, once the screen shows it there; None while
        it does not (or before it is shown)."""
        a = self.asked()
        if not a or not a["shown"]:
            return None
        return a["place"] if self.shows_at(a["place"]) else None

    def picture(self):
        return self.place()

    def wait_picture(self):
        """Waits for the picture shown; its place."""
        return wait_for(self.picture, 30, lambda: "the picture shown (asked: %s)" % self.asked())

    def corner(self, con_id):
        f = self.session.frame(con_id)
        return [f[2] - self.xposi, f[1] - self.yposi]

    def wait_place(self, place, what, timeout=10):
        wait_for(lambda: self.place() == list(place), timeout,
                 lambda: "%s at %s (at the deadline: asked %s, shown there %s, focused %s)"
                 % (what, place, self.asked(), self.place() is not None,
                    (self.session.focused() or {}).get("id")))

    def shape_point(self, below=0):
        """A pixel of frame 1's outline, at least `below` rows down, nearest the middle."""
        w, h = self.frame1.size
        return min((p for p in self.shape if p[1] >= below),
                   key=lambda p: abs(p[0] - w // 2) + abs(p[1] - h // 2))

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end")


def main():
    argv = parse_args()
    require_program()
    unittest.main(argv=argv, verbosity=2)
