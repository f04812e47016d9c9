// Binary form of ability.proto, checked against protoc.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/ProtocTesting.h"
#include "tests/proto/UnitSchemaExamples.h"

namespace VORN::Test::UnitSchema {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(AbilitySchema, ExampleSetsEveryFieldOfTheFile) {
  // A field added to ability.proto must also be set in FullAbility, or it shows up here as unset.
  const Pb::Ability full = FullAbility();
  EXPECT_THAT(UnsetFields(Pb::Ability::descriptor()->file(), {&full}), IsEmpty());
}

TEST(AbilitySchema, ProtocReadsEveryFieldWeWrite) { ExpectProtocRoundTrip(FullAbility()); }

// Field number order, not declaration order: 203 and 204 before 205, 207 after 206, and the
// header fields with deprecated_show (1009) last.
TEST(AbilitySchema, WriterEmitsFieldsInNumberOrder) {
  const Pb::Ability full = FullAbility();
  // 12 and 27 stand twice because an unpacked repeated field writes one tag per element. Adding an
  // element to the example therefore changes this list.
  EXPECT_THAT(FieldNumbers(full.SerializeAsString()),
              ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 13, 14, 15, 21, 22, 23, 24, 25, 26, 27, 27, 28, 29,
                          30, 31, 41, 42, 43, 101, 102, 201, 202, 203, 204, 205, 206, 207, 301, 302, 401, 402, 501, 502,
                          1000, 1009, 2000, 3000));
  EXPECT_THAT(FieldNumbers(full.stats().SerializeAsString()), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
  EXPECT_THAT(FieldNumbers(full.cost().SerializeAsString()), ElementsAre(1, 2, 3));
}

TEST(AbilitySchema, PresentDefaultsAreWritten) {
  struct Case {
    const char* text;
    const char* hex;
  };
  // A tag is the field number times 8 plus the wire type. 32 is 6 * 8 + 2, so stats is field 6;
  // its two bytes are 28, which is field 5 as a varint, and the 0. Two-byte tags carry seven bits
  // each, low bits first: 88 3f is 8 + 63 * 128 = 8072, field 1009.
  const Case cases[] = {
      // parent first (tag byte 10), comment last (tag bytes 194 187 1)
      {"comment: \"c\" parent: \"p\"", "0a 01 70 c2 bb 01 01 63"},
      {"stats { max_charge: 0 }", "32 02 28 00"},
      {"deprecated_show: false", "88 3f 00"},
      {"deprecated_ui_button_position: UI_BUTTON_POSITION_TYPE_UNKNOWN", "b0 06 00"},
      {"command_card_index: 0", "c8 0c 00"},
      {"cost {}", "4a 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHex(BytesFromText<Pb::Ability>(c.text)), c.hex) << c.text;
}

TEST(AbilitySchema, UnknownEnumNumbersSurvive) {
  // 10 is field 2 as a varint, and 07 is the number that has to come through unchanged.
  ExpectEnumNumberSurvives(Pb::Ability::default_instance(), "ability_type", "10 07", 7);
  ExpectEnumNumberSurvives(Pb::Ability::default_instance(), "cast_type", "18 03", 3);
  ExpectEnumNumberSurvives(Pb::Ability::default_instance(), "deprecated_ui_button_image", "a8 06 0d", 13);
}

TEST(AbilitySchema, RepeatedOccurrencesOnTheWire) {
  const auto ability = BytesFromText<Pb::Ability>;
  Pb::Ability read;
  // Parsing two serialized messages joined end to end acts like merging the second into the first:
  // lists grow, single values take the last one, and submessages combine.
  ASSERT_TRUE(read.ParseFromString(ability("Validators: \"A\" stats { range: 4 max_charge: 2 } cost { gold: 5 }") +
                                   ability("Validators: \"B\" stats { cooldown: 3 } cost { gold: 0 }")));
  EXPECT_THAT(read.validators(), ElementsAre("A", "B"));
  EXPECT_EQ(read.stats().range(), 4.0);
  EXPECT_EQ(read.stats().max_charge(), 2);
  EXPECT_EQ(read.stats().cooldown(), 3.0);
  EXPECT_EQ(read.cost().gold(), 0);
  // gold() returns 0 for an unset field too; the oneof case shows that the second message's 0
  // really replaced the 5.
  EXPECT_EQ(read.cost().dummy_oneof_for_gold_case(), Pb::AbilityCost::kGold);
}

}  // namespace
}  // namespace VORN::Test::UnitSchema
