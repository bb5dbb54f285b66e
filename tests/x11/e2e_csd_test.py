"""A window that draws its own frame and shadow (client-side decorations, as GTK's) is ridden by
the corner that shows: its frame less the shadow margins it names in _GTK_FRAME_EXTENTS, which
it may change while ridden."""
# window managers: xfwm4 openbox

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import wait_for  # noqa: E402

# Motif hints: decorations flag, no decorations; GTK sets them on a window it frames itself.
NO_DECORATIONS = ("_MOTIF_WM_HINTS", 32, [2, 0, 0, 0, 0])


class CsdTest(xh.RidingCase):

    def visible_corner(self, wid, extents):
        left, right, top, _ = extents
        r = self.desktop.outer_rect(wid)
        return [r[2] - right - self.xposi, r[1] + top - self.yposi]

    def test_the_visible_corner_is_ridden_and_followed_when_the_margins_change(self):
        d = self.desktop
        plain = d.make_window("plain", 700, 350, 400, 300)
        shadow = [61, 61, 55, 67]  # left, right, top, bottom
        csd = d.make_window("csd", 100, 200, 600, 400, properties={
            "_GTK_FRAME_EXTENTS": ("CARDINAL", 32, shadow),
            "_MOTIF_WM_HINTS": NO_DECORATIONS})
        self.start(self.character("csd"))
        self.pic = self.wait_picture()
        d.activate(csd, (200, 300))
        self.wait_place(self.visible_corner(csd.id, shadow), "the visible corner ridden")
        self.assertNotEqual(self.place(), self.corner(csd.id))
        # Maximised or tiled, such a window draws no shadow.
        for margins in ([0, 0, 0, 0], [26, 26, 23, 29]):
            csd.change_property(d.atom("_GTK_FRAME_EXTENTS"), d.atom("CARDINAL"), 32, margins)
            d.d.sync()
            self.wait_place(self.visible_corner(csd.id, margins), "the corner for %s" % margins)
        # Another window without the property: its frame's corner.
        d.activate(plain)
        self.wait_place(self.corner(plain.id), "the plain window's frame corner")


if __name__ == "__main__":
    xh.main()
