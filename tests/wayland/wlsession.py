"""What the Wayland test sessions (sway_session, kwin_session, gnome_session) share: the
arguments ctest passes, skipping, the program's path and ending a process started by pid."""

import argparse
import os
import signal
import subprocess
import sys

SKIP = 77


class Paths:
    source = ""
    build = ""
    work = ""
    compositor = ""


def parse_args(compositor):
    """Reads what ctest passes; leaves the rest of argv to unittest."""
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--work-dir", required=True)
    ap.add_argument("--compositor", default=compositor)
    args, rest = ap.parse_known_args()
    Paths.source = os.path.abspath(args.source_dir)
    Paths.build = os.path.abspath(args.build_dir)
    Paths.work = os.path.abspath(args.work_dir)
    Paths.compositor = args.compositor
    os.makedirs(Paths.work, exist_ok=True)
    return [sys.argv[0]] + rest


def skip_unless(condition, why):
    if not condition:
        print("SKIP: " + why)
        sys.exit(SKIP)


def program():
    return os.path.join(Paths.build, "zorbelin")


def stop_process(proc, sig=signal.SIGTERM, timeout=10):
    """Ends one process we started, by its pid, and reaps it."""
    if proc is None or proc.poll() is not None:
        return
    try:
        os.kill(proc.pid, sig)
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        os.kill(proc.pid, signal.SIGKILL)
        proc.wait(timeout)
    except ProcessLookupError:
        pass
