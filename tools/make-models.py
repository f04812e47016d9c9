#!/usr/bin/env python3
"""Writes the sample level's unit models into assets/Models/ (or the folder given): one skinned
figure per GPU-animated unit of the sample, as glTF 2.0 binary (.glb). Each figure is a few boxes,
each skinned rigidly to one joint, with four clips ("idle", "walk", "attack", "die") and a
"weapon" attachment node under the right hand. Everything is computed from the numbers below and
written with fixed key order and float32 rounding, so the files come out byte for byte the same on
every run. The format choices are documented in assets/Models/README.md.

usage: tools/make-models.py [output-folder]"""
import json
import math
import os
import struct
import sys

# glTF constants.
ARRAY_BUFFER = 34962
ELEMENT_ARRAY_BUFFER = 34963
FLOAT = 5126
UNSIGNED_BYTE = 5121
UNSIGNED_INT = 5125
TRIANGLES = 4

# The skeleton shared by every figure: (name, parent, rest translation relative to the parent).
# Y is up, +Z is the figure's forward, one unit is a metre.
JOINTS = [
    ("hips", None, (0.0, 0.9, 0.0)),
    ("spine", "hips", (0.0, 0.15, 0.0)),
    ("head", "spine", (0.0, 0.55, 0.0)),
    ("arm_l", "spine", (0.32, 0.45, 0.0)),
    ("arm_r", "spine", (-0.32, 0.45, 0.0)),
    ("hand_r", "arm_r", (0.0, -0.5, 0.0)),
    ("leg_l", "hips", (0.14, -0.05, 0.0)),
    ("leg_r", "hips", (-0.14, -0.05, 0.0)),
]
# The attachment node: a plain node (not a joint) under the right hand.
WEAPON = ("weapon", "hand_r", (0.0, -0.08, 0.12))

# The figures: the unit model names the sample's actors ask for, with their proportions and colours.
FIGURES = [
    {"name": "creep_grunt", "scale": 1.0, "body": (0.45, 0.62, 0.25), "skin": (0.55, 0.75, 0.35),
     "limb": (0.35, 0.30, 0.20), "weapon": (0.60, 0.60, 0.65), "blade": 0.5},
    {"name": "creep_brute", "scale": 1.25, "body": (0.55, 0.30, 0.22), "skin": (0.70, 0.55, 0.40),
     "limb": (0.40, 0.22, 0.18), "weapon": (0.35, 0.30, 0.25), "blade": 0.7},
    {"name": "troop_footman", "scale": 0.95, "body": (0.25, 0.40, 0.80), "skin": (0.90, 0.75, 0.60),
     "limb": (0.55, 0.55, 0.60), "weapon": (0.85, 0.85, 0.90), "blade": 0.6},
]

MATERIAL_EXTRAS = {
    "shader": "AnimationInstancing/Mobile_VertLit",
    "keywords": [],
    "properties": {"_Color": [1.0, 1.0, 1.0, 1.0]},
}


def f32(x):
    """x rounded to the nearest float32, as a Python float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


class Array:
    """Rows of equal width packed little-endian with one struct code ("f", "B" or "I")."""

    def __init__(self, rows, code):
        self.rows = [tuple(r) if isinstance(r, (tuple, list)) else (r,) for r in rows]
        self.code = code
        self.width = len(self.rows[0])
        if code == "f":
            self.rows = [tuple(f32(v) for v in r) for r in self.rows]

    def tobytes(self):
        fmt = "<%d%s" % (self.width, self.code)
        return b"".join(struct.pack(fmt, *r) for r in self.rows)


def quat_axis(axis, degrees):
    """The unit quaternion (x, y, z, w) of a rotation by `degrees` about a principal axis."""
    half = math.radians(degrees) / 2
    s, c = math.sin(half), math.cos(half)
    v = [0.0, 0.0, 0.0]
    v["xyz".index(axis)] = s
    return (v[0], v[1], v[2], c)


# The clips: per joint, a list of (time, degrees about the axis) keys for rotation, and optional
# hips translation keys (time, (dx, dy, dz)) added to the rest translation. Angles bend visibly: the
# attack raises the right arm over the head and swings it down.
CLIPS = [
    {"name": "idle", "loop": True, "duration": 2.0, "rotations": {
        "spine": ("z", [(0.0, 0.0), (1.0, 3.0), (2.0, 0.0)]),
        "arm_l": ("z", [(0.0, 4.0), (1.0, 8.0), (2.0, 4.0)]),
        "arm_r": ("z", [(0.0, -4.0), (1.0, -8.0), (2.0, -4.0)]),
        "head": ("y", [(0.0, 0.0), (0.5, 10.0), (1.5, -10.0), (2.0, 0.0)]),
    }, "hips": [(0.0, (0.0, 0.0, 0.0)), (1.0, (0.0, -0.02, 0.0)), (2.0, (0.0, 0.0, 0.0))]},
    {"name": "walk", "loop": True, "duration": 1.0, "rotations": {
        "leg_l": ("x", [(0.0, 30.0), (0.5, -30.0), (1.0, 30.0)]),
        "leg_r": ("x", [(0.0, -30.0), (0.5, 30.0), (1.0, -30.0)]),
        "arm_l": ("x", [(0.0, -25.0), (0.5, 25.0), (1.0, -25.0)]),
        "arm_r": ("x", [(0.0, 25.0), (0.5, -25.0), (1.0, 25.0)]),
    }, "hips": [(0.0, (0.0, 0.0, 0.0)), (0.25, (0.0, 0.04, 0.0)), (0.5, (0.0, 0.0, 0.0)),
                (0.75, (0.0, 0.04, 0.0)), (1.0, (0.0, 0.0, 0.0))]},
    {"name": "attack", "loop": False, "duration": 1.0, "events": [{"name": "hit", "time": 0.5}],
     "rotations": {
        "arm_r": ("x", [(0.0, 0.0), (0.3, -150.0), (0.5, -60.0), (0.7, -20.0), (1.0, 0.0)]),
        "spine": ("y", [(0.0, 0.0), (0.3, -15.0), (0.5, 20.0), (1.0, 0.0)]),
    }},
    {"name": "die", "loop": False, "duration": 1.5, "rotations": {
        "hips": ("x", [(0.0, 0.0), (0.6, -40.0), (1.2, -90.0), (1.5, -90.0)]),
        "arm_l": ("z", [(0.0, 0.0), (1.2, 60.0), (1.5, 60.0)]),
        "arm_r": ("z", [(0.0, 0.0), (1.2, -60.0), (1.5, -60.0)]),
    }, "hips": [(0.0, (0.0, 0.0, 0.0)), (1.2, (0.0, -0.7, 0.0)), (1.5, (0.0, -0.75, 0.0))]},
]


def box(center, size, color, joint, out):
    """Appends a box of 24 vertices (flat normals) and 12 triangles to `out`."""
    cx, cy, cz = center
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    faces = [
        ((1, 0, 0), [(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)]),
        ((-1, 0, 0), [(-1, -1, 1), (-1, 1, 1), (-1, 1, -1), (-1, -1, -1)]),
        ((0, 1, 0), [(-1, 1, -1), (-1, 1, 1), (1, 1, 1), (1, 1, -1)]),
        ((0, -1, 0), [(-1, -1, 1), (-1, -1, -1), (1, -1, -1), (1, -1, 1)]),
        ((0, 0, 1), [(1, -1, 1), (1, 1, 1), (-1, 1, 1), (-1, -1, 1)]),
        ((0, 0, -1), [(-1, -1, -1), (-1, 1, -1), (1, 1, -1), (1, -1, -1)]),
    ]
    for normal, corners in faces:
        base = len(out["pos"])
        for sx, sy, sz in corners:
            out["pos"].append((cx + sx * hx, cy + sy * hy, cz + sz * hz))
            out["nrm"].append(normal)
            out["col"].append(tuple(color) + (1.0,))
            out["jnt"].append((joint, 0, 0, 0))
            out["wgt"].append((1.0, 0.0, 0.0, 0.0))
        out["idx"] += [base, base + 1, base + 2, base, base + 2, base + 3]


def world_rest(name, joints):
    """The model-space rest position of a node of the skeleton (rest poses are pure translations)."""
    by_name = {j[0]: j for j in joints + [WEAPON]}
    x = y = z = 0.0
    while name is not None:
        _, parent, (tx, ty, tz) = by_name[name]
        x, y, z = x + tx, y + ty, z + tz
        name = parent
    return (x, y, z)


def scaled_joints(scale):
    return [(n, p, tuple(f32(c * scale) for c in t)) for n, p, t in JOINTS]


class Buffer:
    """The binary chunk, with its buffer views and accessors."""

    def __init__(self):
        self.data = bytearray()
        self.views = []
        self.accessors = []

    def add(self, array, accessor_type, component, target=None, minmax=False):
        raw = array.tobytes()
        while len(self.data) % 4:
            self.data.append(0)
        view = {"buffer": 0, "byteOffset": len(self.data), "byteLength": len(raw)}
        if target is not None:
            view["target"] = target
        self.views.append(view)
        self.data += raw
        accessor = {"bufferView": len(self.views) - 1, "componentType": component,
                    "count": len(array.rows), "type": accessor_type}
        if minmax:
            accessor["min"] = [min(r[i] for r in array.rows) for i in range(array.width)]
            accessor["max"] = [max(r[i] for r in array.rows) for i in range(array.width)]
        self.accessors.append(accessor)
        return len(self.accessors) - 1


def geometry(kind):
    """The figure's skeleton (joints, names, model-space rest positions) and its boxes."""
    scale = kind["scale"]
    joints = scaled_joints(scale)
    names = [j[0] for j in joints]
    rest = {n: world_rest(n, joints) for n in names}
    s = scale

    geo = {"pos": [], "nrm": [], "col": [], "jnt": [], "wgt": [], "idx": []}

    def at(joint, dx, dy, dz):
        x, y, z = rest[joint]
        return (x + dx * s, y + dy * s, z + dz * s)

    j = names.index
    box(at("hips", 0, 0.05, 0), (0.42 * s, 0.22 * s, 0.26 * s), kind["limb"], j("hips"), geo)
    box(at("spine", 0, 0.25, 0), (0.5 * s, 0.5 * s, 0.3 * s), kind["body"], j("spine"), geo)
    box(at("head", 0, 0.14, 0), (0.28 * s, 0.28 * s, 0.28 * s), kind["skin"], j("head"), geo)
    for arm in ("arm_l", "arm_r"):
        box(at(arm, 0, -0.22, 0), (0.14 * s, 0.48 * s, 0.14 * s), kind["limb"], j(arm), geo)
    box(at("hand_r", 0, -0.05, 0), (0.12 * s, 0.12 * s, 0.12 * s), kind["skin"], j("hand_r"), geo)
    # The weapon: a blade along the hand's forward axis, skinned to the hand.
    blade = kind["blade"]
    box(at("hand_r", 0, -0.08, 0.12 + blade / 2), (0.05 * s, 0.05 * s, blade * s), kind["weapon"],
        j("hand_r"), geo)
    for leg in ("leg_l", "leg_r"):
        box(at(leg, 0, -0.42, 0), (0.16 * s, 0.84 * s, 0.18 * s), kind["limb"], j(leg), geo)
    return joints, names, rest, geo


def unit_facts(kind):
    """What the figure's unit data file states of it: the centre of its rest-pose bounding box,
    its radius (half the larger of its horizontal extents) and the model-space rest position of
    each attachment, every number rounded to 4 decimals."""
    joints, _, _, geo = geometry(kind)
    lo = [min(p[i] for p in geo["pos"]) for i in range(3)]
    hi = [max(p[i] for p in geo["pos"]) for i in range(3)]
    centre = tuple(round((lo[i] + hi[i]) / 2, 4) for i in range(3))
    radius = round(max(hi[0] - lo[0], hi[2] - lo[2]) / 2, 4)
    hand = world_rest(WEAPON[1], joints)
    weapon = tuple(round(hand[i] + f32(WEAPON[2][i] * kind["scale"]), 4) + 0.0 for i in range(3))
    return {"centre": centre, "radius": radius, "attachments": [(WEAPON[0], weapon)],
            "clips": [clip["name"] for clip in CLIPS],
            "events": sorted({e["name"] for clip in CLIPS for e in clip.get("events", [])})}


def figure(kind):
    scale = kind["scale"]
    joints, names, rest, geo = geometry(kind)

    buf = Buffer()
    pos = Array(geo["pos"], "f")
    a_pos = buf.add(pos, "VEC3", FLOAT, ARRAY_BUFFER, minmax=True)
    a_nrm = buf.add(Array(geo["nrm"], "f"), "VEC3", FLOAT, ARRAY_BUFFER)
    a_col = buf.add(Array(geo["col"], "f"), "VEC4", FLOAT, ARRAY_BUFFER)
    a_jnt = buf.add(Array(geo["jnt"], "B"), "VEC4", UNSIGNED_BYTE, ARRAY_BUFFER)
    a_wgt = buf.add(Array(geo["wgt"], "f"), "VEC4", FLOAT, ARRAY_BUFFER)
    a_idx = buf.add(Array(geo["idx"], "I"), "SCALAR", UNSIGNED_INT, ELEMENT_ARRAY_BUFFER)

    # Inverse bind matrices: the rest poses are pure translations, so each is the translation by
    # minus the joint's model-space rest position (column-major, as glTF stores matrices).
    ibm = []
    for n in names:
        x, y, z = rest[n]
        ibm.append([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1])
    a_ibm = buf.add(Array(ibm, "f"), "MAT4", FLOAT)

    # Nodes: 0 is the figure's root (holding the mesh), then the joints in order, then the weapon.
    nodes = [{"name": kind["name"], "children": [1], "mesh": 0, "skin": 0}]
    for n, parent, t in joints:
        node = {"name": n, "translation": list(t)}
        kids = [1 + i for i, jt in enumerate(joints) if jt[1] == n]
        if n == WEAPON[1]:
            kids.append(1 + len(joints))
        if kids:
            node["children"] = kids
        nodes.append(node)
    nodes.append({"name": WEAPON[0], "translation": [f32(c * scale) for c in WEAPON[2]]})

    animations = []
    for clip in CLIPS:
        channels, samplers = [], []
        tracks = []
        for joint, (axis, keys) in clip["rotations"].items():
            times = Array([k[0] for k in keys], "f")
            values = Array([quat_axis(axis, k[1]) for k in keys], "f")
            tracks.append((names.index(joint), "rotation", times, values))
        if "hips" in clip:
            base = joints[names.index("hips")][2]
            times = Array([k[0] for k in clip["hips"]], "f")
            values = Array([[base[i] + d[i] * scale for i in range(3)] for _, d in clip["hips"]], "f")
            tracks.append((names.index("hips"), "translation", times, values))
        for joint_index, path, times, values in tracks:
            a_in = buf.add(times, "SCALAR", FLOAT, minmax=True)
            a_out = buf.add(values, "VEC4" if path == "rotation" else "VEC3", FLOAT)
            samplers.append({"input": a_in, "interpolation": "LINEAR", "output": a_out})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": 1 + joint_index, "path": path}})
        extras = {"loop": clip["loop"]}
        if "events" in clip:
            extras["events"] = clip["events"]
        animations.append({"name": clip["name"], "channels": channels, "samplers": samplers,
                           "extras": extras})

    gltf = {
        "asset": {"version": "2.0", "generator": "VORN tools/make-models.py"},
        "scene": 0,
        "scenes": [{"name": kind["name"], "nodes": [0]}],
        "nodes": nodes,
        "meshes": [{"name": kind["name"], "primitives": [{
            "attributes": {"POSITION": a_pos, "NORMAL": a_nrm, "COLOR_0": a_col, "JOINTS_0": a_jnt,
                           "WEIGHTS_0": a_wgt},
            "indices": a_idx, "material": 0, "mode": TRIANGLES}]}],
        "materials": [{"name": kind["name"], "pbrMetallicRoughness": {"baseColorFactor": [1.0, 1.0, 1.0, 1.0]},
                       "extras": MATERIAL_EXTRAS}],
        "skins": [{"name": kind["name"], "inverseBindMatrices": a_ibm, "skeleton": 1,
                   "joints": [1 + i for i in range(len(joints))]}],
        "animations": animations,
        "buffers": [{"byteLength": 0}],
        "bufferViews": buf.views,
        "accessors": buf.accessors,
    }
    while len(buf.data) % 4:
        buf.data.append(0)
    gltf["buffers"][0]["byteLength"] = len(buf.data)
    return glb(gltf, bytes(buf.data))


# The sample's static props (towers, the flagship, the cannon ball): boxes in model space, y up,
# the base centred on the origin, one colour a box; (centre, size, colour) each.
PROPS = [
    {"name": "tower_arrow_01", "boxes": [
        ((0.0, 0.1, 0.0), (1.7, 0.2, 1.7), (0.42, 0.40, 0.38)),
        ((0.0, 1.1, 0.0), (1.2, 1.8, 1.2), (0.62, 0.58, 0.50)),
        ((0.0, 2.15, 0.0), (1.6, 0.3, 1.6), (0.45, 0.30, 0.18)),
        ((0.0, 2.6, 0.0), (0.5, 0.6, 0.5), (0.70, 0.15, 0.12))]},
    {"name": "tower_cannon_01", "boxes": [
        ((0.0, 0.35, 0.0), (1.8, 0.7, 1.8), (0.38, 0.38, 0.42)),
        ((0.0, 1.0, 0.0), (1.3, 0.6, 1.3), (0.50, 0.50, 0.55)),
        ((0.0, 1.45, 0.45), (0.35, 0.35, 1.1), (0.15, 0.15, 0.17))]},
    {"name": "tower_barracks_01", "boxes": [
        ((0.0, 0.6, 0.0), (2.2, 1.2, 1.8), (0.60, 0.45, 0.30)),
        ((0.0, 1.45, 0.0), (2.4, 0.5, 2.0), (0.55, 0.20, 0.15)),
        ((0.0, 0.4, 0.91), (0.6, 0.8, 0.05), (0.25, 0.15, 0.08))]},
    {"name": "ship_flagship", "boxes": [
        ((0.0, 0.5, 0.0), (2.0, 1.0, 5.0), (0.40, 0.26, 0.14)),
        ((0.0, 1.25, -0.8), (1.4, 0.5, 1.6), (0.85, 0.82, 0.75)),
        ((0.0, 2.6, 0.6), (0.2, 3.2, 0.2), (0.30, 0.20, 0.10)),
        ((0.0, 3.0, 0.6), (2.2, 1.6, 0.05), (0.92, 0.90, 0.85))]},
    {"name": "cannon_ball", "boxes": [
        ((0.0, 0.0, 0.0), (0.35, 0.35, 0.35), (0.10, 0.10, 0.12))]},
    # Scenery the sample's terrain places: a tree, a rock and a footbridge over its pond.
    {"name": "tree_01", "boxes": [
        ((0.0, 0.5, 0.0), (0.25, 1.0, 0.25), (0.40, 0.27, 0.14)),
        ((0.0, 1.4, 0.0), (1.1, 0.9, 1.1), (0.18, 0.42, 0.16)),
        ((0.0, 2.05, 0.0), (0.7, 0.5, 0.7), (0.22, 0.50, 0.20))]},
    {"name": "rock_01", "boxes": [
        ((0.0, 0.25, 0.0), (0.9, 0.5, 0.7), (0.50, 0.50, 0.48)),
        ((0.15, 0.55, 0.05), (0.5, 0.3, 0.45), (0.58, 0.57, 0.55))]},
    {"name": "bridge_01", "boxes": [
        ((0.0, 0.15, 0.0), (1.2, 0.1, 3.6), (0.55, 0.38, 0.20)),
        ((0.55, 0.45, 0.0), (0.1, 0.5, 3.6), (0.42, 0.28, 0.14)),
        ((-0.55, 0.45, 0.0), (0.1, 0.5, 3.6), (0.42, 0.28, 0.14))]},
]


def prop(kind):
    """A static prop as glTF binary: one mesh of the kind's boxes, no skin, no clips."""
    geo = {"pos": [], "nrm": [], "col": [], "jnt": [], "wgt": [], "idx": []}
    for centre, size, colour in kind["boxes"]:
        box(tuple(f32(c) for c in centre), size, colour, 0, geo)
    buf = Buffer()
    a_pos = buf.add(Array(geo["pos"], "f"), "VEC3", FLOAT, ARRAY_BUFFER, minmax=True)
    a_nrm = buf.add(Array(geo["nrm"], "f"), "VEC3", FLOAT, ARRAY_BUFFER)
    a_col = buf.add(Array(geo["col"], "f"), "VEC4", FLOAT, ARRAY_BUFFER)
    a_idx = buf.add(Array(geo["idx"], "I"), "SCALAR", UNSIGNED_INT, ELEMENT_ARRAY_BUFFER)
    gltf = {
        "asset": {"version": "2.0", "generator": "VORN tools/make-models.py"},
        "scene": 0,
        "scenes": [{"name": kind["name"], "nodes": [0]}],
        "nodes": [{"name": kind["name"], "mesh": 0}],
        "meshes": [{"name": kind["name"], "primitives": [{
            "attributes": {"POSITION": a_pos, "NORMAL": a_nrm, "COLOR_0": a_col},
            "indices": a_idx, "mode": TRIANGLES}]}],
        "buffers": [{"byteLength": 0}],
        "bufferViews": buf.views,
        "accessors": buf.accessors,
    }
    while len(buf.data) % 4:
        buf.data.append(0)
    gltf["buffers"][0]["byteLength"] = len(buf.data)
    return glb(gltf, bytes(buf.data))


def glb(gltf, binary):
    text = json.dumps(gltf, separators=(",", ":"), ensure_ascii=True).encode("ascii")
    while len(text) % 4:
        text += b" "
    total = 12 + 8 + len(text) + 8 + len(binary)
    out = struct.pack("<4sII", b"glTF", 2, total)
    out += struct.pack("<I4s", len(text), b"JSON") + text
    out += struct.pack("<I4s", len(binary), b"BIN\0") + binary
    return out


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "Models")
    os.makedirs(folder, exist_ok=True)
    for kind in FIGURES:
        with open(os.path.join(folder, kind["name"] + ".glb"), "wb") as f:
            f.write(figure(kind))


if __name__ == "__main__":
    main()
