// `vorn play <level-folder> [--packages DIR] [--assets DIR] [--replay FILE] [--seed S] [--speed X]
// [--size WxH] [--headless --frames N] [--screenshot FILE] [--desktop] [--input FILE] [--audio-out FILE]
// [--call-waves] [--trusted] [--trace-actors N] [--record FILE [--record-checkpoints]] [--touch-sim] [--portrait] [--dev] [--perf] [--cheat]
// [--exit-on-end] [--log-view] [--screen-stats] [--shell [--save FILE] [--creep-level N]]`: plays a level through the level host in the frame loop, in an
// SDL window or headless (EGL without a display, a fake clock at 60 frames a second, input from
// a timeline; a build without EGL, such as the aarch64 cross build, plays headless undrawn). The terrain is loaded from the level's terrain text and drawn under the units;
// the GPU-animated units are drawn as their models from the asset catalogue (the other kinds of
// models not yet); a debug view draws rings in their player's colour and the lanes as routes. The
// HUD's canvas (HudPresenter) is drawn over all of it and takes the pointer first; the window's
// focus changes reach the host's focus notice (a window that gets its focus back opens the pause
// menu) and Escape is the back button (it opens or closes the pause menu). --speed X plays X
// times as fast: it is the level source's tick frequency override, so ticks come X times as
// often (at most one a rendered frame) and each is the same fixed step, and a game played at any
// speed is the game its replay plays. --portrait plays the level laid out for a portrait screen
// (720x1280 unless --size says otherwise); --dev turns developer mode on (the HUD's developer
// panel and debug HUD); --perf shows the performance overlay; --cheat (with
// --trusted, never in a multiplayer game) turns the developer cheat keys on; --log-view and
// --screen-stats show the engine log's lines and the screen statistics over the HUD. --shell starts
// the level through the shell's debug starter: the kernel, its services and the app-level scripts
// start first (--save hands them a debug save, --creep-level a creep level) and keep running
// beside the level, which then plays as it would alone, except that its game controller asks the
// scripts' loading hooks (card modules, upgrades, map save data) and the shell's rewarded ads, and
// the scripts' level scene object answers its commands and hears its end, as for a level started
// from `vorn shell`'s menus (their way home ends the command, their restart plays the level
// again). The asset catalogue (the music and the art) comes from --assets, else an `assets`
// folder beside the levels folder.
//
// The level runs as the level scene: its HUD, its level host and the level's game controller
// (stand-alone: no app layer). The HUD's restart reloads the scene (the level starts again from
// the level source) and a request to play another level rewrites the level source and reloads;
// the window, the renderer, the drawing managers and the catalogue persist. The waves wait for
// the HUD's call-wave button unless --call-waves calls each as soon as it waits. At the end of
// the game the HUD runs its victory or defeat sequence and the player stays on the end screen
// (the command's own for a level played alone: the result, "Play again" and "Quit");
// with --exit-on-end the command ends once the sequence has reported the result, with exit code
// 0 after a victory and 3 after a defeat, printing "level result: victory" or "defeat".
//
// With --trace-actors, standard output first gets, for the first N rendered frames of the game,
// one line per actor event dispatched and per renderer call it caused ("frame 3 event UnitSpawn
// entity 12:1 unitType 4 -> SimulationEntity 12:1", "frame 3 gpu SpawnNewUnit(...) -> 1"), so
// that actor definitions can be checked without art.
//
// Standard error: the loading texts as they change. Standard output at the end: the frames run,
// the ticks run, whether and why the game ended, the checkpoint and state hashes. Exit 0; 1 with
// the reason when the level does not load, the timeline is bad, a file cannot be written or the
// display cannot be had; with --exit-on-end, 3 after a defeat.
#include <cstdio>
#include <filesystem>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "Animation/Gpu/AnimationAssets.h"
#include "Animation/Beams/LineAnimationManager.h"
#include "Animation/Effects/EffectTemplates.h"
#include "Animation/Effects/ParticleManager.h"
#include "Animation/Gpu/GpuAnimationManager.h"
#include "Animation/Lines/DotRenderingManager.h"
#include "Animation/Lines/LineRenderingManager.h"
#include "Animation/Regions/RegionRenderingManager.h"
#include "Animation/Props/PropModelManager.h"
#include "Animation/Sprites/SpriteManager.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Host/ActorPresentation.h"
#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Host/LocalPlayerControls.h"
#include "Engine/Host/FrameLoopPlatform.h"
#include "Engine/Host/GameController/LevelGameController.h"
#include "Engine/Host/SceneManager.h"
#include "Engine/Host/Debug/PerformanceOverlay.h"
#include "Engine/Host/Performance/PerformanceTrackingSystem.h"
#include "Engine/Host/EffectAssets.h"
#include "Engine/Host/GpuModelAssets.h"
#include "Engine/Host/HostWeatherScene.h"
#include "Engine/Host/HudPresenter.h"
#include "Engine/Host/LevelDebugView.h"
#include "Engine/Host/LevelTerrainIo.h"
#include "Engine/Host/SnapshotsCapturer.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Ui/State/BuiltInUnitStatusPass.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/GameSummary.h"
#include "apps/vorn/LevelFolder.h"
#include "apps/vorn/LoadLog.h"
#include "apps/vorn/Pictures.h"
#include "apps/vorn/ReplayCommand.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/build/Build.h"
#include "platform/deployment/Deployment.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/HostError.h"
#include "platform/host/InputTimeline.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "platform/routines/Routine.h"
#include "PerformanceOverlayGui.h"
#include "PlayDebugOverlays.h"
#include "PlayGameController.h"
#include "PlayHud.h"
#include "apps/vorn/LevelView.h"
#include "Shell/Debug/DebugLevelStart.h"
#include "apps/vorn/BundledFolder.h"
#include "apps/vorn/LevelPaths.h"
#include "platform/files/FileRead.h"
#if VORN_HAVE_EGL
#include "platform/host/egl/EglBackend.h"
#endif
#include "platform/host/recording/RecordingBackend.h"
#if VORN_HAVE_SDL
#include "platform/host/sdl/SdlBackend.h"
#endif

namespace VORN::App {
namespace {

namespace fs = std::filesystem;
namespace Sim = Engine::Simulation;
namespace Host = Platform::Host;
using Engine::QVBridge::VORNPlayer;

struct PlayOptions {
  std::string folder;
  std::string packages;
  std::string assets;
  std::string replay;
  std::optional<std::int32_t> seed;
  float speed = 1.0f;
  std::string size;  // empty: 1280x720, or 720x1280 with --portrait
  bool headless = false;
  bool desktop = false;  // headless only: play as on a desktop (a window always is one)
  std::int32_t frames = 0;  // 0: until the window closes (windowed only)
  std::string screenshot;
  std::string input;
  std::string audioOut;
  bool callWaves = false;
  bool trusted = false;
  std::int32_t traceActors = 0;  // rendered frames whose actor events and renderer calls are printed
  std::string record;  // replay file to write; empty: the replays folder, once the game ends
  bool recordCheckPoints = false;
  bool touchSim = false;  // mouse clicks act as taps
  bool portrait = false;  // the level laid out for a portrait screen
  bool dev = false;       // developer mode (the HUD's debug panel and text commands)
  bool cheat = false;     // the developer cheat keys (gold, tower casts, defeat and victory)
  bool exitOnEnd = false; // end the command once the HUD has reported the level's result
  bool perf = false;      // the performance overlay from the start
  // The development overlays: the engine log's lines and the screen statistics.
  bool logView = false;
  bool screenStats = false;
  // --shell: the level starts through the shell's debug starter, the app-level scripts running
  // in the shell's kernel beside it; --save hands them a debug save, --creep-level a creep level.
  bool shell = false;
  std::string save;
  std::int32_t creepLevel = 0;
  // --multiplayer: matchmaking for two through the deployment's lobby (--deployment FILE, else
  // the persistent data folder's deployment.json); the level waits for the other player.
  bool multiplayer = false;
  std::string deployment;
};

// The name of the scene that plays the level.
constexpr const char* LevelSceneName = "LevelPlayer";

// The level scene: its HUD, its level host and its game controller. The host goes first (it
// unbinds the HUD), then the HUD, then the controller the HUD calls.
struct LevelScene final : Engine::QVBridge::SceneManager::Scene {
  App::LevelView* view = nullptr;
  std::unique_ptr<PlayGameController> controller;
  std::unique_ptr<App::PlayHud> hub;
  std::unique_ptr<VORNPlayer> host;
  ~LevelScene() override {
    if (view != nullptr) view->Detach();
    host.reset();
    hub.reset();
    controller.reset();
  }
};

// After the game ends, a window stays this many seconds before the command ends.
constexpr double WindowLingerSeconds = 3.0;

// The frame loop's side: the drawn level (the host's loops, the sound, the debug view, the HUD)
// and the command's overlays.
class PlayHandler final : public Host::FrameHandler {
 public:
  App::LevelView* view = nullptr;
  const Host::FrameTime* time = nullptr;
  const Host::InputState* device = nullptr;  // the frame's device input
  App::PerformanceOverlayGui* overlayGui = nullptr;  // the performance overlay's GUI (none: no overlay drawn)
  App::PlayDebugOverlays* debugOverlays = nullptr;    // --log-view, --screen-stats (none: neither)
  BrackMoor::DebugLevelStart* shell = nullptr;        // --shell: the kernel's scene (none: no shell)
  const Platform::AssetCatalog* catalog = nullptr;   // whose loads the overlay lists
  bool headless = false;
  Host::HostBackend* backend = nullptr;
  std::string shownStatus;

  void OnFixedStep() override { view->FixedStep(); }
  void OnUpdate() override {
    if (shell != nullptr) shell->Frame();
    view->Update(headless);
    // The performance overlay samples every frame once it exists, shown or not.
    if (auto* overlay = Engine::QVBridge::PerformanceStatsOverlay::Existing()) overlay->Update(time->DeltaTime);
  }
  void OnPump() override {
    view->Pump(true);
    const VORNPlayer* host = view->Attached();
    if (host != nullptr && host->LoadingStatus != shownStatus) {
      shownStatus = host->LoadingStatus;
      std::fprintf(stderr, "%s (%.0f%%)\n", shownStatus.c_str(), 100.0 * host->DisplayedLoadingProgress());
    }
  }
  // The hub's pass comes after every per-frame update of the scene.
  void OnLateUpdate() override {
    view->LateUpdate();
    if (debugOverlays != nullptr) {
      const Host::ScreenSize size = backend->Size();
      debugOverlays->Update(time->UnscaledDeltaTime, {size.Width, size.Height, 60});
    }
  }
  void OnPreCameraRender(Host::Renderer&) override { view->PreCameraRender(); }
  void OnPostCameraRender(Host::Renderer&) override { view->PostCameraRender(); }
  void OnPostRender(Host::ImmediateLines& lines) override { view->PostRender(lines); }
  // The canvas over the scene, the lines and the debug view.
  void OnGui(Host::Renderer&) override {
    const Host::ScreenSize size = backend->Size();
    view->Gui();
    if (debugOverlays != nullptr) debugOverlays->Render(size.Width, size.Height);
    // The performance overlay over everything, then the end of the frame's real-time sample.
    if (auto* overlay = Engine::QVBridge::PerformanceStatsOverlay::Existing()) {
      if (overlayGui != nullptr) {
        overlayGui->Begin(static_cast<float>(size.Width), static_cast<float>(size.Height), device);
        overlay->OnGui(*overlayGui, catalog != nullptr ? catalog->StartedLoads() : std::vector<std::string>{});
        overlayGui->End();
      }
      overlay->EndOfFrame(time->RealtimeSinceStartup);
    }
  }
};

// ---- --multiplayer
// The lobby of the deployment in force; none (with the reason printed) when it names none.
std::optional<Engine::Multiplayer::LobbySettings> MultiplayerLobby(const PlayOptions& options) {
  Platform::DeploymentSettings deployment;
  try {
    std::optional<fs::path> given;
    if (!options.deployment.empty()) given = options.deployment;
    deployment = Platform::Deployment::Resolve(given, Platform::PersistentData::Folder(), Platform::Build::IsDevelopmentBuild);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn play: %s\n", error.what());
    return std::nullopt;
  }
  if (!deployment.LobbyAddress) {
    std::fprintf(stderr, "vorn play: --multiplayer needs a lobby, and the deployment names none (\"lobby_address\"; vorn serve "
                         "writes a deployment.json with one: give it with --deployment FILE)\n");
    return std::nullopt;
  }
  auto lobby = Engine::Multiplayer::LobbySettings::FromAddress(*deployment.LobbyAddress);
  if (!lobby) std::fprintf(stderr, "vorn play: the deployment's lobby address is not host:port\n");
  return lobby;
}

// The device of a headless backend: EGL's, or the recording backend's in a build without EGL.
Host::HeadlessDevice& HeadlessDeviceOf(Host::HostBackend& backend) {
#if VORN_HAVE_EGL
  if (auto* egl = dynamic_cast<Host::EglBackend*>(&backend)) return egl->Device();
#endif
  return static_cast<Host::RecordingBackend&>(backend).Device();
}
// ---- end of --multiplayer

int Play(const PlayOptions& options) {
  QuietLog quiet;
  const fs::path folder(options.folder);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "vorn play: %s is not a folder\n", options.folder.c_str());
    return 1;
  }
  Host::ScreenSize size;
  const std::string sizeText = !options.size.empty() ? options.size : options.portrait ? "720x1280" : "1280x720";
  if (!ParseScreenSize(sizeText, size)) {
    std::fprintf(stderr, "vorn play: --size %s is not WIDTHxHEIGHT (16 to 8192 pixels each)\n", sizeText.c_str());
    return 2;
  }
  const fs::path absolute = AbsoluteLevelFolder(folder);
  // The asset catalogue: --assets, else an "assets" folder beside the levels folder.
  const fs::path assets = AssetsBesideLevels(absolute);
  App::LevelView::RegisterAssetTypes();
  const std::unique_ptr<Platform::AssetCatalog> catalog = OpenAssetCatalog(
      "play", options.assets, assets,
      "no asset catalogue beside the levels folder (" + assets.string() + "): playing without music and art");
  if (!catalog) return 1;
  const Platform::ScopedAssetCatalog useCatalog(*catalog);
  const Engine::QVBridge::ResourceCollection collection = Engine::QVBridge::ResourceCollection::FromCatalog(*catalog);
  // The HUD's and the end screen's texts come from the app's language source; with --shell the
  // shell's kernel loads it, a level played alone takes the bundled one.
  if (!options.shell) LoadBundledLanguageSource();

  Host::InputTimeline timeline;
  if (!options.input.empty()) {
    try {
      timeline = Host::InputTimeline::Load(options.input);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "vorn play: %s\n", error.what());
      return 1;
    }
  }

  std::unique_ptr<Host::HostBackend> backend;
  try {
    if (options.headless) {
#if VORN_HAVE_EGL
      std::optional<fs::path> audioOut;
      if (!options.audioOut.empty()) audioOut = options.audioOut;
      // A multiplayer game's timeline counts its frames from the game's first frame: it is fed
      // to the device as the game runs (the wait for the other player takes as long as it takes).
      backend = Host::EglBackend::Create({size, options.multiplayer ? Host::InputTimeline{} : std::move(timeline), audioOut});
      backend->SetDesktop(options.desktop);
#else
      // Without a headless GL backend the game plays undrawn: the recording backend takes each
      // frame's drawing and shows nothing, so no picture and no sound file can be made.
      if (!options.screenshot.empty() || !options.audioOut.empty()) {
        std::fprintf(stderr, "vorn play: this build has no headless GL backend: --headless plays undrawn, without --screenshot "
                             "or --audio-out\n");
        return 1;
      }
      backend = std::make_unique<Host::RecordingBackend>(size, options.multiplayer ? Host::InputTimeline{} : std::move(timeline));
#endif
    } else {
#if VORN_HAVE_SDL
      backend = Host::SdlBackend::Create({size, "VORN - " + absolute.filename().string(), true});
#else
      std::fprintf(stderr, "vorn play: this build has no window backend\n");
      return 1;
#endif
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn play: %s\n", error.what());
    return 1;
  }

  Host::FakeClock fakeClock;
  Host::SteadyClock steadyClock;
  // A multiplayer game keeps the relay's time: headless too, it plays on the real clock.
  const Host::Clock& clock = options.headless && !options.multiplayer ? static_cast<const Host::Clock&>(fakeClock) : steadyClock;
  PlayHandler handler;
  Host::FrameLoop loop(*backend, clock, handler);
  loop.SetClearColor({0.16f, 0.22f, 0.14f, 1.0f});
  loop.MainCamera().PixelWidth = size.Width;
  loop.MainCamera().PixelHeight = size.Height;
  // The scene pieces of the drawn level, persistent across the level scene's loads; a pointer
  // over one of the HUD's elements stays out of the level's input.
  std::optional<App::LevelView> viewSlot;
  try {
    viewSlot.emplace(*backend, loop, *catalog, collection, App::LevelViewOptions{options.dev, options.replay.empty()});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn play: %s\n", error.what());
    return 1;
  }
  App::LevelView& view = *viewSlot;
  Host::Renderer& renderer = backend->GetRenderer();

  // Stand-alone play of a level from a folder: downloaded (untrusted) unless --trusted.
  VORNPlayer::OverridingLevelSource = Engine::QVBridge::StandAloneSource(
      absolute, PackagesFolder(absolute, options.packages),
      options.trusted ? Engine::QVBridge::LevelOrigin::Trusted : Engine::QVBridge::LevelOrigin::Downloaded);
  VORNPlayer::OverridingLevelSource->PortraitMode = options.portrait;
  // The speed paces the ticks and changes nothing in the game: the simulated step stays its own
  // (a speed factor given from outside would change every tick without being recorded).
  if (options.speed != 1.0f) VORNPlayer::OverridingLevelSource->OverrideUpdateFrequency = options.speed;
  if (options.dev) Engine::QVBridge::EnableDeveloperMode(*VORNPlayer::OverridingLevelSource);
  // Developer mode shows the HUD's damage statistics; the selected-unit panel follows the
  // developer panel's "ShowUnitInfo" switch.
  if (options.dev) Engine::Ui::UiDebugToggle::ShowDamageStats = true;
  // The captures asked for the end of the current frame (the --screenshot picture, the level
  // scripts' screenshots), all served by the frame loop's one capture.
  const auto requestCapture = [&view](std::function<void(const Host::Image&)> done) { view.RequestCapture(std::move(done)); };
  // The built-in HUD fills the canvas and is the scene's UI hub; a catalogue without one plays
  // without a HUD, a HUD asset that cannot be read stops the command.
  const bool hasHud = view.HasHud();
  if (!hasHud) std::fprintf(stderr, "vorn play: the asset catalogue has no HUD: playing without it\n");
  const DeterministicLogSwitch checkpointSwitch(!options.record.empty() && options.recordCheckPoints);
  // The level scene, built afresh at each load (the first, a restart, another level): its HUD,
  // the level host over the persistent scene pieces and the stand-alone game controller.
  // ---- --shell: the shell's kernel and the app-level scripts start first, through the debug
  // starter, which hands them the level source's save and creep level; the level waits for them.
  std::optional<BrackMoor::DebugLevelStart> debugStart;
  if (options.shell) {
    if (!options.save.empty()) {
      std::string save;
      if (!Platform::ReadWholeFile(options.save, 1u << 20, save).ok()) {
        std::fprintf(stderr, "vorn play: %s cannot be read (or is larger than 1 MiB)\n", options.save.c_str());
        return 1;
      }
      VORNPlayer::OverridingLevelSource->ModifiedSaveData = std::move(save);
    }
    VORNPlayer::OverridingLevelSource->ModifiedCreepLevel = options.creepLevel;
    const std::optional<fs::path> content = FindBundledFolder(fs::path("content") / "shell");
    if (!content) {
      std::fprintf(stderr, "vorn play: the bundled shell content (content/shell) was not found\n");
      return 1;
    }
    try {
      debugStart.emplace(*content);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "vorn play: the shell content cannot be read: %s\n", error.what());
      return 1;
    }
    if (!debugStart->Start()) {
      std::fprintf(stderr, "vorn play: the app-level scripts did not start (the error is above)\n");
      return 1;
    }
    handler.shell = &*debugStart;
  }
  // ---- end of --shell
  // ---- --multiplayer: the match's manager outlives the level scene that plays it, and its
  // routines (the matchmaking, the upload loop) run once per rendered frame.
  std::optional<Engine::Multiplayer::MultiplayerManager> multiplayer;
  if (options.multiplayer) {
    std::optional<Engine::Multiplayer::LobbySettings> lobby = MultiplayerLobby(options);
    if (!lobby) return 1;
    multiplayer.emplace(std::move(*lobby));
    multiplayer->OverridingLevel = [level = VORNPlayer::OverridingLevelSource->Level] { return std::optional<std::string>(level); };
  }
  Platform::RoutineRunner multiplayerRoutines;
  // ---- end of --multiplayer
  Engine::QVBridge::SceneManager scenes;
  // ---- --shell: the scripts' restart plays the level again; their way home (the level's end, a
  // quit) ends the command, as a level played on its own has no home page to go back to.
  if (debugStart) debugStart->SetLevelRoads([&scenes] { scenes.LoadScene(LevelSceneName); }, [&scenes] { scenes.Quit(); });
  // ---- end of --shell
  std::optional<bool> levelResult;  // set by the HUD's victory (true) or defeat (false) call
  VORNPlayer* host = nullptr;
  scenes.AddScene(LevelSceneName, [&]() -> std::unique_ptr<Engine::QVBridge::SceneManager::Scene> {
    auto level = std::make_unique<LevelScene>();
    if (hasHud) level->hub = view.MakeHud();
    Engine::QVBridge::HostScene scene = view.Scene(level->hub.get());
    if (multiplayer) scene.Multiplayer = &*multiplayer;
    level->host = std::make_unique<VORNPlayer>(scene);
    level->view = &view;
    view.Attach(*level->host, level->hub.get());
    VORNPlayer& levelHost = *level->host;
    levelHost.TouchSimulation = options.touchSim;
    if (!options.record.empty()) levelHost.RecordPath = options.record;
    levelHost.RandomSeed = options.seed;
    levelHost.CallWaves = options.callWaves && options.replay.empty();
    levelHost.ReplayFilePath = options.replay;
    // A game played (not a replay) is recorded and saved to the replays folder when it ends.
    levelHost.RecordReplay = options.replay.empty();
    // The game controller starts before the host reads its hooks and switches.
    // ---- --shell: the controller calls the scripts' loading hooks and the shell's ads.
    level->controller = std::make_unique<PlayGameController>(
        scenes, levelResult, options.shell ? BrackMoor::DebugLevelStart::LevelAppShell() : Scenes::LevelPlayer::AppShell{});
    // ---- end of --shell
    level->controller->Inner().m_buildInfo.EngineConfiguration = {Platform::Build::IsDevelopmentBuild, Platform::Build::IsDevelopmentBuild};
    level->controller->Inner().Start(nullptr, &levelHost);
    // The cheats change the game outside its recorded input: only a trusted level in a game of
    // one player gets them.
    if (options.cheat) {
      Platform::Build::EnableCheat = VORNPlayer::IsTrustedLevel() && levelHost.IsSinglePlayerGame();
      if (!Platform::Build::EnableCheat)
        std::fprintf(stderr, "vorn play: --cheat needs a trusted level (--trusted) in a single-player game: cheats stay off\n");
    }
    if (level->hub) level->hub->Hub().SetGameController(level->controller.get());
    // A level played alone gets the command's end screen: "Play again" reloads the level scene,
    // "Quit" ends the command. With --shell the app-level scripts own the end of the game.
    if (level->hub && !options.shell) {
      PlayGameController* controller = level->controller.get();
      controller->SetEndScreen(&level->hub->AddEndScreen([controller](const Engine::QVBridge::GameStats& stats) { controller->Restart(stats); },
                                                         [&scenes](const Engine::QVBridge::GameStats&) { scenes.Quit(); }));
    }
    if (options.traceActors > 0) {
      levelHost.TraceActorFrames = options.traceActors;
      levelHost.OnActorTrace = [](std::string_view line) { std::printf("%.*s\n", static_cast<int>(line.size()), line.data()); };
    }
    host = &levelHost;
    levelHost.Start();
    return level;
  });
  handler.view = &view;
  handler.time = &loop.Time();
  handler.device = &loop.Input();
  handler.headless = options.headless;
  handler.backend = backend.get();
  // The performance overlay: --perf shows it; otherwise the stored preference or the marker
  // file in the data folder does (as at an app's launch). It draws with the HUD's text.
  std::optional<App::PerformanceOverlayGui> overlayGui;
  if (view.Presenter().TextEngine() != nullptr) overlayGui.emplace(renderer, *view.Presenter().TextEngine());
  handler.overlayGui = overlayGui ? &*overlayGui : nullptr;
  handler.catalog = catalog.get();
  if (options.perf) Engine::QVBridge::PerformanceStatsOverlay::Show();
  else Engine::QVBridge::PerformanceStatsOverlay::MaybeShow(Platform::PersistentData::Folder());
  // The development overlays over the HUD: --log-view, --screen-stats.
  std::optional<App::PlayDebugOverlays> debugOverlays;
  if (options.logView || options.screenStats) {
    debugOverlays.emplace(renderer, Platform::Vector2{static_cast<float>(size.Width), static_cast<float>(size.Height)},
                          options.logView, options.screenStats, [&host]() -> int {
                            if (host == nullptr || !host->IsRunning()) return 0;
                            auto* tracker = dynamic_cast<Sim::LocalPlayer::PerformanceTrackingSystem*>(
                                host->Game()->World().GetExistingPresentationSystem<Sim::PerformanceTrackingSystem>());
                            return tracker != nullptr ? tracker->FPS() : 0;
                          });
    handler.debugOverlays = &*debugOverlays;
  }
  // ---- --multiplayer: frames run (the window stays live) until the lobby has launched the game
  // with another player; the level loads afterwards, seeded from the game's id.
  std::int64_t frames = 0;
  using SteadyTime = std::chrono::steady_clock;
  SteadyTime::time_point frameStart = SteadyTime::now();
  // A multiplayer game runs at most 60 frames a second, headless too.
  const auto pace = [&] {
    if (!multiplayer) return;
    const SteadyTime::time_point next = frameStart + std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
    frameStart = std::max(next, SteadyTime::now() - std::chrono::milliseconds(100));
  };
  if (multiplayer) {
    std::optional<std::string> failure;
    bool launched = false;
    multiplayerRoutines.Start(multiplayer->Matchmake(nullptr, [&](bool ok, const std::string& reason) {
      if (ok) launched = true;
      else failure = reason;
    }));
    std::fprintf(stderr, "waiting for another player to play %s (matchmaking for two)\n", VORNPlayer::OverridingLevelSource->Level.c_str());
    while (!launched && !failure) {
      loop.RunFrame();
      ++frames;
      multiplayerRoutines.Pump();
      if (loop.Input().QuitRequested()) {
        std::fprintf(stderr, "vorn play: stopped while waiting for another player\n");
        return 1;
      }
      if (options.frames > 0 && frames >= options.frames) {
        std::fprintf(stderr, "vorn play: no other player came within %d frames\n", options.frames);
        return 1;
      }
      pace();
    }
    if (failure) {
      std::fprintf(stderr, "vorn play: matchmaking failed: %s\n", failure->c_str());
      return 1;
    }
    std::fprintf(stderr, "game %s launched: player %d of %zu\n", multiplayer->GameId().c_str(), multiplayer->PlayerPosition(),
                 multiplayer->Players().size());
    multiplayerRoutines.Start(multiplayer->UploadLooper());
  }
  // ---- end of --multiplayer
  try {
    scenes.LoadSceneNow(LevelSceneName);
  } catch (const Engine::QVBridge::HudAssetError& error) {
    std::fprintf(stderr, "vorn play: the HUD cannot be loaded: %s\n", error.what());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn play: %s\n", error.what());
    return 1;
  }

  std::string png;
  double endedAt = -1;
  std::optional<std::int64_t> gameStart;  // --multiplayer: the first frame the game ran
  std::vector<Host::InputEvent> timelineEvents;
  try {
    for (;;) {
      const bool last = options.frames > 0 && frames + 1 == options.frames;
      if (last && !options.screenshot.empty())
        requestCapture([&png](const Host::Image& image) { png = Host::EncodePng(Host::View(image)); });
      // ---- --multiplayer: the timeline's events of the game's frame, queued for this frame's poll.
      if (multiplayer && options.headless) {
        if (!gameStart && host->IsRunning()) gameStart = frames;
        if (gameStart) {
          timelineEvents.clear();
          timeline.TakeEvents(static_cast<std::int32_t>(frames - *gameStart), timelineEvents);
          Host::HeadlessDevice& device = HeadlessDeviceOf(*backend);
          for (const Host::InputEvent& event : timelineEvents) device.QueueEvent(event);
        }
      }
      // ---- end of --multiplayer
      loop.RunFrame();
      ++frames;
      if (options.headless && !multiplayer) fakeClock.Advance(1.0 / 60.0);
      if (multiplayer) {
        multiplayerRoutines.Pump();
        pace();
      }
      if (host->LoadFailed()) {
        std::fprintf(stderr, "vorn play: loading %s failed: %s\n", absolute.filename().string().c_str(), host->LoadError.c_str());
        return 1;
      }
      if (last || loop.Input().QuitRequested() || scenes.QuitRequested()) break;
      // Without a HUD nothing reports the result: the end of the game is the result.
      if (!hasHud && host->IsRunning() && host->Game()->EndGame().GameEnded() && !levelResult)
        levelResult = host->Game()->EndGame().GetEndStatusForPlayer(host->LevelData()->CurrentPlayerId) == Sim::EndStatus::Victory;
      if (options.exitOnEnd && levelResult) {
        // The result ends the command before --frames runs out: the picture is the frame drawn
        // next, the first with the result shown.
        if (!options.screenshot.empty() && png.empty()) {
          requestCapture([&png](const Host::Image& image) { png = Host::EncodePng(Host::View(image)); });
          loop.RunFrame();
          ++frames;
          if (options.headless) fakeClock.Advance(1.0 / 60.0);
        }
        break;
      }
      // A restart or another level: the scene is built again between two frames.
      if (scenes.ApplyPendingLoad()) {
        endedAt = -1;
        continue;
      }
      if (!options.headless && !options.exitOnEnd && host->IsRunning() && host->Game()->EndGame().GameEnded()) {
        if (endedAt < 0) endedAt = loop.Time().RealtimeSinceStartup;
        // Without a HUD nothing shows the end: the window lingers, then closes.
        if (!hasHud && loop.Time().RealtimeSinceStartup - endedAt > WindowLingerSeconds && options.frames == 0) break;
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn play: the game stopped after %lld frames: %s\n", static_cast<long long>(frames), error.what());
    return 1;
  }

  if (!options.screenshot.empty()) {
    if (png.empty()) {
      std::fprintf(stderr,
                   "vorn play: no frame was captured for %s (--screenshot takes the last of --frames, or under --exit-on-end the "
                   "first that shows the result)\n",
                   options.screenshot.c_str());
      return 1;
    }
    std::FILE* out = std::fopen(options.screenshot.c_str(), "wb");
    if (out == nullptr || std::fwrite(png.data(), 1, png.size(), out) != png.size() || std::fclose(out) != 0) {
      std::fprintf(stderr, "vorn play: %s cannot be written\n", options.screenshot.c_str());
      return 1;
    }
  }
#if VORN_HAVE_EGL
  if (auto* egl = dynamic_cast<Host::EglBackend*>(backend.get())) {
    try {
      egl->Device().CloseAudio();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "vorn play: %s\n", error.what());
      return 1;
    }
  }
#endif

  std::printf("frames run: %lld\n", static_cast<long long>(frames));
  if (!host->IsRunning()) {
    std::printf("ticks run: 0\ngame ended: no (the level was still loading)\n");
    return 0;
  }
  Sim::HeadlessGame& game = *host->Game();
  PrintGameEnd(game);
  if (multiplayer) {
    std::printf("multiplayer game: player %d of %zu\n", multiplayer->PlayerPosition(), multiplayer->Players().size());
    std::printf("match result: %s\n", MatchResultText(multiplayer->GameResult).c_str());
  }
  // --record writes the game as it stands when the command ends; without it a finished game goes
  // to the replays folder.
  if (!options.record.empty()) {
    try {
      host->SaveReplay();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "vorn play: saving the replay failed: %s\n", error.what());
      return 1;
    }
    std::printf("replay saved to %s\n", options.record.c_str());
  } else if (game.EndGame().GameEnded() && host->RecordReplay) {
    try {
      host->SaveReplay();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "vorn play: saving the replay failed: %s\n", error.what());
    }
  }
  if (options.exitOnEnd && levelResult) {
    std::printf("level result: %s\n", *levelResult ? "victory" : "defeat");
    return *levelResult ? 0 : 3;
  }
  return 0;
}

}  // namespace

Command AddPlayCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("play", "Play a level in a window (or headless), its units drawn as animated models");
  auto options = std::make_shared<PlayOptions>();
  parser->add_option("level-folder", options->folder, "The level's folder")->required();
  parser->add_option("--packages", options->packages, "The folder of registry packages");
  parser->add_option("--assets", options->assets, "The asset catalogue's folder (default: assets beside the levels folder)");
  parser->add_option("--replay", options->replay, "Play this replay file instead of the level");
  parser->add_option("--seed", options->seed, "The random seed (default: from the clock)");
  parser->add_option("--speed", options->speed,
                     "Play X times as fast: X times the ticks a second, each the same step, at most one a rendered frame; overrides "
                     "the level's own tick frequency (default 1)")
      ->check(CLI::PositiveNumber & CLI::Range(0.0f, 1000.0f));
  parser->add_option("--size", options->size, "The window or picture size, WIDTHxHEIGHT (default 1280x720, portrait 720x1280)");
  CLI::Option* headless = parser->add_flag("--headless", options->headless, "Draw without a display (EGL), at 60 frames a second of a fake clock");
  CLI::Option* frames = parser->add_option("--frames", options->frames, "Rendered frames to run (needed with --headless)")
                            ->check(CLI::Range(1, 100'000'000));
  headless->needs(frames);
  parser->add_option("--screenshot", options->screenshot, "Write the last frame as PNG")->needs(frames);
  parser->add_flag("--desktop", options->desktop, "Headless: play as on a desktop (Alt-drag rotation and dolly)")->needs(headless);
  parser->add_option("--input", options->input, "A JSON timeline of device events by frame (headless)")->needs(headless);
  parser->add_option("--audio-out", options->audioOut, "Write everything mixed as a WAV file (headless)")->needs(headless);
  parser->add_flag("--call-waves", options->callWaves,
                   "Call each wave as soon as it waits to be called (default: the HUD's call-wave button calls them)");
  parser->add_flag("--trusted", options->trusted, "Trust the level (a level from a folder counts as downloaded: its scripts reach only harmless host commands, and open no address)");
  parser->add_option("--trace-actors", options->traceActors,
                     "Print each actor event and renderer call of the first N rendered frames of the game")
      ->check(CLI::Range(1, 100'000'000));
  CLI::Option* record = parser->add_option("--record", options->record, "Write the played game as a replay file when the command ends");
  record->excludes(parser->get_option("--replay"));
  parser->add_flag("--record-checkpoints", options->recordCheckPoints,
                   "Record both determinism checkpoints of every tick too (for vorn replay --verify)")
      ->needs(record);
  parser->add_flag("--touch-sim", options->touchSim, "Mouse clicks act as taps (the touch controls on a desktop)");
  parser->add_flag("--portrait", options->portrait, "Play the level laid out for a portrait screen (default size 720x1280)");
  parser->add_flag("--dev", options->dev, "Developer mode: the HUD's debug panel and text commands");
  parser->add_flag("--perf", options->perf, "Show the performance overlay (frame times) from the start");
  parser->add_flag("--log-view", options->logView, "Show the engine log's messages on screen, newest on top");
  parser->add_flag("--screen-stats", options->screenStats, "Show the resolution and the frame rates on screen");
  // ---- --shell
  CLI::Option* shell = parser->add_flag("--shell", options->shell,
                                        "Start the level through the shell's debug starter, with the app-level scripts");
  parser->add_option("--save", options->save, "With --shell: a debug save (SaveFile as protobuf JSON) for the scripts")->needs(shell);
  parser->add_option("--creep-level", options->creepLevel, "With --shell: the creep level the scripts' simulation manager gets")
      ->check(CLI::Range(1, 1'000'000))
      ->needs(shell);
  // ---- end of --shell
  parser->add_flag("--cheat", options->cheat,
                   "The developer cheat keys (=, U, I, J, End, Home); needs --trusted, never in a multiplayer game");
  // ---- --multiplayer
  CLI::Option* multiplayer = parser->add_flag(
      "--multiplayer", options->multiplayer,
      "Play against another player: matchmaking for two through the deployment's lobby (vorn serve runs one), the level "
      "waiting for the other player; headless, the --input timeline counts from the game's first frame");
  multiplayer->excludes(parser->get_option("--replay"))->excludes(shell);
  parser->add_option("--deployment", options->deployment,
                     "With --multiplayer: the deployment file naming the lobby (default: deployment.json in the persistent data folder)")
      ->type_name("FILE")
      ->needs(multiplayer);
  // ---- end of --multiplayer
  parser->add_flag("--exit-on-end", options->exitOnEnd,
                   "End once the level's result is reported: exit 0 after a victory, 3 after a defeat");
  return {parser, [options] { return Play(*options); }};
}

}  // namespace VORN::App
