/*
 * Holds the debug panel's switches, counter and HUD sections, and copies what is in force into
 * static flags that the simulation and the UI read. Setters change the stored value and then call
 * Publish, which reads it back through getters that give false or zero while the toggle is
 * disabled. The cheats GodMode, WinFlag and LoseFlag take another path: ApplyToGame hands them
 * over, since they depend on whether the game is multiplayer. The camera, particle and preference
 * helpers act directly on the object or store they are given.
 */
#include "Engine/Host/Debug/DebugToggle.h"

#include "Animation/Effects/ParticleManager.h"
#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Ui/State/BuiltInUnitStatusPass.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Engine::QVBridge {

namespace {

using Switches = Simulation::DebugToggle;

// Name() indexes this table by the enumerator's value, so the order here must follow Switch
// exactly; an entry out of place would give a switch another one's name.
constexpr std::array<std::string_view, DebugToggle::SwitchCount> SwitchNames = {
    "DrawWaypoints",     "DrawWeaponScanRange", "DrawWeaponRange",   "DrawEngageRange",  "DrawAllAreaSearch",
    "DrawDefenseRadius", "DrawResetRadius",     "DrawUnitRadius",    "DrawMissileRadius", "DrawBoundingSphere",
    "DrawHitRay",        "DebugPauseFlag",      "DebugStepFlag",     "WinFlag",          "LoseFlag",
    "RestartFlag",       "ShowDamageStats",     "ShowDamageNumber",  "GodMode",          "ShowUnitInfo",
    "ShowPropLayerInfo", "CustomUiInspector",   "DrawDebugView",
};

// The unit-info switch belongs to the HUD's unit panels, which bring its reader; it is written
// once the switches have it.
template <class T>
void PublishShowUnitInfo(bool value) {
  // The test depends on T, so the assignment is dropped at compile time when Switches has no
  // ShowUnitInfo member; this is why the function is a template.
  if constexpr (requires { T::ShowUnitInfo = true; }) T::ShowUnitInfo = value;
}

std::string PreferenceKey(std::string_view name) {
  std::string key(DebugToggle::PreferencePrefix);
  key += name;
  return key;
}

}  // namespace

std::string_view DebugToggle::Name(Switch which) noexcept { return SwitchNames[static_cast<std::size_t>(which)]; }

DebugToggle::DebugToggle(Platform::Preferences* preferences)
    : m_preferences(preferences != nullptr ? preferences : &Platform::Preferences::Shared()) {
  // The newest panel becomes the live one, and this must precede the reset, whose Publish reads
  // the state through m_instance.
  m_instance = this;
  ResetAllValues();
}

DebugToggle::~DebugToggle() {
  // A panel that was already replaced leaves the newer one's state alone. Otherwise m_instance is
  // cleared before publishing, so the HUD flags go false.
  if (m_instance != this) return;
  m_instance = nullptr;
  Publish();
}

void DebugToggle::SetActive(bool active) {
  if (m_active == active) return;
  m_active = active;
  Publish();
}

bool DebugToggle::DebugToggleEnabled() noexcept {
  return Switches::IsEditorMode || (m_instance != nullptr && m_instance->m_active);
}

// Disabling masks a switch without erasing it: the stored value counts again once the toggle is
// enabled.
bool DebugToggle::Get(Switch which) noexcept { return DebugToggleEnabled() && m_switches[static_cast<std::size_t>(which)]; }

std::int32_t DebugToggle::DevCounter() noexcept { return DebugToggleEnabled() ? m_devCounter : 0; }

void DebugToggle::Set(Switch which, bool value) {
  m_switches[static_cast<std::size_t>(which)] = value;
  Publish();
}

bool DebugToggle::Any() noexcept {
  // Relies on the drawing switches coming first in Switch, ending with DrawHitRay. DrawDebugView
  // lies outside this range and does not count.
  for (std::size_t i = 0; i <= static_cast<std::size_t>(Switch::DrawHitRay); ++i)
    if (Get(static_cast<Switch>(i))) return true;
  return false;
}

bool DebugToggle::HudShow(HudSection section) noexcept {
  // In editor mode the toggle is enabled even with no panel, so the null test is still needed
  // here.
  return DebugToggleEnabled() && m_instance != nullptr && m_instance->m_hudSections[static_cast<std::size_t>(section)];
}

bool DebugToggle::HudEnabled() noexcept {
  for (std::size_t i = 0; i < HudSectionCount; ++i)
    if (HudShow(static_cast<HudSection>(i))) return true;
  return false;
}

// HUD sections and the active state survive a reset.
void DebugToggle::ResetAllValues() {
  m_switches.fill(false);
  m_devCounter = 0;
  Publish();
}

// Flips the stored value rather than the masked one, so a press while the toggle is disabled still
// counts later. The win, lose and restart buttons only set their switch; pressing again does not
// clear it.
void DebugToggle::PausedButton() { Set(Switch::DebugPauseFlag, !m_switches[static_cast<std::size_t>(Switch::DebugPauseFlag)]); }
void DebugToggle::StepButton() { Set(Switch::DebugStepFlag, !m_switches[static_cast<std::size_t>(Switch::DebugStepFlag)]); }
void DebugToggle::WinButton() { Set(Switch::WinFlag, true); }
void DebugToggle::LoseButton() { Set(Switch::LoseFlag, true); }
void DebugToggle::RestartButton() { Set(Switch::RestartFlag, true); }
void DebugToggle::DevButton() {
  ++m_devCounter;
  Publish();
}

void DebugToggle::SetHudSection(HudSection section, bool on) {
  m_hudSections[static_cast<std::size_t>(section)] = on;
  Publish();
  // With no section showing, the old text would otherwise stay in place.
  if (!HudEnabled()) SetHudText(std::string());
  Switches::HudNeedUpdate = true;
}

void DebugToggle::SetOrthographicCamera(bool on, Host::CameraController* rig) {
  if (rig == nullptr) return;
  rig->SetOrthographic(on);
  // The preference holds the inverse of the argument: orthographic on stores 0. With no rig, it
  // stays unchanged.
  m_preferences->SetInt("PerspectiveCamera", on ? 0 : 1);
}

void DebugToggle::SetUnlockCameraBounds(bool on, Host::CameraController* rig) {
  if (rig != nullptr) rig->DisablePanClip = on;
}

void DebugToggle::SetHideNewParticle(bool on, ZQ_AnimationSystem::ParticleManager* particles) {
  if (particles != nullptr) particles->SetCurrentLod(on ? 2 : 0);
}

void DebugToggle::DisableCameraRendering(bool on, Host::CameraController* rig) {
  // The mask is a bit set of layers: 0 draws none, -1 has each bit set and draws all.
  if (rig != nullptr) rig->SetCullingMask(on ? 0 : -1);
}

bool DebugToggle::RestoreTrackedToggle(std::string_view name, bool sceneState, const std::function<void(bool)>& changed) {
  const bool state = m_preferences->GetInt(PreferenceKey(name), 0) != 0;
  // A name never saved reads as off, so a scene toggle that starts on gets changed(false). When
  // both agree, the callback is not run.
  if (state != sceneState && changed) changed(state);
  return state;
}

void DebugToggle::StoreTrackedToggle(std::string_view name, bool state) { m_preferences->SetInt(PreferenceKey(name), state ? 1 : 0); }

void DebugToggle::SetHudText(const std::string& text) {
  if (m_instance == nullptr || m_instance->m_hudText == text) return;
  m_instance->m_hudText = text;
  // The revision grows only when the text differs, so a reader can compare numbers instead of
  // strings.
  ++m_instance->m_hudTextRevision;
}

void DebugToggle::ApplyToGame(Simulation::EndGameSystem& endGame, bool multiplayer, const std::function<void()>& markReplay) {
  const bool godMode = Get(Switch::GodMode);
  const bool win = Get(Switch::WinFlag);
  const bool lose = Get(Switch::LoseFlag);
  const bool wanted = godMode || win || lose;
  if (multiplayer && wanted) {
    // Warns once per refusal: a win switch left on in multiplayer logs on the first call and stays
    // quiet on later ones, until a call finds none of the three cheats wanted.
    if (!m_refusalLogged) Platform::Log::Warning(MultiplayerRefusal);
    m_refusalLogged = true;
  } else if (!wanted) {
    m_refusalLogged = false;
  }
  const bool allowed = !multiplayer;
  Switches::GodMode = allowed && godMode;
  Switches::WinFlag = allowed && win;
  Switches::LoseFlag = allowed && lose;
  // The end-of-game rules' switches have other writers (the developer cheat keys): the panel
  // only ever turns them on.
  if (Switches::WinFlag) endGame.DebugWin = true;
  if (Switches::LoseFlag) endGame.DebugLose = true;
  // Runs on each call while a cheat is in force, not just on the first, so the callback must
  // tolerate repeats.
  if (allowed && wanted && markReplay) markReplay();
}

// GodMode, WinFlag and LoseFlag are left out because ApplyToGame writes them; copying them here
// would bypass its multiplayer check.
void DebugToggle::Publish() {
  Switches::DrawWaypoints = Get(Switch::DrawWaypoints);
  Switches::DrawWeaponScanRange = Get(Switch::DrawWeaponScanRange);
  Switches::DrawWeaponRange = Get(Switch::DrawWeaponRange);
  Switches::DrawEngageRange = Get(Switch::DrawEngageRange);
  Switches::DrawAllAreaSearch = Get(Switch::DrawAllAreaSearch);
  Switches::DrawDefenseRadius = Get(Switch::DrawDefenseRadius);
  Switches::DrawResetRadius = Get(Switch::DrawResetRadius);
  Switches::DrawUnitRadius = Get(Switch::DrawUnitRadius);
  Switches::DrawMissileRadius = Get(Switch::DrawMissileRadius);
  Switches::DrawBoundingSphere = Get(Switch::DrawBoundingSphere);
  Switches::DrawHitRay = Get(Switch::DrawHitRay);
  Switches::DrawDebugView = Get(Switch::DrawDebugView);
  Switches::DebugPauseFlag = Get(Switch::DebugPauseFlag);
  Switches::DebugStepFlag = Get(Switch::DebugStepFlag);
  Switches::RestartFlag = Get(Switch::RestartFlag);
  Switches::ShowDamageNumber = Get(Switch::ShowDamageNumber);
  Switches::ShowPropLayerInfo = Get(Switch::ShowPropLayerInfo);
  PublishShowUnitInfo<Switches>(Get(Switch::ShowUnitInfo));
  Switches::DevCounter = DevCounter();
  Switches::HudShowFps = HudShow(HudSection::Fps);
  Switches::HudShowMemoryUsage = HudShow(HudSection::MemoryUsage);
  Switches::HudShowSceneObjectStatus = HudShow(HudSection::SceneObjectStatus);
  Switches::HudShowSceneBehaviorStatus = HudShow(HudSection::SceneBehaviorStatus);
  Switches::HudShowSceneActorStatus = HudShow(HudSection::SceneActorStatus);
  Ui::UiDebugToggle::ShowDamageStats = Get(Switch::ShowDamageStats);
  Ui::UiDebugToggle::CustomUiInspector = Get(Switch::CustomUiInspector);
}

}  // namespace VORN::Engine::QVBridge
