#include "Engine/Simulation/Evaluation/EvaluationServices.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"

namespace VORN::Engine::Simulation {

namespace {
std::vector<std::pair<const Platform::Ecs::EntityManager*, const EvaluationServices*>>& Registry() {
  static std::vector<std::pair<const Platform::Ecs::EntityManager*, const EvaluationServices*>> registry;
  return registry;
}
}  // namespace

EvaluationServices EvaluationServices::FromSharedData(const SharedData& sharedData, Common::FixedPointMath::FRandom* random) {
  EvaluationServices services;
  services.Validators = sharedData.Catalogs().Validators;
  services.UnitTypes = sharedData.UnitTypeData.get();
  services.Abilities = sharedData.AbilityData.get();
  services.Behaviors = sharedData.BehaviorData.get();
  services.DataUpgrades = sharedData.DataUpgradeData.get();
  services.Waypoints = sharedData.WaypointsData.get();
  services.Random = random;
  return services;
}

void EvaluationServices::Attach(const Platform::Ecs::EntityManager& manager, const EvaluationServices* services) {
  auto& registry = Registry();
  const auto found = std::find_if(registry.begin(), registry.end(), [&](const auto& entry) { return entry.first == &manager; });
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
  static const EvaluationServices empty;
  for (const auto& [attached, services] : Registry()) {
    if (attached == &manager) return *services;
  }
  return empty;
}

}  // namespace VORN::Engine::Simulation
