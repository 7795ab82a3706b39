#!/usr/bin/env python3
"""Draws the dialogs' images as PNG files beside this script: the preferences window's
background "prefs_bg" (a light brushed-metal gradient) and the timed-recording dialog's
"stopwatch_bg" (the same gradient with a faint stopwatch face). Run it again after changing the
drawing."""

import math
import os
import struct
import zlib

WIDTH, HEIGHT = 560, 460
STOPWATCH_WIDTH, STOPWATCH_HEIGHT = 420, 200


def png(path, width, height, pixels):
    rows = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def brushed(y, height):
    # Lighter at the top, a faint stripe every fourth line for the brushed look.
    shade = 236 - (y * 24) // height - (3 if y % 4 == 0 else 0)
    return (shade, shade, shade + 4 if shade < 251 else 255)


def prefs_background():
    return [[brushed(y, HEIGHT)] * WIDTH for y in range(HEIGHT)]


def stopwatch_background():
    cx, cy, radius = STOPWATCH_WIDTH - 70, STOPWATCH_HEIGHT / 2, 56
    pixels = []
    for y in range(STOPWATCH_HEIGHT):
        row = []
        for x in range(STOPWATCH_WIDTH):
            r, g, b = brushed(y, STOPWATCH_HEIGHT)
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            angle = math.atan2(y + 0.5 - cy, x + 0.5 - cx)
            ring = abs(d - radius) < 3
            crown = abs(x + 0.5 - cx) < 6 and cy - radius - 14 < y < cy - radius
            tick = radius - 12 < d < radius - 5 and abs(math.sin(angle * 6)) < 0.08
            hand = (abs(x + 0.5 - cx) < 2 and cy - radius + 14 < y < cy) or d < 4
            if ring or crown or tick or hand:
                r, g, b = r - 14, g - 14, b - 12
            row.append((r, g, b))
        pixels.append(row)
    return pixels


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    png(os.path.join(here, "prefs_bg.png"), WIDTH, HEIGHT, prefs_background())
    png(os.path.join(here, "stopwatch_bg.png"), STOPWATCH_WIDTH, STOPWATCH_HEIGHT,
        stopwatch_background())
