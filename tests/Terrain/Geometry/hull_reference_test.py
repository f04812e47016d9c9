#!/usr/bin/env python3
"""Compares our convex hull with qhull (scipy.spatial.ConvexHull) on seeded random point sets.

Usage: hull_reference_test.py <hull_reference executable>
The vertex sets must agree exactly; our order must start at the anchor (the first of the
lowest points) and run counter-clockwise.
"""
import subprocess
import sys

import numpy as np
from scipy.spatial import ConvexHull


def point_sets(rng):
    for _ in range(60):  # uniform in a square
        yield rng.uniform(-50, 50, size=(int(rng.integers(3, 200)), 2))
    for _ in range(30):  # on and near a circle: most points on the hull
        n = int(rng.integers(5, 120))
        angle = rng.uniform(0, 2 * np.pi, size=n)
        radius = rng.uniform(0.9, 1.0, size=n) * 20
        yield np.stack([np.cos(angle) * radius, np.sin(angle) * radius], axis=1)
    for _ in range(30):  # clustered, with exact repeats of some points
        base = rng.normal(0, 5, size=(int(rng.integers(4, 60)), 2))
        repeats = base[rng.integers(0, len(base), size=len(base) // 2)]
        yield rng.permutation(np.concatenate([base, repeats]))


def main():
    exe = sys.argv[1]
    rng = np.random.default_rng(19132)
    sets = [np.asarray(s, dtype=np.float32) for s in point_sets(rng)]
    text = "".join(" ".join(f"{v:.9g}" for v in s.reshape(-1).tolist()) + "\n" for s in sets)
    result = subprocess.run([exe], input=text, capture_output=True, text=True, check=True)
    lines = result.stdout.splitlines()
    assert len(lines) == len(sets), f"{len(lines)} hulls for {len(sets)} sets"
    failures = 0
    for index, (points, line) in enumerate(zip(sets, lines)):
        values = np.array([float(v) for v in line.split()], dtype=np.float32).reshape(-1, 2)
        ours = {tuple(p) for p in values.tolist()}
        reference = {tuple(points[i].tolist()) for i in ConvexHull(points.astype(np.float64)).vertices}
        problems = []
        if len(ours) != len(values):
            problems.append("a point occurs twice")
        if ours != reference:
            problems.append(f"vertex sets differ: extra {sorted(ours - reference)}, missing {sorted(reference - ours)}")
        lowest = points[np.argmin(points[:, 1])]  # argmin: the first of equal minima
        if len(values) and tuple(values[0].tolist()) != tuple(lowest.tolist()):
            problems.append(f"starts at {values[0].tolist()}, not at the anchor {lowest.tolist()}")
        x, y = values[:, 0].astype(np.float64), values[:, 1].astype(np.float64)
        if 0.5 * np.sum(x * np.roll(y, -1) - np.roll(x, -1) * y) <= 0:
            problems.append("not counter-clockwise")
        if problems:
            failures += 1
            print(f"set {index} ({len(points)} points): " + "; ".join(problems))
    print(f"{len(sets) - failures} of {len(sets)} hulls agree with qhull")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
