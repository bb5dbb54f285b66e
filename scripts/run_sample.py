"""Starts build/windows/Zorbelin.exe on the sample character under Wine.

With a display ($DISPLAY set) the program runs there until you choose Exit from its menu.
Without one it runs in a private X server beside Wine's notepad, waits until the picture rides
notepad's corner, saves a screenshot, prints its path and stops everything it started.
"""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
import winharness as wh  # noqa: E402

EXE = os.path.join(ROOT, "build", "windows", "Zorbelin.exe")
SAMPLE = os.path.join(ROOT, "sample")
WORK = os.path.join(ROOT, "build", "run-sample")


def on_display():
    prefix = wh.WinePrefix(WORK, display=os.environ["DISPLAY"]).create()
    try:
        print("Zorbelin is running; right-click the picture and choose 退出 to end it.")
        proc = prefix.start(EXE, cwd=SAMPLE)
        proc.wait()
    finally:
        prefix.close()


def headless():
    wh.Paths.windows_build = os.path.join(ROOT, "build", "windows")
    display = wh.Display().start()
    prefix = None
    procs = []
    try:
        prefix = wh.WinePrefix(WORK, display=display.name).create()
        tool = wh.WinTool(prefix)
        procs.append(prefix.start("notepad"))
        notepad = wh.wait_for(lambda: next((w["hwnd"] for w in tool.windows("notepad.exe")
                                            if w["class"] == "Notepad" and w["visible"]), None),
                              60, "notepad's window")
        procs.append(prefix.start(EXE, cwd=SAMPLE))
        wh.wait_for(lambda: _main_window(tool), 60, "Zorbelin's window")
        # Give notepad room below the top of the screen and hand it the foreground, as a user
        # would by clicking it.
        tool.move(notepad, 160, 200, 760, 500)
        tool.activate(notepad)
        wh.wait_for(lambda: (_main_window(tool) or {}).get("rect", [0, -1])[1] >= 0, 30,
                    "the picture on notepad's corner")
        shot = display.screenshot(os.path.join(ROOT, "build", "sample-screenshot.png"))
        print("Screenshot: " + shot)
    finally:
        for p in reversed(procs):
            wh.stop_process(p)
        if prefix:
            prefix.close()
        display.stop()


def _main_window(tool):
    return next((w for w in tool.windows("Zorbelin.exe") if wh.is_main_window(w)
                 and w["visible"]), None)


def main():
    if not os.path.exists(EXE):
        sys.exit("build/windows/Zorbelin.exe is missing; build the windows preset first")
    os.makedirs(WORK, exist_ok=True)
    if os.environ.get("DISPLAY"):
        on_display()
    else:
        headless()


if __name__ == "__main__":
    main()
