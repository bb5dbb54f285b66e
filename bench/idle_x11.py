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
   (bench_qt_floor), the part of it that Qt's event loop takes. The rows take turns, --rounds times; the medians close the report.

Usage: idle_x11.py --source-dir DIR --build-dir DIR [--seconds N] [--rounds N] [--wm openbox]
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


def sleeps(pid):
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
        w0 = sleeps(proc.pid)
        c0, s0, t0 = cpu_seconds(proc.pid), cpu_seconds(server), time.monotonic()
        time.sleep(seconds)
        c1, s1, t1 = cpu_seconds(proc.pid), cpu_seconds(server), time.monotonic()
        w1 = sleeps(proc.pid)
        xh.stop_process(proc)
        return (c1 - c0) / (t1 - t0), (s1 - s0) / (t1 - t0), (w1 - w0) / (t1 - t0)
    finally:
        d.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source-dir", default=ROOT)
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build", "native"))
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--wm", default="openbox")
    args = ap.parse_args()
    xh.Paths.source = os.path.abspath(args.source_dir)
    xh.Paths.build = os.path.abspath(args.build_dir)
    xh.Paths.work = os.path.join(xh.Paths.build, "bench", "idle_x11")
    os.makedirs(xh.Paths.work, exist_ok=True)

    requests, ticks = requests_per_idle_tick(min(args.seconds, 5), args.wm)
    print("requests while riding an idle window: %d in %.0f ticks (%.3f per tick)"
          % (requests, ticks, requests / ticks))
    # The same count with the animation on shows that the recording sees the program's requests.
    drawn, ticks = requests_per_idle_tick(min(args.seconds, 5), args.wm, anime=1)
    print("the same with the animation drawing: %d in %.0f ticks (%.3f per tick)"
          % (drawn, ticks, drawn / ticks))

    sample = character("sample")

    def native(d):
        return subprocess.Popen([xh.program()], cwd=sample, env=d.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def oneko(d):
        exe = shutil.which("oneko") or "/usr/games/oneko"
        return subprocess.Popen([exe, "-tofocus"], env=d.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def floor(d):
        return subprocess.Popen([os.path.join(xh.Paths.build, "bench", "bench_wake_floor")],
                                env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def qt_floor(d):
        return subprocess.Popen([os.path.join(xh.Paths.build, "bench", "bench_qt_floor")],
                                env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    rows = [("zorbelin (sample, animated)", native)]
    if shutil.which("oneko") or os.path.exists("/usr/games/oneko"):
        rows.append(("oneko -tofocus", oneko))
    if os.path.exists(os.path.join(xh.Paths.build, "bench", "bench_wake_floor")):
        rows.append(("bare 35 ms wake-up", floor))
    if os.path.exists(os.path.join(xh.Paths.build, "bench", "bench_qt_floor")):
        rows.append(("empty Qt, 35 ms timer", qt_floor))
    results = {name: [] for name, _ in rows}
    for _ in range(args.rounds):
        for name, start in rows:
            own, server, slept = cpu_of(start, args.seconds, args.wm)
            results[name].append(own + server)
            per = 1e6 * (own + server) / slept if slept else 0
            print("%-28s own %5.3f%%  X server %5.3f%%  together %5.3f%% of a core,"
                  " %4.1f sleeps/s, %4.0f us per sleep" % (name, 100 * own, 100 * server,
                                                      100 * (own + server), slept, per))
    median = {name: statistics.median(v) for name, v in results.items()}
    for name, v in median.items():
        print("median %-21s %5.3f%% of a core" % (name, 100 * v))
    z, o = median.get("zorbelin (sample, animated)"), median.get("oneko -tofocus")
    if z is not None and o:
        print("ratio zorbelin / oneko: %.2f (the aim: at most 0.50)" % (z / o))
        f = median.get("bare 35 ms wake-up")
        if f is not None:
            print("ratio bare 35 ms wake-up / oneko: %.2f; zorbelin above that floor: %.3f%%"
                  % (f / o, 100 * (z - f)))
        q = median.get("empty Qt, 35 ms timer")
        if q is not None:
            print("ratio empty Qt / oneko: %.2f; zorbelin above it: %.3f%%" % (q / o, 100 * (z - q)))


if __name__ == "__main__":
    main()
