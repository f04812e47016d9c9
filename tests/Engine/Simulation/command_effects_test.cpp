// Teleports, the walk along a route, route and rally changes, stop, ability and unit orders and
// disengagement: where units end up and which orders they receive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Effects/CommandEffects.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

namespace pb = vorn::engine::proto;
using Movement::MovementComponent;
using Movement::WaypointsMoveComponent;
using Platform::Ecs::Entity;
using Testing::EffectWorld;

// Applies command effects from a small level to a soldier and a foe, then reads back positions,
// movement, engagement and queued orders. An effect started through Run passes by id through
// EffectExecution to the handlers that CommandEffects installed, and its result is dropped. Tests
// that care about the result call CommandEffects directly with the effect's record. Route changes,
// troops, rally points and ability starts go out through a services interface, which a recording
// fake answers here.
constexpr const char* kLevel = R"({
  "units": {
    "Soldier": {"components": {"health": {"maxHealth": 100}}},
    "Wanderer": {"components": {"health": {"maxHealth": 100}, "behavior": {"wander": {}}}}
  },
  "abilities": {"Dash": {"effect": "Jump"}},
  "effects": {
    "Jump": {"teleport": {"whichUnit": "CASTER_UNIT", "to": "TARGET_UNIT_OR_LOCATION"}},
    "JumpAhead": {"teleport": {"whichUnit": "CASTER_UNIT", "to": "TARGET_UNIT_OR_LOCATION", "offsetStart": "CASTER_UNIT", "offsetEnd": "CASTER_UNIT",
                               "offset": {"forward": 2}}},
    "Forward5": {"teleportAlongWaypoint": {"distance": 5}},
    "Forward100": {"teleportAlongWaypoint": {"distance": 100}},
    "Back1": {"teleportAlongWaypoint": {"distance": -1}},
    "Nearest": {"setWaypoints": {"target": "TARGET_UNIT", "waypoints": {"nearestWaypoint": {}}, "dispersalOffset": 0.3,
                                 "dispersalOffsetRange": 0.1}},
    "Rally": {"setRallyPoint": {"whichUnit": "CASTER_UNIT", "location": "TARGET_UNIT_OR_LOCATION"}},
    "Halt": {"stop": {}},
    "Move": {"issueCommand": {"type": "MOVE_TO_LOCATION", "whichUnit": "CASTER_UNIT", "targetLocation": "TARGET_UNIT_OR_LOCATION"}},
    "Charge": {"issueCommand": {"type": "ATTACK_TO_LOCATION", "whichUnit": "CASTER_UNIT", "targetLocation": "TARGET_UNIT_OR_LOCATION"}},
    "Attack": {"issueCommand": {"type": "ATTACK_UNIT", "whichUnit": "CASTER_UNIT", "targetUnit": "TARGET_UNIT"}},
    "CastDash": {"issueAbility": {"abilityCaster": "CASTER_UNIT", "abilityName": "Dash"}},
    "CastTagged": {"issueAbility": {"abilityCaster": "CASTER_UNIT", "abilityTag": "Mobility"}},
    "Calm": {"disengage": {}}
  }
})";

// Keeps what the effects hand over, in call order, so a test can compare it afterwards. The two
// ability calls answer differently, Success by id and EffectFailure by tag, which lets a test see
// that each answer is passed back unchanged.
struct FakeServices final : CommandEffectServices {
  std::vector<std::string> Calls;
  std::vector<Entity> Children;
  std::vector<std::pair<Entity, FVector>> TroopRally;
  FVector RallyOffset;
  void ApplySetWaypoints(Entity, std::int32_t route, std::int32_t node, FP dispersal) override {
    // The number is written with six decimals, so a dispersal of one half reads "0.500000" and a
    // search for "dispersal 0.5" finds it.
    Calls.push_back("route " + std::to_string(route) + " node " + std::to_string(node) + " dispersal " + std::to_string(dispersal.AsFloat()));
  }
  // The same children are returned whichever parent is asked for.
  std::vector<Entity> Troops(const EntityManager&, Entity) override { return Children; }
  void SetRallyPointLocalPosition(Entity, FVector offset) override { RallyOffset = offset; }
  void SetTroopRallyPoint(Entity troop, FVector point, Entity) override { TroopRally.emplace_back(troop, point); }
  ApplyEffectResult TryStartAbility(std::int32_t id, Entity, const Target&, bool) override {
    Calls.push_back("ability " + std::to_string(id));
    return ApplyEffectResult::Success;
  }
  ApplyEffectResult TryStartAbilityByTag(const std::string& tag, Entity, const Target&, bool) override {
    Calls.push_back("tag " + tag);
    return ApplyEffectResult::EffectFailure;
  }
};

// The execution already holds the address of Routes when the constructor body loads the route, so
// loading fills the object the effects will read. Handlers and services have to be in place before
// the first Run.
struct CommandWorld : EffectWorld {
  CommandWorld() : EffectWorld(kLevel) {
    // Nodes at z 0, 3 and 7, two wide: at dispersal 0.5 the points (1, 0), (1, 3), (1, 7).
    Routes.Load(nlohmann::ordered_json::parse(R"({"Lane": {"Route": [[[0,0,0],[2,0,0]],[[0,0,3],[2,0,3]],[[0,0,7],[2,0,7]]]}})"));
    Commands.InstallHandlers();
    Commands.SetServices(&Services);
    Soldier = Unit("Soldier");
    Foe = Unit("Soldier", 2);
    // Only these two units get movement, route and behavior components here. A unit that a test
    // creates later has to be given the ones its effect needs.
    for (Entity e : {Soldier, Foe}) {
      Manager.AddComponentData(e, MovementComponent(FP(1), FP::Zero));
      Manager.AddComponentData(e, WaypointsMoveComponent{});
      Manager.AddComponentData(e, TdBehaviorComponent{});
    }
  }
  // Takes the set by value and returns the changed copy, so the fixture's own catalogs keep their
  // original waypoints pointer. Being static, it can be used while the members are still being
  // initialised.
  static Data::CatalogSet WithRoutes(Data::CatalogSet set, Data::WaypointsData* routes) {
    set.Waypoints = routes;
    return set;
  }
  FVector Position(Entity e) { return Manager.GetComponentData<Components::PositionComponent>(e).Value; }
  std::vector<UnitCommandBufferElement> Orders(Entity e) { return Manager.GetBuffer<UnitCommandBufferElement>(e).ToVector(); }
  void Run(const char* effect, Entity caster, const Target& target) {
    Exec.ApplyEffect(Catalogs.EffectId(effect), EffectCaster::OtherCaster(caster, Manager), EffectSource::UnitEffectSource(caster, Manager), target);
  }
  // Puts the unit on the loaded route, where the node index is the node it walks toward, not the
  // last one passed. Dispersal 0.5 chooses x = 1 on a lane from 0 to 2. An index equal to the
  // count of 3 means that the route is finished.
  void OnRoute(Entity e, FVector at, std::int32_t node) {
    Manager.SetComponentData(e, Components::PositionComponent(at));
    WaypointsMoveComponent w;
    w.WaypointsId = 1;
    w.WaypointsNodeIndex = node;
    w.Dispersal = FP(0.5);
    w.WayPointsCount = 3;
    Manager.SetComponentData(e, w);
  }

  // Order matters from here on: members are initialised as declared, and Exec needs Routes and
  // ExecRandom, while Commands needs Exec and Direct.
  Data::WaypointsData Routes;
  Data::PlayerData Players;
  DirectStateActions Direct{Actions, &Players};
  // The effects draw from this generator alone, with a known seed, so a test can replay it and
  // count the draws.
  Common::FixedPointMath::FRandom ExecRandom{5489};
  EffectExecution Exec{Actions, WithRoutes(Catalogs.set, &Routes), ExecRandom};
  CommandEffects Commands{Exec, Direct};
  FakeServices Services;
  Entity Soldier;
  Entity Foe;
};

TEST(CommandEffects, TeleportLandsOnTheDestinationOrAheadAlongTheFacing) {
  CommandWorld w;
  const FVector destination(FP(4), FP::Zero, FP(6));
  w.Run("Jump", w.Soldier, Target::FromLocation(destination));
  EXPECT_EQ(w.Position(w.Soldier), destination);
  EXPECT_EQ(w.Manager.GetComponentData<Components::PositionComponent>(w.Soldier).Teleport, 1) << "a jump, not a walk";

  // Turns the unit to face +x, so the forward offset of 2 shows up in x alone: 4 + 2 = 6, with z
  // still 6. The check allows a small tolerance because the offset goes through a rotation.
  w.Manager.SetComponentData(w.Soldier, Components::RotationComponent(FQuaternion::LookRotation(FVector(FP::One, FP::Zero, FP::Zero), FVector::up())));
  w.Run("JumpAhead", w.Soldier, Target::FromLocation(destination));
  EXPECT_NEAR(w.Position(w.Soldier).x.AsFloat(), 6.0f, 1e-3f);
  EXPECT_NEAR(w.Position(w.Soldier).z.AsFloat(), 6.0f, 1e-3f);
}

// Distance is used up node by node. Five units from z 0 spend 3 reaching the second node and 2
// more beyond it, which ends at z 5 heading for node 2. A hundred units stop at the last node, z
// 7, with the route finished and the unit idle. One unit back from z 5 gives z 4 and keeps node 2
// as the goal.
TEST(CommandEffects, TeleportAlongTheRoute) {
  struct Case {
    const char* effect;
    std::int32_t startNode;
    FVector start;
    ApplyEffectResult result;
    FVector end;
    std::int32_t node;
    Movement::WaypointsMoveState state;
    Movement::MoveType move;
  };
  // The unit stands 4 above a route that lies at height 0, so a teleport that copied the route's
  // height would be caught.
  const FVector origin(FP(1), FP(4), FP::Zero);  // the height stays
  const Case cases[] = {
      {"Forward5", 1, origin, ApplyEffectResult::Success, FVector(FP(1), FP(4), FP(5)), 2, Movement::WaypointsMoveState::Moving,
       Movement::MoveType::Waypoints},
      {"Forward100", 1, origin, ApplyEffectResult::Success, FVector(FP(1), FP(4), FP(7)), 3, Movement::WaypointsMoveState::Finished,
       Movement::MoveType::Idle},
      {"Back1", 0, origin, ApplyEffectResult::EffectFailure, origin, 0, Movement::WaypointsMoveState::Paused, Movement::MoveType::Idle},
      {"Back1", 2, FVector(FP(1), FP(4), FP(5)), ApplyEffectResult::Success, FVector(FP(1), FP(4), FP(4)), 2,
       Movement::WaypointsMoveState::Moving, Movement::MoveType::Waypoints},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.effect) + " from node " + std::to_string(c.startNode));
    CommandWorld w;
    w.OnRoute(w.Soldier, c.start, c.startNode);
    // The handler is called directly because Run would hide the result. The cast holds only as
    // long as every effect named in the table is a teleportAlongWaypoint.
    const auto& record =
        static_cast<const Data::EffectTeleportAlongWaypoint&>(*w.Catalogs.effects.GetEffect(w.Catalogs.EffectId(c.effect)));
    EXPECT_EQ(w.Commands.ApplyEffectTeleportAlongWaypoint(record, EffectCaster::OtherCaster(w.Soldier, w.Manager),
                                                          EffectSource::UnitEffectSource(w.Soldier, w.Manager), Target::FromEntity(w.Soldier)),
              c.result);
    const FVector p = w.Position(w.Soldier);
    EXPECT_NEAR(p.x.AsFloat(), c.end.x.AsFloat(), 1e-3f);
    EXPECT_EQ(p.y, c.end.y);
    EXPECT_NEAR(p.z.AsFloat(), c.end.z.AsFloat(), 1e-3f);
    const auto route = w.Manager.GetComponentData<WaypointsMoveComponent>(w.Soldier);
    EXPECT_EQ(route.WaypointsNodeIndex, c.node);
    // In the failing row nothing lies behind the start. Position, node, the paused state and the
    // idle movement all stay as they were set up.
    EXPECT_EQ(route.WaypointsMoveState, c.state);
    EXPECT_EQ(w.Manager.GetComponentData<MovementComponent>(w.Soldier).MoveType, c.move);
    // Only the Forward5 row meets all three conditions. Its movement target is the next node's
    // point, at the route's height of 0 and not at the unit's 4.
    if (c.node == 2 && c.result == ApplyEffectResult::Success && c.startNode == 1) {
      EXPECT_EQ(w.Manager.GetComponentData<MovementComponent>(w.Soldier).TargetPosition, FVector(FP(1), FP::Zero, FP(7)));
    }
  }
}

// The effect asks for an offset of 0.3 with a spread of 0.1, which would give 0.2 to 0.4, yet the
// dispersal handed over is 0.5.
TEST(CommandEffects, NearestRoadTakesTheMiddleAndStillDraws) {
  CommandWorld w;
  w.Manager.SetComponentData(w.Soldier, Components::PositionComponent(FVector(FP(1), FP::Zero, FP(2))));
  auto td = w.Manager.GetComponentData<TdBehaviorComponent>(w.Soldier);
  td.EngageStatus = EngageStatus::Engaged;
  w.Manager.SetComponentData(w.Soldier, td);
  w.Run("Nearest", w.Soldier, Target::FromEntity(w.Soldier));
  ASSERT_EQ(w.Services.Calls.size(), 1u);
  // Only the start of the text is compared, so the chosen route and node numbers are left open.
  EXPECT_EQ(w.Services.Calls[0].substr(0, 6), "route ");
  EXPECT_NE(w.Services.Calls[0].find("dispersal 0.5"), std::string::npos) << w.Services.Calls[0];
  // A second generator with the same seed makes one draw over the same range. The next values
  // agree only if the effect drew exactly once, and a change in that number would shift every
  // later random result.
  Common::FixedPointMath::FRandom fresh(5489);
  fresh.Next(FP(-0.1), FP(0.1));
  EXPECT_EQ(w.ExecRandom.Next(), fresh.Next()) << "one draw was made";
  EXPECT_EQ(w.Manager.GetComponentData<TdBehaviorComponent>(w.Soldier).EngageStatus, EngageStatus::DisEngaged);
}

// The rally point is split in two: the soldier keeps an offset from itself, (4 - 1, 0, 9 - 1) =
// (3, 0, 8), while the troop gets the place in world coordinates. The height of 5 is dropped in
// both.
TEST(CommandEffects, RallyAndUnitOrders) {
  CommandWorld w;
  const Entity troop = w.Unit("Soldier");
  w.Services.Children = {troop};
  w.Manager.SetComponentData(w.Soldier, Components::PositionComponent(FVector(FP(1), FP::Zero, FP(1))));
  const FVector rally(FP(4), FP(5), FP(9));
  w.Run("Rally", w.Soldier, Target::FromLocation(rally));
  EXPECT_EQ(w.Services.RallyOffset, FVector(FP(3), FP::Zero, FP(8)));
  ASSERT_EQ(w.Services.TroopRally.size(), 1u);
  EXPECT_EQ(w.Services.TroopRally[0].second, FVector(FP(4), FP::Zero, FP(9))) << "the parent's height";

  w.Run("Move", w.Soldier, Target::FromLocation(FVector(FP(2), FP::Zero, FP(2))));
  w.Run("Charge", w.Soldier, Target::FromLocation(FVector(FP(3), FP::Zero, FP(3))));
  w.Run("Attack", w.Soldier, Target::FromEntity(w.Foe));
  const auto orders = w.Orders(w.Soldier);
  // The rally is queued as an order of its own, ahead of the three commands. Orders are appended,
  // so a later one does not replace an earlier one.
  ASSERT_EQ(orders.size(), 4u);
  EXPECT_EQ(orders[0].Type, UnitCommandType::Rally);
  EXPECT_EQ(orders[0].TargetLocation, FVector(FP(4), FP::Zero, FP(9)));
  EXPECT_EQ(orders[1].Type, UnitCommandType::MoveToLocation);
  EXPECT_EQ(orders[1].TargetLocation, FVector(FP(2), FP::Zero, FP(2)));
  EXPECT_EQ(orders[2].Type, UnitCommandType::MoveAttack);
  EXPECT_EQ(orders[3].Type, UnitCommandType::AttackUnit);
  EXPECT_EQ(orders[3].TargetEntity, w.Foe);
}

// Soldier and foe are engaged with each other, but the stop effect names only the soldier. The foe
// has to be released too, or it would go on holding a target that has let go of it.
TEST(CommandEffects, StopDisengageAndAbilities) {
  CommandWorld w;
  auto mine = w.Manager.GetComponentData<TdBehaviorComponent>(w.Soldier);
  mine.TargetEntity = w.Foe;
  mine.EngageStatus = EngageStatus::Engaged;
  mine.BehaviorState = static_cast<BehaviorState>(2);
  w.Manager.SetComponentData(w.Soldier, mine);
  auto theirs = w.Manager.GetComponentData<TdBehaviorComponent>(w.Foe);
  theirs.TargetEntity = w.Soldier;
  theirs.EngageStatus = EngageStatus::Engaged;
  w.Manager.SetComponentData(w.Foe, theirs);
  w.Manager.SetComponentData(w.Soldier, MovementComponent(FP(1), FP::Zero).SetTargetPosition(FVector::one()));
  auto moving = w.Manager.GetComponentData<MovementComponent>(w.Soldier);
  // Set by hand so that the soldier is plainly walking. The idle movement checked after the stop
  // is then the effect's doing and not the starting state.
  moving.MoveType = Movement::MoveType::MoveToPosition;
  w.Manager.SetComponentData(w.Soldier, moving);

  w.Run("Halt", w.Soldier, Target::FromEntity(w.Soldier));
  EXPECT_EQ(w.Manager.GetComponentData<MovementComponent>(w.Soldier).MoveType, Movement::MoveType::Idle);
  for (Entity e : {w.Soldier, w.Foe}) {
    EXPECT_EQ(w.Manager.GetComponentData<TdBehaviorComponent>(e).EngageStatus, EngageStatus::DisEngaged);
    EXPECT_TRUE(w.Manager.GetComponentData<TdBehaviorComponent>(e).TargetEntity.IsNull());
  }
  EXPECT_EQ(w.Manager.GetComponentData<TdBehaviorComponent>(w.Soldier).BehaviorState, BehaviorState::RandomAttack);

  // A wandering unit only stops walking.
  const Entity wanderer = w.Unit("Wanderer");
  w.Manager.AddComponentData(wanderer, MovementComponent(FP(1), FP::Zero));
  // Engaged without a target is enough here: the stop has to leave the status untouched for a unit
  // whose behavior is to wander.
  TdBehaviorComponent engaged;
  engaged.EngageStatus = EngageStatus::Engaged;
  w.Manager.AddComponentData(wanderer, engaged);
  w.Run("Halt", wanderer, Target::FromEntity(wanderer));
  EXPECT_EQ(w.Manager.GetComponentData<TdBehaviorComponent>(wanderer).EngageStatus, EngageStatus::Engaged);

  // Fetches the record by name and casts it without a check, so it may be used only with names of
  // issueAbility effects.
  const auto record = [&](const char* name) -> const Data::EffectIssueAbility& {
    return static_cast<const Data::EffectIssueAbility&>(*w.Catalogs.effects.GetEffect(w.Catalogs.EffectId(name)));
  };
  const EffectCaster caster = EffectCaster::OtherCaster(w.Soldier, w.Manager);
  const EffectSource source = EffectSource::UnitEffectSource(w.Soldier, w.Manager);
  EXPECT_EQ(w.Commands.ApplyEffectIssueAbility(record("CastDash"), caster, source, Target::FromEntity(w.Foe)), ApplyEffectResult::Success);
  EXPECT_EQ(w.Commands.ApplyEffectIssueAbility(record("CastTagged"), caster, source, Target::FromEntity(w.Foe)), ApplyEffectResult::EffectFailure);
  // The ability id is looked up in the catalog and not written as a number, so adding abilities to
  // the level does not break the test.
  EXPECT_EQ(w.Services.Calls,
            (std::vector<std::string>{"ability " + std::to_string(w.Catalogs.abilities.GetAbilityId("Dash")), "tag Mobility"}));
}

TEST(CommandEffects, GoneUnitsAreLeftAlone) {
  CommandWorld w;
  const Entity gone = w.Unit("Soldier");
  // The caster is built while the unit still exists and the unit is destroyed afterwards, which
  // leaves a handle to an entity that is gone. The teleport's target is alive, so the failure
  // comes from the caster.
  const EffectCaster goneCaster = EffectCaster::OtherCaster(gone, w.Manager);
  w.Manager.DestroyEntity(gone);
  const EffectCaster caster = EffectCaster::OtherCaster(w.Soldier, w.Manager);
  const EffectSource source = EffectSource::UnitEffectSource(w.Soldier, w.Manager);
  const auto& jump = *w.Catalogs.effects.GetEffect(w.Catalogs.EffectId("Jump"));
  EXPECT_EQ(w.Commands.ApplyEffectTeleport(jump, goneCaster, source, Target::FromEntity(w.Soldier)),
            ApplyEffectResult::EffectFailure);
  const auto& stop = *w.Catalogs.effects.GetEffect(w.Catalogs.EffectId("Halt"));
  // A null target is reported as InvalidTarget, a different answer from the EffectFailure given
  // for a caster that is gone.
  EXPECT_EQ(w.Commands.ApplyEffectStop(stop, caster, source, Target::FromEntity(Entity())), ApplyEffectResult::InvalidTarget);
  // There is nothing to compare here: the call only has to return normally for a destroyed entity.
  w.Commands.ApplyDisEngage(gone);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
