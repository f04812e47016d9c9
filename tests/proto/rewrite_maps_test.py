#!/usr/bin/env python3
"""The schema map rewrite (tools/rewrite_maps.py) and its check over protoc's descriptors.

usage: rewrite_maps_test.py <rewrite_maps.py> <protoc> <protobuf include dir>
"""
import importlib
import os
import subprocess
import sys
import tempfile
import unittest

REWRITER, PROTOC, INCLUDE = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)

# Every way the grammar allows a map declaration to be spelt, and text that only looks like one.
SCHEMA = """syntax = "proto3";
package vorn.t;

message Inner { oneof dummy_oneof_for_x { int32 x = 1; } }

message Holder {
  message Deep { oneof dummy_oneof_for_y { int32 y = 1; } }
  map<string, int32> plain = 1;
  map <string,int32>tight=2;
  map<string,
      Inner>
    split = 3;
  map<string, int32> bracket = 4 [json_name = "br]ack[et"];
  map<string, /* a note */ int32> noted = 5; // after it
  map < int64 , .vorn.t.Inner > qualified = 6;
  map<uint32, Holder.Deep> nested_type = 7;
  map<string, string> url = 8 [json_name = "http://x"];
  map<bool, Inner>
  // between its parts
  commented_line = 9;
  string map = 10 [json_name = "map<string, int32> fake = 11;"];
  /* map<string, int32> in_comment = 12; */
  // map<string, int32> in_line_comment = 13;
  repeated int32 after = 14;
}
"""

MAP_FIELDS = {  # field: (number, entry message, key type, value type)
    "plain": (1, "PlainEntry", "TYPE_STRING", "TYPE_INT32"),
    "tight": (2, "TightEntry", "TYPE_STRING", "TYPE_INT32"),
    "split": (3, "SplitEntry", "TYPE_STRING", "TYPE_MESSAGE"),
    "bracket": (4, "BracketEntry", "TYPE_STRING", "TYPE_INT32"),
    "noted": (5, "NotedEntry", "TYPE_STRING", "TYPE_INT32"),
    "qualified": (6, "QualifiedEntry", "TYPE_INT64", "TYPE_MESSAGE"),
    "nested_type": (7, "NestedTypeEntry", "TYPE_UINT32", "TYPE_MESSAGE"),
    "url": (8, "UrlEntry", "TYPE_STRING", "TYPE_STRING"),
    "commented_line": (9, "CommentedLineEntry", "TYPE_BOOL", "TYPE_MESSAGE"),
}


def load_rewriter():
    # The rewriter is a script, not a package: import it from its own folder.
    sys.path.insert(0, os.path.dirname(os.path.abspath(REWRITER)))
    try:
        return importlib.import_module("rewrite_maps")
    finally:
        sys.path.pop(0)


class RewriteMaps(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rw = load_rewriter()
        cls.dir = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def compile(self, text, name):
        """Writes `text` as <name>.proto and runs protoc on it: the descriptor set's path and the
        set decoded as text."""
        proto = os.path.join(self.dir.name, name + ".proto")
        desc = os.path.join(self.dir.name, name + ".desc")
        with open(proto, "w", encoding="utf-8") as f:
            f.write(text)
        run = subprocess.run([PROTOC, f"--proto_path={self.dir.name}", f"--descriptor_set_out={desc}",
                              name + ".proto"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(desc, "rb") as f:
            decoded = subprocess.run([PROTOC, f"--proto_path={INCLUDE}",
                                      "--decode=google.protobuf.FileDescriptorSet", "google/protobuf/descriptor.proto"],
                                     stdin=f, capture_output=True, check=True).stdout.decode("utf-8")
        return desc, decoded

    def maps(self, desc):
        with open(desc, "rb") as f:
            return self.rw.maps_in_descriptor_set(f.read())

    def check(self, desc):
        return subprocess.run([sys.executable, REWRITER, "--check", desc], capture_output=True, text=True)

    def test_every_spelling_becomes_an_ordered_entry_list(self):
        out = self.rw.rewrite(SCHEMA)
        desc, decoded = self.compile(out, "spellings")
        self.assertNotIn("map_entry", decoded)
        self.assertEqual(self.check(desc).returncode, 0)
        self.assertEqual(self.maps(desc), [])
        for field, (number, entry, key, value) in MAP_FIELDS.items():
            with self.subTest(field=field):
                self.assertIn(f"repeated {entry} {field} = {number}", out)
                self.assertIn(f'name: "{field}"\n      number: {number}\n      label: LABEL_REPEATED\n'
                              f'      type: TYPE_MESSAGE\n      type_name: ".vorn.t.Holder.{entry}"', decoded)
                block = decoded[decoded.index(f'name: "{entry}"'):]
                block = block[:block.index("\n    }")]
                self.assertRegex(block, rf'name: "key"\n\s+number: 1\n\s+label: LABEL_OPTIONAL\n\s+type: {key}\n')
                self.assertRegex(block, rf'name: "value"\n\s+number: 2\n\s+label: LABEL_OPTIONAL\n\s+type: {value}\n')
        # Options, strings and comments come through unchanged.
        self.assertIn('json_name: "br]ack[et"', decoded)
        self.assertIn('json_name: "http://x"', decoded)
        self.assertIn('json_name: "map<string, int32> fake = 11;"', decoded)
        self.assertIn("/* a note */", out)
        self.assertIn("// after it", out)
        self.assertIn("// between its parts", out)
        self.assertIn("/* map<string, int32> in_comment = 12; */", out)
        self.assertIn("// map<string, int32> in_line_comment = 13;", out)

    def test_line_numbers_stay_those_of_the_source(self):
        out = self.rw.rewrite(SCHEMA)
        line = lambda text, marker: text[:text.index(marker)].count("\n")
        self.assertEqual(out.count("\n"), SCHEMA.count("\n"))
        for marker in ("string map = 10", "repeated int32 after = 14;", "tight=2;"):
            self.assertEqual(line(out, marker.replace("tight=2;", "repeated TightEntry")), line(SCHEMA, marker), marker)
        # A declaration split over lines is written on its first line.
        self.assertEqual(line(out, "repeated SplitEntry split"), line(SCHEMA, "map<string,\n"))
        self.assertEqual(line(out, "repeated CommentedLineEntry"), line(SCHEMA, "map<bool, Inner>"))

    def test_a_file_without_maps_is_copied_unchanged(self):
        text = 'syntax = "proto3";\n// map<a, b> c = 1;\nmessage M { repeated string map = 1; }\n'
        self.assertEqual(self.rw.rewrite(text), text)

    def test_the_check_fails_on_a_map_left_in_place(self):
        desc, decoded = self.compile(SCHEMA.replace("vorn.t", "vorn.u"), "left")
        self.assertIn("map_entry: true", decoded)
        run = self.check(desc)
        self.assertEqual(run.returncode, 1)
        found = dict((f, file) for file, f in self.maps(desc))
        self.assertEqual(sorted(found), sorted(f"vorn.u.Holder.{f}" for f in MAP_FIELDS))
        self.assertIn("left.proto: field vorn.u.Holder.tight is still a protobuf map", run.stderr)
        # No stamp is written, so the build step runs again until the schemas are fixed.
        stamp = os.path.join(self.dir.name, "left.stamp")
        self.assertEqual(subprocess.run([sys.executable, REWRITER, "--check", desc, stamp]).returncode, 1)
        self.assertFalse(os.path.exists(stamp))

    def test_the_check_finds_maps_in_nested_messages(self):
        text = ('syntax = "proto3";\npackage n;\nmessage A { message B { message C { map<string, int32> m = 1; } } '
                'map<int32, A> top = 2; }\n')
        desc, _ = self.compile(text, "nested")
        found = sorted(f for _, f in self.maps(desc))
        self.assertEqual(found, ["n.A.B.C.m", "n.A.top"])
        desc, _ = self.compile(self.rw.rewrite(text), "nested_rewritten")
        self.assertEqual(self.maps(desc), [])


if __name__ == "__main__":
    if REWRITER is None:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1])
