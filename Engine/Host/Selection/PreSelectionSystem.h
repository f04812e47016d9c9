#pragma once
// PreSelectionSystem: the hover highlight, the unit a tap or click would select right now. Every
// rendered frame it takes target picking's preferred unit as the pre-selected one, tells a unit's
// actors when it gains or loses the pre-selection (SelectionOn / SelectionOff of selection type
// PreSelection) and shows the matching mouse cursor. So a change of hovered unit raises exactly
// one SelectionOff on the old unit followed by one SelectionOn on the new one, within one frame.
//
// It reads the local player's selection status and picking result through the sources it is
// made with (the local input system's record and the picking system's TargetEntity), and
// writes only actor events and the cursor. Main thread only.

#include <functional>

#include "Engine/Host/Selection/SelectionPreference.h"
#include "Engine/Host/Selection/SelectionStatus.h"
#include "Engine/Simulation/World/SlotPlaceholders.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Host {
class SelectionController;
}

namespace VORN::Engine::Simulation {

class ActorSystem;
class SharedDataSystem;

namespace LocalPlayer {

class PreSelectionSystem : public Simulation::PreSelectionSystem {
 public:
  struct Sources {
    std::function<const SelectionStatus*()> Status;  // the local player's record; null: no local input
    // The preferred unit under the pointer in the system's game world, or null.
    std::function<Platform::Ecs::Entity(const Bootstrap::GameWorld&)> PickedUnit;
  };
  explicit PreSelectionSystem(Sources sources);

  Platform::Ecs::Entity PreSelectedEntity() const noexcept { return m_preSelectedEntity; }
  void SetPreSelectedEntity(Platform::Ecs::Entity entity) noexcept { m_preSelectedEntity = entity; }
  // Drops the pre-selection, telling the unit's actors.
  void HidePreSelectedEntity();

  // The preference rules, shared with target picking.
  static bool Prefer(std::int32_t playerId, const PreferenceCandidate& candidate, const PreferenceCandidate& current) {
    return SelectionPreference::Prefer(playerId, candidate, current);
  }

 protected:
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnPresentationUpdate() override;

 private:
  Sources m_sources;
  ActorSystem* m_actorSystem = nullptr;
  SharedDataSystem* m_sharedDataSystem = nullptr;
  const Bootstrap::GameWorld* m_world = nullptr;
  Platform::Ecs::Entity m_preSelectedEntity;
};

}  // namespace LocalPlayer
}  // namespace VORN::Engine::Simulation
