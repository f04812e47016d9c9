#include "Engine/Host/VORNPlayer.h"

#include <ctime>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <stdexcept>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/HostScriptPlatform.h"
#include "Animation/Gpu/GpuAnimationManager.h"
#include "Animation/Lines/DotRenderingManager.h"
#include "Animation/Lines/LineRenderingManager.h"
#include "Animation/Regions/RegionRenderingManager.h"
#include "Engine/Host/ActorPresentation.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Host/Debug/DebugToggle.h"
#include "Engine/Host/HostWeatherScene.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Host/Input/KeyboardInputSystem.h"
#include "Engine/Host/LocalPlayerControls.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/XmlUiBuilder.h"
#include "Engine/Ui/State/HudEventRelay.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/FrameLoop.h"
#include "platform/log/Log.h"
#include "platform/build/Build.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Engine::QVBridge {

namespace Sim = Simulation;

namespace {

const LevelSource* Source() { return VORNPlayer::OverridingLevelSource ? &*VORNPlayer::OverridingLevelSource : nullptr; }

}  // namespace

// ---- Accessors

bool VORNPlayer::NoBrackMoor() { return Source() && Source()->NoBrackMoor; }
bool VORNPlayer::DisableNavmeshObstaclesInRvo() { return Source() && Source()->DisableNavmeshObstaclesInRvo; }
bool VORNPlayer::SimulateOnline() { return Source() && Source()->SimulateOnline; }
bool VORNPlayer::SimulateAds() { return Source() && Source()->SimulateAds; }
bool VORNPlayer::SimulateServerTime() { return Source() && Source()->SimulateServerTime; }
bool VORNPlayer::SimulateLeaderBoard() { return Source() && Source()->SimulateLeaderBoard; }
bool VORNPlayer::SimulateTouchInputWithMouseInput() { return Source() && Source()->SimulateTouchInputWithMouseInput; }
bool VORNPlayer::ThrowTriggerErrorAsException() { return Source() && Source()->ThrowTriggerErrorAsException; }
std::optional<std::int32_t> VORNPlayer::SimulateGems() { return Source() ? Source()->SimulateGems : std::nullopt; }
std::string VORNPlayer::SimulateUserId() { return Source() ? Source()->SimulateUserId.value_or("") : ""; }
double VORNPlayer::SimulateLeaderBoardTopScore() { return Source() ? Source()->SimulateLeaderBoardTopScore : 0.0; }
std::int32_t VORNPlayer::SimulateLeaderBoardGroup() { return Source() ? Source()->SimulateLeaderBoardGroup : 0; }
float VORNPlayer::OverrideUpdateFrequency() { return Source() ? Source()->OverrideUpdateFrequency : 0.0f; }
bool VORNPlayer::IsTrustedLevel() { return Source() && Source()->Origin != LevelOrigin::Downloaded; }
double VORNPlayer::GetLevelLoadingTime() { return Instance ? Instance->m_loadTimeData.TotalLoadingTime() : 0.0; }

void VORNPlayer::ApplyGameControllerPreferences() const {
  Platform::Preferences& preferences = Platform::Preferences::Shared();
  const int buildDefault = Platform::Build::IsDevelopmentBuild ? 1 : 0;
  Platform::Build::OutputDebugLog = preferences.GetInt("GameController.EnableDebugLog", buildDefault) != 0;
  Platform::Build::EnableCheat =
      IsTrustedLevel() && IsSinglePlayerGame() && preferences.GetInt("GameController.EnableCheat", buildDefault) != 0;
}

// ---- Construction, start-up and teardown

VORNPlayer::VORNPlayer(HostScene scene)
    : m_scene(scene), m_weather(std::make_unique<LevelWeather>(scene)), m_terrain(scene.Terrain != nullptr ? scene.Terrain : &m_ownTerrain) {}

ZQ_WeatherSystem::WeatherManager* VORNPlayer::Weather() const noexcept { return m_weather->Manager(); }

VORNPlayer::~VORNPlayer() {
  // The routines first: none may resume into a host half torn down.
  m_routines.StopAll();
  if (m_game) CleanUpWorld();
  if (!IsEditorMode) DrawnUnits().ClearUnits();
  // The level's lines, region quads and dots go with it (their managers outlive the host).
  if (m_scene.Lines != nullptr) m_scene.Lines->RemoveAllLines();
  if (m_scene.Regions != nullptr) m_scene.Regions->ClearMatrices();
  if (m_scene.Dots != nullptr) m_scene.Dots->ClearAllDots();
  // The particle manager outlives the host too: the developer panel's hidden level of detail for
  // new effects goes with this level, so the next one starts at the default its panel shows.
  DebugToggle::SetHideNewParticle(false, m_scene.Particles);
  if (Instance == this) Instance = nullptr;
}

void VORNPlayer::Start() {
  if (Instance != nullptr && Instance != this) throw std::logic_error("Multiple VORNPlayer instances are not supported.");
  Instance = this;
  if (!CreateWorldOnStart || m_started) return;
  m_started = true;
  if (!InitManagersAndControllers()) return;
  const LevelSource* source = Source();
  if (!ReplayFilePath.empty()) m_routines.Start(Guarded(LoadReplayAndCreateWorld(ReplayFilePath)));
  else if (source && !source->ReplayFilePath.empty()) m_routines.Start(Guarded(LoadReplayAndCreateWorld(source->ReplayFilePath)));
  else m_routines.Start(Guarded(LoadDataAndCreateWorld()));
}

bool VORNPlayer::InitManagersAndControllers() {
  // A host that draws needs its camera; a headless one has none and draws nothing.
  if (m_scene.Platform != nullptr && m_scene.Camera == nullptr) {
    static constexpr const char* NoCamera = "Cannot find CameraController. It's required for VORNPlayer to take user inputs.";
    Platform::Log::Error(NoCamera);
    LoadError = NoCamera;
    return false;
  }
  if (m_scene.Hud == nullptr && m_scene.Platform != nullptr) Platform::Log::Info("Cannot find UiManager. UI functionality will be disabled.");
  LoadComplete = false;
  LoadingProgress = LOADING_WEIGHT_MANAGERS;
  return true;
}

void VORNPlayer::OnBackButton() {
  if (m_scene.Hud != nullptr) m_scene.Hud->OnBackButton();
}

void VORNPlayer::UpdateMusicState() {
  if (m_scene.Hud != nullptr) m_scene.Hud->UpdateMusicState();
}

void VORNPlayer::ClearAnimationManagers() {
  DrawnUnitManagers drawn = DrawnUnits();
  drawn.Beams = nullptr;  // the beams stay
  drawn.ClearUnits();
}

void VORNPlayer::DestoryManagersAndControllers() {
  DrawnUnitManagers drawn = DrawnUnits();
  drawn.Sprites = nullptr;  // not among the destroyed managers
  drawn.ClearUnits();
  if (m_scene.Sound != nullptr) m_scene.Sound->StopAll();
}

std::optional<std::vector<Multiplayer::PlayerInfo>> VORNPlayer::GetMultiplayerGamePlayersInfo() const {
  if (m_scene.Multiplayer == nullptr) return std::nullopt;
  return m_scene.Multiplayer->Players();
}

Platform::Routine VORNPlayer::Guarded(Platform::Routine inner) {
  try {
    co_await inner;
  } catch (...) {
    LoadError = Platform::Log::Describe(std::current_exception());
    if (LoadError.empty()) LoadError = "an unknown error";
  }
  if (LoadFailed()) {
    LoadingStatus = "Loading failed: " + LoadError;
    Platform::Log::Error("Loading the level failed: " + LoadError);
    // Nothing half-loaded stays: the game and its scripts go with the failure.
    m_running = false;
    if (m_game) CleanUpWorld();
  }
}

bool VORNPlayer::IsSinglePlayerGame() const {
  const Multiplayer::MultiplayerManager* manager = m_scene.Multiplayer;
  return manager == nullptr || !manager->Started() || manager->Finished;
}

// ---- Loops

void VORNPlayer::PumpRoutines() {
  m_routines.Pump();
  // The props and chunk copies unloaded or destroyed in this frame go at its end, headless too.
  m_levelProps.Scene().EndFrame();
}

bool VORNPlayer::OnFixedStep() {
  if (!m_running || !m_game) return false;
  // An ended game admits no more ticks (the world stays as it ended while the end of the level
  // is shown, as `vorn simulate` and a replay of the game end there too), unless the level keeps
  // it running behind its end screen.
  if (!m_game->IsSimple() && !m_game->EndGame().AdmitsTicks()) return false;
  ApplyDebugSwitches();
  if (!m_game->FixedStep()) return false;
  m_scripts->AfterTick();
  return true;
}

bool VORNPlayer::StepHeadless() {
  PumpRoutines();
  if (!m_running || !m_game) return false;
  ApplyDebugSwitches();
  if (!m_game->Step()) return false;
  m_scripts->AfterTick();
  return true;
}

// ---- The developer panel's game switches ----
void VORNPlayer::ApplyDebugSwitches() {
  if (m_game->IsSimple()) return;
  const bool multiplayer = !IsSinglePlayerGame() || (m_sharedData && m_sharedData->IsMultiplayer);
  DebugToggle::ApplyToGame(m_game->EndGame(), multiplayer, [this] {
    if (auto* local = dynamic_cast<Sim::LocalInputProxy*>(m_inputProxy.get())) local->MarkCheats();
  });
}
// ---- end of the developer panel's game switches ----

bool VORNPlayer::ChecksPresentationWrites() noexcept {
#if !defined(NDEBUG) || defined(VORN_CHECK_PRESENTATION_WRITES)
  return true;
#else
  return false;
#endif
}

DrawnUnitManagers VORNPlayer::DrawnUnits() const noexcept {
  return DrawnUnitManagers{m_scene.GpuAnimation, m_scene.Beams, m_scene.Particles, m_scene.Props, m_scene.Sprites};
}

void VORNPlayer::OnPresentationUpdate() {
  if (m_running && m_game) UpdateGamePresentation();
  // The props the level's scripts showed or hid in this frame's ticks; a change draws the scene
  // terrain's shadow map again.
  if (m_levelProps.SyncVisibility() && m_terrainChunks) m_terrainChunks->UpdateShadow();
  // The unit models and effects go on loading and are drawn every rendered frame, after the
  // game's presentation has placed them.
  DrawnUnits().Update(m_scene.Time != nullptr ? m_scene.Time->DeltaTime : 0.0f);
  // The overlays draw what the last tick left them.
  if (m_scene.Regions != nullptr) m_scene.Regions->Update();
  if (m_scene.Lines != nullptr) m_scene.Lines->Update();
  if (m_scene.Dots != nullptr) m_scene.Dots->Update();
  m_weather->Update();  // the weather's fades and particles, every rendered frame
}

void VORNPlayer::UpdateGamePresentation() {
  if (CheckPresentationWrites) {
    // The developer cheats are the one part of the presentation allowed to change the
    // simulation (outside the recorded input, marking the replay): a frame they acted in is not
    // checked.
    const auto* keyboard =
        dynamic_cast<const Engine::Host::KeyboardInputSystem*>(m_game->World().GetExistingPresentationSystem<Sim::KeyboardInputSystem>());
    const std::int64_t cheatsBefore = keyboard != nullptr ? keyboard->CheatsApplied() : 0;
    const std::uint64_t before = Sim::StateHash(*m_game);
    const std::int32_t unitsBefore = Sim::UnitCheckPointHash(*m_game);
    m_game->UpdatePresentation();
    ++m_checkedUpdates;
    const bool cheated = keyboard != nullptr && keyboard->CheatsApplied() != cheatsBefore;
    if (!cheated && (Sim::StateHash(*m_game) != before || Sim::UnitCheckPointHash(*m_game) != unitsBefore))
      throw std::logic_error("The presentation update changed the simulation's state (frame " +
                             std::to_string(m_game->Input().FrameCount()) + ").");
  } else {
    m_game->UpdatePresentation();
  }
  if (m_actorPresentation) m_actorPresentation->EndFrame();
}

namespace {
// The world's input clock behind the store's handle: the purchase is recorded as an input, so it
// reaches the script at the next tick, in a replay at the same tick and on every peer.
class RecordedCustomIapWorld final : public CustomIapWorld {
 public:
  explicit RecordedCustomIapWorld(Sim::InputSystem& input) : m_input(input) {}
  void EnqueueOnCustomIapSucceeded(const std::string& productId) override { m_input.EnqueueCustomIapSucceeded(productId); }

 private:
  Sim::InputSystem& m_input;
};
}  // namespace

std::weak_ptr<CustomIapWorld> VORNPlayer::CustomIapWorldHandle() {
  if (!m_game) return {};
  if (!m_customIapWorld) m_customIapWorld = std::make_shared<RecordedCustomIapWorld>(m_game->Input());
  return m_customIapWorld;
}

void VORNPlayer::RemoveWorld() {
  if (m_game) CleanUpWorld();
}

namespace {
// Whether `game` ended and ran on behind its end screen: the end-of-game sequence left its input
// unfinished, so that the recording goes on with the ticks.
bool RanOnPastItsEnd(Sim::HeadlessGame* game) {
  return game != nullptr && !game->IsSimple() && game->EndGame().GameEnded() && game->EndGame().RunsAfterEnd();
}
}  // namespace

void VORNPlayer::CleanUpWorld() {
  // A game that ran on past its end is finished as it stops: its recording is saved with every
  // tick it ran (unless saved already), a match hears the end. A failure is logged: the level
  // goes all the same.
  if (RanOnPastItsEnd(m_game.get())) {
    try {
      if (auto* local = dynamic_cast<Sim::LocalInputProxy*>(m_inputProxy.get())) {
        if (RecordReplay && local->Streams() && !local->RecordingSaved()) SaveReplay();
      } else if (PlaysMatch()) {
        Platform::RoutineRunner finishing;
        finishing.Start(m_game->Input().Finish());
      }
    } catch (const std::exception& error) {
      Platform::Log::Exception(error);
    }
  }
  if (m_scene.Input != nullptr) m_scene.Input->CleanUp();
  if (m_scene.Hud != nullptr) {
    m_scene.Hud->SetWorld(nullptr);
    m_scene.Hud->SetScriptingSystem(nullptr);
    if (auto* abilities = m_game ? m_game->World().GetExistingSimulationSystem<Sim::AbilitySystem>() : nullptr) {
      abilities->Services().ShowCommandFail = nullptr;
      abilities->Services().ShowCommandRally = nullptr;
      abilities->Services().ShowNotification = nullptr;
    }
  }
  // The HUD's relay leaves the event chains before the scripts behind it go.
  m_hudEvents.reset();
  // The scripts detach from the action queue as they go.
  m_scripts.reset();
  // The actor dispatch goes before the worlds it works on, its renderers after them.
  if (m_actorPresentation) m_actorPresentation->Uninstall();
  // The camera rig's game clock is the presentation world's: it goes with the worlds.
  if (auto* rig = dynamic_cast<Engine::Host::CameraController*>(m_scene.Camera)) rig->SetInputSystem(nullptr);
  if (m_controls) m_controls->Detach();
  // The store's handle on the world expires first: a purchase confirmed later reaches nothing.
  m_customIapWorld.reset();
  m_game.reset();  // disposes both worlds (the shared data drops its host callbacks)
  m_actorPresentation.reset();
  m_running = false;
}

}  // namespace VORN::Engine::QVBridge
