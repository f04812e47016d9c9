/*
 * Works out each rendered frame what lies under the pointer: a ground point, the actors hit by the
 * selection ray and the preferred unit among them. The update first measures the model actors of
 * every unit and remembers their bounds, then casts the ray using those bounds, and last compares
 * the simulation records of the units that were hit. The bounds, hit queues and record copies are
 * members reused from frame to frame, so each pass relies on the earlier ones having refreshed
 * them in this frame.
 */
#include "Engine/Host/Targeting/SelectTargetSystem.h"

#include <algorithm>
#include <utility>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Targeting/SelectionSystem.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "math/FixedMathVivideExtensions.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation::LocalPlayer {

namespace Ecs = Platform::Ecs;
using Common::FixedPointMath::FixedMathVivideExtensions;
using Presentation::ActorComponent;
using Presentation::InterpolatedPosition;
using Presentation::ModelActorComponent;
using Presentation::ModelActorStateComponent;
using Presentation::UnitActorBufferElement;
using Presentation::UnitSelectionComponent;

SelectTargetSystem::SelectTargetSystem(StatusSource status) : m_status(std::move(status)) {}

void SelectTargetSystem::OnCreate() {
  Simulation::SelectTargetSystem::OnCreate();
  m_actors = GetEntityQuery({Ecs::ComponentType::ReadOnly<ActorComponent>(), Ecs::ComponentType::ReadOnly<ModelActorComponent>(),
                             Ecs::ComponentType::ReadOnly<ModelActorStateComponent>()});
  // Write access is needed because the unit pass stores the selection column and compacts the
  // actor buffer.
  m_units = GetEntityQuery({Ecs::ComponentType::ReadOnly<InterpolatedPosition>(), Ecs::ComponentType::ReadWrite<UnitSelectionComponent>(),
                            Ecs::ComponentType::ReadWrite<UnitActorBufferElement>()});
}

void SelectTargetSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
}

// The pointer belongs to the world's system, so it is dropped here; the update checks for null and
// then works without shared data.
void SelectTargetSystem::CleanupCrossReferences() { m_sharedDataSystem = nullptr; }

// Intersects the ray with the plane y = 0. From (0, 10, 0) straight down, t is 10 and the point is
// the origin. On a miss, point is left unwritten.
bool SelectTargetSystem::PickGround(const FVector& rayStart, const FVector& rayDirection, FVector& point) {
  static const FVector4 ground(FP::Zero, FP::One, FP::Zero, FP::Zero);
  FP t;
  if (!SelectionSystem::RayPlane(rayStart, rayDirection, ground, GroundPickEpsilon, t)) return false;
  point = rayStart + rayDirection * t;
  return true;
}

void SelectTargetSystem::OnPresentationUpdate() {
  // This must run before HitAllActors, which reuses the bounds stamped here. It also runs without
  // a selection status, since the units' columns are refreshed regardless of the pointer.
  UpdateUnitSelection();
  const SelectionStatus* status = m_status ? m_status() : nullptr;
  // Emptied before the status check, so that without a status no hit of the last frame can be
  // chosen again.
  m_hitQueue.clear();
  m_hitActorQueue.clear();
  if (status == nullptr) {
    m_targetPositionValid = false;
  } else {
    FVector point;
    m_targetPositionValid = PickGround(status->SelectionRayStart, status->SelectionRayDirection, point);
    // After a miss the last good position stays in place, and only m_targetPositionValid tells
    // that it is out of date.
    if (m_targetPositionValid) m_targetPosition = point;
    // Actors are tested even when the ray misses the ground.
    HitAllActors(status->SelectionRayStart, status->SelectionRayDirection);
  }
  ChooseTargetEntity();
  const Simulation::SharedData* shared = m_sharedDataSystem != nullptr ? m_sharedDataSystem->SharedData().get() : nullptr;
  const Data::ActorData* catalog = shared != nullptr ? shared->ActorData.get() : nullptr;
  if (catalog == nullptr) {
    // Without a catalog the hits cannot be resolved, so the list is emptied rather than left with
    // the last frame's actors.
    HitActors.clear();
    return;
  }
  TargetPicking::CollectHitActors(m_hitActorQueue, [catalog](std::int32_t id) -> const Data::ActorInfo* { return catalog->GetActorInfo(id); },
                                  HitActors);
}

// Goes through every unit twin, drops vanished actors from its buffer, and gathers the bounds of
// the remaining model actors into one column with a centre and a top.
void SelectTargetSystem::UpdateUnitSelection() {
  Ecs::EntityManager& manager = EntityManager();
  const auto positions = GetComponentTypeHandle<InterpolatedPosition>(true);
  const auto columns = GetComponentTypeHandle<UnitSelectionComponent>(false);
  const auto buffers = GetBufferTypeHandle<UnitActorBufferElement>(false);
  // An entry of m_knownBounds is current only if it carries this number, so raising it outdates
  // all old entries without touching them. After a wrap, stamps from long ago could match again,
  // hence the reset to 0 and the restart at 1.
  if (++m_boundFrame == 0) {  // wrapped: no entry may look current
    for (KnownBound& known : m_knownBounds) known.Frame = 0;
    m_boundFrame = 1;
  }
  for (const Ecs::ArchetypeChunk& chunk : m_units.Chunks()) {
    const auto position = chunk.GetNativeArray(positions);
    const auto column = chunk.GetNativeArray(columns);
    auto actorBuffers = chunk.GetBufferAccessor(buffers);
    for (std::size_t i = 0; i < position.size(); ++i) {
      auto buffer = actorBuffers[static_cast<std::int32_t>(i)];
      // The column starts from the unit's interpolated position, so a unit with no model actors
      // still gets its values written below.
      TargetPicking::UnitColumn unitColumn(position[i].Value);
      // Counts the entries kept and is also the next write position. For the buffer A, gone, C,
      // entry C moves to index 1 and the length becomes 2.
      std::int32_t kept = 0;
      for (std::int32_t j = 0; j < buffer.Length(); ++j) {
        const Ecs::Entity actor = buffer[j].Actor;
        // An entity that is gone has no component either.
        if (!manager.HasComponent<ActorComponent>(actor)) continue;  // gone: compacted away
        if (kept != j) buffer.Set(kept, buffer[j]);
        ++kept;
        // An actor without a model stays in the buffer but adds nothing to the column.
        if (!manager.HasComponent<ModelActorComponent>(actor) || !manager.HasComponent<ModelActorStateComponent>(actor)) continue;
        // Read in place: the model records are large, and nothing here changes the world's
        // structure (the buffer's compaction moves no entity).
        const SelectionBound bound = TargetPicking::GetBound(manager.RefComponentData<ActorComponent>(actor),
                                                             manager.RefComponentData<ModelActorComponent>(actor),
                                                             manager.RefComponentData<ModelActorStateComponent>(actor));
        unitColumn.Add(bound);
        const auto index = static_cast<std::size_t>(actor.Index);
        // Growth at least doubles the size, so rising indices do not resize each time: at size
        // 100, index 100 gives 200 entries, while index 500 gives 501.
        if (index >= m_knownBounds.size()) m_knownBounds.resize(std::max<std::size_t>(index + 1, 2 * m_knownBounds.size()));
        // The version is stored because an entity index can be reused by a later entity.
        m_knownBounds[index] = {bound, actor.Version, m_boundFrame};
      }
      if (kept != buffer.Length()) buffer.Resize(kept);
      column[i].Center = FixedMathVivideExtensions::ToVector(unitColumn.Center);
      column[i].Top = unitColumn.Top.AsFloat();
    }
  }
}

// Tests the actors chunk by chunk and adds to the two hit queues, which the caller must have
// cleared.
void SelectTargetSystem::HitAllActors(const FVector& rayStart, const FVector& rayDirection) {
  const auto actors = GetComponentTypeHandle<ActorComponent>(true);
  const auto models = GetComponentTypeHandle<ModelActorComponent>(true);
  const auto states = GetComponentTypeHandle<ModelActorStateComponent>(true);
  for (const Ecs::ArchetypeChunk& chunk : m_actors.Chunks()) {
    const auto actor = chunk.GetNativeArray(actors);
    const auto model = chunk.GetNativeArray(models);
    const auto state = chunk.GetNativeArray(states);
    const std::span<const Ecs::Entity> entities = chunk.GetNativeArray(Ecs::EntityTypeHandle{});
    // Runs parallel to the chunk's rows and points into m_knownBounds, so that vector must not be
    // resized during this pass.
    m_chunkBounds.resize(entities.size());
    for (std::size_t i = 0; i < entities.size(); ++i) {
      const Ecs::Entity entity = entities[i];
      const auto index = static_cast<std::size_t>(entity.Index);
      const KnownBound* known = index < m_knownBounds.size() ? &m_knownBounds[index] : nullptr;
      // Null marks an actor that the unit pass did not measure in this frame, or whose index now
      // belongs to another entity.
      m_chunkBounds[i] = known != nullptr && known->Frame == m_boundFrame && known->Version == entity.Version ? &known->Bound : nullptr;
    }
    TargetPicking::HitActors(rayStart, rayDirection, std::span<const ActorComponent>(actor.data(), actor.size()),
                             std::span<const ModelActorComponent>(model.data(), model.size()),
                             std::span<const ModelActorStateComponent>(state.data(), state.size()),
                             std::span<const SelectionBound* const>(m_chunkBounds.data(), m_chunkBounds.size()), m_hitQueue,
                             m_hitActorQueue);
  }
}

// Lets the preference rules pick one unit from the hit queue, reading the records from the
// simulation's entity manager, not the presentation one. Without shared data the player id is 0.
void SelectTargetSystem::ChooseTargetEntity() {
  const Simulation::SharedData* shared = m_sharedDataSystem != nullptr ? m_sharedDataSystem->SharedData().get() : nullptr;
  const std::int32_t playerId = shared != nullptr ? shared->CurrentPlayerId : 0;
  const Ecs::EntityManager& simulation = SimulationEntityManager();
  // Sized once before the choice, because the candidates hold pointers into this vector and a
  // resize in between would leave them dangling.
  m_hitRecords.resize(m_hitQueue.size());
  m_targetEntity = TargetPicking::ChooseTarget(playerId, m_hitQueue, [&](Ecs::Entity unit, std::size_t index, PreferenceCandidate& out) {
    // A hit unit may no longer exist in the simulation or may lack a record; it is turned down
    // before anything is read.
    if (!simulation.Exists(unit) || !simulation.HasComponent<Components::UnitComponent>(unit) ||
        !simulation.HasComponent<Components::UnitStatsComponent>(unit))
      return false;
    UnitRecords& records = m_hitRecords[index];
    records.Unit = simulation.GetComponentData<Components::UnitComponent>(unit);
    records.Stats = simulation.GetComponentData<Components::UnitStatsComponent>(unit);
    // The slots are reused, so Behavior may still hold an earlier unit's data; this flag decides
    // whether the candidate gets its address or null.
    records.HasBehavior = simulation.HasComponent<TdBehaviorComponent>(unit);
    if (records.HasBehavior) records.Behavior = simulation.GetComponentData<TdBehaviorComponent>(unit);
    out = {&records.Unit, &records.Stats, records.HasBehavior ? &records.Behavior : nullptr, FP::Zero};
    return true;
  });
}

}  // namespace VORN::Engine::Simulation::LocalPlayer
