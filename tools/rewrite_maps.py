#!/usr/bin/env python3
"""Copies a schema file, declaring every map field as the repeated entry message that the
wire format defines for it:

    map<K, V> name = N [opts];
becomes
    repeated NameEntry name = N [opts];
    message NameEntry { optional K key = 1; optional V value = 2; }

The bytes on the wire are the same; the generated C++ keeps entries in wire order instead of
hashing them, which the system needs (insertion order is data). The support layer recognises
such fields as maps by protobuf's own definition of a map entry: a nested message named
<CamelCaseField>Entry holding exactly `key` = 1 and `value` = 2.

Key and value carry presence so that an entry holding a default key or value is still written
with both fields, as protobuf writes every map entry; the support layer sets both on every
entry it reads.

usage: rewrite_maps.py <in.proto> <out.proto>
"""
import re
import sys

MAP_FIELD = re.compile(
    r"\bmap\s*<\s*([A-Za-z0-9_.]+)\s*,\s*([A-Za-z0-9_.]+)\s*>\s+([A-Za-z_][A-Za-z0-9_]*)"
    r"\s*=\s*(\d+)\s*(\[[^\]]*\])?\s*;")


def entry_name(field):
    # protobuf's map entry name: CamelCase of the field name, then "Entry".
    out, upper = [], True
    for ch in field:
        if ch == "_":
            upper = True
            continue
        out.append(ch.upper() if upper else ch)
        upper = False
    return "".join(out) + "Entry"


def rewrite(text):
    def repl(m):
        key, value, name, number, opts = m.groups()
        entry = entry_name(name)
        opts = " " + opts if opts else ""
        return (f"repeated {entry} {name} = {number}{opts}; "
                f"message {entry} {{ optional {key} key = 1; optional {value} value = 2; }}")

    out = []
    for line in text.splitlines(keepends=True):
        code, sep, comment = line.partition("//")
        out.append(MAP_FIELD.sub(repl, code) + sep + comment)
    return "".join(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(rewrite(text))


if __name__ == "__main__":
    main()
