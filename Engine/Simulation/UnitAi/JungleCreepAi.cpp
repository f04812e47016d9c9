#include "Engine/Simulation/UnitAi/JungleCreepAi.h"

#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "math/FRandom.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation::UnitAi {

namespace {

using Common::FixedPointMath::FRandom;
using Common::FixedPointMath::FVector2;
using Movement::PathfindingWayPoints;
using Movement::WaypointsMoveState;

constexpr std::int32_t LaneSpotTries = 10;

FVector Ground(FVector v) noexcept { return FVector(v.x, FP::Zero, v.z); }
FVector Flat(FVector2 v) noexcept { return FVector(v.x, FP::Zero, v.y); }

// A random point of the disc of radius `radius` around `center`, moved to the nearest walkable
// point; false when there is none (or nothing to ask).
bool RandomWalkablePointInDisc(const Environment& env, FVector center, FP radius, FVector& result) {
  if (env.SharedRandom == nullptr || env.Pathfinding == nullptr) return false;
  FRandom& random = *env.SharedRandom;
  const FP x = random.Next(-radius, radius);
  const FP z = random.Next(-radius, radius);
  const FVector offset = FVector::ClampMagnitude(FVector(x, FP::Zero, z), radius);
  FVector walkable;
  if (!env.Pathfinding->PointQuery(center + offset, walkable)) return false;
  result = walkable;
  return true;
}

// The unit's foot point on the line of the lane segment it walks (its ground position without
// lane progress, or when the lane record does not hold the node).
FVector LaneFootPoint(const Environment& env, const WorldView& view, Entity unit) {
  const FVector base = Ground(view.PositionData[unit].Value);
  if (env.Movement == nullptr || !view.WaypointsData.HasComponent(unit)) return base;
  const Movement::WaypointsMoveComponent& lane = view.WaypointsData[unit];
  if (lane.WaypointsMoveState == WaypointsMoveState::Finished || lane.WaypointsNodeIndex <= 0) return base;
  const Data::Waypoints* route = env.Movement->Route(lane.WaypointsId);
  const auto node = static_cast<std::size_t>(lane.WaypointsNodeIndex - 1);
  if (route == nullptr || !route->RouteLeftEdge || !route->RouteRightEdge || node >= route->RouteLeftEdge->size() ||
      node >= route->RouteRightEdge->size() || node >= route->Orientations.size()) {
    return base;
  }
  const FVector lanePoint = Flat(Data::CalculateWaypointLerpPosition(*route, lane.WaypointsNodeIndex - 1, lane.Dispersal));
  const FVector orientation = Flat(route->Orientations[node]);
  return lanePoint + FVector::Project(base - lanePoint, orientation);
}

}  // namespace

void JungleCreepAi::ToJungleCreep(const Environment&, const ContextData&, TdBehaviorComponent&, Entity, FVector, bool) {}
void JungleCreepAi::JungleCreepAttack(const Environment&, ContextData&, Entity, TdBehaviorComponent&) {}
void JungleCreepAi::UpdateJungleCreep(const Environment&, ContextData&, Entity, TdBehaviorComponent&) {}
void JungleCreepAi::UpdateWander(const Environment&, ContextData&, Entity, TdBehaviorComponent&) {}
void JungleCreepAi::UpdateWander(const Environment&, ContextData&, Entity, WanderBehavior&) {}

bool JungleCreepAi::FindRandomWalkableLocation(const Environment& env, ContextData&, TdBehaviorComponent& behavior, Entity) {
  return RandomWalkablePointInDisc(env, behavior.DefenseAreaCenter, behavior.DefenseRadius, behavior.TargetPosition);
}

bool JungleCreepAi::FindRandomWalkableLocation(const Environment& env, ContextData&, WanderBehavior& behavior, Entity) {
  return RandomWalkablePointInDisc(env, behavior.WanderCenter, behavior.WanderRadius, behavior.TargetPosition);
}

bool JungleCreepAi::FindRandomWalkableLocation(const Environment& env, ContextData& context, Entity unit, FVector& position) {
  const WorldView& view = context.View();
  const FVector base = LaneFootPoint(env, view, unit);
  position = base;
  if (env.SharedRandom == nullptr || env.Pathfinding == nullptr) return false;
  FRandom& random = *env.SharedRandom;
  const FP half = FP::Half;
  // The path query fills the unit's corner list, as a walk there would.
  const bool hasCorners = env.Manager != nullptr && env.Manager->HasComponent<PathfindingWayPoints>(unit);
  std::vector<FVector> corners;
  for (std::int32_t i = 0; i < LaneSpotTries; ++i) {
    const FP x = random.Next(-half, half);
    const FP z = random.Next(-half, half);
    const FVector candidate = base + FVector(x, FP::Zero, z);
    const bool walkable = hasCorners ? env.Pathfinding->PathQuery(candidate, candidate, env.Manager->GetBuffer<PathfindingWayPoints>(unit))
                                     : env.Pathfinding->PathQuery(candidate, candidate, corners);
    if (!walkable) continue;
    const FP height = view.MovementData.HasComponent(unit) ? view.MovementData[unit].Height : FP::Zero;
    position = candidate + FVector(FP::Zero, height, FP::Zero);
    return true;
  }
  return false;
}

}  // namespace VORN::Engine::Simulation::UnitAi
