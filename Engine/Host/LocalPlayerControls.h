#pragma once
// LocalPlayerControls: the local player's side of a drawn game, owned by the level host. It puts
// the local input system and the selection, picking, targeting and performance systems in their
// slots of the local-player group, binds the local input system to the game's input system
// (every command it makes is recorded like any other player command) and to a view of the game
// whose hooks reach those systems and the actor system, owns the level's cursors, and is the
// local player the level's scripts reach. A game no host draws (simulate, replay) never has one,
// so its systems keep the placeholders.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Host/FocusChangeNotice.h"
#include "Engine/Host/HostSeams.h"
#include "Engine/Host/Input/InputController.h"
#include "Engine/Host/Selection/SelectionController.h"
#include "Engine/Scripting/Api/CameraApi.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Simulation/World/Bootstrap.h"

namespace VORN::Platform::Host {
class HostBackend;
}
namespace VORN::Engine::Simulation {
class HeadlessGame;
}
namespace VORN::Engine::Host {
class CameraController;
class LocalInputSystem;
class GameLocalInputWorld;
class InputSystemCommands;
}  // namespace VORN::Engine::Host

namespace VORN::Engine::QVBridge {

class LocalPlayerControls final : public Scripting::ScriptLocalPlayer {
 public:
  // The cursors go to `backend` (null: nowhere); `rig` takes the pan forces of a drag (null:
  // none).
  LocalPlayerControls(Platform::Host::HostBackend* backend, Host::CameraController* rig);
  ~LocalPlayerControls() override;
  LocalPlayerControls(const LocalPlayerControls&) = delete;
  LocalPlayerControls& operator=(const LocalPlayerControls&) = delete;

  // Appends the factories of the local-player slots, before the game is made. The developer
  // keys read the keyboard of `input` and ask its HUD whether the command text field has the
  // keyboard (null: no key is ever pressed; it must outlive the game); `markCheats` marks the
  // replay the game records when a cheat acts.
  void AppendSlots(Simulation::Bootstrap::SlotFactories& factories, std::function<float()> frameDeltaTime,
                   const class LocalPlayerInput* input = nullptr, std::function<void()> markCheats = {});
  // Binds the local input system the game made to the game's input system and world; until
  // then (and after Detach) the local input system does nothing. Sets the camera functions'
  // pointer positions (CameraApiHost::Current) while attached.
  void Attach(Simulation::HeadlessGame& game, bool simulateTouchWithMouse);
  void Detach();
  // The HUD that shows the move and failed-order markers of the local input and takes the
  // scripts' level-flow requests (null: none); it must outlive the controls or be unset first.
  // The markers take effect at the next Attach.
  void SetHud(LevelHud* hud) noexcept { m_hud = hud; }

  // The game's local input system; null before Attach.
  Host::LocalInputSystem* LocalInput() const noexcept { return m_localInput; }
  Host::SelectionController& Selection() noexcept { return m_selection; }

  // ---- The scripts' local player
  void EnqueueExitTargetingMode() override;
  void EnqueueActivateAbilityForUnit(std::int32_t abilityId, Platform::Ecs::Entity unit) override;
  void SetMouseOverride(std::int32_t mouseButtonId, std::int32_t mouseEventType) override;
  void SetTouchDownOverride() override;
  void SetTouchUpOverride() override;
  void EnableTouchSwipe() override;
  void ShowFeedbackMessage(const std::string& text, bool translate) override;
  void SetSpeedTurbo(bool turbo) override;
  bool SetHeroRespawnDuration(Platform::Ecs::Entity unit, float duration) override;
  // The level the HUD plays: the level source's Level and LevelName, as the host set them when
  // it made the game (both empty before).
  std::string Level() override { return m_level; }
  std::string LevelName() override { return m_levelName; }
  void SetLevel(std::string level, std::string levelName) {
    m_level = std::move(level);
    m_levelName = std::move(levelName);
  }
  // The scripts' focus handlers subscribe to `notice` (null: they are dropped, never called)
  // and are dropped at Detach, since they belong to the game's scripting runtime. The notice
  // must outlive the controls or be unset first.
  void SetFocusNotice(QVBridge::FocusChangeNotice* notice);
  void AddFocusChangeHandler(std::function<void(bool hasFocus)> handler) override;
  // The level-flow requests of the scripts also go to the HUD SetHud names (none: they change
  // nothing), which hands them to the level's game controller.
  void PlayLevel(const std::string& path, const std::string& displayName) override;
  void PlayLevelWithData(const std::string& path, const std::string& displayName, const std::optional<std::string>& data,
                         const std::optional<std::vector<std::string>>& usedUnits) override;
  void EnterMultiplayerLevel(const std::string& level, const std::string& data) override;
  void ExitMultiplayerLevel(const std::string& result) override;
  void HidePauseMenu() override;
  void Quit() override;
  void Restart() override;
  Scripting::ScriptObject SendCommand(const std::string& command, const std::vector<Scripting::ScriptObject>& args) override;
  // The HUD's on-screen joysticks the scripts' joystick registrations reach (null: none, and they
  // change nothing). They must outlive the controls or be unset first.
  void SetScriptJoysticks(Scripting::ScriptJoysticks* joysticks) noexcept { m_joysticks = joysticks; }
  std::string SetOrCreateJoystick(const Scripting::JoystickOptions& options) override {
    return m_joysticks != nullptr ? m_joysticks->SetOrCreateJoystick(options) : std::string();
  }
  void SetOrAddJoystickTap(std::int32_t joystickId, float validDuration, float validRadius) override {
    if (m_joysticks != nullptr) m_joysticks->SetOrAddJoystickTap(joystickId, validDuration, validRadius);
  }
  void SetOrAddJoystickSwipe(std::int32_t joystickId, float validDuration) override {
    if (m_joysticks != nullptr) m_joysticks->SetOrAddJoystickSwipe(joystickId, validDuration);
  }
  void BindJoystickButton(std::int32_t buttonId, const std::string& icon) override {
    if (m_joysticks != nullptr) m_joysticks->BindJoystickButton(buttonId, icon);
  }

  // The generated cursor images: a white arrow, a red cross, a green ring and a yellow ring.
  static Host::CursorImage ArrowCursor();
  static Host::CursorImage CrossCursor();
  static Host::CursorImage RingCursor(std::uint8_t r, std::uint8_t g, std::uint8_t b);

 private:
  Host::CameraController* m_rig;
  Host::SelectionController m_selection;
  Simulation::HeadlessGame* m_game = nullptr;
  Host::LocalInputSystem* m_localInput = nullptr;
  std::optional<Data::CatalogSet> m_catalogs;
  std::unique_ptr<Host::InputSystemCommands> m_commands;
  std::unique_ptr<Host::GameLocalInputWorld> m_world;
  Scripting::CameraApiHost m_cameraApi;
  std::string m_level;
  std::string m_levelName;
  QVBridge::FocusChangeNotice* m_focusNotice = nullptr;
  LevelHud* m_hud = nullptr;
  Scripting::ScriptJoysticks* m_joysticks = nullptr;
  std::vector<QVBridge::FocusChangeNotice::Token> m_focusTokens;
};

// The rig as the input controller drives it; the rays are cast from the rig's camera.
class RigInputCamera final : public InputCameraControl {
 public:
  explicit RigInputCamera(Host::CameraController& rig) : m_rig(rig) {}
  void Zoom(Vector2 screenPoint, float amount) override;
  void StopZoom() override;
  void StartPanSliding() override;
  void AddPanMoveForce(Vector3 force) override;
  void Rotate(float pitch, float yaw) override;
  void DirectZoom(float amount) override;
  void SetInputInProgress(bool value) override;
  Platform::Host::Ray ScreenPointToRay(Vector2 screenPoint) const override;

 private:
  Host::CameraController& m_rig;
};

// The HUD of a scene without UI elements: no pointer is ever over one and there is no command
// text input, so every click reaches the level; the joysticks are not drawn.
class NoUiHud final : public InputHud {
 public:
  bool IsPointerOverUi(std::int32_t /*pointerId*/) const override { return false; }
  bool IsCommandTextInputActive() const override { return false; }
  void OnJoystickButtonDown(std::int32_t /*id*/) override {}
  void OnJoystickButtonUp(std::int32_t /*id*/) override {}
  void FakeJoystickInput(float /*horizontal*/, float /*vertical*/, bool /*wasd*/, bool /*arrows*/) override {}
};

// The scene's input control of a drawn game: the input controller over the frame's device
// input and the rig, sending its events to the local input system `localInput` returns when the
// level host initialises it (after the game exists). Update once per rendered frame, before the
// host's presentation update.
class LocalPlayerInput final : public InputControl {
 public:
  LocalPlayerInput(const Platform::Host::InputState& input, Host::CameraController& rig, bool desktop,
                   std::function<Host::LocalInputSystem*()> localInput);
  void Initialize(Simulation::InputSystem& inputSystem, const vorn::engine::proto::InputSettings* settings,
                  std::int32_t playerId) override;
  void CleanUp() override;
  void Update() { m_controller.Update(); }
  // The HUD the controller asks whether the pointer is over a UI element (null: none is ever);
  // it must outlive this input or be unset first. Takes effect when the level next initialises
  // the input.
  void SetHud(InputHud* hud) noexcept { m_uiHud = hud; }
  InputController& Controller() noexcept { return m_controller; }
  InputHud* Hud() noexcept { return m_uiHud != nullptr ? m_uiHud : &m_hud; }
  const InputHud* Hud() const noexcept { return m_uiHud != nullptr ? m_uiHud : &m_hud; }
  // The frame's device input the controller reads.
  const Platform::Host::InputState& Keys() const noexcept { return m_input; }

 private:
  const Platform::Host::InputState& m_input;
  RigInputCamera m_camera;
  NoUiHud m_hud;
  InputHud* m_uiHud = nullptr;
  bool m_desktop;
  std::function<Host::LocalInputSystem*()> m_localInput;
  InputController m_controller;
};

}  // namespace VORN::Engine::QVBridge
