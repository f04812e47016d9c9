/*
 * Bundles borrowed pointers to catalogs, queries and the random stream, and answers lane, navmesh
 * and cliff questions over them with a null check in front of each use. The same answers reach the
 * validator job as hooks built by BlobServices. A process-wide list maps each entity manager to
 * its attached set, so evaluation code can find the set from the manager alone.
 */
#include "Engine/Simulation/Evaluation/EvaluationServices.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"

namespace VORN::Engine::Simulation {

namespace {
// Holds at most one entry per manager, because Attach searches before it adds. Being a
// function-local static, the list is built on first use.
std::vector<std::pair<const Platform::Ecs::EntityManager*, const EvaluationServices*>>& Registry() {
  static std::vector<std::pair<const Platform::Ecs::EntityManager*, const EvaluationServices*>> registry;
  return registry;
}
}  // namespace

EvaluationServices EvaluationServices::FromSharedData(const SharedData& sharedData, Common::FixedPointMath::FRandom* random) {
  EvaluationServices services;
  // Only addresses are taken, so the result must not be used after `sharedData` has released its
  // catalogs.
  services.Validators = sharedData.Catalogs().Validators;
  services.UnitTypes = sharedData.UnitTypeData.get();
  services.Abilities = sharedData.AbilityData.get();
  services.Behaviors = sharedData.BehaviorData.get();
  services.DataUpgrades = sharedData.DataUpgradeData.get();
  services.Waypoints = sharedData.WaypointsData.get();
  services.Expressions = sharedData.ExpressionData.get();
  services.Random = random;
  return services;
}

bool EvaluationServices::IsInLane(FP x, FP z, bool ignoreRallyDisabledLanes) const {
  return Waypoints != nullptr && Waypoints->IsInWaypoint(Common::FixedPointMath::FVector2(x, z), ignoreRallyDisabledLanes);
}

bool EvaluationServices::IsPointOnNavmesh(FVector position) const {
  FVector nearest;
  if (Movement == nullptr || !Movement->PointQuery(position, nearest)) return false;
  // Height is left out of the distance: only the x and z offsets decide.
  const FP dx = nearest.x - position.x, dz = nearest.z - position.z;
  return dx * dx + dz * dz < FP::Epsilon;
}

bool EvaluationServices::IsPointOnCliff(FVector position) const {
  if (Terrain == nullptr) return false;
  const float height = Terrain->GetTerrainHeightAtPoint(position.x.AsFloat(), position.z.AsFloat());
  return FP(height) > FP::Epsilon;
}

Data::BlobWorldServices EvaluationServices::BlobServices() const {
  Data::BlobWorldServices services;
  if (Grid != nullptr) {
    // This hook copies the Grid pointer, while the others capture `this` and read their member
    // again on each call. Which hooks exist is settled here, so a member set later does not fill a
    // hook that was left empty.
    services.GetUnitsInCircle = [grid = Grid](FVector center, FP radius, std::int32_t mode, std::vector<Platform::Ecs::Entity>& out) {
      grid->GetUnitsInCircle(center, radius, static_cast<::vorn::engine::proto::DistanceCheckModes>(mode), out);
    };
  }
  if (Waypoints != nullptr)
    services.IsInWaypoint = [this](FP x, FP z, bool ignoreRallyDisabledLanes) { return IsInLane(x, z, ignoreRallyDisabledLanes); };
  if (Movement != nullptr) services.PointOnNavmesh = [this](FVector position) { return IsPointOnNavmesh(position); };
  if (Terrain != nullptr) services.PointOnCliff = [this](FVector position) { return IsPointOnCliff(position); };
  return services;
}

void EvaluationServices::Attach(const Platform::Ecs::EntityManager& manager, const EvaluationServices* services) {
  auto& registry = Registry();
  const auto found = std::find_if(registry.begin(), registry.end(), [&](const auto& entry) { return entry.first == &manager; });
  // The replaced pointer is not remembered: a later detach leaves the manager without a set, not
  // with the earlier one. Detaching a manager that has no entry does nothing.
  if (found != registry.end()) {
    if (services) {
      found->second = services;
    } else {
      registry.erase(found);
    }
  } else if (services) {
    registry.emplace_back(&manager, services);
  }
}

const EvaluationServices& EvaluationServices::Of(const Platform::Ecs::EntityManager& manager) {
  // All members of this shared set are null, so callers can use the returned reference without
  // testing whether anything was attached.
  static const EvaluationServices empty;
  for (const auto& [attached, services] : Registry()) {
    if (attached == &manager) return *services;
  }
  return empty;
}

}  // namespace VORN::Engine::Simulation
