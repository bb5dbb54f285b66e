"""The native program as a process: without a display it says so in one line and ends with
status 1 (Qt alone would abort)."""

# window managers: openbox

import os
import resource
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402


def no_core():
    # Should the program abort after all, it leaves no core file behind.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def free_display():
    """A display name no X server answers to."""
    n = 4000
    while os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
        n += 1
    return ":%d" % n


class ProcessTest(xh.ProgramCase):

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
        env = dict(self.desktop.env, DISPLAY=free_display())
        log = open(os.path.join(xh.Paths.work, "display_option.log"), "w")
        self.addCleanup(log.close)
        self.proc = subprocess.Popen([xh.program(), "-display", self.desktop.name],
                                     cwd=self.character("plain"), env=env, stdout=log,
                                     stderr=subprocess.STDOUT, preexec_fn=no_core)
        self.wait_picture()
        os.kill(self.proc.pid, signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)


if __name__ == "__main__":
    xh.main()
