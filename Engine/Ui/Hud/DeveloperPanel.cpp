// The hub's developer panel: the asset's debug panel node bound to the developer switches
// (DebugToggle), and the bound game's debug HUD text shown in the panel.

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Host/Debug/DebugToggle.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Engine/Ui/State/UiStateSystem.h"

namespace VORN::Engine::QVBridge {

namespace {

using Platform::Canvas::Node;
using Switch = DebugToggle::Switch;
using Section = DebugToggle::HudSection;

}  // namespace

struct UiManager::DeveloperPanelState {
  // One toggle of the panel: its node, whether its state is kept in the preferences, and what
  // a new state does.
  struct Toggle {
    std::string Name;
    Platform::Canvas::NodeHandle Node;
    bool Tracked = true;
    bool State = false;
    std::function<void(bool)> Apply;
  };

  explicit DeveloperPanelState(Platform::Preferences* preferences) : Panel(preferences) {}

  // The panel's toggles are canvas toggles whose graphic is their "Box/On" mark; a node with a
  // button instead flips the mark itself.
  void Show(Toggle& toggle, bool state) {
    toggle.State = state;
    Node* node = toggle.Node.Get();
    if (node == nullptr) return;
    if (node->ToggleComponent) node->ToggleComponent->SetIsOnWithoutNotify(state);
    else if (Node* on = node->Find("Box/On")) on->SetActive(state);
  }

  DebugToggle Panel;
  Platform::Canvas::NodeHandle Root, Text;
  std::vector<Toggle> Toggles;
  std::vector<std::pair<std::string, std::function<void()>>> Buttons;
  std::uint64_t ShownRevision = 0;
};

void UiManager::SetUpDeveloperPanel() {
  if (!m_debugToggle) return;
  // Panel creation: the switches are reset.
  m_developerPanel = std::make_shared<DeveloperPanelState>(m_preferences);
  DeveloperPanelState& state = *m_developerPanel;
  state.Root = m_debugToggle;
  DebugToggle& panel = state.Panel;
  const auto store = [](Switch which) { return [which](bool on) { DebugToggle::Set(which, on); }; };
  const auto section = [&panel](Section which) { return [&panel, which](bool on) { panel.SetHudSection(which, on); }; };
  // The toggles, by their node names; god mode and the camera's projection are not kept (a
  // switch that changes the game never comes back by itself; the projection has its own key).
  state.Toggles = {
      {"DrawWaypoints", {}, true, false, store(Switch::DrawWaypoints)},
      {"DrawWeaponRange", {}, true, false, store(Switch::DrawWeaponRange)},
      {"DrawWeaponScanRange", {}, true, false, store(Switch::DrawWeaponScanRange)},
      {"DrawEngageRange", {}, true, false, store(Switch::DrawEngageRange)},
      {"DrawDefenseRadius", {}, true, false, store(Switch::DrawDefenseRadius)},
      {"DrawResetRadius", {}, true, false, store(Switch::DrawResetRadius)},
      {"DrawUnitRadius", {}, true, false, store(Switch::DrawUnitRadius)},
      {"DrawMissileRadius", {}, true, false, store(Switch::DrawMissileRadius)},
      {"DrawAllAreaSearch", {}, true, false, store(Switch::DrawAllAreaSearch)},
      {"DrawBoundingSphere", {}, true, false, store(Switch::DrawBoundingSphere)},
      {"DrawHitRay", {}, true, false, store(Switch::DrawHitRay)},
      {"ShowDamageStats", {}, true, false, store(Switch::ShowDamageStats)},
      {"ShowDamageNumber", {}, true, false, store(Switch::ShowDamageNumber)},
      {"ShowUnitInfo", {}, true, false, store(Switch::ShowUnitInfo)},
      {"ShowPropLayerInfo", {}, true, false, store(Switch::ShowPropLayerInfo)},
      {"CustomUiInspector", {}, true, false, store(Switch::CustomUiInspector)},
      {"GodMode", {}, false, false, store(Switch::GodMode)},
      // The host's debug view is not kept: it starts as the scene has it (on) in every game
      // played in developer mode, and a click hides it for that game.
      {"DrawDebugView", {}, false, false, store(Switch::DrawDebugView)},
      {"HudFps", {}, true, false, section(Section::Fps)},
      {"HudMemoryUsage", {}, true, false, section(Section::MemoryUsage)},
      {"HudSceneObjectStatus", {}, true, false, section(Section::SceneObjectStatus)},
      {"HudSceneBehaviorStatus", {}, true, false, section(Section::SceneBehaviorStatus)},
      {"HudSceneActorStatus", {}, true, false, section(Section::SceneActorStatus)},
      {"OrthographicCamera", {}, false, false, [this, &panel](bool on) { panel.SetOrthographicCamera(on, m_cameraController); }},
      {"UnlockCameraBounds", {}, true, false, [this](bool on) { DebugToggle::SetUnlockCameraBounds(on, m_cameraController); }},
      // The scene's camera and effects are not kept either: each acts on the scene of its click
      // (the effects on the particle manager the host handed the bound game's world).
      {"DisableCameraRendering", {}, false, false, [this](bool on) { DebugToggle::DisableCameraRendering(on, m_cameraController); }},
      {"HideNewParticle", {}, false, false,
       [this](bool on) {
         const auto* shared = m_gameWorld != nullptr ? m_gameWorld->GetExistingSimulationSystem<Simulation::SharedDataSystem>() : nullptr;
         DebugToggle::SetHideNewParticle(on, shared != nullptr ? shared->Services().ParticleAnimationManager : nullptr);
       }},
  };
  state.Buttons = {{"Pause", &DebugToggle::PausedButton}, {"Step", &DebugToggle::StepButton},
                   {"Win", &DebugToggle::WinButton},      {"Lose", &DebugToggle::LoseButton},
                   {"Restart", &DebugToggle::RestartButton}, {"Dev", &DebugToggle::DevButton}};

  Node* toggles = m_debugToggle->Find("Toggles");
  for (std::size_t i = 0; i < state.Toggles.size(); ++i) {
    DeveloperPanelState::Toggle& toggle = state.Toggles[i];
    Node* node = toggles != nullptr ? toggles->Find(toggle.Name) : nullptr;
    if (node == nullptr) continue;
    toggle.Node = node->Handle();
    // The scene's state is the "On" mark's; a tracked toggle takes its stored state, and a
    // change runs the toggle's operation. Only then do later clicks store their state.
    const Node* on = node->Find("Box/On");
    const bool sceneState = node->ToggleComponent ? node->ToggleComponent->IsOn() : on != nullptr && on->ActiveSelf();
    if (toggle.Tracked) {
      const bool restored = panel.RestoreTrackedToggle(toggle.Name, sceneState, toggle.Apply);
      state.Show(toggle, restored);
    } else {
      // The switches were just reset: a toggle that the scene shows on turns its switch on, so
      // what the panel shows is what the switch holds.
      state.Show(toggle, sceneState);
      if (sceneState) toggle.Apply(true);
    }
    if (node->ToggleComponent) {
      node->ToggleComponent->AddListener([this, i](bool on) {
        DeveloperPanelState& owner = *m_developerPanel;
        DeveloperPanelState::Toggle& flipped = owner.Toggles[i];
        flipped.State = on;
        flipped.Apply(on);
        if (flipped.Tracked) owner.Panel.StoreTrackedToggle(flipped.Name, on);
      });
      continue;
    }
    if (!node->ButtonComponent) continue;
    node->ButtonComponent->AddListener([this, i] {
      DeveloperPanelState& owner = *m_developerPanel;
      DeveloperPanelState::Toggle& clicked = owner.Toggles[i];
      owner.Show(clicked, !clicked.State);
      clicked.Apply(clicked.State);
      if (clicked.Tracked) owner.Panel.StoreTrackedToggle(clicked.Name, clicked.State);
    });
  }
  if (Node* buttons = m_debugToggle->Find("Buttons"))
    for (const auto& [name, press] : state.Buttons)
      if (Node* node = buttons->Find(name); node != nullptr && node->ButtonComponent) node->ButtonComponent->AddListener(press);
  if (Node* text = m_debugToggle->Find(DebugToggle::HudTextPath); text != nullptr && text->TextComponent) {
    state.Text = text->Handle();
    text->TextComponent->Value.clear();
  }
  panel.SetActive(m_debugToggle->ActiveInHierarchy());
}

void UiManager::UpdateDeveloperPanel() {
  if (!m_developerPanel) return;
  DeveloperPanelState& state = *m_developerPanel;
  state.Panel.SetActive(state.Root && state.Root->ActiveInHierarchy());
  // The bound game's debug HUD writes into the panel and counts the HUD's script-built UI and
  // tweens.
  if (m_uiStateSystem != nullptr && !m_uiStateSystem->Debug().HudSources.HudText) {
    Ui::DebugOverlays::Sources& sources = m_uiStateSystem->Debug().HudSources;
    sources.HudText = [](const std::string& text) { DebugToggle::SetHudText(text); };
    // The counts read the hub only while its panel lives (a world may outlive the hub).
    const std::weak_ptr<DeveloperPanelState> alive = m_developerPanel;
    // The HUD's frame time (the engine's), when the program gave one; else the steady clock's.
    if (EngineDeltaTime)
      sources.FrameDeltaTime = [this, alive] { return alive.expired() || !EngineDeltaTime ? 0.0f : EngineDeltaTime(); };
    sources.TweenCount = [this, alive] { return alive.expired() ? 0 : static_cast<std::int32_t>(m_tweens->Count()); };
    sources.CustomUiCount = [this, alive] {
      std::int32_t count = 0;
      if (!alive.expired() && m_inGameUiHost)
        m_inGameUiHost->GetRoot().ForEachInChildren(false, [&count](Node&) {
          ++count;
          return true;
        });
      return count > 0 ? count - 1 : 0;  // the root itself is not a frame
    };
  }
  if (state.Text && state.Panel.HudTextRevision() != state.ShownRevision) {
    state.ShownRevision = state.Panel.HudTextRevision();
    state.Text->TextComponent->Value = state.Panel.HudText();
  }
}

DebugToggle* UiManager::DeveloperPanel() const noexcept { return m_developerPanel ? &m_developerPanel->Panel : nullptr; }

bool UiManager::ClickDeveloperControl(std::string_view name) {
  if (!m_developerPanel) return false;
  for (const char* group : {"Toggles", "Buttons"}) {
    Node* parent = m_debugToggle->Find(group);
    Node* node = parent != nullptr ? parent->Find(name) : nullptr;
    if (node != nullptr && node->ToggleComponent) {
      node->ToggleComponent->SetIsOn(!node->ToggleComponent->IsOn());  // what a click on it does
      return true;
    }
    if (node != nullptr && node->ButtonComponent) {
      node->ButtonComponent->Click();
      return true;
    }
  }
  return false;
}

}  // namespace VORN::Engine::QVBridge
