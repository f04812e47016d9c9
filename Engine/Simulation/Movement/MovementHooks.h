#pragma once
// What the movement systems need of records that other subsystems own (turning, behaviour,
// presentation, the route catalog). The route and presentation hooks are callbacks the owner
// wires; the turning and behaviour records are read straight from the unit's chunk once the
// world's unit records are wired (WireUnitHooks), so the per-unit loops make no call for them.
// Anything unwired falls back to a neutral answer, so movement runs on its own in tests and
// tools.

#include <functional>

#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Movement/MoveSteps.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation::Movement {

struct MovementHooks {
  // Whether the movement systems read a unit's turning and behaviour records: the move step
  // writes its turning target, the avoidance rules ask whether it is within the move angle
  // (70 degrees) of that target and read its behaviour record. Unwired (or a unit without the
  // record): no turning target is written, the unit counts as facing its target and its
  // behaviour as not enabled.
  bool UnitRecords = false;
  // The route record of a route id, or null. Unwired: none, and lane steps do nothing.
  std::function<const Data::Waypoints*(std::int32_t)> Route;
  // The presentation's stand and walk events. Unwired: dropped.
  std::function<void(Platform::Ecs::Entity, const Components::UnitComponent&)> UnitStand;
  std::function<void(Platform::Ecs::Entity, const Components::UnitComponent&, FP)> UnitWalk;
};

}  // namespace VORN::Engine::Simulation::Movement
