"""The native program's command line for real: --help, --version and usage errors (before any
display is needed), and a character chosen by name from $XDG_DATA_HOME or by a relative path,
each seen riding a window with its own offsets while the program runs in an empty home."""
# window managers: openbox

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import Paths  # noqa: E402


def version():
    import re
    with open(os.path.join(Paths.source, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(Zorbelin VERSION ([0-9.]+)", f.read()).group(1)


class ArgumentsTest(xh.RidingCase):

    def test_help_version_and_usage_errors_need_no_display(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        cases = [
            (["--help"], 0, "usage: zorbelin [CHARACTER]", ""),
            (["--version"], 0, "zorbelin %s\n" % version(), ""),
            (["--nonsense"], 2, "", "zorbelin: unknown option --nonsense\n"),
            (["a", "b"], 2, "", "zorbelin: more than one character given\n"),
            (["./no/such/folder"], 2, "", "zorbelin: ./no/such/folder: no such folder\n"),
            (["nobody-has-this"], 2, "", "zorbelin: no character named nobody-has-this"),
        ]
        for args, status, out, err in cases:
            got = subprocess.run([xh.program()] + args, env=env, cwd=Paths.work, timeout=30,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.assertEqual(got.returncode, status, args)
            self.assertTrue(got.stdout.startswith(out), (args, got.stdout))
            self.assertTrue(got.stderr.startswith(err), (args, got.stderr))

    def offset_character(self, folder, xposi, yposi):
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(os.path.join(Paths.source, "sample"), folder)
        path = os.path.join(folder, "ZORBELIN.INI")
        with open(path, encoding="ascii") as f:
            ini = f.read()
        ini = ini.replace("XPOSI=%d" % self.xposi, "XPOSI=%d" % xposi)
        ini = ini.replace("YPOSI=%d" % self.yposi, "YPOSI=%d" % yposi)
        with open(path, "w", encoding="ascii", newline="\r\n") as f:
            f.write(ini)

    def ride_with(self, args, cwd, env, xposi, yposi, ridden):
        self.proc = subprocess.Popen([xh.program()] + args, cwd=cwd, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pic = self.wait_picture()
        self.desktop.activate(ridden)
        r = self.desktop.outer_rect(ridden.id)
        self.wait_place([r[2] - xposi, r[1] - yposi], "the picture with %s's offsets" % args)
        xh.stop_process(self.proc)
        xh.wait_for(lambda: self.picture(mapped=False) is None, 10, "the picture gone")

    def test_a_character_by_name_and_by_path_from_an_empty_home(self):
        home = os.path.join(Paths.work, "home")
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        data = os.path.join(Paths.work, "data")
        self.offset_character(os.path.join(data, "zorbelin", "characters", "mine"), 60, 20)
        self.offset_character(os.path.join(Paths.work, "elsewhere", "other"), 200, 100)
        env = dict(self.desktop.env, HOME=home, XDG_DATA_HOME=data)
        d = self.desktop
        # The picture hides while the lowest window is active: a window below the ridden one.
        d.make_window("below", 40, 40, 300, 200)
        ridden = d.make_window("ridden", 300, 300, 600, 350)
        self.ride_with(["mine"], home, env, 60, 20, ridden)
        self.ride_with(["../elsewhere/other"], home, env, 200, 100, ridden)
        self.assertEqual(os.listdir(home), [])


if __name__ == "__main__":
    xh.main()
