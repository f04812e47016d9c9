#pragma once
// SelectedSystem: every rendered frame, lists the local player's selected units and tells a
// parent unit (a tower) when one of its children (a troop) becomes selected or unselected.
//
// Selection itself is simulation state (each unit's SelectableComponent, changed only by the
// recorded select and deselect actions); this system reads it and writes only the selection
// records of the units' presentation twins (SelectStateComponent) and the actor events it posts.
// Units are visited in the order the presentation query yields their twins, so
// SelectedEntities follows that order; between frames it holds the last frame's result.

#include <vector>

#include "Engine/Simulation/World/SlotPlaceholders.h"
#include "platform/ecs/Entity.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Simulation {

class ActorSystem;
class SharedDataSystem;

namespace LocalPlayer {

class SelectedSystem : public Simulation::SelectedSystem {
 public:
  // The local player's selected simulation units as of the last update.
  const std::vector<Platform::Ecs::Entity>& SelectedEntities() const noexcept { return m_selectedEntities; }

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnPresentationUpdate() override;

 private:
  struct Notice {
    Platform::Ecs::Entity Parent;
    std::int32_t TypeId = 0;
  };

  SharedDataSystem* m_sharedDataSystem = nullptr;
  ActorSystem* m_actorSystem = nullptr;
  Platform::Ecs::EntityQuery m_units;  // twins with a selection record
  std::vector<Platform::Ecs::Entity> m_selectedEntities;
  // Per-frame scratch, kept between frames so that steady frames allocate nothing.
  std::vector<Platform::Ecs::Entity> m_twins;
  std::vector<Platform::Ecs::Entity> m_selectedThisFrame;
  std::vector<Notice> m_onNotices, m_offNotices;
};

}  // namespace LocalPlayer
}  // namespace VORN::Engine::Simulation
