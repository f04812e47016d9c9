// weapon.proto through the support layer: JSON form, explicit JSON names, merges.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/SchemaJsonTesting.h"
#include "tests/proto/UnitSchemaExamples.h"

namespace VORN::Test::UnitSchema {
namespace {

using ::testing::ElementsAre;

TEST(WeaponJson, FullExampleRoundTrips) { ExpectJsonRoundTrip(FullWeapon()); }

TEST(WeaponJson, ExplicitNames) {
  // Each row gives the message, the schema field name, the JSON key and the value as JSON text,
  // which is why the string carries its own quotes. The first two keys differ from the plain camel
  // case of their field names; the last two equal it.
  const ExplicitName cases[] = {
      {&Pb::Weapon::default_instance(), "effect", "effectName", "\"ArrowLaunch\""},
      {&Pb::WeaponStats::default_instance(), "deprecated_damage_point", "damagePoint", "0.3"},
      {&Pb::Weapon::default_instance(), "no_turn_outside_of_arc", "noTurnOutsideOfArc", "false"},
      {&Pb::WeaponStats::default_instance(), "random_preswing_delay_min", "randomPreswingDelayMin", "0.125"},
  };
  for (const auto& c : cases) ExpectExplicitName(c);
}

TEST(WeaponJson, UnknownEnumNameRefusesTheDocument) {
  // Only names are strict. An enum given as a number is accepted and kept, as 7 is on the next
  // line.
  ExpectSchemaError(Pb::Weapon::default_instance(), R"({"distanceCheckMode":"CHECK_EDGE"})", "Invalid enum value: ");
  EXPECT_EQ(static_cast<int>(FromJson<Pb::Weapon>(R"({"distanceExtendMode":7})").distance_extend_mode()), 7);
}

// A weapon merged over its parent (or over the default weapon).
TEST(WeaponJson, ChildMergedOverParent) {
  // The parent is the target and the child is merged onto it, so swapping the two would let the
  // parent win.
  auto resolved = FromJson<Pb::Weapon>(R"({
    "disabled": true, "validators": ["B", "C"],
    "stats": {"preSwing": 0.5, "range": 3, "scanRange": 3},
    "targetFilter": {"ally": "EXCLUDED", "alive": "REQUIRED",
                     "primarySortKeys": {"key": "DISTANCE_TO_SEARCH_CENTER", "order": "LOWEST_FIRST"}}
  })");
  Proto::Merge(resolved, FromJson<Pb::Weapon>(R"({
    "disabled": false, "validators": ["A", "B"],
    "stats": {"range": 6}, "targetFilter": {"enemy": "REQUIRED"}
  })"));
  // The child's false counts because presence is tracked; a value equal to the default still
  // overrides the parent's true.
  EXPECT_TRUE(resolved.has_disabled());
  EXPECT_FALSE(resolved.disabled());
  // Lists are joined, parent first, and duplicates stay: B appears twice.
  EXPECT_THAT(resolved.validators(), ElementsAre("B", "C", "A", "B"));
  // Nested messages merge field by field, so preSwing keeps 0.5 although the child has its own
  // stats, while range goes from 3 to 6.
  EXPECT_EQ(resolved.stats().pre_swing(), 0.5);
  EXPECT_EQ(resolved.stats().range(), 6.0);
  EXPECT_EQ(resolved.target_filter().ally(), Pb::SearchFilter::EXCLUDED);
  EXPECT_EQ(resolved.target_filter().enemy(), Pb::SearchFilter::REQUIRED);
  EXPECT_EQ(resolved.target_filter().primary_sort_keys().key(), Pb::SearchFilter::DISTANCE_TO_SEARCH_CENTER);

  // The opposite case: a child that leaves the flag out inherits the parent's true.
  auto inherited = FromJson<Pb::Weapon>(R"({"disabled": true})");
  Proto::Merge(inherited, FromJson<Pb::Weapon>(R"({"effectName": "X"})"));
  EXPECT_TRUE(inherited.disabled());
}

}  // namespace
}  // namespace VORN::Test::UnitSchema
