#!/usr/bin/env python3
"""Regenerates the committed unit models (and, given the baker, their animation blobs) into a
temporary folder and compares them byte for byte with the committed ones, so every committed
binary has a known origin.

usage: regenerate_models_test.py <make-models.py> <committed models folder> [<vorn-bake>]
Without the baker the .glb files are compared; with it, the regenerated models are baked and the
.bytes blobs are compared."""
import os
import subprocess
import sys
import tempfile


def compare(out, committed, suffix):
    made = sorted(n for n in os.listdir(out) if n.endswith(suffix))
    kept = sorted(n for n in os.listdir(committed) if n.endswith(suffix))
    if made != kept:
        print("regenerating gives %s but the folder holds %s" % (made, kept))
        return 1
    failed = 0
    for name in made:
        with open(os.path.join(out, name), "rb") as a, open(os.path.join(committed, name), "rb") as b:
            if a.read() != b.read():
                print("%s differs from what regenerating gives" % name)
                failed = 1
    if not failed:
        print("%d %s files match" % (len(made), suffix))
    return failed


def main():
    generator, committed = sys.argv[1], sys.argv[2]
    baker = sys.argv[3] if len(sys.argv) > 3 else None
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, generator, out], check=True)
        if baker is None:
            return compare(out, committed, ".glb")
        pairs = []
        for name in sorted(os.listdir(out)):
            if name.endswith(".glb"):
                pairs += [os.path.join(out, name), os.path.join(out, name[:-4] + ".bytes")]
        subprocess.run([baker] + pairs, check=True)
        return compare(out, committed, ".bytes")


if __name__ == "__main__":
    sys.exit(main())
