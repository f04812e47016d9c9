#!/usr/bin/env python3
"""The built-in HUD's placeholder art, written by make-sample-assets.py (or on its own:
`python3 tools/make_hud_assets.py [assets folder]`): the sprites of the two HUD atlases, each
atlas one PNG and one listing (assets/Hud/README.md gives the format), drawn from shapes with
anti-aliased edges. Only + - * / and square roots are used, so the files come out byte for byte
the same on every run and every machine. assets/Hud/Hud.xml, the node tree that names these
sprites, is written by hand."""
import importlib.util
import math
import os
import sys

PADDING = 2          # transparent pixels around every sprite, so bilinear sampling never bleeds
PIXELS_PER_UNIT = 100

AFFINITIES = [
    ("brown", (150, 100, 60)),
    ("red", (215, 55, 50)),
    ("blue", (55, 115, 225)),
    ("green", (65, 175, 75)),
    ("gold", (235, 185, 45)),
    ("purple", (155, 75, 205)),
]

WHITE = (255, 255, 255, 255)
INK = (25, 25, 35, 255)
BUTTON = (40, 62, 112, 255)
BUTTON_RIM = (225, 230, 240, 255)


def shade(rgb, factor, alpha=255):
    return tuple(max(0, min(255, int(c * factor + 0.5))) for c in rgb) + (alpha,)


# Signed distances in pixels (negative inside) of shapes in a sprite's own pixel frame: x to the
# right, y downwards, pixel (i, j) sampled at its centre (i + 0.5, j + 0.5).

def circle(cx, cy, r):
    return lambda x, y: math.sqrt((x - cx) ** 2 + (y - cy) ** 2) - r


def ring(cx, cy, r, width):
    inner = circle(cx, cy, r)
    return lambda x, y: abs(inner(x, y)) - width / 2


def box(x0, y0, x1, y1, r=0.0):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2

    def d(x, y):
        qx = abs(x - cx) - hx + r
        qy = abs(y - cy) - hy + r
        outside = math.sqrt(max(qx, 0.0) ** 2 + max(qy, 0.0) ** 2)
        return outside + min(max(qx, qy), 0.0) - r
    return d


def capsule(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def d(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.sqrt((x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2) - r
    return d


def polygon(points):
    """A convex polygon, points clockwise on screen (y down)."""
    edges = []
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        length = math.sqrt((bx - ax) ** 2 + (by - ay) ** 2)
        edges.append((ax, ay, (by - ay) / length, (ax - bx) / length))
    return lambda x, y: max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def grow(shape, amount):
    return lambda x, y: shape(x, y) - amount


def outline(shape, width):
    """The band of `width` pixels just inside the shape's edge."""
    return lambda x, y: max(shape(x, y), -(shape(x, y) + width))


def paint(width, height, layers):
    """Composites (shape, colour) layers back to front into rows of RGBA tuples (straight alpha)."""
    rows = []
    for j in range(height):
        row = []
        for i in range(width):
            x, y = i + 0.5, j + 0.5
            r = g = b = a = 0.0
            for shape, (cr, cg, cb, ca) in layers:
                cover = max(0.0, min(1.0, 0.5 - shape(x, y))) * ca / 255
                if cover <= 0.0:
                    continue
                keep = a * (1 - cover)
                out = cover + keep
                r = (cr * cover + r * keep) / out
                g = (cg * cover + g * keep) / out
                b = (cb * cover + b * keep) / out
                a = out
            alpha = int(a * 255 + 0.5)
            row.append((int(r + 0.5), int(g + 0.5), int(b + 0.5), alpha) if alpha else (0, 0, 0, 0))
        rows.append(row)
    return rows


# Sprites: (name, width, height, borders (left, bottom, right, top) for nine-slicing, layers).

def rounded_panel(size, radius, fill, rim, rim_width):
    panel = box(1, 1, size - 1, size - 1, radius)
    layers = [(panel, fill)]
    if rim is not None:
        layers.append((outline(panel, rim_width), rim))
    return layers


def round_button(background, icon):
    face = circle(32, 32, 29)
    return [(face, background), (outline(face, 3), BUTTON_RIM)] + [(shape, WHITE) for shape in icon]


PAUSE_BARS = [box(21, 20, 28, 44, 2), box(36, 20, 43, 44, 2)]
FAST_FORWARD = [polygon([(17, 20), (32, 32), (17, 44)]), polygon([(32, 20), (47, 32), (32, 44)])]
# A question mark: a hook (a ring without its lower-left quarter), a stem and a dot.
QUESTION = [
    intersect(ring(32, 25, 8, 5), lambda x, y: -max(x - 32, 25 - y)),
    capsule(32, 33, 32, 37, 2.5),
    circle(32, 45, 3),
]


def hand():
    body = union(box(13, 23, 37, 45, 7), capsule(19, 6, 19, 28, 4.5), capsule(14, 32, 8, 24, 4),
                 capsule(25, 20, 25, 28, 4), capsule(31, 21, 31, 29, 4))
    return [(grow(body, 2), INK), (body, WHITE)]


def in_game_sprites():
    sprites = []
    coin = [(circle(24, 24, 21), (170, 120, 20, 255)), (circle(24, 24, 18), (240, 192, 55, 255)),
            (ring(24, 24, 12, 2), (200, 145, 30, 255)), (circle(17, 16, 3.5), (255, 245, 200, 200))]
    sprites.append(("coin", 48, 48, (0, 0, 0, 0), coin))
    flag = [(box(7, 40, 21, 45, 2), (90, 80, 70, 255)), (capsule(14, 6, 14, 42, 2), (120, 105, 90, 255)),
            (polygon([(16, 7), (42, 15), (16, 24)]), (215, 55, 50, 255))]
    sprites.append(("wave_flag", 48, 48, (0, 0, 0, 0), flag))
    sprites.append(("btn_pause", 64, 64, (0, 0, 0, 0), round_button(BUTTON, PAUSE_BARS)))
    sprites.append(("btn_fast_forward", 64, 64, (0, 0, 0, 0), round_button(BUTTON, FAST_FORWARD)))
    sprites.append(("btn_fast_forward_on", 64, 64, (0, 0, 0, 0), round_button((215, 150, 30, 255), FAST_FORWARD)))
    sprites.append(("btn_question", 64, 64, (0, 0, 0, 0), round_button(BUTTON, QUESTION)))
    for name, rgb in (("btn_red", (200, 55, 50)), ("btn_blue", (55, 105, 200))):
        sprites.append((name, 48, 48, (16, 16, 16, 16), rounded_panel(48, 12, shade(rgb, 1), shade(rgb, 1.3), 3)))
    for short, rgb in AFFINITIES:
        gem = [(circle(16, 16, 14), shade(rgb, 0.6)), (circle(16, 16, 11), shade(rgb, 1)),
               (circle(12, 11, 3), (255, 255, 255, 140))]
        sprites.append(("icon_affinity_" + short, 32, 32, (0, 0, 0, 0), gem))
        slot = box(1, 1, 47, 47, 9)
        sprites.append(("icon_towerslot_affinity_" + short, 48, 48, (0, 0, 0, 0),
                        [(slot, (30, 30, 42, 220)), (outline(slot, 4), shade(rgb, 1))]))
        pill = box(1, 1, 63, 23, 11)
        sprites.append(("icon_towerslot_price_" + short, 64, 24, (12, 11, 12, 11),
                        [(pill, shade(rgb, 1)), (outline(pill, 2), shade(rgb, 0.55))]))
    info = [(circle(24, 24, 21), (60, 90, 140, 255)), (outline(circle(24, 24, 21), 2.5), BUTTON_RIM),
            (circle(24, 14, 3), WHITE), (capsule(24, 21, 24, 34, 2.8), WHITE)]
    sprites.append(("icon_ingame_towerslot_info", 48, 48, (0, 0, 0, 0), info))
    sprites.append(("healthbar_bg", 24, 10, (5, 4, 5, 4), [(box(0, 0, 24, 10, 4), (15, 15, 20, 230))]))
    sprites.append(("healthbar_fill", 24, 10, (5, 4, 5, 4), [(box(1.5, 1.5, 22.5, 8.5, 3), WHITE)]))
    sprites.append(("speech_bubble", 48, 48, (16, 16, 16, 16), rounded_panel(48, 12, WHITE, INK, 2)))
    sprites.append(("pointing_hand", 48, 48, (0, 0, 0, 0), hand()))
    # The tower menu's sell button: a coin with a downward arrow, and its confirmation, a tick.
    sell_face = circle(32, 32, 29)
    sell = [(sell_face, (150, 60, 45, 255)), (outline(sell_face, 3), BUTTON_RIM),
            (circle(32, 30, 13), (240, 192, 55, 255)), (ring(32, 30, 9, 2), (200, 145, 30, 255)),
            (polygon([(24, 44), (40, 44), (32, 54)]), WHITE)]
    sprites.append(("icon_sell", 64, 64, (0, 0, 0, 0), sell))
    tick = union(capsule(20, 33, 28, 42, 3.5), capsule(28, 42, 45, 22, 3.5))
    sprites.append(("icon_sell_confirm", 64, 64, (0, 0, 0, 0),
                    [(sell_face, (50, 150, 70, 255)), (outline(sell_face, 3), BUTTON_RIM), (tick, WHITE)]))
    # The ship spell bar: the icon of the sample ship's spell (a horn on a round face).
    horn = union(polygon([(16, 29), (40, 18), (46, 18), (46, 46), (40, 46), (16, 35)]), box(10, 28, 18, 38, 2))
    sprites.append(("icon_rally_cry", 64, 64, (0, 0, 0, 0),
                    [(circle(32, 32, 30), (150, 60, 40, 255)), (outline(circle(32, 32, 30), 3), BUTTON_RIM),
                     (horn, (245, 205, 90, 255)), (outline(horn, 1.5), (120, 80, 20, 255))]))
    # The sample's build, skill and unit icons, each a round face with a simple mark: an arrow, a
    # cannon ball, a shield, a star-burst blow, a stone plot, the knight's helmet and the flagship's
    # hull.
    def face(colour):
        disc = circle(32, 32, 30)
        return [(disc, colour), (outline(disc, 3), BUTTON_RIM)]
    arrow = union(capsule(18, 46, 44, 20, 2.5), polygon([(38, 16), (48, 16), (48, 26)]))
    sprites.append(("icon_arrow_tower", 64, 64, (0, 0, 0, 0), face((60, 120, 70, 255)) + [(arrow, WHITE)]))
    sprites.append(("icon_cannon_tower", 64, 64, (0, 0, 0, 0),
                    face((150, 60, 50, 255)) + [(circle(32, 32, 12), INK), (circle(28, 36, 4), (120, 120, 130, 255))]))
    shield = polygon([(20, 18), (44, 18), (44, 34), (32, 48), (20, 34)])
    sprites.append(("icon_barracks", 64, 64, (0, 0, 0, 0), face((55, 90, 150, 255)) + [(shield, WHITE), (outline(shield, 2), INK)]))
    # A five-pointed star is no convex shape: its inner pentagon and a triangle for each point.
    star = [(32, 12), (37, 26), (52, 26), (40, 35), (45, 50), (32, 41), (19, 50), (24, 35), (12, 26), (27, 26)]
    burst = union(polygon(star[1::2]), *(polygon([star[i - 1], star[i], star[i + 1]]) for i in range(0, 10, 2)))
    sprites.append(("icon_knight_shockwave", 64, 64, (0, 0, 0, 0), face((90, 70, 140, 255)) + [(burst, (245, 205, 90, 255))]))
    sprites.append(("icon_tower_slot", 64, 64, (0, 0, 0, 0),
                    face((110, 110, 100, 255)) + [(box(18, 30, 46, 42, 3), (170, 165, 150, 255)), (outline(box(18, 30, 46, 42, 3), 2), INK)]))
    helmet = union(box(20, 22, 44, 44, 6), box(30, 14, 34, 24))
    sprites.append(("icon_knight", 64, 64, (0, 0, 0, 0),
                    face((70, 100, 140, 255)) + [(helmet, (200, 200, 210, 255)), (box(24, 30, 40, 33), INK)]))
    hull = polygon([(12, 34), (52, 34), (44, 44), (20, 44)])
    sprites.append(("icon_player_ship", 64, 64, (0, 0, 0, 0),
                    face((40, 90, 160, 255)) + [(hull, (200, 150, 90, 255)), (box(30, 16, 33, 34), WHITE), (polygon([(33, 18), (46, 30), (33, 30)]), WHITE)]))
    return sprites


def base_sprites():
    return [
        ("white_square", 8, 8, (0, 0, 0, 0), [(box(0, 0, 8, 8), WHITE)]),
        ("dot", 16, 16, (0, 0, 0, 0), [(circle(8, 8, 7), WHITE)]),
        ("circle", 64, 64, (0, 0, 0, 0), [(circle(32, 32, 31), WHITE)]),
        ("panel", 48, 48, (16, 16, 16, 16), rounded_panel(48, 12, (24, 32, 50, 230), (190, 200, 225, 255), 2)),
        ("panel_light", 48, 48, (16, 16, 16, 16), rounded_panel(48, 12, (238, 232, 215, 255), (95, 75, 55, 255), 2)),
        ("button", 48, 48, (16, 16, 16, 16), rounded_panel(48, 12, (70, 110, 170, 255), (150, 185, 230, 255), 3)),
        ("frame", 48, 48, (16, 16, 16, 16), [(outline(box(1, 1, 47, 47, 12), 3), WHITE)]),
    ] + minimap_sprites()


def minimap_sprites():
    # The minimap's dots, white so that each unit's tint colours them: the disc of a circle dot and
    # the sample tower's square mark with a darker rim.
    return [
        ("circle_mask", 32, 32, (0, 0, 0, 0), [(circle(16, 16, 15), WHITE)]),
        ("minimap_tower", 32, 32, (0, 0, 0, 0), [(box(3, 3, 29, 29, 4), WHITE), (outline(box(3, 3, 29, 29, 4), 2), (160, 160, 160, 255))]),
    ]


ATLASES = [
    # (field of the hub that holds it, atlas name, texture width, sprites)
    ("m_inGameSpriteAtlas", "HudInGame", 512, in_game_sprites),
    ("m_baseSpriteAtlas", "HudBase", 256, base_sprites),
]


def pack(sprites, atlas_width):
    """Shelf packing, tallest first (then by name): returns the atlas height (a power of two)
    and each sprite's top-left corner in the texture."""
    order = sorted(sprites, key=lambda s: (-s[2], s[0]))
    x = y = shelf = 0
    places = {}
    for name, width, height, _, _ in order:
        if width + 2 * PADDING > atlas_width:
            raise ValueError("sprite %s is wider than the atlas" % name)
        if x + width + 2 * PADDING > atlas_width:
            x, y, shelf = 0, y + shelf, 0
        places[name] = (x + PADDING, y + PADDING)
        x += width + 2 * PADDING
        shelf = max(shelf, height + 2 * PADDING)
    used = y + shelf
    size = 1
    while size < used:
        size *= 2
    return size, places


def write_atlas(folder, name, atlas_width, sprites, png):
    names = [s[0] for s in sprites]
    if len(set(names)) != len(names):
        raise ValueError("atlas %s names a sprite twice" % name)
    height, places = pack(sprites, atlas_width)
    pixels = [[(0, 0, 0, 0)] * atlas_width for _ in range(height)]
    lines = ['<UiSpriteAtlas name="%s" texture="%s.png" width="%d" height="%d" pixelsPerUnit="%d">'
             % (name, name, atlas_width, height, PIXELS_PER_UNIT)]
    for sprite_name, width, sprite_height, border, layers in sprites:
        left, top = places[sprite_name]
        for j, row in enumerate(paint(width, sprite_height, layers)):
            pixels[top + j][left:left + width] = row
        # The listing counts y from the texture's bottom edge, as texture coordinates do.
        lines.append('  <Sprite name="%s" rect="%d %d %d %d" border="%d %d %d %d"/>'
                     % ((sprite_name, left, height - top - sprite_height, width, sprite_height) + border))
    lines.append("</UiSpriteAtlas>")
    with open(os.path.join(folder, name + ".png"), "wb") as out:
        out.write(png(atlas_width, height, lambda i, j: pixels[j][i]))
    with open(os.path.join(folder, name + ".atlas.xml"), "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


# The portraits of the sample's talking heads: (template name, HUD sprite).
TALKING_HEADS = (("bighead_knight", "icon_knight"),)


def write(root, png):
    """Writes the atlases under `root`/Hud and returns the catalogue entries of the HUD asset,
    its atlases and their textures. `png(width, height, pixel)` encodes an image."""
    folder = os.path.join(root, "Hud")
    os.makedirs(folder, exist_ok=True)
    entries = ['{"address": "Assets/UI/Hud/Hud.xml", "type": "HudAsset", "labels": ["hud"], "file": "Hud/Hud.xml"}']
    for _, name, atlas_width, sprites in ATLASES:
        write_atlas(folder, name, atlas_width, sprites(), png)
        entries.append('{"address": "Assets/UI/Hud/%s.atlas", "type": "UiSpriteAtlas", "labels": ["hud"], '
                       '"file": "Hud/%s.atlas.xml"}' % (name, name))
        entries.append('{"address": "Assets/UI/Hud/%s.png", "type": "Texture2D", "labels": ["hud"], '
                       '"file": "Hud/%s.png"}' % (name, name))
    # The talking heads' portraits: object templates whose component "Image" names a HUD sprite.
    heads = os.path.join(folder, "TalkingHeads")
    os.makedirs(heads, exist_ok=True)
    for name, sprite in TALKING_HEADS:
        with open(os.path.join(heads, name + ".template"), "w", newline="\n") as out:
            out.write('{"name": "%s", "components": {"Image": {"sprite": "%s"}}}\n' % (name, sprite))
        entries.append('{"address": "Assets/Bundles/UI/Images/TalkingHeads/%s.template", "type": "ObjectTemplate", '
                       '"labels": ["hud"], "file": "Hud/TalkingHeads/%s.template"}' % (name, name))
    return entries


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    loader_spec = importlib.util.spec_from_file_location("make_sample_assets", os.path.join(here, "make-sample-assets.py"))
    sample = importlib.util.module_from_spec(loader_spec)
    loader_spec.loader.exec_module(sample)
    write(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets"), sample.png)


if __name__ == "__main__":
    main()
