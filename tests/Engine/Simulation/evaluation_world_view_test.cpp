// The world view cache: rebuilt on demand after an invalidation, shared until the next one, and
// refusing to hand out lookups that a structural change made stale.

#include <gtest/gtest.h>

#include <exception>

#include "Engine/Simulation/Evaluation/WorldView.h"
#include "SimulationTesting.h"
#include "platform/ecs/Errors.h"
#include "platform/ecs/World.h"

namespace VORN::Engine::Simulation {
namespace {

namespace Ecs = Platform::Ecs;

class ProbeSystem final : public Ecs::ComponentSystem {
 protected:
  void OnUpdate() override {}
};

struct WorldViewFixture : ::testing::Test {
  Ecs::World World{"view"};
  ProbeSystem& Probe = World.GetOrCreateSystem<ProbeSystem>();
  Ecs::EntityManager& Manager = World.EntityManager();

  void SetUp() override { WorldView::InvalidateCache(); }
  void TearDown() override { WorldView::InvalidateCache(); }

  Ecs::Entity MakeUnit(FP health) {
    const Ecs::Entity e = Manager.CreateEntity();
    Components::UnitHealthComponent h;
    h.SetCurHealth(health);
    Manager.AddComponentData(e, h);
    Manager.AddComponentData(e, TdBehaviorComponent{});
    Manager.AddBuffer<PassiveBehaviorBufferElement>(e);
    return e;
  }
};

TEST_F(WorldViewFixture, GetCacheAfterInvalidationRebuildsFromTheGivenSystem) {
  const Ecs::Entity unit = MakeUnit(FP(7));
  ASSERT_FALSE(WorldView::IsCacheValid());
  const WorldView& view = WorldView::GetCache(Probe);
  EXPECT_TRUE(WorldView::IsCacheValid());
  EXPECT_EQ(view.EntityManager, &Manager);
  ASSERT_TRUE(view.HealthData.HasComponent(unit));
  EXPECT_EQ(view.HealthData[unit].CurHealth(), FP(7));
  EXPECT_TRUE(view.BehaviorData.HasComponent(unit));
  EXPECT_TRUE(view.PassiveBehaviorBufferData.HasBuffer(unit));
  EXPECT_FALSE(view.ManaData.HasComponent(unit));
  EXPECT_FALSE(view.WeaponBufferData.HasBuffer(unit));
  // The read-only view refuses writes; the mutable one writes through to the world.
  EXPECT_THROW(view.HealthData.GetRefRW(unit), Ecs::EcsInvalidOperationError);
  WorldView::GetMutableCache(Probe).HealthData.GetRefRW(unit).SetCurHealth(FP(3));
  EXPECT_EQ(Manager.GetComponentData<Components::UnitHealthComponent>(unit).CurHealth(), FP(3));
}

TEST_F(WorldViewFixture, EveryLookupAnswersFalseForTheNullAndForDestroyedEntities) {
  const Ecs::Entity gone = MakeUnit(FP(1));
  Manager.DestroyEntity(gone);
  const WorldView& v = WorldView::GetCache(Probe);
  for (const Ecs::Entity e : {Ecs::Entity::Null(), gone}) {
    EXPECT_FALSE(v.BehaviorData.HasComponent(e) || v.HealthData.HasComponent(e) || v.UnitData.HasComponent(e) ||
                 v.ManaData.HasComponent(e) || v.ShieldData.HasComponent(e) || v.WaypointsData.HasComponent(e) ||
                 v.UnitStatsData.HasComponent(e) || v.MovementData.HasComponent(e) ||
                 v.PositionData.HasComponent(e) || v.RotationData.HasComponent(e) || v.UnitTagData.HasComponent(e) ||
                 v.WeaponData.HasComponent(e) || v.TurningData.HasComponent(e) || v.WeaponBufferData.HasBuffer(e) ||
                 v.PassiveBehaviorBufferData.HasBuffer(e) || v.AbilityBufferData.HasBuffer(e) ||
                 v.UnitTagBufferData.HasBuffer(e) || v.ChildrenBufferData.HasBuffer(e));
  }
}

TEST_F(WorldViewFixture, ViewsAreSharedUntilTheNextInvalidation) {
  WorldView::RefreshCache(Probe);
  const WorldView* readOnly = &WorldView::GetCache(Probe);
  const WorldView* mutableView = &WorldView::GetMutableCache(Probe);
  EXPECT_EQ(readOnly, &WorldView::GetCache(Probe));
  EXPECT_NE(readOnly, mutableView);
  EXPECT_TRUE(readOnly->HealthData.IsReadOnly());
  EXPECT_FALSE(mutableView->HealthData.IsReadOnly());

  // A structural change with a valid cache: the cached lookups were not rebuilt, so they are stale.
  const Ecs::Entity unit = MakeUnit(FP(2));
  try {
    (void)WorldView::GetCache(Probe);
    FAIL() << "a stale cache was handed out";
  } catch (const WorldViewError& error) {
    EXPECT_STREQ(error.what(), "Structural changes have been made without invalidating the WorldView cache");
    EXPECT_THROW(std::rethrow_if_nested(error), Ecs::EcsInvalidOperationError);
  }
  EXPECT_THROW((void)WorldView::GetMutableCache(Probe), WorldViewError);

  // Invalidated after the change, the next reader rebuilds and sees the new unit.
  WorldView::InvalidateCache();
  EXPECT_TRUE(WorldView::GetMutableCache(Probe).HealthData.HasComponent(unit));
}

// The simulation's own systems keep to the contract: each admitted deterministic update starts
// with an invalid cache, the action system refreshes it, and its entity creation invalidates it.
TEST(WorldViewInSimulation, DeterministicUpdatesAndEntityCreationInvalidate) {
  Testing::SimulationFixture sim;
  WorldView::RefreshCache(sim.Actions);
  (void)sim.MakeUnit(1, 1);
  EXPECT_FALSE(WorldView::IsCacheValid());

  bool validDuringDrain = false;
  sim.Actions.SetHandler(ActionType::AddGold, [&](ActionSystem&, const Action&) { validDuringDrain = WorldView::IsCacheValid(); });
  sim.Actions.EnqueueAddGold(1, FP(1));
  WorldView::RefreshCache(sim.Actions);
  sim.Step();
  EXPECT_TRUE(validDuringDrain);
  // Every later deterministic system of the tick starts by invalidating the cache.
  EXPECT_FALSE(WorldView::IsCacheValid());
  const Ecs::Entity unit = sim.MakeUnit(2, 1);
  EXPECT_TRUE(WorldView::GetCache(sim.Actions).UnitData.HasComponent(unit));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
