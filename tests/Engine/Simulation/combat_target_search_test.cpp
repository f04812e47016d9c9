// Target search, the independent-acquisition pass, engagement pairing and release, the stand-off
// point and the movement retry guard.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CombatTesting.h"
#include "Engine/Simulation/Combat/TargetSearch.h"

namespace VORN::Engine::Simulation {
namespace {

using Testing::At;
using Testing::CombatFixture;
using Testing::D;
namespace pb = ::vorn::engine::proto;

// Bow and Seeker share their ranges and sort order and differ in independentTargetAcquisition. Any
// has no sort key, so its candidates tie. Mortar has a minimum range of 2, and Wide adds the
// unit's radius to its reach. Claws and Spear reach 1 and 2, so a test can tell which of two
// reaches was used.
const char* const kLevel = R"({
  "effects": { "Hit": { "damage": { "whichUnit": "TARGET_UNIT", "damageAmount": 10 } } },
  "weapons": {
    "Bow": { "effectName": "Hit", "stats": { "preSwing": 0.0625, "period": 1, "range": 4, "scanRange": 5 },
             "targetFilter": { "enemy": "REQUIRED", "primarySortKeys": { "key": "HEALTH_VALUE", "order": "HIGHEST_FIRST" } } },
    "Any": { "effectName": "Hit", "stats": { "range": 4, "scanRange": 5 }, "targetFilter": { "enemy": "REQUIRED" } },
    "Mortar": { "effectName": "Hit", "stats": { "range": 6, "scanRange": 6, "minimalRange": 2 }, "targetFilter": { "enemy": "REQUIRED" } },
    "Wide": { "effectName": "Hit", "stats": { "range": 1, "scanRange": 1 }, "distanceExtendMode": "INCLUDE_SOURCE_UNIT_RADIUS",
              "targetFilter": { "enemy": "REQUIRED" } },
    "Seeker": { "effectName": "Hit", "independentTargetAcquisition": true, "stats": { "preSwing": 0.0625, "period": 1, "range": 4, "scanRange": 5 },
                "targetFilter": { "enemy": "REQUIRED", "primarySortKeys": { "key": "HEALTH_VALUE", "order": "HIGHEST_FIRST" } } },
    "Claws": { "effectName": "Hit", "stats": { "range": 1, "scanRange": 2 }, "targetFilter": { "enemy": "REQUIRED" } },
    "Spear": { "effectName": "Hit", "stats": { "range": 2, "scanRange": 2 }, "targetFilter": { "enemy": "REQUIRED" } }
  }
})";

struct SearchFixture : CombatFixture {
  SearchFixture() : CombatFixture(kLevel) {}

  void Health(Entity e, double value) {
    Components::UnitHealthComponent health;
    // The maximum lies above every health value used in these tests, the highest being 900.
    health.MaxHealth = D(1000);
    health.SetCurHealth(D(value));
    Manager.SetComponentData(e, health);
  }
  // Takes the filter from the weapon itself. The centre and radius are passed apart from the unit,
  // so a test can search around a point where the unit does not stand. The results come back
  // through found and weaponId.
  bool Search(ContextData& context, Entity unit, const std::string& weapon, FVector center, double radius, bool inDefArea,
              Entity& found, std::int32_t& weaponId) {
    const WeaponInfoBlob& info = Info(weapon);
    return TargetSearch::SearchForTarget(context, WeaponId(weapon), info, UnitFilterExtensions::ToUnitFilter(info.TargetFilter), unit, center,
                                         D(radius), inDefArea, weaponId, found);
  }
  // A tower-defence unit of the given type, enabled.
  Entity Td(std::int32_t team, FVector p, pb::BehaviorComponent_BehaviorType type, const std::vector<std::string>& weapons = {"Claws"}) {
    const Entity e = Unit(team, p, weapons);
    TdBehaviorComponent b;
    b.Enabled = true;
    b.TdBehaviorType = type;
    SetBehavior(e, b);
    return e;
  }
};

TEST(TargetSearch, PicksByFilterAndSort) {
  SearchFixture w;
  const Entity unit = w.Unit(1, At(0, 0), {"Bow"});
  auto context = w.Context(12345);
  Entity found;
  // Starts at -1 so that the 0 checked below must have been written by the failed search.
  std::int32_t weaponId = -1;
  // Only the searcher in the circle: nothing.
  EXPECT_FALSE(w.Search(context, unit, "Bow", At(0, 0), 5, false, found, weaponId));
  EXPECT_EQ(weaponId, 0);
  EXPECT_EQ(found, Entity::Null());

  const Entity weak = w.Unit(2, At(1, 0));
  const Entity strong = w.Unit(2, At(0, 2));
  const Entity ally = w.Unit(1, At(0, 1));
  const Entity outside = w.Unit(2, At(0, 9));
  w.Health(weak, 10);
  w.Health(strong, 90);
  w.Health(ally, 500);
  // Each of the other units would win or lose for one reason: the ally's 500 fails the enemy
  // filter, this unit's 900 lies 9 away with a radius of 5, and the weak enemy has just 10. That
  // leaves the strong one with 90.
  w.Health(outside, 900);
  context = w.Context(12345);
  EXPECT_TRUE(w.Search(context, unit, "Bow", At(0, 0), 5, false, found, weaponId));
  EXPECT_EQ(found, strong);
  EXPECT_EQ(weaponId, w.WeaponId("Bow"));
  // The search reads the random state and leaves it.
  EXPECT_EQ(context.Random.State, 12345u);
}

TEST(TargetSearch, SameStateSamePermutation) {
  SearchFixture w;
  const Entity unit = w.Unit(1, At(0, 0), {"Any"});
  std::vector<Entity> enemies;
  // The enemies stand at x from 0 to 2.5, at most about 2.7 from the searcher. All are inside the
  // radius of 5 and equal for a weapon without sort keys.
  for (int i = 0; i < 6; ++i) enemies.push_back(w.Unit(2, At(0.5 * i, 1)));
  for (const std::uint32_t state : {1u, 77u, 2654435761u}) {
    auto context = w.Context(state);
    Entity first, second;
    std::int32_t id = 0;
    ASSERT_TRUE(w.Search(context, unit, "Any", At(0, 0), 5, false, first, id));
    // The second search uses the same context. A search leaves the random state as it was, so both
    // go through the candidates in the same order.
    ASSERT_TRUE(w.Search(context, unit, "Any", At(0, 0), 5, false, second, id));
    EXPECT_EQ(first, second) << state;
  }
  // Different states pick differently among equal candidates (some pair of them does).
  std::vector<Entity> picks;
  for (std::uint32_t state = 1; state < 40; ++state) {
    // The product wraps at 32 bits, which spreads the small numbers 1 to 39 over the whole range.
    // The factor is odd, so none of these states becomes 0.
    auto context = w.Context(state * 2654435761u);
    Entity pick;
    std::int32_t id = 0;
    w.Search(context, unit, "Any", At(0, 0), 5, false, pick, id);
    picks.push_back(pick);
  }
  // Compares the number of picks equal to the first with all 39. One different pick is enough, so
  // the test does not depend on which state gives which enemy.
  EXPECT_NE(std::count(picks.begin(), picks.end(), picks.front()), static_cast<long>(picks.size()));
}

TEST(TargetSearch, MinimalRangeFromTheUnitAndDefenceAreaRadius) {
  SearchFixture w;
  const Entity unit = w.Unit(1, At(0, 0), {"Mortar"}, 1);
  const Entity close = w.Unit(2, At(1, 0));
  auto context = w.Context();
  Entity found;
  std::int32_t id = 0;
  // Centred far away (a defence area around the close enemy), the enemy is still too close to the unit.
  EXPECT_FALSE(w.Search(context, unit, "Mortar", At(1, 0), 3, true, found, id));
  EXPECT_FALSE(w.Search(context, unit, "Mortar", At(0, 0), 6, false, found, id));
  // Distance 3 is past the minimum of 2 and inside the radius of 6. The context made before the
  // move is used again, so the search has to see the current position.
  w.Move(close, At(3, 0));
  EXPECT_TRUE(w.Search(context, unit, "Mortar", At(0, 0), 6, false, found, id));

  // With inDefArea the unit's radius does not extend the search.
  const Entity wide = w.Unit(1, At(10, 0), {"Wide"}, 1);
  // The enemy is 1.5 away and the search radius is 1. Adding the unit's radius of 1 gives a reach
  // of 2 and a hit; with inDefArea the reach stays 1 and the enemy is missed.
  const Entity enemy = w.Unit(2, At(11.5, 0));
  context = w.Context();
  EXPECT_TRUE(w.Search(context, wide, "Wide", At(10, 0), 1, false, found, id));
  EXPECT_EQ(found, enemy);
  EXPECT_FALSE(w.Search(context, wide, "Wide", At(10, 0), 1, true, found, id));
}

TEST(TargetSearch, IndependentWeaponsRetargetAndFire) {
  SearchFixture w;
  const Entity tower = w.Unit(1, At(0, 0), {"Bow", "Seeker"});
  const Entity creep = w.Unit(2, At(0, 3));
  w.Health(creep, 50);
  // Default parameters do not force a rescan, so a target that is still usable is kept on the next
  // call.
  ForceRescanParams rescan;
  std::int32_t searchWeaponId = -1;
  auto context = w.Context();
  TargetSearch::HandleAllIndependentWeapons(context, tower, BehaviorState::RandomAttack, rescan, searchWeaponId);
  EXPECT_EQ(searchWeaponId, w.WeaponId("Seeker"));
  EXPECT_EQ(w.Weapon(tower, 1).Target, creep);
  // One call does both steps: it stores the found target on the weapon and starts the attack, so
  // the stage has already left Ready.
  EXPECT_EQ(w.Weapon(tower, 1).Stage, WeaponStage::PreSwing);
  // The dependent weapon is left to the routines.
  EXPECT_EQ(w.Weapon(tower, 0).Stage, WeaponStage::Ready);

  // The target still usable: no search this time, the search weapon id ends 0.
  TargetSearch::HandleAllIndependentWeapons(context, tower, BehaviorState::RandomAttack, rescan, searchWeaponId);
  EXPECT_EQ(searchWeaponId, 0);

  // The target gone out of range and nothing else found: the stale target stays.
  w.Move(creep, At(0, 20));
  TargetSearch::HandleAllIndependentWeapons(context, tower, BehaviorState::RandomAttack, rescan, searchWeaponId);
  // Here 0 means that nothing was found, since 20 is beyond the scan range of 5. The call before
  // also gave 0, but because the target was still usable, so the id alone does not tell the two
  // cases apart.
  EXPECT_EQ(searchWeaponId, 0);
  EXPECT_EQ(w.Weapon(tower, 1).Target, creep);

  // While moving, a weapon that cannot fire while moving does not attack.
  const Entity walker = w.Unit(1, At(30, 0), {"Seeker"});
  // This enemy is 2 away, so the search succeeds and reports the Seeker's id. The stage still
  // stays Ready in MoveToTarget, which shows that searching and attacking are decided separately.
  w.Unit(2, At(30, 2));
  context = w.Context();
  TargetSearch::HandleAllIndependentWeapons(context, walker, BehaviorState::MoveToTarget, rescan, searchWeaponId);
  EXPECT_EQ(searchWeaponId, w.WeaponId("Seeker"));
  EXPECT_EQ(w.Weapon(walker).Stage, WeaponStage::Ready);
}

TEST(TargetSearch, ForcedRescanTimer) {
  SearchFixture w;
  auto context = w.Context();
  ForceRescanParams off;
  // Default parameters leave forced rescans off, even right after the timer has been set.
  TargetSearch::SetForceRescanTimer(off);
  EXPECT_FALSE(TargetSearch::ForceRescan(off));
  // A rescan is due at once because no waiting time is left. Setting the timer starts a wait of
  // 0.125, and it takes two updates to use it up.
  ForceRescanParams on{FP::Zero, D(0.125)};
  EXPECT_TRUE(TargetSearch::ForceRescan(on));
  TargetSearch::SetForceRescanTimer(on);
  EXPECT_FALSE(TargetSearch::ForceRescan(on));
  TargetSearch::UpdateForceRescanTimer(context, on);
  EXPECT_FALSE(TargetSearch::ForceRescan(on));
  TargetSearch::UpdateForceRescanTimer(context, on);
  EXPECT_TRUE(TargetSearch::ForceRescan(on));
}

TEST(Engagement, WhoMayBeEngaged) {
  struct Case {
    const char* name;
    pb::BehaviorComponent_BehaviorType type;
    bool weapons, enabled, noEngaged, engaged;
  };
  // The first six rows vary only the type, and of these the creep and the tower troop may be
  // engaged. The last three are creeps that each fail one condition: the NoEngaged flag, a
  // disabled behaviour or no weapon.
  for (const Case& c : {Case{"creep", pb::BehaviorComponent_BehaviorType_TD_CREEP, true, true, false, true},
                        Case{"troop", pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP, true, true, false, true},
                        Case{"tower", pb::BehaviorComponent_BehaviorType_TD_TOWER, true, true, false, false},
                        Case{"ship", pb::BehaviorComponent_BehaviorType_TD_SHIP, true, true, false, false},
                        Case{"controllable", pb::BehaviorComponent_BehaviorType_GENERIC_CONTROLLABLE_UNIT, true, true, false, false},
                        Case{"no-engage creep", pb::BehaviorComponent_BehaviorType_TD_CreepNoEngage, true, true, false, false},
                        Case{"NoEngaged", pb::BehaviorComponent_BehaviorType_TD_CREEP, true, true, true, false},
                        Case{"disabled", pb::BehaviorComponent_BehaviorType_TD_CREEP, true, false, false, false},
                        Case{"unarmed", pb::BehaviorComponent_BehaviorType_TD_CREEP, false, true, false, false}}) {
    SearchFixture w;
    const Entity unit = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP);
    const Entity target = w.Td(2, At(1, 0), c.type, c.weapons ? std::vector<std::string>{"Claws"} : std::vector<std::string>{});
    TdBehaviorComponent t = w.Behavior(target);
    t.Enabled = c.enabled;
    t.NoEngaged = c.noEngaged;
    w.SetBehavior(target, t);
    TdBehaviorComponent b = w.Behavior(unit);
    b.TargetEntity = target;
    // The target is stored on the unit before the attempt, because IsEngagedWith is given the view
    // and not b, and b is not written back afterwards.
    w.SetBehavior(unit, b);
    auto context = w.Context();
    EXPECT_EQ(TargetSearch::TryEngageWithTarget(context, b, unit), c.engaged) << c.name;
    EXPECT_EQ(TargetSearch::IsEngagedWith(w.View(), unit, target), c.engaged) << c.name;
  }
}

TEST(Engagement, PairingAndRelease) {
  SearchFixture w;
  const Entity troop = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP);
  const Entity creep = w.Td(2, At(1, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP);
  const Entity other = w.Td(1, At(2, 0), pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP);
  auto context = w.Context();

  TdBehaviorComponent a = w.Behavior(troop);
  // The caller names the target in its own record first. TryEngageWithTarget takes it from there
  // and writes the pairing into the creep's stored component.
  a.TargetEntity = creep;
  ASSERT_TRUE(TargetSearch::TryEngageWithTarget(context, a, troop));
  EXPECT_EQ(w.Behavior(creep).TargetEntity, troop);
  EXPECT_EQ(w.Behavior(creep).EngageStatus, EngageStatus::Engaged);
  // Engaged with this unit already: true, nothing changes.
  const TdBehaviorComponent before = w.Behavior(creep);
  EXPECT_TRUE(TargetSearch::TryEngageWithTarget(context, a, troop));
  EXPECT_EQ(w.Behavior(creep).TargetEntity, before.TargetEntity);
  // A second unit may not take the creep from its partner.
  TdBehaviorComponent c = w.Behavior(other);
  c.TargetEntity = creep;
  // The refusal must leave c.TargetEntity alone, because the later attempt with the same record
  // does not set it again.
  EXPECT_FALSE(TargetSearch::TryEngageWithTarget(context, c, other));
  EXPECT_EQ(w.Behavior(creep).TargetEntity, troop);

  // Release: both sides disengaged with no target.
  TargetSearch::DisEngage(context, a, troop, true);
  EXPECT_EQ(a.EngageStatus, EngageStatus::DisEngaged);
  EXPECT_EQ(a.TargetEntity, Entity::Null());
  // The partner is released in its stored component, while the troop's own side changes in the
  // record a that was passed in.
  EXPECT_EQ(w.Behavior(creep).EngageStatus, EngageStatus::DisEngaged);
  EXPECT_EQ(w.Behavior(creep).TargetEntity, Entity::Null());

  // DisEngaged counts as not engaged: the other troop may engage now.
  EXPECT_TRUE(TargetSearch::TryEngageWithTarget(context, c, other));
  // Stores the record so that the IsEngagedWith check below, which reads through the view, finds
  // this unit's side of the pair.
  w.SetBehavior(other, c);
  // A stale engagement of the first troop (its record still says Engaged with the creep) must not
  // release the creep from its new partner.
  TdBehaviorComponent stale = a;
  stale.EngageStatus = EngageStatus::Engaged;
  stale.TargetEntity = creep;
  TargetSearch::DisEngage(context, stale, troop, false);
  EXPECT_EQ(stale.EngageStatus, EngageStatus::DisEngaged);
  EXPECT_TRUE(TargetSearch::IsEngagedWith(w.View(), other, creep));

  // DisEngageOrAttack leaves the unit at None.
  TargetSearch::DisEngageOrAttack(context, c, other);
  EXPECT_EQ(c.EngageStatus, EngageStatus::None);
  EXPECT_EQ(c.TargetEntity, Entity::Null());
  // Only the calling unit ends at None; its partner is left at DisEngaged, just as after
  // DisEngage.
  EXPECT_EQ(w.Behavior(creep).EngageStatus, EngageStatus::DisEngaged);
}

TEST(Engagement, StandOffPoint) {
  SearchFixture w;
  const Entity troop = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP, {"Spear"});
  const Entity creep = w.Td(2, At(4, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"});
  TdBehaviorComponent b = w.Behavior(troop);
  // The creep's x of 4 is less than 10, so the point is placed on the side of the creep that faces
  // the defence centre.
  b.DefenseAreaCenter = At(10, 0);
  // State 0 draws angle ((0 * 21) >> 32) - 10 = -10 degrees and steps to 0 again.
  auto context = w.Context(0);
  const FVector p = TargetSearch::CalculateAttackPosition(context, b, troop, creep);
  // The shorter reach (the creep's claws, 1) less 0.01, on the +x side (target x < defence x).
  const FP reach = FP::One - FP::FromRaw(42949672);
  // The direction is turned first and scaled afterwards. With a reach of 0.99 the point lies near
  // x = 4 + 0.985 * 0.99 = 4.975.
  const FVector expected = At(4, 0) + FQuaternion::AngleAxis(D(-10), FVector::up()) * FVector::right() * reach;
  EXPECT_EQ(p.x, expected.x);
  EXPECT_EQ(p.z, expected.z);
  EXPECT_EQ(p.y, FP::Zero);

  // Unarmed against it: r = 0, 0.01 from the centre, on the -x side when x is equal.
  const Entity bare = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP, {});
  TdBehaviorComponent c = w.Behavior(bare);
  // This x equals the creep's 4, so the test target x < defence x fails and the other direction is
  // taken.
  c.DefenseAreaCenter = At(4, 5);
  auto second = w.Context(0);
  const FVector q = TargetSearch::CalculateAttackPosition(second, c, bare, creep);
  // The reach is not held at 0: with r = 0 it becomes 0 - 0.01 = -0.01, and this negative length
  // multiplies the left direction.
  const FVector unit = FQuaternion::AngleAxis(D(-10), FVector::up()) * FVector::left() * (FP::Zero - FP::FromRaw(42949672));
  EXPECT_EQ(q.x, At(4, 0).x + unit.x);

  // The draw advances the state.
  auto third = w.Context(1);
  // Starts from state 1 because 0 steps to 0, which would hide whether a draw was made.
  TargetSearch::CalculateAttackPosition(third, c, bare, creep);
  EXPECT_EQ(third.Random.State, BehaviorRandom::Step(1));
}

TEST(Movement, GoToPositionRetryGuard) {
  SearchFixture w;
  const Entity unit = w.Unit(1, At(0, 0));
  std::vector<double> calls;
  auto context = w.Context();
  bool accept = false;
  // The handle captures by reference, so it sees later changes to accept and to the context's
  // time. It records when it is asked and does not move the unit, which therefore stays idle.
  context.MoveToLocationHandle = [&](Entity, FVector, bool) {
    calls.push_back(context.ScaledGameTime.AsFloat());
    return accept;
  };
  // Carries the last point and the outcome of its request from call to call, so the guard works
  // only if the same object is passed each time.
  PathingParams pathing;
  const FVector target = At(5, 5);
  context.ScaledGameTime = D(10);
  TargetSearch::GoToPosition(context, pathing, unit, target, true);
  // The request at 10 was refused, so the same point is too soon 2.9 s later. The new point is
  // refused at 12.9, which starts a new wait, and by 16 that wait is over.
  context.ScaledGameTime = D(12.9);
  TargetSearch::GoToPosition(context, pathing, unit, target, true);  // refused 2.9 s ago: nothing
  EXPECT_EQ(calls.size(), 1u);
  TargetSearch::GoToPosition(context, pathing, unit, At(6, 5), true);  // a new point: always asked
  EXPECT_EQ(calls.size(), 2u);
  context.ScaledGameTime = D(16);
  accept = true;
  TargetSearch::GoToPosition(context, pathing, unit, At(6, 5), true);  // 3.1 s after the refusal
  EXPECT_EQ(calls.size(), 3u);
  // Accepted 0.5 s ago and idle: asked again; (moving it would wait for 1 s).
  context.ScaledGameTime = D(16.5);
  TargetSearch::GoToPosition(context, pathing, unit, At(6, 5), true);
  EXPECT_EQ(calls.size(), 4u);
  // The fourth request was accepted as well, so the recorded time moves on from 16 to 16.5.
  EXPECT_EQ(pathing.LastSucessfulPathingTime, D(16.5));

  // The point is about 0.0005 off in x and 3 in height. With true the height is left out, so it
  // counts as reached. In the next check x and z match exactly, and with false the height alone
  // makes it fail.
  EXPECT_TRUE(TargetSearch::UnitReachedTargetPosition(w.View(), unit, FVector(FP::FromRaw(4294967 / 2), D(3), FP::Zero), true));
  EXPECT_FALSE(TargetSearch::UnitReachedTargetPosition(w.View(), unit, FVector(FP::Zero, D(3), FP::Zero), false));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
