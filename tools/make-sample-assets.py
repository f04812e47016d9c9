#!/usr/bin/env python3
"""Writes the sample level's assets into assets/ (or the folder given): the default music
"Battle1" (a four-bar loop of a marching bass, a chord pad and a drum, synthesised here), the
sample's own music and boss music and its three sound effects, the HUD's five sounds, a sprite of the ship, the
terrain's tile set and layer textures (make_terrain_assets.py), the HUD's sprite atlases
(make_hud_assets.py) and the asset catalogue that names
them (with the unit models that tools/make-models.py writes into Models/). Everything is
computed from the
numbers below, so the files come out byte for byte the same on every run."""
import importlib.util
import json
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_effect_assets  # noqa: E402
import make_hud_assets  # noqa: E402
import make_terrain_assets  # noqa: E402
import make_weather_assets  # noqa: E402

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


def chime(seconds, pitches, decay):
    """A HUD cue: the pitches one after another, each a soft bell-like tone."""
    samples = []
    step = seconds / len(pitches)
    for i in range(int(RATE * seconds)):
        t = i / RATE
        k = min(int(t / step), len(pitches) - 1)
        u = t - k * step
        f = pitches[k]
        v = math.exp(-u * decay) * (math.sin(2 * math.pi * f * t) + 0.25 * math.sin(4 * math.pi * f * t))
        samples.append(0.45 * v)
    return wav(samples)


def hum(cycles, pitch):
    """A seamless loop: a whole number of cycles of a low tone with a slow tremolo, so that the
    last sample leads back into the first."""
    length = int(round(RATE * cycles / pitch))
    samples = []
    for i in range(length):
        phase = i / length
        v = math.sin(2 * math.pi * cycles * phase) * (0.7 + 0.3 * math.sin(2 * math.pi * 4 * phase))
        samples.append(0.3 * v)
    return wav(samples)


# The HUD's own sounds, at the addresses the HUD plays them by: (address, file, maker).
HUD_SOUNDS = [
    ("Assets/Bundles/Sound/UI/version2/in_game/rally_point_placed.wav", "rally_point_placed",
     lambda: chime(0.25, [660, 880], 18)),
    ("Assets/Bundles/Sound/UI/version2/in_game/towerslot_menu_open.wav", "towerslot_menu_open",
     lambda: chime(0.15, [520, 780], 25)),
    ("Assets/Bundles/Sound/UI/call_wave/call_wave_v2.wav", "call_wave_v2", lambda: chime(0.5, [392, 523], 6)),
    ("Assets/Bundles/Sound/UI/call_wave/call_wave_v4.wav", "call_wave_v4", lambda: chime(0.7, [392, 523, 659, 784], 6)),
    ("Assets/Bundles/Sound/UI/version2/in_game/targeting_looping.wav", "targeting_looping", lambda: hum(220, 220)),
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


def make_models():
    """tools/make-models.py as a module; it writes the models themselves."""
    loader_spec = importlib.util.spec_from_file_location(
        "make_models", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-models.py"))
    models = importlib.util.module_from_spec(loader_spec)
    loader_spec.loader.exec_module(models)
    return models


def model_names():
    """The unit model names of tools/make-models.py."""
    return [figure["name"] for figure in make_models().FIGURES]


# The materials of the GPU-drawn models, by address: a small JSON file each (the form of a glTF
# material's extras), read by the level host.
MATERIALS = [
    ("Unit", {"shader": "AnimationInstancing/Mobile_VertLit", "keywords": [], "properties": {}}),
    ("UnitShadow", {"shader": "AnimationInstancing/Shadow", "keywords": [], "properties": {}}),
    ("UnitStealth", {"shader": "AnimationInstancing/Mobile_VertLit", "keywords": [],
                     "properties": {"_Alpha": 0.4}}),
    ("Prop", {"shader": "Props/MobileDiffuse", "keywords": [], "properties": {}}),
    ("PropShadow", {"shader": "Props/Shadow", "keywords": [], "properties": {}}),
]

# The mesh effects: (name, [(material, static material, is shadow)]); an effect's id is its position.
MESH_EFFECTS = [
    ("plain", [("Unit", "Prop", False), ("UnitShadow", "PropShadow", True)]),
    ("Stealth", [("UnitStealth", "Prop", False)]),
]


def wisp(x, y):
    # A 32x32 glowing orb: a white core fading through pale blue to transparent.
    d = math.hypot(x - 15.5, y - 15.5) / 15.5
    if d >= 1.0:
        return (0, 0, 0, 0)
    glow = 1.0 - d
    return (int(160 + 95 * glow), int(200 + 55 * glow), 255, int(round(255 * min(1.0, glow * 1.6))))


def explosion(x, y):
    # A 4x4 sheet of 32x32 cells: a ring of fire that grows and fades over the sixteen cells.
    cell = (y // 32) * 4 + (x // 32)
    t = cell / 15.0
    d = math.hypot(x % 32 - 15.5, y % 32 - 15.5)
    radius = 3.0 + 12.0 * t
    ring = max(0.0, 1.0 - abs(d - radius) / (2.0 + 4.0 * t))
    core = max(0.0, 1.0 - d / radius) * (1.0 - t)
    heat = min(1.0, ring + core)
    if heat <= 0.0:
        return (0, 0, 0, 0)
    return (255, int(90 + 150 * core), int(30 * core), int(round(255 * heat * (1.0 - 0.7 * t))))


def light_beam(x, y):
    # A 4x1 sheet of 32x8 cells: a cyan ray across the cell's height with a white core, whose
    # brightness ripples along its length a quarter wave further in each cell. The beam shader
    # cuts texels below half alpha, so the ray is solid over its middle six rows and only the
    # outer rows are clear.
    cell = x // 32
    across = abs(y - 3.5) / 4.0
    if across > 0.75:
        return (0, 0, 0, 0)
    white = max(0.0, 1.0 - across * 2.0)
    ripple = 0.8 + 0.2 * math.cos(2.0 * math.pi * ((x % 32) / 32.0 + cell / 4.0))
    shade = ripple * (0.75 + 0.25 * white)
    return (int(round((90 + 165 * white) * shade)), int(round((200 + 55 * white) * shade)), int(round(255 * shade)),
            int(round(255 * (1.0 - 0.4 * across))))


# Sprite units: (name, image, its world size).
SPRITES = [("creep_wisp", wisp, (1.2, 1.2))]
# Flipbook effects: (name, sheet, (columns, rows), seconds a pass).
FLIPBOOKS = [("explosion_small", explosion, (4, 4), 0.8)]
# Beams, stretched between their two ends: (name, sheet, (columns, rows), (cell width, cell height),
# seconds a pass). The beam manager reads each one's material at
# Assets/BakedAssets/Effect/Lines/<name>.mat.
BEAMS = [("light_beam", light_beam, (4, 1), (32, 8), 0.4)]


def props_sprites_effects(root, models, add):
    """The sample's prop models (a glTF mesh and a prop template each), sprite units (an image and
    a sprite file each) and flipbook effects (a sheet and its material), with their catalogue
    entries; the model catalogue names them."""
    entries = []
    for folder in ("Props", "BakedAssets/Props", "BakedAssets/Sprites", "BakedAssets/Effect", "Images/Effects"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for kind in models.PROPS:
        name = kind["name"]
        with open(os.path.join(root, "Props", name + ".glb"), "wb") as out:
            out.write(models.prop(kind))
        entries.append('{"address": "Assets/Props/%s.glb", "type": "GltfModel", "labels": ["props"], "file": "Props/%s.glb"}'
                       % (name, name))
        template = ['<PropTemplate Name="%s">' % name,
                    '  <Node Name="%s">' % name,
                    '    <MeshRenderer Mesh="Assets/Props/%s.glb">' % name,
                    '      <Material Shader="Props/MobileDiffuse" Tint="1 1 1 1"/>',
                    '    </MeshRenderer>',
                    '  </Node>',
                    '</PropTemplate>']
        add("Assets/BakedAssets/Props/%s.prefab" % name, "PropTemplate", "BakedAssets/Props/%s.prefab" % name,
            "\n".join(template) + "\n")
    for name, image, (width, height) in SPRITES:
        with open(os.path.join(root, "Images", name + ".png"), "wb") as out:
            out.write(png(32, 32, image))
        entries.append('{"address": "Assets/Images/Units/%s.png", "type": "Texture2D", "labels": ["units"], "file": "Images/%s.png"}'
                       % (name, name))
        add("Assets/BakedAssets/Sprites/%s.sprite" % name, "WorldSprite", "BakedAssets/Sprites/%s.sprite" % name,
            '<Sprite Name="%s" Texture="Assets/Images/Units/%s.png" Size="%s %s"/>\n' % (name, name, number(width), number(height)))
    for name, sheet, (columns, rows), seconds in FLIPBOOKS:
        with open(os.path.join(root, "Images", "Effects", name + ".png"), "wb") as out:
            out.write(png(32 * columns, 32 * rows, sheet))
        entries.append('{"address": "Assets/Images/Effects/%s.png", "type": "Texture2D", "labels": ["effects"], '
                       '"file": "Images/Effects/%s.png"}' % (name, name))
        material = {"shader": "Effects/QuadSprite", "keywords": [],
                    "properties": {"_ColCount": columns, "_RowCount": rows, "_Duration": seconds, "_Looping": 0,
                                   "_Animated": 1},
                    "textures": {"_MainTex": "Assets/Images/Effects/%s.png" % name}}
        add("Assets/BakedAssets/Effect/%s.mat" % name, "TextAsset", "BakedAssets/Effect/%s.mat" % name,
            json.dumps(material, sort_keys=True) + "\n")
    os.makedirs(os.path.join(root, "BakedAssets/Effect/Lines"), exist_ok=True)
    for name, sheet, (columns, rows), (width, height), seconds in BEAMS:
        with open(os.path.join(root, "Images", "Effects", name + ".png"), "wb") as out:
            out.write(png(width * columns, height * rows, sheet))
        entries.append('{"address": "Assets/Images/Effects/%s.png", "type": "Texture2D", "labels": ["effects"], '
                       '"file": "Images/Effects/%s.png"}' % (name, name))
        material = {"shader": "Effects/Line", "keywords": [],
                    "properties": {"_ColCount": columns, "_RowCount": rows, "_Duration": seconds, "_Looping": 1,
                                   "_Animated": 1},
                    "textures": {"_MainTex": "Assets/Images/Effects/%s.png" % name}}
        add("Assets/BakedAssets/Effect/Lines/%s.mat" % name, "TextAsset", "BakedAssets/Effect/Lines/%s.mat" % name,
            json.dumps(material, sort_keys=True) + "\n")
    return entries


def number(x):
    text = repr(float(x))
    return text[:-2] if text.endswith(".0") else text


def gpu_models(root):
    """The GPU-drawn models' files in BakedAssets/ and Materials/ and their catalogue entries:
    the model catalogue, one unit data file per model (its .glb mesh and .bytes blob written by
    make-models.py and the baker), the mesh effects and the materials."""
    models = make_models()
    entries = []
    for folder in ("BakedAssets/Preset", "BakedAssets/Units", "Materials"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)

    def add(address, kind, file, text):
        with open(os.path.join(root, file), "w") as out:
            out.write(text)
        entries.append('{"address": "%s", "type": "%s", "labels": ["models"], "file": "%s"}' % (address, kind, file))

    catalogue = ["<AnimationModelCollection>"]
    units = []
    for kind in models.FIGURES:
        name = kind["name"]
        facts = models.unit_facts(kind)
        address = "Assets/BakedAssets/Units/%s.unit" % name
        catalogue.append('  <GpuAnimation Name="%s" Address="%s"/>' % (name, address))
        lines = ['<AnimationUnitData Name="%s"' % name,
                 '    RawAnimationData="Assets/Models/Units/%s.bytes"' % name,
                 '    SourceMesh="Assets/Models/Units/%s.glb"' % name,
                 '    UnitRadius="%s" UseTeamColor="false">' % number(facts["radius"]),
                 '  <UnitCenterPos X="%s" Y="%s" Z="%s"/>' % tuple(number(c) for c in facts["centre"])]
        for attachment, (x, y, z) in facts["attachments"]:
            lines.append('  <Attachment Name="%s" X="%s" Y="%s" Z="%s"/>' % (attachment, number(x), number(y), number(z)))
        lines += ['  <Clip Name="%s"/>' % clip for clip in facts["clips"]]
        lines += ['  <Event Name="%s"/>' % event for event in facts["events"]]
        lines.append("</AnimationUnitData>")
        units.append((address, "BakedAssets/Units/%s.unit" % name, "\n".join(lines) + "\n"))
    for name in [kind["name"] for kind in models.PROPS]:
        catalogue.append('  <Prop Name="%s" Address="Assets/BakedAssets/Props/%s.prefab"/>' % (name, name))
    for name, _, _ in SPRITES:
        catalogue.append('  <Sprite Name="%s" Address="Assets/BakedAssets/Sprites/%s.sprite"/>' % (name, name))
    for name, _, _, _ in FLIPBOOKS:
        catalogue.append('  <Particle Name="%s" Address="Assets/BakedAssets/Effect/%s.mat" Type="0"/>' % (name, name))
    for name, _, _, _, _ in BEAMS:
        catalogue.append('  <Beam Name="%s" Address="Assets/BakedAssets/Effect/Lines/%s.mat"/>' % (name, name))
    effect_entries, effect_particles = make_effect_assets.write(root)
    entries += effect_entries
    catalogue += ["  " + line.strip() for line in effect_particles]
    catalogue.append("</AnimationModelCollection>")
    add("Assets/BakedAssets/Preset/AnimationModelCollection.asset", "AnimationModelCollection",
        "BakedAssets/Preset/AnimationModelCollection.asset", "\n".join(catalogue) + "\n")
    effects = ["<MeshEffectCollection>"]
    for name, passes in MESH_EFFECTS:
        effects.append('  <MeshEffect EffectName="%s">' % name)
        for mat, static, shadow in passes:
            effects.append('    <Pass Mat="Assets/Materials/%s.mat" StaticMat="Assets/Materials/%s.mat"%s/>'
                           % (mat, static, ' IsShadowMat="true"' if shadow else ""))
        effects.append("  </MeshEffect>")
    effects.append("</MeshEffectCollection>")
    add("Assets/BakedAssets/Preset/MeshEffectCollection.asset", "MeshEffectCollection",
        "BakedAssets/Preset/MeshEffectCollection.asset", "\n".join(effects) + "\n")
    for address, file, text in units:
        add(address, "AnimationUnitData", file, text)
    for kind in models.FIGURES:
        entries.append('{"address": "Assets/Models/Units/%s.bytes", "type": "TextAsset", "labels": ["models"], '
                       '"file": "Models/%s.bytes"}' % (kind["name"], kind["name"]))
    entries += props_sprites_effects(root, models, add)
    for name, material in MATERIALS:
        add("Assets/Materials/%s.mat" % name, "TextAsset", "Materials/%s.mat" % name,
            json.dumps(material, sort_keys=True) + "\n")
    return entries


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
    os.makedirs(os.path.join(root, "Sounds", "UI"), exist_ok=True)
    for address, name, make in HUD_SOUNDS:
        with open(os.path.join(root, "Sounds", "UI", name + ".wav"), "wb") as out:
            out.write(make())
        entries.append('{"address": "%s", "type": "AudioClip", "labels": ["ui"], "file": "Sounds/UI/%s.wav"}' % (address, name))
    with open(os.path.join(root, "Images", "ship.png"), "wb") as out:
        out.write(png(32, 32, ship))
    entries.append('{"address": "Assets/Images/Units/ship.png", "type": "Sprite", "labels": ["units"], "file": "Images/ship.png"}')
    for name in model_names():
        entries.append('{"address": "Assets/Models/Units/%s.glb", "type": "GltfModel", "labels": ["models"], "file": "Models/%s.glb"}'
                       % (name, name))
    entries += gpu_models(root)
    entries += make_terrain_assets.write(root, png)
    entries += make_hud_assets.write(root, png)
    entries += make_weather_assets.write(root)
    with open(os.path.join(root, "catalog.json"), "w") as out:
        out.write('{"assets": [\n  ' + ",\n  ".join(entries) + "\n]}\n")


if __name__ == "__main__":
    main()
