#!/usr/bin/env python3
"""Encodes the shell's static data text forms into the binary files the app loads.

Each row below names a committed text form under content/shell/Data (protobuf text format) and
the message type it holds; the binary file is written beside it in the output folder with
".bytes" in place of ".txtpb". The encoding is protoc's (--encode) against the schemas in proto/.

    tools/make_static_data.py [OUTPUT_FOLDER] [--protoc PROTOC]

OUTPUT_FOLDER defaults to content/shell/Data (the committed files)."""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "content", "shell", "Data")

# (text form relative to content/shell/Data, message type, schema file relative to proto/)
FILES = [
    ("Card/CardDefinitions.txtpb", "vorn.brackmoor.proto.CardDefinitions", "vorn/brackmoor/card.proto"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default=DATA)
    parser.add_argument("--protoc", default="protoc")
    args = parser.parse_args()
    for text, message, schema in FILES:
        target = os.path.join(args.output, text[: -len(".txtpb")] + ".bytes")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(os.path.join(DATA, text), "rb") as source:
            encoded = subprocess.run(
                [args.protoc, "--proto_path=" + os.path.join(ROOT, "proto"), "--encode=" + message, schema],
                stdin=source, stdout=subprocess.PIPE, check=True).stdout
        with open(target, "wb") as out:
            out.write(encoded)
        print("%s: %d bytes" % (os.path.relpath(target, ROOT) if target.startswith(ROOT) else target, len(encoded)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
