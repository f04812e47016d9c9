/*
 * Connects the movement code to a world's unit records. One flag turns on direct reads of the
 * turning and behaviour records, and two small functions turn those records into answers for the
 * avoidance rules. The set-waypoints handler passes its action to ApplySetWaypoints, which starts
 * the lane through MoveSystem and then updates the unit's behaviour and movement records.
 */
#include "Engine/Simulation/Movement/MovementWiring.h"

#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Combat/TurningSystem.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation::Movement {

namespace {

namespace Ecs = Platform::Ecs;
namespace pb = ::vorn::engine::proto;
using Components::RotationComponent;

// Units turn only toward targets within this angle before they move (degrees).
const FP MoveAngle = FP(70);

// A behaviour type not listed here, including one added later, gets the role Other.
AvoidanceRole RoleOf(BehaviorType type) noexcept {
  switch (type) {
    case pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP: return AvoidanceRole::TowerTroop;
    case pb::BehaviorComponent_BehaviorType_TD_TOWER: return AvoidanceRole::Tower;
    case pb::BehaviorComponent_BehaviorType_TD_HERO: return AvoidanceRole::Hero;
    default: return AvoidanceRole::Other;
  }
}

}  // namespace

void WireUnitHooks(MovementHooks& hooks, Ecs::EntityManager&) { hooks.UnitRecords = true; }

AvoidanceBehavior AvoidanceBehaviorOf(const TdBehaviorComponent& record) noexcept {
  AvoidanceBehavior behavior;
  behavior.Enabled = record.Enabled;
  behavior.Role = RoleOf(record.TdBehaviorType);
  behavior.MovingToLocation = record.BehaviorState == BehaviorState::MoveToLocation;
  behavior.Polymorph = record.Polymorph;
  return behavior;
}

bool IsFacingTurnTarget(const RotationComponent& rotation, const TurningComponent& turning) noexcept {
  return BehaviorTurning::IsUnitInTargetTurning(rotation.Value(), turning.TargetRotation(), MoveAngle);
}

void ApplySetWaypoints(Ecs::EntityManager& manager, MoveSystem& move, Ecs::Entity unit, std::int32_t routeId, std::int32_t nodeIndex,
                       FP dispersal) {
  if (!manager.Exists(unit) || !manager.HasComponent<MovementComponent>(unit)) return;
  // An unknown route has to stop here, since a false from MoveAlongWaypoints would be read below
  // as a lane already finished and set RandomAttack.
  if (move.Route(routeId) == nullptr) return;
  const bool walks = move.MoveAlongWaypoints(unit, routeId, nodeIndex, dispersal);
  if (manager.HasComponent<TdBehaviorComponent>(unit)) {
    TdBehaviorComponent behavior = manager.GetComponentData<TdBehaviorComponent>(unit);
    behavior.BehaviorState = walks ? BehaviorState::WaypointMove : BehaviorState::RandomAttack;
    manager.SetComponentData(unit, behavior);
  }
  // Fetched only after MoveAlongWaypoints, so that writing the whole record back cannot undo what
  // that call stored in it. A unit already in another move type keeps it.
  MovementComponent movement = manager.GetComponentData<MovementComponent>(unit);
  if (walks && movement.MoveType == MoveType::Idle) {
    movement.MoveType = MoveType::Waypoints;
    manager.SetComponentData(unit, movement);
  }
}

// The handler holds a plain pointer, so `move` must outlive its registration in `actions`.
void InstallSetWaypoints(ActionSystem& actions, MoveSystem& move) {
  MoveSystem* system = &move;
  actions.SetHandler(ActionType::SetWaypoints, [system](ActionSystem& queue, const Action& a) {
    ApplySetWaypoints(queue.EntityManager(), *system, a.Entity, a.WaypointsId, a.WaypointNodeIndex, a.WaypointsDispersal);
  });
}

}  // namespace VORN::Engine::Simulation::Movement
