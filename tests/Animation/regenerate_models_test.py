#!/usr/bin/env python3
"""Regenerates the unit models into a temporary folder and compares them byte for byte with the
committed ones, so every committed model has a known origin.

usage: regenerate_models_test.py <make-models.py> <committed models folder>"""
import os
import subprocess
import sys
import tempfile


def main():
    generator, committed = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, generator, out], check=True)
        made = sorted(n for n in os.listdir(out) if n.endswith(".glb"))
        kept = sorted(n for n in os.listdir(committed) if n.endswith(".glb"))
        if made != kept:
            print("the generator writes %s but the folder holds %s" % (made, kept))
            return 1
        failed = 0
        for name in made:
            with open(os.path.join(out, name), "rb") as a, open(os.path.join(committed, name), "rb") as b:
                if a.read() != b.read():
                    print("%s differs from what the generator writes" % name)
                    failed = 1
        if not failed:
            print("%d models match" % len(made))
        return failed


if __name__ == "__main__":
    sys.exit(main())
