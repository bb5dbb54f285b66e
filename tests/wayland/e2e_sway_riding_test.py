"""The native program riding windows on sway: the focused window's frame, title bar included, at
the character's offsets, native (foot) and XWayland alike, tiled, floating and fullscreen;
following a floating window that moves (sway says nothing of moves), also while the program's
ticks sleep; switching between windows; hiding for an empty workspace and coming back; a drag
of the picture and its return."""

# compositors: sway

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sway_session as ss  # noqa: E402
from sway_session import wait_for  # noqa: E402

HIDE = [-300, -300]


class RidingTest(ss.ProgramCase):

    def start_on(self, ridden, folder=None):
        """The program started while `ridden` has the focus: its picture claims the foreground
        until the focus moves (sway tells no presses), so a second window is opened."""
        self.start(folder)
        w, h = self.frame1.size
        self.assertEqual(self.wait_picture(), [-w, -h], "parked at the start, not riding")

    def drag_to(self, x, y, place):
        """Moves the held pointer to (x, y), once the compositor has taken it in, and waits for
        the picture at `place`."""
        s = self.session
        s.pointer_to(x, y)
        s.pointer().roundtrip()
        wait_for(lambda: self.place() == list(place), 10,
                 lambda: "the picture dragged to %s (asked: %s)" % (place, self.asked()))

    def test_switches_follows_moves_and_hides_for_an_empty_workspace(self):
        s = self.session
        _, a = s.foot(title="A", floating=(100, 250, 600, 400))
        self.start_on(a)
        _, b = s.foot(title="B", floating=(650, 350, 500, 400))
        self.wait_place(self.corner(b["id"]), "the picture on B, the window just opened")
        s.activate(a["id"])
        self.wait_place(self.corner(a["id"]), "the picture on A, clicked")
        # The title bar is the frame's top.
        self.assertEqual(self.place(), [700 - self.xposi, 250 - self.yposi])
        for x, y in [(150, 300), (60, 220), (61, 220)]:
            s.move(a["id"], x, y)
            self.wait_place(self.corner(a["id"]), "the picture following A to %d, %d" % (x, y))
        s.empty_workspace("9")
        self.wait_place(HIDE, "the picture hidden on an empty workspace")
        s.command("workspace 1")
        self.wait_place(self.corner(a["id"]), "the picture back on A")

    def test_follows_a_move_while_its_ticks_sleep(self):
        """A still picture (no animation) lets the ticks sleep until the desktop has news; sway
        says nothing of a move, so the source's own look at the tree must wake them."""
        s = self.session
        _, a = s.foot(title="A", floating=(100, 250, 600, 400))
        self.start_on(a, self.character("still", {"ANIME=1": "ANIME=0"}))
        _, b = s.foot(title="B", floating=(650, 350, 500, 400))
        self.wait_place(self.corner(b["id"]), "the picture on B")
        for x, y in [(600, 330), (640, 300), (300, 120)]:
            s.move(b["id"], x, y)
            self.wait_place(self.corner(b["id"]), "the picture following B to %d, %d" % (x, y))

    def test_tiled_windows_and_the_user_s_only_window(self):
        s = self.session
        _, a = s.foot(title="A")
        self.start_on(a)
        beside, b = s.foot(title="B")
        # Side by side: B on the right half.
        wait_for(lambda: s.frame(b["id"]) == [640, 0, 1280, 800], 10,
                 lambda: "B tiled on the right half (%s)" % s.frame(b["id"]))
        self.wait_place(self.corner(b["id"]), "the picture on B")
        # Fullscreen: the output is its frame.
        s.command("[con_id=%d] fullscreen enable" % b["id"])
        self.wait_place([1280 - self.xposi, -self.yposi], "the picture on B made fullscreen")
        s.command("[con_id=%d] fullscreen disable" % b["id"])
        wait_for(lambda: s.frame(b["id"]) == [640, 0, 1280, 800], 10, "B tiled again")
        self.wait_place(self.corner(b["id"]), "the picture on B tiled again")
        s.end(beside)
        # A alone again, the whole output, and ridden although it is the only window.
        wait_for(lambda: (s.focused() or {}).get("id") == a["id"], 10, "A focused again")
        wait_for(lambda: s.frame(a["id"]) == [0, 0, 1280, 800], 10, "A on the whole output")
        self.wait_place([1280 - self.xposi, -self.yposi], "the picture on A, the only window")

    def test_an_xwayland_window_with_sway_s_title_bar(self):
        s = self.session
        _, a = s.foot(title="A", floating=(100, 250, 600, 400))
        self.start_on(a)
        _, x = s.x11_window(title="X", floating=(500, 300, 400, 300))
        frame = s.frame(x["id"])
        self.assertEqual(frame, [500, 300, 900, 600])
        # sway's title bar lies outside the X window: XWayland alone would give its top as 325.
        self.wait_place([900 - self.xposi, 300 - self.yposi], "the picture on the X window")
        s.command("[con_id=%d] border none" % x["id"])
        wait_for(lambda: s.frame(x["id"])[1] > 300, 10, "the X window without its title bar")
        self.wait_place(self.corner(x["id"]), "the picture on the borderless X window")
        # A's part that the X window does not cover.
        s.activate(a["id"], at=(150, 600))
        self.wait_place(self.corner(a["id"]), "the picture back on the native window")

    def test_drag_and_return(self):
        s = self.session
        _, a = s.foot(title="A", floating=(100, 250, 600, 400))
        self.start_on(a)
        _, b = s.foot(title="B", floating=(600, 350, 500, 400))
        home = self.corner(b["id"])
        self.wait_place(home, "the picture on B")
        x, y = self.shape_point()
        # The pointer made and resting first: the first press of a new pointer may be lost.
        s.pointer_to(1250, 780)
        s.pointer().roundtrip()
        s.pointer_to(home[0] + x, home[1] + y)
        s.pointer().roundtrip()
        self.press_picture(1)
        for dx, dy in [(30, 20), (55, 35), (90, 60)]:
            self.drag_to(home[0] + x + dx, home[1] + y + dy, [home[0] + dx, home[1] + dy])
        s.release(1)
        self.wait_place(home, "the picture back in its place")
        self.assertEqual(s.focused()["id"], b["id"], "B keeps the focus")


if __name__ == "__main__":
    ss.main()
