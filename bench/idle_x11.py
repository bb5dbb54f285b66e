"""What the native program costs while it rides an idle window, measured on a private Xvfb.

1. Requests per idle tick: the X server's RECORD extension records every request the program
   sends while it rides a window that does not move, with the animation off. Should be 0.
2. CPU, side by side in one run: the program on the sample character against `oneko -tofocus`,
   each alone on its own X server of the same kind, riding the same kind of window; each
   counts its own CPU time and its share of the X server's, and how often it slept (a wait for
   a reply is a sleep too: oneko makes several round trips each time it wakes). Beside them
   the floor: a bare loop that wakes every 35 ms and does nothing (bench_wake_floor). oneko
   wakes every 125 ms, the program every 35 ms, so the floor bounds what any 35 ms tick can
   cost on the machine; and an empty Qt program with a window and a 35 ms timer
   (bench_qt_floor), the part of it that Qt's event loop takes. The program runs twice: with
   the sample's animation (ANIME=1) and with a still picture (ANIME=0).
3. A window moved 60 times a second by the benchmark, the same rows on their own X servers:
   the program, `oneko -tofocus` and a bare event-driven follower in C (bench_follower, one
   move per tick, the reference), beside a server with the moving window and no client, whose
   CPU is taken off the others' server share. For each: CPU, wake-ups per second (context
   switches of all its threads, and of each), X requests and replies per second (RECORD),
   and the follow latency, from the frame's ConfigureNotify to the picture's, as the
   benchmark's own connection receives them (oneko's cat runs rather than rides: no latency
   for it).
The rows take turns, --rounds times; the medians close the report, with each row's ratio
against the references measured in the same run.

Usage: idle_x11.py --source-dir DIR --build-dir DIR [--seconds N] [--rounds N] [--wm openbox]
                   [--skip-idle | --skip-moving]
"""

import argparse
import os
import statistics
import shutil
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "x11"))
import x11harness as xh  # noqa: E402

TICK = 0.035


def cpu_seconds(pid):
    """Time on a CPU of all the process's threads, in nanoseconds from the scheduler: the
    clock-tick counts of /proc/PID/stat are too coarse for a fraction of a percent."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def sleeps_by_thread(pid):
    """Context switches of each of the process's threads, by the thread's name."""
    out = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                name = f.read().strip()
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        out[name] = out.get(name, 0) + int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return out


def requests_in(data):
    """The requests in a recorded block: a block may hold several, each giving its length."""
    at, found = 0, []
    while at + 4 <= len(data):
        length = int.from_bytes(data[at + 2:at + 4], "little")
        if length == 0 and at + 8 <= len(data):  # a big request
            length = int.from_bytes(data[at + 4:at + 8], "little")
        found.append(data[at])
        at += max(length, 1) * 4
    return found


def character(name, anime=None):
    folder = os.path.join(xh.Paths.work, name)
    if os.path.exists(folder):
        shutil.rmtree(folder)
    shutil.copytree(os.path.join(xh.Paths.source, "sample"), folder)
    if anime is not None:
        path = os.path.join(folder, "ZORBELIN.INI")
        with open(path, encoding="ascii") as f:
            text = f.read()
        with open(path, "w", encoding="ascii", newline="\r\n") as f:
            f.write(text.replace("ANIME=1", "ANIME=%d" % anime))
    return folder


def square_character():
    """The sample with one still frame whose outline is a single rectangle: what a picture costs
    the X server when its outline is as simple as the bare follower's square."""
    from PIL import Image
    folder = character("square", anime=0)
    frame = Image.new("RGB", (96, 96), (255, 255, 255))
    frame.paste((40, 90, 160), (2, 2, 94, 94))
    for name in os.listdir(os.path.join(folder, "GRP")):
        frame.save(os.path.join(folder, "GRP", name), format="BMP")
    return folder


def picture_like(folder, wm):
    """The program's picture as the bare follower can copy it: its size, depth, place against
    the ridden frame's top-right corner and its outline's rectangles, written to a file."""
    from Xlib.ext import shape
    d = xh.Desktop(wm).start()
    proc = None
    try:
        d.make_window("below", 20, 20, 200, 150)
        ridden = d.make_window("ridden", 150, 200, 600, 400)
        proc = subprocess.Popen([xh.program()], cwd=folder, env=d.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pic = xh.wait_for(lambda: picture(d), 30, "the picture")
        d.activate(ridden)
        frame = d.top_level(ridden.id).id
        f = d.geometry(frame)
        xh.wait_for(lambda: d.geometry(pic)[1] > -96, 10, "the picture riding")
        win = d.d.create_resource_object("window", pic)
        g = win.get_geometry()
        rects = win.shape_get_rectangles(shape.SK.Bounding).rectangles
        path = os.path.join(xh.Paths.work, "picture-like.txt")
        with open(path, "w", encoding="ascii") as out:
            out.write("%d %d %d %d %d\n" % (g.width, g.height, g.depth,
                                            g.x - (f[0] + f[2]), g.y - f[1]))
            for r in rects:
                out.write("%d %d %d %d\n" % (r["x"], r["y"], r["width"], r["height"]))
        return path, len(rects)
    finally:
        if proc:
            xh.stop_process(proc)
        d.stop()


def picture(d):
    for w in d.windows_of("zorbelin"):
        if w["name"] == "Zorbelin" and w["override"] and w["mapped"]:
            return w["id"]
    return None


def riding_session(folder, wm):
    """A desktop with a window below and one to ride, and the program riding it."""
    d = xh.Desktop(wm).start()
    d.make_window("below", 20, 20, 200, 150)
    ridden = d.make_window("ridden", 200, 250, 600, 400)
    proc = subprocess.Popen([xh.program()], cwd=folder, env=d.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pic = xh.wait_for(lambda: picture(d), 30, "the picture")
    d.activate(ridden)
    xh.wait_for(lambda: d.geometry(pic)[1] > -96, 10, "the picture riding")
    return d, proc, pic


def requests_per_idle_tick(seconds, wm, anime=0):
    from Xlib import display as xdisplay
    from Xlib.ext import record
    d, proc, pic = riding_session(character("anime%d" % anime, anime=anime), wm)
    try:
        time.sleep(1.0)  # the ride settles: the window manager's restack after the switch
        control = xdisplay.Display(d.name)
        recorder = xdisplay.Display(d.name)
        # The program talks to the server on two connections (the toolkit's and the desktop
        # cache's): record every client and leave out the ones that are not the program's.
        ctx = control.record_create_context(0,
                                            [record.AllClients], [{
            "core_requests": (1, 127), "core_replies": (0, 0),
            "ext_requests": (128, 255, 0, 255), "ext_replies": (0, 0, 0, 0),
            "delivered_events": (0, 0), "device_events": (0, 0), "errors": (0, 0),
            "client_started": False, "client_died": False}])
        control.sync()
        count = [0]
        failed = []

        opcodes = {}

        mask = d.d.display.info.resource_id_mask
        check = d.root.get_full_property(d.atom("_NET_SUPPORTING_WM_CHECK"), 0).value[0]
        others = {d.d.display.info.resource_id_base, control.display.info.resource_id_base,
                  recorder.display.info.resource_id_base, check & ~mask}

        def on_data(reply):
            if reply.category == record.FromClient and reply.client_swapped is not None and \
                    reply.id_base not in others:
                data = reply.data if isinstance(reply.data, bytes) else bytes(reply.data)
                for op in requests_in(data):
                    count[0] += 1
                    opcodes[op] = opcodes.get(op, 0) + 1

        def run():
            try:
                recorder.record_enable_context(ctx, on_data)
            except Exception as e:  # reported below: a count that was not made is no zero
                failed.append(e)

        t = threading.Thread(target=run)
        t.start()
        time.sleep(seconds)  # the measured period itself
        control.record_disable_context(ctx)
        control.flush()
        t.join(10)
        control.record_free_context(ctx)
        if failed:
            raise RuntimeError("recording failed: %s" % failed[0])
        ticks = seconds / TICK
        if opcodes:
            print("  requests by major opcode: %s" % sorted(opcodes.items()))
        return count[0], ticks
    finally:
        xh.stop_process(proc)
        d.stop()


def frames_drawn(seconds, wm):
    """When the animated sample's picture was drawn, in seconds: the DamageNotify events of its
    window as they arrive (their own time stamps stay still on Xvfb), the rectangles of one
    frame taken as one."""
    from Xlib import display as xdisplay
    from Xlib.ext import damage
    import select
    d, proc, pic = riding_session(character("anime1", anime=1), wm)
    try:
        watch = xdisplay.Display(d.name)
        watch.damage_query_version()
        watch.create_resource_object("window", pic).damage_create(
            damage.DamageReportRawRectangles)
        watch.sync()
        stamps = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            select.select([watch.fileno()], [], [], 0.1)
            while watch.pending_events():
                e = watch.next_event()
                if type(e).__name__ == "DamageNotify":  # the extension registers a copy
                    stamps.append(time.monotonic())
        watch.close()
    finally:
        xh.stop_process(proc)
        d.stop()
    draws = []
    for t in stamps:
        if not draws or t - draws[-1] > 0.010:
            draws.append(t)
    return draws


def cpu_of(start_client, seconds, wm):
    """CPU time of a client and of its X server over the period, as shares of one core, and the
    client's sleeps per second."""
    d = xh.Desktop(wm).start()
    try:
        d.make_window("below", 20, 20, 200, 150)
        ridden = d.make_window("ridden", 200, 250, 600, 400)
        proc = start_client(d)
        d.activate(ridden)
        time.sleep(1.0)  # let it settle on the window before counting
        server = d.procs[0].pid
        w0 = xh.wakeups(proc.pid)
        c0, s0, t0 = cpu_seconds(proc.pid), cpu_seconds(server), time.monotonic()
        time.sleep(seconds)
        c1, s1, t1 = cpu_seconds(proc.pid), cpu_seconds(server), time.monotonic()
        w1 = xh.wakeups(proc.pid)
        xh.stop_process(proc)
        return (c1 - c0) / (t1 - t0), (s1 - s0) / (t1 - t0), (w1 - w0) / (t1 - t0)
    finally:
        d.stop()



MOVES_PER_SECOND = 60
OPCODES = {12: "ConfigureWindow", 14: "GetGeometry", 15: "QueryTree", 16: "InternAtom",
           18: "ChangeProperty", 20: "GetProperty", 25: "SendEvent", 38: "QueryPointer",
           40: "TranslateCoordinates", 43: "GetInputFocus", 62: "CopyArea", 72: "PutImage"}


def replies_in(data):
    """The replies in a recorded block from the server, each 32 bytes and its extra length."""
    at, n = 0, 0
    while at + 32 <= len(data):
        if data[at] != 1:
            break
        n += 1
        at += 32 + 4 * int.from_bytes(data[at + 4:at + 8], "little")
    return n


class Mover:
    """Moves a window MOVES_PER_SECOND times a second on a connection of its own, along a zigzag
    that changes both coordinates on every move."""

    def __init__(self, desktop, win):
        from Xlib import display as xdisplay
        self.d = xdisplay.Display(desktop.name)
        self.win = self.d.create_resource_object("window", win.id)
        self.stop_flag = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.moves = 0

    def base(self):
        return self.d.display.info.resource_id_base

    def run(self):
        period = 1.0 / MOVES_PER_SECOND
        start = time.monotonic()
        k = 0
        while not self.stop_flag.is_set():
            leg, step = divmod(k, 120)
            step = step if leg % 2 == 0 else 120 - step
            self.win.configure(x=150 + 2 * step, y=200 + step)
            self.d.flush()
            self.moves += 1
            k += 1
            delay = start + k * period - time.monotonic()
            if delay > 0:
                time.sleep(delay)  # the pace of the moves, not a wait for anything

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.stop_flag.set()
        self.thread.join(10)
        self.d.close()


class Watcher:
    """Receives the ConfigureNotify events of the ridden frame and of the picture and notes when
    each arrived: the picture's delay behind the frame is the follow latency."""

    def __init__(self, desktop, frame, pic):
        from Xlib import X, display as xdisplay
        self.X = X
        self.d = xdisplay.Display(desktop.name)
        self.frame, self.pic = frame, pic
        for wid in (frame, pic):
            self.d.create_resource_object("window", wid).change_attributes(
                event_mask=X.StructureNotifyMask)
        self.d.sync()
        self.frames, self.pictures = [], []
        self.stop_flag = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def base(self):
        return self.d.display.info.resource_id_base

    def run(self):
        import select
        while not self.stop_flag.is_set():
            select.select([self.d.fileno()], [], [], 0.1)
            while self.d.pending_events():
                e = self.d.next_event()
                if e.type != self.X.ConfigureNotify:
                    continue
                now = time.monotonic()
                if e.window.id == self.frame:
                    self.frames.append((now, e.x, e.y))
                elif e.window.id == self.pic:
                    self.pictures.append((now, e.x, e.y))

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.stop_flag.set()
        self.thread.join(10)
        self.d.close()

    def latencies(self, offset):
        """For each move of the frame, the time until the picture stood where that move, or a
        later one, puts it; a move the picture skipped waits for the one it landed on."""
        out = []
        pending = []  # moves not yet followed, oldest first
        i = 0
        for t, x, y in self.pictures:
            while i < len(self.frames) and self.frames[i][0] <= t:
                pending.append(self.frames[i])
                i += 1
            want = (x - offset[0], y - offset[1])
            hit = max((k for k, f in enumerate(pending) if (f[1], f[2]) == want), default=None)
            if hit is None:
                continue
            out.extend(t - f[0] for f in pending[:hit + 1])
            pending = pending[hit + 1:]
        return out


class Recording:
    """The requests and replies of every client on the server but the ones named, by RECORD."""

    def __init__(self, desktop, others):
        from Xlib import display as xdisplay
        from Xlib.ext import record
        self.record = record
        self.control = xdisplay.Display(desktop.name)
        self.recorder = xdisplay.Display(desktop.name)
        mask = desktop.d.display.info.resource_id_mask
        check = desktop.root.get_full_property(desktop.atom("_NET_SUPPORTING_WM_CHECK"), 0)
        self.others = set(others) | {desktop.d.display.info.resource_id_base,
                                     self.control.display.info.resource_id_base,
                                     self.recorder.display.info.resource_id_base}
        if check:
            self.others.add(check.value[0] & ~mask)
        self.requests, self.replies, self.opcodes, self.failed = 0, 0, {}, []
        self.ctx = None
        self.thread = None

    def on_data(self, reply):
        if reply.client_swapped is None or reply.id_base in self.others:
            return
        data = reply.data if isinstance(reply.data, bytes) else bytes(reply.data)
        if reply.category == self.record.FromClient:
            for op in requests_in(data):
                self.requests += 1
                self.opcodes[op] = self.opcodes.get(op, 0) + 1
        elif reply.category == self.record.FromServer:
            self.replies += replies_in(data)

    def start(self):
        self.ctx = self.control.record_create_context(0, [self.record.AllClients], [{
            "core_requests": (1, 127), "core_replies": (1, 127),
            "ext_requests": (128, 255, 0, 255), "ext_replies": (128, 255, 0, 255),
            "delivered_events": (0, 0), "device_events": (0, 0), "errors": (0, 0),
            "client_started": False, "client_died": False}])
        self.control.sync()

        def run():
            try:
                self.recorder.record_enable_context(self.ctx, self.on_data)
            except Exception as e:  # reported below: a count that was not made is no zero
                self.failed.append(e)

        self.thread = threading.Thread(target=run)
        self.thread.start()
        return self

    def stop(self):
        self.control.record_disable_context(self.ctx)
        self.control.flush()
        self.thread.join(10)
        self.control.record_free_context(self.ctx)
        self.control.close()
        self.recorder.close()
        if self.failed:
            raise RuntimeError("recording failed: %s" % self.failed[0])


def moving(start_client, find_picture, seconds, wm):
    """One program on its own desktop while the ridden window moves: its CPU and its server's,
    its wake-ups, then, recorded over a second stretch, its requests and replies per second and
    its follow latencies. With no client, the server's own cost of the moving window."""
    d = xh.Desktop(wm).start()
    mover = None
    try:
        d.make_window("below", 20, 20, 200, 150)
        ridden = d.make_window("ridden", 150, 200, 600, 400)
        proc = start_client(d) if start_client else None
        pic = xh.wait_for(lambda: find_picture(d), 30, "the picture") if find_picture else None
        d.activate(ridden)
        frame = d.top_level(ridden.id).id
        if pic:
            xh.wait_for(lambda: d.geometry(pic)[1] > -96, 10, "the picture riding")
        time.sleep(1.0)  # let it settle on the window before counting
        offset = None
        if pic:
            f, g = d.geometry(frame), d.geometry(pic)
            offset = (g[0] - f[0], g[1] - f[1])
        mover = Mover(d, ridden).start()
        time.sleep(0.5)
        server = d.procs[0].pid
        w0 = xh.wakeups(proc.pid) if proc else 0
        by0 = sleeps_by_thread(proc.pid) if proc else {}
        c0 = cpu_seconds(proc.pid) if proc else 0
        s0, t0 = cpu_seconds(server), time.monotonic()
        time.sleep(seconds)
        c1 = cpu_seconds(proc.pid) if proc else 0
        s1, t1 = cpu_seconds(server), time.monotonic()
        w1 = xh.wakeups(proc.pid) if proc else 0
        by1 = sleeps_by_thread(proc.pid) if proc else {}
        span = t1 - t0
        result = {"own": (c1 - c0) / span, "server": (s1 - s0) / span,
                  "wakes": (w1 - w0) / span,
                  "threads": {k: (v - by0.get(k, 0)) / span for k, v in by1.items()}}
        if proc:
            watcher = Watcher(d, frame, pic) if pic else None
            others = [mover.base()] + ([watcher.base()] if watcher else [])
            rec = Recording(d, others).start()
            if watcher:
                watcher.start()
            r0 = time.monotonic()
            time.sleep(seconds)
            if watcher:
                watcher.stop()
            rec.stop()
            span = time.monotonic() - r0
            result.update(requests=rec.requests / span, replies=rec.replies / span,
                          opcodes={k: v / span for k, v in rec.opcodes.items()})
            result["latencies"] = watcher.latencies(offset) if watcher else []
        mover.stop()
        mover = None
        if proc:
            xh.stop_process(proc)
        return result
    finally:
        if mover:
            mover.stop()
        d.stop()


def ini_values(folder):
    values = {}
    with open(os.path.join(folder, "ZORBELIN.INI"), encoding="ascii") as f:
        for line in f:
            if "=" in line:
                k, v = line.strip().split("=", 1)
                values[k] = v
    return values


def frame_gaps(folder):
    """The ticks between two draws of the animation: the end of a round draws frame 1 and waits
    STARTWAIT ticks, then frame 1 is drawn again and each frame waits DISPTIME."""
    values = ini_values(folder)
    if values.get("ANIME") != "1" or int(values.get("PATCNT", "1")) < 2:
        return set()
    return {int(values["STARTWAIT"]) + 1, int(values["DISPTIME"]) + 1}


def frame_changes_per_second(folder):
    """How often the sample's animation changes the picture, and how often it draws: frame 1
    shows for STARTWAIT + DISPTIME + 2 ticks (drawn twice), every other frame for DISPTIME + 1."""
    values = ini_values(folder)
    if values.get("ANIME") != "1" or int(values.get("PATCNT", "1")) < 2:
        return 0.0, 0.0
    n = int(values["PATCNT"])
    ticks = int(values["STARTWAIT"]) + int(values["DISPTIME"]) + 2 + \
        (n - 1) * (int(values["DISPTIME"]) + 1)
    return n / (ticks * TICK), (n + 1) / (ticks * TICK)


def pct(values, q):
    v = sorted(values)
    return v[min(len(v) - 1, int(q * len(v)))] if v else float("nan")


def ratio(a, b):
    return "%.2f" % (a / b) if b else "-"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source-dir", default=ROOT)
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build", "native"))
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--wm", default="openbox")
    ap.add_argument("--skip-idle", action="store_true", help="only the moving window")
    ap.add_argument("--skip-moving", action="store_true", help="only the idle window")
    args = ap.parse_args()
    xh.Paths.source = os.path.abspath(args.source_dir)
    xh.Paths.build = os.path.abspath(args.build_dir)
    xh.Paths.work = os.path.join(xh.Paths.build, "bench", "idle_x11")
    os.makedirs(xh.Paths.work, exist_ok=True)
    bench_dir = os.path.join(xh.Paths.build, "bench")

    sample = character("sample")
    still = character("still", anime=0)
    changes, draws_per_second = frame_changes_per_second(sample)

    def native(folder):
        def start(d):
            return subprocess.Popen([xh.program()], cwd=folder, env=d.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return start

    def oneko(d):
        exe = shutil.which("oneko") or "/usr/games/oneko"
        return subprocess.Popen([exe, "-tofocus"], env=d.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def tool(name, *args):
        def start(d):
            return subprocess.Popen([os.path.join(bench_dir, name), *args], env=d.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return start

    def follower_picture(d):
        for w in d.windows_of("bench_follower"):
            if w["override"] and w["mapped"]:
                return w["id"]
        return None

    have_oneko = shutil.which("oneko") or os.path.exists("/usr/games/oneko")
    have_follower = os.path.exists(os.path.join(bench_dir, "bench_follower"))
    Z_ANIM, Z_STILL, ONEKO, FOLLOW = ("zorbelin (sample, animated)", "zorbelin (still, ANIME=0)",
                                      "oneko -tofocus", "bare follower (C, Xlib)")
    Z_SQUARE = "zorbelin (a square, still)"
    FOLLOW2 = "bare follower, top then left"
    FOLLOW3 = "bare follower, the picture"

    if not args.skip_idle:
        requests, ticks = requests_per_idle_tick(min(args.seconds, 5), args.wm)
        print("requests while riding an idle window: %d in %.0f ticks (%.3f per tick)"
              % (requests, ticks, requests / ticks))
        # The same count with the animation on shows that the recording sees the requests.
        drawn, ticks = requests_per_idle_tick(min(args.seconds, 5), args.wm, anime=1)
        print("the same with the animation drawing: %d in %.0f ticks (%.3f per tick)"
              % (drawn, ticks, drawn / ticks))
        # Frames on time: each gap between two draws against the nearest gap the animation
        # makes, in ticks.
        draws = frames_drawn(args.seconds, args.wm)
        # The first draw seen may be the window's exposure, not a tick's.
        gaps = [(b - a) / TICK for a, b in zip(draws[1:], draws[2:])]
        expected = frame_gaps(sample)
        if gaps and expected:
            worst = max(min(abs(g - e) for e in expected) for g in gaps)
            print("  gaps between frames, in ticks: %s (the animation's: %s); farthest off"
                  " %.2f ticks (aim: at most 1)" % (" ".join("%.1f" % g for g in gaps),
                                                    sorted(expected), worst))

        rows = [(Z_STILL, native(still)), (Z_ANIM, native(sample))]
        if have_oneko:
            rows.append((ONEKO, oneko))
        if have_follower:
            rows.append((FOLLOW, tool("bench_follower")))
        if os.path.exists(os.path.join(bench_dir, "bench_wake_floor")):
            rows.append(("bare 35 ms wake-up", tool("bench_wake_floor")))
        if os.path.exists(os.path.join(bench_dir, "bench_qt_floor")):
            rows.append(("empty Qt, 35 ms timer", tool("bench_qt_floor")))
        cpu = {name: [] for name, _ in rows}
        wakes = {name: [] for name, _ in rows}
        print("\nan idle window:")
        for _ in range(args.rounds):
            for name, start in rows:
                own, server, slept = cpu_of(start, args.seconds, args.wm)
                cpu[name].append(own + server)
                wakes[name].append(slept)
                print("  %-28s own %5.3f%%  X server %5.3f%%  together %5.3f%% of a core,"
                      " %5.1f wake-ups/s" % (name, 100 * own, 100 * server,
                                             100 * (own + server), slept))
        mc = {n: statistics.median(v) for n, v in cpu.items()}
        mw = {n: statistics.median(v) for n, v in wakes.items()}
        print("idle, medians of %d rounds (ratios against oneko / the bare follower):"
              % args.rounds)
        for name in cpu:
            print("  %-28s CPU %5.3f%% (%s / %s)  wake-ups %5.1f/s (%s / %s)" % (
                name, 100 * mc[name], ratio(mc[name], mc.get(ONEKO, 0)),
                ratio(mc[name], mc.get(FOLLOW, 0)), mw[name],
                ratio(mw[name], mw.get(ONEKO, 0)), ratio(mw[name], mw.get(FOLLOW, 0))))
        print("  the sample changes its frame %.2f times a second (and draws %.2f times: frame 1"
              " twice a round)" % (changes, draws_per_second))
        print("  aim: still picture at most 1 wake-up/s: %s; the sample at most %.1f/s: %s" % (
            "met" if mw[Z_STILL] <= 1 else "not met", 2 * changes + 1,
            "met" if mw[Z_ANIM] <= 2 * changes + 1 else "not met"))

    if args.skip_moving:
        return
    rows = [("bare server, moving window", None, None),
            (Z_ANIM, native(sample), picture),
            (Z_SQUARE, native(square_character()), picture)]
    if have_oneko:
        rows.append((ONEKO, oneko, None))
    if have_follower:
        rows.append((FOLLOW, tool("bench_follower"), follower_picture))
        rows.append((FOLLOW2, tool("bench_follower", "--top-then-left"), follower_picture))
        # The same window as the program's picture, moved as the program moves it: what the
        # X server's share of the program's figure comes to without the program.
        like, outline = picture_like(sample, args.wm)
        print("the sample's picture, copied for the bare follower: %d rectangles" % outline)
        rows.append((FOLLOW3, tool("bench_follower", "--top-then-left", "--like", like),
                     follower_picture))
    got = {name: [] for name, _, _ in rows}
    print("\na window moved %d times a second:" % MOVES_PER_SECOND)
    for _ in range(args.rounds):
        for name, start, find in rows:
            r = moving(start, find, args.seconds, args.wm)
            got[name].append(r)
            line = "  %-28s own %6.3f%%  X server %6.3f%%" % (name, 100 * r["own"],
                                                            100 * r["server"])
            if start:
                line += "  %6.1f wake-ups/s  %6.1f requests/s  %6.1f replies/s" % (
                    r["wakes"], r["requests"], r["replies"])
            if len(r.get("threads", {})) > 1:
                line += "  (%s)" % ", ".join("%s %.1f" % kv for kv in sorted(r["threads"].items()))
            if r.get("latencies"):
                line += "  latency median %4.1f ms p95 %4.1f ms (%d)" % (
                    1e3 * pct(r["latencies"], 0.5), 1e3 * pct(r["latencies"], 0.95),
                    len(r["latencies"]))
            print(line)
    # Each round's client against the bare server of the same round: the machine's load drifts.
    bares = [r["server"] for r in got[rows[0][0]]]
    bare = statistics.median(bares)
    med = {}
    for name, start, _ in rows[1:]:
        rs = got[name]
        lat = [x for r in rs for x in r["latencies"]]
        med[name] = {
            "cpu": statistics.median(r["own"] + r["server"] - b for r, b in zip(rs, bares)),
            "own": statistics.median(r["own"] for r in rs),
            "wakes": statistics.median(r["wakes"] for r in rs),
            "requests": statistics.median(r["requests"] for r in rs),
            "replies": statistics.median(r["replies"] for r in rs),
            "p50": 1e3 * pct(lat, 0.5) if lat else None,
            "p95": 1e3 * pct(lat, 0.95) if lat else None,
        }
    print("moving, medians of %d rounds; the bare server's own CPU (median %.3f%%, each round's"
          " own) is taken off the X server's share; ratios against oneko / the bare follower:"
          % (args.rounds, 100 * bare))
    o, f = med.get(ONEKO, {}), med.get(FOLLOW, {})
    for name, m in med.items():
        print("  %-28s CPU %6.3f%% (%s / %s)  wake-ups %6.1f/s (%s / %s)  requests %6.1f/s"
              " (%s / %s)  replies %6.1f/s (%s / %s)%s" % (
                  name, 100 * m["cpu"], ratio(m["cpu"], o.get("cpu")),
                  ratio(m["cpu"], f.get("cpu")), m["wakes"], ratio(m["wakes"], o.get("wakes")),
                  ratio(m["wakes"], f.get("wakes")), m["requests"],
                  ratio(m["requests"], o.get("requests")),
                  ratio(m["requests"], f.get("requests")), m["replies"],
                  ratio(m["replies"], o.get("replies")), ratio(m["replies"], f.get("replies")),
                  "  latency median %.1f ms p95 %.1f ms" % (m["p50"], m["p95"])
                  if m["p50"] is not None else ""))
    for name, m in med.items():
        print("  %-28s own CPU alone %6.3f%% (%s / %s)" % (
            name, 100 * m["own"], ratio(m["own"], o.get("own")), ratio(m["own"], f.get("own"))))
    z = med[Z_ANIM]
    if o:
        print("  aim: CPU at most 2 x oneko's: %s" % ("met" if z["cpu"] <= 2 * o["cpu"] else
                                                    "not met"))
    if o and FOLLOW3 in med:
        print("  the bare follower moving the same picture: %s oneko's CPU, the program %s its"
              % (ratio(med[FOLLOW3]["cpu"], o["cpu"]), ratio(z["cpu"], med[FOLLOW3]["cpu"])))
    if z["p50"] is not None:
        print("  aim: latency median <= 20 ms, p95 <= 40 ms: %s" % (
            "met" if z["p50"] <= 20 and z["p95"] <= 40 else "not met"))
    ops = {}
    for r in got[Z_ANIM]:
        for k, v in r["opcodes"].items():
            ops[k] = ops.get(k, 0) + v / len(got[Z_ANIM])
    print("  zorbelin's requests per second by kind: %s" % ", ".join(
        "%s %.1f" % (OPCODES.get(k, "#%d" % k), v)
        for k, v in sorted(ops.items(), key=lambda kv: -kv[1])))


if __name__ == "__main__":
    main()
