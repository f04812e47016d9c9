#pragma once
// The services an area search asks of the rest of the simulation, answered from the world
// itself: the unit filters, the world view for the sort keys, the effect roles' points, and the
// formulas and validators of the level; what a search shows goes to the world's actor system.

#include "Engine/Simulation/Grid/AreaSearch.h"
#include "platform/ecs/System.h"

namespace VORN::Engine::Simulation {

class ActorSystem;

class WorldAreaSearchServices final : public AreaSearchServices {
 public:
  // `system` takes the world view the sort keys are read through; both must outlive this.
  WorldAreaSearchServices(Platform::Ecs::EntityManager& manager, const Platform::Ecs::ComponentSystemBase& system)
      : m_manager(manager), m_system(system) {}

  bool Includes(const ::vorn::engine::proto::SearchFilter& filter, const Components::UnitComponent& self,
                const Components::UnitComponent& target, const Components::UnitStatsComponent& targetStats) const override;
  void Shuffle(std::vector<Entity>& list, Common::FixedPointMath::FRandom& random) const override;
  void Sort(const ::vorn::engine::proto::SearchFilter& filter, std::vector<Entity>& list, FVector center,
            FVector effectSourcePosition) const override;
  bool GetEffectPosition(::vorn::engine::proto::EffectTarget::Type type, const EffectCaster& caster, const EffectSource& source,
                         const Target& target, FVector& position) const override;
  FP Accumulate(const Expressions& expressions, const AreaSearchContext& context) const override;
  // A name the level's validator catalog lacks fails (the catalog logs it).
  bool ValidateAll(const Names& validators, const AreaSearchContext& context, Entity unitTarget) const override;

  // The ActionCreate events of a search; null (the default): shown nowhere.
  void SetActors(ActorSystem* actors) noexcept { m_actors = actors; }
  void EnqueueAreaSearchActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch, const Target& target,
                                    FP radius, FVector facing) const override;
  void EnqueueActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& source, const Target& target,
                          FVector facing) const override;

 private:
  Platform::Ecs::EntityManager& m_manager;
  const Platform::Ecs::ComponentSystemBase& m_system;
  ActorSystem* m_actors = nullptr;
};

}  // namespace VORN::Engine::Simulation
