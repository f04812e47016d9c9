"""Regenerates the sample's assets into a temporary folder and compares every file the generator
writes with the committed one, byte for byte. Run by CTest; exits non-zero naming the files that
differ or are missing (rerun tools/make-sample-assets.py after changing the generator)."""
import filecmp
import os
import subprocess
import sys
import tempfile

root = sys.argv[1]
with tempfile.TemporaryDirectory() as work:
    subprocess.run([sys.executable, os.path.join(root, "tools", "make-sample-assets.py"), work], check=True)
    bad = []
    for folder, _, files in os.walk(work):
        for name in files:
            made = os.path.join(folder, name)
            relative = os.path.relpath(made, work)
            committed = os.path.join(root, "assets", relative)
            if not os.path.exists(committed):
                bad.append(relative + " (not committed)")
            elif not filecmp.cmp(made, committed, shallow=False):
                bad.append(relative + " (differs)")
    if bad:
        print("regenerated sample assets differ from the committed ones:\n  " + "\n  ".join(sorted(bad)))
        sys.exit(1)
print("sample assets: the committed files are what the generator makes")
