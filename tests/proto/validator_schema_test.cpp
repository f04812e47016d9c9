// Binary form of validator.proto (every validator kind), checked against protoc.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/ProtocTesting.h"
#include "tests/proto/UnitSchemaExamples.h"

namespace VORN::Test::UnitSchema {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ValidatorSchema, ExamplesSetEveryFieldOfTheFile) {
  // The kinds share one oneof, so no single message can set them all. The check therefore takes
  // the whole list and looks for fields that none of its messages sets. The list is a named local
  // because Pointers refers into it.
  const std::vector<Pb::Validator> kinds = AllValidatorKinds();
  EXPECT_THAT(UnsetFields(Pb::Validator::descriptor()->file(), Pointers(kinds)), IsEmpty());
}

TEST(ValidatorSchema, ProtocReadsEveryFieldWeWrite) {
  for (const auto& kind : AllValidatorKinds()) ExpectProtocRoundTrip(kind);
}

// Field number order: the deprecated filters after the newer fields, the formula (101) and the
// comment (3000) after the kinds.
TEST(ValidatorSchema, WriterEmitsFieldsInNumberOrder) {
  const std::vector<Pb::Validator> kinds = AllValidatorKinds();
  // Here 1 is negate, 2 the kind itself and 3000 the comment.
  EXPECT_THAT(FieldNumbers(kinds[0].SerializeAsString()), ElementsAre(1, 2, 3000));
  // The doubled 6 is a repeated field with two entries, each written with its own tag.
  EXPECT_THAT(FieldNumbers(kinds[0].unit_within_range().SerializeAsString()),
              ElementsAre(1, 2, 3, 4, 5, 6, 6, 1003));
  EXPECT_THAT(FieldNumbers(kinds[1].nearby_unit_health().SerializeAsString()),
              ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 1006));
  // This needs the formula to stay the last entry of AllValidatorKinds. Its tag is 101 * 8 + 2 =
  // 810, which as a varint is aa 06.
  const std::string formula = kinds.back().SerializeAsString();
  EXPECT_EQ(ToHex(formula.substr(0, 2)), "aa 06");
  EXPECT_THAT(FieldNumbers(formula), ElementsAre(101, 3000));
}

TEST(ValidatorSchema, PresentDefaultsAreWritten) {
  struct Case {
    const char* text;
    const char* hex;
  };
  // Each hex string is tag, then length or value. In "2a 04 0a 02 08 00", field 5 holds four
  // bytes, in which field 1 holds two bytes, in which field 1 is the varint 0. The comment's tag,
  // 3000 * 8 + 2 = 24002, takes three bytes: c2 bb 01.
  const Case cases[] = {
      {"", ""},
      {"negate: false", "08 00"},
      {"comment: \"\"", "c2 bb 01 00"},
      {"wave_started {}", "62 00"},
      {"effect_critical_hit {}", "7a 00"},
      {"unit_type { which_unit: NONE }", "4a 02 10 00"},
      {"troop_amount { amount_range { min: 0 } }", "2a 04 0a 02 08 00"},
      {"expression {}", "aa 06 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHex(BytesFromText<Pb::Validator>(c.text)), c.hex) << c.text;
}

TEST(ValidatorSchema, UnknownEnumNumbersSurvive) {
  // Each hex string is one tag byte and a one-byte varint: 18 is field 3 as a varint, and 07 the
  // number that has to come back.
  ExpectEnumNumberSurvives(Pb::Validator::HealthValue::default_instance(), "value_type", "18 07", 7);
  ExpectEnumNumberSurvives(Pb::Validator::Combine::default_instance(), "operation", "08 05", 5);
  ExpectEnumNumberSurvives(Pb::Validator::UnitStats::default_instance(), "air", "10 03", 3);
  ExpectEnumNumberSurvives(Pb::Validator::UnitFilter::default_instance(), "validate_unit_filter", "08 04", 4);
  ExpectEnumNumberSurvives(Pb::Validator::LocationIsLane::default_instance(), "target", "08 0a", 10);
}

// The kind is one real oneof: a later kind replaces an earlier one, the same kind merges.
TEST(ValidatorSchema, KindOneofOnTheWireAndThroughSetters) {
  const auto validator = BytesFromText<Pb::Validator>;
  Pb::Validator read;
  // Parsing two serialized messages joined end to end acts as a merge of the second into the
  // first. The negate flag lies outside the oneof, so it outlives the change of kind.
  ASSERT_TRUE(read.ParseFromString(validator("negate: true unit_within_range { range: 2 }") +
                                   validator("combine { validator_list: \"C\" }")));
  EXPECT_EQ(read.oneof_validator_type_case(), Pb::Validator::kCombine);
  EXPECT_TRUE(read.negate());
  // ParseFromString clears the message first, so nothing from the previous read leaks in. The
  // second combine sets no operation, hence OR stays while the list grows.
  ASSERT_TRUE(read.ParseFromString(validator("combine { operation: OR validator_list: \"A\" validator_list: \"B\" }") +
                                   validator("combine { validator_list: \"C\" }")));
  EXPECT_EQ(read.combine().operation(), Pb::Validator::Combine::OR);
  EXPECT_THAT(read.combine().validator_list(), ElementsAre("A", "B", "C"));

  Pb::Validator set = FromText<Pb::Validator>("unit_within_range { range: 2 }");
  // Asking for the mutable message is enough to switch the kind, even with no field set in it.
  set.mutable_combine();
  EXPECT_EQ(set.oneof_validator_type_case(), Pb::Validator::kCombine);
  EXPECT_FALSE(set.has_unit_within_range());
  // A null pointer clears the oneof rather than leaving an empty combine behind.
  set.set_allocated_combine(nullptr);
  EXPECT_EQ(set.oneof_validator_type_case(), Pb::Validator::ONEOF_VALIDATOR_TYPE_NOT_SET);
}

}  // namespace
}  // namespace VORN::Test::UnitSchema
