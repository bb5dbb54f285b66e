"""What the Python tests share beyond waiting: the arguments ctest passes, skipping, the
program's path and the sample's settings, ending a process started by pid, and a screenshot of
a test that failed."""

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


def parse_args(option, default, choices=None):
    """Reads what ctest passes: the three folders, and the window system to run under, whose
    option's name is also its attribute of Paths. Leaves the rest of argv to unittest."""
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--work-dir", required=True)
    ap.add_argument("--" + option, default=default, choices=choices)
    args, rest = ap.parse_known_args()
    Paths.source = os.path.abspath(args.source_dir)
    Paths.build = os.path.abspath(args.build_dir)
    Paths.work = os.path.abspath(args.work_dir)
    setattr(Paths, option, getattr(args, option))
    os.makedirs(Paths.work, exist_ok=True)
    return [sys.argv[0]] + rest


def skip_unless(condition, why):
    if not condition:
        print("SKIP: " + why)
        sys.exit(SKIP)


def program():
    return os.path.join(Paths.build, "zorbelin")


def sample_settings():
    """The sample character's settings: (section, key) -> the value's text."""
    values = {}
    section = None
    with open(os.path.join(Paths.source, "sample", "ZORBELIN.INI"), encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line[1:-1]
            elif "=" in line:
                k, v = line.split("=", 1)
                values[(section, k)] = v
    return values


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


def screenshot_if_failed(case, screenshot, path):
    """From a tearDown: what the screen showed when the test case failed or erred."""
    outcome = getattr(case, "_outcome", None)
    if not outcome or not any(t is case for t, _ in outcome.result.failures +
                              outcome.result.errors):
        return
    try:
        screenshot(path)
    except Exception:
        pass  # the session may have gone with what failed


class Processes:
    """What a test session starts for its test (in self.procs, with the session's self.env),
    stopped with the session, after what it started later, or earlier by end()."""

    def spawn(self, command, log=None, env=None, cwd=None):
        proc = subprocess.Popen(command, env=env or self.env, cwd=cwd,
                                stdout=log or subprocess.DEVNULL,
                                stderr=subprocess.STDOUT if log else subprocess.DEVNULL)
        self.procs.append(proc)
        return proc

    def end(self, proc, sig=signal.SIGTERM):
        """Stops one process that spawn() started, by its pid."""
        stop_process(proc, sig)
        if proc in self.procs:
            self.procs.remove(proc)
