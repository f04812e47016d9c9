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

The schema text is read as protobuf's own tokenizer reads it (comments, string literals,
identifiers, symbols), so a declaration is found however it is spaced or split over lines, and
text inside comments and strings is never taken for one. A rewritten declaration keeps the
comments and line breaks it held, after it, so line numbers stay those of the source.

A missed map would silently lose the order, so the build also checks what protoc made of the
copies: with --check, the named descriptor sets (protoc --descriptor_set_out) must declare no
map field; each one found is reported and the exit status is 1.

usage: rewrite_maps.py <in.proto> <out.proto>
       rewrite_maps.py --check <descriptor_set> [<stamp file to write when none is found>]
"""
import re
import sys

TOKEN = re.compile(
    r"(?P<space>\s+)"
    r"|(?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))"
    r"|(?P<string>\"(?:[^\"\\\n]|\\.)*\"?|'(?:[^'\\\n]|\\.)*'?)"
    r"|(?P<word>[A-Za-z_][A-Za-z0-9_]*|[0-9][A-Za-z0-9_.]*)"
    r"|(?P<symbol>.)",
    re.S)


def tokens(text):
    """(kind, text) pairs covering `text` exactly."""
    return [(m.lastgroup, m.group()) for m in TOKEN.finditer(text)]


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


class Declaration:
    """Reads one `map<K, V> name = N [opts];` starting at the token `map`; `end` is the index
    after its `;`, or None when the tokens there are no map declaration."""

    def __init__(self, toks, start):
        self.toks = toks
        self.i = start
        self.end = None
        try:
            self._read()
        except IndexError:
            self.end = None

    def _next(self):
        # The next code token (comments and spaces are passed over), as (index, text).
        while self.toks[self.i][0] in ("space", "comment"):
            self.i += 1
        at = self.i
        self.i += 1
        return at, self.toks[at][1]

    def _expect(self, text):
        if self._next()[1] != text:
            raise IndexError

    def _type(self):
        # A type name: words joined by dots, a leading dot allowed.
        parts = []
        at, t = self._next()
        if t == ".":
            parts.append(t)
            at, t = self._next()
        while True:
            if self.toks[at][0] != "word" or not t[0].isalpha() and t[0] != "_":
                raise IndexError
            parts.append(t)
            save = self.i
            if self._next()[1] != ".":
                self.i = save
                return "".join(parts)
            parts.append(".")
            at, t = self._next()

    def _read(self):
        self._expect("map")
        self._expect("<")
        self.key = self._type()
        self._expect(",")
        self.value = self._type()
        self._expect(">")
        at, self.name = self._next()
        if self.toks[at][0] != "word" or not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", self.name):
            raise IndexError
        self._expect("=")
        at, self.number = self._next()
        if self.toks[at][0] != "word" or not self.number[0].isdigit():
            raise IndexError
        at, t = self._next()
        self.options = ""
        if t == "[":
            # Up to the matching ']'; brackets inside string literals are tokens of their own.
            depth, fragments = 1, ["["]
            while depth:
                kind, text = self.toks[self.i]
                self.i += 1
                if kind == "symbol" and text in "[]":
                    depth += 1 if text == "[" else -1
                if kind == "comment" or kind == "space":
                    text = " "
                fragments.append(text)
            self.options = " " + "".join(fragments)
            at, t = self._next()
        if t != ";":
            raise IndexError
        self.end = self.i

    def text(self, start):
        entry = entry_name(self.name)
        out = (f"repeated {entry} {self.name} = {self.number}{self.options}; "
               f"message {entry} {{ optional {self.key} key = 1; optional {self.value} value = 2; }}")
        # The comments and line breaks the declaration held, in their order.
        for kind, text in self.toks[start:self.end]:
            if kind == "comment":
                out += text
            elif kind == "space" and "\n" in text:
                out += "\n" * text.count("\n")
        return out


def rewrite(text):
    toks = tokens(text)
    out = []
    i = 0
    while i < len(toks):
        kind, t = toks[i]
        if kind == "word" and t == "map":
            d = Declaration(toks, i)
            if d.end is not None:
                out.append(d.text(i))
                i = d.end
                continue
        out.append(t)
        i += 1
    return "".join(out)


# ---- the check over protoc's descriptor sets ----

def _varint(data, i):
    value, shift = 0, 0
    while True:
        if i >= len(data):
            raise ValueError("truncated varint")
        b = data[i]
        i += 1
        value |= (b & 0x7F) << shift
        if not b & 0x80:
            return value, i
        shift += 7


def fields(data):
    """The records of one serialized message, as (number, wire type, value) triples; the value
    of a length-delimited record is its bytes."""
    i = 0
    while i < len(data):
        key, i = _varint(data, i)
        number, wire = key >> 3, key & 7
        if wire == 0:
            value, i = _varint(data, i)
        elif wire == 1:
            value, i = data[i:i + 8], i + 8
        elif wire == 2:
            n, i = _varint(data, i)
            value, i = data[i:i + n], i + n
        elif wire == 5:
            value, i = data[i:i + 4], i + 4
        else:
            raise ValueError(f"unexpected wire type {wire}")
        if i > len(data):
            raise ValueError("truncated record")
        yield number, wire, value


def _maps_in_message(data, scope, found):
    # DescriptorProto: name 1, field 2, nested_type 3, options 7 (MessageOptions.map_entry 7).
    name, field_types, nested = "", [], []
    for number, wire, value in fields(data):
        if number == 1 and wire == 2:
            name = value.decode("utf-8")
        elif number == 2 and wire == 2:
            # FieldDescriptorProto: name 1, type_name 6.
            fname, ftype = "", ""
            for n, w, v in fields(value):
                if n == 1 and w == 2:
                    fname = v.decode("utf-8")
                elif n == 6 and w == 2:
                    ftype = v.decode("utf-8")
            field_types.append((fname, ftype))
        elif number == 3 and wire == 2:
            nested.append(value)
    full = f"{scope}.{name}" if scope else name
    for inner in nested:
        inner_name = _maps_in_message(inner, full, found)
        if inner_name is None:
            continue
        entry = f"{full}.{inner_name}"
        users = [f for f, t in field_types if t.lstrip(".") == entry]
        found.append(f"{full}.{users[0] if users else inner_name}")
    return name if _is_map_entry(data) else None


def _is_map_entry(data):
    for number, wire, value in fields(data):
        if number == 7 and wire == 2:
            for n, w, v in fields(value):
                if n == 7 and w == 0 and v:
                    return True
    return False


def maps_in_descriptor_set(data):
    """The full names of the map fields that a FileDescriptorSet declares, with the file of
    each: a list of (file, field) pairs."""
    found = []
    for number, wire, value in fields(data):
        if number != 1 or wire != 2:
            continue
        # FileDescriptorProto: name 1, package 2, message_type 4.
        file_name, package, messages = "", "", []
        for n, w, v in fields(value):
            if n == 1 and w == 2:
                file_name = v.decode("utf-8")
            elif n == 2 and w == 2:
                package = v.decode("utf-8")
            elif n == 4 and w == 2:
                messages.append(v)
        for m in messages:
            names = []
            _maps_in_message(m, package, names)
            found.extend((file_name, f) for f in names)
    return found


def check(paths, stamp=None):
    found = []
    for path in paths:
        with open(path, "rb") as f:
            found.extend(maps_in_descriptor_set(f.read()))
    for file_name, field in found:
        print(f"{file_name}: field {field} is still a protobuf map (its entries would lose their "
              f"order); the map rewrite missed its declaration", file=sys.stderr)
    if found:
        return 1
    if stamp:
        with open(stamp, "w", encoding="utf-8") as f:
            f.write("no map fields\n")
    return 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2:3], sys.argv[3] if len(sys.argv) > 3 else None))
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(rewrite(text))


if __name__ == "__main__":
    main()
