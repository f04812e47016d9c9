/*
 * Turns the pointer's state into at most one highlighted entity, remembered between frames. Each
 * update works out a candidate and compares it with the remembered entity, and only a difference
 * sends actor events. The system pointers are looked up when cross references are initialised and
 * are null again after cleanup, so each use checks them.
 */
#include "Engine/Host/Selection/PreSelectionSystem.h"

#include <utility>

#include "Engine/Host/Selection/SelectionController.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"

namespace VORN::Engine::Simulation::LocalPlayer {

PreSelectionSystem::PreSelectionSystem(Sources sources) : m_sources(std::move(sources)) {}

void PreSelectionSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_actorSystem = world.GetExistingPresentationSystem<ActorSystem>();
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
  m_world = &world;
}

void PreSelectionSystem::CleanupCrossReferences() {
  m_actorSystem = nullptr;
  m_sharedDataSystem = nullptr;
  m_world = nullptr;
}

void PreSelectionSystem::HidePreSelectedEntity() {
  // With nothing highlighted this does nothing, so a pointer that stays off the level sends no
  // repeated deselect events.
  if (m_preSelectedEntity == Platform::Ecs::Entity()) return;
  if (m_actorSystem != nullptr)
    m_actorSystem->EnqueueDeselectEvent(m_preSelectedEntity, Components::UnitComponent{}, Data::SelectionType::PreSelection);
  m_preSelectedEntity = Platform::Ecs::Entity();
}

void PreSelectionSystem::OnPresentationUpdate() {
  const SelectionStatus* status = m_sources.Status ? m_sources.Status() : nullptr;
  // Without local input there is no pointer: as if it were off the level.
  if (status == nullptr || status->Mode == SelectionMode::TargetSelection || status->MousePositionType == MousePositionType::OutOfBound) {
    HidePreSelectedEntity();
    return;
  }
  // Stays the null entity in any mode but Single, so the code below then drops the old highlight
  // and leaves the cursor alone.
  Platform::Ecs::Entity candidate;
  if (status->PreSelectionType == PreSelectionType::Single) {
    candidate = m_sources.PickedUnit && m_world != nullptr ? m_sources.PickedUnit(*m_world) : Platform::Ecs::Entity();
    // The host's services reach the shared data system after the systems are initialised, so
    // the controller is looked up when used.
    if (Host::SelectionController* controller = m_sharedDataSystem != nullptr ? m_sharedDataSystem->Services().SelectionController : nullptr) {
      if (candidate != Platform::Ecs::Entity())
        controller->ShowSelectUnitCursor();
      else
        controller->ShowDefaultCursor();
    }
  }
  // Hovering A, A, then B over three frames sends select A, nothing, then deselect A and select B.
  // The cursor was already set above, so it is refreshed even when the unit is unchanged.
  if (candidate == m_preSelectedEntity) return;
  HidePreSelectedEntity();
  m_preSelectedEntity = candidate;
  if (candidate != Platform::Ecs::Entity() && m_actorSystem != nullptr)
    m_actorSystem->EnqueueSelectEvent(candidate, Components::UnitComponent{}, Data::SelectionType::PreSelection);
}

}  // namespace VORN::Engine::Simulation::LocalPlayer
