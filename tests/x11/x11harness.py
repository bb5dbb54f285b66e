"""Shared pieces of the tests that run the native program on X11.

Every test starts its own X server (Xvfb on a free display, found with -displayfd), its own
session bus and its own window manager, and stops exactly those processes, by process id. The
windows to ride are made by the test itself, on its own X connection, so that it knows them and
sees the clicks they get.
"""

import os
import shutil
import subprocess
import sys
import threading
import time
import unittest

from Xlib import X, Xatom, Xutil, display as xdisplay, error as xerror  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xserver import read_line, start_xvfb, wait_for  # noqa: E402,F401
import testrun  # noqa: E402
from testrun import (Paths, program, sample_settings, screenshot_if_failed,  # noqa: E402,F401
                     skip_unless, stop_process)
from Xlib.ext import shape, xtest  # noqa: E402
from Xlib.protocol import request  # noqa: E402

SCREEN_W, SCREEN_H = 1280, 800
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "icewm": ["icewm"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    "fluxbox": ["fluxbox"],
    "jwm": ["jwm"],
    "twm": ["twm"],
    "i3": ["i3"],
    # No window manager at all.
    "none": [],
}
# Window managers that set no EWMH properties: ready once they hold the root's redirection.
NO_EWMH = {"twm", "none"}
# Compositors with their shadows on, started beside the window manager; xfwm4's is its own.
PICOM_SAMPLE = "/usr/share/doc/picom/examples/picom.sample.conf"
COMPOSITORS = {
    "xcompmgr": ["xcompmgr", "-c"],
    "picom": ["picom", "--config"],  # and a copy of its sample configuration
    "xfwm4": [],
}
# What xfwm4 reads at its start: its compositor on, shadows under every kind of window.
XFWM4_SHADOWS = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="use_compositing" type="bool" value="true"/>
    <property name="show_frame_shadow" type="bool" value="true"/>
    <property name="show_popup_shadow" type="bool" value="true"/>
    <property name="show_dock_shadow" type="bool" value="true"/>
  </property>
</channel>
"""


Paths.wm = "openbox"


def parse_args():
    """Reads what ctest passes; leaves the rest of argv to unittest."""
    return testrun.parse_args("wm", "openbox", sorted(WINDOW_MANAGERS))


def require_program():
    skip_unless(os.path.exists(program()), program() + " is not built")
    for tool in ["Xvfb", "dbus-daemon"] + WINDOW_MANAGERS[Paths.wm][:1]:
        skip_unless(shutil.which(tool) is not None, tool + " is not installed")


def compositor_available(name, wm):
    """Why a compositor cannot run beside the window manager, or None when it can."""
    if name == "xfwm4":
        return None if wm == "xfwm4" else "xfwm4's compositor is xfwm4 itself"
    if wm == "xfwm4":
        return "xfwm4 runs its own compositor"
    if shutil.which(COMPOSITORS[name][0]) is None:
        return name + " is not installed"
    if name == "picom" and not os.path.exists(PICOM_SAMPLE):
        return "picom's sample configuration is not installed"
    return None


class Desktop:
    """An X server, a session bus, a window manager and, if asked, a compositor of our own."""

    def __init__(self, wm, compositor=None, depth=24, xvfb_args=()):
        self.wm = wm
        self.compositor = compositor
        self.depth = depth
        self.xvfb_args = xvfb_args
        self.procs = []
        self.env = None
        self.d = None

    def start(self):
        xvfb, self.name = start_xvfb(SCREEN_W, SCREEN_H, depth=self.depth,
                                     extra=self.xvfb_args)
        self.procs.append(xvfb)
        runtime = os.path.join(Paths.work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ)
        for key in ["WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM",
                    "SESSION_MANAGER"]:
            env.pop(key, None)
        env.update(DISPLAY=self.name, XDG_RUNTIME_DIR=runtime, HOME=Paths.work,
                   NO_AT_BRIDGE="1")
        # A session bus of our own: Qt would otherwise start one per display, and xfwm4 needs one.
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
        self.env = env
        self.d = xdisplay.Display(self.name)
        self.root = self.d.screen().root
        if self.compositor:
            self._white_root()
        if WINDOW_MANAGERS[self.wm]:
            self.procs.append(subprocess.Popen(self.wm_command(), env=env,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
            wait_for(self._wm_ready, 30, self.wm + " up")
            self._wait_managing()
        if self.compositor:
            self._start_compositor()
        return self

    def _white_root(self):
        """A white root, painted and named where compositors look for the desktop's picture,
        so that a shadow shows as something darker than white."""
        screen = self.d.screen()
        pixmap = self.root.create_pixmap(SCREEN_W, SCREEN_H, screen.root_depth)
        gc = pixmap.create_gc(foreground=screen.white_pixel)
        pixmap.fill_rectangle(gc, 0, 0, SCREEN_W, SCREEN_H)
        gc.free()
        for name in ["_XROOTPMAP_ID", "_XSETROOT_ID"]:
            self.root.change_property(self.atom(name), Xatom.PIXMAP, 32, [pixmap.id])
        self.root.change_attributes(background_pixmap=pixmap)
        self.root.clear_area()
        self.d.sync()

    def _start_compositor(self):
        command = list(COMPOSITORS[self.compositor])
        if self.compositor == "picom":
            # The sample as shipped, but for vsync, which Xvfb cannot give: with it on, picom
            # refuses to start.
            config = os.path.join(Paths.work, "picom.conf")
            with open(PICOM_SAMPLE) as f:
                text = f.read().replace("\nvsync = true;", "\nvsync = false;")
            with open(config, "w") as f:
                f.write(text)
            command.append(config)
        if command:
            self.procs.append(subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
        selection = self.atom("_NET_WM_CM_S%d" % self.d.get_default_screen())
        wait_for(lambda: self.d.get_selection_owner(selection) != X.NONE, 30,
                 self.compositor + " compositing")

    def wm_command(self):
        command = list(WINDOW_MANAGERS[self.wm])
        if self.wm == "xfwm4" and self.compositor == "xfwm4":
            folder = os.path.join(Paths.work, ".config", "xfce4", "xfconf",
                                  "xfce-perchannel-xml")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "xfwm4.xml"), "w") as f:
                f.write(XFWM4_SHADOWS)
            command = [c if c != "--compositor=off" else "--compositor=on" for c in command]
        if self.wm == "i3":
            # Its own configuration: the shipped one starts a set-up wizard and a bar.
            config = os.path.join(Paths.work, "i3.config")
            with open(config, "w") as f:
                f.write("font pango:DejaVu Sans 8\nfocus_follows_mouse no\n")
            command += ["-c", config]
        return command

    def stop(self):
        if self.d:
            try:
                self.d.close()
            except Exception:
                pass
            self.d = None
        for p in reversed(self.procs):
            stop_process(p)
        self.procs = []

    def spawn(self, command, log=None, env=None):
        """A process of the test's own on this desktop (a panel), stopped with the desktop or
        earlier by end()."""
        proc = subprocess.Popen(command, env=env or self.env, stdout=log or subprocess.DEVNULL,
                                stderr=subprocess.STDOUT if log else subprocess.DEVNULL)
        self.procs.append(proc)
        return proc

    def end(self, proc):
        """Stops one process that spawn() started, by its pid."""
        stop_process(proc)
        self.procs.remove(proc)

    def _wait_managing(self):
        """A window manager may set its properties before it handles requests, and openbox lets
        a window mapped meanwhile go unmanaged: map a probe until it is managed."""
        probe = self.root.create_window(0, 0, 10, 10, 0, self.d.screen().root_depth,
                                        X.InputOutput, X.CopyFromParent)
        probe.set_wm_name("probe")
        # A place of its own: twm lets the user place a window that names none.
        probe.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=0, y=0, width=10,
                                  height=10)
        deadline = time.monotonic() + 30
        try:
            while True:
                probe.map()
                self.d.sync()
                try:
                    wait_for(lambda: self.top_level(probe.id).id != probe.id, 0.5, "a frame")
                    return
                except AssertionError:
                    if time.monotonic() > deadline:
                        raise AssertionError(self.wm + " managing no window")
                probe.unmap()
                self.d.sync()
        finally:
            # Destroyed without handing its id back: python-xlib would give the same id to the
            # next window made, and the window manager's requests still on their way for the
            # probe (put it back on the root at its old size) would land on that window.
            request.DestroyWindow(display=self.d.display, window=probe.id)
            self.d.sync()
            wait_for(lambda: probe.id not in self.clients(), 10, "the probe gone")

    def _redirect_taken(self):
        """True when another client holds the root's substructure redirection (a window
        manager): selecting it ourselves is refused."""
        probe = xdisplay.Display(self.name)
        failed = []
        try:
            probe.screen().root.change_attributes(event_mask=X.SubstructureRedirectMask,
                                                  onerror=lambda *a: failed.append(a))
            probe.sync()
        finally:
            probe.close()
        return bool(failed)

    def managed(self, wid):
        """Whether the window manager took the window: in its client list, or, without EWMH,
        framed."""
        if self.wm in NO_EWMH:
            try:
                return self.top_level(wid).id != wid
            except xerror.XError:
                return False
        return wid in self.clients()

    def atom(self, name):
        return self.d.intern_atom(name)

    def _wm_ready(self):
        if self.wm in NO_EWMH:
            return self._redirect_taken()
        check = self.root.get_full_property(self.atom("_NET_SUPPORTING_WM_CHECK"),
                                            Xatom.WINDOW)
        return bool(check and check.value[0]) and bool(
            self.root.get_full_property(self.atom("_NET_SUPPORTED"), Xatom.ATOM))

    # --- Reading the screen ---

    def active(self):
        p = self.root.get_full_property(self.atom("_NET_ACTIVE_WINDOW"), Xatom.WINDOW)
        return p.value[0] if p and len(p.value) else 0

    def clients(self):
        """The managed windows (xfwm4 keeps no stacking list, only the client list)."""
        for name in ["_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"]:
            p = self.root.get_full_property(self.atom(name), Xatom.WINDOW)
            if p and len(p.value):
                return list(p.value)
        return []

    def top_level(self, wid):
        """The child of the root that holds the window (its frame)."""
        w = self.d.create_resource_object("window", wid)
        while True:
            tree = w.query_tree()
            if tree.parent.id == self.root.id or tree.parent.id == 0:
                return w
            w = tree.parent

    def outer_rect(self, wid):
        """left, top, right, bottom of the window's frame, frame included."""
        try:
            frame = self.top_level(wid)
            g = frame.get_geometry()
        except xerror.XError:
            return None
        return [g.x, g.y, g.x + g.width + 2 * g.border_width,
                g.y + g.height + 2 * g.border_width]

    def stacking(self):
        """The root's children, bottom to top."""
        return [c.id for c in self.root.query_tree().children]

    def windows_of(self, wm_class):
        """Every window of a program (by its class) with its name, mapped or not: the root's
        children and their children."""
        found = []

        def visit(w, depth):
            try:
                cls = w.get_wm_class()
                name = self.name_of(w)
                attrs = w.get_attributes()
            except xerror.XError:
                return
            if cls and cls[0] == wm_class:
                found.append({"id": w.id, "name": name, "mapped": attrs.map_state == X.IsViewable,
                              "override": bool(attrs.override_redirect)})
                return
            if depth < 2:
                try:
                    children = w.query_tree().children
                except xerror.XError:
                    return
                for c in children:
                    visit(c, depth + 1)

        for c in self.root.query_tree().children:
            visit(c, 0)
        return found

    def has_tray(self):
        return self.d.get_selection_owner(self.atom("_NET_SYSTEM_TRAY_S0")) != X.NONE

    def embedded_windows_of(self, wm_class, min_depth=2):
        """Mapped windows of a program that sit deep in other programs' windows (tray icons),
        with their place on the screen."""
        found = []

        def visit(w, depth):
            try:
                cls = w.get_wm_class()
                attrs = w.get_attributes()
                children = w.query_tree().children
            except xerror.XError:
                return
            if depth >= min_depth and cls and cls[0] == wm_class and \
                    attrs.map_state == X.IsViewable:
                g = w.get_geometry()
                t = w.translate_coords(self.root, 0, 0)
                found.append({"id": w.id, "rect": [-t.x, -t.y, -t.x + g.width, -t.y + g.height]})
            for c in children:
                visit(c, depth + 1)

        visit(self.root, 0)
        return found

    def name_of(self, w):
        p = w.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
        if p:
            return p.value.decode("utf-8") if isinstance(p.value, bytes) else str(p.value)
        n = w.get_wm_name()
        return n if isinstance(n, str) else (n.decode("latin-1") if n else "")

    def text_property(self, wid, name):
        w = self.d.create_resource_object("window", wid)
        p = w.get_full_property(self.atom(name), self.atom("UTF8_STRING"))
        return p.value.decode("utf-8") if p else None

    def geometry(self, wid):
        g = self.d.create_resource_object("window", wid).get_geometry()
        return [g.x, g.y, g.width, g.height]

    def bounding_shape(self, wid, kind=shape.SK.Bounding):
        """The pixels of the window's shape (bounding, or the kind given), as the server has it."""
        w = self.d.create_resource_object("window", wid)
        reply = w.shape_get_rectangles(kind)
        pixels = set()
        for r in reply.rectangles:
            for y in range(r["y"], r["y"] + r["height"]):
                for x in range(r["x"], r["x"] + r["width"]):
                    pixels.add((x, y))
        return pixels

    def input_shape(self, wid):
        return self.bounding_shape(wid, shape.SK.Input)

    def screenshot(self, path=None):
        from PIL import Image
        raw = self.root.get_image(0, 0, SCREEN_W, SCREEN_H, X.ZPixmap, 0xFFFFFFFF)
        # 32 bits a pixel at depth 24, 5-6-5 in 16 bits at depth 16.
        img = Image.frombytes("RGB", (SCREEN_W, SCREEN_H), raw.data, "raw",
                              "BGR;16" if self.depth == 16 else "BGRX")
        if path:
            img.save(path)
        return img

    # --- Acting as the user ---

    def pointer_to(self, x, y):
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        self.d.sync()

    def press(self, button=1):
        xtest.fake_input(self.d, X.ButtonPress, button)
        self.d.sync()

    def release(self, button=1):
        xtest.fake_input(self.d, X.ButtonRelease, button)
        self.d.sync()

    def click(self, x, y, button=1):
        self.pointer_to(x, y)
        self.press(button)
        self.release(button)

    def clicks_delivered(self):
        """Waits until no client holds the pointer. A window manager that grabs the button
        synchronously (click to focus) holds a click until it replays it, which can come after
        a key sent later: the key would reach its window first."""
        def free():
            status = self.root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE,
                                            X.NONE, X.CurrentTime)
            if status != X.GrabSuccess:
                return False
            self.d.ungrab_pointer(X.CurrentTime)
            self.d.sync()
            return True
        wait_for(free, 10, "the pointer free of grabs, the click delivered")

    def key(self, keysym_name):
        from Xlib import XK
        code = self.d.keysym_to_keycode(XK.string_to_keysym(keysym_name))
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()

    # --- Windows to ride ---

    def make_window(self, title, x, y, w, h, properties=None):
        """A white window of ours, mapped and managed; `properties` (name: (type name, format,
        values)) are set before it is mapped, as toolkits set theirs."""
        win = self.root.create_window(
            x, y, w, h, 0, self.d.screen().root_depth, X.InputOutput, X.CopyFromParent,
            background_pixel=self.d.screen().white_pixel,
            event_mask=X.ButtonPressMask | X.StructureNotifyMask)
        win.set_wm_name(title)
        win.change_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"), 8,
                            title.encode("utf-8"))
        win.set_wm_class("ridden", "ZorbelinTest")
        win.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=x, y=y, width=w,
                                height=h)
        for name, (kind, fmt, values) in (properties or {}).items():
            win.change_property(self.atom(name), self.atom(kind), fmt, values)
        win.map()
        self.d.sync()
        if WINDOW_MANAGERS[self.wm]:
            wait_for(lambda: self.managed(win.id), 20, "the window manager taking " + title)
        return win

    def make_desktop_window(self):
        """A window of the desktop type over the whole screen, as a file manager's desktop; white
        as the root is on a composited desktop, else black."""
        screen = self.d.screen()
        win = self.root.create_window(
            0, 0, SCREEN_W, SCREEN_H, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
            background_pixel=screen.white_pixel if self.compositor else screen.black_pixel)
        win.set_wm_name("desktop")
        win.change_property(self.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                            [self.atom("_NET_WM_WINDOW_TYPE_DESKTOP")])
        win.map()
        self.d.sync()
        wait_for(lambda: win.id in self.clients(), 20, "the window manager taking the desktop")
        return win

    def make_desktop(self):
        """What a click on the desktop lands on. Under openbox the bare root, and the click leaves
        no window active; the others keep the active window on a click on the root, so for them
        a window of the desktop type over the whole screen, as a file manager's."""
        return None if self.wm == "openbox" else self.make_desktop_window()

    def click_desktop(self, desk):
        """A click on the desktop, at the right edge where the tests put no window, until the
        window manager reports the desktop (or no window) active."""
        if desk is not None:
            self.activate(desk, (SCREEN_W - 20, SCREEN_H // 2))
            return
        # Clicked again while the window manager has not answered: openbox, busy, now and then
        # lets a click on the root go by.
        deadline = time.monotonic() + 20
        while True:
            self.click(SCREEN_W - 20, SCREEN_H // 2)
            try:
                wait_for(lambda: self.active() == 0, 2, "no window active after a click on the root")
                return
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def keep_below(self, win):
        """Asks the window manager to keep the window below the others (_NET_WM_STATE_BELOW), as
        a user would through its menu; it stays active."""
        from Xlib.protocol import event
        self.root.send_event(
            event.ClientMessage(window=win, client_type=self.atom("_NET_WM_STATE"),
                                data=(32, [1, self.atom("_NET_WM_STATE_BELOW"), 0, 2, 0])),
            event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.sync()

    def lowest(self):
        """The managed window whose frame lies lowest, or None."""
        frames = {}
        for c in self.clients():
            try:
                frames[self.top_level(c).id] = c
            except xerror.XError:
                pass  # gone meanwhile
        return next((frames[f] for f in self.stacking() if f in frames), None)

    def move_window(self, win, x, y):
        win.configure(x=x, y=y)
        self.d.sync()

    def activate(self, win, given=None):
        """Activates a window as a user would: a click on it, by default on its lower right
        part."""
        deadline = time.monotonic() + 20
        while True:
            # Asked again each time: a frame just made may not have its place yet.
            r = wait_for(lambda: self.outer_rect(win.id), 10, "the window's frame")
            at = given or ((r[0] + 3 * r[2]) // 4, (r[1] + 3 * r[3]) // 4)
            self.click(*at)
            try:
                # openbox now and then lets a click on a window just mapped go unanswered.
                wait_for(lambda: self.active() == win.id, 2, "the clicked window active")
                return
            except AssertionError:
                if time.monotonic() > deadline:
                    raise AssertionError("window %#x not active after clicks at %s: %s"
                                         % (win.id, at, self.describe(win, at)))

    def describe(self, win, point):
        """What a failed activation needs to be understood: the window's state as the window
        manager and the server see it, and what lies under the point."""
        facts = {"active": hex(self.active())}
        try:
            facts["mapped"] = win.get_attributes().map_state == X.IsViewable
            facts["frame"] = self.outer_rect(win.id)
            state = win.get_full_property(self.atom("_NET_WM_STATE"), Xatom.ATOM)
            facts["state"] = [self.d.get_atom_name(a) for a in (state.value if state else [])]
            wm_state = win.get_full_property(self.atom("WM_STATE"), self.atom("WM_STATE"))
            facts["WM_STATE"] = list(wm_state.value) if wm_state else None
            desk = win.get_full_property(self.atom("_NET_WM_DESKTOP"), Xatom.CARDINAL)
            current = self.root.get_full_property(self.atom("_NET_CURRENT_DESKTOP"),
                                                  Xatom.CARDINAL)
            facts["desktop"] = [list(desk.value) if desk else None,
                                list(current.value) if current else None]
        except xerror.XError as e:
            facts["error"] = str(e)
        under = []
        for c in self.root.query_tree().children:
            try:
                g = c.get_geometry()
                if c.get_attributes().map_state == X.IsViewable and \
                        g.x <= point[0] < g.x + g.width and g.y <= point[1] < g.y + g.height:
                    names = [self.name_of(c)] + [self.name_of(k) for k in c.query_tree().children]
                    under.append((hex(c.id), [n for n in names if n]))
            except xerror.XError:
                pass
        facts["under, bottom to top"] = under
        return facts

    def pending_presses(self, win):
        """The button presses the window got since the last call."""
        presses = []
        while self.d.pending_events():
            e = self.d.next_event()
            if e.type == X.ButtonPress and e.window.id == win.id:
                presses.append((e.event_x, e.event_y))
        return presses


def connections_of(desktop, pid):
    """The resource id bases of every X connection that the process holds (X-Resource)."""
    from Xlib.ext import res
    reply = desktop.d.res_query_client_ids([{"client": 0, "mask": res.LocalClientPIDMask}])
    return {i.spec.client for i in reply.ids if list(i.value) == [pid]}


class RequestLog:
    """The opcodes of the requests one client sends, in order, recorded by the server (RECORD)
    from start() to stop(). The client is named by a window it made; or `bases` names several
    clients by their resource id bases (connections_of), and then the replies they get are
    counted too, and each request's first 20 bytes kept (`requests`). With `events`, the core
    events the server delivers to them are kept as well (`delivered`)."""

    def __init__(self, desktop, wid=None, bases=None, events=False):
        from Xlib.ext import record
        self.record = record
        self.control = xdisplay.Display(desktop.name)
        self.recorder = xdisplay.Display(desktop.name)
        self.bases = set(bases) if bases else {wid & ~self.control.display.info.resource_id_mask}
        self.with_replies = bases is not None
        self.with_events = events
        self.events = []  # (code, the id base it went to, its first 12 bytes)
        self.sent = []
        self.requests = []
        self.replies = 0
        self.failed = []
        self.lock = threading.Lock()
        self.thread = None
        self.ctx = None

    def _on_data(self, reply):
        if reply.id_base not in self.bases:
            return
        data = reply.data if isinstance(reply.data, bytes) else bytes(reply.data)
        if reply.category == self.record.FromServer:
            # A reply starts with 1; an event or an error with its code (an event sent by a
            # client with 0x80 added).
            if data and data[0] == 1:
                with self.lock:
                    self.replies += 1
            elif data and data[0] & 0x7F > 1 and self.with_events:
                with self.lock:
                    for at in range(0, len(data) - 31, 32):
                        self.events.append((data[at] & 0x7F, reply.id_base, data[at:at + 12]))
            return
        if reply.category != self.record.FromClient:
            return
        # A block may hold several requests, each with its length in 4-byte units.
        at = 0
        while at + 4 <= len(data):
            length = int.from_bytes(data[at + 2:at + 4], "little")
            if length == 0 and at + 8 <= len(data):  # a big request
                length = int.from_bytes(data[at + 4:at + 8], "little")
            with self.lock:
                self.sent.append(data[at])
                self.requests.append(data[at:at + 20])
            at += max(length, 1) * 4

    def start(self):
        replies = (1, 127) if self.with_replies else (0, 0)
        ext_replies = (128, 255, 0, 255) if self.with_replies else (0, 0, 0, 0)
        events = (2, 34) if self.with_events else (0, 0)  # KeyPress to MappingNotify
        self.ctx = self.control.record_create_context(0, [self.record.AllClients], [{
            "core_requests": (1, 127), "core_replies": replies,
            "ext_requests": (128, 255, 0, 255), "ext_replies": ext_replies,
            "delivered_events": events, "device_events": (0, 0), "errors": (0, 0),
            "client_started": False, "client_died": False}])
        self.control.sync()

        def run():
            try:
                self.recorder.record_enable_context(self.ctx, self._on_data)
            except Exception as e:  # a recording that failed counts nothing
                self.failed.append(e)

        self.thread = threading.Thread(target=run)
        self.thread.start()
        return self

    def ops(self):
        with self.lock:
            return list(self.sent)

    def taken(self):
        """The requests recorded so far (their first bytes) and the replies counted."""
        with self.lock:
            return list(self.requests), self.replies

    def delivered(self):
        """The events delivered so far: (code, id base of the client, first 12 bytes)."""
        with self.lock:
            return list(self.events)

    def stop(self):
        if self.ctx is not None:
            self.control.record_disable_context(self.ctx)
            self.control.flush()
            self.thread.join(10)
            self.control.record_free_context(self.ctx)
            self.ctx = None
        self.control.close()
        self.recorder.close()
        assert not self.failed, "recording: %s" % self.failed


class ProgramCase(unittest.TestCase):
    """A desktop of our own, a character folder and the program started in it."""

    compositor = None  # a name of COMPOSITORS: the desktop composited, with shadows
    depth = 24  # the X server's
    xvfb_args = ()

    def setUp(self):
        if self.compositor:
            why = compositor_available(self.compositor, Paths.wm)
            if why:
                self.skipTest(why)
        self.desktop = Desktop(Paths.wm, self.compositor, self.depth, self.xvfb_args).start()
        self.addCleanup(self.desktop.stop)
        self.proc = None

    def tearDown(self):
        stop_process(self.proc)
        screenshot_if_failed(self, self.desktop.screenshot,
                             os.path.join(Paths.work, self.id() + ".png"))

    def character(self, name, ini=None, frames=None):
        """A copy of the sample character, with the settings text or frame files replaced."""
        folder = os.path.join(Paths.work, self.id().split(".")[-1], name)
        if os.path.exists(folder):
            shutil.rmtree(folder)
        shutil.copytree(os.path.join(Paths.source, "sample"), folder)
        if ini is not None:
            path = os.path.join(folder, "ZORBELIN.INI")
            if ini is False:
                os.remove(path)
            else:
                with open(path, "w", newline="\r\n") as f:
                    f.write(ini)
        for fname, content in (frames or {}).items():
            path = os.path.join(folder, "GRP", fname)
            if content is None:
                os.remove(path)
            else:
                with open(path, "wb") as f:
                    f.write(content)
        return folder

    def start(self, folder, env=None):
        log = open(os.path.join(Paths.work, self.id().split(".")[-1] + ".log"), "w")
        self.addCleanup(log.close)
        self.proc = subprocess.Popen([program()], cwd=folder, env=env or self.desktop.env,
                                     stdout=log, stderr=subprocess.STDOUT)
        return self.proc

    def picture(self, mapped=True):
        """The picture window: the program's override-redirect window named Zorbelin."""
        for w in self.desktop.windows_of("zorbelin"):
            if w["name"] == "Zorbelin" and w["override"] and (w["mapped"] or not mapped):
                return w["id"]
        return None

    def wait_picture(self):
        return wait_for(self.picture, 30, "the picture window shown")

    def place(self):
        return self.desktop.geometry(self.pic)[:2]

    def wait_place(self, place, what, timeout=10):
        wait_for(lambda: self.place() == list(place), timeout,
                 lambda: "%s at %s (at the deadline: at %s, active window %s)"
                 % (what, place, self.place(), self.desktop.active()))

    def box(self, name=None):
        """A mapped framed window of the program, optionally by its title."""
        for w in self.desktop.windows_of("zorbelin"):
            if w["mapped"] and not w["override"] and (name is None or w["name"] == name):
                return w["id"]
        return None

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end")


class RidingCase(ProgramCase):
    """A program on the sample character that rides windows: the sample's offsets, frame 1
    and its outline, and where the picture belongs on a window."""

    def setUp(self):
        super().setUp()
        values = sample_settings()
        self.xposi = int(values[("WND_POSI", "XPOSI")])
        self.yposi = int(values[("WND_POSI", "YPOSI")])
        self.frame1 = sample_frame(1)
        self.shape = shape_of(self.frame1)

    def corner(self, wid):
        r = self.desktop.outer_rect(wid)
        return [r[2] - self.xposi, r[1] - self.yposi]

    def shape_point(self, below=0):
        """A pixel of the outline, at least `below` rows down, nearest the middle."""
        w, h = self.frame1.size
        return min((p for p in self.shape if p[1] >= below),
                   key=lambda p: abs(p[0] - w // 2) + abs(p[1] - h // 2))


def wakeups(pid):
    """Context switches of all the process's threads: each sleep that ends is one."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def sample_frame(n):
    from PIL import Image
    name = sample_settings()[("ANI_INFO", "PAT%02d" % n)]
    return Image.open(os.path.join(Paths.source, "sample", "GRP", name)).convert("RGB")


def as_16_bits(image):
    """The image as a 16-bit (5-6-5) screen shows it, read back the way screenshot() reads."""
    from PIL import Image
    data = bytearray()
    for r, g, b in image.getdata():
        v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
        data += bytes([v & 0xFF, v >> 8])
    return Image.frombytes("RGB", image.size, bytes(data), "raw", "BGR;16")


def shape_of(frame):
    """The pixels of a frame that are not the key colour at (1, 1), the top row left out."""
    w, h = frame.size
    px = frame.load()
    key = px[1, 1]
    return {(x, y) for y in range(1, h) for x in range(w) if px[x, y] != key}


def main():
    argv = parse_args()
    require_program()
    unittest.main(argv=argv, verbosity=2)
