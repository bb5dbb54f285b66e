"""A headless GNOME Shell session of the test's own, for the tests that run the native program on
GNOME.

The shell runs on a virtual monitor under its own session bus and a private system bus, with HOME
and the XDG folders inside the test's work folder, set before the buses start so that nothing is
written to the real home. The buses activate no services (an empty service folder), GSettings
keeps its values in a key file of the test's home, and GIO uses no GVfs: every process of the
session is then the shell, its children (XWayland, the input method) or a process the test
starts, and stop() ends exactly those, by process id.

The program's extension is installed in the test home's extensions folder and enabled before the
shell starts. So is a second, test-only extension that turns on the shell's unsafe mode, which
the test's Eval and Screenshot calls need; a user's shell never gets it.

Pointer moves and clicks go through one Clutter virtual pointer, made in the shell through Eval
and kept for the whole run: it reaches native Wayland windows and XWayland's alike. It moves by
relative motions, as a mouse does.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import dbus

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xserver import read_line, wait_for  # noqa: E402
import testrun  # noqa: E402
from testrun import (Paths, program, sample_settings, screenshot_if_failed,  # noqa: E402,F401
                     skip_unless, stop_process)

SCREEN_W, SCREEN_H = 1280, 800
EXTENSION_UUID = "zorbelin@zorbelin.org"
UNSAFE_UUID = "zorbelin-test-unsafe@zorbelin.org"
SHELL_NAME = "org.gnome.Shell"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir={runtime}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

UNSAFE_METADATA = {
    "uuid": UNSAFE_UUID,
    "name": "Unsafe mode for tests",
    "description": "Lets a test's Eval and Screenshot calls through.",
    "shell-version": ["43", "44", "45"],
}
UNSAFE_JS = """function init() {}
function enable() { global.context.unsafe_mode = true; }
function disable() { global.context.unsafe_mode = false; }
"""



def parse_args():
    argv = testrun.parse_args("compositor", "gnome")
    skip_unless(Paths.compositor == "gnome", "these tests are for GNOME Shell")
    return argv


def require_tools(*tools):
    for tool in ("gnome-shell", "dbus-daemon") + tools:
        skip_unless(shutil.which(tool) is not None, tool + " is not installed")





def children_of(pid):
    """The live processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
        if int(fields[1]) == pid and fields[0] != "Z":
            found.append(int(entry))
    return found


def descendants_of(pid):
    found = []
    for child in children_of(pid):
        found.append(child)
        found += descendants_of(child)
    return found


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def end_pids(pids, timeout=10):
    """Ends processes that ours started (and did not end with them), by pid."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + timeout
    for pid in pids:
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.02)
        if alive(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


class StartStalled(AssertionError):
    pass


class GnomeSession(testrun.Processes):
    """GNOME Shell headless with XWayland, its buses and the test's clients."""

    def __init__(self, work, source_dir, extension=True, enable=True):
        self.work = os.path.abspath(work)
        self.source_dir = source_dir
        self.extension = extension  # installed in the test home
        self.enable = enable  # and enabled before the shell starts
        self.procs = []
        self.env = None
        self.bus = None
        self.display = None
        self.shell = None
        self.shell_log = None
        self.runtime = None
        self.x_displays = []
        self.log_path = os.path.join(self.work, "gnome-shell.log")

    # --- Starting and stopping ---

    def _folders(self):
        if os.path.exists(self.work):
            shutil.rmtree(self.work)
        self.home = os.path.join(self.work, "home")
        services = os.path.join(self.work, "services")
        for folder in [self.home, services]:
            os.makedirs(folder)
        # Sockets' paths are short (108 bytes): the runtime folder, which holds the buses' and
        # the shell's, lies in /tmp.
        self.runtime = tempfile.mkdtemp(prefix="zorbelin-gnome-")
        self.bus_config = os.path.join(self.work, "bus.conf")
        with open(self.bus_config, "w") as f:
            f.write(BUS_CONFIG.format(runtime=self.runtime, services=services))
        extensions = os.path.join(self.home, ".local", "share", "gnome-shell", "extensions")
        unsafe = os.path.join(extensions, UNSAFE_UUID)
        os.makedirs(unsafe)
        with open(os.path.join(unsafe, "metadata.json"), "w") as f:
            json.dump(UNSAFE_METADATA, f)
        with open(os.path.join(unsafe, "extension.js"), "w") as f:
            f.write(UNSAFE_JS)
        enabled = [UNSAFE_UUID]
        if self.extension:
            shutil.copytree(os.path.join(self.source_dir, "packaging", "gnome-shell",
                                         EXTENSION_UUID),
                            os.path.join(extensions, EXTENSION_UUID))
            if self.enable:
                enabled.append(EXTENSION_UUID)
        settings = os.path.join(self.home, ".config", "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            # No hot corner: the virtual pointer passing the top-left corner would open the
            # overview.
            f.write("[org/gnome/shell]\nenabled-extensions=%s\n"
                    "welcome-dialog-last-shown-version='999'\n"
                    "[org/gnome/desktop/interface]\nenable-hot-corners=false\n" % repr(enabled))

    def _start_bus(self, env):
        r, w = os.pipe()
        proc = subprocess.Popen(["dbus-daemon", "--config-file=" + self.bus_config, "--nofork",
                                 "--nopidfile", "--print-address=%d" % w], pass_fds=[w],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(proc)
        os.close(w)
        try:
            return read_line(r, 30, "a bus's address")
        finally:
            os.close(r)

    def start(self):
        """Starts the session. On a loaded machine the shell has now and then stopped short
        while starting (its log ends before the start-up is over): such a start is ended and
        made once more, its log kept beside the next one. A start that fails ends whatever it
        had started."""
        try:
            return self._start()
        except StartStalled as stalled:
            failed_log = os.path.join(os.path.dirname(self.work),
                                      os.path.basename(self.work) + ".stalled-start.log")
            shutil.copy(self.log_path, failed_log)
            self.stop()
            print("the shell's start stalled (%s); its log: %s; starting again"
                  % (stalled, failed_log), file=sys.stderr)
        except BaseException:
            self.stop()
            raise
        try:
            return self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        self._folders()
        env = dict(os.environ)
        for key in ["WAYLAND_DISPLAY", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SWAYSOCK",
                    "I3SOCK", "QT_QPA_PLATFORM", "SESSION_MANAGER", "XAUTHORITY"]:
            env.pop(key, None)
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_STATE_HOME=os.path.join(self.home, ".local", "state"),
                   GSETTINGS_BACKEND="keyfile", GIO_USE_VFS="local",
                   GIO_USE_VOLUME_MONITOR="unix", NO_AT_BRIDGE="1", GTK_A11Y="none",
                   XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME")
        env["DBUS_SYSTEM_BUS_ADDRESS"] = self._start_bus(env)
        env["DBUS_SESSION_BUS_ADDRESS"] = self._start_bus(env)
        self.wayland_name = "wayland-zt"
        self.shell_log = open(self.log_path, "w")
        self.shell = subprocess.Popen(
            ["gnome-shell", "--headless", "--wayland", "--virtual-monitor",
             "%dx%d" % (SCREEN_W, SCREEN_H), "--wayland-display", self.wayland_name],
            env=env, stdout=self.shell_log, stderr=subprocess.STDOUT)
        self.procs.append(self.shell)
        self.bus = dbus.bus.BusConnection(env["DBUS_SESSION_BUS_ADDRESS"])
        try:
            wait_for(lambda: self.bus.name_has_owner(SHELL_NAME) or self._shell_died(), 60,
                     "GNOME Shell on the bus")
            wait_for(self._eval_works, 60, "the shell's Eval (unsafe mode)")
            # The shell starts in the overview, once its start-up animation is over; the tests
            # want the desktop.
            wait_for(lambda: self.eval("!Main.layoutManager._startingUp"), 60,
                     "the shell started")
        except AssertionError as e:
            if self.shell.poll() is None:
                raise StartStalled(str(e))
            raise
        self.eval("Main.overview.hide(); true")
        # No banners over the windows the tests look at (the shell's own notices at start).
        self.eval("Main.messageTray.bannerBlocked = true; "
                  "Main.messageTray.getSources().forEach(s => s.destroy()); true")
        wait_for(lambda: self.eval("!Main.overview.visible && !Main.overview.animationInProgress"),
                 30, "the overview left")
        self.display = wait_for(lambda: self.eval("GLib.getenv('DISPLAY')"), 30,
                                "XWayland's display")
        # The first key of a new virtual keyboard goes to set up its key map and reaches no
        # window: the keyboard is made, and used once, before any test needs it.
        self.key("Shift_L")
        # The pointer where no test puts a window.
        self.pointer_to(SCREEN_W - 10, SCREEN_H - 10)
        env["DISPLAY"] = self.display
        env["XAUTHORITY"] = self.eval("GLib.getenv('XAUTHORITY')")
        env["WAYLAND_DISPLAY"] = self.wayland_name
        self.env = env
        return self

    def _shell_died(self):
        if self.shell.poll() is not None:
            raise AssertionError("gnome-shell ended with status %s; see %s"
                                 % (self.shell.returncode, self.log_path))
        return False

    def _eval_works(self):
        self._shell_died()
        try:
            ok, _ = self._shell_call("Eval", "true")
            return bool(ok)
        except dbus.exceptions.DBusException:
            return False

    def stop(self):
        """Ends the clients, the shell and the buses, and whatever the shell started that
        outlived it (the input method's processes), all by pid."""
        for d in self.x_displays:
            try:
                d.close()
            except Exception:
                pass
        self.x_displays = []
        leftovers = []
        if self.shell is not None and self.shell.poll() is None:
            leftovers = descendants_of(self.shell.pid)
        for p in reversed(self.procs):
            stop_process(p)
            for pipe in (p.stdin, p.stdout):
                if pipe:
                    pipe.close()
        self.procs = []
        end_pids([pid for pid in leftovers if alive(pid)])
        if self.bus is not None:
            self.bus.close()
            self.bus = None
        if self.shell_log:
            self.shell_log.close()
            self.shell_log = None
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)
            self.runtime = None

    # --- Asking the shell ---

    def _shell_call(self, method, *args):
        obj = self.bus.get_object(SHELL_NAME, "/org/gnome/Shell")
        return obj.get_dbus_method(method, "org.gnome.Shell")(*args, timeout=30)

    def eval(self, js):
        """Runs JavaScript in the shell; the value of its last expression, through JSON."""
        ok, text = self._shell_call("Eval", js)
        if not ok:
            raise AssertionError("Eval failed: %s\n%s" % (text, js))
        return json.loads(str(text)) if text else None

    def screenshot(self, path):
        """The whole screen as the shell draws it, into a PNG file."""
        obj = self.bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
        ok, used = obj.get_dbus_method("Screenshot", "org.gnome.Shell.Screenshot")(
            False, False, path, timeout=30)
        if not ok:
            raise AssertionError("no screenshot")
        return str(used)

    def screen(self):
        """The screenshot as a Pillow image in RGB."""
        from PIL import Image
        path = os.path.join(self.work, "screen.png")
        self.screenshot(path)
        return Image.open(path).convert("RGB")

    def windows(self):
        """The shell's windows: Meta id, title, app id (or X class), pid, X id for XWayland's
        (0 for native ones), frame rectangle (left, top, right, bottom), focused, and whether
        the shell shows it (drawn, so that it takes clicks)."""
        return self.eval("""(() => {
            const focus = global.display.get_focus_window();
            return global.get_window_actors().map(a => {
                const w = a.meta_window;
                const r = w.get_frame_rect();
                const x11 = w.get_client_type() === Meta.WindowClientType.X11;
                return {id: w.get_id(), title: w.get_title(), app: w.get_wm_class(),
                        pid: w.get_pid(), xid: x11 ? parseInt(w.get_description(), 16) : 0,
                        frame: [r.x, r.y, r.x + r.width, r.y + r.height],
                        focused: w === focus, type: w.get_window_type(),
                        shown: a.visible && a.get_first_child() !== null &&
                            w.get_buffer_rect().width > 0};
            });
        })()""")

    def window(self, title):
        for w in self.windows():
            if w["title"] == title:
                return w
        return None

    def wait_window(self, title, timeout=30):
        return wait_for(lambda: self.window(title), timeout, "a window titled " + title)

    def focused(self):
        for w in self.windows():
            if w["focused"]:
                return w
        return None

    def _find(self, meta_id):
        return "global.get_window_actors().map(a => a.meta_window).find(w => w.get_id() == %d)" \
            % meta_id

    def activate(self, meta_id):
        self.eval("(() => { const w = %s; w.activate(global.get_current_time()); "
                  "return true; })()" % self._find(meta_id))
        wait_for(lambda: (self.focused() or {}).get("id") == meta_id, 10,
                 "window %d focused" % meta_id)

    def move_frame(self, meta_id, x, y):
        self.eval("(() => { const w = %s; w.move_frame(true, %d, %d); return true; })()"
                  % (self._find(meta_id), x, y))

    def focus_nothing(self):
        """The focus taken from every window, as a click on the empty desktop does."""
        self.eval("global.display.unset_input_focus(global.get_current_time()); true")
        wait_for(lambda: self.focused() is None, 10, "no window focused")

    # --- Acting as the user: one virtual pointer for the whole run ---

    def _pointer(self, body):
        self.eval("""(() => {
            if (!global.__ztPointer) {
                const Clutter = imports.gi.Clutter;
                const seat = Clutter.get_default_backend().get_default_seat();
                global.__ztPointer =
                    seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
            }
            const Clutter = imports.gi.Clutter;
            const p = global.__ztPointer;
            const t = GLib.get_monotonic_time();
            %s;
            return true;
        })()""" % body)

    def pointer_to(self, x, y, over=None):
        """Moves the pointer as a mouse does, by its motion from where it is: clients that
        follow the pointer's own motions while a button is held (relative-pointer) see them.
        With `over` (a window's Meta id, or 0 for none), until the shell has the pointer over
        that window: a window just moved or shown takes the pointer only once the shell has
        laid it out, at its next frame; before that a press goes to what was there."""
        at = self.pointer()
        self._pointer("p.notify_relative_motion(t, %d, %d)" % (x - at[0], y - at[1]))
        wait_for(lambda: self.pointer() == [x, y], 10, "the pointer at %d, %d" % (x, y))
        if over is not None:
            wait_for(lambda: self.pointer_over() == over, 10,
                     lambda: "the pointer at %d, %d over window %d (at the deadline: over %s)"
                     % (x, y, over, self.pointer_over()))

    def pointer_over(self):
        """The window the pointer is over as the shell's input has it (the actor it picked for
        the pointer, which presses go to): its Meta id, 0 for none (the background, the top
        bar)."""
        return self.eval("""(() => {
            const seat = imports.gi.Clutter.get_default_backend().get_default_seat();
            let a = global.stage.get_device_actor(seat.get_pointer(), null);
            while (a && !(a instanceof Meta.WindowActor))
                a = a.get_parent();
            return a && a.meta_window ? a.meta_window.get_id() : 0;
        })()""")

    def press(self, button=1):
        self._pointer("p.notify_button(t, %d, Clutter.ButtonState.PRESSED)" % button)

    def release(self, button=1):
        self._pointer("p.notify_button(t, %d, Clutter.ButtonState.RELEASED)" % button)

    def click(self, x, y, button=1, over=None):
        self.pointer_to(x, y, over)
        self.press(button)
        self.release(button)

    def key(self, keysym):
        """A key pressed and released on one virtual keyboard, by its Clutter key symbol name
        (Return, Escape)."""
        self.eval("""(() => {
            const Clutter = imports.gi.Clutter;
            if (!global.__ztKeyboard) {
                const seat = Clutter.get_default_backend().get_default_seat();
                global.__ztKeyboard =
                    seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
            }
            const k = global.__ztKeyboard;
            const t = GLib.get_monotonic_time();
            k.notify_keyval(t, Clutter.KEY_%s, Clutter.KeyState.PRESSED);
            k.notify_keyval(t, Clutter.KEY_%s, Clutter.KeyState.RELEASED);
            return true;
        })()""" % (keysym, keysym))

    def pointer(self):
        return self.eval("global.get_pointer().slice(0, 2)")

    # --- Clients ---

    def foot(self, title, columns=60, rows=15):
        """A native Wayland terminal, waiting for its window; (process, window)."""
        env = dict(self.env)
        env.pop("DISPLAY", None)
        proc = self.spawn(["foot", "--title", title, "--app-id", "zorbelin.test.foot",
                           "--window-size-chars", "%dx%d" % (columns, rows),
                           "-o", "locked-title=yes", "sleep", "infinity"], env=env)
        self.wait_window(title)
        wait_for(lambda: self.window(title)["frame"][2] > self.window(title)["frame"][0], 10,
                 title + " sized")
        return proc, self.window(title)

    def picture_actor(self, pid):
        """The shell's actor of the process's picture toplevel (application id
        org.zorbelin.Zorbelin.Picture): the window's id, where its frame shows (the actor's
        place less the buffer's margins), whether it shows and whether it has been drawn."""
        return self.eval("""(() => {
            const a = global.get_window_actors().find(a =>
                a.meta_window.get_wm_class() === 'org.zorbelin.Zorbelin.Picture' &&
                a.meta_window.get_pid() === %d);
            if (!a)
                return null;
            const w = a.meta_window;
            const f = w.get_frame_rect(), b = w.get_buffer_rect();
            return {id: w.get_id(), place: [a.x - (b.x - f.x), a.y - (b.y - f.y)],
                    visible: a.visible, drawn: b.width > 0 && b.height > 0};
        })()""" % pid)

    def picture_standin(self, as_pid=0, place_first=None):
        """The stand-in picture (picture_standin.py), shown; it answers on its lines(). With
        place_first (x, y), it asks for that place, shown, before it makes its window."""
        return PictureStandin(self, as_pid, place_first)

    def x11_window(self, title, x, y, w, h, desktop=False):
        """A white X11 window of the test's own on XWayland, mapped; (Xlib display, window,
        shell's window). With `desktop`, of the desktop type, as a file manager's desktop."""
        from Xlib import X, Xatom, Xutil, display as xdisplay
        os.environ["XAUTHORITY"] = self.env["XAUTHORITY"]
        d = xdisplay.Display(self.display)
        self.x_displays.append(d)
        screen = d.screen()
        win = screen.root.create_window(x, y, w, h, 0, screen.root_depth, X.InputOutput,
                                        X.CopyFromParent, background_pixel=screen.white_pixel,
                                        event_mask=X.ButtonPressMask | X.StructureNotifyMask)
        win.set_wm_name(title)
        win.change_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"), 8,
                            title.encode("utf-8"))
        win.set_wm_class("ridden", "ZorbelinTest")
        win.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=x, y=y, width=w,
                                height=h)
        if desktop:
            win.change_property(d.intern_atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                                [d.intern_atom("_NET_WM_WINDOW_TYPE_DESKTOP")])
        win.map()
        d.sync()
        return d, win, self.wait_window(title)


# --- The program in the session ---


def sample_shape():
    """Frame 1's opaque pixels (not the key colour at (1, 1)), the top row left out, and its
    size."""
    from PIL import Image
    name = sample_settings()[("ANI_INFO", "PAT01")]
    frame = Image.open(os.path.join(Paths.source, "sample", "GRP", name)).convert("RGB")
    w, h = frame.size
    px = frame.load()
    key = px[1, 1]
    return {(x, y) for y in range(1, h) for x in range(w) if px[x, y] != key}, (w, h)


def main():
    argv = parse_args()
    skip_unless(os.path.exists(program()), program() + " is not built")
    require_tools("foot")
    unittest.main(argv=argv, verbosity=2)


class ProgramCase(unittest.TestCase):
    """A GNOME session of the test's own and the program on the sample character in it.
    Until the picture is a Wayland surface it is an XWayland override-redirect window, which
    the shell shows at its X place: the tests read that place from XWayland."""

    extension = True  # the program's extension installed
    enable = True  # and enabled

    def setUp(self):
        values = sample_settings()
        self.xposi = int(values[("WND_POSI", "XPOSI")])
        self.yposi = int(values[("WND_POSI", "YPOSI")])
        self.shape, self.size = sample_shape()
        name = ".".join(self.id().split(".")[-2:])
        self.session = GnomeSession(os.path.join(Paths.work, name), Paths.source,
                                    extension=self.extension, enable=self.enable).start()
        self.addCleanup(self.session.stop)
        self.proc = None
        self.x = None
        self.log_path = os.path.join(self.session.work, "zorbelin.log")

    def tearDown(self):
        screenshot_if_failed(self, self.session.screenshot,
                             os.path.join(self.session.work, "failed.png"))
        if self.proc is not None:
            self.session.end(self.proc)
        if self.x is not None:
            self.x.close()

    def start(self):
        from Xlib import display as xdisplay
        self.log = open(self.log_path, "w")
        self.addCleanup(self.log.close)
        self.proc = self.session.spawn([program()], log=self.log,
                                       cwd=os.path.join(Paths.source, "sample"))
        os.environ["XAUTHORITY"] = self.session.env["XAUTHORITY"]
        self.x = xdisplay.Display(self.session.display)
        self.pic = wait_for(self.picture, 30, "the picture window shown")
        if self.pic[0] == "surface":
            # The shell maps the toplevel a moment before the program's first place for it has
            # come; the extension keeps it out of sight until then.
            wait_for(lambda: (self.session.picture_actor(self.proc.pid) or {}).get("visible"),
                     30, lambda: "the picture shown where the program puts it (at the deadline: "
                     "%s)" % self.session.picture_actor(self.proc.pid))
        return self.proc

    def output(self):
        self.log.flush()
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def own_windows(self):
        """The program's top-level X windows: id, name, mapped, override-redirect."""
        from Xlib import X, error as xerror
        found = []
        for c in self.x.screen().root.query_tree().children:
            for w in [c] + list(self._children(c)):
                try:
                    cls = w.get_wm_class()
                    if not cls or cls[0] != "zorbelin":
                        continue
                    a = w.get_attributes()
                    found.append({"id": w.id, "name": w.get_wm_name(),
                                  "mapped": a.map_state == X.IsViewable,
                                  "override": bool(a.override_redirect)})
                except xerror.XError:
                    pass
        return found

    def _children(self, w):
        from Xlib import error as xerror
        try:
            return w.query_tree().children
        except xerror.XError:
            return []

    def picture(self):
        """The picture, as ("x", X id) while it is an XWayland override-redirect window, or as
        ("surface", the shell's id) when it is the program's own Wayland toplevel, which the
        shell shows where the extension put it; None while neither shows."""
        for w in self.own_windows():
            if w["name"] == "Zorbelin" and w["override"] and w["mapped"]:
                return ("x", w["id"])
        shown = self.session.picture_actor(self.proc.pid)
        if shown and shown["drawn"]:
            return ("surface", shown["id"])
        return None

    def menu(self):
        """The program's menu once the shell shows it (an XWayland window mapped a moment
        before the shell draws it takes no clicks yet)."""
        for w in self.own_windows():
            if w["override"] and w["mapped"] and ("x", w["id"]) != self.pic:
                shown = [v for v in self.session.windows() if v["xid"] == w["id"]]
                return w["id"] if shown and shown[0]["shown"] else None
        return None

    def shell_id(self, wid):
        """The shell's Meta id of the picture (given as self.pic[1]) or of one of the program's
        X windows (given by its X id)."""
        if self.pic and wid == self.pic[1] and self.pic[0] == "surface":
            return wid
        return next(w["id"] for w in self.session.windows() if w["xid"] == wid)

    def geometry(self, wid):
        g = self.x.create_resource_object("window", wid).get_geometry()
        return [g.x, g.y, g.width, g.height]

    def place(self):
        """Where the picture shows: its frame's top-left corner on the screen."""
        kind, wid = self.pic
        if kind == "x":
            return self.geometry(wid)[:2]
        shown = self.session.picture_actor(self.proc.pid)
        return shown["place"] if shown else None

    def geometry_of_picture(self):
        """The picture window's width and height, as it shows."""
        kind, wid = self.pic
        if kind == "x":
            return self.geometry(wid)[2:]
        return self.session.eval("""(() => {
            const w = global.get_window_actors().map(a => a.meta_window)
                .find(w => w.get_id() == %d);
            const r = w.get_frame_rect();
            return [r.width, r.height];
        })()""" % wid)

    def wait_hidden(self, what, timeout=10):
        """Until the picture is out of sight: at the hiding place, or, as the program's own
        toplevel, not shown by the shell at all."""
        def hidden():
            if self.place() == [-300, -300]:
                return True
            shown = self.pic[0] == "surface" and self.session.picture_actor(self.proc.pid)
            return bool(shown) and not shown["visible"]
        wait_for(hidden, timeout, lambda: "%s (at the deadline: at %s)" % (what, self.place()))

    def wait_place(self, place, what, timeout=10):
        wait_for(lambda: self.place() == list(place), timeout,
                 lambda: "%s at %s (at the deadline: at %s, focus %s)"
                 % (what, place, self.place(), self.session.focused()))

    def corner(self, title):
        """Where the picture belongs on the shell's window of that title: the frame's
        top-right corner less the offsets."""
        f = self.session.window(title)["frame"]
        return [f[2] - self.xposi, f[1] - self.yposi]

    def ride(self, title):
        self.session.activate(self.session.window(title)["id"])
        self.wait_place(self.corner(title), "the picture on " + title)

    def shape_point(self):
        """A pixel of the outline nearest the middle."""
        w, h = self.size
        return min(self.shape, key=lambda p: abs(p[0] - w // 2) + abs(p[1] - h // 2))

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end")


class PictureStandin:
    """A native toplevel with the picture's application id, of the test's own, that asks the
    extension to place it and tells the presses it gets."""

    TITLE = "picture stand-in"

    def __init__(self, session, as_pid=0, place_first=None):
        import threading
        env = dict(session.env)
        env.pop("DISPLAY", None)
        env["GDK_BACKEND"] = "wayland"
        command = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                "picture_standin.py")]
        if as_pid:
            command += ["--as-pid", str(as_pid)]
        if place_first:
            command += ["--place-first", "%d %d 1" % tuple(place_first)]
        self.session = session
        self.proc = subprocess.Popen(command, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True)
        session.procs.append(self.proc)
        self._lines = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        wait_for(lambda: "shown" in self.lines(), 30, "the stand-in shown")
        self.window = session.wait_window(self.TITLE)

    def _read(self):
        for line in self.proc.stdout:
            with self._lock:
                self._lines.append(line.strip())

    def lines(self):
        with self._lock:
            return list(self._lines)

    def place(self, x, y, shown=True):
        """Asks for a place; the extension's answer, "placed" or "refused"."""
        before = len([l for l in self.lines() if l in ("placed", "refused")])
        self.proc.stdin.write("%d %d %d\n" % (x, y, 1 if shown else 0))
        self.proc.stdin.flush()
        answers = wait_for(lambda: (lambda a: a if len(a) > before else None)(
            [l for l in self.lines() if l in ("placed", "refused")]), 10, "the extension's answer")
        return answers[-1]

    def presses(self):
        return [tuple(int(v) for v in l.split()[1:3]) for l in self.lines()
                if l.startswith("press ")]

    def actor(self):
        """Where the shell shows it: its actor's place and whether it shows, and the window's
        own frame."""
        return self.session.eval("""(() => {
            const a = global.get_window_actors().find(a => a.meta_window.get_id() == %d);
            const r = a.meta_window.get_frame_rect();
            return {place: [a.x, a.y], visible: a.visible,
                    above_panels: a.get_parent() === global.top_window_group,
                    frame: [r.x, r.y, r.x + r.width, r.y + r.height]};
        })()""" % self.window["id"])
