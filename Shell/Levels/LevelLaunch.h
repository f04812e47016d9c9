#pragma once
// The level launch from the shell: the level scene that plays whatever the level host's
// overriding slot describes, and the level source of a published project's level.
//
// The scripts fill the slot (SimulationManager::PlayLevel, PlatformManager::PlayProjectLevel) and
// then load the scene "VORNPlayer" (Scene.Load). Its one object carries a LevelScene: the level
// host over the slot's record, with the level's game controller in shell mode on the app-level
// Lua environment, so the level's commands, victory and defeat reach the scripts' current scene
// (OnCommand, OnVictory, OnDefeated, OnQuit, OnRestart). Loading another scene tears the level
// down; loading "VORNPlayer" again while a level runs replaces it.
//
// The preview scene "VORNPlayerPreview" is the same scene whose host is brought up without its
// normal load: the host is the running one (VORNPlayer.Instance) and loads nothing until the
// scripts build its world (VORNPlayer.CreateSimpleWorld, a preview, a replay). Until then the
// scene waits; a load the scripts started that fails is reported as a quit, as above.
//
// With a presenter the level is drawn (its terrain, units and HUD) and, when the presenter ticks
// it, the frame loop's fixed steps tick it; otherwise the scene steps it itself. When no HUD
// reports the end of the game, the scene reports the end to the game controller once the game
// has ended. A level that cannot load is reported as a quit (the error logged), so the scripts
// always get their scene back. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Engine/Host/LevelSource.h"
#include "platform/scene/SceneWorld.h"

struct lua_State;

// The published bundle holds the level's data schema, which is large: only the sources that read
// a bundle include publish.pb.h.
namespace vorn::engine::proto {
class PublishedBundle;
}  // namespace vorn::engine::proto

namespace VORN::Engine::QVBridge {
class SceneManager;
class VORNPlayer;
struct HostScene;
}  // namespace VORN::Engine::QVBridge
namespace VORN::Platform {
class AssetCatalog;
}
namespace VORN::Engine::Multiplayer {
class MultiplayerManager;
}
namespace VORN::Engine::Simulation {
class HeadlessGame;
}
namespace VORN::Scenes::LevelPlayer {
class GameController;
}

namespace VORN::BrackMoor {

// What draws the level scene's level: the app's window (or its headless picture), its HUD and
// the input that reaches both. One level at a time, in this order: Open, Attach, Detach, Close.
class LevelPresenter {
 public:
  virtual ~LevelPresenter() = default;
  // The scene a level's host is built over, its HUD (when there is one) made for the level.
  virtual Engine::QVBridge::HostScene Open() = 0;
  // The host built over Open's scene, its game controller started, before the host starts: the
  // HUD reports to `controller`.
  virtual void Attach(Engine::QVBridge::VORNPlayer& host, Scenes::LevelPlayer::GameController& controller) = 0;
  // Before the host goes: nothing of it is drawn any more.
  virtual void Detach() noexcept = 0;
  // After the host went: the level's HUD goes.
  virtual void Close() noexcept = 0;
  // Whether the level's HUD reports the end of the game (otherwise the scene does).
  virtual bool HudReportsEnd() const = 0;
  // Whether the frame loop's fixed steps tick the level (otherwise the scene steps it).
  virtual bool TicksLevel() const = 0;
  // The catalogue of the level's art, current while the scene loads and steps its level (none:
  // the current one).
  virtual Platform::AssetCatalog* Catalog() const = 0;
};

// How the level scene runs its level.
struct LevelSceneOptions {
  // Where the levels of our own install live, with their registry packages: a record that names
  // only a level (PlayLevel) is read from there. None: from the asset catalogue.
  std::optional<std::filesystem::path> LevelsFolder;
  std::optional<std::string> PackagesFolder;
  // The loader's seed (none: the host's own choice, the clock for a single player).
  std::optional<std::int32_t> RandomSeed;
  // Each wave is called as soon as it waits (a player who calls every wave at once).
  bool CallWaves = false;
  // Fixed steps run per rendered frame once the level runs (headless: each step is a tick).
  std::int32_t StepsPerFrame = 1;
  // Every level is played in developer mode (the HUD's debug panel, its switches and text
  // commands), as the developer's own switch asks for it.
  bool DeveloperMode = false;
  // The host starts its level's normal load by itself; false: the scripts build its world.
  bool CreateWorldOnStart = true;
  // The app-level Lua environment; none: the live QuarneManager's, when there is one.
  lua_State* LuaEnv = nullptr;
  // What draws the level; none: nothing of it is drawn. Must outlive the scenes it draws.
  LevelPresenter* Presenter = nullptr;
  // The match a level plays when one was launched and is not finished (the simulation service's
  // manager); none: every level is played alone.
  std::function<Engine::Multiplayer::MultiplayerManager*()> Multiplayer;
  // Told once per level, in the first frame that sees its game ended (before the scripts leave
  // the level): the game and the match it played (none for one player).
  std::function<void(Engine::Simulation::HeadlessGame& game, const Engine::Multiplayer::MultiplayerManager* match)> OnGameEnded;
};

class LevelScene final : public Platform::SceneComponent {
 public:
  static constexpr std::string_view SceneName = "VORNPlayer";
  static constexpr std::string_view PreviewSceneName = "VORNPlayerPreview";
  static constexpr std::string_view ObjectName = "VORNPlayer";

  // Registers the level scene and the preview scene (the same options, without the host's own
  // load) in `world`, replacing earlier registrations.
  static void Register(Platform::SceneWorld& world, LevelSceneOptions options);

  explicit LevelScene(LevelSceneOptions options);
  ~LevelScene() override;

  Engine::QVBridge::VORNPlayer* Host() noexcept { return m_host.get(); }
  Scenes::LevelPlayer::GameController* Controller() noexcept { return m_controller.get(); }
  // Stops the host's loops (the game stays as it is until the scene goes).
  void StopPlayerLoop();
  bool Failed() const noexcept { return !m_error.empty(); }
  const std::string& Error() const noexcept { return m_error; }
  // Whether the end of the game has been reported to the game controller.
  bool EndReported() const noexcept { return m_endReported; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  Platform::Routine Run();
  void Fail(std::string error);
  void ReportEnd();
  void TellGameEnded() noexcept;
  void TearDown() noexcept;
  void TearDownHost() noexcept;

  LevelSceneOptions m_options;
  std::unique_ptr<Engine::QVBridge::SceneManager> m_levelScenes;
  std::unique_ptr<Scenes::LevelPlayer::GameController> m_controller;
  std::unique_ptr<Engine::QVBridge::VORNPlayer> m_host;
  Engine::Multiplayer::MultiplayerManager* m_match = nullptr;  // the match this level plays
  std::string m_error;
  bool m_endReported = false;
  bool m_endTold = false;    // OnGameEnded has been told
  bool m_presented = false;  // the presenter has the level open
};

// ---- A published project's level ----

// Why a published project's level cannot be played; nothing was stored then.
class ProjectLevelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The level source of `level` of `bundle`, as PlatformManager::PlayProjectLevel stores it; none
// (with the error "Failed to find entry point for ..." logged) when no module is named `level`.
// A level written with backslashes is logged once and read with forward slashes. Throws
// ProjectLevelError for a bundle that lists one package twice, a pathfinding text that is not
// base64, two collected modules of one name that both carry scripts, or a level module without
// data. A downloaded level: its origin says so.
std::optional<Engine::QVBridge::LevelSource> ProjectLevelSource(const vorn::engine::proto::PublishedBundle& bundle,
                                                                const std::string& projectName, std::string level,
                                                                std::optional<Engine::QVBridge::DataContextMap> dataContext,
                                                                const std::string& mode);

}  // namespace VORN::BrackMoor
