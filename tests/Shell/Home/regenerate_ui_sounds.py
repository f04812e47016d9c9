"""Regenerates the shell's interface sounds into a temporary folder and compares each with the
committed file in content/shell/Sounds, byte for byte. Run by CTest; exits non-zero naming the
files that differ or are missing (rerun tools/make_ui_sounds.py after changing the generator)."""
import filecmp
import os
import subprocess
import sys
import tempfile

root = sys.argv[1]
with tempfile.TemporaryDirectory() as work:
    subprocess.run([sys.executable, os.path.join(root, "tools", "make_ui_sounds.py"), work], check=True)
    made = sorted(os.listdir(work))
    bad = []
    if not made:
        bad.append("(the generator wrote nothing)")
    for name in made:
        committed = os.path.join(root, "content", "shell", "Sounds", name)
        if not os.path.exists(committed):
            bad.append(name + " (not committed)")
        elif not filecmp.cmp(os.path.join(work, name), committed, shallow=False):
            bad.append(name + " (differs)")
    if bad:
        print("regenerated interface sounds differ from the committed ones:\n  " + "\n  ".join(bad))
        sys.exit(1)
print("interface sounds: the committed files are what the generator makes")
