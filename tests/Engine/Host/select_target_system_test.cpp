// The picking system in a game world: the ground point under the pointer ray and its last valid
// value, the preferred unit among the bodies the ray hits, and the units' selection columns with
// their body-actor buffers compacted.
#include <gtest/gtest.h>

#include <memory>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Targeting/SelectTargetSystem.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation {
namespace {

namespace Ecs = Platform::Ecs;
using Ecs::ComponentType;
using Ecs::Entity;
using Presentation::ActorComponent;
using Presentation::InterpolatedPosition;
using Presentation::ModelActorComponent;
using Presentation::ModelActorStateComponent;
using Presentation::UnitActorBufferElement;
using Presentation::UnitSelectionComponent;

FVector V(float x, float y, float z) { return FVector(FP(x), FP(y), FP(z)); }

// Builds a game world with the picking system in its presentation slot; a test creates units and
// bodies, calls Ray and reads the outcome from Picking. Status is declared before World because
// the system reads it through a pointer: members are destroyed in reverse order, so the world goes
// first.
struct PickingFixture : ::testing::Test {
  SelectionStatus Status;
  std::unique_ptr<Bootstrap::GameWorld> World;
  LocalPlayer::SelectTargetSystem* Picking = nullptr;

  void SetUp() override {
    HostServices services;
    services.SharedData = std::make_shared<SharedData>();
    services.SharedData->CurrentPlayerId = 1;
    services.SlotFactories = {Bootstrap::FillSlot<Simulation::SelectTargetSystem>(
        [this] { return std::make_unique<LocalPlayer::SelectTargetSystem>([this] { return &Status; }); })};
    World = Bootstrap::CreateAndInitializeWorld("W", services);
    // The slot is looked up by its simulation type, then cast to the concrete class that has the
    // getters the tests read. A null result fails the ASSERT below, and gtest then skips the test
    // body.
    Picking = dynamic_cast<LocalPlayer::SelectTargetSystem*>(World->GetExistingPresentationSystem<Simulation::SelectTargetSystem>());
    ASSERT_NE(Picking, nullptr);
  }
  Ecs::EntityManager& Sim() { return World->SimulationWorld().EntityManager(); }
  Ecs::EntityManager& Pres() { return World->PresentationWorld().EntityManager(); }

  Entity SimUnit(std::int32_t team) {
    Entity unit = Sim().CreateEntity({ComponentType::ReadWrite<Components::UnitComponent>(), ComponentType::ReadWrite<Components::UnitStatsComponent>()});
    Components::UnitComponent record;
    record.TeamId = team;
    Sim().SetComponentData(unit, record);
    Components::UnitStatsComponent stats;
    stats.EntityState = Components::EntityState::Normal;
    // Units made here all get the same stats, so the choice between two of them falls to team and
    // then distance.
    stats.UnitState.Set(Components::UnitStateFlags::Selectable, true);
    Sim().SetComponentData(unit, stats);
    return unit;
  }
  // A sphere body actor of `unit` with radius `radius` at `at`.
  Entity Body(Entity unit, FVector at, float radius) {
    Entity actor = Pres().CreateEntity({ComponentType::ReadWrite<ActorComponent>(), ComponentType::ReadWrite<ModelActorComponent>(),
                                        ComponentType::ReadWrite<ModelActorStateComponent>()});
    ActorComponent a;
    a.IsUnitBody = true;
    a.SourceEntity = unit;
    a.BoundRadius = radius;
    Pres().SetComponentData(actor, a);
    ModelActorComponent m;
    m.ModelScale = 1;
    Pres().SetComponentData(actor, m);
    ModelActorStateComponent s;
    s.Position = at;
    s.Rotation = Common::FixedPointMath::FQuaternion::identity;
    Pres().SetComponentData(actor, s);
    return actor;
  }
  // A presentation entity with a position, a selection column to be filled and a buffer of its
  // body actors. It holds no link to the simulation unit; a hit finds the unit through the actor's
  // SourceEntity.
  Entity Twin(FVector at, std::initializer_list<Entity> actors) {
    Entity twin = Pres().CreateEntity({ComponentType::ReadWrite<InterpolatedPosition>(), ComponentType::ReadWrite<UnitSelectionComponent>(),
                                       ComponentType::ReadWrite<UnitActorBufferElement>()});
    InterpolatedPosition p;
    p.Value = at;
    Pres().SetComponentData(twin, p);
    auto buffer = Pres().GetBuffer<UnitActorBufferElement>(twin);
    for (Entity a : actors) buffer.Add({a});
    return twin;
  }
  // The system reads the ray from Status during Update, so both fields are written first. That one
  // update refreshes the ground point, the target and the selection columns.
  void Ray(FVector start, FVector direction) {
    Status.SelectionRayStart = start;
    Status.SelectionRayDirection = direction;
    Picking->Update();
  }
};

TEST_F(PickingFixture, GroundPointAndPreferredUnit) {
  const Entity enemy = SimUnit(2);
  const Entity own = SimUnit(1);
  // Looking down from y 10, the ray enters the enemy's sphere at y 2 (distance 8) and the own one
  // at y 1.5 (distance 8.5), so distance alone would pick the enemy.
  Body(enemy, V(0, 1, 0), 1);  // nearer along the ray
  Body(own, V(0, 0.5f, 0), 1);
  Ray(V(0, 10, 0), V(0, -1, 0));
  EXPECT_TRUE(Picking->TargetPositionValid());
  EXPECT_EQ(Picking->TargetPosition(), V(0, 0, 0));
  EXPECT_EQ(Picking->TargetEntity(), own) << "the local player's team wins over the nearer enemy";

  // A unit gone from the simulation is skipped; a ray missing everything picks none, and a ray
  // parallel to the ground keeps the last ground point but marks it invalid.
  Sim().DestroyEntity(own);
  // The own unit's body actor still exists in the presentation world, but its SourceEntity is
  // gone, which leaves the enemy.
  Ray(V(0, 10, 0), V(0, -1, 0));
  EXPECT_EQ(Picking->TargetEntity(), enemy);
  // Level at height 1, this ray never meets the ground, and it starts at x 5 heading away from
  // both bodies, which reach no farther than x 1.
  Ray(V(5, 1, 0), V(1, 0, 0));
  EXPECT_FALSE(Picking->TargetPositionValid());
  EXPECT_EQ(Picking->TargetPosition(), V(0, 0, 0));
  EXPECT_EQ(Picking->TargetEntity(), Entity());
}

TEST_F(PickingFixture, SelectionColumnsAndCompactedBuffers) {
  const Entity unit = SimUnit(1);
  const Entity small = Body(unit, V(0, 1, 0), 1);
  // With radius 9 this body would weigh 729 against 1 and 8 and lift the top to 59, so any share
  // it had in the column would show.
  const Entity gone = Body(unit, V(50, 50, 50), 9);
  const Entity big = Body(unit, V(3, 1, 0), 2);
  const Entity twin = Twin(V(7, 0, 7), {small, gone, big});
  Pres().DestroyEntity(gone);
  const Entity empty = Twin(V(4, 0, 2), {});
  Ray(V(0, 10, 0), V(0, -1, 0));
  const UnitSelectionComponent column = Pres().GetComponentData<UnitSelectionComponent>(twin);
  // The weights are the cubed radii, 1 and 8, so x is 24 / 9, about 2.667. The top is the highest
  // point of any sphere, 1 + 2 = 3, and not an average.
  EXPECT_NEAR(column.Center.x, 3.0f * 8 / 9, 1e-5);
  EXPECT_NEAR(column.Center.y, 1.0f, 1e-5);
  EXPECT_FLOAT_EQ(column.Top, 3.0f);
  auto buffer = Pres().GetBuffer<UnitActorBufferElement>(twin, true);
  ASSERT_EQ(buffer.Length(), 2);
  EXPECT_EQ(buffer[0].Actor, small);
  EXPECT_EQ(buffer[1].Actor, big) << "order kept";
  const UnitSelectionComponent alone = Pres().GetComponentData<UnitSelectionComponent>(empty);
  EXPECT_EQ(alone.Center, (Platform::Vector3{4, 0, 2}));
  EXPECT_EQ(alone.Top, 0.0f);
}

// The actor-hit pass reuses the bounds the selection columns computed in the same update; a
// body that moved, or that left every column, is tested where it is now.
TEST_F(PickingFixture, ActorHitsFollowBodiesThatMoveOrLeaveEveryColumn) {
  const Entity unit = SimUnit(1);
  const Entity body = Body(unit, V(0, 0, 0), 1);
  const Entity twin = Twin(V(0, 0, 0), {body});
  const auto moveTo = [&](FVector at) {
    ModelActorStateComponent state = Pres().GetComponentData<ModelActorStateComponent>(body);
    state.Position = at;
    Pres().SetComponentData(body, state);
  };
  const auto targetUnder = [&](float x) {
    Ray(V(x, 10, 0), V(0, -1, 0));
    return Picking->TargetEntity();
  };
  EXPECT_EQ(targetUnder(0), unit);
  moveTo(V(10, 0, 0));
  // The old sphere spanned x -1 to 1, so a bound left over from the first update would still
  // report the unit here.
  EXPECT_EQ(targetUnder(0), Entity());
  EXPECT_EQ(targetUnder(10), unit);
  // With the twin gone no column computes this body's bound, so the hit pass has to work it out
  // itself. After the move to 20, a bound kept from x 10 would show up as a wrong hit.
  Pres().DestroyEntity(twin);
  moveTo(V(20, 0, 0));
  EXPECT_EQ(targetUnder(10), Entity()) << "no bound of an earlier update is reused";
  EXPECT_EQ(targetUnder(20), unit);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
