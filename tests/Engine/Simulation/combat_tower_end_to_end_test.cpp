// End to end: the bundled sample level played headless; a creep placed in reach of the arrow
// tower is shot by the tower's weapon (damage effects through the action queue) until it dies.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "tests/Engine/Simulation/SampleLevelTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Platform::Ecs::Entity;

using Testing::LoadSample;

TEST(TowerEndToEnd, ArrowTowerShootsACreepInReachUntilItDies) {
  const auto level = LoadSample();
  ASSERT_TRUE(level);
  HeadlessGame game(level, 1234);
  auto& manager = game.World().SimulationWorld().EntityManager();
  auto& actions = game.Actions();

  // Play until the first wave has put creeps on the map.
  Entity tower, creep;
  for (int tick = 0; tick < 4000 && (tower.IsNull() || creep.IsNull()); ++tick) {
    game.Step();
    for (const Entity e : actions.GetUnitComponentGroup().ToEntityArray()) {
      const auto stats = manager.GetComponentData<Components::UnitStatsComponent>(e);
      if (!stats.Alive()) continue;
      const auto behavior = manager.GetComponentData<TdBehaviorComponent>(e);
      if (behavior.TdBehaviorType == ::vorn::engine::proto::BehaviorComponent_BehaviorType_TD_TOWER) tower = e;
      if (manager.GetComponentData<Components::UnitComponent>(e).TeamId == -1 && creep.IsNull()) creep = e;
    }
  }
  ASSERT_FALSE(tower.IsNull());
  ASSERT_FALSE(creep.IsNull());

  // Hold the creep two units from the tower every tick (whatever else moves it) and play on.
  const FVector spot = manager.GetComponentData<Components::PositionComponent>(tower).Value + FVector(FP(2), FP::Zero, FP::Zero);
  const FP startHealth = manager.GetComponentData<Components::UnitHealthComponent>(creep).CurHealth();
  bool died = false;
  for (int tick = 0; tick < 2000 && !died; ++tick) {
    if (manager.Exists(creep)) manager.SetComponentData(creep, Components::PositionComponent(spot));
    game.Step();
    died = !manager.Exists(creep) || !manager.GetComponentData<Components::UnitStatsComponent>(creep).Alive();
  }
  EXPECT_TRUE(died) << "health " << startHealth.AsFloat() << " -> "
                    << (manager.Exists(creep) ? manager.GetComponentData<Components::UnitHealthComponent>(creep).CurHealth().AsFloat() : -1.0f);
  // The tower's weapon took the creep as its target.
  const auto weapons = manager.GetBuffer<WeaponBufferElement>(tower);
  ASSERT_GE(weapons.Length(), 1);
  EXPECT_EQ(weapons[0].Target, creep);
}

// The tags a unit definition lists are on the unit from its creation, for every search and
// count that asks for them (the sample's towers carry "Tower", its ship "Ship", its creeps
// "Creep"); a name no definition lists is on none.
TEST(TowerEndToEnd, PlacedUnitsCarryTheTagsTheirDefinitionsList) {
  const auto level = LoadSample();
  ASSERT_TRUE(level);
  HeadlessGame game(level, 1234);
  auto& manager = game.World().SimulationWorld().EntityManager();
  const auto& tags = *game.World().GetExistingSimulationSystem<TagSystem>();
  game.Step();
  int towers = 0, ships = 0;
  for (const Entity e : game.Actions().GetUnitComponentGroup().ToEntityArray()) {
    const auto type = manager.GetComponentData<TdBehaviorComponent>(e).TdBehaviorType;
    const std::string tower[] = {"Tower"}, ship[] = {"Ship"}, unknown[] = {"NoSuchTag"};
    if (type == ::vorn::engine::proto::BehaviorComponent_BehaviorType_TD_TOWER) {
      ++towers;
      EXPECT_TRUE(tags.HasAllTags(e, TagSystem::GlobalEffectTreeId, tower));
      EXPECT_FALSE(tags.HasAllTags(e, TagSystem::GlobalEffectTreeId, ship));
    }
    if (type == ::vorn::engine::proto::BehaviorComponent_BehaviorType_TD_SHIP) {
      ++ships;
      EXPECT_TRUE(tags.HasAllTags(e, TagSystem::GlobalEffectTreeId, ship));
    }
    EXPECT_FALSE(tags.HasAllTags(e, TagSystem::GlobalEffectTreeId, unknown));
  }
  EXPECT_GE(towers, 2);  // the placed arrow tower and barracks
  EXPECT_EQ(ships, 1);
}

// A cast ordered through the action queue runs to its cast point: the tower's sell ability
// starts, pays (it costs nothing), and its effect sells the tower for gold.
TEST(TowerEndToEnd, AnOrderedSellCastSellsTheTower) {
  const auto level = LoadSample();
  ASSERT_TRUE(level);
  HeadlessGame game(level, 1234);
  auto& manager = game.World().SimulationWorld().EntityManager();
  auto& actions = game.Actions();
  game.Step();
  Entity tower;
  for (const Entity e : actions.GetUnitComponentGroup().ToEntityArray()) {
    if (manager.GetComponentData<TdBehaviorComponent>(e).TdBehaviorType == ::vorn::engine::proto::BehaviorComponent_BehaviorType_TD_TOWER) {
      tower = e;
    }
  }
  ASSERT_FALSE(tower.IsNull());
  const std::int32_t sell = level->AbilityData->GetAbility("SellTower")->Id;
  const std::int32_t player = manager.GetComponentData<Components::UnitComponent>(tower).PlayerId;
  const FP goldBefore = level->PlayerData->GetPlayerInfo(player).Gold();
  actions.EnqueueStartAbility(sell, tower, tower);
  bool sold = false;
  for (int tick = 0; tick < 64 && !sold; ++tick) {
    game.Step();
    sold = !manager.Exists(tower) || !manager.GetComponentData<Components::UnitStatsComponent>(tower).Alive();
  }
  EXPECT_TRUE(sold);
  EXPECT_GT(level->PlayerData->GetPlayerInfo(player).Gold(), goldBefore);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
