"""The native program riding windows: following a move, switching, hiding on the desktop and
coming back, a click through a cut-away pixel, a drag and its return, the frames shown in
order through frame 1's outline, and what drawing a frame asks of the X server."""

import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import Paths, wait_for  # noqa: E402

HIDE = [-300, -300]
CONFIGURE_WINDOW = 12
CONFIGURE_NOTIFY = 22
COPY_AREA = 62
PUT_IMAGE = 72


class RidingTest(xh.RidingCase):

    def setUp(self):
        super().setUp()
        d = self.desktop
        # B first, then A, so that A lies above B where they overlap.
        self.b = d.make_window("B", 600, 100, 400, 300)
        self.a = d.make_window("A", 100, 300, 700, 400)
        self.start(self.character("riding"))
        self.pic = self.wait_picture()

    def ride(self, win):
        self.desktop.activate(win)
        self.wait_place(self.corner(win.id), "the picture on the active window's corner")

    def test_follows_switches_hides_and_comes_back(self):
        d = self.desktop
        self.ride(self.a)
        # The ridden window moves, twice: the picture follows each time.
        for x, y in [(130, 340), (90, 260)]:
            before = d.outer_rect(self.a.id)
            d.move_window(self.a, x, y)
            # The window manager moves the frame in its own time: the corner is read after.
            wait_for(lambda: d.outer_rect(self.a.id) not in (None, before), 10,
                     "the window manager's move")
            self.wait_place(self.corner(self.a.id), "the picture following its window")
        self.ride(self.b)
        # The desktop: the picture hides.
        d.click_desktop(d.make_desktop())
        self.wait_place(HIDE, "the picture hidden")
        self.assertEqual(d.geometry(self.pic)[2:], [392, 373])
        # Back to the window ridden last: straight to its corner.
        self.ride(self.b)
        self.assertEqual(d.stacking()[-1], self.pic, "the picture stays above every window")

    def test_moved_by_another_client_it_goes_back(self):
        """The picture moved by someone else (another program, the toolkit going back to a place
        it remembers) goes back where the program has it, riding and hidden alike: the program
        reads its place back from what it sent, so without that it would stay astray."""
        d = self.desktop
        pic = d.d.create_resource_object("window", self.pic)
        self.ride(self.a)
        cases = [("riding", lambda: None, self.corner(self.a.id)),
                 ("hidden", lambda: d.click_desktop(d.make_desktop()), HIDE)]
        for name, arrange, home in cases:
            with self.subTest(name):
                arrange()
                self.wait_place(home, "the picture " + name)
                d.move_window(pic, 5, 5)  # done once the server has answered
                self.wait_place(home, "the picture back, " + name)

    def test_a_move_of_the_ridden_window_costs_the_picture_s_moves_alone(self):
        """While the ridden window moves, the program asks the server nothing, on any of its
        connections: each move of the window is followed by the two moves of the picture (top,
        then left), and the frames' draws go on; and the toolkit hears nothing of those
        moves, which would wake it."""
        d = self.desktop
        self.ride(self.a)
        bases = xh.connections_of(d, self.proc.pid)
        self.assertGreaterEqual(len(bases), 2, "the toolkit's connection and the desktop's")

        def move(x, y):
            before = d.outer_rect(self.a.id)
            d.move_window(self.a, x, y)
            wait_for(lambda: d.outer_rect(self.a.id) not in (None, before), 10,
                     "the window manager's move")
            self.wait_place(self.corner(self.a.id), "the picture following its window")

        # Once before counting: the window manager and the program are done with the switch.
        move(110, 310)
        toolkit = self.pic & ~d.d.display.info.resource_id_mask
        self.assertIn(toolkit, bases)
        log = xh.RequestLog(d, bases=bases, events=True).start()
        moves = 20
        try:
            for i in range(1, moves + 1):
                move(110 + 9 * i, 310 - 4 * i)
        finally:
            log.stop()
        requests, replies = log.taken()
        kinds = sorted({r[0] for r in requests})
        self.assertEqual(replies, 0, "replies to the program; requests sent: %s" % kinds)
        self.assertEqual(set(kinds) - {CONFIGURE_WINDOW, COPY_AREA}, set(),
                         "requests other than the picture's moves and draws")
        configures = [r for r in requests if r[0] == CONFIGURE_WINDOW]
        windows = {int.from_bytes(r[4:8], "little") for r in configures}
        self.assertEqual(windows, {self.pic}, "only the picture is moved")
        # Every move of the window changes both coordinates: two moves of the picture each.
        self.assertEqual(len(configures), 2 * moves)
        heard = [e for e in log.delivered() if e[1] == toolkit]
        notices = [e for e in heard if e[0] == CONFIGURE_NOTIFY]
        self.assertEqual(len(notices), 0, "the picture's moves told to the toolkit")
        self.assertEqual(sorted({e[0] for e in heard}), [], "events to the toolkit")

    def test_click_through_a_cut_away_pixel(self):
        d = self.desktop
        # The picture below A's top edge, so that all of it lies on A's client area.
        xh.stop_process(self.proc)
        with open(os.path.join(Paths.source, "sample", "ZORBELIN.INI"), encoding="ascii") as f:
            ini = f.read().replace("YPOSI=%d" % self.yposi, "YPOSI=-40")
        self.yposi = -40
        self.start(self.character("low", ini=ini))
        self.pic = self.wait_picture()
        self.ride(self.a)
        left, top = self.place()
        a = d.outer_rect(self.a.id)
        # A pixel of the picture's rectangle that is cut away and lies on A's client area.
        w, h = self.frame1.size
        spot = next(((x, y) for y in range(h) for x in range(w)
                     if (x, y) not in self.shape and a[0] + 10 < left + x < a[2] - 10
                     and a[1] + 40 < top + y < a[3] - 10), None)
        self.assertIsNotNone(spot, "the sample's outline leaves a gap over the window")
        d.pending_presses(self.a)
        d.click(left + spot[0], top + spot[1])
        presses = wait_for(lambda: d.pending_presses(self.a), 10, "the click reaching A")
        self.assertEqual(len(presses), 1)
        # A click on the outline itself is the picture's.
        inside = self.shape_point()
        d.click(left + inside[0], top + inside[1])
        d.click(left + spot[0], top + spot[1])
        presses = wait_for(lambda: d.pending_presses(self.a), 10, "the second gap click")
        self.assertEqual(len(presses), 1, "only the click through the gap reached A")

    def test_drag_and_return(self):
        d = self.desktop
        self.ride(self.a)
        home = self.place()
        grab = self.shape_point()
        d.pointer_to(home[0] + grab[0], home[1] + grab[1])
        d.press(1)
        for step in range(1, 6):
            d.pointer_to(home[0] + grab[0] + 30 * step, home[1] + grab[1] + 20 * step)
            # The pressed point stays under the pointer; the ticks leave the picture there.
            self.wait_place([home[0] + 30 * step, home[1] + 20 * step], "the picture dragged")
        self.assertEqual(d.active(), self.a.id, "the drag takes no focus")
        d.release(1)
        # The release hands the foreground back, and the next tick puts the picture back.
        self.wait_place(home, "the picture back in its place")

    def test_frames_in_order_through_the_outline(self):
        from PIL import ImageChops
        d = self.desktop
        self.ride(self.a)
        left, top = self.place()
        frames = [xh.sample_frame(n) for n in range(1, 5)]
        w, h = self.frame1.size
        box = (left, top, left + w, top + h)
        mask = self.frame1.convert("L").point(lambda _: 0)
        for x, y in self.shape:
            mask.putpixel((x, y), 255)

        def seen():
            shot = d.screenshot().crop(box)
            for n, f in enumerate(frames, 1):
                diff = ImageChops.difference(shot, f)
                # Inside the outline the frame, exactly.
                if not ImageChops.multiply(diff.convert("L"), mask).getbbox():
                    return n
            return 0

        order = []
        wait_for(lambda: self._collect(seen, order), 30,
                 lambda: "two full rounds of the animation (seen %s)" % order)
        # A capture taken while the server copies a frame may show parts of two; the others
        # show exactly one frame through the outline, in order, and every frame shows.
        rounds = [n for n in order if n]
        for prev, nxt in zip(rounds, rounds[1:]):
            self.assertEqual(nxt, prev % 4 + 1, "frames in order: %s" % rounds)
        self.assertEqual(sorted(set(rounds)), [1, 2, 3, 4], "every frame seen: %s" % rounds)
        # Outside the outline the window beneath shows: a cut-away pixel over the client area
        # of A or B (both white), away from their frames.
        frames = [d.outer_rect(self.a.id), d.outer_rect(self.b.id)]  # A above B

        def over_client(x, y):
            r = next((r for r in frames if r[0] <= x < r[2] and r[1] <= y < r[3]), None)
            return r is not None and r[0] + 10 < x < r[2] - 10 and r[1] + 40 < y < r[3] - 10

        gap = next(((x, y) for y in range(1, h) for x in range(w)
                    if (x, y) not in self.shape and over_client(left + x, top + y)), None)
        self.assertIsNotNone(gap, "the outline leaves a gap over a window's client area")
        shot = d.screenshot()
        self.assertEqual(shot.getpixel((left + gap[0], top + gap[1])), (255, 255, 255))

    def test_a_frame_draw_copies_a_picture_the_server_holds(self):
        """Once loaded, a frame is drawn with one CopyArea: no pixels go to the server again, by
        PutImage or through shared memory, and there is no repaint of the window's image."""
        from Xlib import display as xdisplay
        from Xlib.ext import record
        d = self.desktop
        self.ride(self.a)
        control = xdisplay.Display(d.name)
        recorder = xdisplay.Display(d.name)
        self.addCleanup(control.close)
        self.addCleanup(recorder.close)
        shm = control.query_extension("MIT-SHM")
        # The picture window's connection is the toolkit's, which draws.
        mask = control.display.info.resource_id_mask
        base = self.pic & ~mask
        ctx = control.record_create_context(0, [record.AllClients], [{
            "core_requests": (1, 127), "core_replies": (0, 0),
            "ext_requests": (128, 255, 0, 255), "ext_replies": (0, 0, 0, 0),
            "delivered_events": (0, 0), "device_events": (0, 0), "errors": (0, 0),
            "client_started": False, "client_died": False}])
        control.sync()
        sent = []  # the opcodes of the toolkit connection's requests, in order
        lock = threading.Lock()

        def on_data(reply):
            if reply.category != record.FromClient or reply.id_base != base:
                return
            data = reply.data if isinstance(reply.data, bytes) else bytes(reply.data)
            # A reply may hold several requests, each with its length in 4-byte units.
            at = 0
            while at + 4 <= len(data):
                length = int.from_bytes(data[at + 2:at + 4], "little")
                if length == 0 and at + 8 <= len(data):  # a big request
                    length = int.from_bytes(data[at + 4:at + 8], "little")
                with lock:
                    sent.append(data[at])
                at += max(length, 1) * 4

        failed = []

        def run():
            try:
                recorder.record_enable_context(ctx, on_data)
            except Exception as e:  # a recording that failed counts nothing
                failed.append(e)

        t = threading.Thread(target=run)
        t.start()
        # What a frame draw may be: a copy on the server, or an upload of pixels.
        draws = [COPY_AREA, PUT_IMAGE] + ([shm.major_opcode] if shm.present else [])

        def steady():
            """What was sent after the second draw. The picture was moved onto A just now, and
            the toolkit may still be showing the parts that came onto the screen from its own
            copy; two draws later the program has been through its events at least once."""
            with lock:
                at = [i for i, op in enumerate(sent) if op in draws]
                return sent[at[1] + 1:] if len(at) >= 2 else []

        def drawn():
            return sum(1 for op in steady() if op in draws) >= 6

        try:
            # Frames 2, 3 and 4 of a round and more: several draws.
            wait_for(drawn, 30, "the frames drawn")
        finally:
            control.record_disable_context(ctx)
            control.flush()
            t.join(10)
            control.record_free_context(ctx)
        self.assertFalse(failed, "recording: %s" % failed)
        seen = {}
        for op in steady():
            seen[op] = seen.get(op, 0) + 1
        uploads = {op: n for op, n in seen.items() if op in draws and op != COPY_AREA}
        self.assertEqual(uploads, {}, "requests seen: %s" % sorted(seen.items()))
        self.assertGreaterEqual(seen.get(COPY_AREA, 0), 6)

    def _collect(self, seen, order):
        n = seen()
        if not order or order[-1] != n:
            order.append(n)
        distinct = [m for m in order if m]
        return len(distinct) >= 9


if __name__ == "__main__":
    xh.main()
