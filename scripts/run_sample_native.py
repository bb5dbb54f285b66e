"""Starts build/native/zorbelin on the sample character.

With a display ($DISPLAY set) the program runs there until you choose 退出 from its menu (or
press Ctrl+C). Without one it runs in a private X server with a window manager and a window to
ride, waits until the picture rides that window's corner, saves a screenshot, prints its path
and stops everything it started.
"""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = os.path.join(ROOT, "build", "native", "zorbelin")
SAMPLE = os.path.join(ROOT, "sample")


def on_display():
    print("Zorbelin is running; right-click the picture and choose 退出 to end it.")
    proc = subprocess.Popen([PROGRAM], cwd=SAMPLE)
    try:
        sys.exit(proc.wait())
    except KeyboardInterrupt:
        # The program ends on SIGINT as on Exit; wait for it.
        sys.exit(proc.wait())


def headless():
    sys.path.insert(0, os.path.join(ROOT, "tests", "x11"))
    import x11harness as xh
    xh.Paths.work = os.path.join(ROOT, "build", "run-sample-native")
    os.makedirs(xh.Paths.work, exist_ok=True)
    desktop = xh.Desktop("openbox").start()
    proc = None
    try:
        desktop.make_window("below", 40, 40, 300, 200)
        ridden = desktop.make_window("a window to ride", 160, 200, 600, 400)
        proc = subprocess.Popen([PROGRAM], cwd=SAMPLE, env=desktop.env)

        def picture():
            for w in desktop.windows_of("zorbelin"):
                if w["name"] == "Zorbelin" and w["override"] and w["mapped"]:
                    return w["id"]
            return None

        pic = xh.wait_for(picture, 30, "Zorbelin's picture")
        desktop.activate(ridden)
        xh.wait_for(lambda: desktop.geometry(pic)[1] >= 0, 30, "the picture on the corner")
        shot = os.path.join(ROOT, "build", "sample-screenshot-native.png")
        desktop.screenshot(shot)
        print("Screenshot: " + shot)
    finally:
        xh.stop_process(proc)
        desktop.stop()


def main():
    if not os.path.exists(PROGRAM):
        sys.exit("build/native/zorbelin is missing; build the native preset first")
    if os.environ.get("DISPLAY"):
        on_display()
    else:
        headless()


if __name__ == "__main__":
    main()
