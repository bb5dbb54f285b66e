"""Starts build/windows/Zorbelin.exe on the sample character under Wine.

With a display ($DISPLAY set) the program runs there until you choose Exit from its menu.
Without one it runs in a private X server beside Wine's notepad, waits until the picture rides
notepad's corner, saves a screenshot, prints its path and stops everything it started.
"""

import os
import subprocess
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
    display = wh.Display().start()
    prefix = None
    procs = []
    try:
        prefix = wh.WinePrefix(WORK, display=display.name).create()
        env = dict(os.environ, DISPLAY=display.name)
        notepad = prefix.start("notepad")
        procs.append(notepad)
        wh.wait_for(lambda: _window_id(env, "Notepad"), 60, "notepad's window")
        zorbelin = prefix.start(EXE, cwd=SAMPLE)
        procs.append(zorbelin)
        wh.wait_for(lambda: _window_id(env, "Zorbelin"), 60, "Zorbelin's window")
        # Hand the foreground to notepad, as a user would by clicking it.
        win = _window_id(env, "Notepad")
        subprocess.run(["xdotool", "windowactivate", win], env=env, capture_output=True)
        wh.wait_for(lambda: _on_screen(env), 30, "the picture on notepad's corner")
        shot = display.screenshot(os.path.join(ROOT, "build", "sample-screenshot.png"))
        print("Screenshot: " + shot)
    finally:
        for p in reversed(procs):
            wh.stop_process(p)
        if prefix:
            prefix.close()
        display.stop()


def _window_id(env, name):
    out = subprocess.run(["xdotool", "search", "--name", name], env=env,
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def _on_screen(env):
    win = _window_id(env, "^Zorbelin$")
    if not win:
        return False
    out = subprocess.run(["xdotool", "getwindowgeometry", win], env=env,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if "Position:" in line:
            x, y = line.split(":")[1].split("(")[0].strip().split(",")
            return int(x) > 0 and int(y) > 0
    return False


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
