// The ability catalog: loaded fields, families, validation against effects and validators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Test::DataFromFixture;
using Test::Errors;
using Test::LoadedCatalogs;
using Test::Warnings;

// Effect validation runs here because the tests compare ability references with resolved effect
// ids. Abilities are only loaded, so a test sees their state before validation until it calls
// Validate itself. Whatever the effect checks log is written before a test creates its own sink,
// which keeps it out of the expected lines.
struct AbilityLevel : LoadedCatalogs {
  AbilityLevel() : LoadedCatalogs(DataFromFixture("abilities.json")) { effects.Validate(set); }
};

TEST(AbilityData, LoadedFields) {
  AbilityLevel level;
  const AbilityInfo& fireball = *level.abilities.GetAbility("Fireball");
  EXPECT_EQ(fireball.Type, pb::Ability::TARGET);
  EXPECT_EQ(fireball.CastType, pb::Ability::AUTO);
  EXPECT_EQ(fireball.TargetRangeMode, pb::Ability::CLAMP);
  EXPECT_EQ(fireball.Priority, 7);
  EXPECT_EQ(fireball.EffectRef, DataReference("Hit", 0));  // ids come with validation
  EXPECT_EQ(fireball.CriticalEffectRef, DataReference("Big Hit", 0));
  EXPECT_EQ(fireball.CriticalChance, FP(0.25));
  EXPECT_EQ(fireball.PrepTime, FP(0.5));
  EXPECT_EQ(fireball.FinishTime, FP(0.25));
  EXPECT_EQ(fireball.Period, FP(3));
  EXPECT_EQ(fireball.Range, FP(6.5));
  EXPECT_EQ(fireball.Arc, FP(90));
  EXPECT_EQ(fireball.MaxCharge, 2);
  EXPECT_EQ(fireball.HealthCost, 1);
  EXPECT_EQ(fireball.ManaCost, 20);
  EXPECT_EQ(fireball.GoldCost, 5);
  EXPECT_TRUE(fireball.UseUnitCostDifference);
  EXPECT_TRUE(fireball.AddToUnitCost);
  EXPECT_EQ(fireball.AbilityTags, (std::vector<std::string>{"fire", "tower_enhance2"}));
  EXPECT_EQ(fireball.TargetFilter->enemy(), pb::SearchFilter::REQUIRED);
  ASSERT_EQ(fireball.ValidatorRefs.size(), 2u);

  // The record's copy outlives the data file it was loaded from.
  AbilityData copy;
  {
    // The inner block destroys the data file before the reads that follow. TargetFilter is reached
    // through a pointer, so it has to lead into storage the record keeps alive; a pointer into
    // `file` would dangle by then.
    const pb::DataFile file = DataFromFixture("abilities.json");
    copy.Load(file);
  }
  EXPECT_EQ(copy.GetAbility("Fireball")->Proto.cost().mana(), 20);
  EXPECT_EQ(copy.GetAbility("Fireball")->TargetFilter->enemy(), pb::SearchFilter::REQUIRED);

  // Nothing set: INSTANT, MANUAL, zero stats and costs.
  const AbilityInfo& plain = *level.abilities.GetAbility("Plain");
  EXPECT_EQ(plain.Type, pb::Ability::INSTANT);
  EXPECT_EQ(plain.CastType, pb::Ability::MANUAL);
  EXPECT_EQ(plain.PrepTime, FP::Zero);
  EXPECT_EQ(plain.Range, FP::Zero);
  EXPECT_EQ(plain.Arc, FP::Zero);
  EXPECT_EQ(plain.MaxCharge, 0);
  EXPECT_EQ(plain.AbilityFamily, DataReference());
  // A missing critical effect is legal: ValidateResolvesAndReports expects no line for Plain,
  // while Lost Critical, which names an effect that does not exist, fails.
  EXPECT_EQ(plain.CriticalEffectRef, DataReference());
}

// The order ignores case: arcane gets 1 and Fire gets 2, whereas a plain byte comparison would put
// the capital F first. Numbering starts at 1, and abilities naming the same family share its id,
// as Fireball and Flame do.
TEST(AbilityData, FamiliesGetIdsInNameOrder) {
  AbilityLevel level;
  EXPECT_EQ(level.abilities.GetAbility("Fireball")->AbilityFamily, DataReference("Fire", 2));
  EXPECT_EQ(level.abilities.GetAbility("Spark")->AbilityFamily, DataReference("arcane", 1));
  EXPECT_EQ(level.abilities.GetAbility("Flame")->AbilityFamily, DataReference("Fire", 2));
}

TEST(AbilityData, SlotZeroAndLookups) {
  AbilityLevel level;
  Platform::CapturingLogSink log;
  // Id 0 means no ability. Asking about it is quiet: the error list checked below holds only the
  // two lines of the failed name lookups.
  EXPECT_FALSE(level.abilities.Exists(0));
  EXPECT_EQ(level.abilities.GetAbilityName(0), "");
  EXPECT_EQ(level.abilities.GetAbilityName(level.abilities.GetAbilityId("Spark")), "Spark");
  EXPECT_EQ(level.abilities.GetAbilityId("nosuch"), 0);
  EXPECT_EQ(level.abilities.GetAbility("nosuch"), nullptr);
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             "Ability Data Error: Invalid name <nosuch> to get ability.",
                             "Get Data Error: Invalid name <nosuch> to get VORN.Engine.Data.AbilityInfo."}));
  // The argument lists the names to keep, so Spark is dropped. The log is cleared afterwards
  // because the two earlier errors would otherwise fail the check for silence. A pruned name stays
  // known as such, unlike "nosuch", which is reported.
  level.abilities.ClearUnusedData({"Plain"});
  log.Clear();
  EXPECT_EQ(level.abilities.GetAbilityId("Spark"), 0);  // pruned: no message
  EXPECT_TRUE(Errors(log).empty());
}

TEST(AbilityData, ValidateResolvesAndReports) {
  AbilityLevel level;
  Platform::CapturingLogSink log;
  // One bad record makes the result false but does not stop the pass: Empty fails first, yet
  // Fireball is still resolved and Lost Critical still reported. A failing ability gives two
  // lines, the lookup's and then its own. The unknown validator gives just the lookup's line, so
  // it does not fail Fireball.
  EXPECT_FALSE(level.abilities.Validate(level.set));
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             "Effect Data Error: Invalid name <> to get Effect.",
                             "Ability Data Validation Failed:Ability Name <Empty>.",
                             "Validator Data Error: Invalid name <Unknown Check> to get validator.",
                             "Effect Data Error: Invalid name <Nowhere> to get Effect.",
                             "Ability Data Validation Failed:Ability Name <Lost Critical>.",
                         }));
  // The morph remark is a warning and Shape has no failure line among the errors, so it does not
  // count as a failed ability.
  EXPECT_EQ(Warnings(log), (std::vector<std::string>{
                               "Ability <Shape> Validation Failed: ability with critical hit has poor support for morph "
                               "effect. The ability may not function as expected."}));
  const AbilityInfo& fireball = *level.abilities.GetAbility("Fireball");
  EXPECT_EQ(fireball.EffectRef, DataReference("Hit", level.effects.GetEffectId("Hit")));
  EXPECT_EQ(fireball.CriticalEffectRef.Id(), level.effects.GetEffectId("Big Hit"));
  // An unresolved validator keeps its name and its place in the list with id 0, so the positions
  // still match the loaded order.
  EXPECT_EQ(fireball.ValidatorRefs[0], DataReference("Alive", 1));
  EXPECT_EQ(fireball.ValidatorRefs[1], DataReference("Unknown Check", 0));
  EXPECT_EQ(fireball.LockType, 1);
  EXPECT_EQ(level.abilities.GetAbility("Plain")->LockType, 0);
  // A set that reaches a rally-point effect through an inner set makes a rally ability.
  EXPECT_TRUE(level.abilities.GetAbility("Rally")->IsRallyAbility);
  EXPECT_TRUE(level.abilities.GetAbility("Direct Rally")->IsRallyAbility);
  EXPECT_FALSE(level.abilities.GetAbility("Plain")->IsRallyAbility);
  // A failing ability keeps its loaded values past the failed step.
  const AbilityInfo& lost = *level.abilities.GetAbility("Lost Critical");
  // The main effect is resolved before the critical one, which is why Hit has its id here although
  // the critical lookup failed.
  EXPECT_EQ(lost.EffectRef.Id(), level.effects.GetEffectId("Hit"));
  EXPECT_EQ(lost.CriticalEffectRef.Id(), 0);
}

// Two name forms count as upgrades. One is the separate word TowerMorph followed by a name, so
// TowerMorphCannon fails for want of the space. The other starts with Tower and ends in Enhance
// and a number: the middle name may be absent, but "Max" in place of the number, text after it or
// a lower-case first letter rules the name out.
TEST(AbilityData, TowerUpgradeNames) {
  const struct {
    const char* name;
    bool upgrade;
  } cases[] = {
      {"TowerMorph Cannon", true},         {"Tower Cannon Enhance 2", true}, {"Tower Cannon Enhance Max", false},
      {"TowerMorphCannon", false},         {"Tower Enhance 2", true},        {"tower Cannon Enhance 2", false},
      {"Tower Cannon Enhance 2 Maximum", false},
  };
  for (const auto& c : cases) {
    AbilityInfo ability;
    ability.Name = c.name;
    EXPECT_EQ(ability.CheckIsTowerUpgrade(), c.upgrade) << c.name;
    // No catalogs are assigned in this set and the ability has nothing but a name, so the flag
    // must be derived from the name alone. The result is ignored because only the flag matters
    // here.
    ability.Validate(CatalogSet{});
    EXPECT_EQ(ability.IsTowerUpgrade, c.upgrade) << c.name;
  }
}

}  // namespace
}  // namespace VORN::Engine::Data
