#pragma once
// How the movement systems reach the records of a game world's units: turning targets and
// facing from the turning records, avoidance roles from the behaviour records, and the
// set-waypoints action that puts a unit on its lane.

#include <cstdint>

#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Movement/MovementHooks.h"
#include "platform/ecs/Entity.h"

namespace VORN::Platform::Ecs {
class EntityManager;
}

namespace VORN::Engine::Simulation {

class ActionSystem;
class MoveSystem;

namespace Movement {

// Has the movement systems read the world's unit records (turning target, facing, behaviour);
// the route and presentation hooks are left as they are.
void WireUnitHooks(MovementHooks& hooks, Platform::Ecs::EntityManager& manager);

// The behaviour record as the avoidance rules read it.
AvoidanceBehavior AvoidanceBehaviorOf(const TdBehaviorComponent& record) noexcept;
// Whether a unit that turns with `turning` and stands at `rotation` is within the move angle
// (70 degrees) of its turning target.
bool IsFacingTurnTarget(const Components::RotationComponent& rotation, const TurningComponent& turning) noexcept;

// Puts `unit` on route `routeId` from `nodeIndex` at `dispersal`: a unit that exists, given a
// route the level has, is put on that lane, and its behaviour record notes whether it walks it
// (or has already passed its end). A unit that stands idle when its lane starts begins walking
// it at once, so wave units walk their lanes as soon as they are spawned. Anything else: nothing.
void ApplySetWaypoints(Platform::Ecs::EntityManager& manager, MoveSystem& move, Platform::Ecs::Entity unit, std::int32_t routeId,
                       std::int32_t nodeIndex, FP dispersal);

// Installs the set-waypoints action over ApplySetWaypoints.
void InstallSetWaypoints(ActionSystem& actions, MoveSystem& move);

}  // namespace Movement
}  // namespace VORN::Engine::Simulation
