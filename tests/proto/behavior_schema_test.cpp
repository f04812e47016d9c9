// Binary form of behavior.proto (behaviours, modifier blocks, damage and death responses),
// checked against protoc.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/ProtocTesting.h"
#include "tests/proto/UnitSchemaExamples.h"

namespace VORN::Test::UnitSchema {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(BehaviorSchema, ExampleSetsEveryFieldOfTheFile) {
  const Pb::Behavior full = FullBehavior();
  // Behavior's descriptor serves only to reach the file. A field added to the schema has to be set
  // in FullBehavior as well, which also feeds the protoc round trip below.
  EXPECT_THAT(UnsetFields(Pb::Behavior::descriptor()->file(), {&full}), IsEmpty());
}

TEST(BehaviorSchema, ProtocReadsEveryFieldWeWrite) { ExpectProtocRoundTrip(FullBehavior()); }

// Field number order, not declaration order: stacks_removed_on_expire (101) after locked (100),
// heal_modifier (26) between 25 and 27, the family lists (101, 102) after everything else.
TEST(BehaviorSchema, WriterEmitsFieldsInNumberOrder) {
  const Pb::Behavior full = FullBehavior();
  // A repeated message field writes one tag per element, so a number listed twice stands for two
  // elements in the example; 33 is behavior_tag_array. Changing the element counts in FullBehavior
  // changes these lists.
  EXPECT_THAT(FieldNumbers(full.SerializeAsString()),
              ElementsAre(1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 23, 31, 32, 33,
                          33, 40, 100, 101, 1000, 2000, 3000));
  EXPECT_THAT(FieldNumbers(full.modifiers().SerializeAsString()),
              ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 21, 22, 23, 24, 25, 26, 27, 31, 32, 41, 42, 43, 44, 51, 52,
                          53, 54, 61, 62, 63, 64, 65, 66, 71, 72, 73, 101, 102));
  EXPECT_THAT(FieldNumbers(full.modifiers().flags().SerializeAsString()),
              ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
  EXPECT_THAT(FieldNumbers(full.damage_response().SerializeAsString()),
              ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
}

TEST(BehaviorSchema, PresentDefaultsAreWritten) {
  struct Case {
    const char* text;
    const char* hex;
  };
  // Each tag is the field number times 8 plus the wire type, as a varint: 88 01 is 136, field 17
  // with type 0. In the max_health_modifier case, aa 01 is field 21 and 0b its length of 11: 12 09
  // opens field 2 with 9 bytes, which are tag 09 and eight zero bytes of a double.
  const Case cases[] = {
      {"periodic_effect_count: 0", "88 01 00"},
      {"damage_response {}", "fa 01 00"},
      {"locked: false", "a0 06 00"},
      {"alignment: MIXED", "10 03"},
      {"behavior_tag_array { count: 0 }", "8a 02 02 10 00"},
      {"modifiers { max_health_modifier { scaled: 0 } }", "aa 01 0b 12 09 09 00 00 00 00 00 00 00 00"},
      {"modifiers { flags { stealth: false } }", "aa 01 04 0a 02 10 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHex(BytesFromText<Pb::Behavior>(c.text)), c.hex) << c.text;
}

TEST(BehaviorSchema, UnknownEnumNumbersSurvive) {
  // The bytes are a tag and a value: 10 is field 2 as a varint, 18 in the next lines is field 3.
  // The last argument repeats the value in decimal, so 0d goes with 13.
  ExpectEnumNumberSurvives(Pb::Behavior::default_instance(), "alignment", "10 07", 7);
  ExpectEnumNumberSurvives(Pb::DamageResponse::default_instance(), "location", "18 07", 7);
  ExpectEnumNumberSurvives(Pb::DeathResponse::default_instance(), "target_type", "18 09", 9);
  ExpectEnumNumberSurvives(Pb::Behavior::UnitModifier::default_instance(), "target_behavior_type", "10 0d", 13);
}

TEST(BehaviorSchema, RepeatedOccurrencesOnTheWire) {
  const auto behavior = BytesFromText<Pb::Behavior>;
  Pb::Behavior read;
  // Parsing two serialized messages joined end to end acts as a merge: a singular submessage that
  // occurs twice is combined field by field, and repeated fields append.
  ASSERT_TRUE(read.ParseFromString(
      behavior("unit_modifier { ownership: SOURCE_UNIT } behavior_tag_array { name: \"a\" count: 1 }"
               " modifiers { max_health_modifier { additive_factor: 0.25 } disabled_weapons: \"A\" }") +
      behavior("unit_modifier { target_behavior_type: TD_HERO } behavior_tag_array { name: \"a\" count: 2 }"
               " modifiers { max_health_modifier { scaled: 50 } disabled_weapons: \"B\" }")));
  EXPECT_EQ(read.unit_modifier().ownership(), Pb::EffectUnitTarget::SOURCE_UNIT);
  EXPECT_EQ(read.unit_modifier().target_behavior_type(), Pb::BehaviorComponent::TD_HERO);
  ASSERT_EQ(read.behavior_tag_array_size(), 2);  // items of one name are not combined
  // The two occurrences set different fields of max_health_modifier, so both values must survive.
  // Had the second replaced the first, additive_factor would read 0.
  EXPECT_EQ(read.modifiers().max_health_modifier().additive_factor(), 0.25);
  EXPECT_EQ(read.modifiers().max_health_modifier().scaled(), 50.0);
  EXPECT_THAT(read.modifiers().disabled_weapons(), ElementsAre("A", "B"));
}

}  // namespace
}  // namespace VORN::Test::UnitSchema
