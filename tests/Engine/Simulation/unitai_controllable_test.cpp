// Controllable units and heroes on small worlds: every command kind and the state it leads to,
// ordered casts, following, the leash and the defence area, a hero joining a fight and a
// barracks' formation, commands overriding an engagement, and the ship's scripted moves.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "UnitAiTesting.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Combat/TargetSearch.h"
#include "Engine/Simulation/UnitAi/ControllableAi.h"
#include "Engine/Simulation/UnitAi/UnitAiRoutines.h"
#include "Engine/Simulation/UnitAi/TowerAi.h"
#include "Engine/Simulation/UnitAi/UnitCommands.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {
namespace {

using Testing::At;
using Testing::UnitAiFixture;
using Testing::D;
using Testing::MoveRequest;
using UnitAi::ControllableAi;
using UnitAi::TowerAi;
using UnitAi::UnitCommands;
namespace pb = ::vorn::engine::proto;
using Movement::MoveType;

const char* const kLevel = R"({
  "effects": { "Hit": { "damage": { "whichUnit": "TARGET_UNIT", "damageAmount": 10 } } },
  "weapons": {
    "Bow": { "effectName": "Hit", "stats": { "preSwing": 0.0625, "period": 1, "range": 4, "scanRange": 5 },
             "targetFilter": { "enemy": "REQUIRED", "alive": "REQUIRED" } },
    "Claws": { "effectName": "Hit", "stats": { "preSwing": 0.0625, "period": 1, "range": 1, "scanRange": 2 },
               "targetFilter": { "enemy": "REQUIRED", "alive": "REQUIRED" } }
  }
})";

UnitCommandBufferElement MoveOrder(FVector to, bool fromInput = true) {
  UnitCommandBufferElement c;
  c.Type = UnitCommandType::MoveToLocation;
  c.TargetLocation = to;
  c.FromInput = fromInput;
  return c;
}
UnitCommandBufferElement AttackOrder(Entity target, bool fromInput = true) {
  UnitCommandBufferElement c;
  c.Type = UnitCommandType::AttackUnit;
  c.TargetEntity = target;
  c.FromInput = fromInput;
  return c;
}
UnitCommandBufferElement MoveAttackOrder(FVector to) {
  UnitCommandBufferElement c;
  c.Type = UnitCommandType::MoveAttack;
  c.TargetLocation = to;
  return c;
}
UnitCommandBufferElement CastOrder(std::int32_t abilityId, FVector at) {
  UnitCommandBufferElement c;
  c.Type = UnitCommandType::CastAbility;
  c.CastingAbilityId = abilityId;
  c.CastingAbilityTarget = Target::FromLocation(at);
  return c;
}

// A small world whose movement requests, queued actions, actor events and ability starts are
// recorded; a granted movement request puts the unit into a straight move.
struct ControlWorld : UnitAiFixture {
  std::vector<std::pair<std::int32_t, Entity>> ActorEvents;
  CheckAbilityResult CastAnswer = CheckAbilityResult::Success;
  std::int32_t CastTries = 0;
  FP Time;

  ControlWorld() : UnitAiFixture(kLevel) { Env.Actions = &Actions; }

  ContextData Ctx() {
    ContextData context = AiContext();
    context.ScaledGameTime = Time;
    context.MoveToLocationHandle = [this](Entity unit, FVector target, bool pathing) {
      Moves.push_back({unit, target, pathing});
      auto movement = Movement(unit);
      movement.MoveType = MoveType::MoveToPosition;
      movement.TargetPosition = target;
      SetMovement(unit, movement);
      return true;
    };
    context.ActorEventHandle = [this](std::int32_t type, Entity unit) { ActorEvents.emplace_back(type, unit); };
    context.TryStartAbilityHandle = [this](std::int32_t, Entity, const Target&, bool, bool) {
      ++CastTries;
      return static_cast<CheckAbilityResultCode>(CastAnswer);
    };
    return context;
  }

  Entity Controllable(std::int32_t team, FVector p, const std::vector<std::string>& weapons = {"Bow"}, double radius = 0) {
    const Entity e = Unit(team, p, weapons, radius);
    GenericControllableUnitBehavior g;
    g.Enabled = true;
    g.LeashCenter = p;
    g.LeashRadius = D(10);
    g.LeashResetRadius = D(3);
    Manager.SetComponentData(e, g);
    return e;
  }
  Entity Td(std::int32_t team, FVector p, pb::BehaviorComponent_BehaviorType type, const std::vector<std::string>& weapons = {"Bow"},
            double radius = 0) {
    const Entity e = Unit(team, p, weapons, radius);
    TdBehaviorComponent b;
    b.Enabled = true;
    b.TdBehaviorType = type;
    b.DefenseAreaCenter = p;
    b.DefenseRadius = D(5);
    b.EngageRadius = D(4);
    b.ResetRadius = D(4);
    SetBehavior(e, b);
    return e;
  }

  void Order(Entity e, const UnitCommandBufferElement& command) { Manager.GetBuffer<UnitCommandBufferElement>(e).Add(command); }
  std::vector<UnitCommandBufferElement> Commands(Entity e) { return Manager.GetBuffer<UnitCommandBufferElement>(e).ToVector(); }
  GenericControllableUnitBehavior G(Entity e) { return Manager.GetComponentData<GenericControllableUnitBehavior>(e); }
  FVector Position(Entity e) { return Manager.GetComponentData<Components::PositionComponent>(e).Value; }
  void SetIdle(Entity e) {
    auto m = Movement(e);
    m.MoveType = MoveType::Idle;
    Manager.SetComponentData(e, m);
  }

  // One behaviour update of the unit as the frame runs it: on a copy, written back, buffer cleared.
  void TickGeneric(Entity e) {
    ContextData context = Ctx();
    GenericControllableUnitBehavior g = G(e);
    ControllableAi::UpdateGenericControllable(Env, context, e, g);
    Manager.SetComponentData(e, g);
    Manager.GetBuffer<UnitCommandBufferElement>(e).Clear();
    Time += Tick;
  }
  void TickTd(Entity e, bool hero) {
    ContextData context = Ctx();
    TdBehaviorComponent b = Behavior(e);
    ControllableAi::UpdateTdGenericControllable(Env, context, e, b, hero);
    SetBehavior(e, b);
    Manager.GetBuffer<UnitCommandBufferElement>(e).Clear();
    Time += Tick;
  }
  // The move and turning systems' part, at once: a moving unit arrives at its move target and
  // every unit faces where it was told to.
  void Arrive(Entity e) {
    Manager.SetComponentData(e, Components::RotationComponent(Manager.GetComponentData<TurningComponent>(e).TargetRotation()));
    const auto m = Movement(e);
    if (m.MoveType == MoveType::Idle) return;
    Move(e, m.TargetPosition);
    SetIdle(e);
  }
  void GiveManualCast(Entity e) {
    AbilityBufferElement ability;
    ability.Id = 5;
    ability.CastType = pb::Ability_CastType_MANUAL;
    ability.Stage = AbilityStage::Casting;
    Manager.GetBuffer<AbilityBufferElement>(e).Add(ability);
  }
};

// --- Generic controllable units: the orders and the states they lead to

TEST(GenericControllable, EachOrderLeadsToItsState) {
  ControlWorld w;
  const Entity unit = w.Controllable(1, At(0, 0), {"Bow"}, 0.5);
  const Entity enemy = w.Unit(2, At(0, 3));
  const Entity friendly = w.Unit(1, At(4, 0), {}, 0.5);

  // A point order: walk with path finding, the leash moves to the point, the trigger is queued.
  const std::size_t queuedBefore = w.Actions.QueuedCount();
  w.Order(unit, MoveOrder(At(6, 2)));
  w.TickGeneric(unit);
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::TryMoveToLocation);
  EXPECT_EQ(w.G(unit).TargetPosition, At(6, 2));
  EXPECT_EQ(w.G(unit).LeashCenter.x, D(0));  // the walking leash follows the unit, which has not moved yet
  ASSERT_EQ(w.Moves.size(), 1u);
  EXPECT_EQ(w.Moves[0].Target, At(6, 2));
  EXPECT_EQ(w.Moves[0].Pathing, true);
  EXPECT_EQ(w.Actions.QueuedCount(), queuedBefore + 1);
  ASSERT_EQ(w.ActorEvents.size(), 1u);
  EXPECT_EQ(w.ActorEvents[0].first, UnitCommands::UnitMoveCommandReceived);

  // An attack order on an enemy the bow may shoot: attack state and target.
  w.Order(unit, AttackOrder(enemy));
  w.TickGeneric(unit);
  EXPECT_EQ(w.G(unit).TargetEntity, enemy);
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::AttackTarget);
  EXPECT_EQ(w.ActorEvents.back().first, UnitCommands::UnitAttackCommandReceived);
  // In reach: the attack order stopped the walk and the chase started the swing.
  EXPECT_EQ(w.Movement(unit).MoveType, MoveType::Idle);
  EXPECT_EQ(w.Weapon(unit).Stage, WeaponStage::PreSwing);

  // The same target again changes nothing, not even the movement.
  auto moving = w.Movement(unit);
  moving.MoveType = MoveType::MoveToPosition;
  w.Manager.SetComponentData(unit, moving);
  w.Order(unit, AttackOrder(enemy));
  {
    ContextData context = w.Ctx();
    GenericControllableUnitBehavior g = w.G(unit);
    ControllableAi::ProcessGenericInputCmd(w.Env, context, unit, g);
    EXPECT_EQ(g.TargetEntity, enemy);
  }
  EXPECT_EQ(w.Movement(unit).MoveType, MoveType::MoveToPosition);
  w.Manager.GetBuffer<UnitCommandBufferElement>(unit).Clear();

  // An attack order on a friend walks up to it: the bodies end FP.Epsilon apart, no target.
  w.Order(unit, AttackOrder(friendly));
  w.TickGeneric(unit);
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::TryMoveToLocation);
  EXPECT_EQ(w.G(unit).TargetEntity, Entity::Null());
  const FVector goal = w.G(unit).TargetPosition;
  EXPECT_EQ(goal.x, D(4) - D(1) - FP::Epsilon);
  EXPECT_EQ(w.Moves.back().Target, goal);

  // A move-attack order: state and point, leash and target kept.
  const FVector leash = w.G(unit).LeashCenter;
  w.Order(unit, MoveAttackOrder(At(-5, 0)));
  {
    ContextData context = w.Ctx();
    GenericControllableUnitBehavior g = w.G(unit);
    ControllableAi::ProcessGenericInputCmd(w.Env, context, unit, g);
    EXPECT_EQ(g.BehaviorState, BehaviorState::MoveAttack);
    EXPECT_EQ(g.TargetPosition, At(-5, 0));
    EXPECT_EQ(g.LeashCenter, leash);
  }
  // Every processed command is left empty.
  for (const UnitCommandBufferElement& c : w.Commands(unit)) EXPECT_EQ(c.Type, UnitCommandType::None);
}

TEST(GenericControllable, IgnoredAndBadOrders) {
  ControlWorld w;
  const Entity unit = w.Controllable(1, At(0, 0));
  const Entity dead = w.Unit(2, At(2, 0));
  w.Kill(dead);
  UnitCommandBufferElement rally;
  rally.Type = UnitCommandType::Rally;
  UnitCommandBufferElement unknown;
  unknown.Type = static_cast<UnitCommandType>(77);
  UnitCommandBufferElement huge;
  huge.Type = static_cast<UnitCommandType>(-2147483647 - 1);
  struct Case {
    const char* name;
    UnitCommandBufferElement command;
    bool logged, stops;
  };
  for (const Case& c : {Case{"null target", AttackOrder(Entity::Null()), false, false}, Case{"itself", AttackOrder(unit), false, false},
                        Case{"dead target", AttackOrder(dead), false, true}, Case{"rally", rally, true, false},
                        Case{"unknown kind", unknown, true, false}}) {
    auto m = w.Movement(unit);
    m.MoveType = MoveType::MoveToPosition;
    w.Manager.SetComponentData(unit, m);
    VORN::Test::CapturedLog log;
    w.Order(unit, c.command);
    ContextData context = w.Ctx();
    GenericControllableUnitBehavior g = w.G(unit);
    ControllableAi::ProcessGenericInputCmd(w.Env, context, unit, g);
    EXPECT_EQ(g.TargetEntity, Entity::Null()) << c.name;
    EXPECT_EQ(g.BehaviorState, BehaviorState::RandomAttack) << c.name;
    EXPECT_EQ(w.Movement(unit).MoveType, c.stops ? MoveType::Idle : MoveType::MoveToPosition) << c.name;
    if (c.logged) {
      ASSERT_FALSE(log.Lines.empty()) << c.name;
      EXPECT_EQ(log.Lines.front(), "Unhandled user command <" + std::to_string(static_cast<int>(c.command.Type)) + ">.");
    }
    w.Manager.GetBuffer<UnitCommandBufferElement>(unit).Clear();
  }
  // A bad order does not stop the good ones behind it.
  VORN::Test::CapturedLog log;
  w.Order(unit, huge);
  w.Order(unit, MoveAttackOrder(At(1, 1)));
  w.TickGeneric(unit);
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::MoveAttack);
  EXPECT_EQ(log.Lines.front(), "Unhandled user command <-2147483648>.");
}

TEST(GenericControllable, JoystickStepLeavesTheLeashAndTheWeapons) {
  ControlWorld w;
  const Entity unit = w.Controllable(1, At(1, 1));
  auto m = w.Movement(unit);
  m.SetOriginalMoveSpeed(D(4));
  w.Manager.SetComponentData(unit, m);
  UnitCommandBufferElement stick = MoveOrder(FVector::zero());
  stick.Direction = FVector2(D(3), D(4));
  w.Order(unit, stick);
  const std::size_t queuedBefore = w.Actions.QueuedCount();
  w.TickGeneric(unit);
  const auto g = w.G(unit);
  EXPECT_EQ(g.BehaviorState, BehaviorState::TryMoveToLocation);
  // One tick (1/16 s) at speed 4 along (0.6, 0, 0.8).
  EXPECT_NEAR(g.TargetPosition.x.AsFloat(), 1 + 0.6 * 0.25, 1e-4);
  EXPECT_NEAR(g.TargetPosition.z.AsFloat(), 1 + 0.8 * 0.25, 1e-4);
  EXPECT_EQ(w.Movement(unit).MoveType, MoveType::Directional);
  EXPECT_EQ(w.Movement(unit).Direction, FVector(D(3), FP::Zero, D(4)));
  EXPECT_TRUE(w.Moves.empty());
  EXPECT_EQ(w.Actions.QueuedCount(), queuedBefore);  // no move trigger
  EXPECT_EQ(g.LeashCenter, At(1, 1));                // the walking leash follows the unit itself
}

TEST(GenericControllable, MoveOrdersDuringAManualCastAreRequeued) {
  ControlWorld w;
  const Entity unit = w.Controllable(1, At(0, 0));
  w.GiveManualCast(unit);
  const std::size_t queuedBefore = w.Actions.QueuedCount();
  w.Order(unit, MoveOrder(At(5, 5)));
  w.Order(unit, MoveAttackOrder(At(6, 6)));
  w.TickGeneric(unit);
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::RandomAttack);
  EXPECT_TRUE(w.Moves.empty());
  EXPECT_EQ(w.Actions.QueuedCount(), queuedBefore + 2);
  // The cast itself is not cancelled by the refused orders.
  EXPECT_FALSE(w.Manager.GetBuffer<AbilityBufferElement>(unit)[0].Cancel);
}

TEST(GenericControllable, MoveAttackChasesATargetInsideTheLeash) {
  ControlWorld w;
  const Entity unit = w.Controllable(1, At(0, 0));
  const Entity enemy = w.Unit(2, At(0, 3));
  auto g = w.G(unit);
  g.BehaviorState = BehaviorState::MoveAttack;
  g.TargetEntity = enemy;
  g.TargetPosition = At(20, 0);
  w.Manager.SetComponentData(unit, g);
  w.TickGeneric(unit);
  EXPECT_TRUE(w.Moves.empty());  // no walk to the point
  EXPECT_EQ(w.Weapon(unit).Stage, WeaponStage::PreSwing);
  EXPECT_EQ(w.Weapon(unit).Target, enemy);

  // With the target dead, the search runs (nothing found) and the walk to the point goes on.
  w.Kill(enemy);
  w.TickGeneric(unit);
  ASSERT_EQ(w.Moves.size(), 1u);
  EXPECT_EQ(w.Moves[0].Target, At(20, 0));
  EXPECT_EQ(w.G(unit).SearchCoolDown, BehaviorSystem::AiSearchPeriod());
}

TEST(GenericControllable, StrayingReturningAndArriving) {
  ControlWorld w;
  const Entity unit = w.Controllable(1, At(0, 0));
  auto g = w.G(unit);
  g.LeashCenter = At(20, 0);
  w.Manager.SetComponentData(unit, g);
  // Outside the leash: back home.
  w.TickGeneric(unit);
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::ResetPosition);
  EXPECT_EQ(w.G(unit).ResetCoolDown, BehaviorSystem::AiResetPeriod());
  w.TickGeneric(unit);
  ASSERT_EQ(w.Moves.size(), 1u);
  EXPECT_EQ(w.Moves[0].Target, At(20, 0));
  EXPECT_EQ(w.Moves[0].Pathing, true);

  // Within the reset radius with an enemy to find: it turns back to fight at once.
  w.Move(unit, At(18, 0));
  const Entity enemy = w.Unit(2, At(16, 0));
  w.TickGeneric(unit);
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::RandomAttack);
  EXPECT_EQ(w.G(unit).TargetEntity, enemy);

  // Arriving with nothing to find: it idles with a reset cooldown that never runs out.
  w.Manager.DestroyEntity(enemy);
  WorldView::InvalidateCache();
  w.Grid.Rebuild();
  g = w.G(unit);
  g.BehaviorState = BehaviorState::ResetPosition;
  g.TargetEntity = Entity::Null();
  w.Manager.SetComponentData(unit, g);
  w.Move(unit, At(20, 0));
  w.TickGeneric(unit);
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::RandomAttack);
  EXPECT_EQ(w.G(unit).ResetCoolDown, UnitCommands::NeverCoolDown());
}

TEST(GenericControllable, AMoveThatEndsShortPutsTheUnitOnItsPoint) {
  ControlWorld w;
  const Entity unit = w.Controllable(1, At(0, 0));
  auto g = w.G(unit);
  g.BehaviorState = BehaviorState::MoveToLocation;
  g.TargetPosition = At(2, 3);
  w.Manager.SetComponentData(unit, g);
  auto m = w.Movement(unit);
  m.MoveType = MoveType::MoveToPosition;
  w.Manager.SetComponentData(unit, m);
  w.TickGeneric(unit);  // still moving: nothing
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::MoveToLocation);
  EXPECT_EQ(w.Position(unit), At(0, 0));
  w.SetIdle(unit);
  w.TickGeneric(unit);
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::RandomAttack);
  EXPECT_EQ(w.Position(unit), At(2, 3));
}

TEST(GenericControllable, FollowWalksOnlyBeyondTheFollowDistance) {
  struct Case {
    double gap;
    bool walks;
  };
  for (const Case c : {Case{1.9, false}, Case{2.1, true}}) {
    ControlWorld w;
    const Entity leader = w.Unit(1, At(10, 0));
    const Entity unit = w.Controllable(1, At(10 - c.gap - 1, 0));
    auto g = w.G(unit);
    g.BehaviorState = BehaviorState::Follow;
    g.FollowUnitParams.Target = leader;
    g.FollowUnitParams.OffSet = FVector(D(-1), FP::Zero, FP::Zero);
    g.FollowUnitParams.MaxFollowDistanceSqr = D(4);
    w.Manager.SetComponentData(unit, g);
    w.TickGeneric(unit);
    EXPECT_EQ(w.Moves.size(), c.walks ? 1u : 0u) << c.gap;
    if (c.walks) {
      EXPECT_EQ(w.Moves[0].Target, At(9, 0));
      EXPECT_FALSE(w.Moves[0].Pathing);
    }
    EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::Follow);
    w.Kill(leader);
    w.TickGeneric(unit);
    EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::RandomAttack);
    EXPECT_EQ(w.G(unit).FollowUnitParams.Target, Entity::Null());
  }
}

// --- Ordered casts

TEST(OrderedCast, AnswersDecideWaitingWalkingTurningAndTheEnd) {
  ControlWorld w;
  const Entity unit = w.Controllable(1, At(0, 0));
  w.Order(unit, CastOrder(9, At(0, -8)));
  w.CastAnswer = CheckAbilityResult::OutOfRange;
  w.TickGeneric(unit);
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::ProcessCastAbilityCmd);
  ASSERT_EQ(w.Moves.size(), 1u);
  EXPECT_EQ(w.Moves[0].Target, At(0, -8));
  EXPECT_EQ(w.Moves[0].Pathing, true);
  EXPECT_EQ(w.G(unit).CastAbilityParams.CastingAbilityId, 9);

  // Out of arc: the walk stops and the unit turns toward the point, every tick.
  w.CastAnswer = CheckAbilityResult::OutOfArc;
  for (int tick = 0; tick < 2; ++tick) {
    w.Manager.SetComponentData(unit, TurningComponent(FQuaternion::identity));
    w.TickGeneric(unit);
    EXPECT_EQ(w.Movement(unit).MoveType, MoveType::Idle);
    const FQuaternion facing = w.Manager.GetComponentData<TurningComponent>(unit).TargetRotation();
    EXPECT_NEAR((facing * FVector::forward()).z.AsFloat(), -1.0, 1e-3) << tick;
  }
  // Busy: it waits.
  w.CastAnswer = CheckAbilityResult::AbilityIsBusy;
  w.TickGeneric(unit);
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::ProcessCastAbilityCmd);
  // Started: back to guarding, the order cleared.
  w.CastAnswer = CheckAbilityResult::Success;
  w.TickGeneric(unit);
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::RandomAttack);
  EXPECT_EQ(w.G(unit).CastAbilityParams.CastingAbilityId, 0);
  // The order tried once as it arrived and once more in its state that tick.
  EXPECT_EQ(w.CastTries, 6);
}

TEST(OrderedCast, AMoveThenACastInOneTickRallyTheChildrenAfterEach) {
  ControlWorld w;
  const Entity unit = w.Controllable(1, At(0, 0));
  const Entity pet = w.Unit(1, At(0, 1));
  w.Manager.GetBuffer<ChildrenEntityBufferElement>(unit).Add(ChildrenEntityBufferElement(pet));
  w.Manager.SetComponentData(pet, ChildrenComponent(At(0, 0), unit, false, Entity::Null()));
  w.Order(unit, MoveOrder(At(4, 0)));
  w.Order(unit, CastOrder(9, At(4, 4)));
  w.CastAnswer = CheckAbilityResult::Success;
  w.TickGeneric(unit);
  EXPECT_EQ(w.CastTries, 1);
  // Started while walking, by an ability that may not be cast on the move: the unit stops.
  EXPECT_EQ(w.G(unit).BehaviorState, BehaviorState::RandomAttack);
  const ChildrenComponent link = w.Manager.GetComponentData<ChildrenComponent>(pet);
  EXPECT_TRUE(link.RallyPointChanged);
  EXPECT_EQ(link.RallyPoint, At(4, 0));
  // A child already standing close enough to the new point is left alone.
  auto quiet = link;
  quiet.RallyPointChanged = false;
  w.Manager.SetComponentData(pet, quiet);
  w.Move(pet, At(4, 0));
  TowerAi::SetChildrenRallyPoint(w.Env, unit, At(4.2, 0));
  EXPECT_FALSE(w.Manager.GetComponentData<ChildrenComponent>(pet).RallyPointChanged);
  TowerAi::SetChildrenRallyPoint(w.Env, unit, At(4.4, 0));
  EXPECT_TRUE(w.Manager.GetComponentData<ChildrenComponent>(pet).RallyPointChanged);
}

// --- Tower-defence controllable units and heroes

TEST(TdControllable, LanesAreForControllableUnitsNotForHeroes) {
  for (const bool hero : {false, true}) {
    ControlWorld w;
    const Entity unit =
        w.Td(1, At(0, 0), hero ? pb::BehaviorComponent_BehaviorType_TD_HERO : pb::BehaviorComponent_BehaviorType_GENERIC_CONTROLLABLE_UNIT);
    Movement::WaypointsMoveComponent lane;
    lane.WaypointsId = 1;
    lane.WaypointsMoveState = Movement::WaypointsMoveState::Moving;
    w.Manager.SetComponentData(unit, lane);
    auto m = w.Movement(unit);
    m.MoveType = MoveType::Waypoints;
    w.Manager.SetComponentData(unit, m);
    w.TickTd(unit, hero);
    EXPECT_EQ(w.Behavior(unit).BehaviorState, hero ? BehaviorState::RandomAttack : BehaviorState::WaypointMove) << hero;
  }
}

TEST(TdControllable, MoveOrdersOverrideAnEngagement) {
  struct Case {
    const char* name;
    FVector to;
    bool stopsOwnWeapons;
  };
  for (const Case& c : {Case{"near", At(2, 0), false}, Case{"far", At(30, 0), true}}) {
    ControlWorld w;
    const Entity hero = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_HERO);
    const Entity creep = w.Td(2, At(1, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"});
    TdBehaviorComponent b = w.Behavior(hero);
    b.TargetEntity = creep;
    ContextData context = w.Ctx();
    ASSERT_TRUE(TargetSearch::TryEngageWithTarget(context, b, hero));
    b.BehaviorState = BehaviorState::AttackTarget;
    w.SetBehavior(hero, b);
    ASSERT_EQ(w.Attack(creep, hero), InitiateAttackResult::Success);
    w.Order(hero, MoveOrder(c.to));
    w.TickTd(hero, true);
    const TdBehaviorComponent after = w.Behavior(hero);
    EXPECT_EQ(after.BehaviorState, BehaviorState::TryMoveToLocation) << c.name;
    EXPECT_EQ(after.TargetEntity, Entity::Null()) << c.name;
    EXPECT_NE(after.EngageStatus, EngageStatus::Engaged) << c.name;
    // The partner is released and its swing stopped.
    EXPECT_EQ(w.Behavior(creep).EngageStatus, EngageStatus::DisEngaged) << c.name;
    EXPECT_EQ(w.Behavior(creep).TargetEntity, Entity::Null()) << c.name;
    EXPECT_NE(w.Weapon(creep).Stage, WeaponStage::PreSwing) << c.name;
    // The walk and the move trigger (through the action callback).
    EXPECT_EQ(w.Moves.back().Target, c.to) << c.name;
    EXPECT_EQ(w.QueuedOf(ActionType::OnUnitMoveCommand), 1) << c.name;
  }
}

TEST(TdControllable, AttackOrdersOnLivingAndDeadTargets) {
  ControlWorld w;
  const Entity hero = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_HERO);
  const Entity creep = w.Td(2, At(3, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"});
  auto b = w.Behavior(hero);
  b.DefenseAreaCenter = At(-1, -1);
  w.SetBehavior(hero, b);
  w.Order(hero, AttackOrder(creep));
  w.TickTd(hero, true);
  EXPECT_EQ(w.Behavior(hero).TargetEntity, creep);
  EXPECT_EQ(w.Behavior(hero).BehaviorState, BehaviorState::AttackTarget);
  EXPECT_EQ(w.ActorEvents.back().first, UnitCommands::UnitAttackCommandReceived);
  // The attack state moves the defence centre with the hero.
  EXPECT_EQ(w.Behavior(hero).DefenseAreaCenter, At(0, 0));

  // An order on a dead unit becomes a walk to where it lies.
  const Entity corpse = w.Td(2, At(-4, 2), pb::BehaviorComponent_BehaviorType_TD_CREEP);
  w.Kill(corpse);
  w.Order(hero, AttackOrder(corpse));
  w.TickTd(hero, true);
  EXPECT_EQ(w.Behavior(hero).BehaviorState, BehaviorState::TryMoveToLocation);
  EXPECT_EQ(w.Behavior(hero).TargetPosition, At(-4, 2));
  EXPECT_EQ(w.Moves.back().Target, At(-4, 2));
  EXPECT_EQ(w.QueuedOf(ActionType::OnUnitMoveCommand), 1);
}

TEST(TdControllable, AnOrderedCastOutOfRangeWalksAndMovesTheDefenceCentre) {
  ControlWorld w;
  const Entity hero = w.Td(1, At(1, 1), pb::BehaviorComponent_BehaviorType_TD_HERO);
  auto b = w.Behavior(hero);
  b.DefenseAreaCenter = At(9, 9);
  w.SetBehavior(hero, b);
  w.CastAnswer = CheckAbilityResult::OutOfRange;
  w.Order(hero, CastOrder(9, At(-10, 1)));
  w.TickTd(hero, true);
  EXPECT_EQ(w.Behavior(hero).BehaviorState, BehaviorState::ProcessCastAbilityCmd);
  EXPECT_EQ(w.Moves.back().Target, At(-10, 1));
  EXPECT_EQ(w.Behavior(hero).DefenseAreaCenter, At(1, 1));
}

TEST(TdControllable, TheSameOrderTenThousandTimesInOneTick) {
  ControlWorld w;
  const Entity hero = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_HERO);
  const Entity creep = w.Td(2, At(3, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"});
  for (int i = 0; i < 10000; ++i) w.Order(hero, MoveOrder(At(5, 5)));
  {
    ContextData context = w.Ctx();
    TdBehaviorComponent b = w.Behavior(hero);
    ControllableAi::ProcessTdGenericInputCmd(w.Env, context, hero, b);
    EXPECT_EQ(b.BehaviorState, BehaviorState::TryMoveToLocation);
    w.SetBehavior(hero, b);
  }
  // The movement guard lets one request through; every order raised its trigger; all consumed.
  EXPECT_EQ(w.Moves.size(), 1u);
  EXPECT_EQ(w.QueuedOf(ActionType::OnUnitMoveCommand), 10000);
  for (const UnitCommandBufferElement& c : w.Commands(hero)) ASSERT_EQ(c.Type, UnitCommandType::None);
  w.Manager.GetBuffer<UnitCommandBufferElement>(hero).Clear();

  for (int i = 0; i < 10000; ++i) w.Order(hero, AttackOrder(creep));
  w.ActorEvents.clear();
  w.TickTd(hero, true);
  EXPECT_EQ(w.Behavior(hero).TargetEntity, creep);
  EXPECT_EQ(w.ActorEvents.size(), 1u);  // the repeats name the current target and are ignored
}

TEST(TdControllable, AMoveToItsOwnPositionEndsGuardingThere) {
  ControlWorld w;
  const Entity unit = w.Td(1, At(2, 2), pb::BehaviorComponent_BehaviorType_GENERIC_CONTROLLABLE_UNIT);
  auto b = w.Behavior(unit);
  b.DefenseAreaCenter = At(0, 0);
  w.SetBehavior(unit, b);
  w.Order(unit, MoveOrder(At(2, 2)));
  w.TickTd(unit, false);
  EXPECT_EQ(w.Behavior(unit).BehaviorState, BehaviorState::TryMoveToLocation);
  EXPECT_EQ(w.Behavior(unit).DefenseAreaCenter, At(2, 2));
  w.SetIdle(unit);  // the move system finds the unit on its point at once
  w.TickTd(unit, false);
  EXPECT_EQ(w.Behavior(unit).BehaviorState, BehaviorState::RandomAttack);
  EXPECT_EQ(w.Position(unit), At(2, 2));
}

TEST(HeroFight, AHeroJoinsAFightInItsAreaAndReturnsToItsPost) {
  ControlWorld w;
  const Entity hero = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_HERO, {"Bow"}, 0.5);
  const Entity creep = w.Td(2, At(3, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"}, 0.5);
  // A creep walking into the hero's defence area: the hero takes it on and engages it.
  bool engaged = false;
  for (int tick = 0; tick < 40 && !engaged; ++tick) {
    w.TickTd(hero, true);
    w.Arrive(hero);
    engaged = TargetSearch::IsEngagedWith(w.View(), hero, creep);
  }
  ASSERT_TRUE(engaged);
  bool swinging = false;
  for (int tick = 0; tick < 40 && !swinging; ++tick) {
    w.TickTd(hero, true);
    w.Arrive(hero);
    swinging = w.Weapon(hero).Stage == WeaponStage::PreSwing;
  }
  EXPECT_TRUE(swinging);
  EXPECT_EQ(w.Weapon(hero).Target, creep);

  // The creep dies: once the reset cooldown has run out the hero walks back to its post.
  w.Kill(creep);
  const FVector post = w.Behavior(hero).DefenseAreaCenter;
  bool home = false;
  for (int tick = 0; tick < 200 && !home; ++tick) {
    w.Step({hero});  // the swing under way runs out
    w.TickTd(hero, true);
    w.Arrive(hero);
    home = w.Behavior(hero).BehaviorState == BehaviorState::RandomAttack && w.Behavior(hero).ResetCoolDown == UnitCommands::NeverCoolDown();
  }
  EXPECT_TRUE(home);
  EXPECT_EQ(w.Position(hero), post);
  EXPECT_EQ(w.Behavior(hero).TargetEntity, Entity::Null());
}

TEST(HeroFight, AHeroHelpsAnAllyWithoutTakingItsPartner) {
  ControlWorld w;
  const Entity hero = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_HERO, {"Bow"}, 0.5);
  const Entity troop = w.Td(1, At(2, 1), pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP, {"Claws"}, 0.5);
  const Entity creep = w.Td(2, At(3, 1), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"}, 0.5);
  TdBehaviorComponent t = w.Behavior(troop);
  t.TargetEntity = creep;
  ContextData context = w.Ctx();
  ASSERT_TRUE(TargetSearch::TryEngageWithTarget(context, t, troop));
  w.SetBehavior(troop, t);
  bool swinging = false;
  for (int tick = 0; tick < 40 && !swinging; ++tick) {
    w.TickTd(hero, true);
    w.Arrive(hero);
    swinging = w.Weapon(hero).Stage == WeaponStage::PreSwing;
  }
  EXPECT_TRUE(swinging);
  EXPECT_EQ(w.Behavior(hero).TargetEntity, creep);
  EXPECT_TRUE(TargetSearch::IsEngagedWith(w.View(), troop, creep));
  EXPECT_NE(w.Behavior(hero).EngageStatus, EngageStatus::Engaged);
}

TEST(HeroFight, AnEnemyOutsideTheDefenceAreaIsLeftAlone) {
  ControlWorld w;
  const Entity hero = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_HERO, {"Bow"}, 0.5);
  auto b = w.Behavior(hero);
  b.DefenseRadius = D(2);
  w.SetBehavior(hero, b);
  w.Td(2, At(4, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws"});
  for (int tick = 0; tick < 20; ++tick) {
    w.TickTd(hero, true);
    w.Arrive(hero);
  }
  EXPECT_EQ(w.Behavior(hero).TargetEntity, Entity::Null());
  EXPECT_EQ(w.Weapon(hero).Stage, WeaponStage::Ready);
  EXPECT_EQ(w.Position(hero), At(0, 0));
}

// A barracks with `troops` idle troops in a ring of slot distance 1 around (10, 0).
struct BarracksWorld : ControlWorld {
  Entity Barracks;
  std::vector<Entity> Troops;

  explicit BarracksWorld(int troops) {
    Barracks = Td(1, At(10, -5), pb::BehaviorComponent_BehaviorType_TD_TOWER, {});
    const FVector post = At(10, 0);
    for (int i = 0; i < troops; ++i) {
      const FVector slot = FQuaternion::AngleAxis(D(360 / troops * i), FVector::up()) * FVector::forward();
      const Entity troop = Td(1, post + slot, pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP, {"Claws"}, 0.25);
      TdBehaviorComponent b = Behavior(troop);
      b.DefenseAreaCenter = post;
      b.ResetRadius = D(1.5);
      SetBehavior(troop, b);
      ChildrenComponent link(post, Barracks, false, Entity::Null());
      link.LocalPositionOffset = slot;
      link.LocalPositionOffsetOrigin = slot;
      Manager.SetComponentData(troop, link);
      Manager.GetBuffer<ChildrenEntityBufferElement>(Barracks).Add(ChildrenEntityBufferElement(troop));
      Troops.push_back(troop);
    }
  }
  FP SlotDistance(Entity troop) { return Manager.GetComponentData<ChildrenComponent>(troop).LocalPositionOffset.magnitude(); }
};

TEST(HeroFormation, AHeroOrderedOntoAnIdleTroopLeadsItsBarracks) {
  BarracksWorld w(3);
  const Entity hero = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_HERO, {"Bow"}, 0.4);
  w.Order(hero, AttackOrder(w.Troops[0]));
  w.TickTd(hero, true);
  const TdBehaviorComponent b = w.Behavior(hero);
  EXPECT_EQ(b.BehaviorState, BehaviorState::TryMoveToLocation);
  EXPECT_EQ(b.TargetPosition, At(10, 0));  // the troops' post, not the troop
  EXPECT_EQ(w.Moves.back().Target, At(10, 0));
  EXPECT_EQ(b.FormationPartner, w.Barracks);
  EXPECT_EQ(w.Behavior(w.Barracks).FormationPartner, hero);
  // Slots pushed out to min(hero radius + slot distance, troop reset radius) = min(1.4, 1.5).
  for (const Entity troop : w.Troops) EXPECT_NEAR(w.SlotDistance(troop).AsFloat(), 1.4, 1e-3);

  // A second order onto the same barracks changes nothing.
  w.Order(hero, AttackOrder(w.Troops[1]));
  w.TickTd(hero, true);
  EXPECT_EQ(w.Behavior(hero).FormationPartner, w.Barracks);
  for (const Entity troop : w.Troops) EXPECT_NEAR(w.SlotDistance(troop).AsFloat(), 1.4, 1e-3);

  // A move order ends the lead: slots back to their origin, links cleared on both sides.
  w.Order(hero, MoveOrder(At(0, 0)));
  w.TickTd(hero, true);
  EXPECT_EQ(w.Behavior(hero).FormationPartner, Entity::Null());
  EXPECT_EQ(w.Behavior(w.Barracks).FormationPartner, Entity::Null());
  for (const Entity troop : w.Troops) EXPECT_NEAR(w.SlotDistance(troop).AsFloat(), 1.0, 1e-3);
}

TEST(HeroFormation, ASingleTroopOrABusyTroopOnlyGetsWalkedUpTo) {
  for (const bool busy : {false, true}) {
    BarracksWorld w(busy ? 3 : 1);
    const Entity hero = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_HERO, {"Bow"}, 0.4);
    const Entity troop = w.Troops[0];
    if (busy) {
      auto m = w.Movement(troop);
      m.MoveType = MoveType::MoveToPosition;
      w.Manager.SetComponentData(troop, m);
    }
    w.Order(hero, AttackOrder(troop));
    w.TickTd(hero, true);
    EXPECT_EQ(w.Behavior(hero).FormationPartner, Entity::Null()) << busy;
    EXPECT_EQ(w.Behavior(hero).TargetPosition, UnitCommands::WalkUpGoal(w.View(), hero, troop)) << busy;
    EXPECT_NEAR(w.SlotDistance(troop).AsFloat(), 1.0, 1e-3) << busy;
  }
}

// --- The ship's scripted moves

TEST(ShipCommands, AMoveThenAnAttackEndWalkingToTheAttackedUnit) {
  ControlWorld w;
  const Entity ship = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_SHIP);
  const Entity enemy = w.Unit(2, At(7, 3));
  w.Order(ship, MoveOrder(At(-3, 0), false));
  w.Order(ship, CastOrder(4, At(1, 1)));
  w.Order(ship, AttackOrder(enemy, false));
  const std::size_t queuedBefore = w.Actions.QueuedCount();
  ContextData context = w.Ctx();
  TdBehaviorComponent b = w.Behavior(ship);
  ControllableAi::ProcessShipMoveCmd(w.Env, context, ship, b);
  EXPECT_EQ(b.BehaviorState, BehaviorState::MoveToLocation);
  EXPECT_EQ(b.TargetPosition, At(7, 3));
  ASSERT_EQ(w.Moves.size(), 2u);
  EXPECT_EQ(w.Moves[0].Target, At(-3, 0));
  EXPECT_EQ(w.Moves[1].Target, At(7, 3));
  EXPECT_EQ(w.Actions.QueuedCount(), queuedBefore + 2);
  // The buffer is left for the frame to clear.
  EXPECT_EQ(w.Commands(ship).size(), 3u);
  EXPECT_EQ(w.Commands(ship)[0].Type, UnitCommandType::MoveToLocation);
}

// --- Through the behaviour frame

// Counts the starts the frame itself tries for queued cast commands.
class CountingAbilities final : public BehaviorAbilities {
 public:
  std::int32_t Starts = 0;
  CheckAbilityResultCode TryStartAbility(std::int32_t, Entity, const Target&, bool, bool) override {
    ++Starts;
    return 0;
  }
};

TEST(ControllableFrame, OrdersAreConsumedByTheRoutineOnce) {
  ControlWorld w;
  BehaviorSystem& frame = *w.World->GetExistingSimulationSystem<BehaviorSystem>();
  UnitAi::UnitAiRoutines routines(w.Env);
  CountingAbilities abilities;
  frame.SetRoutines(&routines);
  frame.SetAbilities(&abilities);

  // A hero's ordered cast is tried by its routine; the frame finds the command consumed.
  const Entity hero = w.Td(1, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_HERO);
  w.Order(hero, CastOrder(9, At(1, 1)));
  ContextData context = w.Ctx();
  frame.UpdateTdUnit(context, hero);
  EXPECT_EQ(w.CastTries, 1);
  EXPECT_EQ(abilities.Starts, 0);
  EXPECT_TRUE(w.Commands(hero).empty());

  // The ship walks its whole buffer once per scripted command: two commands, two passes.
  const Entity ship = w.Td(1, At(5, 5), pb::BehaviorComponent_BehaviorType_TD_SHIP);
  const std::size_t queuedBefore = w.Actions.QueuedCount();
  w.Order(ship, MoveOrder(At(8, 5), false));
  w.Order(ship, MoveOrder(At(9, 5), false));
  w.Order(ship, MoveOrder(At(6, 6), true));
  context = w.Ctx();
  frame.UpdateTdUnit(context, ship);
  EXPECT_EQ(w.Behavior(ship).BehaviorState, BehaviorState::MoveToLocation);
  EXPECT_EQ(w.Behavior(ship).TargetPosition, At(6, 6));
  EXPECT_EQ(w.Actions.QueuedCount(), queuedBefore + 6);
  EXPECT_TRUE(w.Commands(ship).empty());
  frame.SetRoutines(nullptr);
  frame.SetAbilities(nullptr);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
