#pragma once
// What formulas and validators read of movement (the remaining path distance, whether a unit
// walks) and of the navigation mesh (the nearest point), answered from the units' movement
// records and the world's path-finding system. Without a path-finding system (null) no point is
// ever found. Holds both by reference or pointer: they live as long as the world.

#include "Engine/Simulation/Evaluation/WorldQueries.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation {

class PathfindingSystem;

class WorldMovementQueries final : public MovementQueries {
 public:
  WorldMovementQueries(const Platform::Ecs::EntityManager& manager, PathfindingSystem* pathfinding) noexcept
      : m_manager(manager), m_pathfinding(pathfinding) {}

  // The distance left along the unit's route, as its route record holds it (the rest of its
  // current node and the nodes after it); false for a unit without a route record.
  bool TryGetRemainingDistance(Platform::Ecs::Entity e, FP& distance) const override;
  // The unit plays its walk: the movement's animation state is Walk.
  bool IsUnitMoving(Platform::Ecs::Entity e) const override;
  bool PointQuery(FVector position, FVector& nearest) const override;

 private:
  const Platform::Ecs::EntityManager& m_manager;
  PathfindingSystem* m_pathfinding;
};

}  // namespace VORN::Engine::Simulation
