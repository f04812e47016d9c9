// unit.proto through the support layer: JSON form, explicit JSON names, oneofs, enums, and
// merge and equality with presence (what template inheritance and defaults rest on).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/SchemaJsonTesting.h"
#include "tests/proto/UnitSchemaExamples.h"

namespace VORN::Test::UnitSchema {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One message holds at most one member of a real oneof, so the full unit cannot show them all; the
// variants bring in the others.
TEST(UnitJson, FullExamplesRoundTrip) {
  ExpectJsonRoundTrip(FullUnit());
  for (const auto& variant : UnitVariants()) ExpectJsonRoundTrip(variant);
}

TEST(UnitJson, ExplicitNames) {
  // Each row gives the message, the field's schema name, its JSON key and a value as JSON text. A
  // string value therefore carries its own quotes, as in "\"TowerBase\"".
  const ExplicitName cases[] = {
      {&Pb::Unit::default_instance(), "parent", "baseUnit", "\"TowerBase\""},
      {&Pb::UnitReferences::default_instance(), "deprecated_passive_list", "passiveList", "[\"OldAura\"]"},
      {&Pb::UnitStatsComponent::default_instance(), "invulnerable", "immortal", "true"},
      {&Pb::UnitStatsComponent::default_instance(), "ignore_unit_collision", "ignoreCollision", "false"},
      {&Pb::RallyPointComponent::default_instance(), "deprecated_range", "range", "3.5"},
      // Every other field under the lowerCamelCase form of its name.
      {&Pb::Unit::default_instance(), "hide_unit_status_bar", "hideUnitStatusBar", "true"},
      {&Pb::Unit::MiniMapConfig::default_instance(), "show_on_mini_map", "showOnMiniMap", "true"},
      {&Pb::BehaviorComponent::default_instance(), "td_types", "tdTypes", "{}"},
  };
  for (const auto& c : cases) ExpectExplicitName(c);
}

// An empty object already counts as choosing a member, so two empty objects are enough for a
// conflict.
TEST(UnitJson, TwoMembersOfARealOneofAreRefused) {
  ExpectSchemaError(Pb::Unit::MiniMapConfig::default_instance(), R"({"circle":{},"sprite":{}})",
                    "Multiple values specified for oneof mini_map_ui_type");
  ExpectSchemaError(Pb::BehaviorComponent::default_instance(), R"({"tdTypes":{},"wander":{"wanderRadius":2}})",
                    "Multiple values specified for oneof oneof_behavior_type");
  // Here baseUnit and parent are two spellings of one field, its JSON name and its schema name.
  // Giving both fills the field's own one-member oneof twice, and that is refused even though the
  // two values are equal.
  ExpectSchemaError(Pb::Unit::default_instance(), R"({"baseUnit":"A","parent":"A"})",
                    "Multiple values specified for oneof dummy_oneof_for_parent");
}

TEST(UnitJson, EnumsByNameAndNumber) {
  // The mixed-case value name is the stored one.
  const auto byName = FromJson<Pb::BehaviorComponent>(R"({"behaviorType":"TD_CreepNoEngage"})");
  EXPECT_EQ(byName.behavior_type(), Pb::BehaviorComponent::TD_CreepNoEngage);
  EXPECT_EQ(Proto::ToJson(byName), R"({"behaviorType":"TD_CreepNoEngage"})");
  // The option changes only what is written. The reader takes the number 8 and the name alike,
  // with no option set.
  Proto::JsonWriteOptions numbers;
  numbers.enumsAsIntegers = true;
  EXPECT_EQ(Proto::ToJson(byName, numbers), R"({"behaviorType":8})");
  EXPECT_TRUE(Proto::Equals(FromJson<Pb::BehaviorComponent>(R"({"behaviorType":8})"), byName));

  // A number the enum does not name is kept; a name it does not have refuses the document.
  const auto health = FromJson<Pb::Unit::HealthBarOption>(R"({"type":4})");
  // The cast is needed because 4 has no enumerator to compare with.
  EXPECT_EQ(static_cast<int>(health.type()), 4);
  ExpectSchemaError(Pb::Unit::HealthBarOption::default_instance(), R"({"type":"TD_CREEP_NO_ENGAGE"})",
                    "Invalid enum value: ");
  // Names match by exact case: the stored name is TD_CreepNoEngage, so the all-capitals spelling
  // is unknown and the parse fails instead of falling back to a default.
  ExpectSchemaError(Pb::BehaviorComponent::default_instance(), R"({"behaviorType":"TD_CREEP_NO_ENGAGE"})",
                    "Invalid enum value: ");
}

TEST(UnitJson, NullLeavesFieldsAbsentAndEmptyMessagesStayPresent) {
  // A null is read as if the key were missing, for the scalar level as well as for the message
  // healthBar. An empty object is different: it creates the message, and for circle it also
  // selects the oneof member.
  const auto unit = FromJson<Pb::Unit>(R"({"level":null,"healthBar":null,"miniMapConfig":{"circle":{}}})");
  EXPECT_FALSE(unit.has_level());
  EXPECT_FALSE(unit.has_health_bar());
  EXPECT_EQ(unit.mini_map_config().mini_map_ui_type_case(), Pb::Unit::MiniMapConfig::kCircle);
  EXPECT_EQ(Proto::ToJson(unit), R"({"miniMapConfig":{"circle":{}}})");
}

// A child unit merged over its parent, as template inheritance and the defaults do it.
TEST(UnitJson, ChildMergedOverParent) {
  // The parent's values differ from the type defaults, so each zero or false that the child sets
  // shows up as a change after the merge.
  auto resolved = FromJson<Pb::Unit>(R"({
    "level": 3, "cardId": 9, "hideUnitStatusBar": true, "displayName": "parent",
    "components": {
      "mana": {"maxMana": 80, "startMana": -1},
      "behavior": {"tdTypes": {"behaviorType": "TD_TOWER",
                               "unitBattleData": {"enemySearchRange": 6, "engageRadius": 4}}}
    },
    "references": {"weaponList": ["A"], "tagList": [{"name": "t", "count": 1}]},
    "miniMapConfig": {"showOnMiniMap": true, "circle": {"radius": 1}}
  })");
  // The zeros and falses here are explicit. They can win only because the fields track presence; a
  // merge that skipped default values would leave level at 3 and cardId at 9.
  const auto child = FromJson<Pb::Unit>(R"({
    "level": 0, "cardId": 0, "hideUnitStatusBar": false,
    "components": {
      "mana": {"startMana": 0},
      "behavior": {"tdTypes": {"unitBattleData": {"engageRadius": 2}}}
    },
    "references": {"weaponList": ["B"], "tagList": [{"name": "t", "count": 2}]},
    "miniMapConfig": {"showOnMiniMap": false, "sprite": {"icon": "i"}}
  })");
  // The first argument is changed in place and the second wins, so the parent has to be the
  // target. Swapped, the parent's level 3 would override the child's 0.
  Proto::Merge(resolved, child);

  // Present defaults of the child win; what it leaves out is inherited.
  EXPECT_TRUE(resolved.has_level());
  EXPECT_EQ(resolved.level(), 0);
  EXPECT_EQ(resolved.card_id(), 0);
  EXPECT_FALSE(resolved.hide_unit_status_bar());
  EXPECT_EQ(resolved.display_name(), "parent");
  // Components merge field by field.
  EXPECT_EQ(resolved.components().mana().max_mana(), 80);
  // The child's 0 replaces -1, while maxMana, which the child's mana object omits, stays at 80.
  EXPECT_EQ(resolved.components().mana().start_mana(), 0);
  // The child gives tdTypes too, the same oneof member as the parent. The two are therefore merged
  // at every depth: only engageRadius changes, from 4 to 2, and the type and search range are
  // inherited.
  const auto& td = resolved.components().behavior().td_types();
  EXPECT_EQ(td.behavior_type(), Pb::BehaviorComponent::TD_TOWER);
  EXPECT_EQ(td.unit_battle_data().enemy_search_range(), 6.0);
  EXPECT_EQ(td.unit_battle_data().engage_radius(), 2.0);
  // Lists keep the parent's entries first.
  EXPECT_THAT(resolved.references().weapon_list(), ElementsAre("A", "B"));
  // Entries are appended, not matched by name: both are called "t", and one plus one still gives
  // two.
  ASSERT_EQ(resolved.references().tag_list_size(), 2);
  // Another member of a real oneof replaces the parent's.
  EXPECT_FALSE(resolved.mini_map_config().show_on_mini_map());
  // The choice of circle or sprite is replaced whole, but showOnMiniMap lies outside the oneof and
  // follows the usual rule for a present scalar.
  EXPECT_EQ(resolved.mini_map_config().mini_map_ui_type_case(), Pb::Unit::MiniMapConfig::kSprite);

  // The second merge works on a copy, so resolved keeps its td_types.
  auto wandering = resolved;
  Proto::Merge(wandering, FromJson<Pb::Unit>(R"({"components":{"behavior":{"wander":{}}}})"));
  // An empty wander object is enough to switch the member, and the merged tdTypes data goes with
  // the switch.
  EXPECT_EQ(wandering.components().behavior().oneof_behavior_type_case(), Pb::BehaviorComponent::kWander);
}

TEST(UnitJson, PresenceCountsInEquality) {
  // DO_NOTHING is number 0, so both messages read the same through behavior_type(). Only presence
  // tells them apart, and equality has to see it.
  const auto absent = FromJson<Pb::BehaviorComponent>(R"({})");
  const auto present = FromJson<Pb::BehaviorComponent>(R"({"behaviorType":"DO_NOTHING"})");
  EXPECT_FALSE(Proto::Equals(absent, present));
  EXPECT_EQ(Proto::ToJson(present), R"({"behaviorType":"DO_NOTHING"})");
  const auto leash = FromJson<Pb::BehaviorComponent>(R"({"genericControllableUnit":{"leashRadius":0}})");
  const auto noLeash = FromJson<Pb::BehaviorComponent>(R"({"genericControllableUnit":{}})");
  EXPECT_FALSE(Proto::Equals(leash, noLeash));
  // The reader accepts schema names beside JSON names, and which spelling was used leaves no trace
  // in the message. Equal messages must also hash equally, or lookups keyed by hash would miss
  // them.
  const auto bySchemaNames = FromJson<Pb::BehaviorComponent>(R"({"generic_controllable_unit":{"leash_radius":0}})");
  EXPECT_TRUE(Proto::Equals(leash, bySchemaNames));
  EXPECT_EQ(Proto::Hash(leash), Proto::Hash(bySchemaNames));
}

}  // namespace
}  // namespace VORN::Test::UnitSchema
