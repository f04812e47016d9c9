#!/usr/bin/env python3
"""The weather's effect templates, written by make-sample-assets.py (or on its own:
`python3 tools/make_weather_assets.py [assets folder]`): the rain, ripple and snow object
templates at the addresses the weather manager loads them from, each a particle mesh generator
("WeatherParticleMeshGenerator", the settings of Animation/Weather/WeatherParticleMeshGenerator.h)
with the particle system beside it ("ParticleSystem", read by Engine/Host/HostWeatherScene.h).
Every particle draws the generator's whole scatter of drops, flakes or ripples; particles drift
slowly from the ground point the camera looks at, so the scatters overlap and shift. Beside
them the cloud and star templates, each a particle system ("ParticleSystem") drawn on a backdrop
that follows the camera ("Background": its camera-space point, right, up and ahead): a few large
pale clouds high in the view, in front of many small stars. Both are prewarmed when loaded, so
the sky starts full."""
import json
import os
import sys

TEMPLATES = [
    ("rain", {
        "WeatherParticleMeshGenerator": {"MeshType": 0, "MaxParticleRate": 10, "RegionSize": 20,
                                         "RainDropHight": 0.5, "RainDropWidth": 0.03, "RainDropCount": 400,
                                         "GradulTime": 10},
        "ParticleSystem": {"startSpeed": 0.6, "startLifetime": 1.2, "startColor": [0.78, 0.84, 0.92, 0.6],
                           "maxParticles": 40},
    }),
    ("ripple", {
        "WeatherParticleMeshGenerator": {"MeshType": 2, "MaxParticleRate": 8, "RegionSize": 20,
                                         "RainDropHight": 0.35, "RainDropCount": 120, "GradulTime": 10},
        "ParticleSystem": {"startSpeed": 0.4, "startLifetime": 0.8, "startColor": [0.86, 0.91, 1.0, 0.45],
                           "maxParticles": 24},
    }),
    ("snow", {
        "WeatherParticleMeshGenerator": {"MeshType": 1, "MaxParticleRate": 6, "RegionSize": 20,
                                         "RainDropHight": 0.16, "RainDropCount": 500, "GradulTime": 10},
        "ParticleSystem": {"startSpeed": 0.3, "startLifetime": 3.0, "startColor": [1.0, 1.0, 1.0, 0.9],
                           "maxParticles": 30},
    }),
]

# Name, address, components: the sky's templates.
SKY_TEMPLATES = [
    ("cloud", "Assets/Bundles/Terrain/Prefabs/Effect/vfx_cloud_In_background.prefab", {
        "ParticleSystem": {"emissionRate": 1.2, "startLifetime": 24, "startSpeed": 1.0, "startSize": 10,
                           "startColor": [1.0, 1.0, 1.0, 0.5], "colorKeys": [[1, 1, 1], [1, 1, 1]],
                           "maxParticles": 40},
        "Background": {"offset": [0, 20, 60]},
    }),
    ("stars", "Assets/Bundles/Terrain/Prefabs/Effect/vfx_voidstars_In_background.prefab", {
        "ParticleSystem": {"emissionRate": 30, "startLifetime": 20, "startSpeed": 3.5, "startSize": 0.6,
                           "startColor": [1.0, 1.0, 0.9, 1.0], "colorKeys": [[1, 1, 1]], "maxParticles": 600},
        "Background": {"offset": [0, 15, 90]},
    }),
]


def write(root):
    """Writes the templates under root/BakedAssets/Weather and returns their catalogue entries."""
    folder = os.path.join(root, "BakedAssets", "Weather")
    os.makedirs(folder, exist_ok=True)
    entries = []
    for name, components in TEMPLATES:
        with open(os.path.join(folder, name + ".prefab"), "w") as out:
            out.write(json.dumps({"name": name, "components": components}, indent=2) + "\n")
        entries.append('{"address": "Assets/BakedAssets/Weather/%s.prefab", "type": "ObjectTemplate", '
                       '"labels": ["weather"], "file": "BakedAssets/Weather/%s.prefab"}' % (name, name))
    for name, address, components in SKY_TEMPLATES:
        with open(os.path.join(folder, name + ".prefab"), "w") as out:
            out.write(json.dumps({"name": name, "components": components}, indent=2) + "\n")
        entries.append('{"address": "%s", "type": "ObjectTemplate", "labels": ["weather"], '
                       '"file": "BakedAssets/Weather/%s.prefab"}' % (address, name))
    return entries


if __name__ == "__main__":
    write(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets"))
