"""The native program under the scales a user may ask of Qt, of the X resources or of XSETTINGS:
one pixel of the program is one pixel of the screen whatever they say. The picture's window
keeps its frames' window size, its outline and its place at the ridden window's corner; a frame
shows once, unscaled; the menu opens at the pointer; the About box and the message box are laid
out as at 96 dpi."""

# window managers: openbox

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import wait_for  # noqa: E402
from Xlib import X  # noqa: E402
from Xlib.protocol import request  # noqa: E402

ABOUT = "关于       "


def screen_name(d):
    """The name of the screen's first RandR output, which Qt gives the screen."""
    res = d.d.screen().root.xrandr_get_screen_resources()
    return d.d.xrandr_get_output_info(res.outputs[0], res.config_timestamp).name


def scales(d):
    """Each way to ask for twice the size: what goes into the environment, into the X resources
    and into XSETTINGS (where a desktop's settings daemon puts it). The first row asks for
    nothing: what the others must look like."""
    return [
        ("96 dpi", {}, None, None),
        ("QT_SCALE_FACTOR=2", {"QT_SCALE_FACTOR": "2"}, None, None),
        ("QT_SCREEN_SCALE_FACTORS=2", {"QT_SCREEN_SCALE_FACTORS": "2"}, None, None),
        ("QT_SCREEN_SCALE_FACTORS=name=2", {"QT_SCREEN_SCALE_FACTORS": screen_name(d) + "=2"},
         None, None),
        ("Xft.dpi: 192", {}, "Xft.dpi:\t192\n", None),
        ("XSETTINGS Xft/DPI 192", {}, None, 192),
        ("all at once", {"QT_SCALE_FACTOR": "2", "QT_ENABLE_HIGHDPI_SCALING": "1",
                         "QT_FONT_DPI": "192"}, "Xft.dpi:\t192\n", 192),
    ]


def xsettings_dpi(dpi):
    """An XSETTINGS value list with one integer, Xft/DPI, in 1024ths of a dot per inch."""
    name = b"Xft/DPI"
    setting = struct.pack("<BxH", 0, len(name)) + name + b"\0" * (-len(name) % 4) + \
        struct.pack("<Ii", 0, dpi * 1024)
    return struct.pack("<B3xII", 0, 1, 1) + setting


class ScalingTest(xh.RidingCase):

    def setUp(self):
        super().setUp()
        self.base_env = self.desktop.env
        d = self.desktop
        self.settings_owner = d.root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent)

    def scaled(self, env, resources, dpi):
        """The next start sees these variables, X resources (as xrdb sets them: the root's
        RESOURCE_MANAGER) and XSETTINGS (the owner of _XSETTINGS_S0 holds them)."""
        d = self.desktop
        # A row that failed may have left its program running.
        xh.stop_process(self.proc)
        d.env = dict(self.base_env, **env)
        prop = d.atom("RESOURCE_MANAGER")
        if resources:
            d.root.change_property(prop, d.atom("STRING"), 8, resources.encode("ascii"))
        else:
            d.root.delete_property(prop)
        selection = d.atom("_XSETTINGS_S0")
        if dpi:
            self.settings_owner.change_property(d.atom("_XSETTINGS_SETTINGS"),
                                                d.atom("_XSETTINGS_SETTINGS"), 8,
                                                xsettings_dpi(dpi))
            self.settings_owner.set_selection_owner(selection, X.CurrentTime)
        else:
            request.SetSelectionOwner(display=d.d.display, window=X.NONE, selection=selection,
                                      time=X.CurrentTime)
        d.d.sync()

    def end(self):
        xh.stop_process(self.proc)
        self.assertEqual(self.proc.returncode, 0)
        self.proc = None
        wait_for(lambda: self.desktop.windows_of("zorbelin") == [], 10, "the program's windows gone")

    def shot_of(self, rect):
        return self.desktop.screenshot().crop(tuple(rect))

    def shows_one_frame(self):
        """A frame of the sample, exactly, inside frame 1's outline at the picture's place."""
        from PIL import ImageChops
        left, top = self.place()
        w, h = self.frame1.size
        shot = self.shot_of((left, top, left + w, top + h))
        for f in self.frames:
            diff = ImageChops.difference(shot, f).convert("L")
            if not ImageChops.multiply(diff, self.mask).getbbox():
                return True
        return False

    def test_picture_menu_and_about_box_in_screen_pixels(self):
        d = self.desktop
        self.frames = [xh.sample_frame(n) for n in range(1, 5)]
        self.mask = self.frame1.convert("L").point(lambda _: 0)
        for x, y in self.shape:
            self.mask.putpixel((x, y), 255)
        d.make_window("B", 20, 20, 200, 150)
        a = d.make_window("A", 300, 350, 600, 350)
        about_at_96 = None
        for name, env, resources, dpi in scales(d):
            with self.subTest(name):
                self.scaled(env, resources, dpi)
                self.start(self.character("scaled"))
                self.pic = self.wait_picture()
                self.assertEqual(d.geometry(self.pic)[2:], [392, 373])
                self.assertEqual(d.bounding_shape(self.pic), self.shape)
                d.activate(a)
                self.wait_place(self.corner(a.id), "the picture at A's corner")
                # A scaled toolkit paints a doubled frame under the one copied on the server.
                wait_for(self.shows_one_frame, 10, "one unscaled frame through the outline")
                left, top = self.place()
                x, y = self.shape_point()
                d.click(left + x, top + y, button=3)
                menu = wait_for(lambda: next(
                    (w["id"] for w in d.windows_of("zorbelin")
                     if w["override"] and w["mapped"] and w["id"] != self.pic), None),
                    10, "the menu")
                g = d.geometry(menu)
                self.assertEqual(g[:2], [left + x, top + y], "the menu's corner at the pointer")
                d.click(g[0] + g[2] // 2, g[1] + 10)
                about = wait_for(lambda: self.box(ABOUT), 10, "the About box")
                wait_for(lambda: d.outer_rect(about) == [200, 107, 450, 232], 10,
                         lambda: "the About box at (200, 107), 250 x 125 (seen %s)"
                         % d.outer_rect(about))
                wait_for(lambda: d.active() == about, 10, "the About box active")
                # Its texts and button as at 96 dpi: the same pixels.
                seen = wait_for(lambda: self.settled(lambda: self.shot_of(d.outer_rect(about))),
                                10, "the About box drawn")
                if about_at_96 is None:
                    about_at_96 = seen
                else:
                    self.assertIsNone(self.differs(about_at_96, seen),
                                      "the About box as at 96 dpi")
                self.end()

    def test_message_box_laid_out_as_at_96_dpi(self):
        d = self.desktop
        at_96 = None
        for name, env, resources, dpi in scales(d):
            with self.subTest(name):
                self.scaled(env, resources, dpi)
                # The error box: its text, its button and the stop icon, which Qt sizes by
                # the dots per inch too.
                self.start(self.character("not_a_bitmap",
                                          frames={"zorb2.bmp": b"just some text\r\n"}))
                box = wait_for(lambda: self.box("zorbelin"), 30, "the message box")
                wait_for(lambda: d.active() == box, 20, "the box active")
                r = d.outer_rect(box)
                seen = (r[2] - r[0], r[3] - r[1],
                        wait_for(lambda: self.settled(lambda: self.shot_of(d.outer_rect(box))),
                                 10, "the message box drawn"))
                if at_96 is None:
                    at_96 = seen
                else:
                    self.assertEqual(seen[:2], at_96[:2], "the message box's size")
                    self.assertIsNone(self.differs(at_96[2], seen[2]), "the box's pixels")
                d.key("Return")
                self.assertEqual(self.wait_exit(), 0)
                self.proc = None

    def settled(self, grab):
        """A picture of a window that two grabs in a row agree on (it has been drawn)."""
        first = grab()
        second = grab()
        return second if self.differs(first, second) is None else None

    @staticmethod
    def differs(a, b):
        from PIL import ImageChops
        if a.size != b.size:
            return "sizes %s and %s" % (a.size, b.size)
        return ImageChops.difference(a.convert("RGB"), b.convert("RGB")).getbbox()


if __name__ == "__main__":
    xh.main()
