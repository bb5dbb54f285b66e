"""What the native program's frames cost in memory, on each side of the X connection: the
program's resident memory and the X server's (its pixmaps, by the X-Resource extension, and
Xvfb's resident memory), with 255 frames of the window's size against the sample's four.

Usage: memory_x11.py --source-dir DIR --build-dir DIR [--wm openbox]
"""

import argparse
import io
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "x11"))
import x11harness as xh  # noqa: E402

MIB = 1024.0 * 1024.0


def rss(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def character(name, frames):
    """The sample, or the sample with `frames` frames of 392 x 373, each of its own colours."""
    from PIL import Image, ImageDraw
    folder = os.path.join(xh.Paths.work, name)
    if os.path.exists(folder):
        shutil.rmtree(folder)
    shutil.copytree(os.path.join(xh.Paths.source, "sample"), folder)
    if not frames:
        return folder
    lines = []
    for n in range(1, frames + 1):
        img = Image.new("RGB", (392, 373), (255, 0, 255))
        ImageDraw.Draw(img).ellipse((10, 10, 380, 360), fill=(n, 255 - n, (7 * n) % 256))
        data = io.BytesIO()
        img.save(data, "BMP")
        with open(os.path.join(folder, "GRP", "f%03d.bmp" % n), "wb") as f:
            f.write(data.getvalue())
        lines.append("PAT%02d=f%03d.bmp" % (n, n))
    with open(os.path.join(folder, "ZORBELIN.INI"), encoding="ascii") as f:
        text = f.read()
    text = text.split("PATCNT=")[0] + "PATCNT=%d\n" % frames + "\n".join(lines) + "\n"
    with open(os.path.join(folder, "ZORBELIN.INI"), "w", encoding="ascii", newline="\r\n") as f:
        f.write(text)
    return folder


def pixmap_bytes(d, pic):
    """The pixmap bytes the X server holds for the client that made the window."""
    from Xlib.ext import res
    if not d.d.has_extension("X-Resource"):
        return None
    base = pic & ~d.d.display.info.resource_id_mask
    reply = d.d.res_query_client_pixmap_bytes(base)
    return reply.bytes | (reply.bytes_overflow << 32)


def measure(folder, wm):
    d = xh.Desktop(wm).start()
    try:
        server = d.procs[0].pid
        before = rss(server)
        d.make_window("below", 20, 20, 200, 150)
        ridden = d.make_window("ridden", 200, 250, 600, 400)
        proc = subprocess.Popen([xh.program()], cwd=folder, env=d.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            pic = xh.wait_for(lambda: next((w["id"] for w in d.windows_of("zorbelin")
                                            if w["override"] and w["mapped"]), None),
                              120, "the picture")
            d.activate(ridden)
            xh.wait_for(lambda: d.geometry(pic)[1] > -96, 20, "the picture riding")
            return rss(proc.pid), pixmap_bytes(d, pic), rss(server) - before
        finally:
            xh.stop_process(proc)
    finally:
        d.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source-dir", default=ROOT)
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build", "native"))
    ap.add_argument("--wm", default="openbox")
    args = ap.parse_args()
    xh.Paths.source = os.path.abspath(args.source_dir)
    xh.Paths.build = os.path.abspath(args.build_dir)
    xh.Paths.work = os.path.join(xh.Paths.build, "bench", "memory_x11")
    os.makedirs(xh.Paths.work, exist_ok=True)
    print("%-22s %14s %16s %18s" % ("character", "program RSS", "server pixmaps",
                                    "server RSS grew"))
    for name, frames in [("sample (4 frames)", 0), ("255 frames", 255)]:
        program, pixmaps, server = measure(character(name.split()[0], frames), args.wm)
        print("%-22s %10.1f MiB %12s %14.1f MiB" % (
            name, program / MIB, "%.1f MiB" % (pixmaps / MIB) if pixmaps is not None else "-",
            server / MIB))


if __name__ == "__main__":
    main()
