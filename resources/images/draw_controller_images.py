#!/usr/bin/env python3
"""Draws the controller window's named images (transport and drawer buttons, input sources,
equalizer slider parts, sessions toolbar icons, LEDs, the status display and the window and
drawer backgrounds), the application's icons and the recording menu items' images as PNG files
beside this script, from simple shapes of our own. Themed images come in an _AQUA (blue) and a
_GRAPHITE (grey) variant. The application's icon is also drawn at the desktop's icon sizes into
../icons/hicolor/<size>x<size>/apps/, the icon theme's own layout, from where it is installed.
Run it again after changing the drawing."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# The sizes desktops ask an application icon theme for.
THEME_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
THEME_ICON_NAME = "sonarel-pro"


def write_png(name, width, height, pixels):
    rows = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    path = os.path.join(HERE, name + ".png")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


class Canvas:
    """RGBA pixels, row 0 at the top; shapes are blended over what is there."""

    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[(0, 0, 0, 0) for _ in range(width)] for _ in range(height)]

    def blend(self, x, y, colour, cover):
        if not (0 <= x < self.w and 0 <= y < self.h) or cover <= 0:
            return
        r, g, b, a = colour
        a = a * min(1.0, cover) / 255.0
        dr, dg, db, da = self.px[y][x]
        da /= 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        mix = [(c * a + d * da * (1 - a)) / oa for c, d in ((r, dr), (g, dg), (b, db))]
        self.px[y][x] = (int(mix[0]), int(mix[1]), int(mix[2]), int(oa * 255))

    def shape(self, inside, colour):
        """inside(x, y) answers a coverage from 0 to 1 for the pixel centre."""
        for y in range(self.h):
            for x in range(self.w):
                self.blend(x, y, colour, inside(x + 0.5, y + 0.5))

    def disc(self, cx, cy, radius, colour):
        self.shape(lambda x, y: radius - math.hypot(x - cx, y - cy) + 0.5, colour)

    def ring(self, cx, cy, radius, width, colour):
        self.shape(lambda x, y: width / 2 - abs(math.hypot(x - cx, y - cy) - radius) + 0.5,
                   colour)

    def rect(self, x0, y0, x1, y1, colour):
        self.shape(lambda x, y: 1.0 if x0 <= x < x1 and y0 <= y < y1 else 0.0, colour)

    def rounded(self, x0, y0, x1, y1, radius, colour):
        def inside(x, y):
            qx = max(x0 + radius - x, 0, x - (x1 - radius))
            qy = max(y0 + radius - y, 0, y - (y1 - radius))
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return 0.0
            return radius - math.hypot(qx, qy) + 0.5
        self.shape(inside, colour)

    def polygon(self, points, colour):
        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i, (xi, yi) in enumerate(points):
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return 1.0 if hit else 0.0
        self.shape(inside, colour)

    def save(self, name):
        write_png(name, self.w, self.h, self.px)


WHITE = (255, 255, 255, 255)
DARK = (40, 40, 40, 255)
THEMES = {"AQUA": (60, 120, 220), "GRAPHITE": (130, 135, 145)}


def shade(rgb, factor, alpha=255):
    return tuple(max(0, min(255, int(c * factor))) for c in rgb) + (alpha,)


# Glyphs drawn white on a round button of the given size.
def glyph_record(c, s):
    c.disc(s / 2, s / 2, s * 0.2, (230, 40, 40, 255))


def glyph_stop(c, s):
    c.rect(s * 0.32, s * 0.32, s * 0.68, s * 0.68, WHITE)


def glyph_pause(c, s):
    c.rect(s * 0.32, s * 0.3, s * 0.45, s * 0.7, WHITE)
    c.rect(s * 0.55, s * 0.3, s * 0.68, s * 0.7, WHITE)


def glyph_timed(c, s):
    c.ring(s / 2, s / 2, s * 0.24, 2, WHITE)
    c.rect(s / 2 - 1, s * 0.32, s / 2 + 1, s / 2 + 1, WHITE)
    c.rect(s / 2, s / 2 - 1, s * 0.66, s / 2 + 1, WHITE)


def glyph_plus(c, s):
    c.rect(s * 0.25, s / 2 - 1.5, s * 0.75, s / 2 + 1.5, WHITE)
    c.rect(s / 2 - 1.5, s * 0.25, s / 2 + 1.5, s * 0.75, WHITE)


def glyph_minus(c, s):
    c.rect(s * 0.25, s / 2 - 1.5, s * 0.75, s / 2 + 1.5, WHITE)


def glyph_play(c, s):
    c.polygon([(s * 0.36, s * 0.28), (s * 0.72, s / 2), (s * 0.36, s * 0.72)], WHITE)


def glyph_pencil(c, s):
    c.polygon([(s * 0.3, s * 0.7), (s * 0.35, s * 0.55), (s * 0.62, s * 0.28),
               (s * 0.72, s * 0.38), (s * 0.45, s * 0.65)], WHITE)


def glyph_clone(c, s):
    c.rect(s * 0.28, s * 0.28, s * 0.58, s * 0.58, WHITE)
    c.rect(s * 0.42, s * 0.42, s * 0.72, s * 0.72, (255, 255, 255, 190))


def glyph_calendar(c, s, cross=False):
    c.rect(s * 0.28, s * 0.3, s * 0.72, s * 0.72, WHITE)
    c.rect(s * 0.28, s * 0.3, s * 0.72, s * 0.4, DARK)
    if cross:
        c.polygon([(s * 0.3, s * 0.45), (s * 0.35, s * 0.42), (s * 0.7, s * 0.68),
                   (s * 0.65, s * 0.71)], (220, 40, 40, 255))


def glyph_gear(c, s):
    c.ring(s / 2, s / 2, s * 0.18, 4, WHITE)
    for k in range(8):
        a = k * math.pi / 4
        x, y = s / 2 + math.cos(a) * s * 0.26, s / 2 + math.sin(a) * s * 0.26
        c.disc(x, y, 1.6, WHITE)


def glyph_sharing(c, s):
    c.disc(s * 0.38, s * 0.42, s * 0.1, WHITE)
    c.disc(s * 0.62, s * 0.42, s * 0.1, WHITE)
    c.rounded(s * 0.24, s * 0.55, s * 0.76, s * 0.72, 3, WHITE)


def glyph_speaker(c, s, colour=WHITE):
    c.rect(s * 0.24, s * 0.4, s * 0.36, s * 0.6, colour)
    c.polygon([(s * 0.36, s * 0.4), (s * 0.52, s * 0.26), (s * 0.52, s * 0.74),
               (s * 0.36, s * 0.6)], colour)
    c.ring(s * 0.5, s / 2, s * 0.16, 1.5, colour)


def glyph_mic(c, s, colour=WHITE):
    # A capsule in a U-shaped holder on a stand: at small sizes a bare capsule and stem read as
    # an exclamation mark.
    c.rounded(s * 0.38, s * 0.16, s * 0.62, s * 0.52, s * 0.12, colour)
    cx, cy, radius, width = s / 2, s * 0.42, s * 0.2, max(1.5, s * 0.07)

    def holder(x, y):
        if y < cy:
            return 0.0
        return width / 2 - abs(math.hypot(x - cx, y - cy) - radius) + 0.5
    c.shape(holder, colour)
    c.rect(s / 2 - width / 2, cy + radius, s / 2 + width / 2, s * 0.8, colour)
    c.rect(s * 0.34, s * 0.78, s * 0.66, s * 0.78 + width, colour)


def glyph_both(c, s, colour=WHITE):
    glyph_speaker(c, s * 0.75, colour)
    c2 = Canvas(int(s), int(s))
    glyph_mic(c2, s, colour)
    for y in range(c.h):
        for x in range(c.w):
            sx = x - int(s * 0.22)
            if 0 <= sx < c2.w and c2.px[y][sx][3]:
                c.blend(x, y, c2.px[y][sx][:3] + (255,), c2.px[y][sx][3] / 255)


def button(name, size, base, lit, glyph):
    c = Canvas(size, size)
    face = shade(base, 1.0 if lit else 0.6)
    c.disc(size / 2, size / 2, size / 2 - 1, shade(base, 0.45))
    c.disc(size / 2, size / 2, size / 2 - 2.5, face)
    c.disc(size / 2, size * 0.38, size * 0.28, (255, 255, 255, 60 if lit else 25))
    glyph(c, size)
    c.save(name)


def square_button(name, size, base, lit, glyph):
    c = Canvas(size, size)
    c.rounded(1, 1, size - 1, size - 1, 5, shade(base, 0.45))
    c.rounded(2, 2, size - 2, size - 2, 4, shade(base, 1.0 if lit else 0.6))
    glyph(c, size)
    c.save(name)


GREY = (150, 150, 155)


def plain_images():
    for lit in (True, False):
        suffix = "lit" if lit else "dim"
        square_button("prefs_" + suffix, 24, GREY, lit, glyph_gear)
        square_button("sessions_" + suffix, 24, GREY, lit, glyph_calendar)
        square_button("eq_button_" + suffix, 24, GREY, lit,
                      lambda c, s: [c.rect(s * x, s * (0.6 - h), s * x + 2, s * 0.72, WHITE)
                                    for x, h in ((0.28, 0.2), (0.45, 0.35), (0.62, 0.1))])
    for name, glyph in (("input_mic", glyph_mic), ("input_speaker", glyph_speaker),
                        ("input_dual", glyph_both)):
        square_button(name, 24, GREY, True, glyph)
    for name, loud in (("mic_loud", True), ("mic_quiet", False)):
        square_button(name, 16, GREY, loud, glyph_mic)
    c = Canvas(14, 100)
    c.rounded(5, 2, 9, 98, 2, (70, 70, 75, 255))
    c.save("eq_slider_background")
    for name, tone in (("eq_slider_knob", (200, 200, 210)), ("eq_slider_knob_bg", (150, 150, 155))):
        c = Canvas(14, 10)
        c.rounded(0, 1, 14, 9, 3, shade(tone, 0.6))
        c.rounded(1, 2, 13, 8, 2, shade(tone, 1.0))
        c.save(name)
    square_button("playthru_off", 20, GREY, False, lambda c, s: glyph_speaker(c, s))
    for name, glyph, lit in (("speaker_dim_24X24", glyph_speaker, False),
                             ("speaker_lit_24X24", glyph_speaker, True),
                             ("mic_dim_24X24", glyph_mic, False),
                             ("mic_lit_24X24", glyph_mic, True),
                             ("both_dim_24X24", glyph_both, False),
                             ("both_lit_24X24", glyph_both, True)):
        c = Canvas(24, 24)
        glyph(c, 24, (30, 30, 30, 255) if lit else (120, 120, 120, 255))
        c.save(name)
    for name, glyph in (("drop_menu_speaker", glyph_speaker), ("drop_menu_mic", glyph_mic),
                        ("drop_menu_both", glyph_both)):
        c = Canvas(16, 16)
        glyph(c, 16, (30, 30, 30, 255))
        c.save(name)
    leds = {"led_lit": (90, 230, 90), "led_dim": (30, 80, 30), "led_below_dim": (35, 45, 35),
            "red_lit": (240, 60, 50), "red_dim": (90, 25, 20)}
    for name, tone in leds.items():
        c = Canvas(6, 12)
        c.rounded(0, 0, 6, 12, 2, shade(tone, 1.0))
        c.rect(1, 1, 5, 4, (255, 255, 255, 50))
        c.save(name)
    c = Canvas(150, 22)
    c.rounded(0, 0, 150, 22, 5, (80, 90, 70, 255))
    c.rounded(1, 1, 149, 21, 4, (180, 195, 160, 255))
    c.save("lcd_display")


def backgrounds():
    for name, factor in (("controller", 1.0), ("dim_controller", 0.75)):
        c = Canvas(171, 102)
        c.rounded(0, 0, 171, 102, 10, shade((200, 200, 205), factor * 0.7))
        c.rounded(2, 2, 169, 100, 9, shade((215, 215, 220), factor))
        # The well of the status display, which lies at (10, 62) of the window, 151 x 24.
        c.rounded(8, 60, 163, 88, 5, shade((150, 160, 140), factor))
        c.save(name)
    for name, factor in (("drawer", 1.0), ("dim_drawer", 0.75)):
        c = Canvas(171, 59)
        c.rounded(4, 0, 167, 57, 8, shade((190, 190, 195), factor * 0.7))
        c.rounded(6, 0, 165, 55, 7, shade((205, 205, 210), factor))
        c.save(name)


def themed_images():
    glyphs = {"timed_rec": glyph_timed, "rec": glyph_record, "stop": glyph_stop,
              "pause": glyph_pause}
    toolbar = {"toolbar_start": glyph_play, "toolbar_edit": glyph_pencil,
               "toolbar_add": glyph_plus, "toolbar_remove": glyph_minus,
               "toolbar_clone": glyph_clone, "toolbar_schedule": glyph_calendar,
               "toolbar_unschedule": lambda c, s: glyph_calendar(c, s, True),
               "toolbar_customize": glyph_gear, "toolbar_sharing": glyph_sharing,
               "toolbar_timed": glyph_timed}
    for theme, base in THEMES.items():
        for stem, glyph in glyphs.items():
            for suffix, lit in (("lit", True), ("dim", False)):
                button("%s_%s_%s" % (stem, suffix, theme), 30, base, lit, glyph)
        for stem, glyph in (("add_eq", glyph_plus), ("delete_eq", glyph_minus)):
            for suffix, lit in (("lit", True), ("dim", False)):
                square_button("%s_%s_%s" % (stem, suffix, theme), 18, base, lit, glyph)
        for stem, glyph in toolbar.items():
            square_button("%s_%s" % (stem, theme), 32, base, True, glyph)
        square_button("playthru_on_" + theme, 20, base, True, lambda c, s: glyph_speaker(c, s))


def application_icon(name, recording, size=128):
    k = size / 128  # the margins and corners were laid out at 128 pixels
    c = Canvas(size, size)
    c.rounded(4 * k, 4 * k, size - 4 * k, size - 4 * k, 24 * k, shade((60, 60, 70), 1.0))
    c.rounded(8 * k, 8 * k, size - 8 * k, size - 8 * k, 20 * k, shade((95, 100, 115), 1.0))
    c.disc(size / 2, size * 0.42, size * 0.3, (255, 255, 255, 30))
    glyph_both(c, size)
    if recording:
        c.disc(size * 0.26, size * 0.76, size * 0.15, (255, 255, 255, 255))
        c.disc(size * 0.26, size * 0.76, size * 0.12, (230, 40, 40, 255))
    c.save(name)


def application_images():
    """The application's icon (and its face while recording) and the recording items' menu
    images."""
    application_icon("SRP-icon", False)
    application_icon("appicon_recording_active", True)
    for size in THEME_ICON_SIZES:
        folder = "../icons/hicolor/%dx%d/apps/" % (size, size)
        application_icon(folder + THEME_ICON_NAME, False, size)
    for stem, glyph in (("record", glyph_record), ("pause", glyph_pause),
                        ("stop", glyph_stop), ("timed", glyph_timed)):
        button("main_menu_" + stem, 16, GREY, True, glyph)


if __name__ == "__main__":
    plain_images()
    themed_images()
    backgrounds()
    application_images()
