// The shared steps of the unit AI: the dead-unit delay, lane pause and resume, the attack attempt
// over all weapons, reachability, the dependent-weapon searches and their cooldown, the longest
// scan range.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Simulation/Combat/ScanRangeMemo.h"
#include "Engine/Simulation/UnitAi/UnitAiHelpers.h"
#include "UnitAiTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Testing::At;
using Testing::D;
using Testing::UnitAiFixture;
using UnitAi::UnitAiHelpers;
namespace pb = ::vorn::engine::proto;

const char* const kLevel = R"({
  "effects": { "Hit": { "damage": { "whichUnit": "TARGET_UNIT", "damageAmount": 10 } } },
  "weapons": {
    "Claws": { "effectName": "Hit", "stats": { "range": 1, "scanRange": 3 }, "targetFilter": { "enemy": "REQUIRED" } },
    "Bow": { "effectName": "Hit", "stats": { "range": 4, "scanRange": 6 }, "targetFilter": { "enemy": "REQUIRED" } },
    "Reach": { "effectName": "Hit", "stats": { "range": 2, "scanRange": 5 }, "distanceExtendMode": "INCLUDE_SOURCE_UNIT_RADIUS",
               "targetFilter": { "enemy": "REQUIRED" } },
    "Fixed": { "effectName": "Hit", "noTurnOutsideOfArc": true, "stats": { "range": 4, "scanRange": 4, "arc": 90 },
               "targetFilter": { "enemy": "REQUIRED" } },
    "Swivel": { "effectName": "Hit", "stats": { "range": 4, "scanRange": 4, "arc": 90 }, "targetFilter": { "enemy": "REQUIRED" } },
    "Seeker": { "effectName": "Hit", "independentTargetAcquisition": true, "stats": { "range": 9, "scanRange": 20 },
                "targetFilter": { "enemy": "REQUIRED" } },
    "Heal": { "effectName": "Hit", "stats": { "range": 4, "scanRange": 4 }, "targetFilter": { "ally": "REQUIRED" } }
  }
})";

struct HelpersFixture : UnitAiFixture {
  HelpersFixture() : UnitAiFixture(kLevel) {}
};

TEST(UnitAiHelpers, DeadUnitIsRemovedOnceAfterHalfASecond) {
  HelpersFixture w;
  const Entity creep = w.Td(2, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP);
  auto context = w.AiContext();
  EXPECT_FALSE(UnitAiHelpers::RemoveIfDead(w.Env, context, creep));

  w.Kill(creep);
  context = w.AiContext();
  // First seen dead: the timer is recorded for the barrier, nothing queued yet.
  EXPECT_TRUE(UnitAiHelpers::RemoveIfDead(w.Env, context, creep));
  EXPECT_FALSE(w.Manager.HasComponent<DeadTimerComponent>(creep));
  w.Playback();
  ASSERT_TRUE(w.Manager.HasComponent<DeadTimerComponent>(creep));
  EXPECT_EQ(w.Manager.GetComponentData<DeadTimerComponent>(creep).Timer, FP::Half);

  // 1/16 s ticks: the eighth brings the timer to 0 and queues the removal, once.
  int removedAt = -1;
  for (int tick = 1; tick <= 20; ++tick) {
    context = w.AiContext();
    EXPECT_TRUE(UnitAiHelpers::RemoveIfDead(w.Env, context, creep));
    if (removedAt < 0 && w.QueuedOf(ActionType::RemoveUnit) > 0) removedAt = tick;
  }
  EXPECT_EQ(removedAt, 8);
  EXPECT_EQ(w.QueuedOf(ActionType::RemoveUnit), 1);
  EXPECT_EQ(w.Queued.front().Target.Entity, creep);

  // Scaled time: at half speed the same delay takes sixteen ticks.
  const Entity slow = w.Td(2, At(5, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP);
  w.Kill(slow);
  w.Queued.clear();
  context = w.AiContext();
  UnitAiHelpers::RemoveIfDead(w.Env, context, slow);
  w.Playback();
  int ticks = 0;
  while (w.QueuedOf(ActionType::RemoveUnit) == 0 && ticks < 40) {
    context = w.AiContext();
    context.ScaledDeltaTime = w.Tick / FP(2);
    UnitAiHelpers::RemoveIfDead(w.Env, context, slow);
    ++ticks;
  }
  EXPECT_EQ(ticks, 16);
}

TEST(UnitAiHelpers, LanePauseResumeAndFinish) {
  HelpersFixture w;
  const Entity creep = w.Td(2, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP);
  EXPECT_FALSE(UnitAiHelpers::HasWaypoint(w.View(), creep));
  auto lane = w.Lane(creep);
  lane.WaypointsId = 1;
  lane.WaypointsMoveState = Movement::WaypointsMoveState::Paused;
  w.SetLane(creep, lane);
  EXPECT_TRUE(UnitAiHelpers::HasWaypoint(w.View(), creep));

  // Resume from a paused lane: moving again, along the lane.
  UnitAiHelpers::ResumeWaypointMovement(w.View(), creep);
  EXPECT_EQ(w.Movement(creep).MoveType, Movement::MoveType::Waypoints);
  EXPECT_EQ(w.Lane(creep).WaypointsMoveState, Movement::WaypointsMoveState::Moving);
  // Pause keeps the lane state; only the move type becomes idle.
  EXPECT_TRUE(UnitAiHelpers::PauseWaypointMovement(w.View(), creep));
  EXPECT_EQ(w.Movement(creep).MoveType, Movement::MoveType::Idle);
  EXPECT_EQ(w.Lane(creep).WaypointsMoveState, Movement::WaypointsMoveState::Moving);
  // A unit walking to a point is not a lane walk: pause leaves it.
  auto movement = w.Movement(creep);
  movement.MoveType = Movement::MoveType::MoveToPosition;
  w.SetMovement(creep, movement);
  UnitAiHelpers::PauseWaypointMovement(w.View(), creep);
  EXPECT_EQ(w.Movement(creep).MoveType, Movement::MoveType::MoveToPosition);
  // Resume while on the lane already changes nothing, not even a finished lane state.
  movement.MoveType = Movement::MoveType::Waypoints;
  w.SetMovement(creep, movement);
  lane = w.Lane(creep);
  lane.WaypointsMoveState = Movement::WaypointsMoveState::Finished;
  w.SetLane(creep, lane);
  UnitAiHelpers::ResumeWaypointMovement(w.View(), creep);
  EXPECT_EQ(w.Lane(creep).WaypointsMoveState, Movement::WaypointsMoveState::Finished);
  // Finished counts only once the unit no longer walks the lane.
  EXPECT_FALSE(UnitAiHelpers::IsWaypointFinished(w.View(), creep));
  UnitAiHelpers::StopMovement(w.View(), creep);
  EXPECT_TRUE(UnitAiHelpers::IsWaypointFinished(w.View(), creep));

  TdBehaviorComponent b;
  b.SearchCoolDown = D(0.03);
  UnitAiHelpers::UpdateSearchCooldown(b, w.Tick);
  EXPECT_LT(b.SearchCoolDown, FP::Zero);  // may end below 0
  const FP below = b.SearchCoolDown;
  UnitAiHelpers::UpdateSearchCooldown(b, w.Tick);
  EXPECT_EQ(b.SearchCoolDown, below);
}

TEST(UnitAiHelpers, AttackAttemptOverAllWeapons) {
  HelpersFixture w;
  // Facing +z; the enemy lies behind the unit within every range.
  const Entity unit = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP_AGGRESSIVE, {"Seeker", "Fixed", "Bow"});
  const Entity enemy = w.Td(2, At(0, -2), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"});
  auto context = w.AiContext();
  bool hasArc = true;
  // Dependent only, arcs of 0 ignored: the fixed weapon refuses (out of its arc), the bow starts.
  EXPECT_TRUE(UnitAiHelpers::TryInitiateAttack(context, unit, enemy, true, false, true, hasArc));
  EXPECT_TRUE(hasArc);
  EXPECT_EQ(w.Weapon(unit, 0).Stage, WeaponStage::Ready);
  EXPECT_NE(w.Weapon(unit, 2).Stage, WeaponStage::Ready);

  // All weapons: the independent one goes first; later weapons are not even looked at.
  const Entity other = w.Td(1, At(10, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP_AGGRESSIVE, {"Seeker", "Fixed"});
  const Entity near = w.Td(2, At(10, 2), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"});
  context = w.AiContext();
  EXPECT_TRUE(UnitAiHelpers::TryInitiateAttack(context, other, near, false, false, false, hasArc));
  EXPECT_FALSE(hasArc);
  EXPECT_NE(w.Weapon(other, 0).Stage, WeaponStage::Ready);

  // Nothing starts: an ally for enemy-only weapons; the arc is still reported.
  const Entity friendUnit = w.Td(1, At(10, 1), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"});
  const Entity third = w.Td(1, At(20, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP_AGGRESSIVE, {"Fixed"});
  context = w.AiContext();
  EXPECT_FALSE(UnitAiHelpers::TryInitiateAttack(context, third, friendUnit, true, false, false, hasArc));
  EXPECT_TRUE(hasArc);
}

TEST(UnitAiHelpers, TargetCannotBeReached) {
  struct Case {
    const char* name;
    std::vector<std::string> weapons;
    FVector enemyAt;
    bool cannot, outOfArc;
  };
  // The unit stands at the origin facing +z.
  const std::vector<Case> cases = {
      {"no weapons", {}, At(0, 1), true, true},
      {"in range", {"Bow"}, At(0, 3), false, false},
      {"out of range", {"Bow"}, At(0, 6), true, false},
      {"fixed, behind", {"Fixed"}, At(0, -3), true, true},
      {"fixed, ahead", {"Fixed"}, At(0, 3), false, false},
      {"fixed behind, swivel too", {"Fixed", "Swivel"}, At(0, -3), false, false},
      {"swivel, out of range behind", {"Swivel"}, At(0, -6), true, false},
      {"independent only", {"Seeker"}, At(0, 3), true, true},
      {"filter refuses", {"Heal"}, At(0, 3), true, true},
      {"disabled weapon", {"Bow"}, At(0, 3), true, true},
  };
  for (const Case& c : cases) {
    HelpersFixture w;
    const Entity unit = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP_AGGRESSIVE, c.weapons);
    const Entity enemy = w.Td(2, c.enemyAt, pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"});
    if (std::string(c.name) == "disabled weapon") {
      auto weapon = w.Weapon(unit);
      weapon.Enabled = false;
      w.SetWeapon(unit, weapon);
    }
    auto context = w.AiContext();
    bool outOfArc = !c.outOfArc;
    EXPECT_EQ(UnitAiHelpers::TargetCannotBeReached(context, unit, enemy, outOfArc), c.cannot) << c.name;
    EXPECT_EQ(outOfArc, c.outOfArc) << c.name;
  }
}

TEST(UnitAiHelpers, DependentWeaponSearches) {
  HelpersFixture w;
  const Entity unit = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP_AGGRESSIVE, {"Seeker", "Claws", "Bow"});
  const Entity enemy = w.Td(2, At(5, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"});
  auto context = w.AiContext();
  ForceRescanParams rescan{FP::Zero, D(2)};
  std::int32_t weaponId = -1;
  Entity found;
  // The claws (scan 3) do not reach; the bow (scan 6) does. The independent seeker is never used.
  ASSERT_TRUE(UnitAiHelpers::DependentWeaponsSearch(context, unit, {FP::Zero, FP::Zero}, rescan, weaponId, found));
  EXPECT_EQ(found, enemy);
  EXPECT_EQ(weaponId, w.WeaponId("Bow"));
  EXPECT_EQ(rescan.ForceRescanCooldown, D(2));
  // Suppressed weapons search nothing and clear the answer.
  auto stats = w.Manager.GetComponentData<Components::UnitStatsComponent>(unit);
  stats.UnitState.SuppressWeapon.DynamicCount = 1;
  w.Manager.SetComponentData(unit, stats);
  EXPECT_FALSE(UnitAiHelpers::DependentWeaponsSearch(context, unit, {FP::Zero, FP::Zero}, rescan, weaponId, found));
  EXPECT_EQ(weaponId, 0);
  EXPECT_EQ(found, Entity::Null());
  stats.UnitState.SuppressWeapon.DynamicCount = 0;
  w.Manager.SetComponentData(unit, stats);

  // The behaviour form first releases an engagement: the partner is free again.
  const Entity partner = w.Td(2, At(0, 1), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"});
  context = w.AiContext();
  TdBehaviorComponent b = w.Behavior(unit);
  b.TargetEntity = partner;
  ASSERT_TRUE(TargetSearch::TryEngageWithTarget(context, b, unit));
  ASSERT_TRUE(UnitAiHelpers::DependentWeaponsSearch(context, b, unit, {FP::Zero, FP::Zero}));
  EXPECT_EQ(w.Behavior(partner).EngageStatus, EngageStatus::DisEngaged);
  EXPECT_EQ(w.Behavior(partner).TargetEntity, Entity::Null());
  EXPECT_NE(b.EngageStatus, EngageStatus::Engaged);
  EXPECT_FALSE(b.TargetEntity.IsNull());
}

TEST(UnitAiHelpers, SearchWithCooldownGates) {
  HelpersFixture w;
  const Entity unit = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP, {"Bow"});
  auto context = w.AiContext();
  TdBehaviorComponent b = w.Behavior(unit);
  b.DefenseAreaCenter = At(30, 30);
  b.DefenseRadius = D(2);

  // Nothing around: the cooldown restarts.
  EXPECT_FALSE(UnitAiHelpers::SearchWithCooldown(context, b, unit, At(0, 0), false));
  EXPECT_EQ(b.SearchCoolDown, FP::Half);
  // Cooling down: no search even with an enemy in reach.
  const Entity enemy = w.Td(2, At(3, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"});
  context = w.AiContext();
  EXPECT_FALSE(UnitAiHelpers::SearchWithCooldown(context, b, unit, At(0, 0), false));
  EXPECT_TRUE(b.TargetEntity.IsNull());
  // A unit that cannot fire does not search and keeps its cooldown as it was.
  b.SearchCoolDown = FP::Zero;
  auto weapons = w.Weapons(unit);
  weapons.CurrentFiringWeaponId = 1;
  w.Put(unit, weapons);
  context = w.AiContext();
  EXPECT_FALSE(UnitAiHelpers::SearchWithCooldown(context, b, unit, At(0, 0), false));
  EXPECT_EQ(b.SearchCoolDown, FP::Zero);
  weapons.CurrentFiringWeaponId = 0;
  w.Put(unit, weapons);

  // Around the unit: found, and the defence centre moves to the unit (height dropped).
  w.Move(unit, FVector(FP::Zero, D(2), FP::Zero));
  context = w.AiContext();
  ASSERT_TRUE(UnitAiHelpers::SearchWithCooldown(context, b, unit, At(0, 0), false));
  EXPECT_EQ(b.TargetEntity, enemy);
  EXPECT_EQ(b.DefenseAreaCenter, At(0, 0));

  // In the defence area: only what lies inside it counts.
  b.TargetEntity = Entity::Null();
  b.DefenseAreaCenter = At(10, 0);
  EXPECT_FALSE(UnitAiHelpers::SearchWithCooldown(context, b, unit, At(0, 0), true));
  EXPECT_EQ(b.SearchCoolDown, FP::Half);
  b.SearchCoolDown = FP::Zero;
  b.DefenseAreaCenter = At(3, 1);
  EXPECT_TRUE(UnitAiHelpers::SearchWithCooldown(context, b, unit, At(0, 0), true));
  EXPECT_EQ(b.TargetEntity, enemy);
  EXPECT_EQ(b.DefenseAreaCenter, At(3, 1));

  // The controllable form.
  GenericControllableUnitBehavior g;
  EXPECT_TRUE(UnitAiHelpers::SearchWithCooldown(context, g, unit, At(0, 0)));
  EXPECT_EQ(g.TargetEntity, enemy);
  EXPECT_FALSE(UnitAiHelpers::SearchWithCooldown(context, g, unit, At(40, 40)));
  EXPECT_EQ(g.SearchCoolDown, FP::Half);
  EXPECT_TRUE(g.TargetEntity.IsNull());
}

TEST(UnitAiHelpers, LongestDependentScanRange) {
  HelpersFixture w;
  const Entity bare = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP);
  EXPECT_EQ(UnitAiHelpers::LongestDepWeaponScanRange(w.Level.view, w.View(), bare), FP::Zero);
  // The seeker's 20 does not count; the reach weapon's 5 grows by the unit's radius 1.5.
  const Entity unit = w.Td(1, At(5, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Seeker", "Bow", "Reach"}, 1.5);
  EXPECT_EQ(UnitAiHelpers::LongestDepWeaponScanRange(w.Level.view, w.View(), unit), D(5) + D(1.5));
  auto weapon = w.Weapon(unit, 2);
  weapon.Enabled = false;
  w.SetWeapon(unit, weapon, 2);
  EXPECT_EQ(UnitAiHelpers::LongestDepWeaponScanRange(w.Level.view, w.View(), unit), D(6));
}

// The memoised range follows every input it is computed from: a change between two asks gives
// the fresh value, never the kept one. The steps run in order on one creep of two weapons (Bow's
// 6; Reach's 5 plus the radius 1.5), each asked twice (the second a memo hit).
TEST(UnitAiHelpers, MemoisedScanRangeFollowsWeaponsModifiersRadiusAndBlobs) {
  HelpersFixture w;
  const Entity unit = w.Td(1, At(5, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Bow", "Reach"}, 1.5);
  const Entity bare = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP);
  ScanRangeMemo memo;
  memo.Use(std::shared_ptr<const void>(&w.Level.blobs, [](const void*) {}));
  const auto ask = [&](const Data::DataView& data, Entity e) {
    WorldView::InvalidateCache();
    ContextData context = w.AiContext();
    context.DataView = data;
    context.ScanRanges = &memo;
    return UnitAiHelpers::LongestDepWeaponScanRange(context, e);
  };
  const auto scanModifier = [&](std::int32_t index, double scaled) {
    auto weapon = w.Weapon(unit, index);
    weapon.WeaponModifiers.WeaponScanRangeModifier.Scaled = D(scaled);
    w.SetWeapon(unit, weapon, index);
  };
  const auto enable = [&](std::int32_t index, bool enabled) {
    auto weapon = w.Weapon(unit, index);
    weapon.Enabled = enabled;
    w.SetWeapon(unit, weapon, index);
  };
  const auto radius = [&](double value) {
    auto stats = w.Manager.GetComponentData<Components::UnitStatsComponent>(unit);
    stats.OriginalRadius = D(value);
    w.Manager.SetComponentData(unit, stats);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    FP expected;
  };
  const std::vector<Step> steps = {
      {"as made", [] {}, D(6.5)},
      {"Bow's scan range upgraded by 3", [&] { scanModifier(0, 3); }, D(9)},
      {"Reach's scan range upgraded by 4", [&] { scanModifier(1, 4); }, D(10.5)},
      {"the radius grows to 2", [&] { radius(2); }, D(11)},
      {"Reach disabled", [&] { enable(1, false); }, D(9)},
      {"Bow's upgrade taken back", [&] { scanModifier(0, 0); }, D(6)},
      {"Reach enabled again", [&] { enable(1, true); }, D(11)},
      {"Reach's upgrade taken back", [&] { scanModifier(1, 0); }, D(7)},
      {"Reach disabled again", [&] { enable(1, false); }, D(6)},
      {"Bow replaced by Claws",
       [&] {
         auto weapon = w.Weapon(unit, 0);
         weapon.Id = w.WeaponId("Claws");
         w.SetWeapon(unit, weapon, 0);
       },
       D(3)},
      {"Reach enabled once more", [&] { enable(1, true); }, D(7)},
      {"the stats removed", [&] { w.Manager.RemoveComponent<Components::UnitStatsComponent>(unit); }, D(5)},
      {"a third weapon (past the memo's key)",
       [&] { w.Manager.GetBuffer<WeaponBufferElement>(unit).Add(WeaponSystem::NewElement(w.WeaponId("Bow"), w.Info("Bow"))); }, D(6)},
      {"the third weapon gone", [&] { w.Manager.GetBuffer<WeaponBufferElement>(unit).RemoveAt(2); }, D(5)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(ask(w.Level.view, unit), step.expected);
    EXPECT_EQ(ask(w.Level.view, unit), step.expected);
    EXPECT_EQ(UnitAiHelpers::LongestDepWeaponScanRange(w.Level.view, w.View(), unit), step.expected);
    EXPECT_EQ(ask(w.Level.view, bare), FP::Zero);
  }

  // Other blobs under the same ids (Reach's scan range 8 there): the memo tied to them forgets
  // what the first ones gave.
  std::string json = kLevel;
  const std::string reach = R"("range": 2, "scanRange": 5)";
  json.replace(json.find(reach), reach.size(), R"("range": 2, "scanRange": 8)");
  VORN::Test::BlobLevel other(json);
  ASSERT_EQ(other.weapons.GetWeaponId("Reach"), w.WeaponId("Reach"));
  ASSERT_EQ(other.weapons.GetWeaponId("Claws"), w.WeaponId("Claws"));
  EXPECT_EQ(ask(w.Level.view, unit), D(5));
  memo.Use(std::shared_ptr<const void>(&other.blobs, [](const void*) {}));
  EXPECT_EQ(ask(other.view, unit), D(8));
  EXPECT_EQ(ask(other.view, unit), D(8));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
