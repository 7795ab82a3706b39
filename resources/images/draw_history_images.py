#!/usr/bin/env python3
"""Draws the history window's reveal button images (a round button with an arrow) as PNG
files beside this script. Run it again after changing the drawing."""

import math
import os
import struct
import zlib

SIZE = 14


def png(path, pixels):
    rows = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def draw(shade):
    centre = (SIZE - 1) / 2
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            d = math.hypot(x - centre, y - centre)
            alpha = max(0.0, min(1.0, SIZE / 2 - d))
            # A right-pointing arrow: a shaft and a head, white on the disc.
            shaft = 3 <= x <= 8 and 6 <= y <= 7
            head = 8 <= x <= 10 and abs(y - centre) <= 10 - x + 0.5
            if shaft or head:
                row.append((255, 255, 255, int(255 * alpha)))
            else:
                row.append((shade, shade, shade, int(255 * alpha)))
        pixels.append(row)
    return pixels


here = os.path.dirname(os.path.abspath(__file__))
png(os.path.join(here, "DownloadReveal.png"), draw(150))
png(os.path.join(here, "DownloadRevealPressed.png"), draw(90))
