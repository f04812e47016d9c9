#!/usr/bin/env python3
"""Makes the shell's interface sounds: content/shell/Sounds/click.wav (a short, bright tick for
buttons) and open.wav (a softer two-step chime for a menu opening). Mono 16-bit PCM at 44,100 Hz.

Usage: tools/make_ui_sounds.py [OUT_FOLDER]   (default: content/shell/Sounds)

The waves are made with + - * / only (a sine from a rotating pair of numbers, a decay by
repeated multiplication), so the files come out byte for byte the same on every machine;
tests/Shell/Home/regenerate_ui_sounds.py checks the committed files against a fresh run."""
import os
import struct
import sys

RATE = 44100
TWO_PI = 6.283185307179586


def tone(frequency, seconds, decay_per_second, volume):
    """A decaying sine. The rotation (c, s) per sample is a fixed pair, so only + - * / run."""
    count = int(seconds * RATE)
    step = TWO_PI * frequency / RATE
    # cos and sin of one step from their series (the step is small: eight terms are exact to
    # the last bit of a 16-bit sample).
    c, s, term = 1.0, 0.0, 1.0
    for k in range(1, 16):
        term = term * step / k
        if k % 4 == 1:
            s += term
        elif k % 4 == 2:
            c -= term
        elif k % 4 == 3:
            s -= term
        else:
            c += term
    # The decay per sample: (1 - d / RATE) held for a second is close to exp(-d).
    keep = 1.0 - decay_per_second / RATE
    x, y, gain, out = 1.0, 0.0, volume, []
    attack = int(0.002 * RATE)
    for i in range(count):
        ramp = i / attack if i < attack else 1.0
        out.append(y * gain * ramp)
        x, y = x * c - y * s, x * s + y * c
        gain *= keep
    return out


def mix(*parts):
    length = max(offset + len(samples) for offset, samples in parts)
    out = [0.0] * length
    for offset, samples in parts:
        for i, value in enumerate(samples):
            out[offset + i] += value
    return out


def write_wav(path, samples):
    frames = bytearray()
    for value in samples:
        value = max(-1.0, min(1.0, value))
        frames += struct.pack("<h", int(round(value * 32767)))
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(frames), b"WAVE", b"fmt ", 16, 1, 1, RATE,
                         RATE * 2, 2, 16, b"data", len(frames))
    with open(path, "wb") as out:
        out.write(header + frames)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "content", "shell", "Sounds")
    os.makedirs(folder, exist_ok=True)
    click = mix((0, tone(2400.0, 0.06, 70.0, 0.5)), (0, tone(1200.0, 0.06, 90.0, 0.25)))
    chime = mix((0, tone(660.0, 0.25, 14.0, 0.35)), (int(0.08 * RATE), tone(990.0, 0.3, 12.0, 0.3)))
    write_wav(os.path.join(folder, "click.wav"), click)
    write_wav(os.path.join(folder, "open.wav"), chime)


if __name__ == "__main__":
    main()
