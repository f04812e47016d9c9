/*
 * Runs one pipeline per rendered frame: read the input clock and frame timing, advance the
 * presentation clock, then create, remove and blend twins. Each twin carries two timed samples; a
 * new tick shifts the newer into the older, and the frames until the next tick only move the blend
 * between them. The lookup map, the index table and the spill count describe the same set of
 * twins, so they are changed only through AddTwin and EraseTwin. InitializeCrossReferences must
 * supply the input system before an update does anything.
 */
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"

#include <algorithm>
#include <utility>

#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "platform/ecs/ArchetypeChunk.h"

namespace VORN::Engine::Presentation {

namespace Ecs = Platform::Ecs;
using Simulation::Components::PositionComponent;
using Simulation::Components::RotationComponent;

InterpolationSystem::InterpolationSystem(std::function<FrameTiming()> frameTiming) : m_frameTiming(std::move(frameTiming)) {
  m_simulationEntityToInterpolated.reserve(4);
}

void InterpolationSystem::OnCreate() {
  Simulation::InterpolationSystem::OnCreate();
  m_interpolatedEntityArchetype = EntityManager().CreateArchetype(
      {Ecs::ComponentType::ReadWrite<InterpolatedEntity>(), Ecs::ComponentType::ReadWrite<InterpolatedPosition>(),
       Ecs::ComponentType::ReadWrite<InterpolatedRotation>(), Ecs::ComponentType::ReadWrite<UnitSelectionComponent>(),
       Ecs::ComponentType::ReadWrite<UiStateComponent>(), Ecs::ComponentType::ReadWrite<UnitActorBufferElement>(),
       Ecs::ComponentType::ReadWrite<SelectStateComponent>()});
  m_twins = GetEntityQuery({Ecs::ComponentType::ReadOnly<InterpolatedEntity>(), Ecs::ComponentType::ReadWrite<InterpolatedPosition>(),
                            Ecs::ComponentType::ReadWrite<InterpolatedRotation>()});
}

void InterpolationSystem::InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) {
  m_inputSystem = world.GetExistingSimulationSystem<Simulation::InputSystem>();
  // The cast gives null when the slot holds another implementation; updates then advance the clock
  // and stop there.
  m_interpolationInitializationSystem = dynamic_cast<InterpolationInitializationSystem*>(
      world.GetExistingSimulationSystem<Simulation::InterpolationInitializationSystem>());
}

void InterpolationSystem::CleanupCrossReferences() {
  // Only the borrowed pointers are dropped. The twins, their map and the clock stay, and the null
  // input system makes later updates return at once.
  m_inputSystem = nullptr;
  m_interpolationInitializationSystem = nullptr;
}

void InterpolationSystem::OnPresentationUpdate() {
  if (m_inputSystem == nullptr || m_inputSystem->FrameCount() == 0) return;
  const FrameTiming timing = m_frameTiming ? m_frameTiming() : FrameTiming{};
  ClockInputs inputs;
  inputs.SimulationGameTime = m_inputSystem->GameTime().AsFloat();
  inputs.SimulationScaledGameTime = m_inputSystem->ScaledGameTime().AsFloat();
  inputs.VivideTime = m_inputSystem->VivideTime();
  inputs.NextDeltaTime = m_inputSystem->NextDeltaTime();
  inputs.AnimationTimeScale = m_inputSystem->AnimationTimeScale();
  inputs.SpeedFactor = m_inputSystem->SpeedFactor();
  inputs.Now = timing.Now;
  inputs.FrameDuration = timing.FrameDuration;
  // The clock moves before any twin is touched because InterpolateTwins blends at the new
  // m_clock.GameTime.
  AdvancePresentationClock(m_clock, inputs);

  // Without the real snapshot system (a world whose host filled only this slot) there is
  // nothing to mirror.
  if (m_interpolationInitializationSystem == nullptr) return;
  // Creation precedes removal, so a twin made for an entity that was destroyed later in the same
  // tick is taken away again before blending. It also means a reused index can briefly have two
  // twins, which AddTwin allows for.
  CreateOrResetTwins();
  RemoveOrphanedTwins();
  InterpolateTwins(inputs.SimulationGameTime);
}

void InterpolationSystem::CreateOrResetTwins() {
  Ecs::EntityManager& manager = EntityManager();
  // The snapshot was taken before this tick's movement, so its sample is dated one tick back. With
  // game time 5.0 and a tick of 0.1 it gets 4.9; InterpolateTwins then sees 5.0 > 4.9 and adds the
  // current state as the newer sample.
  const float previousTick = (m_inputSystem->GameTime() - Simulation::InputSystem::TargetFrameTime()).AsFloat();
  for (const LastFramePositionAndRotation& entry : m_interpolationInitializationSystem->LastFramePositionAndRotations()) {
    Entity twin = TwinOf(entry.Entity);
    if (twin.IsNull()) {
      twin = manager.CreateEntity(m_interpolatedEntityArchetype);
      manager.SetComponentData(twin, InterpolatedEntity{entry.Entity});
      AddTwin(entry.Entity, twin);
    }
    // Writing a whole fresh component discards the old samples, so an entity placed elsewhere does
    // not slide over from its former position. Entries repeat on every frame until the next tick,
    // and each time InterpolateTwins rebuilds the pair.
    InterpolatedPosition position;
    position.GameTime2 = previousTick;
    position.Position2 = entry.Position;
    manager.SetComponentData(twin, position);
    InterpolatedRotation rotation;  // Rotation1 and Value all-zero
    rotation.Rotation2 = entry.Rotation;
    manager.SetComponentData(twin, rotation);
  }
}

void InterpolationSystem::RemoveOrphanedTwins() {
  const Ecs::EntityManager& simulation = SimulationEntityManager();
  // Twins are collected first and destroyed after the walk, because destroying entities changes
  // the chunks being iterated.
  m_removalScratch.clear();
  const auto mirrored = GetComponentTypeHandle<InterpolatedEntity>(true);
  for (const Ecs::ArchetypeChunk& chunk : m_twins.Chunks()) {
    for (const InterpolatedEntity& twin : chunk.GetNativeArray(mirrored))
      if (!simulation.Exists(twin.SimulationEntity)) m_removalScratch.push_back(twin.SimulationEntity);
  }
  Ecs::EntityManager& manager = EntityManager();
  for (const Entity gone : m_removalScratch) {
    auto found = m_simulationEntityToInterpolated.find(gone);
    if (found == m_simulationEntityToInterpolated.end()) continue;
    // The twin is read through the iterator before EraseTwin invalidates it.
    manager.DestroyEntity(found->second);
    EraseTwin(found);
  }
}

namespace {
// Indexes from this one on are kept in the map alone, so that a stray large index does not grow
// the table without bound.
constexpr std::uint32_t TwinTableLimit = std::uint32_t{1} << 20;
}  // namespace

void InterpolationSystem::AddTwin(Entity simulationEntity, Entity twin) {
  m_simulationEntityToInterpolated.emplace(simulationEntity, twin);
  const auto at = static_cast<std::uint32_t>(simulationEntity.Index);
  // The unsigned cast turns a negative index into a huge one, which the limit sends to the map
  // alone.
  if (at < TwinTableLimit && !simulationEntity.IsNull()) {
    if (at >= m_twinByIndex.size()) {
      // Doubling keeps growth rare: index 70 in a table of 64 gives max(71, 128, 64) = 128 cells.
      m_twinByIndex.resize(std::max<std::size_t>({std::size_t{at} + 1, m_twinByIndex.size() * 2, 64}));
    }
    TwinCell& cell = m_twinByIndex[at];
    if (cell.Simulation.IsNull()) {
      cell = TwinCell{simulationEntity, twin};
      return;
    }
  }
  // Reached whenever no cell was filled. The entity stays counted here until it is erased, even if
  // its cell becomes free in the meantime.
  ++m_spilledTwins;
}

void InterpolationSystem::EraseTwin(TwinMap::iterator found) {
  // Copied out because the key is destroyed together with the map node.
  const Entity simulationEntity = found->first;
  m_simulationEntityToInterpolated.erase(found);
  const auto at = static_cast<std::uint32_t>(simulationEntity.Index);
  // The comparison includes the version, so erasing a spilled twin leaves a cell held by another
  // version of the index alone and lowers the count instead. This must mirror AddTwin, or TwinOf
  // could skip the map while spilled twins remain.
  if (at < m_twinByIndex.size() && m_twinByIndex[at].Simulation == simulationEntity && !simulationEntity.IsNull()) {
    m_twinByIndex[at] = TwinCell{};
  } else {
    --m_spilledTwins;
  }
}

void InterpolationSystem::InterpolateTwins(float simulationGameTime) {
  const Ecs::EntityManager& simulation = SimulationEntityManager();
  const float presentationGameTime = m_clock.GameTime;
  const auto mirrored = GetComponentTypeHandle<InterpolatedEntity>(true);
  const auto positions = GetComponentTypeHandle<InterpolatedPosition>(false);
  const auto rotations = GetComponentTypeHandle<InterpolatedRotation>(false);
  for (const Ecs::ArchetypeChunk& chunk : m_twins.Chunks()) {
    const std::span<InterpolatedEntity> twins = chunk.GetNativeArray(mirrored);
    const std::span<InterpolatedPosition> position = chunk.GetNativeArray(positions);
    const std::span<InterpolatedRotation> rotation = chunk.GetNativeArray(rotations);
    for (std::size_t i = 0; i < twins.size(); ++i) {
      InterpolatedPosition& p = position[i];
      InterpolatedRotation& r = rotation[i];
      const Entity source = twins[i].SimulationEntity;
      // A tick has run since the newer sample: it becomes the older one. An entity that lost
      // its position or rotation keeps its last samples.
      if (simulationGameTime > p.GameTime2 && simulation.HasComponent<PositionComponent>(source) &&
          simulation.HasComponent<RotationComponent>(source)) {
        // The newer sample has to move down before the lines below overwrite it.
        p.GameTime1 = p.GameTime2;
        p.Position1 = p.Position2;
        r.Rotation1 = r.Rotation2;
        p.GameTime2 = simulationGameTime;
        p.Position2 = simulation.GetComponentData<PositionComponent>(source).Value;
        r.Rotation2 = simulation.GetComponentData<RotationComponent>(source).Value();
      }
      // An older time of 0 or less counts as no older sample. Copying the newer one over it makes
      // both times equal, so BlendSamples shows the newer sample instead of blending from default
      // values.
      if (p.GameTime1 <= 0.0f) {
        p.GameTime1 = p.GameTime2;
        p.Position1 = p.Position2;
        r.Rotation1 = r.Rotation2;
      }
      BlendSamples(p, r, presentationGameTime);
    }
  }
}

}  // namespace VORN::Engine::Presentation
