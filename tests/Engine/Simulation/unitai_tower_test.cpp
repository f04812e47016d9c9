// Towers, barracks and troops on small worlds: the formation table, rally commands and the walk
// to the slots, a hero leading the troops, a troop guarding its area and walking back, a tower
// keeping and dropping its target, and the formation following the troop count when a troop
// falls and another takes its place.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "UnitAiTesting.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Combat/TargetSearch.h"
#include "Engine/Simulation/UnitAi/TowerAi.h"
#include "Engine/Simulation/UnitAi/UnitAiRoutines.h"

namespace VORN::Engine::Simulation {
namespace {

using Testing::At;
using Testing::D;
using UnitAi::TowerAi;
namespace pb = ::vorn::engine::proto;

const char* const kLevel = R"({
  "effects": { "Hit": { "damage": { "whichUnit": "TARGET_UNIT", "damageAmount": 10 } } },
  "weapons": {
    "Bow": { "effectName": "Hit", "stats": { "preSwing": 0.0625, "period": 1, "range": 4, "scanRange": 5, "arc": 360 },
             "targetFilter": { "enemy": "REQUIRED", "primarySortKeys": { "key": "HEALTH_VALUE", "order": "HIGHEST_FIRST" } } },
    "Sword": { "effectName": "Hit", "stats": { "preSwing": 0.0625, "period": 1, "range": 1, "scanRange": 3, "arc": 360 },
               "targetFilter": { "enemy": "REQUIRED", "alive": "REQUIRED" } }
  }
})";

struct TowerFixture : Testing::UnitAiFixture {
  TowerFixture() : UnitAiFixture(kLevel) {
    Env.Behaviors = &Frame;
    Env.Actions = &Actions;
    Env.Weapons = World->GetExistingSimulationSystem<WeaponSystem>();
    Frame.SetRoutines(&Routines);
  }
  ~TowerFixture() { Frame.SetRoutines(nullptr); }

  BehaviorSystem& Frame = *World->GetExistingSimulationSystem<BehaviorSystem>();
  UnitAi::UnitAiRoutines Routines{Env};

  ContextData Ctx() { return AiContext(); }

  Entity Barracks(FVector p, FVector rallyOffset) {
    const Entity e = Td(1, p, pb::BehaviorComponent_BehaviorType_TD_TOWER);
    Manager.SetComponentData(e, RallyPointComponent{rallyOffset});
    return e;
  }
  // A troop of `parent` standing at `p`, its rally point the parent's.
  Entity Troop(Entity parent, FVector p, double radius = 0.5, double defenseRadius = 3, double resetRadius = 1.5) {
    const Entity e = Td(1, p, pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP, {"Sword"}, radius);
    TdBehaviorComponent b = Behavior(e);
    b.DefenseAreaCenter = p;
    b.DefenseRadius = D(defenseRadius);
    b.EngageRadius = D(defenseRadius);
    b.ResetRadius = D(resetRadius);
    SetBehavior(e, b);
    Manager.GetBuffer<ChildrenEntityBufferElement>(parent).Add(ChildrenEntityBufferElement(e));
    const FVector rally = Position(parent) + Manager.GetComponentData<RallyPointComponent>(parent).RallyPointLocalPosition;
    Manager.SetComponentData(e, ChildrenComponent(rally, parent, false, Entity::Null()));
    return e;
  }
  void Health(Entity e, double value) {
    Components::UnitHealthComponent health;
    health.MaxHealth = D(1000);
    health.SetCurHealth(D(value));
    Manager.SetComponentData(e, health);
  }
  FVector Position(Entity e) { return Manager.GetComponentData<Components::PositionComponent>(e).Value; }
  ChildrenComponent Children(Entity e) { return Manager.GetComponentData<ChildrenComponent>(e); }
  void RallyCommand(Entity barracks, FVector location, Entity target = Entity::Null(), UnitCommandType type = UnitCommandType::Rally) {
    UnitCommandBufferElement command;
    command.Type = type;
    command.TargetLocation = location;
    command.TargetEntity = target;
    Manager.GetBuffer<UnitCommandBufferElement>(barracks).Add(command);
  }
  // One routine step of a troop on its stored component, written back as the frame does.
  void TroopStep(Entity troop) {
    auto context = Ctx();
    TdBehaviorComponent b = Behavior(troop);
    TowerAi::UpdateTdTowerTroop(Env, context, troop, b);
    SetBehavior(troop, b);
  }
  void TowerStep(Entity tower) {
    auto context = Ctx();
    TdBehaviorComponent b = Behavior(tower);
    TowerAi::UpdateTdTower(Env, context, tower, b);
    SetBehavior(tower, b);
  }
  bool Formation(Entity parent) {
    auto context = Ctx();
    return TowerAi::CalcChildrenFormation(Env, context, parent);
  }
  // The frame's per-unit step (routine, formation on a changed count, command buffer cleared).
  void FrameStep(Entity unit) {
    auto context = Ctx();
    Frame.UpdateTdUnit(context, unit);
  }
  std::vector<Testing::MoveRequest> MovesOf(Entity unit) const {
    std::vector<Testing::MoveRequest> moves;
    for (const Testing::MoveRequest& m : Moves)
      if (m.Unit == unit) moves.push_back(m);
    return moves;
  }
};

constexpr double kTolerance = 1e-3;

#define EXPECT_GROUND_NEAR(v, ex, ez)                  \
  do {                                                 \
    const FVector got_ = (v);                          \
    EXPECT_NEAR(got_.x.AsDouble(), (ex), kTolerance); \
    EXPECT_NEAR(got_.y.AsDouble(), 0.0, kTolerance);  \
    EXPECT_NEAR(got_.z.AsDouble(), (ez), kTolerance); \
  } while (0)

// Whole degrees about the up axis: +z turns toward +x.
std::pair<double, double> Turned(double x, double z, int degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0;
  return {x * std::cos(a) + z * std::sin(a), -x * std::sin(a) + z * std::cos(a)};
}

TEST(TowerFormation, SlotsByTroopCount) {
  struct Case {
    int count;
    double radius;
    double defenseRadius;
    double baseX, baseZ;  // slot of child 0 before the turn, as a unit direction (or the diagonal)
    double distance;      // multiplier of the slot
    double origin;        // multiplier of the slot without hero and cap
  } cases[] = {
      {1, 0.5, 3, 0, 0, 0, 0},            // the single troop stands on the rally point
      {2, 0.5, 3, 1, 0, 1, 1},            // +-x times 2r
      {2, 0.02, 3, 1, 0, 0.1, 0.1},       // the spacing never drops below 0.1
      {3, 0.5, 3, 0, 1, 1, 1},            // 0, 120, 240 degrees around +z
      {4, 0.5, 3, 1, 1, 1, 1},            // the diagonals, sqrt(2) x spacing
      {6, 0.5, 2, 1, 0, 1, 1},            // ring radius min(1 x 6 / 4, 2 - 1) = 1
      {6, 0.25, 2, 1, 0, 0.75, 0.5},      // min(0.5 x 6 / 4, 2 - 0.5) = 0.75; origin stays 0.5
      {7, 0.25, 5, 1, 0, 0.875, 0.5},     // 51 whole degrees apart
  };
  for (const Case& c : cases) {
    TowerFixture w;
    const Entity barracks = w.Barracks(At(10, 10), At(0, 4));
    std::vector<Entity> troops;
    for (int i = 0; i < c.count; ++i) troops.push_back(w.Troop(barracks, At(10, 10), c.radius, c.defenseRadius));
    ASSERT_TRUE(w.Formation(barracks)) << c.count;
    const int step = 360 / c.count;
    for (int i = 0; i < c.count; ++i) {
      const auto [x, z] = Turned(c.baseX, c.baseZ, step * i);
      const ChildrenComponent slot = w.Children(troops[i]);
      SCOPED_TRACE("count " + std::to_string(c.count) + " radius " + std::to_string(c.radius) + " child " + std::to_string(i));
      EXPECT_GROUND_NEAR(slot.LocalPositionOffset, x * c.distance, z * c.distance);
      EXPECT_GROUND_NEAR(slot.LocalPositionOffsetOrigin, x * c.origin, z * c.origin);
    }
  }
}

TEST(TowerFormation, HeroPartnerWidensTheRingAndKeepsASingleTroop) {
  TowerFixture w;
  const Entity hero = w.Td(1, At(10, 14), pb::BehaviorComponent_BehaviorType_TD_HERO, {}, 0.5);
  const Entity barracks = w.Barracks(At(10, 10), At(0, 4));
  TdBehaviorComponent b = w.Behavior(barracks);
  b.FormationPartner = hero;
  w.SetBehavior(barracks, b);

  // One troop with a hero there keeps whatever slot it had.
  const Entity first = w.Troop(barracks, At(10, 10));
  ChildrenComponent kept = w.Children(first);
  kept.LocalPositionOffset = At(0.25, 0.5);
  w.Manager.SetComponentData(first, kept);
  EXPECT_FALSE(w.Formation(barracks));
  EXPECT_GROUND_NEAR(w.Children(first).LocalPositionOffset, 0.25, 0.5);

  // Two troops: spacing 1 plus the hero's radius; the origin has no hero in it.
  const Entity second = w.Troop(barracks, At(10, 10));
  EXPECT_TRUE(w.Formation(barracks));
  EXPECT_GROUND_NEAR(w.Children(first).LocalPositionOffset, 1.5, 0);
  EXPECT_GROUND_NEAR(w.Children(second).LocalPositionOffset, -1.5, 0);
  EXPECT_GROUND_NEAR(w.Children(second).LocalPositionOffsetOrigin, -1, 0);

  // A parent that is gone, and one without children.
  TowerFixture other;
  const Entity gone = other.Barracks(At(0, 0), At(0, 1));
  other.Manager.DestroyEntity(gone);
  WorldView::InvalidateCache();
  EXPECT_FALSE(other.Formation(gone));
  EXPECT_TRUE(other.Formation(other.Barracks(At(5, 5), At(0, 1))));
}

TEST(TowerRally, CommandsMoveTheRallyPointAndTheTroopsWalkToTheirSlots) {
  TowerFixture w;
  const Entity barracks = w.Barracks(At(10, 10), At(0, 4));
  const Entity left = w.Troop(barracks, At(10, 12));
  const Entity right = w.Troop(barracks, At(10, 12));
  ASSERT_TRUE(w.Formation(barracks));

  // Rally, then another kind of command, then a second rally: only the first is applied, and the
  // commands stay in the buffer for the frame to clear.
  w.RallyCommand(barracks, FVector(D(12), D(5), D(14)));
  w.RallyCommand(barracks, At(0, 0), Entity::Null(), UnitCommandType::MoveToLocation);
  w.RallyCommand(barracks, At(30, 30));
  w.TowerStep(barracks);
  EXPECT_GROUND_NEAR(w.Manager.GetComponentData<RallyPointComponent>(barracks).RallyPointLocalPosition, 2, 4);
  EXPECT_EQ(w.Manager.GetBuffer<UnitCommandBufferElement>(barracks).Length(), 3);
  for (const Entity troop : {left, right}) {
    EXPECT_GROUND_NEAR(w.Children(troop).RallyPoint, 12, 14);
    EXPECT_TRUE(w.Children(troop).RallyPointChanged);
  }

  // Each troop walks to the rally point plus its slot and guards the area around the rally point.
  for (const Entity troop : {left, right}) w.TroopStep(troop);
  const double slotX[] = {1, -1};
  int i = 0;
  for (const Entity troop : {left, right}) {
    SCOPED_TRACE(i);
    const TdBehaviorComponent b = w.Behavior(troop);
    EXPECT_EQ(b.BehaviorState, BehaviorState::TryMoveToLocation);
    EXPECT_GROUND_NEAR(b.TargetPosition, 12 + slotX[i], 14);
    EXPECT_GROUND_NEAR(b.DefenseAreaCenter, 12, 14);
    EXPECT_FALSE(w.Children(troop).RallyPointChanged);
    ASSERT_EQ(w.MovesOf(troop).size(), 1u);
    EXPECT_GROUND_NEAR(w.MovesOf(troop)[0].Target, 12 + slotX[i], 14);
    ++i;
  }

  // Still walking: the state holds. On the slot: the troop starts guarding.
  w.TroopStep(left);
  EXPECT_EQ(w.Behavior(left).BehaviorState, BehaviorState::TryMoveToLocation);
  w.Move(left, At(13, 14));
  w.TroopStep(left);
  EXPECT_EQ(w.Behavior(left).BehaviorState, BehaviorState::RandomAttack);
}

TEST(TowerRally, ARallyDuringAFightReleasesBothSidesAndStopsTheAttack) {
  TowerFixture w;
  const Entity barracks = w.Barracks(At(10, 10), At(0, 4));
  const Entity troop = w.Troop(barracks, At(10, 14));
  ASSERT_TRUE(w.Formation(barracks));
  const Entity creep = w.Td(2, At(10.5, 14), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Sword"});
  TdBehaviorComponent t = w.Behavior(troop);
  t.TargetEntity = creep;
  t.EngageStatus = EngageStatus::Engaged;
  w.SetBehavior(troop, t);
  TdBehaviorComponent c = w.Behavior(creep);
  c.TargetEntity = troop;
  c.EngageStatus = EngageStatus::Engaged;
  w.SetBehavior(creep, c);
  ASSERT_EQ(w.Attack(troop, creep), InitiateAttackResult::Success);

  w.RallyCommand(barracks, At(20, 20));
  w.TowerStep(barracks);
  w.TroopStep(troop);
  EXPECT_EQ(w.Behavior(troop).TargetEntity, Entity::Null());
  EXPECT_EQ(w.Behavior(troop).EngageStatus, EngageStatus::DisEngaged);
  EXPECT_EQ(w.Behavior(creep).TargetEntity, Entity::Null());
  EXPECT_EQ(w.Behavior(creep).EngageStatus, EngageStatus::DisEngaged);
  EXPECT_EQ(w.Weapon(troop).Stage, WeaponStage::OnCanceled);
  EXPECT_EQ(w.Behavior(troop).BehaviorState, BehaviorState::TryMoveToLocation);
  EXPECT_GROUND_NEAR(w.Behavior(troop).TargetPosition, 20, 20);
}

TEST(TowerRally, SetChildrenRallyPointLeavesTroopsAlreadyThere) {
  TowerFixture w;
  const Entity barracks = w.Barracks(At(0, 0), At(0, 4));
  const Entity near = w.Troop(barracks, At(5.2, 5));
  const Entity far = w.Troop(barracks, At(5.4, 5));
  TowerAi::SetChildrenRallyPoint(w.Env, barracks, At(5, 5));
  EXPECT_FALSE(w.Children(near).RallyPointChanged);
  EXPECT_GROUND_NEAR(w.Children(near).RallyPoint, 0, 4);
  EXPECT_TRUE(w.Children(far).RallyPointChanged);
  EXPECT_GROUND_NEAR(w.Children(far).RallyPoint, 5, 5);
}

TEST(TowerRally, AHeroNamedByTheRallyLeadsTheTroopsUntilTheRallyPointLeavesIt) {
  TowerFixture w;
  const Entity barracks = w.Barracks(At(10, 10), At(0, 4));
  const Entity a = w.Troop(barracks, At(10, 14), 0.5, 3, 5);
  const Entity b = w.Troop(barracks, At(10, 14), 0.5, 3, 1.5);
  ASSERT_TRUE(w.Formation(barracks));
  const Entity hero = w.Td(1, At(10, 14), pb::BehaviorComponent_BehaviorType_TD_HERO, {}, 1);

  w.RallyCommand(barracks, At(10, 14), hero);
  w.TowerStep(barracks);
  w.Manager.GetBuffer<UnitCommandBufferElement>(barracks).Clear();
  TdBehaviorComponent counted = w.Behavior(barracks);
  counted.LastChildrenCount = 2;
  w.SetBehavior(barracks, counted);
  w.TroopStep(a);
  w.TroopStep(b);
  // Slots stretch to min(slot distance + hero radius, the troop's reset radius).
  EXPECT_GROUND_NEAR(w.Children(a).LocalPositionOffset, 2, 0);
  EXPECT_GROUND_NEAR(w.Children(b).LocalPositionOffset, -1.5, 0);
  EXPECT_GROUND_NEAR(w.Behavior(a).TargetPosition, 12, 14);
  EXPECT_EQ(w.Children(a).RallyPointUnit, Entity::Null());
  EXPECT_EQ(w.Behavior(hero).FormationPartner, barracks);
  EXPECT_EQ(w.Behavior(barracks).FormationPartner, hero);

  // A rally point within the hero's diameter keeps the lead.
  w.RallyCommand(barracks, At(11.5, 14));
  w.FrameStep(barracks);
  w.TroopStep(a);
  EXPECT_EQ(w.Behavior(barracks).FormationPartner, hero);
  EXPECT_GROUND_NEAR(w.Behavior(a).TargetPosition, 13.5, 14);

  // Farther: the lead ends on both sides and every slot is back at its origin.
  w.RallyCommand(barracks, At(10, 20));
  w.FrameStep(barracks);
  w.TroopStep(a);
  EXPECT_EQ(w.Behavior(hero).FormationPartner, Entity::Null());
  EXPECT_EQ(w.Behavior(barracks).FormationPartner, Entity::Null());
  EXPECT_GROUND_NEAR(w.Children(a).LocalPositionOffset, 1, 0);
  EXPECT_GROUND_NEAR(w.Children(b).LocalPositionOffset, -1, 0);
  EXPECT_GROUND_NEAR(w.Behavior(a).TargetPosition, 11, 20);
}

TEST(TowerTroop, AnOrphanKillsItselfAndADeadTroopDoesNothingElse) {
  TowerFixture w;
  const Entity barracks = w.Barracks(At(10, 10), At(0, 4));
  const Entity troop = w.Troop(barracks, At(10, 14));
  ChildrenComponent children = w.Children(troop);
  children.RallyPointChanged = true;
  w.Manager.SetComponentData(troop, children);

  // Dead: no walk although the rally point changed.
  w.Kill(troop);
  w.TroopStep(troop);
  EXPECT_TRUE(w.MovesOf(troop).empty());
  EXPECT_TRUE(w.Children(troop).RallyPointChanged);

  const Entity orphan = w.Troop(barracks, At(10, 14));
  w.Manager.DestroyEntity(barracks);
  WorldView::InvalidateCache();
  const std::size_t queued = w.Actions.QueuedCount();
  w.TroopStep(orphan);
  EXPECT_EQ(w.Actions.QueuedCount(), queued + 1);
  EXPECT_TRUE(w.MovesOf(orphan).empty());
}

TEST(TowerTroop, MoveThatWentIdleAwayFromItsPointPlacesTheUnitThere) {
  TowerFixture w;
  const Entity unit = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_TOWER);
  TdBehaviorComponent b = w.Behavior(unit);
  b.BehaviorState = BehaviorState::MoveToLocation;
  b.TargetPosition = FVector(D(3), D(2), D(4));
  auto context = w.Ctx();
  // Still moving: nothing changes.
  Movement::MovementComponent moving;
  moving.MoveType = Movement::MoveType::MoveToPosition;
  w.Put(unit, moving);
  TowerAi::CheckMoveToLocation(w.Env, context, unit, b, BehaviorState::RandomAttack);
  EXPECT_EQ(b.BehaviorState, BehaviorState::MoveToLocation);
  EXPECT_GROUND_NEAR(w.Position(unit), 0, 0);
  // Idle away from the point: put on it at height 0.
  w.Put(unit, Movement::MovementComponent{});
  TowerAi::CheckMoveToLocation(w.Env, context, unit, b, BehaviorState::RandomAttack);
  EXPECT_EQ(b.BehaviorState, BehaviorState::RandomAttack);
  EXPECT_GROUND_NEAR(w.Position(unit), 3, 4);
}

TEST(TowerTarget, KeepsATargetInRangeAndSearchesAgainOnceItLeftAndTheCooldownRanOut) {
  TowerFixture w;
  const Entity tower = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_TOWER, {"Bow"});
  const Entity strong = w.Td(2, At(3, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP);
  const Entity weak = w.Td(2, At(0, 2), pb::BehaviorComponent_BehaviorType_TD_CREEP);
  w.Health(strong, 90);
  w.Health(weak, 10);

  // The search takes the strongest and sets the cooldown; the next step attacks it.
  w.TowerStep(tower);
  EXPECT_EQ(w.Behavior(tower).TargetEntity, strong);
  EXPECT_EQ(w.Behavior(tower).SearchCoolDown, FP::Half);
  w.TowerStep(tower);
  EXPECT_EQ(w.Weapon(tower).Stage, WeaponStage::PreSwing);
  EXPECT_EQ(w.Weapon(tower).Target, strong);

  // Out of the weapon's range: dropped at once; no new search until the cooldown has run out.
  w.Move(strong, At(9, 0));
  w.TowerStep(tower);
  EXPECT_EQ(w.Behavior(tower).TargetEntity, Entity::Null());
  int steps = 0;
  while (w.Behavior(tower).TargetEntity.IsNull() && steps < 32) {
    EXPECT_GT(w.Behavior(tower).SearchCoolDown, FP::Zero) << steps;
    w.TowerStep(tower);
    ++steps;
  }
  EXPECT_EQ(w.Behavior(tower).TargetEntity, weak);
  EXPECT_EQ(steps, 6) << "0.5 s minus the three steps already run, at 1/16 s a step";

  // A stronger enemy in range takes over only when a forced rescan is due.
  const Entity stronger = w.Td(2, At(-2, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP);
  w.Health(stronger, 500);
  TdBehaviorComponent b = w.Behavior(tower);
  b.ForceRescanParams = ForceRescanParams{FP::One, FP::One};
  w.SetBehavior(tower, b);
  w.TowerStep(tower);
  EXPECT_EQ(w.Behavior(tower).TargetEntity, weak);
  b = w.Behavior(tower);
  b.ForceRescanParams.ForceRescanCooldown = FP::Zero;
  w.SetBehavior(tower, b);
  w.TowerStep(tower);
  EXPECT_EQ(w.Behavior(tower).TargetEntity, stronger);
}

TEST(TowerTroop, EngagesACreepInItsAreaAndWalksBackToItsSlotAfterwards) {
  TowerFixture w;
  const Entity barracks = w.Barracks(At(10, 10), At(0, 4));
  const Entity troop = w.Troop(barracks, At(10, 14));
  const Entity other = w.Troop(barracks, At(10, 14));
  ASSERT_TRUE(w.Formation(barracks));
  // Both troops stand on their slots (x +-1 around the rally point) and guard its area.
  w.Move(troop, At(11, 14));
  w.Move(other, At(9, 14));
  for (const Entity t : {troop, other}) {
    TdBehaviorComponent b = w.Behavior(t);
    b.DefenseAreaCenter = At(10, 14);
    w.SetBehavior(t, b);
  }
  // A creep outside the area is left alone; inside it, the troop takes it on.
  const Entity creep = w.Td(2, At(10, 18), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Sword"});
  w.TroopStep(troop);
  EXPECT_EQ(w.Behavior(troop).TargetEntity, Entity::Null());
  w.Move(creep, At(12, 14));
  for (int i = 0; i < 12 && w.Behavior(troop).TargetEntity.IsNull(); ++i) w.TroopStep(troop);
  ASSERT_EQ(w.Behavior(troop).TargetEntity, creep);
  for (int i = 0; i < 4; ++i) w.TroopStep(troop);
  EXPECT_EQ(w.Behavior(troop).TargetEntity, creep);
  EXPECT_TRUE(w.Behavior(troop).EngageStatus == EngageStatus::Engaged || w.Weapon(troop).Stage == WeaponStage::PreSwing ||
              !w.MovesOf(troop).empty());

  // The fight carried it off its slot; the creep dies: once its attack is over and the grace time
  // has run out, it walks home.
  w.Move(troop, At(12.5, 15));
  w.Kill(creep);
  w.Moves.clear();
  int steps = 0;
  while (steps < 64 && w.Behavior(troop).BehaviorState != BehaviorState::ResetPosition) {
    w.Step({troop});
    w.TroopStep(troop);
    ++steps;
  }
  ASSERT_EQ(w.Behavior(troop).BehaviorState, BehaviorState::ResetPosition);
  EXPECT_EQ(w.Behavior(troop).TargetEntity, Entity::Null());
  w.TroopStep(troop);
  ASSERT_FALSE(w.MovesOf(troop).empty());
  EXPECT_GROUND_NEAR(w.MovesOf(troop).back().Target, 11, 14);
  // Home again it waits in that state until a search finds something.
  w.Move(troop, At(11, 14));
  for (int i = 0; i < 20; ++i) w.TroopStep(troop);
  EXPECT_EQ(w.Behavior(troop).BehaviorState, BehaviorState::ResetPosition);
  const Entity next = w.Td(2, At(10, 15), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Sword"});
  for (int i = 0; i < 12 && w.Behavior(troop).BehaviorState == BehaviorState::ResetPosition; ++i) w.TroopStep(troop);
  EXPECT_EQ(w.Behavior(troop).BehaviorState, BehaviorState::RandomAttack);
  EXPECT_EQ(w.Behavior(troop).TargetEntity, next);
}

TEST(TowerFormation, FollowsTheTroopCountWhenATroopFallsAndAnotherTakesItsPlace) {
  TowerFixture w;
  const Entity barracks = w.Barracks(At(10, 10), At(0, 4));
  std::vector<Entity> troops;
  for (int i = 0; i < 3; ++i) troops.push_back(w.Troop(barracks, At(10, 14)));
  w.FrameStep(barracks);
  EXPECT_EQ(w.Behavior(barracks).LastChildrenCount, 3);
  EXPECT_GROUND_NEAR(w.Children(troops[0]).LocalPositionOffset, 0, 1);

  // The second troop falls and is removed: the two left stand at +-x.
  w.Manager.GetBuffer<ChildrenEntityBufferElement>(barracks).RemoveAt(1);
  w.Manager.DestroyEntity(troops[1]);
  WorldView::InvalidateCache();
  w.FrameStep(barracks);
  EXPECT_EQ(w.Behavior(barracks).LastChildrenCount, 2);
  EXPECT_GROUND_NEAR(w.Children(troops[0]).LocalPositionOffset, 1, 0);
  EXPECT_GROUND_NEAR(w.Children(troops[2]).LocalPositionOffset, -1, 0);

  // A new troop joins at the end of the list with a rally point to walk to: the ring of three is
  // back and the newcomer walks to the last slot.
  const Entity fresh = w.Troop(barracks, At(10, 11));
  ChildrenComponent joining = w.Children(fresh);
  joining.RallyPointChanged = true;
  w.Manager.SetComponentData(fresh, joining);
  w.FrameStep(barracks);
  EXPECT_EQ(w.Behavior(barracks).LastChildrenCount, 3);
  const auto [x, z] = Turned(0, 1, 240);
  EXPECT_GROUND_NEAR(w.Children(fresh).LocalPositionOffset, x, z);
  w.TroopStep(fresh);
  EXPECT_EQ(w.Behavior(fresh).BehaviorState, BehaviorState::TryMoveToLocation);
  EXPECT_GROUND_NEAR(w.Behavior(fresh).TargetPosition, 10 + x, 14 + z);
  // The frame counts the children every tick but lays them out only when the count changed.
  ChildrenComponent moved = w.Children(fresh);
  moved.LocalPositionOffset = At(5, 5);
  w.Manager.SetComponentData(fresh, moved);
  w.FrameStep(barracks);
  EXPECT_GROUND_NEAR(w.Children(fresh).LocalPositionOffset, 5, 5);
}

TEST(TowerTroop, AHeroPetWalksToARandomSpotBesideTheRallyPoint) {
  TowerFixture w;
  Common::FixedPointMath::FRandom shared(99);
  w.Env.SharedRandom = &shared;
  const Entity hero = w.Td(1, At(5, 5), pb::BehaviorComponent_BehaviorType_TD_HERO, {}, 0.5);
  w.Manager.SetComponentData(hero, RallyPointComponent{});
  for (int i = 0; i < 32; ++i) {
    const Entity pet = w.Td(1, At(5, 5), pb::BehaviorComponent_BehaviorType_TD_HERO_PET);
    w.Manager.GetBuffer<ChildrenEntityBufferElement>(hero).Add(ChildrenEntityBufferElement(pet));
    w.Manager.SetComponentData(pet, ChildrenComponent(At(5, 5), hero, true, Entity::Null()));
    // The draws the pet makes: x, z, then the two signs.
    Common::FixedPointMath::FRandom expected = shared;
    const double x = expected.Next(0.5f, 1.0f).AsDouble(), z = expected.Next(0.5f, 1.0f).AsDouble();
    const double sx = expected.Next(0, 1) == 1 ? 1 : -1, sz = expected.Next(0, 1) == 1 ? 1 : -1;
    w.TroopStep(pet);
    const FVector goal = w.Behavior(pet).TargetPosition;
    EXPECT_GROUND_NEAR(goal, 5 + sx * x, 5 + sz * z);
    const double dx = std::abs(goal.x.AsDouble() - 5), dz = std::abs(goal.z.AsDouble() - 5);
    EXPECT_TRUE(dx >= 0.5 && dx <= 1.001 && dz >= 0.5 && dz <= 1.001) << dx << " " << dz;
    EXPECT_EQ(w.Behavior(pet).BehaviorState, BehaviorState::TryMoveToLocation);
  }
}

}  // namespace
}  // namespace VORN::Engine::Simulation
