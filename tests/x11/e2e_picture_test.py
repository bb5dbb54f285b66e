"""The picture window as X holds it: an outline of any size taken exactly, for drawing and for
the mouse; a place beyond X's 16-bit coordinates kept off the screen, with nothing sent again
while it stays there; a frame wider than a pixmap drawn; exposed parts drawn again."""

# window managers: openbox icewm

import io
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import Paths, wait_for  # noqa: E402

COPY_AREA = 62
CONFIGURE_WINDOW = 12
CW_X, CW_Y = 1, 2  # ConfigureWindow's value-mask bits


def sample_ini():
    with open(os.path.join(Paths.source, "sample", "ZORBELIN.INI"), encoding="ascii") as f:
        return f.read()


def bmp(image):
    data = io.BytesIO()
    image.save(data, "BMP")
    return data.getvalue()


class PictureTest(xh.RidingCase):

    def setUp(self):
        super().setUp()
        d = self.desktop
        # B below A, so that A is not the bottom-most window, which the picture leaves alone.
        self.b = d.make_window("B", 20, 20, 200, 150)
        self.a = d.make_window("A", 300, 420, 600, 300)

    def test_checkerboard_outline_is_exact_for_drawing_and_the_mouse(self):
        from PIL import Image
        # A one-pixel checkerboard of the window's size: about 73,000 rectangles, more than
        # one request of rectangles holds.
        board = Image.new("RGB", (392, 373), (255, 0, 255))
        px = board.load()
        for y in range(373):
            for x in range(392):
                if (x + y) % 2:
                    px[x, y] = (20, 120, 40)
        ini = sample_ini().replace("PATCNT=4", "PATCNT=1")
        self.start(self.character("checkerboard", ini=ini, frames={"zorb1.bmp": bmp(board)}))
        self.pic = self.wait_picture()
        expected = xh.shape_of(board)
        self.assertGreater(len(expected), 70000)
        self.assertEqual(self.desktop.bounding_shape(self.pic), expected)
        self.assertEqual(self.desktop.input_shape(self.pic), expected)

    def far_place_case(self, name, ini, expected):
        """The program on a character whose place is beyond X's range: the picture at the
        nearest place X has, off the screen, and no request to move it on later ticks."""
        self.start(self.character(name, ini=ini))
        try:
            self.pic = self.wait_picture()
            log = xh.RequestLog(self.desktop, self.pic).start()
            try:
                self.desktop.activate(self.a)
                place = expected(self.desktop.outer_rect(self.a.id))
                self.wait_place(place, "the picture clamped")

                def moves(requests):
                    # A move names x or y in its value mask (a restack names neither).
                    return [r for r in requests if r[0] == CONFIGURE_WINDOW and
                            int.from_bytes(r[4:8], "little") == self.pic and
                            int.from_bytes(r[8:10], "little") & (CW_X | CW_Y)]

                def after_clamped_move():
                    # The recording comes in its own time: from the recorded move that took
                    # the picture there (top, then left: the last one names both).
                    requests = log.taken()[0]
                    for i in range(len(requests) - 1, -1, -1):
                        r = requests[i]
                        if moves([r]) and int.from_bytes(r[8:10], "little") == CW_X | CW_Y and \
                                [int.from_bytes(r[12:16], "little", signed=True),
                                 int.from_bytes(r[16:20], "little", signed=True)] == place:
                            return i + 1
                    return None
                at = wait_for(after_clamped_move, 10, "the clamped move recorded")
                # The ticks go on: the animation's four draws after this are a whole round of
                # it, more than sixty ticks, each of which asks for the far place again.
                wait_for(lambda: log.ops()[at:].count(COPY_AREA) >= 4, 20, "a round of ticks")
                later = log.taken()[0][at:]
            finally:
                log.stop()
            self.assertEqual(moves(later), [], "moves after the clamped one (requests %s)"
                             % sorted(set(r[0] for r in later)))
            x, y, w, h = self.desktop.geometry(self.pic)
            self.assertFalse(x < xh.SCREEN_W and y < xh.SCREEN_H and x + w > 0 and y + h > 0,
                             "the picture at %s is on the screen" % [x, y])
        finally:
            # Each case starts a program of its own: this one ends here, failed or not.
            xh.stop_process(self.proc)

    def test_places_beyond_x_range_stay_off_the_screen(self):
        ini = sample_ini()
        cases = [
            # Far right of the window's corner: past 32,767, which would wrap to the left.
            ("far_right", ini.replace("XPOSI=%d" % self.xposi, "XPOSI=-70000"),
             lambda r: [32767, r[1] - self.yposi]),
            # Far above it: past -32,768, which would wrap onto the screen from below.
            ("far_up", ini.replace("YPOSI=%d" % self.yposi, "YPOSI=99000"),
             lambda r: [r[2] - self.xposi, -32768]),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.far_place_case(name, text, expected)

    def test_frame_wider_than_a_pixmap_is_drawn_through_its_outline(self):
        from PIL import Image, ImageChops, ImageDraw
        d = self.desktop
        # Wider than X lets a pixmap be: its visible part goes to the window on each draw.
        frame = Image.new("RGB", (33000, 120), (255, 0, 255))
        draw = ImageDraw.Draw(frame)
        draw.rectangle((20, 30, 200, 110), fill=(10, 120, 40))
        draw.ellipse((250, 5, 380, 100), fill=(30, 40, 200))
        draw.rectangle((1000, 0, 32999, 119), fill=(200, 200, 0))  # beyond the window
        ini = sample_ini().replace("PATCNT=4", "PATCNT=1")
        self.start(self.character("wide", ini=ini, frames={"zorb1.bmp": bmp(frame)}))
        self.pic = self.wait_picture()
        d.activate(self.a)
        self.wait_place(self.corner(self.a.id), "the picture on A")
        left, top = self.place()
        visible = frame.crop((0, 0, 392, 120))
        outline = xh.shape_of(visible)
        self.assertEqual(self.desktop.bounding_shape(self.pic), outline)
        mask = Image.new("L", visible.size, 0)
        for p in outline:
            mask.putpixel(p, 255)

        def shown():
            shot = d.screenshot().crop((left, top, left + 392, top + 120))
            diff = ImageChops.difference(shot, visible).convert("L")
            return not ImageChops.multiply(diff, mask).getbbox()

        wait_for(shown, 10, "the frame's visible part through its outline")

    def test_exposed_parts_are_drawn_again(self):
        from PIL import ImageChops
        d = self.desktop
        # No animation: after the first showing only the paints the window system asks for
        # draw the picture.
        ini = sample_ini().replace("ANIME=1", "ANIME=0")
        self.start(self.character("still", ini=ini))
        self.pic = self.wait_picture()
        d.activate(self.a)
        self.wait_place(self.corner(self.a.id), "the picture on A")
        left, top = self.place()
        w, h = self.frame1.size
        mask = self.frame1.convert("L").point(lambda _: 0)
        for p in self.shape:
            mask.putpixel(p, 255)

        def shows_frame1():
            shot = d.screenshot().crop((left, top, left + w, top + h))
            diff = ImageChops.difference(shot, self.frame1).convert("L")
            return not ImageChops.multiply(diff, mask).getbbox()

        wait_for(shows_frame1, 10, "frame 1 shown")
        # A window of the test's own over the whole picture, above it, then gone.
        cover = d.root.create_window(left - 10, top - 10, w + 20, h + 20, 0,
                                     d.d.screen().root_depth, xh.X.InputOutput,
                                     xh.X.CopyFromParent, override_redirect=True,
                                     background_pixel=d.d.screen().black_pixel)
        cover.map()
        d.d.sync()
        wait_for(lambda: not shows_frame1(), 10, "the picture covered")
        cover.unmap()
        d.d.sync()
        wait_for(shows_frame1, 10, "frame 1 drawn again after the exposure")
        cover.destroy()
        d.d.sync()


class SixteenBitTest(xh.RidingCase):
    """An X server of 16-bit pixels and no compositing: the pictures cannot be the server's
    own, and the toolkit draws the window from the program's copy."""

    depth = 16
    xvfb_args = ("-extension", "Composite")

    def test_picture_drawn_through_its_outline(self):
        from PIL import Image, ImageChops
        d = self.desktop
        d.make_window("B", 20, 20, 200, 150)
        a = d.make_window("A", 300, 420, 600, 300)
        self.start(self.character("still", ini=sample_ini().replace("ANIME=1", "ANIME=0")))
        self.pic = self.wait_picture()
        self.assertEqual(d.d.create_resource_object("window", self.pic).get_geometry().depth, 16)
        d.activate(a)
        self.wait_place(self.corner(a.id), "the picture on A")
        self.assertEqual(d.bounding_shape(self.pic), self.shape)
        left, top = self.place()
        w, h = self.frame1.size
        expected = xh.as_16_bits(self.frame1)
        mask = Image.new("L", self.frame1.size, 0)
        for p in self.shape:
            mask.putpixel(p, 255)

        def shown():
            shot = d.screenshot().crop((left, top, left + w, top + h))
            diff = ImageChops.difference(shot, expected).convert("L")
            return not ImageChops.multiply(diff, mask).getbbox()

        wait_for(shown, 10, "frame 1 through its outline")


if __name__ == "__main__":
    xh.main()
