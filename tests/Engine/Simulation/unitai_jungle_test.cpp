// Jungle creeps and wanderers on small worlds: the conversion radii with and without a ship, the
// attack step against the ship and the walk home, the reset grace time, the waits of both kinds
// of wanderer and their random destinations, and the random spot near a unit's lane.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UnitAiTesting.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/UnitAi/JungleCreepAi.h"
#include "Engine/Simulation/UnitAi/UnitAiRoutines.h"
#include "platform/pathfinding/Pathfinder.h"

namespace VORN::Engine::Simulation {
namespace {

using Common::FixedPointMath::FRandom;
using Common::FixedPointMath::FVector2;
using Testing::At;
using Testing::D;
using UnitAi::JungleCreepAi;
namespace pb = ::vorn::engine::proto;
namespace Pf = Platform::Pathfinding;

const char* const kLevel = R"({
  "effects": { "Hit": { "damage": { "whichUnit": "TARGET_UNIT", "damageAmount": 1 } } },
  "weapons": {
    "Claws": { "effectName": "Hit", "stats": { "preSwing": 0.25, "period": 1, "range": 1, "scanRange": 2 },
               "targetFilter": { "enemy": "REQUIRED" } },
    "Bow": { "effectName": "Hit", "stats": { "preSwing": 0.25, "period": 1, "range": 4, "scanRange": 6 },
             "targetFilter": { "enemy": "REQUIRED" } },
    "Seeker": { "effectName": "Hit", "independentTargetAcquisition": true, "stats": { "range": 9, "scanRange": 9 },
                "targetFilter": { "enemy": "REQUIRED" } },
    "Fixed": { "effectName": "Hit", "noTurnOutsideOfArc": true, "stats": { "range": 5, "scanRange": 5, "arc": 30 },
               "targetFilter": { "enemy": "REQUIRED" } }
  }
})";

void AddQuad(Pf::WalkableGeometry& g, float x0, float z0, float x1, float z1) {
  const auto base = static_cast<std::uint32_t>(g.Vertices.size());
  g.Vertices.insert(g.Vertices.end(), {{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}});
  g.Indices.insert(g.Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A walkable floor over [-20, 20] x [-20, 20], and a far island at x 100..104.
std::shared_ptr<Pf::Pathfinder> Floor() {
  Pf::PathfindingData data;
  data.NavMesh.emplace();
  data.NavMesh->Settings.CellSize = 0.25f;
  data.NavMesh->Settings.CellHeight = 0.1f;
  data.NavMesh->Settings.TileSize = 16.0f;
  AddQuad(data.NavMesh->Geometry, -20, -20, 20, 20);
  AddQuad(data.NavMesh->Geometry, 100, 0, 104, 4);
  std::string error;
  std::unique_ptr<Pf::Pathfinder> pathfinder = Pf::Pathfinder::Create(data, error);
  EXPECT_NE(pathfinder, nullptr) << error;
  return std::shared_ptr<Pf::Pathfinder>(std::move(pathfinder));
}

struct JungleWorld : Testing::UnitAiFixture {
  PathfindingSystem& Paths = *World->GetExistingSimulationSystem<PathfindingSystem>();
  MoveSystem& Mover = *World->GetExistingSimulationSystem<MoveSystem>();
  BehaviorSystem& Frame = *World->GetExistingSimulationSystem<BehaviorSystem>();
  FRandom Shared{2024};

  JungleWorld() : UnitAiFixture(kLevel) {
    Paths.SetPathfinder(Floor());
    Env.Behaviors = &Frame;
    Env.Actions = &Actions;
    Env.Movement = &Mover;
    Env.Weapons = World->GetExistingSimulationSystem<WeaponSystem>();
    Env.Pathfinding = &Paths;
    Env.SharedRandom = &Shared;
    Frame.SetShipEntity(Entity::Null());
  }

  // A context whose movement requests are recorded and accepted (the unit does not move), well
  // into the game: the movement guard's zero stamps lie far behind.
  ContextData Ctx() {
    ContextData context = AiContext();
    context.ScaledGameTime = D(100);
    return context;
  }

  // A tower-defence unit posted where it stands.
  Entity Td(std::int32_t team, FVector p, pb::BehaviorComponent_BehaviorType type, const std::vector<std::string>& weapons = {},
            double radius = 0) {
    const Entity e = UnitAiFixture::Td(team, p, type, weapons, radius);
    TdBehaviorComponent b = Behavior(e);
    b.DefenseAreaCenter = p;
    SetBehavior(e, b);
    return e;
  }
  Entity Ship(FVector p, double radius) {
    const Entity ship = Td(1, p, pb::BehaviorComponent_BehaviorType_TD_SHIP, {}, radius);
    Frame.SetShipEntity(ship);
    return ship;
  }
  Entity Creep(FVector p, const std::vector<std::string>& weapons = {"Claws"}) {
    return Td(2, p, pb::BehaviorComponent_BehaviorType_TD_JUNGLE_CREEP, weapons);
  }
  void SetMoveType(Entity e, Movement::MoveType type) {
    auto movement = Manager.GetComponentData<Movement::MovementComponent>(e);
    movement.MoveType = type;
    Manager.SetComponentData(e, movement);
  }
};

FP Dist2D(FVector a, FVector b) { return FVector::Distance(FVector(a.x, FP::Zero, a.z), FVector(b.x, FP::Zero, b.z)); }

// --- Conversion

TEST(JungleCreep, ConversionRadiiReachTheShipOrTheScanRange) {
  struct Case {
    const char* name;
    bool withShip;
    bool changeType;
    double engage, reset, defense;
  };
  // Ship 12 away with radius 2; without a ship the longest dependent scan range (Bow 6, the
  // independent Seeker's 9 not counted).
  const Case cases[] = {
      {"ship", true, true, 14, 12, 14},
      {"ship, type kept", true, false, 14, 12, 14},
      {"no ship", false, true, 6, 6, 6},
  };
  for (const Case& c : cases) {
    JungleWorld w;
    const Entity ship = c.withShip ? w.Ship(At(12, 0), 2) : Entity::Null();
    const Entity creep = w.Td(2, At(0, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP, {"Claws", "Bow", "Seeker"});
    const Entity child = w.Td(2, At(1, 1), pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP);
    w.Manager.GetBuffer<ChildrenEntityBufferElement>(creep).Add(ChildrenEntityBufferElement(child));
    TdBehaviorComponent b = w.Behavior(creep);
    b.BehaviorState = BehaviorState::WaypointMove;
    b.TargetEntity = child;
    const auto context = w.Ctx();
    JungleCreepAi::ToJungleCreep(w.Env, context, b, creep, FVector(D(3), D(3), D(4)), c.changeType);
    EXPECT_EQ(b.EngageRadius, D(c.engage)) << c.name;
    EXPECT_EQ(b.ResetRadius, D(c.reset)) << c.name;
    EXPECT_EQ(b.DefenseRadius, D(c.defense)) << c.name;
    EXPECT_EQ(b.TargetEntity, ship) << c.name;
    EXPECT_EQ(b.BehaviorState, BehaviorState::RandomAttack) << c.name;
    EXPECT_EQ(b.TdBehaviorType, c.changeType ? pb::BehaviorComponent_BehaviorType_TD_JUNGLE_CREEP
                                             : pb::BehaviorComponent_BehaviorType_TD_CREEP)
        << c.name;
    // The post lies on the ground, for the unit and its children.
    EXPECT_EQ(b.DefenseAreaCenter, FVector(D(3), FP::Zero, D(4))) << c.name;
    EXPECT_EQ(w.Behavior(child).DefenseAreaCenter, FVector(D(3), FP::Zero, D(4))) << c.name;
  }
}

TEST(JungleCreep, ConversionOfAnUnarmedCreepWithoutShipGivesAnEmptyArea) {
  JungleWorld w;
  const Entity creep = w.Creep(At(5, 5), {});
  TdBehaviorComponent b = w.Behavior(creep);
  JungleCreepAi::ToJungleCreep(w.Env, w.Ctx(), b, creep, At(5, 5), true);
  EXPECT_EQ(b.EngageRadius, FP::Zero);
  EXPECT_EQ(b.DefenseRadius, FP::Zero);
  EXPECT_EQ(b.TargetEntity, Entity::Null());
}

// --- The attack step

TEST(JungleCreep, AttacksTheShipInReachAndWalksToItOtherwise) {
  JungleWorld w;
  const Entity ship = w.Ship(At(6, 0), 0.5);
  const Entity creep = w.Creep(At(0, 0));
  TdBehaviorComponent b = w.Behavior(creep);
  auto context = w.Ctx();
  JungleCreepAi::ToJungleCreep(w.Env, context, b, creep, At(0, 0), false);
  ASSERT_EQ(b.TargetEntity, ship);

  // Out of the claws' reach: a path walk to the ship.
  JungleCreepAi::JungleCreepAttack(w.Env, context, creep, b);
  ASSERT_EQ(w.Moves.size(), 1u);
  EXPECT_EQ(w.Moves[0].Target, At(6, 0));
  EXPECT_TRUE(w.Moves[0].Pathing);
  EXPECT_EQ(w.Weapon(creep).Stage, WeaponStage::Ready);

  // Arrived next to the ship (still inside its own area) but facing away (+z): it stops and
  // turns toward the ship.
  w.Move(creep, At(5.2, 0));
  w.SetMoveType(creep, Movement::MoveType::Pathfinding);
  context = w.Ctx();
  JungleCreepAi::JungleCreepAttack(w.Env, context, creep, b);
  EXPECT_EQ(w.Moves.size(), 1u);
  EXPECT_EQ(w.Manager.GetComponentData<Movement::MovementComponent>(creep).MoveType, Movement::MoveType::Idle);
  EXPECT_EQ(w.Weapon(creep).Stage, WeaponStage::Ready);
  const FQuaternion turn = w.Manager.GetComponentData<TurningComponent>(creep).TargetRotation();
  EXPECT_FALSE(turn == FQuaternion::identity);
  // Once turned, it strikes.
  w.Manager.SetComponentData(creep, Components::RotationComponent(turn));
  JungleCreepAi::JungleCreepAttack(w.Env, context, creep, b);
  EXPECT_EQ(w.Weapon(creep).Stage, WeaponStage::PreSwing);
  EXPECT_EQ(w.Weapon(creep).Target, ship);
  EXPECT_EQ(b.BehaviorState, BehaviorState::RandomAttack);
}

TEST(JungleCreep, AnAirborneCreepFliesStraightToTheShip) {
  JungleWorld w;
  w.Ship(At(6, 0), 0.5);
  const Entity creep = w.Creep(At(0, 0));
  auto stats = w.Manager.GetComponentData<Components::UnitStatsComponent>(creep);
  stats.UnitState.Set(Components::UnitStateFlags::Air, true);
  w.Manager.SetComponentData(creep, stats);
  TdBehaviorComponent b = w.Behavior(creep);
  auto context = w.Ctx();
  JungleCreepAi::ToJungleCreep(w.Env, context, b, creep, At(0, 0), false);
  JungleCreepAi::JungleCreepAttack(w.Env, context, creep, b);
  ASSERT_EQ(w.Moves.size(), 1u);
  EXPECT_FALSE(w.Moves[0].Pathing);
}

TEST(JungleCreep, ADeadTargetGivesWayToTheShipInTheSameStep) {
  JungleWorld w;
  const Entity ship = w.Ship(At(6, 0), 0.5);
  const Entity creep = w.Creep(At(0, 0));
  const Entity troop = w.Td(1, At(0.5, 0), pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP);
  const Entity ally = w.Td(2, At(0.5, 0), pb::BehaviorComponent_BehaviorType_TD_CREEP);
  TdBehaviorComponent b = w.Behavior(creep);
  auto context = w.Ctx();
  JungleCreepAi::ToJungleCreep(w.Env, context, b, creep, At(0, 0), false);
  b.TargetEntity = troop;
  w.Kill(troop);
  JungleCreepAi::JungleCreepAttack(w.Env, context, creep, b);
  EXPECT_EQ(b.TargetEntity, ship);
  EXPECT_EQ(b.BehaviorState, BehaviorState::RandomAttack);
  EXPECT_EQ(w.Weapon(creep).Stage, WeaponStage::Ready);
  // A target no weapon of the creep may attack (an ally) is dropped for the ship too.
  b.TargetEntity = ally;
  JungleCreepAi::JungleCreepAttack(w.Env, context, creep, b);
  EXPECT_EQ(b.TargetEntity, ship);
}

TEST(JungleCreep, ACreepOutsideItsAreaDropsItsTargetAndHeadsHomeEvenInReach) {
  JungleWorld w;
  const Entity ship = w.Ship(At(6, 0), 0.5);
  const Entity creep = w.Creep(At(0, 0));
  TdBehaviorComponent b = w.Behavior(creep);
  auto context = w.Ctx();
  JungleCreepAi::ToJungleCreep(w.Env, context, b, creep, At(0, 0), false);
  // Beside the ship but beyond the area's 6.5 from the post.
  w.Move(creep, At(6, 0.8));
  w.Manager.SetComponentData(ship, Components::PositionComponent(At(6, 0)));
  b.DefenseRadius = D(5);
  context = w.Ctx();
  JungleCreepAi::JungleCreepAttack(w.Env, context, creep, b);
  EXPECT_EQ(b.TargetEntity, Entity::Null());
  EXPECT_EQ(b.BehaviorState, BehaviorState::ResetPosition);
  EXPECT_EQ(w.Weapon(creep).Stage, WeaponStage::Ready);

  // The walk home goes straight to the post; back inside the reset radius it hunts again.
  w.Move(creep, At(6, 0.8));
  JungleCreepAi::UpdateJungleCreep(w.Env, context, creep, b);
  ASSERT_FALSE(w.Moves.empty());
  EXPECT_EQ(w.Moves.back().Target, At(0, 0));
  EXPECT_FALSE(w.Moves.back().Pathing);
  EXPECT_EQ(b.BehaviorState, BehaviorState::ResetPosition);
  w.Move(creep, At(0.5, 0));
  context = w.Ctx();
  JungleCreepAi::UpdateJungleCreep(w.Env, context, creep, b);
  EXPECT_EQ(b.BehaviorState, BehaviorState::RandomAttack);
  // The next step picks the ship again.
  JungleCreepAi::UpdateJungleCreep(w.Env, context, creep, b);
  EXPECT_EQ(b.TargetEntity, ship);
}

TEST(JungleCreep, AWeaponThatMayNotTurnGivesUpATargetOutsideItsArc) {
  JungleWorld w;
  // The creep faces +z; the ship lies along +x, outside the fixed weapon's 30 degree arc.
  const Entity ship = w.Ship(At(3, 0), 0.5);
  const Entity creep = w.Creep(At(0, 0), {"Fixed"});
  TdBehaviorComponent b = w.Behavior(creep);
  auto context = w.Ctx();
  JungleCreepAi::ToJungleCreep(w.Env, context, b, creep, At(0, 0), false);
  ASSERT_EQ(b.TargetEntity, ship);
  JungleCreepAi::JungleCreepAttack(w.Env, context, creep, b);
  EXPECT_EQ(b.TargetEntity, Entity::Null());
  EXPECT_TRUE(w.Moves.empty());
}

TEST(JungleCreep, WithoutAShipItWalksHomeAfterTheGraceTimeAndStaysThere) {
  JungleWorld w;
  const Entity creep = w.Creep(At(0, 0), {"Bow"});
  TdBehaviorComponent b = w.Behavior(creep);
  auto context = w.Ctx();
  JungleCreepAi::ToJungleCreep(w.Env, context, b, creep, At(0, 0), true);
  ASSERT_EQ(b.TargetEntity, Entity::Null());
  b.ResetCoolDown = D(1);
  // 1 s of grace at 1/16 s a tick: the tick that brings the cooldown to 0 sends it home.
  int ticks = 0;
  while (b.BehaviorState == BehaviorState::RandomAttack && ticks < 100) {
    ++ticks;
    JungleCreepAi::UpdateJungleCreep(w.Env, context, creep, b);
  }
  EXPECT_EQ(ticks, 16);
  EXPECT_EQ(b.BehaviorState, BehaviorState::ResetPosition);
  EXPECT_EQ(b.ResetCoolDown, D(1));

  // At home already, but with no ship there is nothing to hunt: it stays in ResetPosition.
  for (int i = 0; i < 40; ++i) JungleCreepAi::UpdateJungleCreep(w.Env, context, creep, b);
  EXPECT_EQ(b.BehaviorState, BehaviorState::ResetPosition);

  // A busy creep (still moving) is not sent home.
  TdBehaviorComponent busy = w.Behavior(creep);
  busy.BehaviorState = BehaviorState::RandomAttack;
  w.SetMoveType(creep, Movement::MoveType::MoveToPosition);
  for (int i = 0; i < 40; ++i) JungleCreepAi::UpdateJungleCreep(w.Env, context, creep, busy);
  EXPECT_EQ(busy.BehaviorState, BehaviorState::RandomAttack);
}

TEST(JungleCreep, ADeadCreepOnlyWaitsForItsRemoval) {
  JungleWorld w;
  w.Ship(At(3, 0), 0.5);
  const Entity creep = w.Creep(At(0, 0));
  TdBehaviorComponent b = w.Behavior(creep);
  auto context = w.Ctx();
  JungleCreepAi::ToJungleCreep(w.Env, context, b, creep, At(0, 0), true);
  b.TargetEntity = Entity::Null();
  b.ResetCoolDown = D(1);
  w.Kill(creep);
  const TdBehaviorComponent before = b;
  JungleCreepAi::UpdateJungleCreep(w.Env, context, creep, b);
  EXPECT_EQ(b.TargetEntity, Entity::Null());
  EXPECT_EQ(b.ResetCoolDown, before.ResetCoolDown);
  EXPECT_TRUE(w.Moves.empty());
}

// --- A whole small world: the behaviour frame with the unit AI, real movement and weapons

struct LivingWorld : JungleWorld {
  std::unique_ptr<UnitAi::UnitAiRoutines> Routines;
  FP Time = D(10);

  LivingWorld() {
    Routines = std::make_unique<UnitAi::UnitAiRoutines>(Env);
    Frame.SetRoutines(Routines.get());
  }
  ~LivingWorld() { Frame.SetRoutines(nullptr); }

  void Walker(Entity e, double speed) {
    auto movement = Manager.GetComponentData<Movement::MovementComponent>(e);
    movement.SetOriginalMoveSpeed(D(speed));
    Manager.SetComponentData(e, movement);
    auto stats = Manager.GetComponentData<Components::UnitStatsComponent>(e);
    stats.UnitState.Set(Components::UnitStateFlags::Ground, true);
    Manager.SetComponentData(e, stats);
  }
  // One tick: the AI, then avoidance and movement, units facing where they were told at once,
  // then the weapons.
  void Step(const std::vector<Entity>& units) {
    Time += Tick;
    WorldView::InvalidateCache();
    ContextData context = Context();
    context.ScaledGameTime = Time;
    context.EntityCommandBuffer = &Commands;
    context.MoveToLocationHandle = [this](Entity unit, FVector target, bool pathing) { return Mover.MoveToLocation(unit, target, pathing); };
    Frame.RunPasses(context);
    Paths.Tick(Time, Tick);
    Mover.Tick(Tick);
    for (const Entity e : units) {
      if (!Manager.Exists(e)) continue;
      Manager.SetComponentData(e, Components::RotationComponent(Manager.GetComponentData<TurningComponent>(e).TargetRotation()));
    }
    Grid.Rebuild();
    WorldView::InvalidateCache();
    Testing::CombatFixture::Step(units);
  }
  FVector Where(Entity e) { return Manager.GetComponentData<Components::PositionComponent>(e).Value; }
};

TEST(JungleCreepWorld, HuntsTheShipAndWalksHomeWhenItStrays) {
  LivingWorld w;
  const Entity ship = w.Ship(At(8, 0), 0.5);
  const Entity creep = w.Creep(At(0, 0));
  w.Walker(creep, 2);
  {
    TdBehaviorComponent b = w.Behavior(creep);
    JungleCreepAi::ToJungleCreep(w.Env, w.Ctx(), b, creep, At(0, 0), true);
    w.SetBehavior(creep, b);
  }
  const std::vector<Entity> units{ship, creep};
  // It walks up to the ship and strikes it.
  int ticks = 0;
  while (w.Events.Count("effect") == 0 && ticks < 400) {
    w.Step(units);
    ++ticks;
  }
  ASSERT_GT(w.Events.Count("effect"), 0) << "never struck; at " << w.Where(creep).ToString();
  EXPECT_LE(Dist2D(w.Where(creep), At(8, 0)), D(1.6));
  EXPECT_EQ(w.Behavior(creep).TargetEntity, ship);

  // Carried far off its area: it gives up, walks home, and from there hunts the ship again.
  w.Move(creep, At(-12, 0));
  bool wentHome = false;
  for (ticks = 0; ticks < 400 && !wentHome; ++ticks) {
    w.Step(units);
    wentHome = w.Behavior(creep).BehaviorState == BehaviorState::ResetPosition;
  }
  ASSERT_TRUE(wentHome);
  bool hunting = false;
  for (ticks = 0; ticks < 800 && !hunting; ++ticks) {
    w.Step(units);
    hunting = w.Behavior(creep).BehaviorState == BehaviorState::RandomAttack;
  }
  ASSERT_TRUE(hunting);
  // Back within the reset radius (8) of its post.
  EXPECT_LE(Dist2D(w.Where(creep), At(0, 0)), D(8.1));
  w.Step(units);
  EXPECT_EQ(w.Behavior(creep).TargetEntity, ship);
}

TEST(WanderWorld, AWandererRoamsItsDiscAndRestsBetweenWalks) {
  LivingWorld w;
  const FVector center = At(-5, 5);
  const Entity unit = w.Td(2, center, pb::BehaviorComponent_BehaviorType_DO_NOTHING);
  w.Walker(unit, 3);
  TdBehaviorComponent off = w.Behavior(unit);
  off.Enabled = false;
  w.SetBehavior(unit, off);
  WanderBehavior wander;
  wander.Enabled = true;
  wander.WanderCenter = center;
  wander.WanderRadius = D(4);
  wander.ChangeLocationPeriod = D(2);
  w.Put(unit, wander);
  const std::vector<Entity> units{unit};
  int arrivals = 0;
  int restTicks = 0;
  BehaviorState last = BehaviorState::RandomAttack;
  for (int tick = 0; tick < 1500 && arrivals < 3; ++tick) {
    w.Step(units);
    const WanderBehavior now = w.Manager.GetComponentData<WanderBehavior>(unit);
    EXPECT_LE(Dist2D(w.Where(unit), center), D(4.1)) << tick;
    if (now.BehaviorState == BehaviorState::RandomAttack) {
      if (last == BehaviorState::TryMoveToLocation) ++arrivals;
      if (arrivals > 0) ++restTicks;
    }
    last = now.BehaviorState;
  }
  EXPECT_EQ(arrivals, 3);
  // Two full rests of 2 s (32 ticks of decrement and the drawing tick) between three walks.
  EXPECT_GE(restTicks, 2 * 33);
}

// --- Wandering

TEST(Wander, WaitsAtEachDestinationThenPicksOneInsideTheRadius) {
  struct Case {
    const char* name;
    bool tdForm;
    double period;  // of the wander form
    int waitTicks;  // idle ticks that count the wait down before the next draw
  };
  const Case cases[] = {
      {"wander form, period 3", false, 3, 48},
      {"wander form, period 0.5", false, 0.5, 8},
      {"tower-defence form", true, 3, 16},
  };
  for (const Case& c : cases) {
    JungleWorld w;
    const FVector center = At(2, -3);
    const Entity unit = w.Td(2, center, pb::BehaviorComponent_BehaviorType_WANDER);
    TdBehaviorComponent td = w.Behavior(unit);
    td.DefenseRadius = D(4);
    WanderBehavior wander;
    wander.Enabled = true;
    wander.WanderCenter = center;
    wander.WanderRadius = D(4);
    wander.ChangeLocationPeriod = D(c.period);
    auto& state = c.tdForm ? td.BehaviorState : wander.BehaviorState;
    auto& target = c.tdForm ? td.TargetPosition : wander.TargetPosition;
    auto context = w.Ctx();
    auto step = [&] {
      if (c.tdForm) {
        JungleCreepAi::UpdateWander(w.Env, context, unit, td);
      } else {
        JungleCreepAi::UpdateWander(w.Env, context, unit, wander);
      }
    };

    // A fresh wanderer draws at once.
    step();
    ASSERT_EQ(state, BehaviorState::TryMoveToLocation) << c.name;
    EXPECT_LE(Dist2D(target, center), D(4) + D(0.01)) << c.name;
    // Walking: a path request per tick until it stands there.
    step();
    ASSERT_FALSE(w.Moves.empty()) << c.name;
    EXPECT_EQ(w.Moves.back().Target, target) << c.name;
    EXPECT_TRUE(w.Moves.back().Pathing) << c.name;
    if (c.tdForm) {
      EXPECT_TRUE(td.Polymorph) << c.name;
      EXPECT_TRUE(td.NoEngaged) << c.name;
    }
    // Arrived: the wait starts.
    w.Move(unit, target);
    context = w.Ctx();
    step();
    ASSERT_EQ(state, BehaviorState::RandomAttack) << c.name;
    const FVector first = target;
    int ticks = 0;
    while (state == BehaviorState::RandomAttack && ticks < 200) {
      step();
      ++ticks;
    }
    EXPECT_EQ(ticks, c.waitTicks + 1) << c.name;
    EXPECT_FALSE(target == first) << c.name;
    EXPECT_LE(Dist2D(target, center), D(4) + D(0.01)) << c.name;
    if (c.tdForm) {
      // Still set after the walk.
      EXPECT_TRUE(td.Polymorph) << c.name;
    }
  }
}

TEST(Wander, TheWaitDoesNotRunWhileTheUnitIsBusy) {
  JungleWorld w;
  const Entity unit = w.Td(2, At(0, 0), pb::BehaviorComponent_BehaviorType_WANDER);
  WanderBehavior wander;
  wander.Enabled = true;
  wander.WanderRadius = D(3);
  wander.ChangeLocationPeriod = D(1);
  wander.ChangeLocationCd = D(1);
  const Entity tower = w.Td(1, At(1, 0), pb::BehaviorComponent_BehaviorType_TD_TOWER);
  auto context = w.Ctx();
  w.SetMoveType(unit, Movement::MoveType::MoveToPosition);
  for (int i = 0; i < 40; ++i) JungleCreepAi::UpdateWander(w.Env, context, unit, wander);
  EXPECT_EQ(wander.ChangeLocationCd, D(1));
  EXPECT_EQ(wander.BehaviorState, BehaviorState::RandomAttack);
  // A tower-defence wanderer with a target is busy as well.
  TdBehaviorComponent td = w.Behavior(unit);
  td.WanderChangeLocationCd = D(1);
  td.TargetEntity = tower;
  w.SetMoveType(unit, Movement::MoveType::Idle);
  for (int i = 0; i < 40; ++i) JungleCreepAi::UpdateWander(w.Env, context, unit, td);
  EXPECT_EQ(td.WanderChangeLocationCd, D(1));
}

TEST(Wander, DestinationsFollowTheSharedGeneratorAndStayInTheDisc) {
  JungleWorld w;
  const FVector center = At(1, 1);
  const Entity unit = w.Td(2, center, pb::BehaviorComponent_BehaviorType_WANDER);
  auto context = w.Ctx();
  for (const double radius : {0.0, 0.5, 3.0, 10.0}) {
    WanderBehavior wander;
    wander.WanderCenter = center;
    wander.WanderRadius = D(radius);
    for (int i = 0; i < 20; ++i) {
      FRandom replay = w.Shared;
      const FP x = replay.Next(-D(radius), D(radius));
      const FP z = replay.Next(-D(radius), D(radius));
      const FVector expected = center + FVector::ClampMagnitude(FVector(x, FP::Zero, z), D(radius));
      ASSERT_TRUE(JungleCreepAi::FindRandomWalkableLocation(w.Env, context, wander, unit)) << radius;
      // Two draws each time, x then z; the floor is walkable, so the point is the one drawn.
      EXPECT_EQ(w.Shared.mti, replay.mti) << radius;
      EXPECT_LE(Dist2D(wander.TargetPosition, expected), D(0.01)) << radius;
      EXPECT_LE(Dist2D(wander.TargetPosition, center), D(radius) + D(0.01)) << radius;
    }
  }
}

TEST(Wander, NoWalkablePointLeavesTheDestinationAndRetriesNextTick) {
  JungleWorld w;
  // Centred far off the floor: the nearest walkable point lies beyond the query's reach.
  const FVector center = At(60, 60);
  const Entity unit = w.Td(2, center, pb::BehaviorComponent_BehaviorType_WANDER);
  TdBehaviorComponent td = w.Behavior(unit);
  td.DefenseAreaCenter = center;
  td.DefenseRadius = D(2);
  td.TargetPosition = At(7, 7);
  auto context = w.Ctx();
  EXPECT_FALSE(JungleCreepAi::FindRandomWalkableLocation(w.Env, context, td, unit));
  EXPECT_EQ(td.TargetPosition, At(7, 7));
  FRandom replay = w.Shared;
  for (int i = 0; i < 4; ++i) replay.NextFP();
  JungleCreepAi::UpdateWander(w.Env, context, unit, td);
  JungleCreepAi::UpdateWander(w.Env, context, unit, td);
  EXPECT_EQ(td.BehaviorState, BehaviorState::RandomAttack);
  EXPECT_EQ(td.TargetPosition, At(7, 7));
  // Each idle tick tried once (two draws).
  EXPECT_EQ(w.Shared.mti, replay.mti);
  EXPECT_EQ(w.Shared.mt, replay.mt);
}

TEST(Wander, ADeadWandererDrawsNothing) {
  JungleWorld w;
  const Entity unit = w.Td(2, At(0, 0), pb::BehaviorComponent_BehaviorType_WANDER);
  WanderBehavior wander;
  wander.Enabled = true;
  wander.WanderRadius = D(3);
  w.Kill(unit);
  auto context = w.Ctx();
  const std::int32_t before = w.Shared.mti;
  JungleCreepAi::UpdateWander(w.Env, context, unit, wander);
  EXPECT_EQ(w.Shared.mti, before);
  EXPECT_EQ(wander.BehaviorState, BehaviorState::RandomAttack);
}

// --- The random spot near a lane

struct LaneWorld : JungleWorld {
  // A lane along +x from x 0 to x 16, two units wide (z -1 .. 1), nodes every 4.
  Data::Waypoints Lane{1, "lane",
                       std::vector<FVector2>{FVector2(D(0), D(-1)), FVector2(D(4), D(-1)), FVector2(D(8), D(-1)), FVector2(D(16), D(-1))},
                       std::vector<FVector2>{FVector2(D(0), D(1)), FVector2(D(4), D(1)), FVector2(D(8), D(1)), FVector2(D(16), D(1))},
                       false};

  LaneWorld() {
    Mover.Hooks().Route = [this](std::int32_t id) -> const Data::Waypoints* { return id == 1 ? &Lane : nullptr; };
  }
  Entity Walker(FVector at, std::int32_t node, Movement::WaypointsMoveState state, double dispersal = 0.5, double height = 0) {
    const Entity e = Td(2, at, pb::BehaviorComponent_BehaviorType_TD_CREEP);
    Movement::WaypointsMoveComponent lane;
    lane.WaypointsId = 1;
    lane.WaypointsNodeIndex = node;
    lane.WaypointsMoveState = state;
    lane.Dispersal = D(dispersal);
    Manager.SetComponentData(e, lane);
    auto movement = Manager.GetComponentData<Movement::MovementComponent>(e);
    movement.Height = D(height);
    Manager.SetComponentData(e, movement);
    return e;
  }
};

TEST(LaneSpot, ASpotNearTheFootPointRaisedToTheUnitsHeight) {
  LaneWorld w;
  // Walking to node 2 at 1.5 beside the lane's centre line (dispersal 0.5): the foot point is (5, 0).
  const Entity unit = w.Walker(FVector(D(5), D(2), D(1.5)), 2, Movement::WaypointsMoveState::Moving, 0.5, 0.75);
  auto context = w.Ctx();
  for (int i = 0; i < 10; ++i) {
    FVector spot;
    ASSERT_TRUE(JungleCreepAi::FindRandomWalkableLocation(w.Env, context, unit, spot));
    EXPECT_LE(FP::Abs(spot.x - D(5)), D(0.501));
    EXPECT_LE(FP::Abs(spot.z), D(0.501));
    EXPECT_EQ(spot.y, D(0.75));
  }
}

TEST(LaneSpot, TenFailedTriesGiveTheFootPoint) {
  struct Case {
    const char* name;
    FVector at;
    std::int32_t node;
    Movement::WaypointsMoveState state;
    double dispersal;
    FVector expected;
  };
  // All far off the floor (x 60..): no try can succeed. Node 2 walks the segment from node 1
  // (x 4) along +x; at dispersal 0 the line runs at z -1.
  const Case cases[] = {
      {"on the lane", FVector(D(60), D(3), D(5)), 2, Movement::WaypointsMoveState::Moving, 0.5, At(60, 0)},
      {"left edge", FVector(D(61), D(3), D(5)), 2, Movement::WaypointsMoveState::Moving, 0, At(61, -1)},
      {"node 0: own position", FVector(D(60), D(3), D(5)), 0, Movement::WaypointsMoveState::Moving, 0.5, At(60, 5)},
      {"finished: own position", FVector(D(60), D(3), D(5)), 2, Movement::WaypointsMoveState::Finished, 0.5, At(60, 5)},
      {"node past the lane: own position", FVector(D(60), D(3), D(5)), 9, Movement::WaypointsMoveState::Moving, 0.5, At(60, 5)},
  };
  for (const Case& c : cases) {
    LaneWorld w;
    const Entity unit = w.Walker(c.at, c.node, c.state, c.dispersal, 1);
    auto context = w.Ctx();
    FRandom replay = w.Shared;
    for (int i = 0; i < 20; ++i) replay.NextFP();
    FVector spot(D(9), D(9), D(9));
    EXPECT_FALSE(JungleCreepAi::FindRandomWalkableLocation(w.Env, context, unit, spot)) << c.name;
    EXPECT_LE(FVector::Distance(spot, c.expected), D(0.001)) << c.name;
    EXPECT_EQ(spot.y, FP::Zero) << c.name;
    // Ten tries, two draws each.
    EXPECT_EQ(w.Shared.mti, replay.mti) << c.name;
    EXPECT_EQ(w.Shared.mt, replay.mt) << c.name;
  }
}

TEST(LaneSpot, WithoutPathFindingItAnswersTheFootPoint) {
  LaneWorld w;
  const Entity unit = w.Walker(FVector(D(5), D(2), D(1.5)), 2, Movement::WaypointsMoveState::Moving);
  w.Env.Pathfinding = nullptr;
  auto context = w.Ctx();
  FVector spot;
  EXPECT_FALSE(JungleCreepAi::FindRandomWalkableLocation(w.Env, context, unit, spot));
  EXPECT_LE(FVector::Distance(spot, At(5, 0)), D(0.001));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
