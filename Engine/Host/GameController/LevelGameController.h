#pragma once
// GameController: the level scene's game controller, which connects a running level to whatever
// launched it. It is the HUD's game controller (every request to restart, quit, report victory
// or defeat, run a named command or switch level arrives here), installs the level host's
// loading hooks (extra data modules, the player's upgrades, map save data) and answers the
// host's rewarded-ad questions.
//
// Two modes, decided afresh on every call:
//   * Shell mode: the app's Lua layer runs and its scene manager has a current scene object.
//     Every call goes to that object or to the Lua SimulationManager or DataManager singletons.
//     The controller fetches them by fixed texts and calls their functions with the arguments
//     pushed as values: no Lua source is ever built from text it is given.
//   * Stand-alone mode (`vorn play`): no Lua scene object. Restarting reloads the active scene;
//     switching level rewrites the host's overriding level source and reloads the scene. Level
//     paths are checked before they reach the source (a bad one is refused with a log line and
//     the level goes on). Victory and defeat do nothing unless a multiplayer level was entered.
//
// The multiplayer level remembered in stand-alone mode lives in process-wide statics that
// survive scene reloads (ResetStatics clears them for tests). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Host/CustomIapWorld.h"
#include "Engine/Host/LevelSource.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Ui/Hud/GameController.h"
#include "platform/routines/Routine.h"

struct lua_State;

namespace VORN::Engine::QVBridge {
class OverlayGui;
class SceneManager;
class UiManager;
class VORNPlayer;
}  // namespace VORN::Engine::QVBridge

namespace VORN::Scenes::LevelPlayer {

// The app's rewarded-video service as the controller reaches it.
class AdvertisementService {
 public:
  virtual ~AdvertisementService() = default;
  virtual bool IsRewardedVideoReady() = 0;
  virtual void UseIronSource(bool use) = 0;
  // Calls back false at once when no video can be shown, else later, true only when the video
  // was watched to the end.
  virtual void PlayRewardedVideo(std::function<void(bool)> callback) = 0;
};

// What the app shell offers the controller; each piece may be missing (all are for `vorn play`).
struct AppShell {
  // The Lua environment of the app's layer; null: the layer does not run.
  lua_State* LuaEnv = nullptr;
  AdvertisementService* Ads = nullptr;
  // Sets the click sound of the button sound player on the object owning `ui`, when it has one.
  std::function<void(const void* ui, const std::string& clip)> SetUiSoundClip;
};

// The build defaults of the switches the controller sets at start.
struct BuildConfiguration {
  bool OutputDebugLog = false;
  bool EnableCheat = false;
};
struct BuildInfo {
  BuildConfiguration EngineConfiguration;
};

class GameController final : public Engine::QVBridge::GameController {
 public:
  using GameStats = Engine::QVBridge::GameStats;
  using ScriptObject = Engine::QVBridge::GameController::ScriptObject;
  using LevelSource = Engine::QVBridge::LevelSource;

  static constexpr std::string_view EnableDebugLogKey = "GameController.EnableDebugLog";
  static constexpr std::string_view EnableCheatKey = "GameController.EnableCheat";

  // `scenes` reloads and quits in stand-alone mode and must outlive the controller.
  explicit GameController(Engine::QVBridge::SceneManager& scenes, AppShell shell = {});
  ~GameController() override;
  GameController(const GameController&) = delete;
  GameController& operator=(const GameController&) = delete;

  // Set in the scene.
  BuildInfo m_buildInfo;
  std::int32_t m_targetFrameRate = 0;
  // Applies a target frame rate to the engine (none: nothing).
  std::function<void(std::int32_t)> SetTargetFrameRate;

  // The preferences, each on when stored as anything but 0; the setters store 1 or 0 and set
  // the build switch at once.
  static bool GetEnableDebugLog(bool defaultValue);
  static void SetEnableDebugLog(bool value);
  static bool GetEnableCheat(bool defaultValue);
  static void SetEnableCheat(bool value);

  // The start-up, before the level host reads its hooks: the two switches (cheats only for a
  // trusted single-player level: they change the simulation outside the recorded input), the
  // hub's game controller and the host's hooks. Either may be null.
  void Start(Engine::QVBridge::UiManager* hub, Engine::QVBridge::VORNPlayer* host);
  // Once per rendered frame: a changed target frame rate is applied.
  void Update();

  // ---- The HUD's game controller
  void Restart(const GameStats& stats) override;
  void Quit(const GameStats& stats) override;
  ScriptObject OnCommand(const std::string& command, const std::vector<ScriptObject>& args) override;
  // ---- Commands answered through a result handler: in shell mode the handler goes first in the
  // arguments as a Lua function that the app's scripts call once with the answer (an int, or a
  // text); stand-alone, nobody answers.
  void OnCommandWithIntResult(const std::string& command, const std::vector<ScriptObject>& args,
                              IntResultHandler handler) override;
  void OnCommandWithTextResult(const std::string& command, const std::vector<ScriptObject>& args,
                               TextResultHandler handler) override;
  // ---- end of commands answered through a result handler
  void OnDefeated(const GameStats& stats, bool showReplayHelper) override;
  void OnVictory(const GameStats& stats, bool showContinueHelper) override;
  void SetButtonClickSound(const void* ui, const std::string& clip) override;
  void PlayLevel(const std::string& baseLevelEntry, const std::string& targetLevelPath, const std::string& targetLevelName) override;
  void PlayLevelWithData(const std::string& baseLevelEntry, const std::string& targetLevelPath, const std::string& targetLevelName,
                         const std::string& data, const std::vector<std::string>& usedUnits) override;
  void EnterMultiplayerLevel(const std::string& level, const std::string& data) override;
  void ExitMultiplayerLevel(const std::string& result) override;

  // ---- The level host's hooks
  std::vector<std::string> OnBeforeLoad();
  std::vector<std::string> OnBeforePreload();
  void OnDataFileLoaded(Engine::QVBridge::DataFile& data);
  std::optional<Platform::Routine> OnDataFilePreloaded(Engine::QVBridge::DataFile& data);
  // How these two hooks hand the level's DataFile to the app's layer: the lender pushes one value
  // for the file and returns what ends the loan, run once the hook's call (for the preload, its
  // routine) is over, however it ends; it may wait for work still using the file. Without a
  // lender the file goes as a light user data. The app layer's binding sets it; main thread.
  using DataFileLender = std::function<std::function<void()>(lua_State*, Engine::QVBridge::DataFile&)>;
  static DataFileLender& DataFileLending();
  std::string OnGetMapSaveData(const std::string& key);
  void OnSetMapSaveData(const std::string& key, const std::string& save);
  void OnSetMapEntry(const std::string& key, const std::string& entry);
  bool OnIsAdsReady();
  void OnShowAds(std::function<void(bool)> callback, bool fallbackToVivideAds);
  // The level opens its own store: in shell mode the scripts' scene gets the command
  // "InitializeInAppPurchase" with three arguments, the world (a handle for the store), the
  // product data ({products = {{product_id, price}, ...}}) and a function the store calls with
  // each initialisation's result (nil without `initialized`). Stand-alone nobody sells them. An
  // error of the scripts is raised to the level.
  void OnInitializeInAppPurchase(std::weak_ptr<Engine::QVBridge::CustomIapWorld> world,
                                 const std::vector<Engine::Simulation::CustomIapProduct>& products,
                                 std::function<void(bool)> initialized);

  // The world handle of "InitializeInAppPurchase" in the app's Lua: a userdata holding the world
  // weakly. WorldHandleAt reads one back; nothing (not even an expired handle) for another value.
  static void PushWorldHandle(lua_State* L, std::weak_ptr<Engine::QVBridge::CustomIapWorld> world);
  static std::optional<std::weak_ptr<Engine::QVBridge::CustomIapWorld>> WorldHandleAt(lua_State* L, int index);

  // Shell mode: the app's Lua layer has a current scene object.
  bool HasLuaSceneObject();
  // Loads the scene `name` in place of the current one (the app's scene manager in shell mode).
  void LoadScene(const std::string& name);

  // The multiplayer level remembered in stand-alone mode (process-wide, surviving reloads).
  static const std::string& MultiplayerPreviousLevel() noexcept { return m_multiplayerPreviousLevel; }
  static const std::string& MultiplayerGameData() noexcept { return m_multiplayerGameData; }
  static void ResetStatics();

  // ---- The performance overlay's plug-in, registered while the controller lives: a "Lua"
  // toggle; while on, the current scripting system's counts of registered trigger entities,
  // simple triggers and UI callbacks (0 without one), then for each Lua environment (the app's
  // layer, then the level's scripts), numbered from 0, its memory use in bytes, the host objects
  // it holds (userdata in its registry) and the Lua objects the host holds in it (references).
  void OnPerformanceGui(Engine::QVBridge::OverlayGui& gui);
  bool m_lua = false;

 private:
  // OnCommand in shell mode with `answer` as a Lua function in front of `args`.
  void SendWithAnswerHandler(const std::string& command, const std::vector<ScriptObject>& args,
                             std::function<void(const ScriptObject&)> answer);

  class Lua;
  // Copies the overriding level source, lets `change` edit it, stores it back and reloads the
  // active scene; nothing without an overriding source, and a copy whose level path could leave
  // the levels folder is refused (logged, the level goes on).
  void Rewrite(const std::function<void(LevelSource&)>& change);
  void ReloadActiveScene();
  void ReturnToPreviousLevel();
  std::vector<std::string> CardModules(const char* function);
  void CallDataManager(const char* function, const std::string& key, const std::string& value);

  Engine::QVBridge::SceneManager& m_scenes;
  AppShell m_shell;
  std::int32_t m_lastFrameRate = 0;
  std::int32_t m_performancePlugin = 0;  // the plug-in's id with the overlay

  static inline std::string m_multiplayerPreviousLevel;
  static inline std::string m_multiplayerGameData;
};

}  // namespace VORN::Scenes::LevelPlayer
