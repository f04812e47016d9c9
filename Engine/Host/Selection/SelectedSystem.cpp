/*
 * Finds the current player's selected units each frame and tells parent units when one of their
 * children gains or loses selection. Selection is read from the simulation world, while the last
 * state seen is kept on each unit's presentation twin; comparing the two reveals a change. The
 * loop only gathers units and notices, and the list and the actor events go out after it.
 */
#include "Engine/Host/Selection/SelectedSystem.h"

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation::LocalPlayer {

namespace Ecs = Platform::Ecs;
using Presentation::InterpolatedEntity;
using Presentation::SelectStateComponent;

void SelectedSystem::OnCreate() {
  Simulation::SelectedSystem::OnCreate();
  m_units = GetEntityQuery({Ecs::ComponentType::ReadWrite<SelectStateComponent>(), Ecs::ComponentType::ReadOnly<InterpolatedEntity>()});
}

void SelectedSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
  m_actorSystem = world.GetExistingPresentationSystem<ActorSystem>();
}

void SelectedSystem::CleanupCrossReferences() {
  m_sharedDataSystem = nullptr;
  m_actorSystem = nullptr;
}

void SelectedSystem::OnPresentationUpdate() {
  // Without shared data there is no current player to filter by, so the previous frame's list
  // stays in place.
  const Simulation::SharedData* sharedData = m_sharedDataSystem != nullptr ? m_sharedDataSystem->SharedData().get() : nullptr;
  if (sharedData == nullptr) return;
  const std::int32_t playerId = sharedData->CurrentPlayerId;
  Ecs::EntityManager& presentation = EntityManager();
  const Ecs::EntityManager& simulation = SimulationEntityManager();
  m_selectedThisFrame.clear();
  m_onNotices.clear();
  m_offNotices.clear();
  m_units.ToEntityArray(m_twins);
  for (const Ecs::Entity twin : m_twins) {
    const Ecs::Entity unit = presentation.GetComponentData<InterpolatedEntity>(twin).SimulationEntity;
    // A twin can refer to a simulation entity that no longer exists, so this is checked before any
    // component is read.
    if (!simulation.Exists(unit) || !simulation.HasComponent<Components::UnitComponent>(unit)) continue;
    const auto unitRecord = simulation.GetComponentData<Components::UnitComponent>(unit);
    if (unitRecord.PlayerId != playerId) continue;
    const SelectableState state = simulation.HasComponent<SelectableComponent>(unit)
                                      ? simulation.GetComponentData<SelectableComponent>(unit).State
                                      : SelectableState::Unselected;
    // Listed by current state, not by change: a unit that stays selected is listed again every
    // frame.
    if (state == SelectableState::Selected) m_selectedThisFrame.push_back(unit);
    SelectStateComponent record = presentation.GetComponentData<SelectStateComponent>(twin);
    // Only entering or leaving Selected counts. A move between two other states ends in the last
    // branch and leaves the record as it was.
    if (record.LastState == SelectableState::Selected && state != SelectableState::Selected) {
      // Uses the parent and type stored at selection time, so the off notice matches the earlier
      // on notice even if the unit's parent has changed or gone since.
      if (record.Parent != Ecs::Entity()) m_offNotices.push_back({record.Parent, record.TypeId});
      record.LastState = state;
    } else if (record.LastState != SelectableState::Selected && state == SelectableState::Selected) {
      Ecs::Entity parent;
      if (simulation.HasComponent<ChildrenComponent>(unit)) parent = simulation.GetComponentData<ChildrenComponent>(unit).Parent;
      // A parent that is gone (or no longer a unit) makes the troop parentless.
      if (parent != Ecs::Entity() && simulation.Exists(parent) && simulation.HasComponent<Components::UnitComponent>(parent)) {
        record.Parent = parent;
        record.TypeId = unitRecord.TypeId();
        m_onNotices.push_back({parent, record.TypeId});
      } else {
        // Clears any parent left from an earlier selection; otherwise deselecting would send that
        // parent an off notice with no matching on notice.
        record.Parent = Ecs::Entity();
      }
      record.LastState = SelectableState::Selected;
    } else {
      continue;  // unchanged
    }
    // The record is a local copy, so without this write the same change would be found again next
    // frame.
    presentation.SetComponentData(twin, record);
  }
  // Published before the actor system check, so the list is up to date even when no events can be
  // sent.
  m_selectedEntities.assign(m_selectedThisFrame.begin(), m_selectedThisFrame.end());
  if (m_actorSystem == nullptr) return;
  // On notices go first: if one child of a parent is selected and another deselected in the same
  // frame, the parent's gain is queued before its loss.
  for (const Notice& notice : m_onNotices) m_actorSystem->EnqueueUnitChildrenSelectionOnEvent(notice.Parent, notice.TypeId);
  for (const Notice& notice : m_offNotices) m_actorSystem->EnqueueUnitChildrenSelectionOffEvent(notice.Parent, notice.TypeId);
}

}  // namespace VORN::Engine::Simulation::LocalPlayer
