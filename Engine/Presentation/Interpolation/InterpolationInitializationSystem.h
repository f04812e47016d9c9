#pragma once
// InterpolationInitializationSystem: the simulation-side half of interpolation between ticks.
// On every admitted tick, after the action drain and the upgrades and before behaviour and
// movement, it lists the entities (with PositionComponent, RotationComponent and
// InterpolationInitializationData) that are new since the last tick or were placed outright,
// with their position and rotation at that moment. The list is rebuilt at the start of every
// tick and stays unchanged until the next one, so every rendered frame in between sees the same
// entries; its order is the query's chunk order (the history of creations and destructions).
//
// It fills its slot of the simulation group only where the level host installs it (`vorn
// play`); headless games keep the placeholder. What it writes of the simulation is the
// unhashed InterpolationInitializationData::Initialized flag, which nothing in the simulation
// reads, so a hosted game ends in the same hashed state as a headless one. It leaves
// PositionComponent::Teleport as the simulation set it (the flag is part of the determinism
// checkpoint): an entity whose flag stays 1 is listed again on every tick, which the
// presentation turns into the same blend it would make without the entry.

#include <span>
#include <vector>

#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Simulation/World/SlotPlaceholders.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Presentation {

class InterpolationInitializationSystem : public Simulation::InterpolationInitializationSystem {
 public:
  // The entries of the latest tick, in query order; empty before the first tick.
  std::span<const LastFramePositionAndRotation> LastFramePositionAndRotations() const noexcept {
    return m_lastFramePositionAndRotations;
  }
  // The input clock of the simulation world (null before the world initialised the system).
  Simulation::InputSystem* Input() const noexcept { return m_inputSystem; }

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  Platform::Ecs::JobHandle OnDeterministicUpdate(Platform::Ecs::JobHandle deps) override;

 private:
  Platform::Ecs::EntityQuery m_entities;  // position, rotation and the start flag
  std::vector<LastFramePositionAndRotation> m_lastFramePositionAndRotations;
};

}  // namespace VORN::Engine::Presentation
