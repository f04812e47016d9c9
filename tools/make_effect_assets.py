"""The sample's effect templates, written by make-sample-assets.py: the particle effects
"muzzle_flash" (a short burst of yellow-white sparks) and "haste_aura" (a slow, endless ring of
blue motes around a hasted unit), and the trail "missile_trail" (a grey ribbon behind a missile),
in the node-tree XML formats of Animation/Effects/README.md, and the marker "rally_flag" (a small
flag that grows and drops onto a rally point) with its mesh, made by make-models.py. Every number
is written as it stands below, so the files come out byte for byte the same on every run."""
import os
import runpy

# Effect kinds of the model catalogue's Particle entries.
PARTICLE_SYSTEM, TRAIL, MARKER = 1, 2, 3

# The flat-colour particle material: one still cell of "Effects/QuadSprite", no texture (white).
SPRITE_MATERIAL = '<Material Shader="Effects/QuadSprite" Columns="1" Rows="1"/>'


def particle_effect(name, position, system, colors, alphas):
    """A particle effect of one system on its root node, coloured over life by the keys
    ((r, g, b), time) and (alpha, time), drawn with the flat-colour material."""
    lines = ['<ParticleEffect Name="%s">' % name,
             '  <Node Name="%s"%s>' % (name, ' Position="%s"' % position if position else ""),
             '    <ParticleSystem %s>' % system,
             '      <ColorOverLifetime Enabled="true">']
    lines += ['        <ColorKey Color="%s" Time="%s"/>' % (color, time) for color, time in colors]
    lines += ['        <AlphaKey Alpha="%s" Time="%s"/>' % (alpha, time) for alpha, time in alphas]
    lines += ['      </ColorOverLifetime>',
              '      ' + SPRITE_MATERIAL,
              '    </ParticleSystem>',
              '  </Node>',
              '</ParticleEffect>']
    return "\n".join(lines) + "\n"


def muzzle_flash():
    return particle_effect(
        "muzzle_flash", None,
        'Duration="0.1" Looping="false" EmissionRate="240" StartLifetime="0.25"\n'
        '        StartSpeed="3" StartSize="0.18" StartColor="1 0.95 0.6 1" MaxParticles="32"',
        [("1 1 0.9", "0"), ("1 0.8 0.3", "1")], [("1", "0"), ("0", "1")])


def haste_aura():
    return particle_effect(
        "haste_aura", "0 0.2 0",
        'Duration="1" Looping="true" EmissionRate="16" StartLifetime="1.2"\n'
        '        StartSpeed="0.6" StartSize="0.12" StartColor="0.45 0.75 1 0.9" MaxParticles="40"',
        [("1 1 1", "0")], [("0", "0"), ("1", "0.3"), ("0", "1")])


def missile_trail():
    return "\n".join([
        '<TrailTemplate Name="missile_trail">',
        '  <TrailRenderer Time="0.5" StartWidth="0.25" EndWidth="0.02" StartColor="0.75 0.75 0.75 0.9"',
        '      EndColor="0.45 0.45 0.45 0" Emitting="true" Enabled="true">',
        '    <ColorGradient>',
        '      <ColorKey Color="1 1 1" Time="0"/>',
        '      <AlphaKey Alpha="1" Time="0"/>',
        '      <AlphaKey Alpha="0" Time="1"/>',
        '    </ColorGradient>',
        '    <Material Shader="Effects/Trail"/>',
        '  </TrailRenderer>',
        '</TrailTemplate>',
    ]) + "\n"


# The rally flag's mesh: a pole and a red cloth, boxes as make-models.py's props are.
RALLY_FLAG_MESH = {"name": "rally_flag", "boxes": [
    ((0.0, 0.45, 0.0), (0.06, 0.9, 0.06), (0.35, 0.25, 0.15)),
    ((0.17, 0.75, 0.0), (0.3, 0.2, 0.02), (0.85, 0.12, 0.10))]}
RALLY_FLAG_MESH_ADDRESS = "Assets/Models/Effects/rally_flag.glb"


def rally_flag():
    return "\n".join([
        '<MarkerTemplate Name="rally_flag">',
        '  <Node Name="rally_flag">',
        '    <MiscRallyPoint ScalingUpTime="0.5" moveTime="0.5" delay="0.3"/>',
        '    <Node Name="mesh" Position="0 0.2 0">',
        '      <MeshRenderer Mesh="%s">' % RALLY_FLAG_MESH_ADDRESS,
        '        <Material Shader="Props/MobileDiffuse"/>',
        '      </MeshRenderer>',
        '    </Node>',
        '  </Node>',
        '</MarkerTemplate>',
    ]) + "\n"


def prop_mesh(kind):
    """A mesh of boxes as glTF binary, made by tools/make-models.py."""
    models = runpy.run_path(os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-models.py"))
    return models["prop"](kind)


# (name, kind, catalogue address, asset type, file under the assets folder, contents)
TEMPLATES = [
    ("muzzle_flash", PARTICLE_SYSTEM, "Assets/BakedAssets/Effect/muzzle_flash.prefab", "ParticleEffect",
     "BakedAssets/Effect/muzzle_flash.prefab", muzzle_flash),
    ("missile_trail", TRAIL, "Assets/BakedAssets/Effect/Trails/missile_trail.prefab", "TrailTemplate",
     "BakedAssets/Effect/Trails/missile_trail.prefab", missile_trail),
    ("haste_aura", PARTICLE_SYSTEM, "Assets/BakedAssets/Effect/haste_aura.prefab", "ParticleEffect",
     "BakedAssets/Effect/haste_aura.prefab", haste_aura),
    ("rally_flag", MARKER, "Assets/BakedAssets/Effect/Misc/rally_flag.prefab", "MarkerTemplate",
     "BakedAssets/Effect/Misc/rally_flag.prefab", rally_flag),
]


def write(root):
    """Writes the templates under `root` and returns two lists: their catalogue entries (JSON
    lines as catalog.json holds them) and the <Particle/> lines the model catalogue
    (AnimationModelCollection.asset) lists them with."""
    entries, particles = [], []
    for name, kind, address, asset_type, file, contents in TEMPLATES:
        path = os.path.join(root, file)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="\n") as out:
            out.write(contents())
        entries.append('{"address": "%s", "type": "%s", "labels": ["effects"], "file": "%s"}'
                       % (address, asset_type, file))
        particles.append('  <Particle Name="%s" Address="%s" Type="%d"/>' % (name, address, kind))
    mesh_file = "Models/Effects/rally_flag.glb"
    os.makedirs(os.path.join(root, "Models", "Effects"), exist_ok=True)
    with open(os.path.join(root, mesh_file), "wb") as out:
        out.write(prop_mesh(RALLY_FLAG_MESH))
    entries.append('{"address": "%s", "type": "GltfModel", "labels": ["effects"], "file": "%s"}'
                   % (RALLY_FLAG_MESH_ADDRESS, mesh_file))
    return entries, particles
