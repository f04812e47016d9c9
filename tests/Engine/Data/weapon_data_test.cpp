// The weapon catalog: loaded fields and stats, families, validation messages and clamping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/WeaponData.h"
#include "proto/support/Maps.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Test::DataFromFixture;
using Test::Errors;
using Test::LoadedCatalogs;

// The constructor adds no Validate call, so each test starts from the records as loaded, before
// clamping and reference lookup. A test that needs those steps runs them itself.
struct WeaponLevel : LoadedCatalogs {
  WeaponLevel() : LoadedCatalogs(DataFromFixture("weapons.json")) {}
};

TEST(WeaponData, LoadedFieldsAndStats) {
  WeaponLevel level;
  const WeaponInfo& sword = *level.weapons.GetWeaponInfo("Sword");
  ASSERT_TRUE(sword.Stats.has_value());
  const WeaponStats& s = *sword.Stats;
  EXPECT_EQ(s.PreSwing, FP(0.25));
  EXPECT_EQ(s.BackSwing, FP(0.5));
  EXPECT_EQ(s.Period, FP(1.5));
  EXPECT_EQ(s.Range, FP(5));
  EXPECT_EQ(s.MinimalRange, FP(5));
  EXPECT_EQ(s.ScanRange, FP(8));
  EXPECT_EQ(s.RandomPreSwingDelayMin, FP(0.125));
  EXPECT_EQ(s.RandomPreSwingDelayMax, FP(0.375));
  EXPECT_EQ(s.BufferRange, FP(-1));
  EXPECT_TRUE(s.UseCooldownOnEnable);
  EXPECT_TRUE(s.UseInitialCooldown);
  EXPECT_TRUE(sword.IndependentTargetAcquisition);
  EXPECT_FALSE(sword.IndependentPreAndBackSwing);
  EXPECT_TRUE(sword.CanFireWhileMoving);
  EXPECT_EQ(sword.DistanceCheckMode, pb::CHECK_CENTER_ONLY);
  EXPECT_EQ(sword.DistanceExtendMode, pb::INCLUDE_SOURCE_UNIT_RADIUS);
  EXPECT_TRUE(sword.Disabled);
  EXPECT_TRUE(sword.ForceCastFollowthrough);
  EXPECT_TRUE(sword.NoTurnOutsideOfArc);
  // Compares addresses: the weapon points into the loaded file and does not copy the entry, so
  // level.file must stay alive and must not be changed while the catalog is used.
  EXPECT_EQ(sword.Proto, &Proto::FindEntry(level.file.weapons(), "Sword")->value());

  const WeaponStats* rock = level.weapons.GetWeaponStats("Rock");
  // Rock does have a stats record, only with zeros in it, which is different from slot 0 below,
  // where the stats are missing and the pointer is null.
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->Range, FP::Zero);
  EXPECT_EQ(rock->Period, FP::Zero);
  EXPECT_FALSE(rock->UseInitialCooldown);

  // Slot 0: the default record, no name, no stats.
  EXPECT_NE(level.weapons.GetWeaponInfo(0), nullptr);
  // A non-null record does not mean that the weapon exists: slot 0 is returned by GetWeaponInfo,
  // yet Exists denies it.
  EXPECT_FALSE(level.weapons.Exists(0));
  EXPECT_EQ(level.weapons.GetWeaponName(0), "");
  EXPECT_EQ(level.weapons.GetWeaponStats(0), nullptr);
  // Count() is the first id past the end, and it gives null instead of reading outside the list.
  EXPECT_EQ(level.weapons.GetWeaponInfo(level.weapons.Count()), nullptr);
}

// The family order ignores case first: bow is 1 and Melee 2, whereas byte order would put the
// capital M in front. The empty family name always has id 0, so a weapon without a family compares
// equal to a default reference.
TEST(WeaponData, FamiliesGetIdsInNameOrder) {
  WeaponLevel level;
  EXPECT_EQ(level.weapons.GetWeaponInfo("Sword")->WeaponFamily, DataReference("Melee", 2));
  EXPECT_EQ(level.weapons.GetWeaponInfo("Bow")->WeaponFamily, DataReference("bow", 1));
  EXPECT_EQ(level.weapons.GetWeaponInfo("Rock")->WeaponFamily, DataReference());
  const std::map<std::string, std::int32_t, std::less<>> expected = {{"", 0}, {"bow", 1}, {"Melee", 2}};
  EXPECT_EQ(level.weapons.WeaponFamilyData(), expected);
}

TEST(WeaponData, NameLookups) {
  WeaponLevel level;
  Platform::CapturingLogSink log;
  EXPECT_EQ(level.weapons.GetWeaponInfo("Axe"), nullptr);
  // A failed stats lookup logs the same "weapon info" text as the call above, so the log does not
  // show which of the two was used. Only the id lookup has its own wording.
  EXPECT_EQ(level.weapons.GetWeaponStats("Axe"), nullptr);
  EXPECT_EQ(level.weapons.GetWeaponId("Axe"), 0);
  EXPECT_EQ(level.weapons.GetWeaponId("Bow"), 2);
  EXPECT_EQ(Errors(log), (std::vector<std::string>{"Weapon Data Error: Invalid name <Axe> to get weapon info.",
                                                   "Weapon Data Error: Invalid name <Axe> to get weapon info.",
                                                   "Weapon Data Error: Invalid name <Axe> to get weapon id."}));
}

TEST(WeaponData, ValidateLogsEachRuleAndKeepsGoing) {
  WeaponLevel level;
  Platform::CapturingLogSink log;
  // Every problem here is logged only: each weapon's effect record can be read.
  EXPECT_TRUE(level.weapons.Validate(level.set));
  // No trailing space here: some of the messages bring their own leading one and some do not. The
  // comparison is exact, so the uneven spacing below has to stay as it is.
  const std::string failed = "Weapon Data Validation Failed.";
  // The lines come in weapon id order, from 1 to 9. The effect lookup writes its own line about
  // "Nothing" just before the one for Ghost, so one bad effect name costs two lines.
  EXPECT_EQ(Errors(log),
            (std::vector<std::string>{
                failed + "Channel weapon can only have target as persistent effect location."
                         "Weapon name <Beam>. Id <1>. Effect <Burn> ",
                failed + " Weapon range must be greater or equal than minimal range. Weapon name <Bow>. Id <2>",
                failed + " Weapon has a critical chance that are not in range [0, 1]. Value will be clamped. "
                         "Weapon name <Crit>. Id <3>",
                "Effect Data Error: Invalid name <Nothing> to get Effect.",
                failed + "Channel weapon can only have persistent effect.Weapon name <Ghost>. Id <4>. Effect <Nothing> ",
                failed + " Weapon has an invalid validator <Beta>. Weapon name <Sword>. Id <8>",
                failed + "Channel weapon can only have persistent effect.Weapon name <Zap>. Id <9>. Effect <Hit> ",
            }));
  // Validation changes the record as well as logging: the chance is brought into [0, 1], here to
  // its upper end. Code that reads it before Validate sees the loaded value.
  EXPECT_EQ(level.weapons.GetWeaponInfo("Crit")->CriticalChance, FP::One);
  EXPECT_EQ(level.weapons.GetWeaponInfo("Lucky")->CriticalChance, FP(1.5));  // no critical effect: unchecked
  EXPECT_EQ(level.weapons.GetWeaponInfo("Ghost")->EffectRef, DataReference("Nothing", 0));
  const auto& validators = level.weapons.GetWeaponInfo("Sword")->Validators;
  // The unknown "Beta" is left out of the resolved list, while the repeated "Alpha" stays twice.
  // The target list of a validator behaves differently and keeps an unknown name with id 0.
  EXPECT_EQ(validators, (std::vector<DataReference>{DataReference("Alpha", 1), DataReference("Alpha", 1)}));
  EXPECT_EQ(level.weapons.GetWeaponInfo("Sword")->EffectRef.Id(), level.effects.GetEffectId("Hit"));
}

}  // namespace
}  // namespace VORN::Engine::Data
