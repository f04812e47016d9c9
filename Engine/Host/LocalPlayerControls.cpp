/*
 * Connects one running game to the local player's devices, cursors, HUD and scripts. The order is
 * AppendSlots before the game is made, Attach once it exists, and Detach before it goes away,
 * because raw pointers into its systems are held in between. Attach collects those systems into
 * hooks, builds the command sink and world view from them, and binds both to the local input
 * system. Script requests then go to that system or to the HUD, and do nothing while their target
 * is null. At the end, LocalPlayerInput feeds device input and the camera rig to an input
 * controller that drives the same system.
 */
#include "Engine/Host/LocalPlayerControls.h"

#include <utility>

#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Host/Input/GameLocalInputWorld.h"
#include "Engine/Host/Input/InputSystemCommands.h"
#include "Engine/Host/Input/KeyboardInputSystem.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Host/Targeting/LocalPlayerSlots.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Scripting/Runtime/ScriptingSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Ui/Hud/HudTranslations.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/ecs/World.h"
#include "platform/host/HostBackend.h"
#include "platform/log/Log.h"
#include "Engine/Data/Shared/SharedData.h"

namespace VORN::Engine::QVBridge {

namespace Sim = Engine::Simulation;
using Platform::Log;
using Platform::Ecs::Entity;

namespace {

// Width and height in pixels of the generated cursors; at four bytes per pixel an image takes 24 *
// 24 * 4 = 2304 bytes.
constexpr std::int32_t CursorSize = 24;

// The zero fill includes alpha, so pixels a shape doesn't draw stay transparent.
Host::CursorImage Blank() {
  Host::CursorImage image;
  image.Width = CursorSize;
  image.Height = CursorSize;
  image.Rgba.assign(static_cast<std::size_t>(CursorSize) * CursorSize * 4, 0);
  return image;
}

// Writes one opaque pixel. Coordinates outside the image are ignored, so the drawing loops need no
// clipping of their own.
void Put(Host::CursorImage& image, std::int32_t x, std::int32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (x < 0 || y < 0 || x >= image.Width || y >= image.Height) return;
  // Rows are stored one after another: in a 24-wide image, x = 2, y = 1 starts at byte (24 + 2) *
  // 4 = 104.
  const std::size_t at = (static_cast<std::size_t>(y) * image.Width + x) * 4;
  image.Rgba[at] = r;
  image.Rgba[at + 1] = g;
  image.Rgba[at + 2] = b;
  image.Rgba[at + 3] = 255;
}


}  // namespace

Host::CursorImage LocalPlayerControls::ArrowCursor() {
  // A white arrow with a black outline, its tip at the top left.
  Host::CursorImage image = Blank();
  for (std::int32_t y = 0; y < 18; ++y) {
    // The row widens by one pixel every second line: row 0 covers columns 0 and 1, both outline,
    // while row 10 covers 0 to 6 with 1 to 5 white. Row 17 is all outline and closes the shape.
    for (std::int32_t x = 0; x <= y / 2 + 1 && x < 12; ++x) {
      const bool edge = x == 0 || x == y / 2 + 1 || y == 17;
      const std::uint8_t c = edge ? 0 : 255;
      Put(image, x, y, c, c, c);
    }
  }
  return image;
}

Host::CursorImage LocalPlayerControls::CrossCursor() {
  Host::CursorImage image = Blank();
  for (std::int32_t i = 3; i < CursorSize - 3; ++i) {
    // Makes the strokes three pixels wide. At i = 3 the falling stroke covers columns 2 to 4 and
    // its mirror image columns 19 to 21.
    for (std::int32_t w = -1; w <= 1; ++w) {
      Put(image, i + w, i, 220, 30, 30);
      Put(image, CursorSize - 1 - i + w, i, 220, 30, 30);
    }
  }
  return image;
}

Host::CursorImage LocalPlayerControls::RingCursor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Host::CursorImage image = Blank();
  // With 24 pixels the centre is 11.5, between two pixels, so the ring comes out symmetric.
  const float c = (CursorSize - 1) / 2.0f;
  for (std::int32_t y = 0; y < CursorSize; ++y) {
    for (std::int32_t x = 0; x < CursorSize; ++x) {
      const float d2 = (x - c) * (x - c) + (y - c) * (y - c);
      // Squared distances avoid a root: the band runs from radius 8 to about 10.5. The second test
      // fills the middle dot, which is just the four pixels around the centre (0.5 each), since
      // the next ones out are already at 2.5.
      if ((d2 >= 64.0f && d2 <= 110.0f) || d2 <= 2.0f) Put(image, x, y, r, g, b);
    }
  }
  return image;
}

// The cursor callback captures only the backend pointer, so the backend must outlive m_selection.
// The hotspot is cut to whole pixels, for example 11.5 to 11.
LocalPlayerControls::LocalPlayerControls(Platform::Host::HostBackend* backend, Host::CameraController* rig)
    : m_rig(rig),
      m_selection(ArrowCursor(), CrossCursor(), RingCursor(60, 220, 60), RingCursor(240, 210, 40),
                  [backend](const Host::CursorImage* image, Platform::Vector2 hotspot, Host::CursorMode) {
                    if (backend == nullptr) return;
                    Platform::Host::ImageView view;
                    // A null image leaves the view default-constructed, and the backend is still
                    // called with it.
                    if (image != nullptr) view = {image->Width, image->Height, image->Rgba};
                    backend->SetCursor(view, static_cast<int>(hotspot.x), static_cast<int>(hotspot.y));
                  }) {}

// Detach calls into the local input system and clears the global camera pointer to a member of
// this object, so the game must still exist here unless Detach has already run.
LocalPlayerControls::~LocalPlayerControls() { Detach(); }

void LocalPlayerControls::AppendSlots(Sim::Bootstrap::SlotFactories& factories, std::function<float()> frameDeltaTime,
                                      const LocalPlayerInput* input, std::function<void()> markCheats) {
  factories.push_back(Sim::Bootstrap::FillSlot<Sim::LocalInputSystem>([] { return std::make_unique<Host::LocalInputSystem>(); }));
  factories.push_back(Sim::Bootstrap::FillSlot<Sim::KeyboardInputSystem>([input, markCheats] {
    Host::KeyboardInputSystem::Sources sources;
    if (input != nullptr) {
      sources.Keys = &input->Keys();
      // The HUD is looked up on every call, so a later LocalPlayerInput::SetHud is followed
      // without making the game again.
      sources.CommandTextInputActive = [input] { return input->Hud()->IsCommandTextInputActive(); };
    }
    sources.TriggerProfiling = [] { return Scripting::ScriptingSystem::EnableTriggerProfiling().Value(); };
    sources.MarkCheats = markCheats;
    return std::make_unique<Host::KeyboardInputSystem>(std::move(sources));
  }));
  Sim::LocalPlayer::LocalPlayerSources sources;
  // These callbacks are created before there is a local input system, so they read m_localInput
  // when called; before Attach and after Detach the status is null.
  sources.Status = [this]() -> const Sim::SelectionStatus* { return m_localInput != nullptr ? &m_localInput->Status : nullptr; };
  sources.ExitTargetingMode = [this] {
    if (m_localInput != nullptr) m_localInput->ExitTargetingMode();
  };
  sources.FrameDeltaTime = std::move(frameDeltaTime);
  Sim::LocalPlayer::AppendLocalPlayerSlots(factories, sources);
}

void LocalPlayerControls::Attach(Sim::HeadlessGame& game, bool simulateTouchWithMouse) {
  // Releases the previous game first, which also removes focus handlers registered so far. If the
  // cast below fails, the controls simply stay detached.
  Detach();
  Sim::Bootstrap::GameWorld& world = game.World();
  // The cast gives null when the slot is empty or holds another implementation of the interface,
  // such as a placeholder.
  auto* localInput = dynamic_cast<Host::LocalInputSystem*>(world.GetExistingPresentationSystem<Sim::LocalInputSystem>());
  if (localInput == nullptr) return;
  m_game = &game;
  // m_world receives a pointer to this copy, so it must be set before m_world is built and stay
  // unchanged while m_world exists.
  m_catalogs = game.Level().Catalogs();

  auto* selected = dynamic_cast<Sim::LocalPlayer::SelectedSystem*>(world.GetExistingPresentationSystem<Sim::SelectedSystem>());
  auto* picking = dynamic_cast<Sim::LocalPlayer::SelectTargetSystem*>(world.GetExistingPresentationSystem<Sim::SelectTargetSystem>());
  auto* preSelection = dynamic_cast<Sim::LocalPlayer::PreSelectionSystem*>(world.GetExistingPresentationSystem<Sim::PreSelectionSystem>());
  auto* targeting = dynamic_cast<Sim::LocalPlayer::TargetingSystem*>(world.GetExistingPresentationSystem<Sim::TargetingSystem>());
  Sim::ActorSystem* actors = world.GetExistingPresentationSystem<Sim::ActorSystem>();

  Host::GameLocalInputWorld::Hooks hooks;
  if (selected != nullptr) hooks.SelectedEntities = [selected]() -> const std::vector<Entity>& { return selected->SelectedEntities(); };
  // Set even when both systems are missing; the results then keep their default values. The two
  // systems are tested separately, so either can contribute alone.
  hooks.Picking = [picking, preSelection] {
    Sim::PickingResults results;
    if (preSelection != nullptr) results.PreSelectedEntity = preSelection->PreSelectedEntity();
    if (picking != nullptr) {
      results.TargetPositionValid = picking->TargetPositionValid();
      results.TargetPosition = picking->TargetPosition();
      results.TargetEntity = picking->TargetEntity();
    }
    return results;
  };
  if (targeting != nullptr) {
    hooks.Targeting = [targeting] {
      return Sim::TargetingResults{targeting->TargetValid, targeting->TargetPosition, targeting->TargetUnitValid, targeting->TargetEntity};
    };
  }
  if (actors != nullptr) {
    hooks.TargetingOn = [actors](Entity e, std::int32_t id) { actors->EnqueueUnitAbilityTargetingOnEvent(e, id); };
    hooks.TargetingOff = [actors](Entity e, std::int32_t id) { actors->EnqueueUnitAbilityTargetingOffEvent(e, id); };
    hooks.PreAbilityCastTargeted = [actors](Entity e, std::int32_t id) { actors->EnqueuePreAbilityCastTargetedEvent(e, id); };
  }
  // The lambdas copy the HUD pointer as it is now, whereas the level-flow requests further down
  // read m_hud on each call.
  if (LevelHud* hud = m_hud) {
    hooks.ShowCommandMove = [hud](Common::FixedPointMath::FVector p) { hud->ShowCommandMove(p.x.AsFloat(), p.y.AsFloat(), p.z.AsFloat()); };
    hooks.ShowCommandFail = [hud](Common::FixedPointMath::FVector p) { hud->ShowCommandFail(p.x.AsFloat(), p.y.AsFloat(), p.z.AsFloat()); };
  }
  // Captures the game's world by reference, so the game has to outlive m_world. Without a spawn
  // system the wave is 0.
  hooks.CurrentWaveId = [&world] {
    const auto* spawn = world.GetExistingSimulationSystem<Sim::SpawnSystem>();
    return spawn != nullptr ? spawn->GetCurrentWaveId() : 0;
  };
  // Reads m_level at call time, so a SetLevel made after Attach is seen.
  hooks.StageName = [this] { return m_level; };
  if (m_rig != nullptr) {
    hooks.AddPanMoveForce = [rig = m_rig](float x, float y, float z) { rig->AddPanMoveForce({x, y, z}); };
  }

  // Both objects must exist before Bind, which is handed raw pointers to them; this class keeps
  // ownership.
  m_commands = std::make_unique<Host::InputSystemCommands>(game.Input());
  m_world = std::make_unique<Host::GameLocalInputWorld>(
      world.SimulationWorld().EntityManager(), &*m_catalogs, [&game] { return game.Level().CurrentPlayerId; }, std::move(hooks));
  localInput->Bind(m_commands.get(), m_world.get());
  localInput->SetSimulateTouchInputWithMouseInput(simulateTouchWithMouse);
  m_localInput = localInput;

  // Projects the picked position onto the ground plane: x and z are kept and the height y is
  // dropped, so (3, 7, 5) gives (3, 5).
  m_cameraApi.PointerTargetPosition = [picking] {
    if (picking == nullptr) return Common::FixedPointMath::FVector2::zero();
    const auto& p = picking->TargetPosition();
    return Common::FixedPointMath::FVector2(p.x, p.z);
  };
  m_cameraApi.TouchSwipePosition = [localInput] { return localInput->TouchSwipePosition; };
  // The scripts' camera-focus calls become commands of the HUD's model, run at its next update.
  m_cameraApi.QueueUiCommand = nullptr;
  // Looked up at each Attach because the pointer belongs to this game. If there is none, the queue
  // stays null instead of keeping a callback into the previous game.
  if (Ui::UiStateSystem* ui = Ui::FindUiStateSystem(world)) {
    m_cameraApi.QueueUiCommand = [ui](const Scripting::CameraFocusCommand& focus) {
      Ui::UiCommand command;
      command.Type = static_cast<Ui::UiCommandType>(focus.CommandType);
      command.BindingEntity = focus.BindingEntity;
      command.Duration = focus.Duration;
      command.Offset = Platform::Vector3(focus.OffsetX, focus.OffsetY, focus.OffsetZ);
      ui->EnqueueUiCommand(std::move(command));
    };
  }
  // Published last, when the callbacks above are in place.
  Scripting::CameraApiHost::Current = &m_cameraApi;
}

// May be called repeatedly: pointers are null and the token list empty after the first run. The
// HUD, the level names and the focus notice are kept for the next Attach.
void LocalPlayerControls::Detach() {
  // Cleared only if it is still ours, so another instance that has attached since keeps its
  // registration.
  if (Scripting::CameraApiHost::Current == &m_cameraApi) Scripting::CameraApiHost::Current = nullptr;
  // Unbinding comes before the resets below; otherwise the local input system would hold pointers
  // to destroyed objects.
  if (m_localInput != nullptr) m_localInput->Bind(nullptr, nullptr);
  m_localInput = nullptr;
  m_world.reset();
  m_commands.reset();
  m_game = nullptr;
  if (m_focusNotice != nullptr)
    for (const auto token : m_focusTokens) m_focusNotice->Remove(token);
  m_focusTokens.clear();
}

void LocalPlayerControls::SetFocusNotice(QVBridge::FocusChangeNotice* notice) {
  // The tokens were issued by the old notice, so they are removed from it before the pointer
  // changes. Handlers are not carried over to the new one.
  if (m_focusNotice != nullptr)
    for (const auto token : m_focusTokens) m_focusNotice->Remove(token);
  m_focusTokens.clear();
  m_focusNotice = notice;
}

void LocalPlayerControls::AddFocusChangeHandler(std::function<void(bool hasFocus)> handler) {
  // An empty handler, or one added while no notice is set, is dropped. The token is kept because
  // it is the only way to remove the handler later.
  if (m_focusNotice != nullptr && handler) m_focusTokens.push_back(m_focusNotice->Add(std::move(handler)));
}

// ---- The level-flow requests, handed to the HUD

void LocalPlayerControls::PlayLevel(const std::string& path, const std::string& displayName) {
  if (m_hud != nullptr) m_hud->PlayLevel(path, displayName);
}
void LocalPlayerControls::PlayLevelWithData(const std::string& path, const std::string& displayName,
                                            const std::optional<std::string>& data,
                                            const std::optional<std::vector<std::string>>& usedUnits) {
  // Absent values become an empty string and an empty list, so the HUD can't tell "not given" from
  // "given but empty".
  if (m_hud != nullptr) m_hud->PlayLevelWithData(path, displayName, data.value_or(std::string()), usedUnits.value_or(std::vector<std::string>()));
}
void LocalPlayerControls::EnterMultiplayerLevel(const std::string& level, const std::string& data) {
  if (m_hud != nullptr) m_hud->EnterMultiplayerLevel(level, data);
}
void LocalPlayerControls::ExitMultiplayerLevel(const std::string& result) {
  if (m_hud != nullptr) m_hud->ExitMultiplayerLevel(result);
}
void LocalPlayerControls::HidePauseMenu() {
  if (m_hud != nullptr) m_hud->HidePauseMenu();
}
void LocalPlayerControls::Quit() {
  if (m_hud != nullptr) m_hud->Quit();
}
void LocalPlayerControls::Restart() {
  if (m_hud != nullptr) m_hud->Restart();
}
Scripting::ScriptObject LocalPlayerControls::SendCommand(const std::string& command, const std::vector<Scripting::ScriptObject>& args) {
  return m_hud != nullptr ? m_hud->SendCommand(command, args) : Scripting::ScriptObject();
}

// Returns true only if the duration was written. It is false when no game is attached, the game
// has no UI state system, or the unit has no hero status frame.
bool LocalPlayerControls::SetHeroRespawnDuration(Entity unit, float duration) {
  Ui::UiStateSystem* ui = m_game != nullptr ? Ui::FindUiStateSystem(m_game->World()) : nullptr;
  Ui::UnitStatusFrame* frame =
      ui != nullptr ? ui->GetUnitStatusFrame(Ui::UnitStatusMode::Unit, unit, Ui::UiTypeIds::UnitStatusTypeHero) : nullptr;
  if (frame == nullptr) return false;
  frame->RespawnDuration = duration;
  return true;
}

// This and the input requests after it are lost, not queued, when no local input system is
// attached.
void LocalPlayerControls::EnqueueExitTargetingMode() {
  if (m_localInput != nullptr) m_localInput->EnqueueExitTargetingMode();
}
void LocalPlayerControls::EnqueueActivateAbilityForUnit(std::int32_t abilityId, Entity unit) {
  if (m_localInput != nullptr) m_localInput->EnqueueActivateAbilityForUnit(abilityId, unit);
}
void LocalPlayerControls::SetMouseOverride(std::int32_t mouseButtonId, std::int32_t mouseEventType) {
  if (m_localInput != nullptr) m_localInput->SetMouseOverride(mouseButtonId, mouseEventType);
}
void LocalPlayerControls::SetTouchDownOverride() {
  if (m_localInput != nullptr) m_localInput->SetTouchDownOverride();
}
void LocalPlayerControls::SetTouchUpOverride() {
  if (m_localInput != nullptr) m_localInput->SetTouchUpOverride();
}
void LocalPlayerControls::EnableTouchSwipe() {
  if (m_localInput != nullptr) m_localInput->EnableTouchSwipe();
}
// The feedback goes to the HUD's notification line (a key translated, or itself when it has no
// text); without a HUD to the log.
void LocalPlayerControls::ShowFeedbackMessage(const std::string& text, bool translate) {
  // A HUD can be set and still provide no scripting HUD, so both are tested.
  Scripting::ScriptHud* hud = m_hud != nullptr ? m_hud->ScriptingHud() : nullptr;
  if (hud == nullptr) {
    Log::Info("feedback: " + text);
    return;
  }
  hud->ShowNotification(translate ? Ui::Hud::HudTranslations::GetTranslationResolvingReferences(text).value_or(text) : text);
}
void LocalPlayerControls::SetSpeedTurbo(bool turbo) {
  if (Scripting::ScriptHud* hud = m_hud != nullptr ? m_hud->ScriptingHud() : nullptr) hud->SetSpeedTurbo(turbo);
}

void RigInputCamera::Zoom(Vector2 screenPoint, float amount) { m_rig.Zoom(screenPoint, amount); }
void RigInputCamera::StopZoom() { m_rig.StopZoom(); }
void RigInputCamera::StartPanSliding() { m_rig.StartPanSliding(); }
void RigInputCamera::AddPanMoveForce(Vector3 force) { m_rig.AddPanMoveForce(force); }
void RigInputCamera::Rotate(float pitch, float yaw) { m_rig.Rotate(pitch, yaw); }
void RigInputCamera::DirectZoom(float amount) { m_rig.DirectZoom(amount); }
void RigInputCamera::SetInputInProgress(bool value) { m_rig.InputInProgress = value; }
// Without a camera the result is a default-constructed ray, with nothing to tell the caller that
// no camera was there.
Platform::Host::Ray RigInputCamera::ScreenPointToRay(Vector2 screenPoint) const {
  const Platform::Host::Camera* camera = m_rig.Camera();
  return camera != nullptr ? camera->ScreenPointToRay(screenPoint) : Platform::Host::Ray{};
}

// Keeps references to the device input and the rig, so both must outlive this object. The
// localInput function is only stored here and first called in Initialize.
LocalPlayerInput::LocalPlayerInput(const Platform::Host::InputState& input, Host::CameraController& rig, bool desktop,
                                   std::function<Host::LocalInputSystem*()> localInput)
    : m_input(input), m_camera(rig), m_desktop(desktop), m_localInput(std::move(localInput)) {}

void LocalPlayerInput::Initialize(Simulation::InputSystem& inputSystem, const vorn::engine::proto::InputSettings* settings,
                                  std::int32_t playerId) {
  // Bind comes first so that the controller has its sources when it initialises. The HUD and the
  // local input system are resolved at this moment; an empty m_localInput function gives null.
  m_controller.Bind(&m_input, &m_camera, Hud(), m_localInput ? m_localInput() : nullptr, m_desktop, true);
  m_controller.Initialize(inputSystem, settings, playerId);
}

void LocalPlayerInput::CleanUp() {
  // The controller cleans up while it can still reach the local input system, and is then bound
  // again with null in its place, so that it keeps no pointer into the game that is ending.
  m_controller.CleanUp();
  m_controller.Bind(&m_input, &m_camera, Hud(), nullptr, m_desktop, true);
}

}  // namespace VORN::Engine::QVBridge
