"""The picture under compositors that draw shadows (xcompmgr -c, picom with its sample
configuration, xfwm4's own compositor): no shadow around its outline or under its cut-away
parts, and nothing of it but its own pixels while it hides partly on the screen."""

# window managers: openbox xfwm4

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import Paths, wait_for  # noqa: E402

HIDE = [-300, -300]
WHITE = (255, 255, 255)
MARGIN = 40  # wider than any of the shadows measured (xcompmgr's reach about 27 pixels)


class CompositorCase(xh.RidingCase):
    """The sample without its animation, riding A from high above it, so that the whole
    picture and a margin around it lie on the white root."""

    def setUp(self):
        super().setUp()
        d = self.desktop
        self.b = d.make_window("B", 20, 600, 200, 150)
        self.a = d.make_window("A", 300, 480, 600, 250)
        with open(os.path.join(Paths.source, "sample", "ZORBELIN.INI"), encoding="ascii") as f:
            ini = f.read().replace("ANIME=1", "ANIME=0")
        self.yposi = 430
        ini = ini.replace("YPOSI=88", "YPOSI=%d" % self.yposi)
        self.start(self.character("still", ini=ini))
        self.pic = self.wait_picture()

    def expected(self, left, top, box):
        """What the screen should show in box: frame 1 through its outline, white elsewhere."""
        from PIL import Image
        img = Image.new("RGB", (box[2] - box[0], box[3] - box[1]), WHITE)
        px = img.load()
        f = self.frame1.load()
        for x, y in self.shape:
            sx, sy = left + x - box[0], top + y - box[1]
            if 0 <= sx < img.width and 0 <= sy < img.height:
                px[sx, sy] = f[x, y]
        return img

    def wait_screen(self, box, expected, what):
        from PIL import ImageChops
        last = {}

        def same():
            shot = self.desktop.screenshot().crop(box)
            diff = ImageChops.difference(shot, expected)
            last["shot"], last["bbox"] = shot, diff.getbbox()
            return last["bbox"] is None

        try:
            wait_for(same, 15, lambda: "%s (differs in %s)" % (what, last.get("bbox")))
        except AssertionError:
            if "shot" in last:
                last["shot"].resize((last["shot"].width * 3, last["shot"].height * 3)).save(
                    os.path.join(Paths.work, self.id() + ".zoom.png"))
            raise

    def test_no_shadow_riding_or_hidden(self):
        d = self.desktop
        d.activate(self.a)
        self.wait_place(self.corner(self.a.id), "the picture above A")
        left, top = self.place()
        w, h = self.frame1.size
        self.assertGreaterEqual(d.outer_rect(self.a.id)[1], top + h + MARGIN,
                                "the margin below the picture lies above A")
        box = (left - MARGIN, top - MARGIN, left + w + MARGIN, top + h + MARGIN)
        self.wait_screen(box, self.expected(left, top, box),
                         "frame 1 through its outline and white all round it")
        d.click_desktop(d.make_desktop())
        self.wait_place(HIDE, "the picture hidden")
        # The window is larger than frame 1: its whole rectangle reaches onto the screen.
        pw, ph = d.geometry(self.pic)[2:]
        box = (0, 0, HIDE[0] + pw + MARGIN, HIDE[1] + ph + MARGIN)
        self.wait_screen(box, self.expected(HIDE[0], HIDE[1], box),
                         "only the picture's own pixels in the screen's corner")


class XcompmgrTest(CompositorCase):
    compositor = "xcompmgr"


class PicomTest(CompositorCase):
    compositor = "picom"


class Xfwm4Test(CompositorCase):
    compositor = "xfwm4"


del CompositorCase  # the cases run under a compositor each

if __name__ == "__main__":
    xh.main()
