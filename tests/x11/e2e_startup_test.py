"""The native program's start and its ends: parked off the screen, shaped and above the other
windows without taking the focus; the two messages and the error box, each ending the program;
SIGTERM and SIGINT ending it as Exit does."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import wait_for  # noqa: E402

SETTINGS_MISSING = "設定ファイルが見つかりませんでした"
PICTURE_MISSING = "画像ファイルが見つかりませんでした"
NOT_A_BITMAP = "Bitmap image is not valid"


class StartTest(xh.ProgramCase):

    def test_good_start_is_parked_shaped_topmost_and_takes_no_focus(self):
        frame1 = xh.sample_frame(1)
        ridden = self.desktop.make_window("ridden", 200, 200, 500, 300)
        self.desktop.activate(ridden)
        self.start(self.character("good"))
        self.pic = self.wait_picture()
        w, h = frame1.size
        self.assertEqual(self.desktop.geometry(self.pic), [-w, -h, 392, 373])
        self.assertEqual(self.desktop.bounding_shape(self.pic), xh.shape_of(frame1))
        self.assertEqual(self.desktop.stacking()[-1], self.pic, "the picture above every window")
        # No taskbar entry and no focus: the window manager does not know the window at all.
        self.assertNotIn(self.pic, self.desktop.clients())
        # The keyboard focus is not the program's (openbox itself may drop it now and then).
        focus = self.desktop.d.get_input_focus().focus
        focus = focus if isinstance(focus, int) else focus.id
        own = [w["id"] for w in self.desktop.windows_of("zorbelin")]
        self.assertNotIn(focus, own)
        self.assertNotIn(self.desktop.active(), own)

    def test_large_frame_parks_far_off_and_is_cut_to_the_window(self):
        import io
        from PIL import Image, ImageDraw
        # Larger than the window and than the usual hiding place: parked at (-W, -H).
        frame = Image.new("RGB", (500, 420), (255, 0, 255))
        ImageDraw.Draw(frame).ellipse((20, 30, 480, 400), fill=(10, 120, 40))
        data = io.BytesIO()
        frame.save(data, "BMP")
        with open(os.path.join(xh.Paths.source, "sample", "ZORBELIN.INI"),
                  encoding="ascii") as f:
            ini = f.read()
        ini = ini.replace("PATCNT=4", "PATCNT=1")
        self.start(self.character("large", ini=ini, frames={"zorb1.bmp": data.getvalue()}))
        self.pic = self.wait_picture()
        self.assertEqual(self.desktop.geometry(self.pic), [-500, -420, 392, 373])
        expected = {(x, y) for x, y in xh.shape_of(frame) if x < 392 and y < 373}
        self.assertEqual(self.desktop.bounding_shape(self.pic), expected)
        # It rides, and hides at that place too, where none of it shows.
        d = self.desktop
        desk = d.make_desktop()
        d.make_window("below", 20, 20, 200, 150)
        ridden = d.make_window("ridden", 300, 400, 600, 300)
        d.activate(ridden)
        wait_for(lambda: self.desktop.geometry(self.pic)[1] > -420, 10, "the picture riding")
        d.click_desktop(desk)
        self.wait_place([-500, -420], "the picture at the hiding place of a large frame")

    def check_message_ends_program(self, folder, text, dismiss):
        self.start(folder)
        box = wait_for(lambda: self.box("zorbelin"), 30, "the message box")
        self.assertEqual(self.desktop.text_property(box, "_ZORBELIN_BOX_TEXT"), text)
        self.assertIsNone(self.picture(), "the picture never shows on a failed start")
        wait_for(lambda: self.desktop.active() == box, 20, "the box active")
        dismiss(box)
        self.assertEqual(self.wait_exit(), 0)

    def press_return(self, box):
        self.desktop.key("Return")

    def test_messages_and_their_endings(self):
        cases = [
            ("no_settings", dict(ini=False), SETTINGS_MISSING),
            ("third_picture_missing", dict(frames={"zorb3.bmp": None}), PICTURE_MISSING),
            ("text_saved_as_bmp", dict(frames={"zorb2.bmp": b"just some text\r\n"}),
             NOT_A_BITMAP),
        ]
        for name, change, text in cases:
            with self.subTest(name):
                self.check_message_ends_program(self.character(name, **change), text,
                                                self.press_return)

    def test_signals_end_the_program(self):
        for sig in [signal.SIGTERM, signal.SIGINT]:
            with self.subTest(signal.Signals(sig).name):
                self.start(self.character("signal"))
                self.pic = self.wait_picture()
                os.kill(self.proc.pid, sig)
                self.assertEqual(self.wait_exit(), 0)
                self.assertEqual(self.desktop.windows_of("zorbelin"), [])

    def test_sigterm_while_the_message_is_open(self):
        self.start(self.character("no_settings", ini=False))
        wait_for(lambda: self.box("zorbelin"), 30, "the message box")
        os.kill(self.proc.pid, signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)


if __name__ == "__main__":
    xh.main()
