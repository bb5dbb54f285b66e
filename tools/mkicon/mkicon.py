#!/usr/bin/env python3
"""Draws the program's icon, a little round face, and writes it as a Windows .ico file.

Usage: mkicon.py OUTPUT.ico

The face is drawn from circles and arcs at every size separately (4 x 4 samples a pixel), so the
small sizes stay crisp. Sizes up to 48 are stored as 32-bit bitmaps with an AND mask, 256 as PNG,
as Windows expects. Only the standard library is needed.
"""

import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
SAMPLES = 4

# Colours as (red, green, blue).
OUTLINE = (120, 62, 10)
FACE = (255, 196, 64)
FACE_LIGHT = (255, 226, 130)
EYE = (48, 30, 20)
CHEEK = (246, 128, 110)
MOUTH = (120, 40, 24)


def inside_circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def shade(x, y):
    """Colour and coverage of the face at a point of the unit square (0..1, y down)."""
    cx, cy, r = 0.5, 0.52, 0.46
    d = math.hypot(x - cx, y - cy)
    if d > r:
        return None
    if d > r - 0.055:
        return OUTLINE
    # Eyes: two upright ovals.
    for ex in (0.35, 0.65):
        if ((x - ex) / 0.06) ** 2 + ((y - 0.42) / 0.095) ** 2 <= 1.0:
            return EYE
    # Cheeks.
    for kx in (0.24, 0.76):
        if inside_circle(x, y, kx, 0.6, 0.07):
            return CHEEK
    # Smile: a band of a circle below the eyes.
    md = math.hypot(x - 0.5, y - 0.5)
    if 0.2 <= md <= 0.26 and y > 0.6:
        return MOUTH
    # A soft light at the upper left.
    if inside_circle(x, y, 0.36, 0.3, 0.12):
        return FACE_LIGHT
    return FACE


def render(size):
    """Rows top-down of (r, g, b, a)."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = shade((px + (sx + 0.5) / SAMPLES) / size,
                              (py + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        covered += 1
                        for i in range(3):
                            acc[i] += c[i]
            if covered:
                row.append(tuple(int(round(a / covered)) for a in acc) +
                           (int(round(255 * covered / n)),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def bmp_entry(size, rows):
    """A BITMAPINFOHEADER image: height doubled, rows bottom-up, BGRA, then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def png_entry(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = bytearray()
    for row in rows:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png_entry(size, rows) if size >= 256 else bmp_entry(size, rows)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
