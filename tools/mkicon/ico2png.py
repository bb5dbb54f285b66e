#!/usr/bin/env python3
"""Writes each image of a Windows .ico file as a PNG, for the desktop's icon theme.

Usage: ico2png.py ICON.ico OUTDIR

Writes OUTDIR/SIZExSIZE.png for every image the icon holds, at its own size (no scaling):
PNG images as they are, 32-bit bitmaps converted, their alpha kept. Only the standard library
is needed; bitmaps of other depths are refused, as mkicon.py writes none.
"""

import os
import struct
import sys
import zlib


def png(width, height, rows):
    """An 8-bit RGBA PNG of rows top-down of bytes (r, g, b, a, ...)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bitmap_to_png(data):
    size, width, height2, _, bits = struct.unpack_from("<IiiHH", data)
    if bits != 32:
        raise ValueError("a %d-bit icon image: only 32-bit ones are converted" % bits)
    height = height2 // 2
    stride = width * 4
    rows = []
    for y in range(height):
        # Bottom-up rows of BGRA.
        start = size + (height - 1 - y) * stride
        src = data[start:start + stride]
        row = bytearray(stride)
        row[0::4], row[1::4], row[2::4], row[3::4] = src[2::4], src[1::4], src[0::4], src[3::4]
        rows.append(row)
    return width, height, png(width, height, rows)


def images(ico):
    reserved, kind, count = struct.unpack_from("<HHH", ico)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    for i in range(count):
        w, h, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        data = ico[offset:offset + length]
        if data.startswith(b"\x89PNG"):
            width, height = struct.unpack_from(">II", data, 16)
            yield width, height, data
        else:
            yield bitmap_to_png(data)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        ico = f.read()
    os.makedirs(sys.argv[2], exist_ok=True)
    for width, height, data in images(ico):
        with open(os.path.join(sys.argv[2], "%dx%d.png" % (width, height)), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
