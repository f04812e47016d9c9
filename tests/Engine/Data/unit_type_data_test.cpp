// The unit-type catalog (initial components, reference lists, run-time list changes) and the
// spawn-pattern catalog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Test::DataFromFixture;
using Test::Errors;
using Test::LoadedCatalogs;
using Test::Warnings;
using Behavior = pb::BehaviorComponent;

// Renders references as "name#id", which lets one comparison cover name, id, order and repeats. An
// id of 0 marks a reference that was not resolved.
std::vector<std::string> Names(const std::vector<DataReference>& references) {
  std::vector<std::string> names;
  for (const DataReference& r : references) names.push_back(r.Name() + "#" + std::to_string(r.Id()));
  return names;
}

// Loading reports doubtful values but keeps them: the tower's negative regeneration and turning
// speed are both logged and then read back unchanged.
TEST(UnitTypeData, LoadKeepsComponentsTheDefinitionSets) {
  Platform::CapturingLogSink log;
  LoadedCatalogs level(DataFromFixture("units.json"));
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             "Unit <Tower> has a negative health regeneration, which is not supported."}));
  EXPECT_EQ(Warnings(log), (std::vector<std::string>{
                               "Turning speed is <-90.25> for unit <Tower>. Are you sure this is expected?"}));

  const UnitTypeData& units = level.units;
  // Seven records are the six units plus slot 0, which belongs to no unit. The list below leaves
  // that slot out because of its false argument.
  ASSERT_EQ(units.Count(), 7);
  std::vector<std::string> order;
  for (const UnitInfo* unit : units.GetCopyAsList(false)) order.push_back(unit->Name);
  // The order matters beyond this test: ids follow it, so Creep is 2, Hero is 3 and Tower is 5,
  // and later tests use those numbers.
  EXPECT_EQ(order, (std::vector<std::string>{"Bare", "Creep", "Hero", "Idle", "Tower", "wanderer"}));
  const UnitInfo& tower = *units.Get("Tower");
  EXPECT_EQ(tower.GetComponent<pb::HealthComponent>().max_health(), 500);
  EXPECT_EQ(tower.GetComponent<pb::HealthComponent>().regeneration(), -1.5);  // kept as given
  EXPECT_EQ(tower.GetComponent<pb::UnitTurningComponent>().turning_speed(), -90.25);
  EXPECT_EQ(tower.GetComponent<pb::UnitComponent>().unit_type(), pb::UnitComponent::STRUCTURE);
  EXPECT_EQ(tower.GetComponent<pb::UnitValueComponent>().gold_cost(), 70);
  EXPECT_FALSE(tower.Components.Has<pb::ManaComponent>());
  // Matches the five components read from the tower in this test: health, turning, unit, value and
  // behavior. A component stored without being set in the definition would raise the count.
  EXPECT_EQ(tower.Components.Count(), 5);
  EXPECT_TRUE(tower.BindAbilityUi);
  // TD_TOWER without battle data: enabled, the type, nothing else.
  EXPECT_EQ(tower.GetComponent<TdBehaviorComponentValue>(), (TdBehaviorComponentValue{true, Behavior::TD_TOWER, nullptr}));

  // Wandering is stored under its own component type, not as a TdBehaviorComponentValue, so code
  // that looks for the latter does not see this unit.
  const UnitInfo& wanderer = *units.Get("wanderer");
  EXPECT_TRUE(wanderer.Components.Has<Behavior::BehaviorWander>());
  EXPECT_EQ(wanderer.GetComponent<Behavior::BehaviorWander>().wander_radius(), 3);
  EXPECT_FALSE(wanderer.Components.Has<TdBehaviorComponentValue>());

  const UnitInfo& creep = *units.Get("Creep");
  const auto& creepBehavior = creep.GetComponent<TdBehaviorComponentValue>();
  EXPECT_TRUE(creepBehavior.Enabled);
  EXPECT_EQ(creepBehavior.TdBehaviorType, Behavior::TD_CREEP);
  // BattleData is null when the definition gives none, as for the tower and the hero, so it has to
  // be checked before use.
  ASSERT_NE(creepBehavior.BattleData, nullptr);
  EXPECT_EQ(creepBehavior.BattleData->engage_radius(), 4);

  const UnitInfo& hero = *units.Get("Hero");
  EXPECT_EQ(hero.GetComponent<TdBehaviorComponentValue>(), (TdBehaviorComponentValue{true, Behavior::TD_HERO, nullptr}));
  EXPECT_EQ(units.GetUnitComponentData<pb::MovementComponent>(hero.Id).move_speed(), 2.5);

  // doNothing: the all-zero value is still a component.
  const UnitInfo& idle = *units.Get("Idle");
  // GetComponent returns the default value for a missing component too, so Has is what tells this
  // unit from one without any behavior.
  EXPECT_TRUE(idle.Components.Has<TdBehaviorComponentValue>());
  EXPECT_EQ(idle.GetComponent<TdBehaviorComponentValue>(), TdBehaviorComponentValue{});

  const UnitInfo& bare = *units.Get("Bare");
  EXPECT_EQ(bare.Components.Count(), 0);
  // Reading a component the unit lacks gives a default message instead of failing.
  EXPECT_EQ(bare.GetComponent<pb::HealthComponent>().max_health(), 0);
  EXPECT_EQ(bare.Reference.OnStartAbility, DataReference());
  EXPECT_TRUE(bare.Reference.WeaponList.empty());

  EXPECT_EQ(units.UsedTags(), (std::set<std::string, std::less<>>{"creep", "structure", "tower"}));
}

TEST(UnitTypeData, ComponentByNameOfAnUnknownUnit) {
  LoadedCatalogs level(DataFromFixture("units.json"));
  // Created after loading, so the load's own error about the tower stays out of the list compared
  // below.
  Platform::CapturingLogSink log;
  // An unknown name and a known unit without the component both give the default value, but the
  // unknown name alone is logged: "Bare" adds no error.
  EXPECT_EQ(level.units.GetUnitComponentData<pb::HealthComponent>("Towers").max_health(), 0);
  EXPECT_EQ(level.units.GetUnitComponentData<pb::HealthComponent>("Tower").max_health(), 500);
  EXPECT_EQ(level.units.GetUnitComponentData<pb::HealthComponent>("Bare").max_health(), 0);
  EXPECT_EQ(Errors(log), (std::vector<std::string>{"Unit Type Data Error: Invalid name <Towers> to get unit component."}));
  // Ids that name no record (slot 0, out of range, pruned) give the default value too.
  level.units.ClearUnusedData({"Bare"});
  // The argument of ClearUnusedData names the units to keep, so id 5, the tower that had 500
  // health above, is now an empty slot. 0 is the reserved slot, and -1 and 99 lie outside the list
  // on either side.
  for (std::int32_t id : {0, -1, 99, 5}) EXPECT_EQ(level.units.GetUnitComponentData<pb::HealthComponent>(id).max_health(), 0) << id;
}

TEST(UnitTypeData, ValidateResolvesEveryReferenceAndReportsEachMiss) {
  LoadedCatalogs level(DataFromFixture("units.json"));
  Platform::CapturingLogSink log;
  // A miss does not end validation: the hero fails first, and the tower's references are still
  // resolved and reported.
  EXPECT_FALSE(level.units.Validate(level.set));
  const UnitInfo& tower = *level.units.Get("Tower");
  const UnitInfo& hero = *level.units.Get("Hero");
  // A missing ability or weapon gives two lines, one from the catalog asked and one naming the
  // unit, whereas a missing behavior gives a single line.
  EXPECT_EQ(Errors(log),
            (std::vector<std::string>{
                // Hero (id 3), then Tower (id 5), in id order; each catalog's own line first.
                "Ability Data Error: Invalid name <Gone> to get ability.",
                "Unit Data Validation Failed. Invalid ability reference <Gone>. Unit name <Hero>. Id <3>",
                "Weapon Data Error: Invalid name <Nope> to get weapon id.",
                "Unit Data Validation Failed. Invalid weapon reference <Nope>. Unit name <Hero>. Id <3>",
                "Ability Data Error: Invalid name <Missing Ability> to get ability.",
                "Unit Data Validation Failed. Invalid ability reference <Missing Ability>. Unit name <Tower>. Id <5>",
                "Invalid behavior reference <Missing Behavior>. Unit name <Tower>.",
            }));
  EXPECT_EQ(hero.Id, 3);
  EXPECT_EQ(tower.Reference.OnStartAbility, DataReference("Sell", 1));
  // A reference that fails stays in the list with id 0, so the positions of the others do not
  // shift. Repeated entries stay as well, as with the two bows below.
  EXPECT_EQ(Names(tower.Reference.AbilityList), (std::vector<std::string>{"Sell#1", "Missing Ability#0"}));
  EXPECT_EQ(Names(tower.Reference.WeaponList), (std::vector<std::string>{"Bow#1", "Bow#1"}));
  EXPECT_EQ(Names(tower.Reference.BehaviorList), (std::vector<std::string>{"Aura#1", "Missing Behavior#0"}));
  EXPECT_EQ(hero.Reference.OnStartAbility, DataReference("Gone", 0));
}

TEST(UnitTypeData, RunTimeListChangesBumpTheRevision) {
  LoadedCatalogs level(DataFromFixture("units.json"));
  // Its result is ignored because the fixture holds broken references, but the call is needed: it
  // fills in the ids by which the removals below find their entries.
  level.units.Validate(level.set);
  UnitInfo& tower = *level.units.Get("Tower");
  ASSERT_EQ(tower.Revision, 0);
  // The tower already lists "Sell", so this makes a second entry with id 1; adding does not check
  // for repeats.
  tower.AddAbility(DataReference("Sell", 1));
  EXPECT_EQ(tower.Revision, 1);
  tower.RemoveAbility(1);  // both entries of id 1
  EXPECT_EQ(Names(tower.Reference.AbilityList), (std::vector<std::string>{"Missing Ability#0"}));
  EXPECT_EQ(tower.Revision, 2);
  // The revision counts calls, not actual differences, so a reader comparing revisions may refresh
  // without need.
  tower.RemoveAbility(42);  // nothing removed, still a change
  EXPECT_EQ(tower.Revision, 3);
  tower.RemoveWeapon(1);
  EXPECT_TRUE(tower.Reference.WeaponList.empty());
  tower.AddWeapon(DataReference("Bow", 1));
  EXPECT_EQ(Names(tower.Reference.WeaponList), (std::vector<std::string>{"Bow#1"}));
  // Follows from 3 after the ability calls: removing both bows in one call gives 4, and adding one
  // back gives 5.
  EXPECT_EQ(tower.Revision, 5);
}

TEST(UnitTypeData, ResolveDataReference) {
  LoadedCatalogs level(DataFromFixture("units.json"));
  DataReference reference;
  // Starts with text already in it to show that errors are appended, so a caller can collect
  // messages from several references in one string.
  std::string error = "before\n";
  EXPECT_TRUE(level.units.ResolveDataReference("Creep", reference, *level.effects.Get("Hit"), error));
  EXPECT_EQ(reference, DataReference("Creep", 2));
  // Names are case-sensitive. On failure the reference does not keep the earlier result: it takes
  // the new name with id 0. The effect passed in supplies the "Damage "Hit"" at the start of the
  // message.
  EXPECT_FALSE(level.units.ResolveDataReference("creep", reference, *level.effects.Get("Hit"), error));
  EXPECT_EQ(reference, DataReference("creep", 0));
  EXPECT_EQ(error, "before\nDamage \"Hit\": invalid unit name \"creep\".\n");
  // A pruned unit no longer resolves.
  level.units.ClearUnusedData({"Tower"});
  // Only "Tower" is kept, so a name that resolved a moment ago now fails; references have to be
  // resolved again after pruning.
  EXPECT_FALSE(level.units.ResolveDataReference("Creep", reference, *level.effects.Get("Hit"), error));
}

TEST(UnitSpawnPatternData, PatternsAndTheDefaultSlot) {
  LoadedCatalogs level(DataFromFixture("units.json"));
  const UnitSpawnPatternData& patterns = level.patterns;
  // Two named patterns plus the default slot 0.
  ASSERT_EQ(patterns.Count(), 3);
  const UnitSpawnPattern* wide = patterns.GetPattern("Wide");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->Id, 2);
  EXPECT_EQ(wide->SpawnInterval.Min, FP(0.5));
  EXPECT_EQ(wide->SpawnInterval.Max, FP(1.25));
  EXPECT_EQ(wide->Dispersal.Min, FP(-2));
  EXPECT_EQ(wide->Dispersal.Max, FP(2));
  // No dispersal given: both bounds zero.
  const UnitSpawnPattern* bunched = patterns.GetPattern(1);
  EXPECT_EQ(bunched->Name, "Bunched");
  EXPECT_EQ(bunched->Dispersal.Max, FP::Zero);
  // Id 0 gives a usable record with zero intervals and an empty name, not null, so a unit without
  // a pattern needs no special case.
  const UnitSpawnPattern* none = patterns.GetPattern(0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Id, 0);
  EXPECT_EQ(none->SpawnInterval.Max, FP::Zero);
  EXPECT_EQ(patterns.GetPatternName(0), "");
  EXPECT_EQ(patterns.GetPatternName(2), "Wide");

  Platform::CapturingLogSink log;
  EXPECT_TRUE(level.patterns.Validate(level.set));  // slot 0 has id 0
  // A failed lookup gives id 0, which is also the valid default slot, so the id alone does not
  // reveal the miss. Looking up the record by name gives null instead, and each of the two calls
  // logs its own line.
  EXPECT_EQ(patterns.GetPatternId("Narrow"), 0);
  EXPECT_EQ(patterns.GetPattern("Narrow"), nullptr);
  // With three records the last valid id is 2, so 3 is the first one out of range.
  EXPECT_EQ(patterns.GetPattern(3), nullptr);
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             "Unit Spawn Pattern Data Error: Invalid name <Narrow> to get pattern.",
                             "Unit Spawn Pattern Data Error: Invalid name <Narrow> to get pattern.",
                             "Get Data Error: Invalid ID <3> to get VORN.Engine.Data.UnitSpawnPattern."}));
}

}  // namespace
}  // namespace VORN::Engine::Data
