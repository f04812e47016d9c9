// The creep routine on small worlds: aggressive creeps stop to fight what they find while others
// walk on, engagement and its release, removal of the dead, the tag states, the way back to the
// lane, leaving the lane for the ship and the hand-over at its end.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Combat/TargetSearch.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "Engine/Simulation/UnitAi/CreepAi.h"
#include "UnitAiTesting.h"
#include "platform/analytics/EventLogger.h"

namespace VORN::Engine::Simulation {
namespace {

using Common::FixedPointMath::FVector2;
using Testing::At;
using Testing::D;
using Testing::UnitAiFixture;
using UnitAi::CreepAi;
namespace pb = ::vorn::engine::proto;

const char* const kLevel = R"({
  "effects": { "Hit": { "damage": { "whichUnit": "TARGET_UNIT", "damageAmount": 10 } } },
  "weapons": {
    "Spear": { "effectName": "Hit", "stats": { "range": 2, "scanRange": 4 }, "targetFilter": { "enemy": "REQUIRED" } },
    "Fixed": { "effectName": "Hit", "noTurnOutsideOfArc": true, "stats": { "range": 3, "scanRange": 3, "arc": 60 },
               "targetFilter": { "enemy": "REQUIRED" } },
    "Reach": { "effectName": "Hit", "distanceExtendMode": "INCLUDE_SOURCE_UNIT_RADIUS", "stats": { "range": 2, "scanRange": 5 },
               "targetFilter": { "enemy": "REQUIRED" } }
  }
})";

// A straight lane along +z from z 0 to z 30, two units wide, nodes every 10.
Data::Waypoints StraightLane() {
  std::vector<FVector2> left, right;
  for (int z = 0; z <= 30; z += 10) {
    left.emplace_back(D(-1), D(z));
    right.emplace_back(D(1), D(z));
  }
  return Data::Waypoints(1, "lane", left, right, false);
}

struct CreepFixture : UnitAiFixture {
  Data::Waypoints Route = StraightLane();
  MoveSystem& Mover = *World->GetExistingSimulationSystem<MoveSystem>();
  BehaviorSystem& Frame = *World->GetExistingSimulationSystem<BehaviorSystem>();
  TagSystem& Tags = *World->GetExistingSimulationSystem<TagSystem>();

  CreepFixture() : UnitAiFixture(kLevel) {
    Mover.Hooks().Route = [this](std::int32_t id) -> const Data::Waypoints* { return id == 1 ? &Route : nullptr; };
    Env.Movement = &Mover;
    Env.Behaviors = &Frame;
    Env.Tags = &Tags;
    Tags.LoadTagNames(TagDictionary{{"", 0}, {BehaviorSystem::FearTagName, 2}, {BehaviorSystem::PolymorphTagName, 3}});
  }
  ~CreepFixture() { Mover.Hooks().Route = nullptr; }

  // A creep walking the lane toward node `node`, facing +z.
  Entity Creep(FVector at, bool aggressive, const std::vector<std::string>& weapons = {"Spear"}, std::int32_t node = 1) {
    const Entity e = Td(2, at, aggressive ? pb::BehaviorComponent_BehaviorType_TD_CREEP_AGGRESSIVE : pb::BehaviorComponent_BehaviorType_TD_CREEP,
                        weapons);
    Movement::WaypointsMoveComponent lane;
    lane.WaypointsId = 1;
    lane.WaypointsNodeIndex = node;
    lane.Dispersal = FP::Half;
    lane.WaypointsMoveState = Movement::WaypointsMoveState::Moving;
    SetLane(e, lane);
    auto movement = Movement(e);
    movement.MoveType = Movement::MoveType::Waypoints;
    SetMovement(e, movement);
    return e;
  }
  Entity Troop(FVector at) { return Td(1, at, pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP, {"Spear"}); }

  // One routine step of `unit` as the frame runs it: on a copy, written back after.
  void Run(Entity unit, FP dt = FP::Zero) {
    auto context = AiContext();
    if (dt > FP::Zero) context.ScaledDeltaTime = dt;
    TdBehaviorComponent b = Behavior(unit);
    const bool aggressive = b.TdBehaviorType == pb::BehaviorComponent_BehaviorType_TD_CREEP_AGGRESSIVE;
    CreepAi::UpdateTdCreep(Env, context, unit, b, aggressive);
    SetBehavior(unit, b);
  }
  // `by` engages `target`, as a guard's routine does; both records stored.
  bool Engage(Entity by, Entity target) {
    auto context = AiContext();
    TdBehaviorComponent b = Behavior(by);
    b.TargetEntity = target;
    const bool engaged = TargetSearch::TryEngageWithTarget(context, b, by);
    SetBehavior(by, b);
    return engaged;
  }
  bool Swinging(Entity e) { return Manager.GetBuffer<WeaponBufferElement>(e).Length() > 0 && Weapon(e).Stage != WeaponStage::Ready; }
  Movement::MoveType MoveType(Entity e) { return Movement(e).MoveType; }
};

TEST(CreepAi, AggressiveStopsToFightWhileOthersWalkOn) {
  CreepFixture w;
  const Entity aggressive = w.Creep(At(0, 5), true);
  const Entity calm = w.Creep(At(0.5, 5), false);
  const Entity troop = w.Troop(At(0, 8));  // ahead, within the spear's scan range 4, beyond its range 2

  w.Run(aggressive);
  w.Run(calm);
  EXPECT_EQ(w.Behavior(aggressive).TargetEntity, troop);
  EXPECT_EQ(w.Behavior(aggressive).SearchCoolDown, FP::Half);
  EXPECT_EQ(w.MoveType(aggressive), Movement::MoveType::Idle);
  EXPECT_TRUE(w.Behavior(calm).TargetEntity.IsNull());
  EXPECT_EQ(w.MoveType(calm), Movement::MoveType::Waypoints);

  // Out of range of its spear: the aggressive creep lets the target go, and walks on once its
  // search cooldown holds it back from another search.
  w.Run(aggressive);
  EXPECT_TRUE(w.Behavior(aggressive).TargetEntity.IsNull());
  w.Run(aggressive);
  EXPECT_EQ(w.MoveType(aggressive), Movement::MoveType::Waypoints);

  // Within range: it stops and attacks; the calm creep beside it never does.
  w.Move(troop, At(0, 6.5));
  for (int tick = 0; tick < 10; ++tick) {
    w.Run(aggressive);
    w.Run(calm);
  }
  EXPECT_TRUE(w.Swinging(aggressive));
  EXPECT_EQ(w.Behavior(aggressive).TargetEntity, troop);
  EXPECT_FALSE(w.Swinging(calm));
  EXPECT_EQ(w.MoveType(calm), Movement::MoveType::Waypoints);
}

TEST(CreepAi, AggressiveGivesUpWhatItCannotHit) {
  struct Case {
    const char* name;
    std::vector<std::string> weapons;
    FVector troopAt;
  };
  for (const Case& c : {Case{"fixed weapon, target behind", {"Fixed"}, At(0, 3)}, Case{"no weapon", {}, At(0, 6)}}) {
    CreepFixture w;
    const Entity creep = w.Creep(At(0, 5), true, c.weapons);
    const Entity troop = w.Troop(c.troopAt);
    TdBehaviorComponent b = w.Behavior(creep);
    b.TargetEntity = troop;
    b.SearchCoolDown = FP::One;
    w.SetBehavior(creep, b);
    // The creep faces +z; the first troop lies behind it.
    w.Run(creep);
    EXPECT_TRUE(w.Behavior(creep).TargetEntity.IsNull()) << c.name;
    EXPECT_FALSE(w.Swinging(creep)) << c.name;
  }
}

TEST(CreepAi, EngagementHoldsTheCreepAndItsReleaseSendsItOn) {
  CreepFixture w;
  const Entity creep = w.Creep(At(0, 5), false);
  const Entity troop = w.Troop(At(0, 6));
  ASSERT_TRUE(w.Engage(troop, creep));

  // Engaged: off the lane walk, fighting where it stands.
  w.Run(creep);
  EXPECT_EQ(w.MoveType(creep), Movement::MoveType::Idle);
  EXPECT_TRUE(w.Swinging(creep));
  EXPECT_EQ(w.Lane(creep).WaypointsMoveState, Movement::WaypointsMoveState::Moving);

  // The troop dies: the creep releases the pair (the partner is DisEngaged with no target).
  w.Kill(troop);
  w.Run(creep);
  EXPECT_EQ(w.Behavior(creep).EngageStatus, EngageStatus::DisEngaged);
  EXPECT_TRUE(w.Behavior(creep).TargetEntity.IsNull());
  EXPECT_EQ(w.Behavior(troop).EngageStatus, EngageStatus::DisEngaged);
  EXPECT_TRUE(w.Behavior(troop).TargetEntity.IsNull());

  // Next tick: back on the lane at the node ahead.
  w.Run(creep);
  EXPECT_EQ(w.Behavior(creep).EngageStatus, EngageStatus::None);
  EXPECT_EQ(w.MoveType(creep), Movement::MoveType::Waypoints);
  EXPECT_EQ(w.Lane(creep).WaypointsNodeIndex, 1);
  EXPECT_EQ(w.Movement(creep).TargetPosition, At(0, 10));
}

TEST(CreepAi, DeadCreepIsRemovedOnceAfterHalfASecond) {
  CreepFixture w;
  const Entity creep = w.Creep(At(0, 5), true);
  w.Troop(At(0, 6));
  w.Kill(creep);
  int removedAt = -1;
  for (int tick = 1; tick <= 30; ++tick) {
    w.Run(creep);
    w.Playback();
    if (removedAt < 0 && w.QueuedOf(ActionType::RemoveUnit) > 0) removedAt = tick;
  }
  // The first tick adds the 0.5 s timer; eight 1/16 s ticks run it out.
  EXPECT_EQ(removedAt, 9);
  EXPECT_EQ(w.QueuedOf(ActionType::RemoveUnit), 1);
  // Nothing else happened: no search, no target.
  EXPECT_TRUE(w.Behavior(creep).TargetEntity.IsNull());
}

TEST(CreepAi, FearWalksTheLaneBackwardsButNotPastItsStart) {
  CreepFixture w;
  const Entity atStart = w.Creep(At(0, 0), false, {"Spear"}, 0);
  const Entity further = w.Creep(At(0, 15), false, {"Spear"}, 2);
  for (const Entity e : {atStart, further}) w.Tags.AddTag(e, -1, BehaviorSystem::FearTagName, FP::Zero, 1, -1);
  const FVector startTarget = w.Movement(atStart).TargetPosition;
  w.Run(atStart);
  w.Run(further);
  EXPECT_TRUE(w.Behavior(atStart).Fear);
  EXPECT_TRUE(w.Behavior(atStart).NoEngaged);
  EXPECT_FALSE(w.Lane(atStart).Backwards);
  EXPECT_EQ(w.Movement(atStart).TargetPosition, startTarget);
  EXPECT_TRUE(w.Lane(further).Backwards);
  EXPECT_EQ(w.Movement(further).TargetPosition, At(0, 10));
  EXPECT_EQ(w.Movement(further).Destination, At(0, 10));
  EXPECT_EQ(w.MoveType(further), Movement::MoveType::Waypoints);

  // Still feared: nothing new; the tag gone: forward again from the node ahead.
  w.Run(further);
  EXPECT_TRUE(w.Lane(further).Backwards);
  w.Tags.RemoveTag(further, BehaviorSystem::FearTagName);
  w.Run(further);
  EXPECT_FALSE(w.Behavior(further).Fear);
  EXPECT_FALSE(w.Behavior(further).NoEngaged);
  EXPECT_FALSE(w.Lane(further).Backwards);
  EXPECT_EQ(w.Lane(further).WaypointsNodeIndex, 2);
  EXPECT_EQ(w.Movement(further).TargetPosition, At(0, 20));
  EXPECT_EQ(w.Lane(further).RemainingNodeDistance, D(10));
}

TEST(CreepAi, PolymorphTakesTheCreepOutOfTheFight) {
  CreepFixture w;
  const Entity creep = w.Creep(At(0, 5), false);
  const Entity troop = w.Troop(At(0, 6));
  ASSERT_TRUE(w.Engage(troop, creep));
  w.Tags.AddTag(creep, -1, BehaviorSystem::PolymorphTagName, FP::Zero, 1, -1);
  w.Tags.AddTag(creep, -1, BehaviorSystem::FearTagName, FP::Zero, 1, -1);
  w.Run(creep);
  TdBehaviorComponent b = w.Behavior(creep);
  EXPECT_TRUE(b.Polymorph);
  EXPECT_TRUE(b.NoEngaged);
  EXPECT_FALSE(b.Fear);  // polymorph comes first
  EXPECT_EQ(b.EngageStatus, EngageStatus::None);
  EXPECT_EQ(w.Behavior(troop).EngageStatus, EngageStatus::DisEngaged);
  EXPECT_EQ(w.MoveType(creep), Movement::MoveType::Idle);

  w.Tags.RemoveTag(creep, BehaviorSystem::PolymorphTagName);
  w.Run(creep);
  b = w.Behavior(creep);
  EXPECT_FALSE(b.Polymorph);
  EXPECT_FALSE(b.NoEngaged);
  EXPECT_FALSE(b.Fear);
  EXPECT_EQ(b.WanderChangeLocationCd, FP::One);
  EXPECT_EQ(w.MoveType(creep), Movement::MoveType::Waypoints);
  // The fear tag is still there: the next tick it takes hold.
  w.Run(creep);
  EXPECT_TRUE(w.Behavior(creep).Fear);
}

TEST(CreepAi, ReturningToTheLane) {
  CreepFixture w;
  // Past node 1 (pushed ahead during a fight): the first node ahead is node 2.
  const Entity creep = w.Creep(At(0.5, 12), false, {"Spear"}, 1);
  EXPECT_TRUE(CreepAi::ReturnToForwardWaypoint(w.Env, w.View(), creep));
  EXPECT_EQ(w.Lane(creep).WaypointsNodeIndex, 2);
  EXPECT_EQ(w.Movement(creep).TargetPosition, At(0, 20));
  // Beyond the last node: nothing ahead, nothing changed.
  w.Move(creep, At(0, 31));
  EXPECT_FALSE(CreepAi::ReturnToForwardWaypoint(w.Env, w.View(), creep));
  EXPECT_EQ(w.Lane(creep).WaypointsNodeIndex, 2);

  // A negative index is reported and repaired.
  std::vector<Platform::AnalyticsReport> reports;
  const auto previous = Platform::EventLogger::SetSink([&](const Platform::AnalyticsReport& r) { reports.push_back(r); });
  auto lane = w.Lane(creep);
  lane.WaypointsNodeIndex = -3;
  w.SetLane(creep, lane);
  EXPECT_FALSE(CreepAi::ReturnToForwardWaypoint(w.Env, w.View(), creep));
  Platform::EventLogger::SetSink(previous);
  EXPECT_EQ(w.Lane(creep).WaypointsNodeIndex, 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Name, "Application Error");
  EXPECT_EQ(std::get<std::string>(reports[0].Parameters.at("type")), "ReturnToForwardWaypoint Negative Index");
  EXPECT_EQ(std::get<std::int64_t>(reports[0].Parameters.at("intValue")), -3);
}

TEST(CreepAi, ShipInReachMakesTheCreepLeaveTheLane) {
  // The creep's reach weapon scans 5 and grows by the creep's radius 1; the ship's radius is 2:
  // the creep leaves the lane once the ship's centre is within 8.
  struct Case {
    double shipX;
    double cooldown;
    bool leaves;
  };
  for (const Case c : {Case{7.9, 0, true}, Case{8.1, 0, false}, Case{7.9, 0.25, false}}) {
    CreepFixture w;
    const Entity creep = w.Creep(At(0, 5), false, {"Reach"});
    auto stats = w.Manager.GetComponentData<Components::UnitStatsComponent>(creep);
    stats.OriginalRadius = D(1);
    w.Manager.SetComponentData(creep, stats);
    const Entity ship = w.Td(1, At(c.shipX, 5), pb::BehaviorComponent_BehaviorType_TD_SHIP, {}, 2);
    w.Frame.SetShipEntity(ship);
    TdBehaviorComponent b = w.Behavior(creep);
    b.SearchCoolDown = D(c.cooldown);
    w.SetBehavior(creep, b);
    w.Run(creep, FP::FromRaw(1));
    EXPECT_EQ(w.Lane(creep).WaypointsMoveState == Movement::WaypointsMoveState::Finished, c.leaves) << c.shipX;
    EXPECT_EQ(w.MoveType(creep), c.leaves ? Movement::MoveType::Idle : Movement::MoveType::Waypoints) << c.shipX;
    if (c.leaves) {
      EXPECT_TRUE(w.Movement(creep).ReachDestination);
      EXPECT_EQ(w.Behavior(creep).SearchCoolDown, FP::Half);
    }
  }
}

TEST(CreepAi, EndOfTheLaneHandsOverToTheShipAttack) {
  CreepFixture w;
  const Entity creep = w.Creep(At(0, 30), false, {"Spear"});
  auto lane = w.Lane(creep);
  lane.WaypointsMoveState = Movement::WaypointsMoveState::Finished;
  w.SetLane(creep, lane);
  auto movement = w.Movement(creep);
  movement.MoveType = Movement::MoveType::Idle;
  w.SetMovement(creep, movement);
  const Entity ship = w.Td(1, At(0, 40), pb::BehaviorComponent_BehaviorType_TD_SHIP, {}, 2);
  w.Frame.SetShipEntity(ship);
  w.Run(creep);
  const TdBehaviorComponent b = w.Behavior(creep);
  EXPECT_EQ(b.TargetEntity, ship);
  // The post lies 0.3 (as a single-precision value) of the way to the ship; the creep keeps its type.
  const FVector post = At(0, 30) + (At(0, 40) - At(0, 30)) * CreepAi::EndOfLaneApproach();
  EXPECT_EQ(b.DefenseAreaCenter, post);
  EXPECT_EQ(b.TdBehaviorType, pb::BehaviorComponent_BehaviorType_TD_CREEP);
}

TEST(CreepAi, CreepWithoutALaneBecomesAJungleCreep) {
  CreepFixture w;
  const Entity creep = w.Creep(At(3, 3), false);
  auto lane = w.Lane(creep);
  lane.WaypointsId = 0;
  w.SetLane(creep, lane);
  w.Run(creep);
  EXPECT_EQ(w.Behavior(creep).TdBehaviorType, pb::BehaviorComponent_BehaviorType_TD_JUNGLE_CREEP);
  EXPECT_EQ(w.Behavior(creep).DefenseAreaCenter, At(3, 3));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
