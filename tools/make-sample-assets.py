#!/usr/bin/env python3
"""Writes the sample level's assets into assets/ (or the folder given): the default music
"Battle1" (a four-bar loop of a marching bass, a chord pad and a drum, synthesised here), the
sample's own music and boss music and its three sound effects, a sprite of the ship and the
asset catalogue that names them (with the unit models that tools/make-models.py writes into
Models/). Everything is computed from the
numbers below, so the files come out byte for byte the same on every run."""
import importlib.util
import math
import os
import struct
import sys
import zlib

RATE = 22050
BPM = 120


def note(midi):
    return 440.0 * 2 ** ((midi - 69) / 12)


def wav(samples):
    data = b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    return header + data


def march(bass, chords, bpm=BPM):
    """A loop of one bar per bass root: plucked eighth notes of the root, the bar's chord as a
    soft pad, and a drum on the beat."""
    beat = 60.0 / bpm
    bars = len(bass)
    length = int(RATE * beat * 4 * bars)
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
    return wav(samples)


def battle1():
    # A, A, C, G: one root a bar.
    return march([45, 45, 48, 43], [[57, 60, 64], [57, 60, 64], [60, 64, 67], [55, 59, 62]])


def meadow():
    # The sample level's own music: C, F, G, C, brighter and a little slower.
    return march([48, 41, 43, 48], [[60, 64, 67], [65, 69, 72], [62, 67, 71], [60, 64, 67]], bpm=108)


def boss():
    # The boss wave's music: D minor, faster.
    return march([50, 46], [[62, 65, 69], [58, 62, 65]], bpm=140)


def effect(seconds, pitch, fall, decay):
    """A short one-shot: a tone gliding down from `pitch` Hz by `fall` octaves, fading out."""
    samples = []
    for i in range(int(RATE * seconds)):
        t = i / RATE
        f = pitch * 2 ** (-fall * t / seconds)
        samples.append(0.6 * math.exp(-t * decay) * math.sin(2 * math.pi * f * t))
    return wav(samples)


SOUNDS = [
    ("Music", "Battle1", battle1),
    ("Music", "music_battle_meadow", meadow),
    ("Music", "music_battle_boss", boss),
    ("Effects", "sfx_rally_horn", lambda: effect(0.6, 330, 0.1, 4)),
    ("Effects", "sfx_creep_death", lambda: effect(0.25, 600, 1.5, 14)),
    ("Effects", "sfx_ship_explode", lambda: effect(0.9, 120, 1.0, 5)),
]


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


def model_names():
    """The unit model names of tools/make-models.py, which writes the models themselves."""
    spec = importlib.util.spec_from_file_location(
        "make_models", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-models.py"))
    models = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(models)
    return [figure["name"] for figure in models.FIGURES]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets")
    os.makedirs(os.path.join(root, "Sounds"), exist_ok=True)
    os.makedirs(os.path.join(root, "Images"), exist_ok=True)
    entries = []
    for folder, name, make in SOUNDS:
        with open(os.path.join(root, "Sounds", name + ".wav"), "wb") as out:
            out.write(make())
        label = "music" if folder == "Music" else "effects"
        entries.append('{"address": "Assets/Sounds/%s/%s.wav", "type": "AudioClip", "labels": ["%s"], "file": "Sounds/%s.wav"}'
                       % (folder, name, label, name))
    with open(os.path.join(root, "Images", "ship.png"), "wb") as out:
        out.write(png(32, 32, ship))
    entries.append('{"address": "Assets/Images/Units/ship.png", "type": "Sprite", "labels": ["units"], "file": "Images/ship.png"}')
    for name in model_names():
        entries.append('{"address": "Assets/Models/Units/%s.glb", "type": "GltfModel", "labels": ["models"], "file": "Models/%s.glb"}'
                       % (name, name))
    with open(os.path.join(root, "catalog.json"), "w") as out:
        out.write('{"assets": [\n  ' + ",\n  ".join(entries) + "\n]}\n")


if __name__ == "__main__":
    main()
