#pragma once
// The unit layout of the AI benchmarks: n units in clusters of ten, the clusters 30 apart on a
// square grid, each unit of a cluster on its own slot (two rows of five, one apart). A unit
// gets the records every search reads (unit, stats, position); the benchmark adds the rest.

#include <cmath>
#include <cstdint>

#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Bench {

class ClusterUnits {
 public:
  using Entity = Platform::Ecs::Entity;
  using FP = Engine::Common::FixedPointMath::FP;
  using FVector = Engine::Common::FixedPointMath::FVector;

  explicit ClusterUnits(int count) : m_side(static_cast<int>(std::sqrt(static_cast<double>((count + 9) / 10))) + 1) {}

  // Unit i: alive, radius 0.5, on player and team `team`, at its slot.
  Entity Create(Engine::Simulation::ActionSystem& actions, Platform::Ecs::EntityManager& manager, int i, std::int32_t team) const {
    namespace Components = Engine::Simulation::Components;
    const Entity e = actions.CreateEntityAndInvalidateCachedWorldView(actions.UnitArchetype());
    Components::UnitComponent unit;
    unit.PlayerId = unit.TeamId = team;
    manager.SetComponentData(e, unit);
    Components::UnitStatsComponent stats;
    stats.EntityState = Components::EntityState::Normal;
    stats.OriginalRadius = FP::Half;
    manager.SetComponentData(e, stats);
    const int slot = Slot(i);
    manager.SetComponentData(e, Components::PositionComponent(Origin(i) + FVector(FP(slot / 2), FP::Zero, FP(slot % 2))));
    return e;
  }
  // The corner of unit i's cluster, and its slot in the cluster.
  FVector Origin(int i) const {
    const int cluster = i / 10;
    return FVector(FP(30 * (cluster % m_side)), FP::Zero, FP(30 * (cluster / m_side)));
  }
  static int Slot(int i) noexcept { return i % 10; }

 private:
  int m_side;
};

}  // namespace VORN::Bench
