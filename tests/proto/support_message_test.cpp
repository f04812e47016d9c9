// Merge, equality and hashing of the support layer, on the test-only schema.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Maps.h"
#include "proto/support/Message.h"
#include "tests/proto/SchemaJsonTesting.h"
#include "vorn_test/layer.pb.h"

namespace VORN::Proto {
namespace {

using Test::Fixed64Field;
using Test::FromBinary;
using Test::FromJson;
using Test::VarintField;
using vorn::test::Loose;
using vorn::test::Record;
using vorn::test::Scalars;

// ---------------------------------------------------------------------------------------------
// Merge

TEST(Merge, PresentFieldsOfTheSourceWin) {
  // Each row merges `from` into `into`. The outcome is compared as text, so `result` has to be
  // spelled just as ToJson prints it: no spaces, and fields in its order. In the second row,
  // `tagName` therefore comes before `late` although the target listed `late` first.
  const struct {
    const char* into;
    const char* from;
    const char* result;
  } cases[] = {
      // Present singular fields replace, defaults included; absent ones leave the target.
      {R"({"late":5})", R"({"late":0})", R"({"late":0})"},
      {R"({"late":5,"tagName":"x"})", R"({"tagName":""})", R"({"tagName":"","late":5})"},
      {R"({"late":5})", "{}", R"({"late":5})"},
      // Messages merge field by field, created when absent.
      {"{}", R"({"scalars":{}})", R"({"scalars":{}})"},
      {R"({"scalars":{"i32":1,"s":"a"}})", R"({"scalars":{"s":"b","b":false}})", R"({"scalars":{"i32":1,"b":false,"s":"b"}})"},
      // A choice: the same message member merges, another member replaces the selection.
      {R"({"nested":{"late":1}})", R"({"nested":{"tagName":"t"}})", R"({"nested":{"tagName":"t","late":1}})"},
      {R"({"nested":{"late":1}})", R"({"number":0})", R"({"number":0})"},
      {R"({"number":3})", R"({"leaf":{}})", R"({"leaf":{}})"},
      {R"({"leaf":{"i32":1}})", R"({"nested":{}})", R"({"nested":{}})"},
      {R"({"number":3})", R"({"late":1})", R"({"number":3,"late":1})"},
      // Lists append.
      {R"({"numbers":[1],"children":[{"late":1}]})", R"({"numbers":[1,2],"children":[{}]})",
       R"({"numbers":[1,1,2],"children":[{"late":1},{}]})"},
      // Maps put by key: an equal key's value is replaced whole and keeps its place.
      {R"({"records":{"a":{"late":1,"tagName":"x"},"b":{}}})", R"({"records":{"c":{"late":3},"a":{"late":2}}})",
       R"({"records":{"a":{"late":2},"b":{},"c":{"late":3}}})"},
      {R"({"counts":{"a":1,"b":2}})", R"({"counts":{"b":0,"c":3}})", R"({"counts":{"a":1,"b":0,"c":3}})"},
      {R"({"nested":{"records":{"x":{}}}})", R"({"nested":{"records":{"y":{},"x":{"late":1}}}})",
       R"({"nested":{"records":{"x":{"late":1},"y":{}}}})"},
  };
  for (const auto& c : cases) {
    // The source is parsed once and shared by the merges below, while the target is parsed afresh
    // for each, because a merge changes its target and lists would otherwise grow with every pass.
    const Record from = FromJson<Record>(c.from);
    Record viaMessage = FromJson<Record>(c.into);
    Merge(viaMessage, from);
    // This check ties `viaMessage` to the literal in the table. The other two results are only
    // compared with `viaMessage`, so when this fails, look here first.
    EXPECT_EQ(ToJson(viaMessage), c.result) << c.into << " + " << c.from;
    // The three ways of merging agree.
    Record viaJson = FromJson<Record>(c.into);
    // MergeJson reads the source text directly, without going through `from`. A failed ASSERT
    // leaves the test, so later rows are then not run.
    ASSERT_TRUE(MergeJson(c.from, viaJson).ok());
    EXPECT_TRUE(Equals(viaJson, viaMessage)) << ToJson(viaJson);
    Record viaBytes = FromJson<Record>(c.into);
    ASSERT_TRUE(MergeBinary(ToBinary(from), viaBytes));
    EXPECT_TRUE(Equals(viaBytes, viaMessage)) << ToJson(viaBytes);
  }
}

// Without presence, a zero `count` in the source cannot be told from one never set, so it must not
// overwrite the target. Here `from` has `count` 0 and `label` "x": the 5 survives and only the
// label is taken over.
TEST(Merge, FieldsWithoutPresenceMergeOnlyWhenTheyDifferFromTheirDefault) {
  Loose into;
  into.set_count(5);
  Loose from;
  from.set_label("x");
  Merge(into, from);
  EXPECT_EQ(into.count(), 5);
  EXPECT_EQ(into.label(), "x");
}

TEST(Merge, UnknownFieldsAreAppendedInCanonicalOrder) {
  // Record has messages (merged field by field); Scalars only scalars (merged by protobuf's own
  // merge): both keep the order.
  const std::string unknownInto = VarintField(100, 1) + VarintField(101, 1);
  // Number 101 stands before 100 here, so simply appending these bytes would give 100, 101, 101,
  // 100, 102 and not match.
  const std::string unknownFrom = VarintField(101, 2) + VarintField(100, 2) + VarintField(102, 1);
  // Fields are sorted by number, and within one number the target's come before the source's: 100
  // holds 1 then 2, 101 holds 1 then 2, and 102 comes last.
  const std::string expected = VarintField(100, 1) + VarintField(100, 2) + VarintField(101, 1) + VarintField(101, 2) + VarintField(102, 1);
  Record record = FromBinary<Record>(unknownInto);
  Merge(record, FromBinary<Record>(unknownFrom));
  EXPECT_EQ(ToBinary(record), expected);
  Scalars scalars = FromBinary<Scalars>(unknownInto);
  Merge(scalars, FromBinary<Scalars>(unknownFrom));
  EXPECT_EQ(ToBinary(scalars), expected);
}

TEST(Merge, IntoItself) {
  Record r = FromJson<Record>(R"({"numbers":[1,2],"records":{"a":{}},"nested":{"numbers":[3]}})");
  // Source and target are one object, so the merge must not keep reading elements it has just
  // appended. Each list doubles exactly once, also inside `nested`, while the map keeps its single
  // entry because "a" meets its own key.
  Merge(r, r);
  EXPECT_EQ(ToJson(r), R"({"numbers":[1,2,1,2],"records":{"a":{}},"nested":{"numbers":[3,3]}})");
}

TEST(Merge, MessagesOfDifferentTypesAreRefused) {
  Record r;
  // Both arguments are accepted at compile time, so the mismatch only shows at run time, as an
  // exception.
  EXPECT_THROW(Merge(r, Scalars()), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------
// Equality and hash

TEST(Equality, ComparesValuesPresenceMapsAsMapsAndListsInOrder) {
  // Presence counts, so an absent `late` differs from a `late` of 0. Floating-point values differ
  // when only the sign of zero does, yet NaN equals NaN. Reordering entries matters for lists but
  // not for maps.
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"{}", "{}", true},
      {"{}", R"({"late":0})", false},
      {R"({"late":0})", R"({"late":0})", true},
      {"{}", R"({"scalars":{}})", false},
      {R"({"number":0})", "{}", false},
      {R"({"number":0})", R"({"text":""})", false},
      {R"({"tagName":"a"})", R"({"tagName":"A"})", false},
      {R"({"scalars":{"d":-0.0}})", R"({"scalars":{"d":0}})", false},
      {R"({"scalars":{"f":-0.0}})", R"({"scalars":{"f":0}})", false},
      {R"({"scalars":{"d":"NaN"}})", R"({"scalars":{"d":"NaN"}})", true},
      {R"({"scalars":{"e":7}})", R"({"scalars":{"e":7}})", true},
      {R"({"records":{"a":{},"b":{"late":1}}})", R"({"records":{"b":{"late":1},"a":{}}})", true},
      {R"({"records":{"a":{}}})", R"({"records":{"a":{"late":0}}})", false},
      {R"({"records":{"a":{}}})", R"({"records":{"b":{}}})", false},
      {R"({"counts":{"a":1,"b":2}})", R"({"counts":{"b":2,"a":1}})", true},
      {R"({"counts":{"a":1}})", R"({"counts":{"a":1,"b":2}})", false},
      {R"({"counts":{"a":1}})", "{}", false},
      {R"({"numbers":[1,2]})", R"({"numbers":[2,1]})", false},
      {R"({"numbers":[1,2]})", R"({"numbers":[1,2]})", true},
      {R"({"children":[{},{}]})", R"({"children":[{}]})", false},
      {R"({"samples":[0]})", R"({"samples":[-0]})", false},
  };
  for (const auto& c : cases) {
    const Record a = FromJson<Record>(c.a);
    const Record b = FromJson<Record>(c.b);
    EXPECT_EQ(Equals(a, b), c.equal) << c.a << " vs " << c.b;
    // The swapped call catches a comparison that walks only one side: every entry of {"a":1} is
    // found in {"a":1,"b":2}, but not the other way round.
    EXPECT_EQ(Equals(b, a), c.equal) << c.b << " vs " << c.a;
    if (c.equal) {
      EXPECT_EQ(Hash(a), Hash(b)) << c.a;
    } else {
      // This asks more than a hash has to promise, since unequal messages may collide. A new row
      // could fail here even though Equals is right.
      EXPECT_NE(Hash(a), Hash(b)) << c.a << " vs " << c.b;
    }
  }
}

TEST(Equality, DoublesCompareByBitPattern) {
  const double quiet = std::numeric_limits<double>::quiet_NaN();
  // Setting the lowest bit changes the NaN's payload but leaves it a NaN, giving two NaNs with
  // different bits.
  const double payload = std::bit_cast<double>(std::bit_cast<std::uint64_t>(quiet) | 1);
  Scalars a;
  Scalars b;
  a.set_d(quiet);
  b.set_d(quiet);
  // Comparing with == would fail here, as a NaN is never equal to itself.
  EXPECT_TRUE(Equals(a, b));
  EXPECT_EQ(Hash(a), Hash(b));
  b.set_d(payload);
  EXPECT_FALSE(Equals(a, b));
}

TEST(Equality, UnknownFieldsCompareByNumberAndInOrderWithinANumber) {
  const std::string a1 = VarintField(100, 1), a2 = VarintField(101, 2);
  // The third row has the same number and the same value 1 on both sides, but in different wire
  // types, which is enough to make them differ.
  const struct {
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {a1 + a2, a2 + a1, true},  // numbers in another order
      {VarintField(100, 1) + VarintField(100, 2), VarintField(100, 2) + VarintField(100, 1), false},
      {VarintField(100, 1), Fixed64Field(100, 1), false},
      {VarintField(100, 1), "", false},
      {VarintField(100, 1), VarintField(100, 1), true},
  };
  for (const auto& c : cases) {
    Record a;
    Record b;
    // Held as read, without reordering, to compare the unknown fields exactly as given.
    ASSERT_TRUE(a.ParseFromString(c.a));
    ASSERT_TRUE(b.ParseFromString(c.b));
    EXPECT_EQ(Equals(a, b), c.equal);
    if (c.equal) {
      // In the first row the two messages hold their fields in different orders, so the hash must
      // not depend on the order between numbers.
      EXPECT_EQ(Hash(a), Hash(b));
    }
  }
}

TEST(Equality, AMapEntryWithoutValueEqualsOneWithAnEmptyValue) {
  Record a;
  a.add_records()->set_key("k");
  Record b;
  auto* entry = b.add_records();
  entry->set_key("k");
  // This makes the value present but empty, whereas the entry in `a` has none. Outside map entries
  // such a difference counts: {} and {"scalars":{}} are unequal above.
  entry->mutable_value();
  EXPECT_TRUE(Equals(a, b));
  EXPECT_EQ(Hash(a), Hash(b));
}

// Both messages are empty, so only their types tell them apart. Equals answers false where Merge
// throws.
TEST(Equality, MessagesOfDifferentTypesDiffer) { EXPECT_FALSE(Equals(Record(), Scalars())); }

TEST(MapFields, AreRecognisedByTheirEntryMessages) {
  const auto* record = Record::descriptor();
  for (const char* name : {"records", "labels", "colors", "flags", "weights", "deprecated_counts"}) {
    EXPECT_TRUE(IsMapField(record->FindFieldByName(name))) << name;
  }
  // Names must match the schema exactly: FindFieldByName gives null for an unknown one, and
  // IsMapField answers false for null, so a misspelt name would pass unnoticed in this list.
  for (const char* name : {"children", "numbers", "names", "palette", "scalars", "nested"}) {
    EXPECT_FALSE(IsMapField(record->FindFieldByName(name))) << name;
  }
  EXPECT_FALSE(IsMapField(vorn::test::NotAMap::descriptor()->FindFieldByName("items")));
  EXPECT_FALSE(IsMapField(nullptr));
}

TEST(MapFields, LookupHelpersKeepOneEntryPerKeyInInsertionOrder) {
  Record r = FromJson<Record>(R"({"records":{"a":{"late":1},"b":{}},"labels":{"5":"x"}})");
  // An ASSERT, because the next line dereferences the result.
  ASSERT_NE(FindEntry(r.records(), "a"), nullptr);
  EXPECT_EQ(FindEntry(r.records(), "a")->value().late(), 1);
  EXPECT_EQ(FindEntry(r.records(), "z"), nullptr);
  // The key is the integer 5, though JSON writes it as "5" because object keys there are strings.
  EXPECT_EQ(FindEntry(r.labels(), 5)->value(), "x");
  // PutEntry returns the entry for the key, adding one only if none exists. Here "a" goes from 1
  // to 2 and stays ahead of "b".
  PutEntry(*r.mutable_records(), "a").mutable_value()->set_late(2);  // in place
  PutEntry(*r.mutable_records(), "c").mutable_value();               // appended
  EXPECT_EQ(ToJson(r), R"({"records":{"a":{"late":2},"b":{},"c":{}},"labels":{"5":"x"}})");
  // The result is the number of entries removed, so erasing the same key again gives 0. The
  // remaining entries keep their order.
  EXPECT_EQ(EraseEntry(*r.mutable_records(), "b"), 1);
  EXPECT_EQ(EraseEntry(*r.mutable_records(), "b"), 0);
  EXPECT_EQ(ToJson(r), R"({"records":{"a":{"late":2},"c":{}},"labels":{"5":"x"}})");
}

}  // namespace
}  // namespace VORN::Proto
