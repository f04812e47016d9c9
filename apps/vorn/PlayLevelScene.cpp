// `vorn play`'s level scene: its HUD, its level host and its game controller.
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "Engine/Host/SceneManager.h"
#include "Engine/Host/VORNPlayer.h"
#include "Shell/Debug/DebugLevelStart.h"
#include "apps/vorn/LevelView.h"
#include "apps/vorn/PlayCommand.h"
#include "apps/vorn/PlayGameController.h"
#include "apps/vorn/PlayHud.h"
#include "platform/build/Build.h"

namespace VORN::App::Playing {
namespace {

using Engine::QVBridge::VORNPlayer;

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

}  // namespace

void AddLevelScene(Engine::QVBridge::SceneManager& scenes, LevelView& view, const PlayOptions& options, bool hasHud,
                   Engine::Multiplayer::MultiplayerManager* multiplayer, std::optional<bool>& levelResult, VORNPlayer*& host) {
  scenes.AddScene(LevelSceneName, [&scenes, &view, &options, hasHud, multiplayer, &levelResult,
                                   &host]() -> std::unique_ptr<Engine::QVBridge::SceneManager::Scene> {
    auto level = std::make_unique<LevelScene>();
    if (hasHud) level->hub = view.MakeHud();
    Engine::QVBridge::HostScene scene = view.Scene(level->hub.get());
    if (multiplayer) scene.Multiplayer = multiplayer;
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
}

bool LoadLevelScene(Engine::QVBridge::SceneManager& scenes) {
  try {
    scenes.LoadSceneNow(LevelSceneName);
  } catch (const Engine::QVBridge::HudAssetError& error) {
    std::fprintf(stderr, "vorn play: the HUD cannot be loaded: %s\n", error.what());
    return false;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn play: %s\n", error.what());
    return false;
  }
  return true;
}

}  // namespace VORN::App::Playing
