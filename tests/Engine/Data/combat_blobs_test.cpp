// Blob records of abilities, weapons and behaviours built from their catalogs: nested records,
// id lists that keep their length, texts that stay texts, and the derived family id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Blobs/CatalogBlobs.h"
#include "tests/Engine/Data/BlobTesting.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Test::AllZero;
using Test::DataFromJson;
using Test::LoadedCatalogs;

// Builds one small level from JSON text, converts its catalogs into blob arrays and reads the
// records back. A record sits at the index given by its catalog id, and slot 0 stands for no
// record and stays zero. Nested parts that the source leaves out are zero as well, with HasData
// false, and names that don't resolve become 0 in place. Expected ids are mostly asked of the
// catalogs, so the tests check that blob and catalog agree instead of repeating the numbering.
template <class T>
std::vector<T> BlobItems(const Platform::Ecs::BlobArray<T>& array) {
  return std::vector<T>(array.begin(), array.end());
}

std::vector<std::string> Texts(const Platform::Ecs::BlobArray<Platform::Ecs::BlobString>& array) {
  std::vector<std::string> texts;
  for (const auto& text : array) texts.push_back(text.ToString());
  return texts;
}

// The records come in contrasting pairs: Bare, Bow and Plain leave out the optional parts that
// Full, Sword and Buff fill in. Ghost, Nobody and Missing are defined nowhere on purpose, to show
// what an unresolved name turns into.
constexpr const char* kLevel = R"({
  "units": {"Archer": {}},
  "effects": {"Hit": {"damage": {}}, "Heal": {"damage": {}}},
  "validators": {"Alive": {"waveStarted": {}}},
  "abilities": {
    "Bare": {"effect": "Hit"},
    "Full": {"effect": "Hit", "criticalEffect": "Heal", "Validators": ["Alive", "Ghost", "Alive"],
             "abilityTags": ["Fire", "Ice"], "commandCardIcon": "Cannon", "commandCardOrnamentIcon": "",
             "stats": {"prepTime": 0.5, "maxCharge": 3}, "cost": {"gold": 20}, "level": 2,
             "dependentUnits": ["Archer", "Nobody"], "title": "Füll", "targetFilter": {"ally": "EXCLUDED"}}},
  "weapons": {"Sword": {"effectName": "Hit", "family": "Melee", "stats": {"range": 1.5}},
              "Bow": {"effectName": "Hit", "validators": ["Alive"]}},
  "behaviors": {
    "Plain": {},
    "Buff": {"startEffect": "Heal", "behaviorTagList": ["Fire"], "modifiers": {
                 "moveSpeedModifier": {"scaled": 0.5}, "enabledAbilities": ["Full", "Missing"]},
             "periodicIntervalExpressions": [{"value": {"constant": {"doubleValue": 1.5}}}],
             "behaviorTagArray": [{"name": "Fire", "count": 2}],
             "damageResponse": {"validators": ["Alive"], "damageModifier": {"unscaled": 3}}}}})";

struct CombatLevel : LoadedCatalogs {
  // The base class has built the catalogs before this body runs, so the pointer to its set is
  // valid. It points into this same object, so the level has to outlive any use of shared.
  CombatLevel() : LoadedCatalogs(DataFromJson(kLevel)) { shared.Catalogs = &set; }
  BlobSharedData shared;
};

TEST(CombatBlobs, Abilities) {
  CombatLevel level;
  const auto blob = BuildAbilityBlob(level.abilities, level.shared);
  const auto& items = blob->BlobAssetReference().Value().Items;
  ASSERT_EQ(items.Length(), level.abilities.Count());
  EXPECT_TRUE(AllZero(items[0]));

  const ProtoBlobAsset::Ability& bare = items[level.abilities.GetAbilityId("Bare")];
  EXPECT_TRUE(bare.HasData);
  // Bare has no stats and no cost in the source; the nested records must be entirely zero, their
  // HasData flags included.
  EXPECT_TRUE(AllZero(bare.Stats));
  EXPECT_TRUE(AllZero(bare.Cost));
  EXPECT_EQ(bare.Effect, level.effects.GetEffectId("Hit"));
  EXPECT_EQ(bare.CriticalEffect, 0);

  const ProtoBlobAsset::Ability& full = items[level.abilities.GetAbilityId("Full")];
  const std::int32_t alive = level.validators.GetValidatorId("Alive");
  // Alive, Ghost, Alive gives id, 0, id: the unknown name keeps its place and the repeated one
  // isn't merged, so positions still match the source list.
  EXPECT_EQ(BlobItems(full.Validators), (std::vector<std::int32_t>{alive, 0, alive}));
  EXPECT_EQ(Texts(full.AbilityTags), (std::vector<std::string>{"Fire", "Ice"}));
  EXPECT_EQ(BlobItems(full.DependentUnits), (std::vector<std::int32_t>{level.units.Get("Archer")->Id, 0}));
  EXPECT_EQ(full.CriticalEffect, level.effects.GetEffectId("Heal"));
  // A named icon, an empty one and fields that aren't set at all give the same id, and it is -1,
  // not the 0 that stands for a missing record elsewhere.
  for (std::int32_t icon : {full.CommandCardIcon, full.CommandCardConfirmIcon, full.CommandCardEnhancementIcon,
                            full.CommandCardOrnamentIcon, bare.CommandCardIcon}) {
    EXPECT_EQ(icon, -1);
  }
  EXPECT_TRUE(full.Stats.HasData);
  EXPECT_EQ(full.Stats.PrepTime, 0.5);
  EXPECT_EQ(full.Stats.MaxCharge, 3);
  EXPECT_EQ(full.Cost.Gold, 20);
  EXPECT_EQ(full.Level, 2);
  EXPECT_EQ(full.Title.ToString(), "Füll");
  EXPECT_EQ(full.TargetFilter.Ally, pb::SearchFilter::EXCLUDED);
}

TEST(CombatBlobs, WeaponsWithFamiliesAndPruning) {
  CombatLevel level;
  // Pruning has to come before the build, which reads the catalog as it is at that moment.
  level.weapons.ClearUnusedData({"Sword"});
  const auto blob = BuildWeaponBlob(level.weapons, level.shared);
  const auto& items = blob->BlobAssetReference().Value().Items;
  ASSERT_EQ(items.Length(), 3);  // Bow 1 (pruned), Sword 2
  EXPECT_TRUE(AllZero(items[0]));
  // The pruned weapon keeps its slot as zeros. If the slot were dropped, Sword would move from 2
  // to 1 and every id stored elsewhere would point at the wrong record.
  EXPECT_TRUE(AllZero(items[1]));
  const ProtoBlobAsset::Weapon& sword = items[2];
  EXPECT_EQ(sword.Family.ToString(), "Melee");
  // The source gives only the family's name; the number is derived during the conversion, and
  // Melee, the only family in this level, gets 1.
  EXPECT_EQ(sword.FamilyId, 1);
  EXPECT_EQ(sword.Stats.Range, 1.5);
  EXPECT_EQ(sword.Effect, level.effects.GetEffectId("Hit"));

  // The first level has lost its Bow for good, so the weapon without a family needs a fresh one.
  CombatLevel unpruned;
  const auto all = BuildWeaponBlob(unpruned.weapons, unpruned.shared);
  const ProtoBlobAsset::Weapon& bow = all->BlobAssetReference().Value().Items[1];
  // No family gives id 0 along with an empty text, so 0 can't be mistaken for Melee.
  EXPECT_EQ(bow.FamilyId, 0);
  EXPECT_EQ(bow.Family.Length(), 0);
  EXPECT_FALSE(bow.Stats.HasData);
  EXPECT_EQ(BlobItems(bow.Validators), std::vector<std::int32_t>{unpruned.validators.GetValidatorId("Alive")});
}

TEST(CombatBlobs, Behaviors) {
  CombatLevel level;
  const auto blob = BuildBehaviorBlob(level.behaviors, level.shared);
  const auto& items = blob->BlobAssetReference().Value().Items;
  const ProtoBlobAsset::Behavior& plain = items[level.behaviors.GetBehavior("Plain")->Id];
  EXPECT_TRUE(plain.HasData);
  // Plain is present but has no modifiers, so the record's own flag is set while those of its
  // nested parts are not.
  EXPECT_TRUE(AllZero(plain.Modifiers));
  EXPECT_TRUE(AllZero(plain.DamageResponse));

  const ProtoBlobAsset::Behavior& buff = items[level.behaviors.GetBehavior("Buff")->Id];
  EXPECT_EQ(buff.StartEffect, level.effects.GetEffectId("Heal"));
  EXPECT_EQ(buff.FinalEffect, 0);
  EXPECT_TRUE(buff.Modifiers.HasData);
  // Presence is tracked at each level: Modifiers exists, yet Flags and the health modifier inside
  // it were never given.
  EXPECT_FALSE(buff.Modifiers.Flags.HasData);
  EXPECT_TRUE(buff.Modifiers.MoveSpeedModifier.HasData);
  EXPECT_EQ(buff.Modifiers.MoveSpeedModifier.Scaled, 0.5);
  EXPECT_FALSE(buff.Modifiers.MaxHealthModifier.HasData);
  // Full resolves and Missing becomes 0, the same rule as for the lists of an ability.
  EXPECT_EQ(BlobItems(buff.Modifiers.EnabledAbilities),
            (std::vector<std::int32_t>{level.abilities.GetAbilityId("Full"), 0}));
  EXPECT_EQ(Texts(buff.BehaviorTagList), std::vector<std::string>{"Fire"});
  ASSERT_EQ(buff.BehaviorTagArray.Length(), 1);
  EXPECT_EQ(buff.BehaviorTagArray[0].Name.ToString(), "Fire");
  EXPECT_EQ(buff.BehaviorTagArray[0].Count, 2);
  ASSERT_EQ(buff.PeriodicIntervalExpressions.Length(), 1);
  // The value sits three messages deep inside an array element, so this covers nested records
  // within arrays.
  EXPECT_EQ(buff.PeriodicIntervalExpressions[0].Value.Constant.DoubleValue, 1.5);
  EXPECT_EQ(BlobItems(buff.DamageResponse.Validators), std::vector<std::int32_t>{level.validators.GetValidatorId("Alive")});
  EXPECT_EQ(buff.DamageResponse.DamageModifier.Unscaled, 3);
  EXPECT_FALSE(buff.DeathResponse.HasData);
}

TEST(CombatBlobs, UnitTypes) {
  CombatLevel level;
  const auto blob = BuildUnitTypeBlob(level.units, level.shared);
  const auto& items = blob->BlobAssetReference().Value().Items;
  // One unit type plus the empty slot 0.
  ASSERT_EQ(items.Length(), 2);
  EXPECT_EQ(items[0].Id, 0);
  EXPECT_EQ(items[1].Id, 1);
}

}  // namespace
}  // namespace VORN::Engine::Data
