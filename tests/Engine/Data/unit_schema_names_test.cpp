/*
 * Pins the text that three lookup functions return for schema numbers: validator kinds, behavior
 * types and button images. Hand-written tables fix the exact spelling, and walks over the protobuf
 * descriptors catch schema members the tables do not list. Numbers without a name are handled in
 * two ways: a validator kind gives "None", while the other two functions give the number in
 * decimal.
 */
#include "Engine/Data/UnitSchemaNames.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

namespace pb = vorn::engine::proto;
using VORN::Engine::Data::BehaviorTypeName;
using VORN::Engine::Data::CommandCardIconName;
using VORN::Engine::Data::ValidatorKindName;

// The validator catalog matches its kinds to these names; they must never drift.
TEST(UnitSchemaNames, EveryValidatorKind) {
  // The first column is the oneof's field number, which is why 101 can stand apart from the run up
  // to 17. Number 1 lies inside the range and still has to give "None", so the lookup cannot
  // simply index a dense list.
  const std::pair<int, const char*> cases[] = {
      {0, "None"},
      {2, "UnitWithinRange"},
      {3, "NearbyUnitHealth"},
      {4, "HealthValue"},
      {5, "TroopAmount"},
      {6, "UnitFilter"},
      {7, "Combine"},
      {8, "UnitEngaged"},
      {9, "UnitType"},
      {10, "LocationIsLane"},
      {11, "UnitAiBehavior"},
      {12, "WaveStarted"},
      {13, "UnitStats"},
      {14, "PointOnNavmesh"},
      {15, "EffectCriticalHit"},
      {16, "UnitIsMoving"},
      {17, "PointOnCliff"},
      {101, "Expression"},
      {1, "None"},  // negate is no kind
      {18, "None"},
  };
  for (const auto& [number, name] : cases)
    EXPECT_EQ(ValidatorKindName(static_cast<pb::Validator::OneofValidatorTypeCase>(number)), name) << number;

  // Every member of the kind oneof has a name of its own.
  const auto* oneof = pb::Validator::descriptor()->FindOneofByName("oneof_validator_type");
  // Stops the test here, since the loop below would dereference a null descriptor if the oneof
  // were renamed.
  ASSERT_NE(oneof, nullptr);
  // Walks the schema instead of the table above, so a kind added to the oneof without a name fails
  // here. It checks that a name exists, not that it is spelled as intended.
  for (int i = 0; i < oneof->field_count(); ++i) {
    const auto kind = static_cast<pb::Validator::OneofValidatorTypeCase>(oneof->field(i)->number());
    EXPECT_NE(ValidatorKindName(kind), "None") << oneof->field(i)->name();
  }
}

TEST(UnitSchemaNames, BehaviorTypesInTheirPrintedForm) {
  // The position in the array is the enum number, so the order matters and the loop's upper bound
  // of 12 has to match the thirteen names.
  const char* const printed[] = {"DoNothing",     "GenericControllableUnit", "TdHero",          "TdHeroPet",
                                 "TdTower",       "TdTowerTroop",            "TdCreep",         "TdCreepAggressive",
                                 "TdCreepNoEngage", "TdJungleCreep",         "TdShip",          "TdSummonedTroop",
                                 "Wander"};
  for (int number = 0; number <= 12; ++number)
    EXPECT_EQ(BehaviorTypeName(static_cast<pb::BehaviorComponent::BehaviorType>(number)), printed[number]) << number;
  // Numbers read from data that no value names.
  EXPECT_EQ(BehaviorTypeName(static_cast<pb::BehaviorComponent::BehaviorType>(13)), "13");
  // A negative number keeps its sign, so the value must not pass through an unsigned type on its
  // way to text.
  EXPECT_EQ(BehaviorTypeName(static_cast<pb::BehaviorComponent::BehaviorType>(-4)), "-4");
}

TEST(UnitSchemaNames, IconNamesOfSupersededButtonImages) {
  const char* const icons[] = {"Unknown", "Barracks", "Cannon", "CannonV2",  "CannonV3", "RepeaterV1", "TeslaV1",
                               "TeslaV2", "DArrow",   "DBarracks", "DCannon", "DTesla",   "DCoin"};
  for (int number = 0; number <= 12; ++number)
    EXPECT_EQ(CommandCardIconName(static_cast<pb::Ability::UiButtonImageType>(number)), icons[number]) << number;
  EXPECT_EQ(CommandCardIconName(static_cast<pb::Ability::UiButtonImageType>(40)), "40");

  // The rule behind the table: the value's name without the enum prefix, in PascalCase.
  const auto* type = pb::Ability::UiButtonImageType_descriptor();
  // Derives the expected name from the schema, so a new image value is checked even if the array
  // above is not extended. For example, CANNON_V2 after the prefix becomes "CannonV2".
  for (int i = 0; i < type->value_count(); ++i) {
    std::string name = type->value(i)->name();
    const std::string prefix = "UI_BUTTON_IMAGE_TYPE_";
    if (name.rfind(prefix, 0) == 0) name = name.substr(prefix.size());
    std::string pascal;
    bool start = true;
    for (const char c : name) {
      if (c == '_') {
        start = true;
        continue;
      }
      // The first character of a word and anything that is not a capital, such as a digit, is
      // copied; the other capitals are lowered.
      pascal.push_back(start || !(c >= 'A' && c <= 'Z') ? c : static_cast<char>(c - 'A' + 'a'));
      start = false;
    }
    EXPECT_EQ(CommandCardIconName(static_cast<pb::Ability::UiButtonImageType>(type->value(i)->number())), pascal);
  }
}

}  // namespace
