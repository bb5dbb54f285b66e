"""Zorbelin.exe under Wine, seen from outside: a good start and the ways a start fails.

One private display with openbox and one Wine prefix serve every case; each case starts the
program in a character folder of its own (the current directory) and looks at its windows with
wintool.exe and at the screen. Message boxes are answered with real input on the display.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winharness as wh  # noqa: E402
from winharness import wait_for  # noqa: E402

MAIN_WIDTH, MAIN_HEIGHT = 392, 373
SETTINGS_MISSING = "設定ファイルが見つかりませんでした"
PICTURE_MISSING = "画像ファイルが見つかりませんでした"


def five_frames_ini(names):
    lines = ["[GRP_INFO]", "WIDTH=96", "HEIGHT=96", "[WND_POSI]", "YPOSI=88", "XPOSI=136",
             "[ANI_INFO]", "ANIME=1", "STARTWAIT=40", "DISPTIME=4", "PATCNT=%d" % len(names)]
    lines += ["PAT%02d=%s" % (n, name) for n, name in enumerate(names, 1)]
    return "\n".join(lines) + "\n"


class StartupTest(wh.DesktopCase):

    def wait_failed_start_box(self, proc):
        """The message box of a failed start, while the main window stays unseen."""
        def box():
            main = self.main_window()
            self.assertFalse(main and main["visible"], "the main window showed on a failed start")
            self.assertIsNone(proc.poll(), "the program ended before its message")
            return self.message_box()
        found = wait_for(box, 60, "the message box")
        # The box comes up in front, ready for the keyboard.
        wait_for(lambda: self.tool.foreground()["foreground"] == found["hwnd"], 10,
                 "the message box in the foreground")
        return self.message_box()

    def test_good_start_parks_the_topmost_shaped_window(self):
        frame1 = self.frame1
        proc = self.start_zorbelin(self.character("good"))
        parked = [-frame1.width, -frame1.height,
                  -frame1.width + MAIN_WIDTH, -frame1.height + MAIN_HEIGHT]
        # The window manager may put a new window elsewhere when it maps it; the program's place
        # must win.
        main = wait_for(lambda: (lambda w: w if w and w["visible"] and w["rect"] == parked
                                 else None)(self.main_window()), 60, "the main window, parked")
        self.assertIsNone(proc.poll())
        self.assertTrue(main["topmost"], "the main window is not topmost")
        self.assertEqual(main["client"], [0, 0, MAIN_WIDTH, MAIN_HEIGHT])
        self.assertEqual(main["owner"], "0x0")
        self.assertEqual(self.tool.foreground()["foreground"], main["hwnd"],
                         "a newly shown main window holds the foreground")
        # Cut to frame 1's outline: exactly its pixels off the key colour, below row 0.
        self.assertEqual(wh.region_pixels(self.tool.region(main["hwnd"])), self.shape)
        # It stays parked while it holds the foreground (ticks come every 35 ms).
        for _ in range(5):
            self.assertEqual(self.main_window()["rect"], parked)

        # With a window to ride it comes on screen; a picture to look at.
        notepad = self.start_notepad()
        self.tool.move(notepad, 100, 200, 760, 570)
        self.x_click(400, 500)
        left = 100 + 760 - self.values[("WND_POSI", "XPOSI")]
        top = 200 - self.values[("WND_POSI", "YPOSI")]
        wait_for(lambda: self.main_window()["rect"][:2] == [left, top], 20,
                 "the picture on notepad's corner")
        screen = self.screen()
        shown = screen.crop(left, top, left + frame1.width, top + frame1.height)
        self.assertTrue(self.frames_shown(shown, self.shape),
                        "the picture on the screen is none of the frames")
        self.screenshot("good-start.png")

    def test_program_file_carries_its_version_and_icon(self):
        found = self.tool.version(wh.windows_program("Zorbelin.exe"))
        self.assertEqual(found, {"fixed": "2.0.0.0", "FileVersion": "2.0.0.0",
                                 "ProductName": "Zorbelin", "ProductVersion": "2.0.0", "icons": 1})

    def test_missing_settings_file_reports_and_ends(self):
        proc = self.start_zorbelin(self.character("no-settings", ini=None, frames={}))
        box = self.wait_failed_start_box(proc)
        self.assertEqual(wh.static_texts(box), [SETTINGS_MISSING])
        self.assertEqual(box["title"], "Zorbelin")
        self.assertIsNone(wh.icon_control(box))
        self.screenshot("settings-missing.png")
        self.x_key("Return")
        self.wait_exit(proc)

    def test_third_of_five_pictures_missing_reports_and_ends(self):
        names = ["a1.bmp", "a2.bmp", "a3.bmp", "a4.bmp", "a5.bmp"]
        _, sample = wh.sample_settings()
        frames = {"a1.bmp": sample[1], "a2.bmp": sample[2], "a4.bmp": sample[3],
                  "a5.bmp": sample[4]}
        proc = self.start_zorbelin(self.character("third-missing", five_frames_ini(names), frames))
        box = self.wait_failed_start_box(proc)
        self.assertEqual(wh.static_texts(box), [PICTURE_MISSING])
        self.assertEqual(box["title"], "Zorbelin")
        ok = wh.button(box, "OK")
        self.assertIsNotNone(ok)
        self.x_click(*wh.center(ok["rect"]))
        self.wait_exit(proc)

    def test_text_file_as_picture_shows_the_error_box_and_ends(self):
        text = b"This is a note, not a picture.\r\n"
        proc = self.start_zorbelin(self.character(
            "text-as-picture", five_frames_ini(["note.bmp"]), {"note.bmp": text}))
        box = self.wait_failed_start_box(proc)
        self.assertEqual(box["title"], "Zorbelin")
        self.assertEqual(len(wh.static_texts(box)), 1, "one error message")
        self.assertNotIn(PICTURE_MISSING, wh.static_texts(box))
        icon = wh.icon_control(box)
        self.assertIsNotNone(icon, "the error box has no icon")
        # The stop icon: mostly red.
        shot = self.screen().crop(*icon["rect"])
        pixels = [shot.pixel(x, y) for y in range(shot.height) for x in range(shot.width)]
        red = [p for p in pixels if p[0] > 160 and p[1] < 90 and p[2] < 90]
        self.assertGreater(len(red), len(pixels) // 4, "the error box's icon is not the stop icon")
        self.screenshot("error-box.png")
        self.x_key("Return")
        self.wait_exit(proc)


if __name__ == "__main__":
    wh.main()
