// Closing with a target: chasing or attacking (engaged pairs from their stand-off point), engaging
// or keeping a target without an engagement, walking to a target, and the diagnostic name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Simulation/Combat/TargetSearch.h"
#include "UnitAiTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Testing::At;
using Testing::D;
using Testing::UnitAiFixture;
namespace pb = ::vorn::engine::proto;

const char* const kLevel = R"({
  "effects": { "Hit": { "damage": { "whichUnit": "TARGET_UNIT", "damageAmount": 10 } } },
  "weapons": {
    "Spear": { "effectName": "Hit", "stats": { "range": 3, "scanRange": 3 }, "targetFilter": { "enemy": "REQUIRED" } },
    "Fixed": { "effectName": "Hit", "noTurnOutsideOfArc": true, "stats": { "range": 3, "scanRange": 3, "arc": 60 },
               "targetFilter": { "enemy": "REQUIRED" } }
  }
})";

struct ChaseFixture : UnitAiFixture {
  ChaseFixture() : UnitAiFixture(kLevel) {}

  // A troop (facing +z) with its target set in both its stored record and the returned copy.
  Entity Troop(FVector at, Entity target, const std::vector<std::string>& weapons = {"Spear"}) {
    const Entity e = Td(1, at, pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP, weapons);
    TdBehaviorComponent b = Behavior(e);
    b.TargetEntity = target;
    b.EngageRadius = D(10);
    SetBehavior(e, b);
    return e;
  }
  Entity Creep(FVector at) { return Td(2, at, pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Spear"}); }
  bool Swinging(Entity e, std::int32_t index = 0) { return Weapon(e, index).Stage != WeaponStage::Ready; }
};

TEST(ChaseAttack, EngagedPairWalksToItsStandOffPointThenAttacks) {
  ChaseFixture w;
  const Entity creep = w.Creep(At(0, 2));
  const Entity troop = w.Troop(At(0, -5), creep);
  auto context = w.AiContext();
  TdBehaviorComponent b = w.Behavior(troop);
  ASSERT_TRUE(TargetSearch::TryEngageWithTarget(context, b, troop));
  w.SetBehavior(troop, b);
  ASSERT_FALSE(b.AttackPosition.IsNearlyZero());

  // Not on its point: a straight walk there.
  TargetSearch::ChaseAttackTarget(context, b, troop);
  ASSERT_EQ(w.Moves.size(), 1u);
  EXPECT_EQ(w.Moves[0].Target, b.AttackPosition);
  EXPECT_FALSE(w.Moves[0].Pathing);
  EXPECT_EQ(b.BehaviorState, BehaviorState::MoveToLocation);
  EXPECT_EQ(b.TargetPosition, b.AttackPosition);
  EXPECT_FALSE(w.Swinging(troop));

  // On the point but out of reach (the creep walked away): a new stand-off point and a walk to it.
  w.Move(troop, At(0, 0));
  b.AttackPosition = At(0, 0);
  w.SetBehavior(troop, b);
  w.Move(creep, At(0, 9));
  context = w.AiContext();
  TargetSearch::ChaseAttackTarget(context, b, troop);
  ASSERT_EQ(w.Moves.size(), 2u);
  EXPECT_NE(b.AttackPosition, At(0, 0));
  EXPECT_EQ(w.Moves.back().Target, b.AttackPosition);

  // On the point, facing the creep within reach: it stops and attacks.
  w.Move(creep, At(0, 2));
  b.AttackPosition = At(0, 0);
  w.SetBehavior(troop, b);
  auto movement = w.Movement(troop);
  movement.MoveType = Movement::MoveType::MoveToPosition;
  w.SetMovement(troop, movement);
  context = w.AiContext();
  TargetSearch::ChaseAttackTarget(context, b, troop);
  EXPECT_TRUE(w.Swinging(troop));
  EXPECT_EQ(w.Movement(troop).MoveType, Movement::MoveType::Idle);
  EXPECT_EQ(w.Moves.size(), 2u);
  // The creep kept the other side of the pair.
  EXPECT_TRUE(TargetSearch::IsEngagedWith(w.View(), troop, creep));

  // A pair whose only weapon may not turn to the partner behind it is released on both sides.
  const Entity behind = w.Creep(At(30, -2));
  const Entity fixed = w.Troop(At(30, 0), behind, {"Fixed"});
  context = w.AiContext();
  TdBehaviorComponent f = w.Behavior(fixed);
  ASSERT_TRUE(TargetSearch::TryEngageWithTarget(context, f, fixed));
  f.AttackPosition = At(30, 0);
  w.SetBehavior(fixed, f);
  TargetSearch::ChaseAttackTarget(context, f, fixed);
  EXPECT_EQ(f.EngageStatus, EngageStatus::DisEngaged);
  EXPECT_TRUE(f.TargetEntity.IsNull());
  EXPECT_EQ(w.Behavior(behind).EngageStatus, EngageStatus::DisEngaged);
  EXPECT_TRUE(w.Behavior(behind).TargetEntity.IsNull());
}

TEST(ChaseAttack, WhatTheUnengagedUnitDoes) {
  struct Case {
    const char* name;
    std::vector<std::string> weapons;
    FVector creepAt;
    bool air, canFire;
    const char* expect;  // "attack", "walk", "walk air", "drop", "nothing"
  };
  // The troop stands at the origin facing +z.
  const std::vector<Case> cases = {
      {"in reach", {"Spear"}, At(0, 2), false, true, "attack"},
      {"out of reach", {"Spear"}, At(0, 8), false, true, "walk"},
      {"out of reach, airborne", {"Spear"}, At(0, 8), true, true, "walk air"},
      {"fixed weapon, behind", {"Fixed"}, At(0, -2), false, true, "drop"},
      {"busy", {"Spear"}, At(0, 2), false, false, "nothing"},
  };
  for (const Case& c : cases) {
    ChaseFixture w;
    const Entity creep = w.Creep(c.creepAt);
    const Entity troop = w.Troop(At(0, 0), creep, c.weapons);
    if (c.air) {
      auto stats = w.Manager.GetComponentData<Components::UnitStatsComponent>(troop);
      stats.UnitState.Set(Components::UnitStateFlags::Air, true);
      w.Manager.SetComponentData(troop, stats);
    }
    if (!c.canFire) {
      auto weapons = w.Weapons(troop);
      weapons.BlockedByAbility = true;
      w.Put(troop, weapons);
    }
    auto context = w.AiContext();
    TdBehaviorComponent b = w.Behavior(troop);
    TargetSearch::ChaseAttackTarget(context, b, troop);
    const std::string want = c.expect;
    EXPECT_EQ(w.Swinging(troop), want == "attack") << c.name;
    EXPECT_EQ(w.Moves.size(), want.rfind("walk", 0) == 0 ? 1u : 0u) << c.name;
    if (!w.Moves.empty()) {
      EXPECT_EQ(w.Moves[0].Target, c.creepAt) << c.name;
      EXPECT_EQ(w.Moves[0].Pathing, want == "walk") << c.name;
    }
    EXPECT_EQ(b.TargetEntity, want == "drop" ? Entity::Null() : creep) << c.name;
  }
}

TEST(ChaseAttack, ControllableForm) {
  ChaseFixture w;
  const Entity creep = w.Creep(At(0, 2));
  const Entity hero = w.Unit(1, At(0, 0), {"Spear"});
  auto context = w.AiContext();
  GenericControllableUnitBehavior g;
  g.TargetEntity = creep;
  TargetSearch::ChaseAttackTarget(context, g, hero);
  EXPECT_TRUE(w.Swinging(hero));

  const Entity far = w.Creep(At(0, 9));
  const Entity runner = w.Unit(1, At(5, 0), {"Spear"});
  context = w.AiContext();
  g.TargetEntity = far;
  TargetSearch::ChaseAttackTarget(context, g, runner);
  ASSERT_EQ(w.Moves.size(), 1u);
  EXPECT_EQ(w.Moves[0].Target, At(0, 9));
  EXPECT_TRUE(w.Moves[0].Pathing);
  EXPECT_EQ(g.TargetEntity, far);

  const Entity fixed = w.Unit(1, At(0, 4), {"Fixed"});
  context = w.AiContext();
  g.TargetEntity = creep;  // behind it
  TargetSearch::ChaseAttackTarget(context, g, fixed);
  EXPECT_TRUE(g.TargetEntity.IsNull());
}

TEST(ChaseAttack, EngageOrAttackAndGoToTarget) {
  ChaseFixture w;
  const Entity creep = w.Creep(At(0, 2));
  const Entity troop = w.Troop(At(0, 0), creep);
  auto context = w.AiContext();
  TdBehaviorComponent b = w.Behavior(troop);

  // Outside the engage area of the centre: kept without an engagement, and attacked.
  b.EngageRadius = D(1);
  TargetSearch::EngageOrAttackTarget(context, b, troop, At(20, 0));
  EXPECT_EQ(b.TargetEntity, creep);
  EXPECT_NE(b.EngageStatus, EngageStatus::Engaged);
  EXPECT_EQ(w.Behavior(creep).EngageStatus, EngageStatus::None);
  EXPECT_TRUE(w.Swinging(troop));

  // Inside it: engaged.
  b.EngageRadius = D(5);
  TargetSearch::EngageOrAttackTarget(context, b, troop, At(0, 0));
  EXPECT_EQ(b.EngageStatus, EngageStatus::Engaged);
  EXPECT_EQ(w.Behavior(creep).TargetEntity, troop);

  // A dead target is dropped, and the engagement with it released.
  w.Kill(creep);
  TargetSearch::EngageOrAttackTarget(context, b, troop, At(0, 0));
  EXPECT_TRUE(b.TargetEntity.IsNull());
  EXPECT_EQ(b.EngageStatus, EngageStatus::DisEngaged);

  // Walking to another unit than the target drops target and engagement; to the target keeps them.
  const Entity other = w.Creep(At(4, 4));
  const Entity walker = w.Troop(At(-5, 0), other);
  context = w.AiContext();
  TdBehaviorComponent c = w.Behavior(walker);
  TargetSearch::GoToTarget(context, c, walker, other, true);
  EXPECT_EQ(c.TargetEntity, other);
  TargetSearch::GoToTarget(context, c, walker, creep, false);
  EXPECT_TRUE(c.TargetEntity.IsNull());
  EXPECT_EQ(c.EngageStatus, EngageStatus::None);
  ASSERT_EQ(w.Moves.size(), 2u);
  EXPECT_EQ(w.Moves[0].Target, At(4, 4));
  EXPECT_TRUE(w.Moves[0].Pathing);
  EXPECT_FALSE(w.Moves[1].Pathing);

  // No stand-off point: nothing.
  c.AttackPosition = FVector::zero();
  c.BehaviorState = BehaviorState::RandomAttack;
  TargetSearch::GoToAttackPosition(context, c, walker, other);
  EXPECT_EQ(w.Moves.size(), 2u);
  EXPECT_EQ(c.BehaviorState, BehaviorState::RandomAttack);
}

TEST(ChaseAttack, RetryGuardWhileMoving) {
  ChaseFixture w;
  const Entity unit = w.Unit(1, At(0, 0));
  auto context = w.AiContext();
  PathingParams pathing;
  context.ScaledGameTime = D(10);
  TargetSearch::GoToPosition(context, pathing, unit, At(3, 3), true);
  auto movement = w.Movement(unit);
  movement.MoveType = Movement::MoveType::Pathfinding;
  w.SetMovement(unit, movement);
  // Accepted 0.9 s ago and still walking: not asked again; at 1.0 s it is.
  context.ScaledGameTime = D(10.9);
  TargetSearch::GoToPosition(context, pathing, unit, At(3, 3), true);
  EXPECT_EQ(w.Moves.size(), 1u);
  context.ScaledGameTime = D(11);
  TargetSearch::GoToPosition(context, pathing, unit, At(3, 3), true);
  EXPECT_EQ(w.Moves.size(), 2u);
}

TEST(ChaseAttack, PrettyName) {
  ChaseFixture w;
  const Entity unit = w.Unit(1, FVector(D(1.5), D(0), D(-2)));
  const std::string name = TargetSearch::PrettyName(w.View(), nullptr, unit);
  EXPECT_EQ(name, "0@" + unit.ToString() + "@(1.50, 0.00, -2.00)");
  EXPECT_EQ(TargetSearch::PrettyName(w.View(), nullptr, Entity::Null()), TargetSearch::NoEntityName);
  w.Manager.DestroyEntity(unit);
  WorldView::InvalidateCache();
  EXPECT_EQ(TargetSearch::PrettyName(w.View(), nullptr, unit), TargetSearch::NoEntityName);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
