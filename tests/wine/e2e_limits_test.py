"""Zorbelin.exe under Wine with heavy and hostile characters: tiny files of huge pictures, a full
table of window-sized frames, device names as frames and frames another program holds open.
Where the start fails, zorbelin-check.exe, which reads through the same file layer, must foresee
the same stop.
A picture the system cannot make (bitmaptool.exe uses up the process's GDI objects first) must
fail as out of memory, naming the file.

Every start of the program runs under a watchdog on the resident memory of the processes it
leads (it is started in a session of its own): past the bound the watchdog kills them and the
case fails, so a fault here cannot take the machine down. The kernel's high-water mark of each
process (VmHWM) gives the peak between two looks.
"""

import json
import os
import signal
import struct
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winharness as wh  # noqa: E402
from winharness import Paths, wait_for  # noqa: E402

MIB = 1024 * 1024
WIDTH, HEIGHT = 392, 373
FRAMES = 255
# All frames together may hold this many pixels: 255 frames of the window's size.
BUDGET_PIXELS = FRAMES * WIDTH * HEIGHT
PICTURE_BYTES = BUDGET_PIXELS * 4  # 149 MB: the frames' pixels, kept once at 4 bytes a pixel
# Far beyond what any good start needs, far below what would hurt the machine.
WATCHDOG_BYTES = 600 * MIB
PICTURE_MISSING = "画像ファイルが見つかりませんでした"
KEY_INDEX = 0


def too_large(path, width, height):
    return ('Bitmap image is too large: "%s" is %d x %d pixels, more than is left of the %d '
            'pixels all pictures together may use' % (path, width, height, BUDGET_PIXELS))


def rle8(width, height, colours, data):
    """An 8-bit run-length file: the 40-byte header, the colour table ((r, g, b) each) and the
    encoded rows as they are."""
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835,
                       len(colours), 0)
    return header + info + table + data


def huge_rle8(side):
    """60 bytes that decode to side x side pixels: the end-of-picture marker at once leaves every
    pixel colour 0."""
    return rle8(side, side, [(0, 0, 0)], b"\x00\x01")


def runs(count, index):
    out = b""
    while count:
        n = min(count, 255)
        out += bytes((n, index))
        count -= n
    return out


BORDER = 8


def window_frame(ink):
    """A frame of the window's size: row 0 and a border of BORDER pixels left and right in the key
    colour, the rest colour `ink` (1 to 255). Its outline is one rectangle."""
    colours = [(255, 0, 255)] + [(n, 255 - n, (7 * n) % 256) for n in range(1, 256)]
    row = runs(BORDER, KEY_INDEX) + runs(WIDTH - 2 * BORDER, ink) + runs(BORDER, KEY_INDEX)
    top = runs(WIDTH, KEY_INDEX)
    # Bottom-up: the last row in the file is row 0.
    data = (row + b"\x00\x00") * (HEIGHT - 1) + top + b"\x00\x00" + b"\x00\x01"
    return rle8(WIDTH, HEIGHT, colours, data)


def frames_ini(names):
    lines = ["[GRP_INFO]", "WIDTH=96", "HEIGHT=96", "[WND_POSI]", "YPOSI=88", "XPOSI=136",
             "[ANI_INFO]", "ANIME=1", "STARTWAIT=40", "DISPTIME=4", "PATCNT=%d" % len(names)]
    lines += ["PAT%02d=%s" % (n, name) for n, name in enumerate(names, 1)]
    return "\n".join(lines) + "\n"


def frame_names(count=FRAMES):
    return ["f%03d.bmp" % n for n in range(1, count + 1)]


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:  # the process is gone
        return None


def _status_kib(text, field):
    for line in text.splitlines():
        if line.startswith(field + b":"):
            return int(line.split()[1])
    return 0


class MemoryWatch:
    """Watches the resident memory of every process in one process group; once their sum passes
    the bound it kills the group and remembers what it saw."""

    def __init__(self, group, bound, interval=0.02):
        self.group, self.bound, self.interval = group, bound, interval
        self.peak = 0  # bytes: the largest sum of the processes' high-water marks seen
        self.killed_at = None  # bytes resident when the watchdog struck
        self._hwm = {}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _members(self):
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            stat = _read("/proc/%s/stat" % name)
            # After the command's name in parentheses: state, parent, process group.
            if stat and int(stat[stat.rindex(b")") + 2:].split()[2]) == self.group:
                found.append(name)
        return found

    def look(self):
        resident = 0
        for pid in self._members():
            status = _read("/proc/%s/status" % pid)
            if not status:
                continue
            resident += _status_kib(status, b"VmRSS") * 1024
            # A process that ended keeps its last mark: the peak of the whole run counts.
            self._hwm[pid] = max(self._hwm.get(pid, 0), _status_kib(status, b"VmHWM") * 1024)
        self.peak = max(self.peak, sum(self._hwm.values()), resident)
        if resident > self.bound and self.killed_at is None:
            self.killed_at = resident
            try:
                os.killpg(self.group, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def _run(self):
        while not self._stop.is_set():
            self.look()
            self._stop.wait(self.interval)

    def check(self, case):
        """Fails the case if the watchdog struck."""
        if self.killed_at is not None:
            case.fail("resident memory reached %d MiB, past the bound of %d MiB: killed" %
                      (self.killed_at // MIB, self.bound // MIB))

    def stop(self):
        self._stop.set()
        self._thread.join(10)


class LimitsTest(wh.DesktopCase):

    def setUp(self):
        super().setUp()
        self._watches = []

    def tearDown(self):
        for watch in self._watches:
            watch.stop()
        super().tearDown()

    def end_case(self, *procs):
        """Stops what one case of a table started, passed or failed, so the next case starts
        from a desktop without the program's windows."""
        for proc in procs:
            wh.stop_process(proc)
        for watch in self._watches:
            watch.stop()
        wait_for(lambda: not self.tool.windows("Zorbelin.exe"), 30, "Zorbelin's windows to go")

    def start_watched(self, folder, bound=WATCHDOG_BYTES):
        proc = self.start_zorbelin(folder)
        watch = MemoryWatch(proc.pid, bound)
        self._watches.append(watch)
        return proc, watch

    def wait_watched(self, watch, proc, condition, what, timeout=90):
        """Waits for condition() while the program runs within its bound."""
        def step():
            watch.check(self)
            self.assertIsNone(proc.poll(), "the program ended while waiting for " + what)
            return condition()
        return wait_for(step, timeout, what)

    def answer_and_wait_exit(self, watch, proc):
        self.x_key("Return")
        self.wait_exit(proc)
        watch.check(self)

    def assert_checker_stops(self, folder, frame, message):
        """zorbelin-check.exe reads the folder through the same file layer and foresees the same
        stop: at that frame, with that message, exit code 1."""
        with tempfile.TemporaryFile() as out:
            proc = subprocess.Popen(["wine", wh.windows_program("zorbelin-check.exe"), "--json"],
                                    env=self.prefix.env, cwd=folder, stdout=out,
                                    stderr=subprocess.DEVNULL, start_new_session=True)
            self._procs.append(proc)
            watch = MemoryWatch(proc.pid, WATCHDOG_BYTES)
            self._watches.append(watch)
            try:
                wait_for(lambda: proc.poll() is not None, 120, "zorbelin-check to end")
            finally:
                watch.stop()
            watch.check(self)
            self.assertEqual(proc.returncode, 1)
            out.seek(0)
            stop = json.loads(out.read().decode("utf-8"))["stop"]
        self.assertEqual((stop["frame"], stop["message"]), (frame, message))

    def frame_path(self, folder, name):
        return wh.windows_path(os.path.join(folder, "GRP", name))

    def test_tiny_files_of_huge_pictures_stop_the_start_within_the_budget(self):
        cases = [
            # 60 bytes for 8192 x 8192: frame 1 alone is past the budget.
            ("rle-8192", 8192, 1),
            # 16 MiB each: eight fit, the ninth would pass the total.
            ("rle-2048", 2048, BUDGET_PIXELS // (2048 * 2048) + 1),
        ]
        for name, side, refused in cases:
            with self.subTest(side=side):
                names = frame_names()
                data = huge_rle8(side)
                self.assertEqual(len(data), 60)
                folder = self.character("limits-" + name, frames_ini(names),
                                        {n: data for n in names})
                proc, watch = self.start_watched(folder)
                try:
                    box = self.wait_watched(watch, proc, self.message_box, "the error box")
                    main = self.main_window()
                    self.assertFalse(main and main["visible"], "the main window showed")
                    self.assertEqual(box["title"], "Zorbelin")
                    self.assertEqual(wh.static_texts(box), [too_large(
                        self.frame_path(folder, names[refused - 1]), side, side)])
                    self.assertIsNotNone(wh.icon_control(box), "the error box has no icon")
                    self.answer_and_wait_exit(watch, proc)
                    # The frames before the refused one were resident, nothing much more.
                    print("%s: peak %d MiB" % (name, watch.peak // MIB))
                    self.assertGreater(watch.peak, (refused - 1) * side * side * 4,
                                       "the watch saw less than the frames held")
                    self.assert_checker_stops(folder, refused, wh.static_texts(box)[0])
                finally:
                    self.end_case(proc)

    def test_full_table_of_window_sized_frames_is_kept_once(self):
        # The program on the 4-frame sample first: what Wine and the program take without
        # pictures worth speaking of.
        proc, base = self.start_watched(self.character("limits-sample"))
        self.wait_watched(base, proc, lambda: (lambda w: w and w["visible"])(self.main_window()),
                          "the sample's main window")
        base.look()
        self.end_case(proc)

        names = frame_names()
        folder = self.character("limits-full", frames_ini(names),
                                {n: window_frame(i) for i, n in enumerate(names, 1)})
        proc, watch = self.start_watched(folder)
        parked = [-WIDTH, -HEIGHT, 0, 0]
        main = self.wait_watched(
            watch, proc,
            lambda: (lambda w: w if w and w["visible"] and w["rect"] == parked else None)(
                self.main_window()), "the main window, parked")
        self.assertEqual(self.tool.region(main["hwnd"]),
                         [[BORDER, 1, WIDTH - BORDER, HEIGHT]])
        watch.look()
        watch.check(self)
        self.assertIsNone(proc.poll())
        growth = watch.peak - base.peak
        print("sample peak %d MiB, 255 frames peak %d MiB, growth %d MiB, pictures %d MiB" %
              (base.peak // MIB, watch.peak // MIB, growth // MIB, PICTURE_BYTES // MIB))
        # Frames kept once cost the pictures' bytes (142 MiB) over the sample's start, plus the
        # one frame on its way in: measured 22 MiB for the sample, 164 MiB for this table. Kept
        # twice (the decoded pixels and the system's bitmap) they cost 284 MiB more: measured
        # 308 MiB. One and a half times the pictures lies between the two with room either side.
        self.assertGreater(growth, PICTURE_BYTES * 4 // 5, "the frames are not all resident")
        self.assertLess(growth, PICTURE_BYTES * 3 // 2, "the frames are kept more than once")

    def test_a_picture_the_system_has_no_objects_for_is_out_of_memory(self):
        # bitmaptool.exe loads a good frame through the class library and the driver while it
        # holds every GDI object Wine lets a process have: the system cannot make the bitmap.
        folder = self.character("limits-no-gdi", frames_ini(["f001.bmp"]),
                                {"f001.bmp": window_frame(1)})
        path = self.frame_path(folder, "f001.bmp")
        out = self.prefix.run(wh.windows_tool("bitmaptool.exe"), [path], cwd=folder)
        self.assertEqual(out.returncode, 0, out.stderr.decode(errors="replace"))
        got = json.loads(out.stdout.decode("utf-8"))
        self.assertGreater(got["taken"], 1000, "the system's objects were not used up")
        self.assertEqual(got["error"], 'Out of memory while loading bitmap image "%s"' % path)

    def hold(self, path, how):
        """filetool.exe keeps path open as `how` says (access:sharing) until it is stopped."""
        out = os.path.join(Paths.work, "hold-%s.out" % how.replace(":", "-"))
        with open(out, "wb") as f:
            proc = subprocess.Popen(["wine", wh.windows_tool("filetool.exe"), "hold",
                                     wh.windows_path(path), how], env=self.prefix.env,
                                    stdout=f, stderr=subprocess.DEVNULL, start_new_session=True)
        self._procs.append(proc)

        def held():
            self.assertIsNone(proc.poll(), "filetool ended without holding the file")
            return b'"held": true' in (_read(out) or b"")
        wait_for(held, 60, "the file held open")
        return proc

    def test_device_names_and_files_held_by_others_fail_the_start_at_once(self):
        good = window_frame(1)
        cases = [
            # A device name opens a device, not the file of that name beside it.
            ("con", ["CON.bmp", "f002.bmp"], {"CON.bmp": good, "f002.bmp": good}, None, 1,
             PICTURE_MISSING, False),
            # The null device opens where the console does not; it is no more a file.
            ("nul", ["f001.bmp", "NUL.bmp"], {"f001.bmp": good, "NUL.bmp": good}, None, 2,
             PICTURE_MISSING, False),
            # Held by a program that lets nobody else in: the open probe fails.
            ("held-r", ["f001.bmp", "f002.bmp"], {"f001.bmp": good, "f002.bmp": good}, "r:-",
             2, PICTURE_MISSING, False),
            # Held by a writer that lets others read: the probe opens, the read that shares
            # nothing cannot.
            ("held-rw", ["f001.bmp", "f002.bmp"], {"f001.bmp": good, "f002.bmp": good}, "rw:r",
             2, 'Cannot open file "{path}".', True),
        ]
        # The missing-picture message is the plain box; a load error is the error box, with the
        # stop icon.
        for name, names, frames, how, frame, text, icon in cases:
            with self.subTest(case=name):
                folder = self.character("limits-" + name, frames_ini(names), frames)
                holder = None
                if how:
                    holder = self.hold(os.path.join(folder, "GRP", names[frame - 1]), how)
                proc, watch = self.start_watched(folder)
                try:
                    box = self.wait_watched(watch, proc, self.message_box, "the message box",
                                            60)
                    main = self.main_window()
                    self.assertFalse(main and main["visible"], "the main window showed")
                    self.assertEqual(box["title"], "Zorbelin")
                    self.assertEqual(wh.static_texts(box), [
                        text.format(path=self.frame_path(folder, names[frame - 1]))])
                    self.assertEqual(wh.icon_control(box) is not None, icon)
                    self.answer_and_wait_exit(watch, proc)
                    self.assert_checker_stops(folder, frame, wh.static_texts(box)[0])
                finally:
                    self.end_case(proc, holder)


if __name__ == "__main__":
    wh.main()
