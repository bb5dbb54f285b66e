"""Zorbelin.exe's popup menu and About box under Wine, driven with real input.

The picture rides a notepad; a right click on it opens the menu, whose items are read back
through the platform (wintool's menu hook). The About box is checked from outside: its place,
texts, focus, modality, the ways it closes and the one way it does not.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winharness as wh  # noqa: E402
from winharness import wait_for  # noqa: E402

ABOUT = "关于       "
EXIT = "退出"
ABOUT_RECT = [200, 107, 450, 232]


def quiet_for(check, polls=5):
    """check() holds on every one of a few polls of the platform (about a second)."""
    for _ in range(polls):
        check()


class RidingMenuCase(wh.DesktopCase):
    """Zorbelin started on the sample character, riding a notepad, on a screen of DPI pixels
    per inch."""

    DPI = 96

    def set_dpi(self, dpi):
        done = self.prefix.run("reg", ["add", r"HKCC\Software\Fonts", "/v", "LogPixels",
                                       "/t", "REG_DWORD", "/d", str(dpi), "/f"])
        self.assertEqual(done.returncode, 0)

    def setUp(self):
        super().setUp()
        self.set_dpi(self.DPI)
        self.notepad = self.start_notepad()
        self.tool.move(self.notepad, 100, 300, 700, 400)
        self.proc, self.main = self.start_on_sample("menu")
        self.ride(self.notepad)

    # Helpers

    def menus(self):
        return [m for m in self.tool.menus() if m["exe"].lower() == "zorbelin.exe"]

    def click_picture(self, button):
        """A click on the picture as a person makes it: the release comes once the press has
        made the main window the foreground window. (A press and release with no time between
        them can reach the program before the window manager's focus change for the press; the
        hand-back of the release then loses against it.)"""
        x, y = self.picture_point()
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("mousedown", button)
        try:
            self.wait_foreground(self.main, "the press to bring the main window to the foreground")
        finally:
            self.xdotool("mouseup", button)
        return x, y

    def open_menu(self):
        x, y = self.click_picture(3)
        return wait_for(lambda: (self.menus() or [None])[0], 20, "the popup menu"), (x, y)

    def about_box(self):
        return next((w for w in self.tool.windows("Zorbelin.exe")
                     if w["title"] == ABOUT and int(w["style"], 16) & wh.WS_CAPTION ==
                     wh.WS_CAPTION), None)

    def open_about(self):
        menu, _ = self.open_menu()
        self.x_click(*wh.center(menu["items"][0]["rect"]))
        box = wait_for(lambda: (lambda w: w if w and w["visible"] else None)(self.about_box()),
                       20, "the About box")
        self.wait_foreground(box["hwnd"], "the About box in the foreground")
        return self.about_box()

    def wait_about_closed(self):
        wait_for(lambda: not self.about_box()["visible"], 20, "the About box to close")

    def frames_seen(self, name, covered):
        """The frames on the screen at the picture's place over two rounds of the animation,
        told apart by the pixels of the shape that no window in covered (rectangles) hides."""
        left, top = self.place()
        shape = [(x, y) for x, y in self.shape
                 if not any(r[0] <= left + x < r[2] and r[1] <= top + y < r[3] for r in covered)]
        shots = self.capture_picture(name, wh.cycle_ticks(self.values) * wh.TICK_MS * 2)
        return {n for _, shot in shots for n in self.frames_shown(shot, shape)}


class MenuTest(RidingMenuCase):

    def test_right_click_opens_the_three_entries_at_the_pointer(self):
        place = self.place()
        menu, (x, y) = self.open_menu()
        self.assertEqual([(i["text"], i["separator"]) for i in menu["items"]],
                         [(ABOUT, False), ("", True), (EXIT, False)])
        self.assertEqual(menu["rect"][:2], [x, y], "the menu's corner is not at the pointer")
        self.screenshot("menu.png")
        # The ticks go on in the menu's loop: the picture keeps its place (the main window has
        # the foreground) and the animation runs.
        self.assertEqual(self.foreground(), self.main)
        self.assertEqual(self.place(), place)
        self.assertGreater(len(self.frames_seen("menu-animation.bin", [menu["rect"]])), 1,
                           "the animation stood still while the menu was open")
        self.assertTrue(self.menus(), "the menu closed by itself")
        self.x_key("Escape")
        wait_for(lambda: not self.menus(), 20, "the menu to close")
        self.assertIsNone(self.proc.poll())

    def test_left_click_opens_no_menu_and_right_button_starts_no_drag(self):
        x, y = self.click_picture(1)
        self.wait_foreground(self.notepad, "the foreground back on notepad after the click")
        self.assertEqual(self.menus(), [])
        place = self.place()
        # A right press, a move and the release over the picture: no drag, then the menu.
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("mousedown", 3)
        self.wait_foreground(self.main, "the press to bring the main window to the foreground")
        self.xdotool("mousemove", "--sync", x + 6, y + 4)
        quiet_for(lambda: self.assertEqual(self.place(), place))
        self.xdotool("mouseup", 3)
        menu = wait_for(lambda: (self.menus() or [None])[0], 20, "the popup menu")
        self.assertEqual(menu["rect"][:2], [x + 6, y + 4])
        self.assertEqual(self.place(), place)
        self.x_key("Escape")
        wait_for(lambda: not self.menus(), 20, "the menu to close")

    def test_about_box_is_modal_and_ridden(self):
        box = self.open_about()
        self.screenshot("about.png")
        self.assertEqual(box["rect"], ABOUT_RECT)
        self.assertEqual(box["owner"], self.main)
        texts = wh.static_texts(box)
        self.assertEqual(texts[:2], ["Zorbelinツール", "2.00 版"])
        self.assertEqual(len(texts), 3, "a notice line")
        ok = wh.button(box, "OK")
        self.assertTrue(ok and ok["focused"], "OK has not the focus")
        # Modal: the picture takes no input meanwhile.
        self.assertFalse(self.main_window()["enabled"])
        # Ridden like any other window.
        self.wait_place(self.corner(box["hwnd"]), "the picture on the About box's corner")
        x, y = self.picture_point()
        self.x_click(x, y, button=3)
        quiet_for(lambda: self.assertEqual(self.menus(), []))
        # The ticks go on in its loop.
        self.assertGreater(len(self.frames_seen("about-animation.bin", [box["rect"]])), 1,
                           "the animation stood still while the About box was open")
        self.x_key("Return")
        self.wait_about_closed()
        self.assertTrue(self.main_window()["enabled"])
        # The window that was active before is active again.
        self.wait_foreground(self.main, "the main window active again")

    def test_about_box_closes_with_ok_enter_space_and_close_but_not_escape(self):
        def click_ok(box):
            self.x_click(*wh.center(wh.button(box, "OK")["rect"]))

        def click_close(box):
            point = self.tool.nchit(box["hwnd"], wh.HTCLOSE)
            self.assertIsNotNone(point, "no close button on the title bar")
            self.x_click(*point)

        closers = [("OK", click_ok), ("Enter", lambda box: self.x_key("Return")),
                   ("Space", lambda box: self.x_key("space")), ("close button", click_close)]
        for name, close in closers:
            with self.subTest(name):
                # Where the foreground goes once a box has closed is Wine's choice (the main
                # window, or now and then the desktop, which hides the picture): each case
                # starts from the picture on notepad.
                self.ride(self.notepad)
                box = self.open_about()
                self.x_key("Escape")
                quiet_for(lambda: self.assertTrue(self.about_box()["visible"], "Escape closed it"))
                close(box)
                self.wait_about_closed()
                self.assertTrue(self.main_window()["enabled"])
        self.assertIsNone(self.proc.poll())

    def test_moved_about_box_comes_back_where_it_was_left(self):
        box = self.open_about()
        grip = self.tool.nchit(box["hwnd"], wh.HTCAPTION)
        self.assertIsNotNone(grip, "no title bar")
        self.xdotool("mousemove", "--sync", *grip)
        self.xdotool("mousedown", 1)
        try:
            # The window manager takes over the move once the press has reached it, so where
            # exactly the box ends up is its business; far enough from where it was, in any case.
            for step in range(1, 31):
                self.xdotool("mousemove", "--sync", grip[0] + 6 * step, grip[1] + 4 * step)
        finally:
            self.xdotool("mouseup", 1)
        # Under an X window manager the move is reported when it is over.
        moved = wait_for(lambda: (lambda r: r if r[0] > ABOUT_RECT[0] + 30 else None)(
            self.about_box()["rect"]), 20, "the box to move")
        self.assertEqual([moved[2] - moved[0], moved[3] - moved[1]],
                         [ABOUT_RECT[2] - ABOUT_RECT[0], ABOUT_RECT[3] - ABOUT_RECT[1]])
        self.x_key("Return")
        self.wait_about_closed()
        box = self.open_about()
        self.assertEqual(box["rect"], moved)
        self.x_key("Return")
        self.wait_about_closed()

    def test_exit_ends_the_program(self):
        menu, _ = self.open_menu()
        # Either button chooses an item.
        self.x_click(*wh.center(menu["items"][2]["rect"]), button=3)
        self.wait_exit(self.proc)

    def test_close_request_ends_the_program(self):
        self.tool.close(self.main)
        self.wait_exit(self.proc)


class ScalingTest(RidingMenuCase):
    """The screen set to 144 pixels per inch: the windows and their fonts grow by half."""

    DPI = 144

    def tearDown(self):
        try:
            super().tearDown()
        finally:
            self.set_dpi(96)

    def test_windows_and_fonts_scale_from_96_pixels_per_inch(self):
        main = self.main_window()
        self.assertEqual(main["client"], [0, 0, 588, 560])
        # The frames keep their own size: the picture rides at the same offsets.
        self.assertEqual(self.place(), self.corner(self.notepad))
        box = self.open_about()
        self.assertEqual(box["rect"], [200, 107, 200 + 375, 107 + 188])
        labels = {c["text"]: c["rect"] for c in box["children"] if c["class"].lower() == "static"}
        ok = wh.button(box, "OK")["rect"]
        self.assertEqual([ok[2] - ok[0], ok[3] - ok[1]], [113, 38])
        # Places from the design, times 1.5, relative to the button.
        label3 = labels["2.00 版"]
        label2 = labels["Zorbelinツール"]
        self.assertEqual([label3[0] - ok[0], label3[1] - ok[1]], [132, -72])
        self.assertEqual([label2[0] - ok[0], label2[1] - ok[1]], [-114, -84])
        # The title label's font is 32 pixels high now (21 at 96 per inch), the box's 23 (15).
        self.assertGreaterEqual(label2[3] - label2[1], 32)
        self.assertGreaterEqual(label3[3] - label3[1], 23)
        self.screenshot("about-144dpi.png")
        self.x_key("Return")
        self.wait_about_closed()


if __name__ == "__main__":
    wh.main()
