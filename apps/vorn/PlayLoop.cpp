// `vorn play`'s run: the backend, the frame loop over the drawn level and its overlays, the
// frames run until the game or the window ends, and the summary (see PlayCommand.cpp).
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

#include "Engine/Host/SceneManager.h"
#include "Engine/Host/Debug/PerformanceOverlay.h"
#include "Engine/Host/Performance/PerformanceTrackingSystem.h"
#include "Engine/Host/HudPresenter.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Ui/State/BuiltInUnitStatusPass.h"
#include "apps/vorn/GameSummary.h"
#include "apps/vorn/LevelPackages.h"
#include "apps/vorn/LoadLog.h"
#include "apps/vorn/PlayCommand.h"
#include "apps/vorn/Pictures.h"
#include "apps/vorn/ReplayCommand.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/build/Build.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/HostError.h"
#include "platform/host/InputTimeline.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "apps/vorn/PerformanceOverlayGui.h"
#include "apps/vorn/PlayDebugOverlays.h"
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

namespace VORN::App::Playing {
namespace {

namespace fs = std::filesystem;
namespace Sim = Engine::Simulation;
namespace Host = Platform::Host;
using Engine::QVBridge::VORNPlayer;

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
// The device of a headless backend: EGL's, or the recording backend's in a build without EGL.
Host::HeadlessDevice& HeadlessDeviceOf(Host::HostBackend& backend) {
#if VORN_HAVE_EGL
  if (auto* egl = dynamic_cast<Host::EglBackend*>(&backend)) return egl->Device();
#endif
  return static_cast<Host::RecordingBackend&>(backend).Device();
}
// ---- end of --multiplayer

}  // namespace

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
  std::unique_ptr<PlayMultiplayer> multiplayer;
  if (options.multiplayer) {
    multiplayer = PlayMultiplayer::Open(options, VORNPlayer::OverridingLevelSource->Level);
    if (!multiplayer) return 1;
  }
  // ---- end of --multiplayer
  Engine::QVBridge::SceneManager scenes;
  // ---- --shell: the scripts' restart plays the level again; their way home (the level's end, a
  // quit) ends the command, as a level played on its own has no home page to go back to.
  if (debugStart) debugStart->SetLevelRoads([&scenes] { scenes.LoadScene(LevelSceneName); }, [&scenes] { scenes.Quit(); });
  // ---- end of --shell
  std::optional<bool> levelResult;  // set by the HUD's victory (true) or defeat (false) call
  VORNPlayer* host = nullptr;
  AddLevelScene(scenes, view, options, hasHud, multiplayer ? &multiplayer->Manager() : nullptr, levelResult, host);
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
    multiplayer->Matchmake(launched, failure);
    std::fprintf(stderr, "waiting for another player to play %s (matchmaking for two)\n", VORNPlayer::OverridingLevelSource->Level.c_str());
    while (!launched && !failure) {
      loop.RunFrame();
      ++frames;
      multiplayer->Pump();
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
    multiplayer->Launched();
  }
  // ---- end of --multiplayer
  if (!LoadLevelScene(scenes)) return 1;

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
        multiplayer->Pump();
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
  if (multiplayer) multiplayer->PrintResult();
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


}  // namespace VORN::App::Playing
