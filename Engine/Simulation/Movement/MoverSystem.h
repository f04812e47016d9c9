#pragma once
// Flies every active missile once per admitted tick: tracks its target, advances it by its
// flight model, keeps navigation-mesh movers on the walkable area, queues its in-flight search,
// and on arrival queues the impact and, by its death type, the missile's own kill and removal.
// Everything it queues runs in the next tick's action drain: searches first, then, per missile,
// its impact before its kill. Runs after the turning system and before the grid partition.

#include <vector>

#include "Engine/Simulation/Movement/MoverComponent.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Simulation {

class ActionSystem;
class PathfindingSystem;

class MoverSystem : public Bootstrap::DeterministicJobComponentSystemWithInitializer {
 public:
  using MoverComponent = Movement::MoverComponent;

  // Gives the missile unit `missile` the mover `mover` (what a launch does). A missile whose
  // mover was inactive is frozen: its ordinary movement, turning and weapons are suppressed
  // until it lands. A re-launch of a flying missile replaces the mover and freezes nothing.
  static void Launch(Platform::Ecs::EntityManager& manager, Platform::Ecs::Entity missile, const MoverComponent& mover);
  // Lowers the three suppress counts a launch raised; nothing when the unit is gone.
  void Unfreeze(Platform::Ecs::Entity e);

  // The peers, for worlds built by hand (the game world finds them itself).
  void SetActionSystem(ActionSystem* actions) noexcept { m_actionSystem = actions; }
  void SetPathfindingSystem(PathfindingSystem* pathfinding) noexcept { m_pathfindingSystem = pathfinding; }

  // The steps of one admitted tick, with the tick's scaled step.
  void Tick(FP deltaTime);

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  Platform::Ecs::JobHandle OnDeterministicUpdate(Platform::Ecs::JobHandle deps) override;

 private:
  void FlyMissiles(FP deltaTime, std::vector<Movement::PendingEffect>& pending);
  void UpdatePositions();
  void StayOnNavMesh();
  void QueueAreaSearches();
  void EndArrivals();
  void DrainPending(const std::vector<Movement::PendingEffect>& pending);

  ActionSystem* m_actionSystem = nullptr;
  PathfindingSystem* m_pathfindingSystem = nullptr;
  Platform::Ecs::EntityQuery m_flightQuery;    // stats, mover, rotation, turning
  Platform::Ecs::EntityQuery m_positionQuery;  // mover, position
  Platform::Ecs::EntityQuery m_rotationQuery;  // mover, rotation
  Platform::Ecs::EntityQuery m_moverQuery;     // mover
};

}  // namespace VORN::Engine::Simulation
