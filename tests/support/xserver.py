"""What the Python tests share about waiting and about the X servers they start for themselves.

start_xvfb lets Xvfb take the first free display itself (-displayfd): it writes the number once
it accepts connections, so no two tests can race for one and no lock files need reading.
"""

import os
import select
import subprocess
import time


def wait_for(condition, timeout, what, interval=0.02):
    """Polls condition() until it gives a true value or the deadline passes. `what` may be a
    callable, so that the message tells the state at the deadline, not at the start."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s"
                                 % (timeout, what() if callable(what) else what))
        time.sleep(interval)


def read_line(fd, timeout, what):
    """The first line written to the pipe's read end, without its line end."""
    deadline = time.monotonic() + timeout
    data = b""
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 256)
            if not chunk:
                raise AssertionError("the pipe closed before " + what)
            data += chunk
    return data.decode().strip()


def start_xvfb(width, height, timeout=30, depth=24, extra=()):
    """A new Xvfb of width x height at `depth` bits (24 unless asked), with the further arguments
    given; its process and its display name (":N")."""
    read_end, write_end = os.pipe()
    proc = None
    try:
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "%dx%dx%d" % (width, height, depth), "-nolisten", "tcp"] + list(extra),
                                pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        os.close(write_end)
        write_end = None
        return proc, ":%d" % int(read_line(read_end, timeout, "Xvfb's display number"))
    except BaseException:
        if proc is not None and proc.poll() is None:
            proc.kill()
            proc.wait(10)
        raise
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)
