#!/usr/bin/env python3
"""Makes the application's sounds as WAV files beside this script: "Morse", the stop sound, a
dah-dit-dah of a soft 880 Hz tone. Run it again after changing a sound."""

import math
import os
import struct
import wave

RATE = 22050
FREQUENCY = 880.0
DIT = 0.07  # seconds
VOLUME = 0.35
RAMP = 0.006  # fade in and out of each tone, so it never clicks


def tone(seconds):
    count = int(seconds * RATE)
    ramp = int(RAMP * RATE)
    samples = []
    for i in range(count):
        fade = min(1.0, i / ramp, (count - 1 - i) / ramp)
        samples.append(VOLUME * fade * math.sin(2 * math.pi * FREQUENCY * i / RATE))
    return samples


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def morse(pattern):
    samples = []
    for sign in pattern:
        samples += tone(DIT * (3 if sign == "-" else 1)) + silence(DIT)
    return samples


def write(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write(os.path.join(here, "Morse.wav"), morse("-.-"))
