// The binary form through the support layer: canonical unknown fields, repeated map keys,
// complete map entries, malformed input, merging from bytes; protoc is the outside oracle.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/support/Binary.h"
#include "proto/support/Canonical.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/ProtocTesting.h"
#include "tests/proto/SchemaJsonTesting.h"
#include "vorn_test/layer.pb.h"

namespace VORN::Proto {
namespace {

using Test::Fixed32Field;
using Test::Fixed64Field;
using Test::BuiltMessages;
using Test::FromBinary;
using Test::FromHex;
using Test::GroupField;
using Test::HasUnknownFields;
using Test::LengthField;
using Test::ProtocOracle;
using Test::ProtocResult;
using Test::Tag;
using Test::ToHex;
using Test::Varint;
using Test::VarintField;
using vorn::test::Record;
using vorn::test::Scalars;

// Runs the support layer's binary functions on bytes assembled field by field and compares the
// result with bytes, JSON text or protoc's output. Most inputs are built with helpers such as
// VarintField and LengthField, because generated code would not write the repeated keys, unusual
// orders and broken fields wanted here. Parsing is covered first, then merging, then the reader
// that drops unknown fields, and last the counting of top-level fields. MalformedCases feeds both
// the parse and the known-only reader, which differ in what a failure leaves behind.
constexpr const char* kLayerProto = "vorn_test/layer.proto";

// The oracle is built on the first call and shared by the later ones. The schema root comes from
// the build as a macro.
const ProtocOracle& Protoc() {
  static const ProtocOracle oracle({VORN_TEST_PROTO_ROOT});
  return oracle;
}

// Turns text format into protoc's bytes, the reference that our own output is held against. EXPECT
// is used because gtest's ASSERT works only in functions returning void; a failure is recorded,
// and the caller goes on with whatever output there was.
std::string Encode(std::string_view type, std::string_view text) {
  const ProtocResult r = Protoc().Encode(kLayerProto, type, text);
  EXPECT_TRUE(r.ok) << text << "\n" << r.errors;
  return r.output;
}

// Decodes without a schema, so fields appear by number in the order of the bytes, which makes the
// written order visible.
std::string DecodeRaw(std::string_view bytes) {
  const ProtocResult r = Protoc().DecodeRaw(bytes);
  EXPECT_TRUE(r.ok) << r.errors;
  return r.output;
}

// ---------------------------------------------------------------------------------------------
// Unknown fields

TEST(BinaryUnknown, HeldAndWrittenAfterKnownFieldsInCanonicalOrder) {
  // Numbers 100 to 102 are unknown to Record; 30 is `late`.
  const std::string input = VarintField(100, 1) + Fixed32Field(101, 2) + VarintField(30, 5) + LengthField(100, "a") +
                            VarintField(100, 3) + GroupField(102, VarintField(5, 1) + VarintField(4, 2) + VarintField(5, 3)) +
                            VarintField(101, 4) + Fixed64Field(100, 6);
  const std::string written = ToBinary(FromBinary<Record>(input));
  // Known field 30 comes first. Unknown numbers follow in the order they first appeared, and
  // within a number the wire types have a fixed order: varint, fixed64, length-delimited, fixed32.
  // So 101 gives its varint 4 before the fixed32 2 that was read earlier. Values of one number and
  // type keep their input order.
  EXPECT_EQ(written, VarintField(30, 5) + VarintField(100, 1) + VarintField(100, 3) + Fixed64Field(100, 6) +
                         LengthField(100, "a") + VarintField(101, 4) + Fixed32Field(101, 2) +
                         GroupField(102, VarintField(5, 1) + VarintField(5, 3) + VarintField(4, 2)));
  EXPECT_EQ(DecodeRaw(written),
            "30: 5\n100: 1\n100: 3\n100: 0x0000000000000006\n100: \"a\"\n101: 4\n101: 0x00000002\n"
            "102 {\n  5: 1\n  5: 3\n  4: 2\n}\n");
}

TEST(BinaryUnknown, NestedMessagesAndMapValuesAreOrderedToo) {
  // 40 and 41 are unknown to Record; the child sits in `children`, the map value in `records`.
  const std::string inner = VarintField(41, 1) + VarintField(40, 2) + VarintField(41, 3);
  const std::string entry = LengthField(1, "k") + LengthField(2, inner);
  const std::string input = LengthField(6, inner) + LengthField(7, entry);
  // 41 stays ahead of 40 because it was met first; numbers are gathered together, not sorted. The
  // same rule holds inside the group of the test above.
  const std::string ordered = VarintField(41, 1) + VarintField(41, 3) + VarintField(40, 2);
  EXPECT_EQ(ToHex(ToBinary(FromBinary<Record>(input))), ToHex(LengthField(6, ordered) + LengthField(7, LengthField(1, "k") + LengthField(2, ordered))));
}

TEST(BinaryUnknown, AKnownNumberWithAnotherWireTypeIsHeldAsUnknown) {
  // `late` (30) is a varint; as a length-delimited field it is no value of `late`.
  const Record r = FromBinary<Record>(LengthField(30, "xy"));
  EXPECT_FALSE(r.has_late());
  // Nothing is lost by the mismatch: the bytes come back as they were read.
  EXPECT_EQ(ToBinary(r), LengthField(30, "xy"));
  EXPECT_EQ(ToJson(r), "{}") << "unknown fields are not written as JSON";
}

// ---------------------------------------------------------------------------------------------
// Maps

TEST(BinaryMaps, ARepeatedKeyKeepsOneEntryAtTheFirstPlaceWithTheLastValue) {
  // Entry by entry, so that protoc's own map order plays no part.
  const std::string input = Encode("vorn.test.Record", R"(records { key: "a" value { late: 1 } })") +
                            Encode("vorn.test.Record", R"(labels { key: 1 value: "x" })") +
                            Encode("vorn.test.Record", R"(records { key: "b" value { } })") +
                            Encode("vorn.test.Record", R"(flags { key: true value: 1 })") +
                            Encode("vorn.test.Record", R"(records { key: "a" value { tag_name: "t" } })") +
                            Encode("vorn.test.Record", R"(flags { key: false value: 2 })") +
                            Encode("vorn.test.Record", R"(labels { key: 1 value: "y" })") +
                            Encode("vorn.test.Record", R"(flags { key: true value: 3 })");
  const Record r = FromBinary<Record>(input);
  // The later value replaces the earlier one whole instead of merging into it: "a" ends with just
  // its tagName, and late is gone. The flag true goes 1, then 3, and stays ahead of false. Flag
  // values are quoted because JSON writes 64-bit integers as strings.
  EXPECT_EQ(ToJson(r), R"({"records":{"a":{"tagName":"t"},"b":{}},"labels":{"1":"y"},"flags":{"true":"3","false":"2"}})");
  EXPECT_EQ(ToHex(ToBinary(r)), ToHex(Encode("vorn.test.Record", R"(records { key: "a" value { tag_name: "t" } })") +
                                      Encode("vorn.test.Record", R"(records { key: "b" value { } })") +
                                      Encode("vorn.test.Record", R"(labels { key: 1 value: "y" })") +
                                      Encode("vorn.test.Record", R"(flags { key: true value: 3 })") +
                                      Encode("vorn.test.Record", R"(flags { key: false value: 2 })")));
}

TEST(BinaryMaps, ManyEntriesWithRepeatedKeys) {
  // Beyond the small-map path: 40 keys, each written three times in rotation.
  std::string input;
  for (int round = 0; round < 3; ++round) {
    // The value encodes round and key, so key 7 gets 7, 107 and 207. The last round wins, which is
    // why 200 + k is expected below, while the order is that of the first round.
    for (int k = 0; k < 40; ++k) input += LengthField(14, LengthField(1, "k" + std::to_string(k)) + VarintField(2, static_cast<std::uint64_t>(round * 100 + k)));
  }
  const Record r = FromBinary<Record>(input);
  ASSERT_EQ(r.deprecated_counts_size(), 40);
  for (int k = 0; k < 40; ++k) {
    EXPECT_EQ(r.deprecated_counts(k).key(), "k" + std::to_string(k));
    EXPECT_EQ(r.deprecated_counts(k).value(), 200 + k);
  }
}

TEST(BinaryMaps, KeysCompareByValueNotByTheirBytes) {
  // -1 as an int32 key in ten bytes and in five; true as 1 and as 2.
  const std::string input = LengthField(8, VarintField(1, 0xFFFFFFFFFFFFFFFFull) + LengthField(2, "a")) +
                            LengthField(8, VarintField(1, 0xFFFFFFFFull) + LengthField(2, "b")) +
                            LengthField(10, VarintField(1, 1) + VarintField(2, 5)) + LengthField(10, VarintField(1, 2) + VarintField(2, 6));
  // An int32 key keeps the low 32 bits, so both spellings mean -1, and any nonzero varint is true
  // for a bool. Comparing raw bytes would leave two entries for each key.
  EXPECT_EQ(ToJson(FromBinary<Record>(input)), R"({"labels":{"-1":"b"},"flags":{"true":"6"}})");
}

TEST(BinaryMaps, AMessageReadTwiceJoinsItsMaps) {
  // `nested` (22) twice: the occurrences merge, so their maps meet in one message.
  const std::string entry = LengthField(14, LengthField(1, "a") + VarintField(2, 1));
  const std::string later = LengthField(14, LengthField(1, "a") + VarintField(2, 2));
  // Each occurrence has the key just once; the repeat arises only when the two are merged.
  // Repeated keys therefore have to be resolved in the joined message, not in each piece.
  EXPECT_EQ(ToJson(FromBinary<Record>(LengthField(22, entry) + LengthField(22, later))), R"({"nested":{"counts":{"a":2}}})");
  // Unknown fields of the occurrences join too, after the known ones.
  EXPECT_EQ(ToHex(ToBinary(FromBinary<Record>(LengthField(3, VarintField(100, 1)) + LengthField(3, VarintField(1, 2))))),
            ToHex(LengthField(3, VarintField(1, 2) + VarintField(100, 1))));
}

TEST(BinaryMaps, EntriesHoldExactlyAKeyAndAValue) {
  // Entries missing their key or value, or carrying more, are written as protobuf writes map
  // entries: key and value, both always.
  const std::pair<std::string, const char*> cases[] = {
      {LengthField(7, LengthField(1, "a")), R"(records { key: "a" value { } })"},
      {LengthField(7, LengthField(2, "")), R"(records { key: "" value { } })"},
      {LengthField(14, VarintField(2, 5)), R"(deprecated_counts { key: "" value: 5 })"},
      {LengthField(14, LengthField(1, "n")), R"(deprecated_counts { key: "n" value: 0 })"},
      {LengthField(14, LengthField(1, "n") + VarintField(3, 9) + VarintField(2, 1)), R"(deprecated_counts { key: "n" value: 1 })"},
      {LengthField(10, ""), R"(flags { key: false value: 0 })"},
  };
  for (const auto& [input, text] : cases) {
    // Protoc encodes the completed entry from text, so the expected bytes do not come from the
    // code under test. The extra field 3 in one entry is dropped, not kept as unknown.
    EXPECT_EQ(ToHex(ToBinary(FromBinary<Record>(input))), ToHex(Encode("vorn.test.Record", text))) << text;
  }
  Record fromJson;
  ASSERT_TRUE(ParseJson(R"({"counts":{"":0},"labels":{"0":""}})", fromJson).ok());
  // Labels (8) come before counts (14) though the JSON named counts first, and the zero key and
  // empty values are written out.
  EXPECT_EQ(ToHex(ToBinary(fromJson)),
            ToHex(Encode("vorn.test.Record", R"(labels { key: 0 value: "" })") +
                  Encode("vorn.test.Record", R"(deprecated_counts { key: "" value: 0 })")));
}

TEST(BinaryMaps, CanonicalizeCompletesEntriesBuiltInCode) {
  Record r;
  // Map fields are plain lists of entries in this generated code, so adders can leave repeated
  // keys and missing values behind. Canonicalize folds the two "a" entries into one and fills in 0
  // for the count and an empty message for the record.
  r.add_deprecated_counts()->set_key("a");
  r.add_deprecated_counts()->set_key("a");
  r.add_records()->set_key("b");
  Canonicalize(r);
  EXPECT_EQ(ToHex(ToBinary(r)), ToHex(Encode("vorn.test.Record", R"(records { key: "b" value { } })") +
                                      Encode("vorn.test.Record", R"(deprecated_counts { key: "a" value: 0 })")));
}

// ---------------------------------------------------------------------------------------------
// Presence, lists and determinism

TEST(BinaryForm, PresentDefaultsAreWrittenAsProtocWritesThem) {
  // Sets each field by hand to its zero value. A writer that skipped defaults would give no bytes,
  // which is right only for the untouched Scalars at the end.
  Scalars s;
  ASSERT_TRUE(ParseJson(R"({"i32":0,"i64":0,"u32":0,"u64":0,"s32":0,"s64":0,"fx32":0,"fx64":0,"sfx32":0,"sfx64":0,)"
                        R"("d":0,"f":0,"b":false,"s":"","by":"","e":0})",
                        s)
                  .ok());
  const std::string expected = Encode("vorn.test.Scalars",
                                      "i32: 0 i64: 0 u32: 0 u64: 0 s32: 0 s64: 0 fx32: 0 fx64: 0 sfx32: 0 sfx64: 0 "
                                      "d: 0 f: 0 b: false s: \"\" by: \"\" e: COLOR_NONE");
  EXPECT_EQ(ToHex(ToBinary(s)), ToHex(expected));
  // Guards the reference itself: protoc must really have written the zeros. Six bytes in hex with
  // five spaces make 17 characters.
  EXPECT_EQ(ToHex(expected).substr(0, 17), "08 00 10 00 18 00");
  EXPECT_EQ(ToBinary(Scalars()), "");
}

TEST(BinaryForm, ListsReadPackedOrNotAndAreWrittenPacked) {
  const std::string packed = LengthField(4, Varint(1) + Varint(300)) + LengthField(12, Varint(2) + Varint(9));
  // The two lists are interleaved on purpose, so elements must be gathered per field: 1 and 300
  // for number 4, 2 and 9 for number 12. Either input is then written in the packed form.
  const std::string unpacked = VarintField(4, 1) + VarintField(12, 2) + VarintField(4, 300) + VarintField(12, 9);
  for (const std::string& input : {packed, unpacked}) {
    const Record r = FromBinary<Record>(input);
    EXPECT_EQ(ToJson(r), R"({"numbers":[1,300],"palette":["GREEN",9]})");
    EXPECT_EQ(ToBinary(r), packed);
  }
}

TEST(BinaryForm, ProtocReadsWhatWeWriteAndWritesTheSameBytes) {
  // Mixes present defaults, such as an empty tagName and a zero late, with negative keys, an
  // undeclared colour and a negative zero.
  Record r;
  ASSERT_TRUE(ParseJson(R"({"baseUnit":"b","tagName":"","scalars":{"i64":"-5","d":-0.5,"f":2,"by":"AP8=","e":"RED"},)"
                        R"("numbers":[7,-1],"names":["x",""],"children":[{"late":0},{}],"records":{"k":{"text":"t"}},)"
                        R"("labels":{"-3":"m"},"colors":{"c":9},"flags":{"true":"-1"},"weights":{"5":0.25},)"
                        R"("samples":[1.5,-0],"counts":{"":1},"Shape":"S","nested":{"number":0},"late":-8})",
                        r)
                  .ok());
  const std::string ours = ToBinary(r);
  EXPECT_EQ(ours, ToBinary(r)) << "the same message always gives the same bytes";
  const ProtocResult text = Protoc().Decode(kLayerProto, "vorn.test.Record", ours);
  ASSERT_TRUE(text.ok) << text.errors;
  // Text format prints unknown fields by number and cannot read them back, so encoding the text
  // again makes sense only when there are none.
  ASSERT_FALSE(HasUnknownFields(text.output)) << "protoc reads every field by its name:\n" << text.output;
  // Each map holds one entry here, so protoc's own map order cannot differ from ours.
  EXPECT_EQ(ToHex(Encode("vorn.test.Record", text.output)), ToHex(ours));
  Record back;
  ASSERT_TRUE(ParseBinary(ours, back));
  EXPECT_TRUE(Equals(r, back));
}

// ---------------------------------------------------------------------------------------------
// Malformed input and merging

// Bytes protobuf does not parse, also where they sit in unknown fields.
std::vector<std::pair<const char*, std::string>> MalformedCases() {
  // Tag f0 01 is number 30 as a varint (30 * 8 = 240), so several faults sit in a field the schema
  // knows. The group case cuts the bytes down to the two of the start tag, and 12 05 61 promises
  // five bytes but holds one. The long varint has ten continuation bytes and a last one, where ten
  // bytes in total are the limit.
  return {
      {"tag without value", FromHex("f0 01")},
      {"truncated varint", FromHex("f0 01 ff")},
      {"length past the end", FromHex("12 05 61")},
      {"wire type 6", FromHex("0e 00")},
      {"wire type 7", FromHex("0f 00")},
      {"field number 0", FromHex("00 01")},
      {"group without end", GroupField(50, "").substr(0, 2)},
      {"group closed by another number", Tag(50, 3) + Tag(51, 4)},
      {"lone end of group", Tag(50, 4)},
      {"varint of 11 bytes", FromHex("f0 01 ff ff ff ff ff ff ff ff ff ff 01")},
      {"invalid UTF-8 in a string", LengthField(2, "\xff")},
      {"broken map entry", LengthField(7, FromHex("0a 05"))},
      {"broken nested message", LengthField(3, FromHex("08"))},
  };
}

TEST(BinaryErrors, MalformedInputFailsAndLeavesTheMessageCleared) {
  for (const auto& [what, bytes] : MalformedCases()) {
    Record r;
    // A value is set beforehand, so that leaving the message untouched would be noticed.
    // ParseBinary clears on failure, whereas MergeBinary keeps the earlier content.
    r.set_late(1);
    EXPECT_FALSE(ParseBinary(bytes, r)) << what;
    EXPECT_TRUE(Equals(r, Record())) << what;
  }
}

TEST(BinaryMerge, BytesMergeAsIfTheyFollowedTheMessage) {
  // Prepares one field of each kind that merges differently: a scalar, a packed list, a map entry,
  // an unknown field and a nested message.
  Record r = FromBinary<Record>(VarintField(30, 1) + LengthField(4, Varint(1)) + LengthField(7, LengthField(1, "a") + LengthField(2, VarintField(30, 1))) +
                    VarintField(100, 1) + LengthField(3, VarintField(1, 4)));
  const std::string more = LengthField(4, Varint(2)) + LengthField(7, LengthField(1, "c") + LengthField(2, "")) +
                           LengthField(7, LengthField(1, "a") + LengthField(2, LengthField(2, "t"))) + VarintField(101, 2) +
                           VarintField(100, 2) + VarintField(30, 3) + LengthField(3, VarintField(13, 1));
  ASSERT_TRUE(MergeBinary(more, r));
  // Late is replaced by 3, the list grows to 1 and 2, and scalars gains b beside its i32. The new
  // value for "a" replaces the old one in its first place, ahead of "c", so the late inside it is
  // gone.
  EXPECT_EQ(ToJson(r), R"({"scalars":{"i32":4,"b":true},"numbers":[1,2],"records":{"a":{"tagName":"t"},"c":{}},"late":3})");
  const std::string bytes = ToBinary(r);
  // The added bytes carry 101 before 100, but the message already held a 100, so the new 100 joins
  // it ahead of 101.
  const std::string unknown = VarintField(100, 1) + VarintField(100, 2) + VarintField(101, 2);
  // Keeps the subtraction below from wrapping around when the output is too short.
  ASSERT_GT(bytes.size(), unknown.size());
  EXPECT_EQ(ToHex(bytes.substr(bytes.size() - unknown.size())), ToHex(unknown)) << "unknown fields appended, in order";

  const std::string before = ToBinary(r);
  // Tag 30 with no value behind it fails, and the bytes before and after must match.
  EXPECT_FALSE(MergeBinary(FromHex("f0 01"), r));
  EXPECT_EQ(ToBinary(r), before) << "a failed merge changes nothing";
}

// The flag lets a caller skip searching the result for unknown fields: it may only be true when
// there is none anywhere in the tree.
TEST(BinaryMerge, TellsOnlyACleanResultHoldsNoUnknownField) {
  const std::string entry = LengthField(7, LengthField(1, "a") + LengthField(2, VarintField(30, 1)));
  // 300 count entries with distinct keys, and the same with the first key again at the end.
  std::string manyKeys;
  for (int k = 0; k < 300; ++k) manyKeys += LengthField(14, LengthField(1, "k" + std::to_string(k)) + VarintField(2, k));
  const std::string manyKeysOneAgain = manyKeys + LengthField(14, LengthField(1, "k0") + VarintField(2, 9));
  // 200 keys of the int map that all start in one slot of the scan's table of 512 (found with
  // the scan's own hash), each once, then the last again: a run of collisions is still told apart.
  std::string collidingKeys;
  std::string lastColliding;
  // Walks through the integers and keeps those whose combined hash has nine zero low bits, until
  // 200 are found. The expression and the mask 511 must follow the scan's table, or the keys no
  // longer share a slot and the case tests nothing special.
  for (std::uint64_t k = 0, found = 0; found < 200; ++k) {
    Detail::MapKey key;
    key.bits = k;
    if (((Detail::MapKeyHash{}(key) ^ std::size_t{8} * 0x9E3779B97F4A7C15ull) & 511) != 0) continue;
    lastColliding = LengthField(8, VarintField(1, k) + LengthField(2, "x"));
    collidingKeys += lastColliding;
    ++found;
  }
  // With intoEmpty false the target already holds late, and the flag must then be false even for
  // clean bytes. A false flag thus does not prove that an unknown field exists; a repeated map key
  // also gives false.
  struct Case {
    const char* what;
    std::string bytes;
    bool intoEmpty;
    bool expected;
  };
  const Case cases[] = {
      {"known fields, nested message and map entry", VarintField(30, 1) + LengthField(3, VarintField(1, 4)) + entry, true, true},
      {"nothing", "", true, true},
      {"unknown number at the top", VarintField(30, 1) + VarintField(100, 1), true, false},
      {"unknown number in a nested message", LengthField(3, VarintField(1, 4) + VarintField(100, 1)), true, false},
      {"unknown number in a map value", LengthField(7, LengthField(1, "a") + LengthField(2, VarintField(100, 1))), true, false},
      {"known number under another wire type", Fixed32Field(30, 1), true, false},
      {"a map key given twice", entry + entry, true, false},
      {"one key in two maps", entry + LengthField(14, LengthField(1, "a") + VarintField(2, 1)), true, true},
      {"one number as the key of two maps", LengthField(8, VarintField(1, 1) + LengthField(2, "x")) +
                                                LengthField(10, VarintField(1, 1) + VarintField(2, 1)), true, true},
      {"many keys, each once", manyKeys, true, true},
      {"many keys, the first again at the end", manyKeysOneAgain, true, false},
      {"colliding keys, each once", collidingKeys, true, true},
      {"colliding keys, the last again", collidingKeys + lastColliding, true, false},
      {"merged into a message that holds a field", VarintField(30, 1), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record r;
    if (!c.intoEmpty) r.set_late(2);
    // Starts at the opposite of the expected value, so a merge that never writes the flag fails.
    bool noUnknownFields = !c.expected;
    ASSERT_TRUE(MergeBinary(c.bytes, r, noUnknownFields));
    EXPECT_EQ(noUnknownFields, c.expected);
    Record plain;
    if (!c.intoEmpty) plain.set_late(2);
    ASSERT_TRUE(MergeBinary(c.bytes, plain));
    EXPECT_EQ(ToBinary(r), ToBinary(plain)) << "the flag changes nothing of the merge";
  }
  Record r;
  // Starts true, so the failed merge has to lower it itself.
  bool noUnknownFields = true;
  EXPECT_FALSE(MergeBinary(FromHex("f0 01"), r, noUnknownFields));
  EXPECT_FALSE(noUnknownFields);
}

// ---------------------------------------------------------------------------------------------
// Reading only what the schema knows

// The known fields read as the parse reads them, with every unknown field left out wherever it
// sits: what protobuf's parse followed by discarding the unknown fields gives.
TEST(BinaryKnown, UnknownFieldsAreLeftOutAtEveryDepth) {
  // Holds one unknown field of four wire types, with a long string and a group inside a group, so
  // that skipping must step over lengths and nesting correctly.
  const std::string unknown = VarintField(100, 1) + LengthField(101, std::string(300, 'x')) + Fixed64Field(102, 2) +
                              GroupField(103, VarintField(5, 1) + GroupField(6, VarintField(1, 1)));
  const std::pair<const char*, std::string> cases[] = {
      {"at the top", VarintField(30, 5) + unknown + LengthField(2, "t")},
      {"a known number in another wire type", Fixed32Field(30, 1) + LengthField(30, "xy") + VarintField(30, 7)},
      {"in a nested message", LengthField(3, VarintField(1, 4) + unknown) + LengthField(22, unknown + VarintField(30, 2))},
      {"in list elements", LengthField(6, unknown) + LengthField(6, VarintField(30, 1) + unknown)},
      {"in a map value", LengthField(7, LengthField(1, "a") + LengthField(2, unknown + VarintField(30, 1)))},
      {"in a map entry", LengthField(7, LengthField(1, "a") + unknown + LengthField(2, "")) +
                             LengthField(14, VarintField(3, 9) + LengthField(1, "n") + VarintField(2, 1))},
      {"deep down", LengthField(22, LengthField(22, LengthField(22, LengthField(6, unknown + LengthField(2, "d")))))},
      {"packed and unpacked lists", LengthField(4, Varint(1) + Varint(300)) + VarintField(4, 2) + unknown +
                                        LengthField(13, std::string(16, '\0'))},
      {"only unknown fields", unknown + unknown},
      {"nothing unknown", VarintField(30, 1) + LengthField(3, VarintField(1, 4)) + LengthField(7, LengthField(1, "a") + LengthField(2, ""))},
  };
  for (const auto& [what, bytes] : cases) {
    // The reference takes the longer way: a full parse, then protobuf's own removal of unknown
    // fields at every depth.
    Record expected = FromBinary<Record>(bytes);
    expected.DiscardUnknownFields();
    Record read;
    bool noUnknownFields = false;
    ASSERT_TRUE(MergeKnownBinary(bytes, read, noUnknownFields)) << what;
    EXPECT_EQ(ToHex(ToBinary(read)), ToHex(ToBinary(expected))) << what;
    EXPECT_TRUE(Equals(read, expected)) << what;
    // The flag describes the message that was built, not the input: it is true although most
    // inputs carry unknown fields, since none of those were kept.
    EXPECT_TRUE(noUnknownFields) << what;
  }
  // Merged into what the message holds, as MergeBinary merges.
  Record merged = FromBinary<Record>(VarintField(30, 1) + LengthField(4, Varint(1)));
  bool noUnknownFields = true;
  // The list continues from 1 to 1 and 2, late stays at 1, and the unknown 100 leaves no trace in
  // the bytes compared below.
  ASSERT_TRUE(MergeKnownBinary(LengthField(4, Varint(2)) + VarintField(100, 1) + LengthField(2, "t"), merged, noUnknownFields));
  EXPECT_EQ(ToJson(merged), R"({"tagName":"t","numbers":[1,2],"late":1})");
  EXPECT_EQ(ToBinary(merged), ToBinary(FromBinary<Record>(VarintField(30, 1) + LengthField(4, Varint(1) + Varint(2)) + LengthField(2, "t"))));
}

TEST(BinaryKnown, MalformedInputFailsAndLeavesTheMessageAsItWas) {
  for (const auto& [what, bytes] : MalformedCases()) {
    Record r;
    r.set_late(1);
    bool noUnknownFields = true;
    EXPECT_FALSE(MergeKnownBinary(bytes, r, noUnknownFields)) << what;
    EXPECT_FALSE(noUnknownFields) << what;
    // Late is still 1: unlike ParseBinary, a failed known-only merge does not clear the target.
    EXPECT_EQ(ToBinary(r), VarintField(30, 1)) << what;
  }
  // Broken inside an unknown field of a nested message, and groups nested past protobuf's limit.
  std::string deepGroup = VarintField(1, 1);
  // Wraps a varint in 101 groups, one more than protobuf's default nesting limit of 100.
  for (int i = 0; i < 101; ++i) deepGroup = GroupField(50, deepGroup);
  // In the first input a2 06 is the tag of 100 (100 * 8 + 2 = 802) and announces five bytes where
  // one is left. Being unknown does not excuse a field from being well formed.
  for (const std::string& bytes : {LengthField(3, LengthField(100, "") + FromHex("a2 06 05 61")), deepGroup}) {
    Record r;
    bool noUnknownFields = true;
    EXPECT_FALSE(MergeKnownBinary(bytes, r, noUnknownFields)) << ToHex(bytes.substr(0, 16));
    // The full parse must refuse the same bytes, so the two readers agree on what is malformed.
    EXPECT_FALSE(ParseBinary(bytes, r)) << ToHex(bytes.substr(0, 16));
  }
}

// The bound on messages is counted on the bytes, as protobuf would build them: each case's count
// is that of the parsed tree (messages inside unknown fields are not built, so not counted). At
// the bound the bytes read; one below it they are refused before anything changes.
TEST(BinaryKnown, MessagesAreCountedAndBoundedBeforeAnythingIsBuilt) {
  // Its contents would be children if number 101 were known; here they must not add to the count.
  const std::string unknownMessage = LengthField(101, LengthField(6, "") + LengthField(6, ""));
  const std::pair<const char*, std::string> cases[] = {
      {"none", VarintField(30, 1) + LengthField(4, Varint(1) + Varint(2))},
      {"nested and empty", LengthField(3, "") + LengthField(22, LengthField(22, LengthField(23, "")))},
      {"list elements", LengthField(6, "") + LengthField(6, LengthField(6, "") + unknownMessage) + LengthField(6, "")},
      {"map entries with messages", LengthField(7, LengthField(1, "a") + LengthField(2, LengthField(3, ""))) +
                                        LengthField(7, LengthField(1, "b") + LengthField(2, ""))},
      {"map entries with scalars", LengthField(14, LengthField(1, "n") + VarintField(2, 1)) + LengthField(8, VarintField(1, 2))},
      {"only in unknown fields", unknownMessage + LengthField(3, unknownMessage)},
  };
  for (const auto& [what, bytes] : cases) {
    Record built;
    ASSERT_TRUE(ParseBinary(bytes, built)) << what;
    // The expected count is taken from the tree that a full parse built, independently of the
    // count made on the bytes.
    const std::size_t expected = BuiltMessages(built);
    Record read;
    bool noUnknownFields = false;
    // Starts at a value that is not a result, so a count that is never written shows up.
    std::size_t messages = 99;
    ASSERT_TRUE(MergeKnownBinary(bytes, read, noUnknownFields, expected, messages)) << what;
    EXPECT_EQ(messages, expected) << what;
    // With no messages there is no lower bound to try, and expected - 1 would wrap around to a
    // huge one.
    if (expected == 0) continue;
    Record refused;
    refused.set_late(7);
    EXPECT_FALSE(MergeKnownBinary(bytes, refused, noUnknownFields, expected - 1, messages)) << what;
    EXPECT_EQ(messages, expected) << what << ": one past the bound";
    EXPECT_EQ(ToBinary(refused), VarintField(30, 7)) << what;
  }
  // A list of ten million empty elements stops at the bound, however long it goes on.
  std::string many;
  // Each element is just a tag and a zero length, so 20 million bytes ask for ten million
  // messages.
  for (int i = 0; i < 10'000'000; ++i) many += LengthField(6, "");
  Record r;
  bool noUnknownFields = false;
  std::size_t messages = 0;
  EXPECT_FALSE(MergeKnownBinary(many, r, noUnknownFields, 1000, messages));
  // Counting ends with the first message past the bound, at 1000 + 1, and the empty list below
  // shows that none were built.
  EXPECT_EQ(messages, 1001u);
  EXPECT_EQ(r.children_size(), 0);
}

TEST(BinaryCount, TopLevelFieldsAreCountedWithoutParsing) {
  const std::string entry = LengthField(7, LengthField(1, "a") + LengthField(2, ""));
  const std::string bytes = entry + entry + VarintField(30, 1) + LengthField(6, LengthField(7, LengthField(1, "inner"))) +
                            VarintField(100, 1) + LengthField(14, LengthField(1, "n")) + entry + VarintField(4, 1) +
                            LengthField(4, Varint(2) + Varint(3));
  std::vector<std::size_t> counts;
  ASSERT_TRUE(CountTopLevelFields(bytes, {7, 14, 4, 8, 100}, counts));
  // Entries nested in a child are not the top level's; a packed list counts once.
  EXPECT_EQ(counts, (std::vector<std::size_t>{3, 1, 2, 0, 1}));
  // Tag 3a is number 7 again, but its length 5 runs past the single byte left. The vector is
  // filled afresh, so the five earlier counts are gone and just the entry before the fault
  // remains.
  EXPECT_FALSE(CountTopLevelFields(entry + FromHex("3a 05 61"), {7}, counts));
  EXPECT_EQ(counts, std::vector<std::size_t>{1}) << "the counts met before the fault";
}

}  // namespace
}  // namespace VORN::Proto
