#pragma once
// UiStateSystem: the model of the built-in HUD, a system of the presentation world that runs
// once per rendered frame, first in the presentation group (after the local-player group, so
// that the selection, pre-selection, pointer and aiming it reads are the current frame's). It
// holds the queue of UI commands, the table of UI frames and the UI messages; the HUD reads the
// frames and messages after the presentation update. It reads the simulation and never writes
// it.
//
// Commands posted at any time (from a simulation tick, a script, or the HUD's own per-frame
// work) take effect at the start of the next update. Frames get instance ids from 1, never
// reused; a key (player id, wave UI id, camera key 0, (unit, TypeId) of an abilities frame,
// (mode, unit, TypeId) of a unit status frame) names at most one live frame, and a repeated show
// only makes the existing frame visible again. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Simulation/World/SlotPlaceholders.h"
#include "Engine/Ui/State/BuiltInUnitStatusPass.h"
#include "Engine/Ui/State/DebugOverlays.h"
#include "Engine/Ui/State/UiCommand.h"
#include "Engine/Ui/State/UiFrames.h"
#include "Engine/Ui/State/UiMessages.h"

namespace VORN::Engine::Presentation {
class InterpolationSystem;
}
namespace VORN::Engine::Simulation::LocalPlayer {
class SelectTargetSystem;
class SelectedSystem;
class PreSelectionSystem;
}
namespace VORN::Engine::Host {
class LocalInputSystem;
}

namespace VORN::Engine::Ui {

class UiStateSystem : public Simulation::UiStateSystem {
 public:
  using FrameTable = std::map<std::int32_t, std::unique_ptr<UiFrame>>;

  // Appends a copy of the command; it runs at the start of the next update.
  void EnqueueUiCommand(UiCommand command) { m_commands.push_back(std::move(command)); }
  std::size_t QueuedCommandCount() const noexcept { return m_commands.size(); }
  // Runs one command at once. A type outside 1 to 10 raises std::logic_error
  // "Unhandled UI command type {0}".
  void ExecuteCommand(const UiCommand& command);

  // --- Frames
  void ShowAbilitiesUi(Entity e, std::int32_t typeId, std::int32_t slotKey);
  void HideAbilitiesUi(Entity e, std::int32_t typeId);
  void ShowPlayerUi(std::int32_t playerId, std::int32_t typeId);
  void HidePlayerUi(std::int32_t playerId);
  void ShowUnitStatusUi(UnitStatusMode mode, Entity e, std::int32_t typeId, std::int32_t uiSlotKey, std::int32_t property,
                        Platform::Vector3 offset, UnitAttachmentPosition attachmentPosition, std::optional<UiTextAttributes> text);
  void HideUnitStatusUi(UnitStatusMode mode, Entity e, std::int32_t typeId);
  void ShowWaveStatusUi(std::int32_t waveUiId, std::int32_t typeId);
  void HideWaveStatusUi(std::int32_t waveUiId);
  void SetCameraFocusUnit(Entity bindingEntity, FP delay, Platform::Vector3 offset);
  void ClearCameraFocusUnit();
  // The live unit status frame under that key; null for none.
  UnitStatusFrame* GetUnitStatusFrame(UnitStatusMode mode, Entity e, std::int32_t typeId) const;

  // Every live frame by instance id, in creation order.
  const FrameTable& UiFrames() const noexcept { return m_frames; }
  // The instance id the last frame got (0 before the first).
  std::int32_t LastInstanceId() const noexcept { return m_lastInstanceId; }

  // --- Messages
  template <class T>
  void AddUiMessage(const T& message) {
    auto& list = Messages<T>();
    if (!list) list.emplace();
    list->push_back(message);
  }
  // The messages of type T since the last clear, in posting order; null before the first one
  // of that type was ever posted, empty after a clear.
  template <class T>
  const std::vector<T>* GetMessages() const {
    const auto& list = const_cast<UiStateSystem*>(this)->Messages<T>();
    return list ? &*list : nullptr;
  }
  void ClearUiMessages();

  // --- What the frames read: the peers (null where the world has none).
  Platform::Ecs::EntityManager& SimulationManager() const { return SimulationEntityManager(); }
  Platform::Ecs::EntityManager& PresentationManager() { return EntityManager(); }
  const Simulation::SharedData* Level() const;
  // The level's catalogs; null without level data.
  const Data::CatalogSet* Catalogs() const;
  const SimulationDataView& DataView() const noexcept { return *m_dataView; }
  // The presentation entity of a simulation unit; null for none.
  Entity PresentationEntityOf(Entity unit) const;
  Simulation::SpawnSystem* Spawn() const noexcept { return m_spawnSystem; }
  Simulation::TowerBuildLimitSystem* BuildLimits() const noexcept { return m_towerBuildLimitSystem; }
  Simulation::LocalPlayer::SelectTargetSystem* SelectTarget() const noexcept { return m_selectTargetSystem; }
  Simulation::LocalPlayer::SelectedSystem* Selected() const noexcept { return m_selectedSystem; }
  Simulation::LocalPlayer::PreSelectionSystem* PreSelection() const noexcept { return m_preSelectionSystem; }
  Engine::Host::LocalInputSystem* LocalInput() const noexcept { return m_localInputSystem; }
  Presentation::InterpolationSystem* Interpolation() const noexcept { return m_interpolationSystem; }

  // The developer aids of the update: the unit debug drawing and the debug HUD (its sources).
  DebugOverlays& Debug() noexcept { return m_debugOverlays; }

  // --- Keys (registered by the frames' InitFrame, unregistered by their RemoveFrame).
  using EntityKey = std::pair<std::int64_t, std::int32_t>;
  using UnitStatusKey = std::tuple<std::int32_t, std::int64_t, std::int32_t>;
  static std::int64_t KeyOf(Entity e) noexcept {
    return (static_cast<std::int64_t>(e.Index) << 32) | static_cast<std::uint32_t>(e.Version);
  }
  std::map<EntityKey, std::int32_t> AbilityFrameKeys;
  std::map<std::int32_t, std::int32_t> PlayerFrameKeys;
  std::map<std::int32_t, std::int32_t> WaveStatusFrameKeys;
  std::map<std::int32_t, std::int32_t> CameraFocusFrameKeys;
  std::map<UnitStatusKey, std::int32_t> UnitStatusFrameKeys;

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void OnStartRunning() override;
  void InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnPresentationUpdate() override;

 private:
  template <class T>
  std::optional<std::vector<T>>& Messages() {
    if constexpr (std::is_same_v<T, CallWaveMessage>) return m_callWaveMessages;
    else if constexpr (std::is_same_v<T, UnitDeathMessage>) return m_unitDeathMessages;
    else if constexpr (std::is_same_v<T, AddGoldEffectMessage>) return m_addGoldEffectMessages;
    else {
      static_assert(std::is_same_v<T, WaveStartMessage>, "not a UI message type");
      return m_waveStartMessages;
    }
  }
  template <class Frame, class Map, class Key>
  Frame* Show(Map& keys, const Key& key, std::int32_t typeId);
  template <class Map, class Key>
  void Hide(Map& keys, const Key& key);

  Simulation::SharedDataSystem* m_sharedDataSystem = nullptr;
  Simulation::SpawnSystem* m_spawnSystem = nullptr;
  Simulation::TowerBuildLimitSystem* m_towerBuildLimitSystem = nullptr;
  Simulation::LocalPlayer::SelectTargetSystem* m_selectTargetSystem = nullptr;
  Simulation::LocalPlayer::SelectedSystem* m_selectedSystem = nullptr;
  Simulation::LocalPlayer::PreSelectionSystem* m_preSelectionSystem = nullptr;
  Engine::Host::LocalInputSystem* m_localInputSystem = nullptr;
  Presentation::InterpolationSystem* m_interpolationSystem = nullptr;

  std::optional<SimulationDataView> m_dataView;
  mutable std::optional<Data::CatalogSet> m_catalogs;
  std::int32_t m_lastInstanceId = 0;
  std::int32_t m_updateFramesTraceName = 0;  // the frames phase's trace marker
  std::vector<UiCommand> m_commands;
  std::vector<UiCommand> m_running;       // the commands of this update, kept for its capacity
  std::vector<std::int32_t> m_ended;      // frames that ended this update, kept for its capacity
  BuiltInUnitStatusPass m_builtInPass;
  DebugOverlays m_debugOverlays;
  FrameTable m_frames;

  std::optional<std::vector<CallWaveMessage>> m_callWaveMessages;
  std::optional<std::vector<UnitDeathMessage>> m_unitDeathMessages;
  std::optional<std::vector<AddGoldEffectMessage>> m_addGoldEffectMessages;
  std::optional<std::vector<WaveStartMessage>> m_waveStartMessages;
};

// The world's UI state system when the host filled its slot with it; null otherwise.
UiStateSystem* FindUiStateSystem(Simulation::Bootstrap::GameWorld& world);

}  // namespace VORN::Engine::Ui
