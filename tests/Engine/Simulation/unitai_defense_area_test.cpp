// Guarding a defence area: the area and reset tests, moving the centre with the children, the
// walk home, and the guarding step's choices between chasing, searching and going home.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Simulation/Combat/TargetSearch.h"
#include "Engine/Simulation/UnitAi/DefenseArea.h"
#include "UnitAiTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Testing::At;
using Testing::D;
using Testing::UnitAiFixture;
using UnitAi::DefenseArea;
namespace pb = ::vorn::engine::proto;

// Both weapons share a range and scan range of 3 and differ in distanceCheckMode alone, so when
// swapping one for the other changes an answer, the way distance is measured is the cause.
const char* const kLevel = R"({
  "effects": { "Hit": { "damage": { "whichUnit": "TARGET_UNIT", "damageAmount": 10 } } },
  "weapons": {
    "Spear": { "effectName": "Hit", "stats": { "range": 3, "scanRange": 3 }, "targetFilter": { "enemy": "REQUIRED" } },
    "Center": { "effectName": "Hit", "distanceCheckMode": "CHECK_CENTER_ONLY", "stats": { "range": 3, "scanRange": 3 },
                "targetFilter": { "enemy": "REQUIRED" } }
  }
})";

struct GuardFixture : UnitAiFixture {
  GuardFixture() : UnitAiFixture(kLevel) {}

  // A guard posted at `center` with the given radii, in RandomAttack.
  Entity Guard(FVector at, FVector center, double defense, double reset = 1,
               pb::BehaviorComponent_BehaviorType type = pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP) {
    // Team 1 for guards against team 2 in Enemy, because the Spear's filter requires an enemy.
    const Entity e = Td(1, at, type, {"Spear"});
    TdBehaviorComponent b = Behavior(e);
    b.DefenseAreaCenter = center;
    b.DefenseRadius = D(defense);
    // Engage and defence radius are kept equal, so a case has one area boundary to reason about.
    b.EngageRadius = D(defense);
    b.ResetRadius = D(reset);
    // b is a local copy; without this write the stored guard would keep its old centre and radii.
    SetBehavior(e, b);
    return e;
  }
  Entity Enemy(FVector at, double radius = 0) { return Td(2, at, pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Spear"}, radius); }
};

TEST(DefenseArea, AreaAndResetTests) {
  GuardFixture w;
  const Entity guard = w.Guard(At(0, 0), At(0, 0), 4, 2);
  TdBehaviorComponent b = w.Behavior(guard);
  // The area reaches the target's edge unless the search weapon measures to centres.
  const Entity edge = w.Enemy(At(4.5, 0), 0.5);
  // The target's centre is 4.5 away and its radius 0.5, so its near edge lies at exactly 4, the
  // defence radius: the boundary counts as inside.
  EXPECT_TRUE(DefenseArea::IsTargetInDefenseArea(w.Level.view, w.View(), b, guard, edge));
  b.SearchWeaponId = w.WeaponId("Center");
  // Measured to the centre, the same enemy is at 4.5, beyond 4. It has not moved; the search
  // weapon in b alone flips the answer.
  EXPECT_TRUE(DefenseArea::IsTargetOutsideDefenseArea(w.Level.view, w.View(), b, guard, edge));
  EXPECT_FALSE(DefenseArea::IsUnitOutsideDefenseArea(w.Level.view, w.View(), b, guard));

  // The reset radius 2 with its 0.01 tolerance on the square: up to about 2.0025.
  struct Case {
    double x;
    bool within;
  };
  // Squared, 2.0024 gives about 4.0096, under 4 + 0.01, while 2.003 gives about 4.0120, over it.
  // The last two cases pin the tolerance from both sides.
  for (const Case c : {Case{2.0, true}, Case{2.0024, true}, Case{2.003, false}}) {
    w.Move(guard, At(c.x, 0));
    EXPECT_EQ(DefenseArea::WithinResetRadius(w.View(), b, guard), c.within) << c.x;
  }
  // A troop's post is the centre plus its formation slot.
  ChildrenComponent slot;
  slot.LocalPositionOffset = At(3, 0);
  w.Manager.SetComponentData(guard, slot);
  w.Move(guard, At(5, 0));
  // The post is now (3, 0), so a guard at (5, 0) is 2 away and within the radius.
  EXPECT_TRUE(DefenseArea::WithinResetRadius(w.View(), b, guard));
  w.Move(guard, At(0, 0));
  // Standing on the area's centre is no longer enough: the slot's post is 3 away, beyond the reset
  // radius of 2.
  EXPECT_FALSE(DefenseArea::WithinResetRadius(w.View(), b, guard));
}

TEST(DefenseArea, CentreMovesWithTheChildrenOnTheGround) {
  GuardFixture w;
  const Entity barracks = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_TOWER);
  const Entity a = w.Guard(At(1, 0), At(0, 0), 3);
  const Entity b = w.Guard(At(2, 0), At(0, 0), 3);
  w.Manager.GetBuffer<ChildrenEntityBufferElement>(barracks).Add(ChildrenEntityBufferElement(a));
  w.Manager.GetBuffer<ChildrenEntityBufferElement>(barracks).Add(ChildrenEntityBufferElement(b));
  TdBehaviorComponent own = w.Behavior(barracks);
  // The height of 3 must be dropped, hence the expected (7, -2) on the ground. The barracks' own
  // centre changes in the record passed in, the children's in their stored records.
  DefenseArea::SetDefenseAreaCenter(w.View(), own, barracks, FVector(D(7), D(3), D(-2)));
  EXPECT_EQ(own.DefenseAreaCenter, At(7, -2));
  EXPECT_EQ(w.Behavior(a).DefenseAreaCenter, At(7, -2));
  EXPECT_EQ(w.Behavior(b).DefenseAreaCenter, At(7, -2));
}

TEST(DefenseArea, ReturnWalksToThePostAndDropsTheTarget) {
  GuardFixture w;
  const Entity guard = w.Guard(At(5, 5), At(1, 1), 3);
  const Entity enemy = w.Enemy(At(5, 6));
  ChildrenComponent slot;
  slot.LocalPositionOffset = At(0, 2);
  w.Manager.SetComponentData(guard, slot);
  auto context = w.AiContext();
  TdBehaviorComponent b = w.Behavior(guard);
  b.TargetEntity = enemy;
  // A real engagement has to exist first, or the checks below on releasing both sides would prove
  // nothing.
  ASSERT_TRUE(TargetSearch::TryEngageWithTarget(context, b, guard));
  DefenseArea::ReturnToDefenseCenter(context, b, guard, true);
  ASSERT_EQ(w.Moves.size(), 1u);
  // Centre (1, 1) plus slot (0, 2) gives (1, 3); walking to the bare centre would fail here.
  EXPECT_EQ(w.Moves[0].Target, At(1, 3));
  EXPECT_TRUE(w.Moves[0].Pathing);
  EXPECT_EQ(b.EngageStatus, EngageStatus::None);
  EXPECT_TRUE(b.TargetEntity.IsNull());
  // The two sides end differently: the guard's record goes to None, while the partner's stored
  // record is marked DisEngaged.
  EXPECT_EQ(w.Behavior(enemy).EngageStatus, EngageStatus::DisEngaged);
}

TEST(DefenseArea, GuardingStep) {
  // Each case: a guard at the origin posted at `post` with defence radius 4, its target
  // somewhere, maybe another enemy; what the step leaves.
  struct Case {
    const char* name;
    bool searchInDefArea;
    FVector guardAt, targetAt;
    bool otherEnemy;  // a second enemy close to the post
    bool chaseInAreaOnly;
    bool searchWeaponSet;
    BehaviorState state;
    // A name instead of an entity, because the entities are created afresh for every case inside
    // the loop.
    const char* target;  // "target", "other", "none"
  };
  // Distances run along x from the post at 0, with radius 4. In the two "unit left its area" rows
  // the guard at 6 is itself outside, and the chase flag decides. In the last two the guard at 3
  // is inside and the target at 5 outside; it is 2 from the guard, within the Spear's scan range
  // of 3, so having a search weapon decides.
  const std::vector<Case> cases = {
      {"in area, area search: engages, walks to its stand-off point", true, At(0, 0), At(2, 0), false, false, false, BehaviorState::MoveToLocation, "target"},
      {"walked out, nobody else: home", true, At(0, 0), At(9, 0), false, false, false, BehaviorState::ResetPosition, "none"},
      {"walked out, another in area: switch", true, At(0, 0), At(9, 0), true, false, false, BehaviorState::RandomAttack, "other"},
      {"unit left its area, chase in area only", false, At(6, 0), At(7, 0), false, true, true, BehaviorState::ResetPosition, "none"},
      {"unit left its area, may chase", false, At(6, 0), At(7, 0), false, false, true, BehaviorState::RandomAttack, "target"},
      {"outside area, no search weapon", false, At(3, 0), At(5, 0), false, false, false, BehaviorState::ResetPosition, "none"},
      {"outside area, in search weapon range", false, At(3, 0), At(5, 0), false, false, true, BehaviorState::RandomAttack, "target"},
  };
  for (const Case& c : cases) {
    GuardFixture w;
    const Entity guard = w.Guard(c.guardAt, At(0, 0), 4);
    const Entity target = w.Enemy(c.targetAt);
    // One unit from the post, well inside the area. A row that expects "other" must also set
    // otherEnemy, or the expected entity would be null and the row would check for no target.
    const Entity other = c.otherEnemy ? w.Enemy(At(-1, 0)) : Entity::Null();
    TdBehaviorComponent b = w.Behavior(guard);
    b.TargetEntity = target;
    b.ChaseInDefenseAreaOnly = c.chaseInAreaOnly;
    // An id of 0 stands for no search weapon.
    b.SearchWeaponId = c.searchWeaponSet ? w.WeaponId("Spear") : 0;
    // As the frame leaves it: the stored record is the one the step starts from.
    w.SetBehavior(guard, b);
    auto context = w.AiContext();
    DefenseArea::DefendArea(w.Env, context, guard, b, c.searchInDefArea);
    EXPECT_EQ(b.BehaviorState, c.state) << c.name;
    const std::string want = c.target;
    const Entity expected = want == "target" ? target : want == "other" ? other : Entity::Null();
    EXPECT_EQ(b.TargetEntity, expected) << c.name;
    // The reset cooldown is checked just for rows that end with a target; the rows that go home
    // leave it unchecked.
    if (want != "none") {
      EXPECT_EQ(b.ResetCoolDown, FP::One) << c.name;
    }
  }
}

TEST(DefenseArea, IdleGuardWithoutTargetGoesHomeExceptAPet) {
  struct Case {
    pb::BehaviorComponent_BehaviorType type;
    double resetCoolDown;
    bool home;
  };
  // The second row differs from the first in its remaining reset cooldown, the third in its type,
  // so each shows one reason to stay.
  for (const Case c : {Case{pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP, 0, true},
                       Case{pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP, 0.5, false},
                       Case{pb::BehaviorComponent_BehaviorType_TD_HERO_PET, 0, false}}) {
    GuardFixture w;
    // Three units from the post with a reset radius of 1, so the guard is clearly away from home.
    const Entity guard = w.Guard(At(3, 0), At(0, 0), 4, 1, c.type);
    TdBehaviorComponent b = w.Behavior(guard);
    // A search still cooling down keeps the step from looking for enemies, which leaves the choice
    // between waiting and going home.
    b.SearchCoolDown = D(0.25);
    b.ResetCoolDown = D(c.resetCoolDown);
    auto context = w.AiContext();
    DefenseArea::DefendArea(w.Env, context, guard, b, true);
    EXPECT_EQ(b.BehaviorState == BehaviorState::ResetPosition, c.home) << c.type << " " << c.resetCoolDown;
    if (c.home) {
      // The home row starts with a cooldown of 0, so finding 1 here shows that the step restarted
      // it.
      EXPECT_EQ(b.ResetCoolDown, FP::One);
    }
  }
  // A search that is due runs instead, and finds the enemy in the area.
  GuardFixture w;
  const Entity guard = w.Guard(At(3, 0), At(0, 0), 4);
  // About 1.41 from the post, inside the area, and about 2.24 from the guard, inside the Spear's
  // scan range of 3.
  const Entity enemy = w.Enemy(At(1, 1));
  TdBehaviorComponent b = w.Behavior(guard);
  auto context = w.AiContext();
  DefenseArea::DefendArea(w.Env, context, guard, b, true);
  EXPECT_EQ(b.TargetEntity, enemy);
  // The step that finds the target stays in RandomAttack, though the guard stands as far from its
  // post as in the row that went home.
  EXPECT_EQ(b.BehaviorState, BehaviorState::RandomAttack);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
