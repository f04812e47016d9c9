/*
 * Walks the query's chunks once per tick and copies out each entity that is not yet flagged or
 * whose Teleport is non-zero, setting its flag on the way. OnCreate has to build the query before
 * the first update. The resulting list is the only thing readers see, and both cross-reference
 * hooks empty it, so entries don't outlive the setup they were taken in.
 */
#include "Engine/Presentation/Interpolation/InterpolationInitializationSystem.h"

#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "platform/ecs/ArchetypeChunk.h"

namespace VORN::Engine::Presentation {

namespace Ecs = Platform::Ecs;
using Simulation::InterpolationInitializationData;
using Simulation::Components::PositionComponent;
using Simulation::Components::RotationComponent;

void InterpolationInitializationSystem::OnCreate() {
  Simulation::InterpolationInitializationSystem::OnCreate();
  m_entities = GetEntityQuery({Ecs::ComponentType::ReadOnly<PositionComponent>(), Ecs::ComponentType::ReadOnly<RotationComponent>(),
                               Ecs::ComponentType::ReadWrite<InterpolationInitializationData>()});
}

void InterpolationInitializationSystem::InitializeCrossReferences(Simulation::Bootstrap::GameWorld&) {
  m_lastFramePositionAndRotations.clear();
}

void InterpolationInitializationSystem::CleanupCrossReferences() {
  m_lastFramePositionAndRotations.clear();
  // Clearing alone would keep the capacity, which the per-tick clear relies on for reuse; here the
  // memory is offered back too.
  m_lastFramePositionAndRotations.shrink_to_fit();
}

Ecs::JobHandle InterpolationInitializationSystem::OnDeterministicUpdate(Ecs::JobHandle deps) {
  // The loop below touches component arrays directly on this thread, so jobs that may still be
  // writing them have to finish first.
  deps.Complete();
  m_lastFramePositionAndRotations.clear();
  const Ecs::EntityTypeHandle entityHandle = GetEntityTypeHandle();
  const auto positions = GetComponentTypeHandle<PositionComponent>(true);
  const auto rotations = GetComponentTypeHandle<RotationComponent>(true);
  const auto flags = GetComponentTypeHandle<InterpolationInitializationData>(false);
  for (const Ecs::ArchetypeChunk& chunk : m_entities.Chunks()) {
    const std::span<const Ecs::Entity> entities = chunk.GetNativeArray(entityHandle);
    const std::span<PositionComponent> position = chunk.GetNativeArray(positions);
    const std::span<RotationComponent> rotation = chunk.GetNativeArray(rotations);
    const std::span<InterpolationInitializationData> flag = chunk.GetNativeArray(flags);
    for (std::size_t i = 0; i < entities.size(); ++i) {
      // With Initialized true, Teleport 0 skips the entity and Teleport 1 lists it again.
      if (flag[i].Initialized && position[i].Teleport == 0) continue;
      flag[i].Initialized = true;
      m_lastFramePositionAndRotations.push_back({entities[i], position[i].Value, rotation[i].Value()});
    }
  }
  return {};
}

}  // namespace VORN::Engine::Presentation
