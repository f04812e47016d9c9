// Binary form of unit.proto (unit types, components, AI settings), checked against protoc,
// plus the import order of the six unit-related schema files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/ProtocTesting.h"
#include "tests/proto/UnitSchemaExamples.h"

namespace VORN::Test::UnitSchema {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST(UnitSchema, ExamplesSetEveryFieldOfTheFile) {
  const Pb::Unit full = FullUnit();
  const std::vector<Pb::Unit> variants = UnitVariants();
  // The vector holds plain pointers, so full and variants must outlive it.
  std::vector<const google::protobuf::Message*> examples = Pointers(variants);
  examples.push_back(&full);
  // The check covers the examples together: a field passes when at least one of them sets it. A
  // field added to unit.proto therefore fails here until an example fills it.
  EXPECT_THAT(UnsetFields(Pb::Unit::descriptor()->file(), examples), IsEmpty());
}

TEST(UnitSchema, ProtocReadsEveryFieldWeWrite) {
  ExpectProtocRoundTrip(FullUnit());
  for (const auto& variant : UnitVariants()) ExpectProtocRoundTrip(variant);
}

TEST(UnitSchema, BinaryRoundTripKeepsPresenceOfDefaults) {
  const Pb::Unit full = FullUnit();
  Pb::Unit read;
  ASSERT_TRUE(read.ParseFromString(full.SerializeAsString()));
  // Comparing bytes is stricter than comparing values, since a present default that was lost on
  // the way would shorten the output.
  EXPECT_EQ(read.SerializeAsString(), full.SerializeAsString());
  // Fields that hold their defaults in the example are still present after the trip.
  EXPECT_EQ(read.dummy_oneof_for_hide_unit_status_bar_case(), Pb::Unit::kHideUnitStatusBar);
  EXPECT_EQ(read.components().shield().dummy_oneof_for_start_shield_case(), Pb::ShieldComponent::kStartShield);
  EXPECT_EQ(read.components().unit_stats().dummy_oneof_for_air_case(), Pb::UnitStatsComponent::kAir);
  EXPECT_EQ(read.components().rally_point().offset().dummy_oneof_for_y_case(), Pb::RallyPointComponent::Offset::kY);
  EXPECT_EQ(read.components().behavior().oneof_behavior_type_case(), Pb::BehaviorComponent::kTdTypes);
  EXPECT_EQ(read.mini_map_config().mini_map_ui_type_case(), Pb::Unit::MiniMapConfig::kSprite);
}

TEST(UnitSchema, WriterEmitsFieldsInNumberOrder) {
  const Pb::Unit full = FullUnit();
  // The numbers are listed as they occur in the bytes, so ElementsAre checks the order as well as
  // the set.
  EXPECT_THAT(FieldNumbers(full.SerializeAsString()),
              ElementsAre(1, 2, 3, 4, 5, 6, 11, 12, 21, 22, 31, 32, 33, 34, 101, 102, 103, 1000, 2000, 3000));
  EXPECT_THAT(FieldNumbers(full.components().SerializeAsString()), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
  // Of a real oneof only the chosen member appears. The full unit picks the sprite, so 102 is
  // there and the circle's 101 is not.
  EXPECT_THAT(FieldNumbers(full.mini_map_config().SerializeAsString()), ElementsAre(1, 2, 3, 102));
  EXPECT_THAT(FieldNumbers(full.components().behavior().SerializeAsString()), ElementsAre(1, 101));
}

// A present field that holds its type's default is written; an absent one is not.
TEST(UnitSchema, PresentDefaultsAreWritten) {
  struct Case {
    const char* text;
    const char* hex;
  };
  // A tag is the field number times 8 plus the wire type, written as a varint. For level that is 4
  // * 8 + 0 = 0x20. For card_id, 101 * 8 = 808 needs two bytes, a8 06. Messages add a length: in
  // the last row leash_radius takes 9 bytes, its parent 2 + 9 = 11 (0b), and the behavior 2 + 11 =
  // 13 (0d).
  const Case cases[] = {
      {"", ""},
      {"level: 0", "20 00"},
      {"hide_unit_status_bar: false", "30 00"},
      {"parent: \"\"", "0a 00"},
      {"health_bar {}", "aa 01 00"},
      {"health_bar { type: DEFAULT }", "aa 01 02 08 00"},
      {"card_id: 0", "a8 06 00"},
      {"mini_map_config { show_on_mini_map: false }", "b2 01 02 08 00"},
      {"mini_map_config { circle {} }", "b2 01 03 aa 06 00"},
      {"mini_map_config { tint_color {} }", "b2 01 02 1a 00"},
      {"references { tag_list {} }", "1a 02 32 00"},
      {"components { mana { start_mana: 0 } }", "12 04 22 02 10 00"},
      {"components { behavior { behavior_type: DO_NOTHING } }", "12 04 42 02 08 00"},
      {"components { behavior { generic_controllable_unit { leash_radius: 0 } } }",
       "12 0d 42 0b 1a 09 09 00 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    // The text is streamed so that a failure names its row.
    EXPECT_EQ(ToHex(BytesFromText<Pb::Unit>(c.text)), c.hex) << c.text;
  }
}

// Enum numbers that the enums do not name survive a read and a write, and read as the number.
TEST(UnitSchema, UnknownEnumNumbersSurvive) {
  struct Case {
    const google::protobuf::Message* prototype;
    const char* field;
    const char* hex;
    int number;
  };
  // The tag 08 is field 1 as a varint, and the next byte is the number itself, since values below
  // 128 fit in one byte: 0d is 13 and 63 is 99.
  const Case cases[] = {
      {&Pb::Unit::HealthBarOption::default_instance(), "type", "08 04", 4},
      {&Pb::Unit::HealthBarOption::default_instance(), "type", "08 09", 9},
      {&Pb::UnitComponent::default_instance(), "unit_type", "08 05", 5},
      {&Pb::BehaviorComponent::default_instance(), "behavior_type", "08 0d", 13},
      {&Pb::BehaviorComponent::BehaviorTdTypes::default_instance(), "behavior_type", "08 63", 99},
  };
  for (const Case& c : cases) ExpectEnumNumberSurvives(*c.prototype, c.field, c.hex, c.number);
}

// Two occurrences of one field in a stream: the real oneofs keep the member read last, and a
// message read twice is merged field by field.
TEST(UnitSchema, RepeatedOccurrencesOnTheWire) {
  using MiniMap = Pb::Unit::MiniMapConfig;
  // This names one instance of the function template, so that the streams below stay short.
  const auto miniMap = BytesFromText<MiniMap>;

  MiniMap spriteWins;
  // Joining two serialized messages gives one valid stream, in which the fields of the second
  // simply follow those of the first. The circle comes first and is dropped when the sprite is
  // read.
  ASSERT_TRUE(spriteWins.ParseFromString(miniMap("circle { radius: 1 }") + miniMap("sprite { icon: \"a\" }")));
  EXPECT_EQ(spriteWins.mini_map_ui_type_case(), MiniMap::kSprite);
  EXPECT_EQ(spriteWins.sprite().icon(), "a");

  MiniMap circlesMerge;
  // The second circle is empty, so merging it into the first changes nothing and the radius stays
  // 1. A replacement would have reset it to 0.
  ASSERT_TRUE(circlesMerge.ParseFromString(miniMap("render_priority: 1 circle { radius: 1 }") + miniMap("circle {}")));
  EXPECT_EQ(circlesMerge.circle().radius(), 1.0);
  // ParseFromString clears the message first, so nothing of the earlier parse mixes into this one.
  ASSERT_TRUE(circlesMerge.ParseFromString(miniMap("circle { radius: 1 }") + miniMap("circle { radius: 2 }")));
  EXPECT_EQ(circlesMerge.circle().radius(), 2.0);

  const auto component = BytesFromText<Pb::BehaviorComponent>;
  Pb::BehaviorComponent lastMember;
  // A different member does not merge: reading wander discards the td_types read before it.
  ASSERT_TRUE(lastMember.ParseFromString(component("td_types { behavior_type: TD_TOWER }") + component("wander {}")));
  EXPECT_EQ(lastMember.oneof_behavior_type_case(), Pb::BehaviorComponent::kWander);
  Pb::BehaviorComponent sameMember;
  // The same member twice does merge, so the type comes from the first occurrence and the engage
  // radius from the second.
  ASSERT_TRUE(sameMember.ParseFromString(component("td_types { behavior_type: TD_TOWER }") +
                                         component("td_types { unit_battle_data { engage_radius: 2 } }")));
  EXPECT_EQ(sameMember.td_types().behavior_type(), Pb::BehaviorComponent::TD_TOWER);
  EXPECT_EQ(sameMember.td_types().unit_battle_data().engage_radius(), 2.0);

  const auto components = BytesFromText<Pb::UnitComponents>;
  Pb::UnitComponents health;
  // The second health gives only max_health, so 120 replaces 100 and start_health keeps 50.
  ASSERT_TRUE(health.ParseFromString(components("health { max_health: 100 start_health: 50 }") +
                                     components("health { max_health: 120 }")));
  EXPECT_EQ(health.health().max_health(), 120);
  EXPECT_EQ(health.health().start_health(), 50);

  // Setting a member drops the other one; the older-form type stays.
  Pb::BehaviorComponent setter = FromText<Pb::BehaviorComponent>("behavior_type: TD_HERO td_types {}");
  // Asking for the mutable message is enough to select wander; no field in it has to be set. This
  // clears td_types, while behavior_type lies outside the oneof and is untouched.
  setter.mutable_wander();
  EXPECT_EQ(setter.oneof_behavior_type_case(), Pb::BehaviorComponent::kWander);
  EXPECT_FALSE(setter.has_td_types());
  EXPECT_EQ(setter.behavior_type(), Pb::BehaviorComponent::TD_HERO);
}

// ForceRescan declares only field 3; fields 1 and 2 read from a stream are kept and written
// back after the known field.
TEST(UnitSchema, ForceRescanKeepsUndeclaredNumbers) {
  Pb::BehaviorComponent::BehaviorGenericControllableUnit::ForceRescan rescan;
  // The stream holds field 1 = 7 (08 07), field 2 = 2 (10 02) and field 3 as a little-endian
  // double (tag 19), whose bytes make 1.5.
  ASSERT_TRUE(rescan.ParseFromString(FromHex("08 07 10 02 19 00 00 00 00 00 00 f8 3f")));
  EXPECT_EQ(rescan.period(), 1.5);
  // The order changes but no byte is lost: the known field is written first, then the unknown ones
  // in the order they were read.
  EXPECT_EQ(ToHex(rescan.SerializeAsString()), "19 00 00 00 00 00 00 f8 3f 08 07 10 02");
}

// Each schema file's descriptor depends on its imports in the order the files declare them.
TEST(UnitSchema, SchemaFilesDependOnTheirImportsInOrder) {
  struct Case {
    const google::protobuf::FileDescriptor* file;
    std::vector<std::string> imports;
  };
  const Case cases[] = {
      {Pb::Unit::descriptor()->file(), {"vorn/engine/effect.proto", "vorn/engine/actor.proto"}},
      {Pb::Weapon::descriptor()->file(), {"vorn/engine/effect.proto"}},
      {Pb::Ability::descriptor()->file(), {"vorn/engine/effect.proto"}},
      {Pb::Behavior::descriptor()->file(),
       {"vorn/engine/effect.proto", "vorn/engine/unit.proto", "vorn/engine/expression.proto"}},
      {Pb::Upgrade::descriptor()->file(), {"vorn/engine/behavior.proto"}},
      {Pb::Validator::descriptor()->file(),
       {"vorn/engine/effect.proto", "vorn/engine/expression.proto", "vorn/engine/unit.proto"}},
  };
  for (const Case& c : cases) {
    // The order is part of the check, so the same imports in another sequence fail. The file name
    // marks the failing row.
    EXPECT_THAT(DependencyNames(c.file), ElementsAreArray(c.imports)) << c.file->name();
    EXPECT_EQ(c.file->package(), "vorn.engine.proto");
  }
}

}  // namespace
}  // namespace VORN::Test::UnitSchema
