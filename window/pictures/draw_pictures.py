#!/usr/bin/env python3
"""Draws the window's pictures and writes them beside this script.

fingerboard.bmp            the fingerboard diagram, 4-bit BMP
tonewick.ico               the instrument icon, 4-bit ICO: the 32 x 32 design
                           first, then its enlargements to 64, 128 and 256
org.tonewick.Tonewick.png  the same icon as a 4-bit PNG for the hicolor theme
org.tonewick.Tonewick-64.png, org.tonewick.Tonewick-128.png
                           its enlargements for scaled launchers

Enlargements repeat each pixel whole (nearest neighbour, no smoothing), so
the design stays as sharp as it was drawn.

Run by hand when the artwork changes; the build only uses the files it wrote.
Standard library only. With --preview FILE it also writes the icon enlarged
eight times, for looking at.
"""

import math
import os
import struct
import sys
import zlib

# The standard 16-colour palette, in the order Windows numbers it.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, DARK_RED, DARK_GREEN, GREEN, WHITE = 0, 1, 2, 10, 15


def fingerboard():
    w, h = 145, 93
    px = [[WHITE] * w for _ in range(h)]
    for y in (8, 33, 60, 83):          # strings, 1st at the top
        for x in range(8, 136):
            px[y][x] = BLACK
    for x in (8, 40, 72, 104):         # nut and three frets
        for y in range(8, 84):
            px[y][x] = BLACK
    return px


def instrument_icon():
    n = 32
    px = [[GREEN] * n for _ in range(n)]
    for i in range(n):
        px[0][i] = px[n - 1][i] = px[i][0] = px[i][n - 1] = DARK_GREEN
    # No darker green among the 16; black is the nearest darker shade.
    for y, x in ((0, 0), (0, n - 1), (n - 1, 0), (n - 1, n - 1)):
        px[y][x] = BLACK

    # The instrument lies along the diagonal: body at the lower left, head at
    # the upper right. u runs up the neck, v across it.
    s = math.sqrt(0.5)
    u = (s, -s)
    v = (s, s)
    lower = (10.3, 21.2)                      # centre of the lower bout
    upper = (lower[0] + 9.0 * u[0], lower[1] + 9.0 * u[1])

    def along(p):
        dx, dy = p[0] - lower[0], p[1] - lower[1]
        return dx * u[0] + dy * u[1], dx * v[0] + dy * v[1]

    def dist(p, c):
        return math.hypot(p[0] - c[0], p[1] - c[1])

    def body(p):
        return dist(p, lower) <= 7.4 or dist(p, upper) <= 5.3

    def neck(p):
        a, b = along(p)
        return 9.0 <= a <= 21.0 and abs(b) <= 1.4

    def head(p):
        a, b = along(p)
        return 20.5 <= a <= 26.2 and abs(b) <= 2.7

    def sound_hole(p):
        return dist(p, upper) <= 2.2

    def bridge(p):
        a, b = along(p)
        return -3.4 <= a <= -2.0 and abs(b) <= 3.2

    def paint(test, colour):
        # A pixel takes the colour when most of it is covered.
        k = 4
        for y in range(1, n - 1):
            for x in range(1, n - 1):
                hits = sum(test((x + (i + 0.5) / k, y + (j + 0.5) / k))
                           for i in range(k) for j in range(k))
                if hits * 2 > k * k:
                    px[y][x] = colour

    paint(lambda p: body(p) or neck(p) or head(p), DARK_RED)
    paint(sound_hole, BLACK)
    paint(bridge, BLACK)
    return px


def pack4(row):
    """Packs a row of palette indices two a byte, padded to 4 bytes."""
    data = bytearray()
    for i in range(0, len(row), 2):
        hi = row[i]
        lo = row[i + 1] if i + 1 < len(row) else 0
        data.append(hi << 4 | lo)
    while len(data) % 4:
        data.append(0)
    return bytes(data)


def dib(px, height_field, mask=b""):
    """BITMAPINFOHEADER, palette and bottom-up 4-bit rows."""
    w, h = len(px[0]), len(px)
    bits = b"".join(pack4(row) for row in reversed(px))
    header = struct.pack("<IiiHHIIiiII", 40, w, height_field, 1, 4, 0,
                         len(bits) + len(mask), 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    return header + palette + bits + mask


def bmp(px):
    body = dib(px, len(px))
    offset = 14 + 40 + 16 * 4
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body


def enlarge(px, scale):
    return [[c for c in row for _ in range(scale)] for row in px for _ in range(scale)]


def ico(images):
    """An icon file holding each picture as a 4-bit image, in the order given."""
    entries, data = b"", b""
    offset = 6 + 16 * len(images)
    for px in images:
        w, h = len(px[0]), len(px)
        mask_row = (w + 31) // 32 * 4
        image = dib(px, 2 * h, bytes(mask_row * h))   # all-zero AND mask: opaque
        # A directory entry says 0 for 256.
        entries += struct.pack("<BBBBHHII", w % 256, h % 256, 16, 0, 1, 4, len(image), offset + len(data))
        data += image
    return struct.pack("<HHH", 0, 1, len(images)) + entries + data


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(px, scale=1):
    rows = enlarge(px, scale)
    w, h = len(rows[0]), len(rows)
    raw = b""
    for row in rows:
        packed = bytearray()
        for i in range(0, w, 2):
            packed.append(row[i] << 4 | (row[i + 1] if i + 1 < w else 0))
        raw += b"\0" + bytes(packed)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 4, 3, 0, 0, 0))
            + png_chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    icon = instrument_icon()
    outputs = {
        "fingerboard.bmp": bmp(fingerboard()),
        "tonewick.ico": ico([icon] + [enlarge(icon, k) for k in (2, 4, 8)]),
        "org.tonewick.Tonewick.png": png(icon),
        "org.tonewick.Tonewick-64.png": png(icon, 2),
        "org.tonewick.Tonewick-128.png": png(icon, 4),
    }
    for name, data in outputs.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)
    if len(sys.argv) == 3 and sys.argv[1] == "--preview":
        with open(sys.argv[2], "wb") as f:
            f.write(png(icon, 8))


if __name__ == "__main__":
    main()
