#pragma once
// DebugToggle: the in-level developer panel's model. It stores the process-wide developer
// switches, the counter and the sections of the debug HUD text, and it is the one writer of the
// switches the rest of the system reads (Simulation::DebugToggle, Ui::UiDebugToggle, the game's
// EndGameSystem): each of those holds the stored value while the switches are enabled and reads
// off (the counter 0) otherwise. The switches are enabled in editor mode
// (Simulation::DebugToggle::IsEditorMode) or while a panel exists and its scene object is active.
//
// The switches that change the game (GodMode, WinFlag, LoseFlag) reach it only through
// ApplyToGame, once per tick: never in a multiplayer game (the peers would part ways), and a
// game they act in marks the replay it records (the record's empty checkpoint series
// ReplayData::CheatsCheckPoint, the developer cheats' mark: such a replay does not play back
// the game it recorded).
//
// The stored values outlive the panel; they are reset to off each time a panel is created and
// then take the tracked toggles' stored states (the preferences "DebugToggle/" + the toggle's
// name, 1 on and 0 off). Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace VORN::Platform {
class Preferences;
}
namespace VORN::Engine::Host {
class CameraController;
}
namespace VORN::Engine::Simulation {
class EndGameSystem;
}
namespace VORN::ZQ_AnimationSystem {
class ParticleManager;
}

namespace VORN::Engine::QVBridge {

class DebugToggle {
 public:
  // The stored switches, in the order of the panel's data.
  enum class Switch : std::uint8_t {
    DrawWaypoints, DrawWeaponScanRange, DrawWeaponRange, DrawEngageRange, DrawAllAreaSearch, DrawDefenseRadius,
    DrawResetRadius, DrawUnitRadius, DrawMissileRadius, DrawBoundingSphere, DrawHitRay, DebugPauseFlag, DebugStepFlag,
    WinFlag, LoseFlag, RestartFlag, ShowDamageStats, ShowDamageNumber, GodMode, ShowUnitInfo, ShowPropLayerInfo,
    CustomUiInspector,
    DrawDebugView,  // the host's debug view of the level (lanes, unit circles, obstacles)
  };
  static constexpr std::size_t SwitchCount = static_cast<std::size_t>(Switch::DrawDebugView) + 1;
  // The switch's name ("DrawWaypoints" ... "DrawDebugView").
  static std::string_view Name(Switch which) noexcept;
  // The sections of the debug HUD text.
  enum class HudSection : std::uint8_t { Fps, MemoryUsage, SceneObjectStatus, SceneBehaviorStatus, SceneActorStatus };
  static constexpr std::size_t HudSectionCount = 5;
  static constexpr std::string_view PreferencePrefix = "DebugToggle/";
  // Where the panel's debug HUD text label sits below the panel.
  static constexpr std::string_view HudTextPath = "HudText/Viewport/Content/text";

  // Panel creation: this becomes the panel instance and every switch is reset. `preferences`
  // (none: the shared store) keeps the tracked toggles. A panel starts inactive.
  explicit DebugToggle(Platform::Preferences* preferences = nullptr);
  // The panel goes: the switches read off again (unless in editor mode).
  ~DebugToggle();
  DebugToggle(const DebugToggle&) = delete;
  DebugToggle& operator=(const DebugToggle&) = delete;

  static DebugToggle* Instance() noexcept { return m_instance; }
  // The panel's scene object became active or inactive in the hierarchy.
  void SetActive(bool active);
  bool Active() const noexcept { return m_active; }

  // Editor mode, or a panel that is active.
  static bool DebugToggleEnabled() noexcept;
  // A switch as its readers see it: enabled and stored. The counter: the stored one when
  // enabled, else 0.
  static bool Get(Switch which) noexcept;
  static std::int32_t DevCounter() noexcept;
  // Stores a switch, enabled or not.
  static void Set(Switch which, bool value);
  // Enabled and one of the eleven drawing switches on.
  static bool Any() noexcept;
  // A debug HUD section: enabled and the panel's section flag (off without a panel).
  static bool HudShow(HudSection section) noexcept;
  static bool HudEnabled() noexcept;
  // Every switch off and the counter 0; editor mode, the HUD request and the instance stay.
  static void ResetAllValues();

  // ---- The panel's controls ----
  // PausedButton and StepButton flip their flags; WinButton, LoseButton and RestartButton set
  // theirs (only a reset clears them); DevButton adds 1 to the counter.
  static void PausedButton();
  static void StepButton();
  static void WinButton();
  static void LoseButton();
  static void RestartButton();
  static void DevButton();
  // Stores the section flag; when no section is left on the text is cleared at once; then the
  // debug HUD is asked to rebuild at its next update (Simulation::DebugToggle::HudNeedUpdate).
  void SetHudSection(HudSection section, bool on);
  // The camera rig's projection: orthographic (on) or perspective (off), stored as the
  // preference "PerspectiveCamera" 0 (on) or 1 (off). Nothing without a rig.
  void SetOrthographicCamera(bool on, Host::CameraController* rig);
  // The rig's pan bounds are lifted (on) or kept; nothing without a rig.
  static void SetUnlockCameraBounds(bool on, Host::CameraController* rig);
  // New effects spawn hidden (level of detail 2) or shown (0); nothing without the manager.
  static void SetHideNewParticle(bool on, ZQ_AnimationSystem::ParticleManager* particles);
  // The rig's camera draws no layer (on) or every layer (off); nothing without a rig.
  static void DisableCameraRendering(bool on, Host::CameraController* rig);

  // ---- Tracked toggles ----
  // Restores the toggle `name`, whose state in the scene is `sceneState`: its stored preference
  // (default 0) is the new state; when that differs, `changed` gets it (the toggle's bound
  // operation). Returns the state. Restoring writes no preference.
  bool RestoreTrackedToggle(std::string_view name, bool sceneState, const std::function<void(bool)>& changed);
  // A later change of a tracked toggle: stored as 1 or 0.
  void StoreTrackedToggle(std::string_view name, bool state);

  // ---- The debug HUD text ----
  // Writes the text into the panel's label when a panel exists; otherwise nothing.
  static void SetHudText(const std::string& text);
  const std::string& HudText() const noexcept { return m_hudText; }
  // Bumped at each change of the text, so a view copies it only when it changed.
  std::uint64_t HudTextRevision() const noexcept { return m_hudTextRevision; }

  // ---- The game ----
  // Before each tick of a game: god mode, the win and the lose switch as the game sees them
  // (Simulation::DebugToggle::GodMode, WinFlag, LoseFlag; the win and lose switches also turn
  // the end-of-game rules' DebugWin and DebugLose on, never off): off in a multiplayer game,
  // where a switch that is on is refused with a warning (once per switch-on); when one of them
  // acts, `markReplay` marks the recording.
  static void ApplyToGame(Simulation::EndGameSystem& endGame, bool multiplayer, const std::function<void()>& markReplay);
  // The warning of a refused switch.
  static constexpr std::string_view MultiplayerRefusal =
      "The developer panel's god mode, win and lose switches are off in a multiplayer game.";

  // Writes the switches as their readers see them into the switches the system reads (all but
  // the three that ApplyToGame writes). Every change above does it; call it after changing
  // editor mode.
  static void Publish();

 private:
  static inline DebugToggle* m_instance = nullptr;
  static inline std::array<bool, SwitchCount> m_switches{};
  static inline std::int32_t m_devCounter = 0;
  static inline bool m_refusalLogged = false;

  Platform::Preferences* m_preferences;
  bool m_active = false;
  std::array<bool, HudSectionCount> m_hudSections{};
  std::string m_hudText;
  std::uint64_t m_hudTextRevision = 0;
};

}  // namespace VORN::Engine::QVBridge
