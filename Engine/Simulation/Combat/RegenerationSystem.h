#pragma once
// Regeneration: health, mana and shield of every unit move at a constant rate per second, each
// after its own delay (restarted by the loss that lowered it). One step per admitted tick.

#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/ArchetypeChunk.h"

namespace VORN::Engine::Simulation {

struct RegenerationJob {
  FP DeltaTime;  // the scaled tick, seconds
  Platform::Ecs::ComponentTypeHandle<Components::UnitHealthComponent> Healths;
  Platform::Ecs::ComponentTypeHandle<Components::UnitManaComponent> Manas;
  Platform::Ecs::ComponentTypeHandle<Components::UnitShieldComponent> Shields;

  void Execute(Components::UnitHealthComponent& health, Components::UnitManaComponent& mana,
               Components::UnitShieldComponent& shield) const noexcept;
  void Execute(const Platform::Ecs::ArchetypeChunk& chunk, int chunkIndex, int firstEntityIndex) const;
};

class RegenerationSystem final : public Bootstrap::DeterministicJobComponentSystemWithInitializer {
 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  Platform::Ecs::JobHandle OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) override;

 private:
  Platform::Ecs::EntityQuery m_units;
  InputSystem* m_clock = nullptr;
};

}  // namespace VORN::Engine::Simulation
