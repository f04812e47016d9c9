#pragma once
// Moves every unit once per admitted tick, in fixed point, by its move type: along its waypoint
// lane, to an ordered point or along a path with local avoidance, or one joystick step. Runs
// after the avoidance step of PathfindingSystem and before the turning system.

#include <memory>
#include <span>
#include <vector>

#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/PerUnitMemo.h"
#include "Engine/Simulation/Movement/MoveSteps.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Movement/MovementHooks.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/ArchetypeChunk.h"
#include "platform/ecs/Entity.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Simulation {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;

class PathfindingSystem;
class SharedDataSystem;

class MoveSystem : public Bootstrap::DeterministicJobComponentSystemWithInitializer {
 public:
  using MovementComponent = Movement::MovementComponent;

  // A fresh movement record that keeps only the speed and the height of `initData`.
  static MovementComponent InitializeMovementComponent(const MovementComponent& initData) {
    return MovementComponent(initData.OriginalMoveSpeed(), initData.Height);
  }
  static FP CalculateRouteLength(FP dispersal, std::int32_t startIndex, const Data::Waypoints& route) {
    return Movement::CalculateRouteLength(dispersal, startIndex, route);
  }

  // A straight move to `targetPos`, or a path move when `pathFinding` is set and the unit does
  // not ignore pathing. False (nothing changed) when no path was found.
  bool MoveToLocation(Platform::Ecs::Entity unit, FVector targetPos, bool pathFinding);
  bool PathfindingTo(Platform::Ecs::Entity unit, FVector targetPos);
  // Sets up a lane walk from node `nodeIndex` (clamped); true while nodes are left.
  bool MoveAlongWaypoints(Platform::Ecs::Entity unit, std::int32_t wayPointsId, std::int32_t nodeIndex, FP dispersal);

  Movement::MovementHooks& Hooks() noexcept { return m_hooks; }
  // The lane of a route id (the level's routes unless the Route hook was wired), or null.
  const Data::Waypoints* Route(std::int32_t wayPointsId);
  // The path-finding system the moves query (found in the game world at initialisation).
  void SetPathfindingSystem(PathfindingSystem* pathfinding) noexcept { m_pathfinding = pathfinding; }

  // The passes of one admitted tick, with the tick's scaled step.
  void Tick(FP scaledDeltaTime);

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  Platform::Ecs::JobHandle OnDeterministicUpdate(Platform::Ecs::JobHandle deps) override;

 private:
  void ReadLevelData();
  void SetRvoTarget(Platform::Ecs::Entity unit, const FVector& target, FP speed);
  void DirectionalMove(FP dt);
  void CheckMoveStatus();
  // The chunk's turning records, which the move steps write turning targets to: empty when the
  // unit records are unwired or the chunk's units have none.
  std::span<TurningComponent> TurningsOf(const Platform::Ecs::ArchetypeChunk& chunk,
                                         const Platform::Ecs::ComponentTypeHandle<TurningComponent>& handle) const {
    return m_hooks.UnitRecords ? chunk.GetNativeArray(handle) : std::span<TurningComponent>();
  }

  struct WalkEvent {
    Platform::Ecs::Entity Entity;
    Components::UnitComponent Unit;
    FP Speed;
  };
  struct StandEvent {
    Platform::Ecs::Entity Entity;
    Components::UnitComponent Unit;
  };

  PathfindingSystem* m_pathfinding = nullptr;
  const SharedDataSystem* m_sharedData = nullptr;
  Movement::MovementHooks m_hooks;
  std::shared_ptr<const Data::WaypointsData> m_levelRoutes;  // the level's routes, used when no Route hook is wired
  Platform::Ecs::EntityQuery m_unitQuery;
  // Storage of the tick's lists, kept between ticks.
  std::vector<Movement::DirectionalAdjustment> m_adjustments;
  std::vector<StandEvent> m_stands;
  std::vector<WalkEvent> m_walks;
  // The turning record a move step leaves for a facing, by unit.
  struct FacingTarget {
    FVector Facing;
    FP TurningSpeed;
    friend bool operator==(const FacingTarget&, const FacingTarget&) = default;
  };
  PerUnitMemo<FacingTarget, TurningComponent> m_facingTargets;
};

}  // namespace VORN::Engine::Simulation
