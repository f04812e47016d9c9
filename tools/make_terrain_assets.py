"""The sample terrain's assets, written by make-sample-assets.py: the tile set "TileSets/Meadow"
(an XML file in the format of Terrain/TileSets/README.md) and the four layer textures its terrain
text names ("Textures/Terrain/Grass", "Dirt", "Rock", "Sand"). Everything is computed from the
numbers below, so the files come out byte for byte the same on every run."""
import math
import os

# Lattice cells along each side of a patch.
CELLS = 4

# One configuration per class of tile (corner heights c0..c3; corner 0 at (-x, -z), then
# counter-clockwise seen from above), each with its variants: (name, bumpiness).
CONFIGURATIONS = [
    ((0, 0, 0, 0), [0.0, 0.04]),   # centre: flat ground, and a gently rolling variant
    ((1, 0, 0, 0), [0.0]),         # corner: one corner raised
    ((1, 1, 0, 0), [0.0]),         # edge: one side raised
    ((1, 0, 1, 0), [0.0]),         # diagonal: two opposite corners raised
    ((1, 1, 1, 0), [0.0]),         # concave: all but one corner raised
]

# Corner positions in (s, t), s along x and t along z from the tile's (-x, -z) corner.
CORNERS = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]


def steep(b):
    """The cliff profile across a tile: flat at both ends, steep in the middle."""
    b = min(1.0, max(0.0, b))
    b = b * b * (3.0 - 2.0 * b)
    return b * b * (3.0 - 2.0 * b)


def height(heights, s, t, bump):
    bilinear = (heights[0] * (1 - s) * (1 - t) + heights[1] * s * (1 - t) +
                heights[2] * s * t + heights[3] * (1 - s) * t)
    # The bump vanishes on the tile's border so neighbouring tiles meet.
    return steep(bilinear) + bump * math.sin(math.pi * s) * math.sin(math.pi * t)


def number(value):
    """A float in the short form the reader takes: no exponent, no trailing zeros, no -0."""
    text = ("%.6f" % value).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def patch(heights, bump):
    n = CELLS
    points, normals, uvs, tris = [], [], [], []
    d = 1e-3
    for j in range(n + 1):          # along z
        for i in range(n + 1):      # along x
            s, t = i / n, j / n
            y = height(heights, s, t, bump)
            dx = (height(heights, min(1, s + d), t, bump) - height(heights, max(0, s - d), t, bump)) / (min(1, s + d) - max(0, s - d))
            dz = (height(heights, s, min(1, t + d), bump) - height(heights, s, max(0, t - d), bump)) / (min(1, t + d) - max(0, t - d))
            length = math.sqrt(dx * dx + 1 + dz * dz)
            points.append((s - 0.5, y, t - 0.5))
            normals.append((-dx / length, 1 / length, -dz / length))
            uvs.append((s, t))
    for j in range(n):
        for i in range(n):
            p00 = j * (n + 1) + i
            p10, p01, p11 = p00 + 1, p00 + n + 1, p00 + n + 2
            # The winding of the flat tile: (corner 0, corner 2, corner 1), (corner 3, corner 2, corner 0).
            tris += [p00, p11, p10, p01, p11, p00]
    flat = lambda rows: "  ".join(" ".join(number(v) for v in row) for row in rows)
    return ("    <MeshPatch>\n"
            "      <Points>%s</Points>\n"
            "      <Normals>%s</Normals>\n"
            "      <Uv2s>%s</Uv2s>\n"
            "      <Tris>%s</Tris>\n"
            "    </MeshPatch>\n") % (flat(points), flat(normals), flat(uvs), " ".join(str(k) for k in tris))


def tile_set():
    out = '<TileSet Name="Meadow" Id="1" BorderTileMirror="true">\n'
    for heights, variants in CONFIGURATIONS:
        out += '  <Collection C0="%d" C1="%d" C2="%d" C3="%d">\n' % heights
        for bump in variants:
            out += patch(heights, bump)
        out += "  </Collection>\n"
    return out + "</TileSet>\n"


def noise(x, y, seed):
    """A value in [0, 1) from an integer hash of the pixel, tileable by construction (it is
    evaluated on the texture's own pixel grid)."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0


# Layer textures: (name, base colour, variation, seed).
LAYERS = [
    ("Grass", (76, 140, 58), 34, 1),
    ("Dirt", (124, 92, 60), 28, 2),
    ("Rock", (128, 126, 122), 40, 3),
    ("Sand", (214, 196, 140), 22, 4),
]
TEXTURE_SIZE = 64


def layer_pixel(base, spread, seed):
    def pixel(x, y):
        # Two octaves: smooth blotches from values on an 8-pixel lattice (wrapping, so the
        # texture tiles), blended with per-pixel grain.
        cells = TEXTURE_SIZE // 8
        cx, cy = x // 8, y // 8
        fx, fy = (x % 8) / 8.0, (y % 8) / 8.0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        corner = lambda i, j: noise((cx + i) % cells, (cy + j) % cells, seed)
        coarse = ((corner(0, 0) * (1 - fx) + corner(1, 0) * fx) * (1 - fy) +
                  (corner(0, 1) * (1 - fx) + corner(1, 1) * fx) * fy)
        fine = noise(x, y, seed + 100)
        v = (0.6 * coarse + 0.4 * fine - 0.5) * 2 * spread
        return tuple(max(0, min(255, int(round(c + v)))) for c in base) + (255,)
    return pixel


def write(root, png):
    """Writes the files under `root` and returns their catalogue entries. `png(width, height,
    pixel)` encodes an image."""
    os.makedirs(os.path.join(root, "TileSets"), exist_ok=True)
    os.makedirs(os.path.join(root, "Textures", "Terrain"), exist_ok=True)
    entries = []
    with open(os.path.join(root, "TileSets", "Meadow.xml"), "w", newline="\n") as out:
        out.write(tile_set())
    entries.append('{"address": "TileSets/Meadow", "type": "TileSet", "labels": ["terrain"], "file": "TileSets/Meadow.xml"}')
    for name, base, spread, seed in LAYERS:
        with open(os.path.join(root, "Textures", "Terrain", name + ".png"), "wb") as out:
            out.write(png(TEXTURE_SIZE, TEXTURE_SIZE, layer_pixel(base, spread, seed)))
        entries.append('{"address": "Textures/Terrain/%s", "type": "Texture2D", "labels": ["terrain"], "file": "Textures/Terrain/%s.png"}'
                       % (name, name))
    # The tile material the sample's terrain text names: the layer shader over the layer textures.
    os.makedirs(os.path.join(root, "Materials", "Terrain"), exist_ok=True)
    with open(os.path.join(root, "Materials", "Terrain", "TileMap.mat"), "w", newline="\n") as out:
        out.write('{"keywords": [], "properties": {}, "shader": "Terrain/Layer"}\n')
    entries.append('{"address": "Materials/Terrain/TileMap", "type": "TextAsset", "labels": ["terrain"], "file": "Materials/Terrain/TileMap.mat"}')
    return entries
