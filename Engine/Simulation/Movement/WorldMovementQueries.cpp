/*
 * Answers movement questions by reading the unit's components, or by passing a point on to the
 * path-finding system.
 */
#include "Engine/Simulation/Movement/WorldMovementQueries.h"

#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"

namespace VORN::Engine::Simulation {

bool WorldMovementQueries::TryGetRemainingDistance(Platform::Ecs::Entity e, FP& distance) const {
  // Existence is tested before the component is touched, so a destroyed unit gives false and
  // leaves `distance` as it was.
  if (!m_manager.Exists(e) || !m_manager.HasComponent<Movement::WaypointsMoveComponent>(e)) return false;
  distance = m_manager.GetComponentData<Movement::WaypointsMoveComponent>(e).RemainingDistance();
  return true;
}

bool WorldMovementQueries::IsUnitMoving(Platform::Ecs::Entity e) const {
  // The && chain stops early: a destroyed unit or one without the component counts as not moving.
  return m_manager.Exists(e) && m_manager.HasComponent<Movement::MovementComponent>(e) &&
         m_manager.GetComponentData<Movement::MovementComponent>(e).AnimationState == Movement::MoveAnimationState::Walk;
}

bool WorldMovementQueries::PointQuery(FVector position, FVector& nearest) const {
  return m_pathfinding != nullptr && m_pathfinding->PointQuery(position, nearest);
}

}  // namespace VORN::Engine::Simulation
