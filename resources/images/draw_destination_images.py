#!/usr/bin/env python3
"""Draws the images of where recordings go and of the helper applications' waiting panels as PNG
files beside this script: the small menu icons of the session editor's save locations (a hard
drive, the music library, an iPod, another MP3 player), the 64-point pictures of the music
library's save panel and waiting panel ("itunes_64x64", "ipod_64x64", "mp3_player_64x64"), the
calendar's waiting panel ("ical_64x64") and the session editor's background ("editor_bg"). Run
it again after changing the drawing."""

import math

from draw_controller_images import Canvas, DARK, WHITE, shade

NOTE = (200, 60, 140)
DEVICE = (70, 75, 85)
DRIVE = (150, 150, 160)


def note(c, s, colour):
    """A pair of quavers: the music library's mark."""
    c.disc(s * 0.34, s * 0.72, s * 0.12, colour)
    c.disc(s * 0.68, s * 0.64, s * 0.12, colour)
    c.rect(s * 0.42, s * 0.22, s * 0.46, s * 0.72, colour)
    c.rect(s * 0.76, s * 0.16, s * 0.80, s * 0.64, colour)
    c.polygon([(s * 0.42, s * 0.22), (s * 0.80, s * 0.14), (s * 0.80, s * 0.26),
               (s * 0.42, s * 0.34)], colour)


def music_library(s):
    c = Canvas(s, s)
    c.disc(s / 2, s / 2, s / 2 - 1, shade(NOTE, 0.55))
    c.disc(s / 2, s / 2, s / 2 - max(2, s / 20), (245, 240, 245, 255))
    note(c, s, shade(NOTE, 1.0))
    return c


def ipod(s):
    c = Canvas(s, s)
    c.rounded(s * 0.22, s * 0.04, s * 0.78, s * 0.96, s * 0.1, shade(DEVICE, 0.6))
    c.rounded(s * 0.25, s * 0.07, s * 0.75, s * 0.93, s * 0.08, (235, 235, 240, 255))
    c.rect(s * 0.31, s * 0.13, s * 0.69, s * 0.45, (120, 160, 210, 255))
    c.ring(s / 2, s * 0.68, s * 0.15, max(1.5, s * 0.1), shade(DEVICE, 1.4))
    c.disc(s / 2, s * 0.68, s * 0.06, (235, 235, 240, 255))
    return c


def mp3_player(s):
    c = Canvas(s, s)
    c.rounded(s * 0.16, s * 0.12, s * 0.84, s * 0.88, s * 0.12, shade(DEVICE, 0.6))
    c.rounded(s * 0.19, s * 0.15, s * 0.81, s * 0.85, s * 0.1, shade(DEVICE, 1.0))
    c.rect(s * 0.26, s * 0.22, s * 0.74, s * 0.5, (150, 200, 150, 255))
    for k in range(3):
        c.disc(s * (0.32 + 0.18 * k), s * 0.68, s * 0.06, WHITE)
    return c


def hard_drive(s):
    c = Canvas(s, s)
    c.rounded(s * 0.06, s * 0.3, s * 0.94, s * 0.74, s * 0.08, shade(DRIVE, 0.6))
    c.rounded(s * 0.09, s * 0.33, s * 0.91, s * 0.71, s * 0.06, shade(DRIVE, 1.2))
    c.disc(s * 0.8, s * 0.6, max(1.0, s * 0.05), (60, 200, 60, 255))
    return c


def calendar(s):
    c = Canvas(s, s)
    c.rounded(s * 0.1, s * 0.1, s * 0.9, s * 0.92, s * 0.08, shade((120, 120, 125), 1.0))
    c.rounded(s * 0.12, s * 0.12, s * 0.88, s * 0.9, s * 0.06, WHITE)
    c.rect(s * 0.12, s * 0.12, s * 0.88, s * 0.32, (220, 50, 45, 255))
    for row in range(3):
        for col in range(4):
            x, y = s * (0.2 + 0.17 * col), s * (0.42 + 0.15 * row)
            c.rect(x, y, x + s * 0.1, y + s * 0.09, DARK)
    return c


def editor_background(width=520, height=394):
    c = Canvas(width, height)
    for y in range(height):
        tone = 236 - (y * 24) // height - (3 if y % 4 == 0 else 0)
        for x in range(width):
            c.px[y][x] = (tone, tone, min(255, tone + 4), 255)
    return c


if __name__ == "__main__":
    for name, draw in (("hard_drive", hard_drive), ("iTunes", music_library), ("iPod", ipod),
                       ("mp3_player", mp3_player)):
        draw(16).save("menu_icon_" + name)
    for name, draw in (("itunes", music_library), ("ipod", ipod), ("mp3_player", mp3_player),
                       ("ical", calendar)):
        draw(64).save(name + "_64x64")
    editor_background().save("editor_bg")
