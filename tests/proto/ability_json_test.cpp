// ability.proto through the support layer: JSON form, explicit JSON names, merges.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/SchemaJsonTesting.h"
#include "tests/proto/UnitSchemaExamples.h"

namespace VORN::Test::UnitSchema {
namespace {

using ::testing::ElementsAre;

TEST(AbilityJson, FullExampleRoundTrips) { ExpectJsonRoundTrip(FullAbility()); }

// period is the JSON name of AbilityStats' cooldown. The merge test below writes period in its
// JSON and reads the value back through cooldown().
TEST(AbilityJson, ExplicitNames) {
  // A row holds a message of the type, the schema field name, the JSON name and the value as JSON
  // text, so strings and enum names carry their own quotes.
  const ExplicitName cases[] = {
      {&Pb::Ability::default_instance(), "deprecated_show", "show", "false"},
      {&Pb::Ability::default_instance(), "deprecated_ui_button_image", "uiButtonImage", "\"CANNON_V2\""},
      {&Pb::Ability::default_instance(), "deprecated_ui_button_position", "uiButtonPosition", "\"UP\""},
      {&Pb::AbilityStats::default_instance(), "cooldown", "period", "12"},
      {&Pb::Ability::default_instance(), "Validators", "Validators", "[\"HasMana\"]"},
      {&Pb::Ability::default_instance(), "command_card_confirm_icon", "commandCardConfirmIcon", "\"icon\""},
  };
  for (const auto& c : cases) ExpectExplicitName(c);
  // The list keeps its capital: a lower-case key names nothing.
  EXPECT_EQ(FromJson<Pb::Ability>(R"({"validators":["A"]})").validators_size(), 0);
}

// An ability merged over its parent and then over the default ability.
TEST(AbilityJson, ChildMergedOverParentAndDefault) {
  auto resolved = FromJson<Pb::Ability>(R"({
    "disabled": true, "Validators": ["P"], "abilityTags": ["t1"],
    "stats": {"range": 5, "maxCharge": 3}
  })");
  Proto::Merge(resolved, FromJson<Pb::Ability>(R"({
    "disabled": false, "Validators": ["C"], "abilityTags": ["t2"], "stats": {"period": 8}
  })"));
  // Presence decides, not the value: the child's explicit false replaces the parent's true and
  // still counts as set.
  EXPECT_FALSE(resolved.disabled());
  EXPECT_TRUE(resolved.has_disabled());
  // Lists are appended, parent's elements first; a child cannot drop an inherited entry this way.
  EXPECT_THAT(resolved.validators(), ElementsAre("P", "C"));
  EXPECT_THAT(resolved.ability_tags(), ElementsAre("t1", "t2"));
  // stats is merged field by field: range 5 and maxCharge 3 stay from the parent, and the child
  // adds period 8.
  EXPECT_EQ(resolved.stats().range(), 5.0);
  EXPECT_EQ(resolved.stats().max_charge(), 3);
  EXPECT_EQ(resolved.stats().cooldown(), 8.0);

  // Laid over a default with max_charge 1: a present 0 survives, an absent one becomes 1.
  const auto withDefault = [](const char* json) {
    // Each call builds a fresh default, so one case cannot leak into the next.
    auto ability = FromJson<Pb::Ability>(R"({"stats":{"maxCharge":1}})");
    Proto::Merge(ability, FromJson<Pb::Ability>(json));
    return ability;
  };
  EXPECT_EQ(withDefault(R"({"stats":{"maxCharge":0}})").stats().max_charge(), 0);
  EXPECT_EQ(withDefault(R"({"stats":{"period":2}})").stats().max_charge(), 1);
  // This document has no stats at all, and the merge then leaves the default's stats as they are.
  EXPECT_EQ(withDefault(R"({})").stats().max_charge(), 1);
}

TEST(AbilityJson, UnknownEnumNameRefusesTheDocument) {
  ExpectSchemaError(Pb::Ability::default_instance(), R"({"uiButtonImage":"CANNON_V4"})", "Invalid enum value: ");
  // A bare number is accepted where an unknown name is refused, and it is kept as it stands.
  EXPECT_EQ(static_cast<int>(FromJson<Pb::Ability>(R"({"abilityType":7})").ability_type()), 7);
}

}  // namespace
}  // namespace VORN::Test::UnitSchema
