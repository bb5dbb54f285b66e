"""The harness's private X servers: started at the same moment, each takes a display of its own
and answers on it; stopping one ends exactly its own server, and the other goes on."""

import os
import shutil
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winharness as wh  # noqa: E402


def answers(display):
    return subprocess.run(["xprop", "-root", "-display", display], capture_output=True,
                          timeout=30).returncode == 0


class DisplayTest(unittest.TestCase):

    def test_displays_started_together_are_apart_and_stop_alone(self):
        first = wh.Display(window_manager=False)
        second = wh.Display(window_manager=False)
        try:
            # At the same moment, as two tests running side by side do.
            starts = [threading.Thread(target=d.start) for d in (first, second)]
            for t in starts:
                t.start()
            for t in starts:
                t.join(60)
            self.assertTrue(first.name and second.name, "a display did not start")
            self.assertNotEqual(first.name, second.name)
            self.assertTrue(answers(first.name), first.name + " does not answer")
            self.assertTrue(answers(second.name), second.name + " does not answer")
            server = first._xvfb
            first.stop()
            self.assertIsNotNone(server.poll(), "the first server still runs after stop()")
            wh.wait_for(lambda: not answers(first.name), 20, first.name + " to go away")
            self.assertTrue(answers(second.name), "stopping one display ended the other")
        finally:
            first.stop()
            second.stop()

    def test_screen_grab_has_the_screens_size(self):
        display = wh.Display(width=640, height=480, window_manager=False).start()
        try:
            shot = display.grab()
            self.assertEqual((shot.width, shot.height), (640, 480))
            self.assertEqual(len(shot.pixel(0, 0)), 3)
        finally:
            display.stop()


if __name__ == "__main__":
    argv = wh.parse_args()
    wh.skip_unless(shutil.which("Xvfb") and shutil.which("xprop"), "Xvfb or xprop is not installed")
    unittest.main(argv=argv, verbosity=2)
