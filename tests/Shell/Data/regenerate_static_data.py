"""Encodes the shell's static data text forms into a temporary folder and compares each result
with the committed binary file in content/shell/Data, byte for byte. Run by CTest with the
source root and protoc; exits non-zero naming the files that differ or are missing (rerun
tools/make_static_data.py after editing a text form)."""
import filecmp
import os
import subprocess
import sys
import tempfile

root, protoc = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory() as work:
    subprocess.run([sys.executable, os.path.join(root, "tools", "make_static_data.py"), work, "--protoc", protoc],
                   check=True, stdout=subprocess.DEVNULL)
    made = sorted(os.path.relpath(os.path.join(folder, name), work)
                  for folder, _, names in os.walk(work) for name in names)
    bad = [] if made else ["(the generator wrote nothing)"]
    for name in made:
        committed = os.path.join(root, "content", "shell", "Data", name)
        if not os.path.exists(committed):
            bad.append(name + " (not committed)")
        elif not filecmp.cmp(os.path.join(work, name), committed, shallow=False):
            bad.append(name + " (differs)")
    if bad:
        print("encoded static data differ from the committed files:\n  " + "\n  ".join(bad))
        sys.exit(1)
print("static data: the committed files are what their text forms encode to")
