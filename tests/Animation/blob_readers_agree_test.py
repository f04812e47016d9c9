#!/usr/bin/env python3
"""The engine's blob reader and the independent one in tools/read-blob.py read the test blobs
alike: the same clip table, events, attachments and texture size for the good ones, and both
refuse the damaged ones. With a folder of baked models, its blobs (what the baker wrote) must
read alike too.

usage: blob_readers_agree_test.py GPU_BLOB_VIEW READ_BLOB_PY [BAKED_MODELS_DIR]
"""

import json
import math
import os
import struct
import subprocess
import sys
import tempfile

DAMAGED = {"action_pair", "event_twice", "attachment_arrays", "truncated", "byte_count"}


def as_float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def same(a, b, path="view"):
    """Equal JSON values; numbers that are not integers compare as float32."""
    if isinstance(a, dict) and isinstance(b, dict):
        if sorted(a) != sorted(b):
            return f"{path}: keys {sorted(a)} != {sorted(b)}"
        for key in a:
            problem = same(a[key], b[key], f"{path}.{key}")
            if problem:
                return problem
        return None
    if isinstance(a, list) and isinstance(b, list):
        if len(a) != len(b):
            return f"{path}: {len(a)} entries != {len(b)}"
        for i, (x, y) in enumerate(zip(a, b)):
            problem = same(x, y, f"{path}[{i}]")
            if problem:
                return problem
        return None
    if isinstance(a, float) or isinstance(b, float):
        if isinstance(a, bool) or isinstance(b, bool):
            return f"{path}: {a!r} != {b!r}"
        if as_float32(a) == as_float32(b) or (math.isnan(a) and math.isnan(b)):
            return None
        return f"{path}: {a!r} != {b!r}"
    return None if a == b and type(a) is type(b) else f"{path}: {a!r} != {b!r}"


def run(command):
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    return result.returncode, result.stdout, result.stderr


def compare(view, reader, path, name, failures):
    engine_code, engine_out, engine_err = run([view, "show", path])
    python_code, python_out, python_err = run([sys.executable, reader, path])
    if engine_code != 0 or python_code != 0:
        failures.append(f"{name}: the engine exits {engine_code} ({engine_err.strip()}), "
                        f"read-blob.py {python_code} ({python_err.strip()})")
        return
    problem = same(json.loads(engine_out), json.loads(python_out))
    if problem:
        failures.append(f"{name}: {problem}")
    else:
        print(f"{name}: the readers agree")


def main(view, reader, baked=None):
    failures = []
    if baked:
        blobs = sorted(f for f in os.listdir(baked) if f.endswith(".bytes"))
        if not blobs:
            failures.append(f"no baked blobs in {baked}")
        for blob in blobs:
            compare(view, reader, os.path.join(baked, blob), "baked " + blob, failures)
    with tempfile.TemporaryDirectory() as folder:
        code, _, err = run([view, "write", folder])
        if code != 0:
            print(f"writing the test blobs failed: {err}")
            return 1
        names = sorted(f[:-len(".bytes")] for f in os.listdir(folder) if f.endswith(".bytes"))
        if not DAMAGED <= set(names) or len(names) <= len(DAMAGED):
            print(f"unexpected test blobs: {names}")
            return 1
        for name in names:
            path = os.path.join(folder, name + ".bytes")
            if name in DAMAGED:
                engine_code, _, engine_err = run([view, "show", path])
                python_code, _, python_err = run([sys.executable, reader, path])
                if engine_code != 1 or python_code != 1:
                    failures.append(f"{name}: damaged, but the engine exits {engine_code} and "
                                    f"read-blob.py {python_code} ({engine_err.strip()} / {python_err.strip()})")
                continue
            compare(view, reader, path, name, failures)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
