"""The native program as a process: without a display it says so in one line and ends with
status 1 (Qt alone would abort); -display names the display it runs and rides on; a broken pipe
on standard error does not end it; SIGHUP is caught as SIGTERM is, unless it was started with
SIGHUP ignored (nohup)."""

# window managers: openbox

import os
import resource
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import wait_for  # noqa: E402
from Xlib.protocol import event  # noqa: E402


def no_core():
    # Should the program abort after all, it leaves no core file behind.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def free_display():
    """A display name no X server answers to."""
    n = 4000
    while os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
        n += 1
    return ":%d" % n


def signal_masks(pid):
    """The signals a process ignores and catches, from /proc."""
    masks = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("SigIgn", "SigCgt"):
                masks[key] = int(value, 16)
    return masks


def has(mask, sig):
    return bool(mask & (1 << (sig - 1)))


class ProcessTest(xh.RidingCase):

    def run_program(self, env, args=(), timeout=30):
        proc = subprocess.run([xh.program()] + list(args), cwd=self.character("plain"), env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=timeout, preexec_fn=no_core)
        return proc.returncode, proc.stderr.decode(errors="replace")

    def test_no_display_is_said_in_one_line_and_ends_with_status_1(self):
        missing = free_display()
        base = dict(self.desktop.env)
        base.pop("DISPLAY")
        cases = [
            ("DISPLAY unset", base, [], "DISPLAY"),
            ("DISPLAY empty", dict(base, DISPLAY=""), [], "DISPLAY"),
            ("no server at the display", dict(base, DISPLAY=missing), [], '"%s"' % missing),
            ("a name that is no display", dict(base, DISPLAY="nonsense"), [], '"nonsense"'),
            # Qt opens the display its -display option names, so that is the one tried.
            ("-display with no server", dict(base, DISPLAY=self.desktop.name),
             ["-display", missing], '"%s"' % missing),
        ]
        for name, env, args, named in cases:
            with self.subTest(name):
                status, err = self.run_program(env, args)
                self.assertEqual(status, 1, err)
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertTrue(lines[0].startswith("zorbelin: "), err)
                self.assertIn(named, lines[0])

    def test_display_option_opens_the_display_it_names(self):
        """-display names the display, whatever DISPLAY says: the picture shows there and rides
        its windows, which the program asks about on a connection of its own."""
        d = self.desktop
        d.make_window("B", 20, 20, 200, 150)
        a = d.make_window("A", 300, 350, 600, 350)
        env = dict(d.env, DISPLAY=free_display())
        log = open(os.path.join(xh.Paths.work, "display_option.log"), "w")
        self.addCleanup(log.close)
        self.proc = subprocess.Popen([xh.program(), "-display", d.name],
                                     cwd=self.character("plain"), env=env, stdout=log,
                                     stderr=subprocess.STDOUT, preexec_fn=no_core)
        self.pic = self.wait_picture()
        d.activate(a)
        self.wait_place(self.corner(a.id), "the picture on A")
        os.kill(self.proc.pid, signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)

    def test_a_broken_pipe_on_standard_error_does_not_end_it(self):
        d = self.desktop
        b = d.make_window("B", 20, 20, 200, 150)
        a = d.make_window("A", 300, 350, 600, 350)
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen([xh.program()], cwd=self.character("plain"), env=d.env,
                                     stdout=subprocess.DEVNULL, stderr=write_end,
                                     preexec_fn=no_core)
        os.close(write_end)
        reader = os.fdopen(read_end, "rb", buffering=0)
        self.addCleanup(lambda: reader.closed or reader.close())
        self.pic = self.wait_picture()
        d.activate(a)
        self.wait_place(self.corner(a.id), "the picture on A")
        window = d.d.create_resource_object("window", self.pic)

        def unknown_message(name):
            """A client message of a type Qt does not know: Qt warns on standard error."""
            window.send_event(event.ClientMessage(window=window, client_type=d.atom(name),
                                                  data=(32, [0] * 5)), event_mask=0)
            d.d.sync()

        # The warning is written: read while the pipe has its reader.
        unknown_message("ZORBELIN_TEST_FIRST")
        said = []
        wait_for(lambda: said.append(os.read(read_end, 4096)) or b"ZORBELIN_TEST_FIRST" in
                 b"".join(said), 10, "Qt's warning on standard error")
        # The reader goes; the next warnings go to a pipe nobody reads.
        reader.close()
        for n in range(3):
            unknown_message("ZORBELIN_TEST_UNREAD_%d" % n)
        # Qt's connection gets the click after those messages: the menu opens only once they
        # were handled.
        left, top = self.place()
        x, y = self.shape_point()
        d.click(left + x, top + y, button=3)
        wait_for(lambda: self.proc.poll() is not None or self.menu(), 10,
                 "the menu, after the unread warnings")
        self.assertIsNone(self.proc.poll(), "the program ended (status %s)" % self.proc.poll())
        d.key("Escape")
        wait_for(lambda: self.menu() is None, 10, "the menu closed")
        # It rides on, and ends as it should.
        d.activate(b)
        self.wait_place(self.corner(b.id), "the picture on B")
        os.kill(self.proc.pid, signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)

    def menu(self):
        for w in self.desktop.windows_of("zorbelin"):
            if w["override"] and w["mapped"] and w["id"] != self.pic:
                return w["id"]
        return None

    def test_sighup_caught_unless_started_ignored_and_sigpipe_ignored(self):
        """SIGHUP ends the program as SIGTERM does (a closed terminal), but under nohup, which
        starts it with SIGHUP ignored, it stays ignored."""
        def ignoring_hangups():
            no_core()
            signal.signal(signal.SIGHUP, signal.SIG_IGN)

        for name, start, caught in [("started plainly", no_core, True),
                                    ("started under nohup", ignoring_hangups, False)]:
            with self.subTest(name):
                self.proc = subprocess.Popen([xh.program()], cwd=self.character("plain"),
                                             env=self.desktop.env, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL, preexec_fn=start)
                self.pic = self.wait_picture()
                masks = signal_masks(self.proc.pid)
                self.assertEqual(has(masks["SigCgt"], signal.SIGHUP), caught)
                self.assertEqual(has(masks["SigIgn"], signal.SIGHUP), not caught)
                self.assertTrue(has(masks["SigIgn"], signal.SIGPIPE))
                os.kill(self.proc.pid, signal.SIGTERM)
                self.assertEqual(self.wait_exit(), 0)
                wait_for(lambda: self.picture() is None, 10, "the picture gone")


if __name__ == "__main__":
    xh.main()
