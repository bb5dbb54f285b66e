"""What the native program costs on sway, where no event tells of a window's move, measured in a
headless sway of the benchmark's own.

The program talks to sway through a counting relay: its SWAYSOCK names a socket of the
benchmark's that passes every byte on to sway's and counts the i3-ipc messages by type. Rows,
each --seconds long, taking turns --rounds times:
  - riding an idle foot window, the picture still (ANIME=0) and animated (ANIME=1);
  - an empty workspace shown (nothing to ride), animated;
  - riding a window that the benchmark moves 30 times a second, animated;
  - the same session without the program, the window still and moved: sway's own CPU, taken
    off the rows' sway column.
For each: GET_TREE requests a second, the program's CPU and wake-ups (context switches of all
its threads) a second, and sway's and XWayland's CPU. The medians close the report.

Usage: idle_sway.py --source-dir DIR --build-dir DIR [--seconds N] [--rounds N]
"""

import argparse
import os
import shutil
import socket
import statistics
import struct
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "wayland"))
import sway_session as ss  # noqa: E402
from idle_x11 import cpu_seconds  # noqa: E402
from x11harness import wakeups  # noqa: E402

GET_TREE = 4


class Relay:
    """A socket that passes i3-ipc both ways between its clients and sway, counting the
    clients' messages by type."""

    def __init__(self, path, target):
        self.path, self.target = path, target
        self.counts = {}
        self.lock = threading.Lock()
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(path)
        self.server.listen(8)
        self.open = True
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while self.open:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            upstream.connect(self.target)
            threading.Thread(target=self._up, args=(client, upstream), daemon=True).start()
            threading.Thread(target=self._pipe, args=(upstream, client), daemon=True).start()

    def _up(self, src, dst):
        buffer = b""
        while True:
            try:
                data = src.recv(65536)
            except OSError:
                data = b""
            if not data:
                dst.close()
                return
            buffer += data
            while len(buffer) >= 14:
                length, kind = struct.unpack("=II", buffer[6:14])
                if len(buffer) < 14 + length:
                    break
                with self.lock:
                    self.counts[kind] = self.counts.get(kind, 0) + 1
                buffer = buffer[14 + length:]
            try:
                dst.sendall(data)
            except OSError:
                src.close()
                return

    @staticmethod
    def _pipe(src, dst):
        while True:
            try:
                data = src.recv(65536)
                if data:
                    dst.sendall(data)
                    continue
            except OSError:
                pass
            dst.close()
            return

    def count(self, kind):
        with self.lock:
            return self.counts.get(kind, 0)

    def close(self):
        self.open = False
        self.server.close()


def character(work, anime):
    folder = os.path.join(work, "anime%d" % anime)
    if not os.path.exists(folder):
        shutil.copytree(os.path.join(ss.Paths.source, "sample"), folder)
        path = os.path.join(folder, "ZORBELIN.INI")
        with open(path, encoding="ascii") as f:
            text = f.read()
        with open(path, "w", encoding="ascii", newline="\r\n") as f:
            f.write(text.replace("ANIME=1", "ANIME=%d" % anime))
    return folder


def picture_place(session):
    d = session.x11()
    for w in d.screen().root.query_tree().children:
        cls = w.get_wm_class()
        attrs = w.get_attributes()
        if cls and cls[0] == "zorbelin" and attrs.override_redirect and attrs.map_state == 2:
            name = w.get_wm_name()
            if name == "Zorbelin":
                g = w.get_geometry()
                return [g.x, g.y]
    return None


def corner(session, con_id):
    """The picture's place on the window, from the sample's offsets."""
    f = session.frame(con_id)
    with open(os.path.join(ss.Paths.source, "sample", "ZORBELIN.INI"), encoding="ascii") as t:
        values = dict(line.strip().split("=", 1) for line in t if "=" in line)
    return [f[2] - int(values["XPOSI"]), f[1] - int(values["YPOSI"])]


def measure(session, relay, proc, seconds, mover=None):
    pids = {"sway": session.sway.pid, "xwayland": session.xwayland_pid}
    if proc:
        pids["program"] = proc.pid
    cpu0 = {k: cpu_seconds(p) for k, p in pids.items()}
    wake0 = wakeups(proc.pid) if proc else 0
    trees0 = relay.count(GET_TREE)
    start = time.monotonic()
    moves = 0
    while time.monotonic() - start < seconds:
        if mover:
            mover(moves)
            moves += 1
            time.sleep(1 / 30)  # the benchmark's own pace of moves, not a synchronisation
        else:
            time.sleep(min(0.5, seconds - (time.monotonic() - start)))
    took = time.monotonic() - start
    row = {k + " cpu %": 100 * (cpu_seconds(p) - cpu0[k]) / took for k, p in pids.items()}
    row["GET_TREE/s"] = (relay.count(GET_TREE) - trees0) / took
    if proc:
        row["program wake-ups/s"] = (wakeups(proc.pid) - wake0) / took
    if mover:
        row["moves/s"] = moves / took
    return row


def run_rows(work, seconds):
    session = ss.SwaySession(work).start()
    relay = None
    try:
        relay = Relay(os.path.join(session.runtime, "relay.sock"), session.socket_path)
        env = dict(session.env, SWAYSOCK=relay.path)
        _, a = session.foot(title="ridden", floating=(200, 250, 600, 400))
        rows = {}
        rows["sway alone, a still window"] = measure(session, relay, None, seconds)

        def mover(i):
            session.command("[con_id=%d] move position %d %d"
                            % (a["id"], 200 + i % 40, 250 + i % 30))

        rows["sway alone, a window moved 30 times a second"] = measure(session, relay, None,
                                                                        seconds, mover)
        for anime in (0, 1):
            log = open(os.path.join(work, "program%d.log" % anime), "w")
            proc = session.spawn([ss.program()], env=env, cwd=character(work, anime), log=log)
            try:
                # A window opened after the picture shows ends its claim: then it rides.
                ss.wait_for(lambda: picture_place(session), 30, "the picture shown")
                other, b = session.foot(title="other", floating=(900, 50, 300, 200))
                session.end(other)
                ss.wait_for(lambda: (session.focused() or {}).get("id") == a["id"], 10,
                            "the ridden window focused")
                ss.wait_for(lambda: picture_place(session) == corner(session, a["id"]), 20,
                            lambda: "the picture riding (at %s)" % (picture_place(session),))
                time.sleep(1)  # settle: not measured
                rows["riding a still window, ANIME=%d" % anime] = measure(session, relay, proc,
                                                                          seconds)
                if anime == 1:
                    rows["riding a window moved 30 times a second, ANIME=1"] = measure(
                        session, relay, proc, seconds, mover)
                    session.empty_workspace("9")
                    time.sleep(1)
                    rows["an empty workspace, ANIME=1"] = measure(session, relay, proc, seconds)
                    session.command("workspace 1")
            finally:
                session.end(proc)
        return rows
    finally:
        if relay:
            relay.close()
        session.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--work-dir", default=None)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--rounds", type=int, default=3)
    args = ap.parse_args()
    ss.Paths.source = os.path.abspath(args.source_dir)
    ss.Paths.build = os.path.abspath(args.build_dir)
    work = os.path.abspath(args.work_dir or os.path.join(args.build_dir, "bench-idle-sway"))
    ss.Paths.work = work
    os.makedirs(work, exist_ok=True)
    missing = ss.missing_tools()
    if missing or not os.path.exists(ss.program()):
        sys.exit("needs %s" % (", ".join(missing) or ss.program()))
    results = {}
    for r in range(args.rounds):
        for name, row in run_rows(os.path.join(work, "round%d" % r), args.seconds).items():
            results.setdefault(name, []).append(row)
            print("round %d  %-50s %s" % (r + 1, name, "  ".join(
                "%s %.2f" % (k, v) for k, v in row.items())), flush=True)
    print("\nmedians over %d rounds of %.0f s:" % (args.rounds, args.seconds))
    def alone(name):
        return statistics.median(r["sway cpu %"] for r in results[name])

    for name, rows in results.items():
        keys = rows[0].keys()
        med = {k: statistics.median(r[k] for r in rows) for k in keys}
        if "program cpu %" in med:
            base = alone("sway alone, a window moved 30 times a second" if "moved" in name
                         else "sway alone, a still window")
            med["sway cpu % over alone"] = med["sway cpu %"] - base
        print("  %-50s %s" % (name, "  ".join("%s %.2f" % (k, v) for k, v in med.items())))


if __name__ == "__main__":
    main()
