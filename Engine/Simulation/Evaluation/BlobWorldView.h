#pragma once
// The world the validator job reads, over the simulation's world view: components, buffers and
// movement through its lookups, and the services the view does not carry (spatial search, lanes,
// point queries) through the hooks of BlobWorldServices. A hook left empty answers "nothing":
// no units found, no lane, no point.
//
// Holds the view by reference: it lives within one update, like the view itself.

#include <functional>

#include "Engine/Simulation/Evaluation/BlobJobWorld.h"
#include "Engine/Simulation/Evaluation/WorldView.h"

namespace VORN::Engine::Data {

struct BlobWorldServices {
  using FP = Common::FixedPointMath::FP;
  using FVector = Common::FixedPointMath::FVector;
  using Entity = Platform::Ecs::Entity;

  std::function<void(FVector center, FP radius, std::int32_t distanceCheckMode, std::vector<Entity>& out)> GetUnitsInCircle;
  std::function<bool(FP x, FP z, bool ignoreRallyDisabledLanes)> IsInWaypoint;
  std::function<bool(FVector position)> PointOnNavmesh;
  std::function<bool(FVector position)> PointOnCliff;
};

class BlobWorldView final : public BlobJobWorld {
 public:
  BlobWorldView(const Simulation::WorldView& view, BlobWorldServices services)
      : m_view(view), m_services(std::move(services)) {}

  const Simulation::Components::UnitComponent* Unit(Entity e) const override { return Find(m_view.UnitData, e); }
  const Simulation::Components::UnitStatsComponent* Stats(Entity e) const override { return Find(m_view.UnitStatsData, e); }
  const Simulation::Components::PositionComponent* Position(Entity e) const override { return Find(m_view.PositionData, e); }
  const Simulation::Components::UnitHealthComponent* Health(Entity e) const override { return Find(m_view.HealthData, e); }
  const Simulation::Components::UnitShieldComponent* Shield(Entity e) const override { return Find(m_view.ShieldData, e); }
  const Simulation::Components::UnitManaComponent* Mana(Entity e) const override { return Find(m_view.ManaData, e); }
  std::optional<FP> UnitCost(Entity e) const override;
  std::optional<FP> RemainingDistance(Entity e) const override;
  std::optional<BehaviorState> Behavior(Entity e) const override;
  std::optional<bool> IsMoving(Entity e) const override;
  std::optional<AbilityState> Ability(Entity e, std::int32_t abilityId) const override;
  std::optional<PassiveBehaviorState> PassiveBehavior(Entity e, std::int32_t behaviorId) const override;
  std::optional<std::int32_t> TagCount(Entity e, std::int32_t tagId, std::int32_t effectTreeId) const override;
  bool Children(Entity e, std::vector<Entity>& out) const override;
  void GetUnitsInCircle(FVector center, FP radius, std::int32_t distanceCheckMode, std::vector<Entity>& out) const override;
  bool IsInWaypoint(FP x, FP z, bool ignoreRallyDisabledLanes) const override;
  bool PointOnNavmesh(FVector position) const override;
  bool PointOnCliff(FVector position) const override;

 private:
  template <class T>
  static const T* Find(const Platform::Ecs::ComponentLookup<T>& lookup, Entity e) {
    return lookup.HasComponent(e) ? &lookup[e] : nullptr;
  }

  const Simulation::WorldView& m_view;
  BlobWorldServices m_services;
};

}  // namespace VORN::Engine::Data
