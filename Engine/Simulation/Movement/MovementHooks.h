#pragma once
// What the movement systems need of records that other subsystems own (turning, behaviour,
// presentation, the route catalog). Each is a callback the owner wires; an unwired one falls
// back to a neutral answer, so movement runs on its own in tests and tools.

#include <functional>

#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Movement/MoveSteps.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation::Movement {

struct MovementHooks {
  // Writes the unit's turning target. Unwired: nothing.
  std::function<void(Platform::Ecs::Entity, const FQuaternion&)> SetTargetRotation;
  // Whether the unit is within the move angle (70 degrees) of its turning target. Unwired: yes.
  std::function<bool(Platform::Ecs::Entity)> IsFacingTurnTarget;
  // The unit's behaviour record as the avoidance rules read it. Unwired: not enabled.
  std::function<AvoidanceBehavior(Platform::Ecs::Entity)> Behavior;
  // The route record of a route id, or null. Unwired: none, and lane steps do nothing.
  std::function<const Data::Waypoints*(std::int32_t)> Route;
  // The presentation's stand and walk events. Unwired: dropped.
  std::function<void(Platform::Ecs::Entity, const Components::UnitComponent&)> UnitStand;
  std::function<void(Platform::Ecs::Entity, const Components::UnitComponent&, FP)> UnitWalk;
};

}  // namespace VORN::Engine::Simulation::Movement
