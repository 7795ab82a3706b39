#!/usr/bin/env python3
"""Draws the dialogs' images as PNG files beside this script: the preferences window's
background "prefs_bg" (a light brushed-metal gradient). Run it again after changing the
drawing."""

import os
import struct
import zlib

WIDTH, HEIGHT = 560, 460


def png(path, width, height, pixels):
    rows = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def prefs_background():
    pixels = []
    for y in range(HEIGHT):
        # Lighter at the top, a faint stripe every fourth line for the brushed look.
        shade = 236 - (y * 24) // HEIGHT - (3 if y % 4 == 0 else 0)
        pixels.append([(shade, shade, shade + 4 if shade < 251 else 255)] * WIDTH)
    return pixels


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    png(os.path.join(here, "prefs_bg.png"), WIDTH, HEIGHT, prefs_background())
