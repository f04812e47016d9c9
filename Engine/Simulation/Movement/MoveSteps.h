#pragma once
// The per-unit steps of the movement passes, as plain functions over a unit's records, so that
// the systems only pick the units and the records while every rule lives here once.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "math/FQuaternion.h"

namespace VORN::Engine::Simulation::Movement {

using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector2;
using Components::PositionComponent;
using Components::UnitStatsComponent;

// The lane length from node `startIndex` to the route's end at `dispersal`; 0 from the
// next-to-last node on. A negative start counts from node 0.
FP CalculateRouteLength(FP dispersal, std::int32_t startIndex, const Data::Waypoints& route);

// The lane step: chooses the lane node the unit walks to and keeps its lane record.
void UpdateWaypoints(const Data::Waypoints& route, FP dt, const PositionComponent& position,
                     const UnitStatsComponent& stats, MovementComponent& movement, WaypointsMoveComponent& lane);

// The path step: advances through the path corners.
void UpdatePathfindingMove(const PositionComponent& position, const UnitStatsComponent& stats, MovementComponent& movement,
                           PathfindingStateComponent& path, std::span<const PathfindingWayPoints> corners);

// The move step: moves the unit toward the avoidance proposal, at most to its target, and ends
// point and path moves. `facing` receives the direction the unit faces after the step (flat, of
// unit length in single precision), when it has one; the unit's rotation is
// FQuaternion::LookRotation(*facing).
void MoveWithLocalAvoidance(std::span<const PathfindingWayPoints> corners, PositionComponent& position,
                            const UnitStatsComponent& stats, MovementComponent& movement, std::optional<FVector>& facing,
                            PathfindingStateComponent& path, float deltaTime, const RvoComponent& avoidance);

// Gives the avoidance simulation the unit's current move target and speeds.
void SyncAvoidanceTarget(const MovementComponent& movement, RvoComponent& avoidance);

// What the avoidance rules need of a unit's behaviour record.
enum class AvoidanceRole : std::uint8_t { Other, TowerTroop, Tower, Hero };
struct AvoidanceBehavior {
  bool Enabled = false;
  AvoidanceRole Role = AvoidanceRole::Other;
  bool MovingToLocation = false;  // the hero's behaviour state is MoveToLocation
  bool Polymorph = false;
};

// The avoidance property rules of one unit for this tick. `facingTurnTarget` is whether the
// unit is within the move angle of its turning target.
void UpdateRvoProperties(const UnitStatsComponent& stats, const Components::UnitComponent& unit,
                         const PositionComponent& position, const WaypointsMoveComponent& lane,
                         const AvoidanceBehavior& behavior, bool facingTurnTarget, float deltaTime,
                         MovementComponent& movement, RvoComponent& avoidance);

// One directional unit's proposed position for this tick.
struct DirectionalAdjustment {
  FVector Position;
  UnitStatsComponent UnitStats;
};

// The step pass of a directional unit: its proposal (none when it cannot move).
std::optional<DirectionalAdjustment> DirectionalStep(FP dt, const PositionComponent& position, const UnitStatsComponent& stats,
                                                     MovementComponent& movement, std::optional<FQuaternion>& targetRotation);
// Pushes every proposal out of a non-directional unit it overlaps.
void SeparateFrom(const PositionComponent& position, const UnitStatsComponent& stats, std::span<DirectionalAdjustment> adjustments);
// The apply pass: the unit takes its proposal and the directional move ends.
void ApplyDirectional(const DirectionalAdjustment& adjustment, PositionComponent& position, MovementComponent& movement);

enum class MoveStatusChange : std::uint8_t { None, Stand, Walk };
// The status check: what the presentation must hear, and the remembered state updated.
MoveStatusChange CheckMoveStatus(MovementComponent& movement);

}  // namespace VORN::Engine::Simulation::Movement
