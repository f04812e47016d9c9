#!/usr/bin/env python3
"""Writes the sample level's assets into assets/ (or the folder given): the default music
"Battle1" (a four-bar loop of a marching bass, a chord pad and a drum, synthesised here), a
sprite of the ship and the asset catalogue that names them. Everything is computed from the
numbers below, so the files come out byte for byte the same on every run."""
import math
import os
import struct
import sys
import zlib

RATE = 22050
BPM = 120


def note(midi):
    return 440.0 * 2 ** ((midi - 69) / 12)


def battle1():
    beat = 60.0 / BPM
    bars = 4
    length = int(RATE * beat * 4 * bars)
    bass = [45, 45, 48, 43]          # A, A, C, G: one root a bar
    chords = [[57, 60, 64], [57, 60, 64], [60, 64, 67], [55, 59, 62]]
    samples = []
    for i in range(length):
        t = i / RATE
        b = int(t / beat)              # beat index
        bar = (b // 4) % bars
        in_beat = t - b * beat
        # Bass: eighth notes of the bar's root, a plucked square-ish tone.
        eighth = beat / 2
        in_eighth = t % eighth
        f = note(bass[bar])
        env = math.exp(-in_eighth * 9)
        v = 0.35 * env * (math.sin(2 * math.pi * f * t) + 0.3 * math.sin(6 * math.pi * f * t))
        # Pad: the bar's chord, soft.
        for m in chords[bar]:
            v += 0.07 * math.sin(2 * math.pi * note(m) * t)
        # Drum: a low thump on every beat, a noise-free click on the off-beat.
        v += 0.5 * math.exp(-in_beat * 30) * math.sin(2 * math.pi * (60 + 80 * math.exp(-in_beat * 40)) * in_beat)
        samples.append(max(-1.0, min(1.0, v * 0.8)))
    data = b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    return header + data


def png(width, height, pixel):
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def ship(x, y):
    # A 32x32 hull seen from above: a blue wedge pointing up with a white bridge.
    cx = 15.5
    half = (y - 2) * 0.4
    if 2 <= y <= 29 and abs(x - cx) <= half:
        if 14 <= y <= 19 and abs(x - cx) <= 3:
            return (240, 240, 240, 255)
        return (40, 90, 200, 255)
    return (0, 0, 0, 0)


CATALOG = """{"assets": [
  {"address": "Assets/Sounds/Music/Battle1.wav", "type": "AudioClip", "labels": ["music"], "file": "Sounds/Battle1.wav"},
  {"address": "Assets/Images/Units/ship.png", "type": "Sprite", "labels": ["units"], "file": "Images/ship.png"}
]}
"""


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets")
    os.makedirs(os.path.join(root, "Sounds"), exist_ok=True)
    os.makedirs(os.path.join(root, "Images"), exist_ok=True)
    with open(os.path.join(root, "Sounds", "Battle1.wav"), "wb") as out:
        out.write(battle1())
    with open(os.path.join(root, "Images", "ship.png"), "wb") as out:
        out.write(png(32, 32, ship))
    with open(os.path.join(root, "catalog.json"), "w") as out:
        out.write(CATALOG)


if __name__ == "__main__":
    main()
