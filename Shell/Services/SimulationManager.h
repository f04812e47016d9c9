#pragma once
// SimulationManager: the kernel's service that starts levels for the app-level scripts. It never
// loads a level itself: it describes the level in a LevelSource record and puts it into one of the
// level host's two slots (VORNPlayer::OverridingLevelSource, read when the level scene starts;
// VORNPlayer::PreloadLevelSource, read once after a level has loaded). The caller then enters the
// level scene (Shell/Levels/LevelLaunch.h) and, to leave it, stops the host's loops here and loads
// another scene.
//
// It also keeps the queue of actions that other threads (the multiplayer client's socket
// callbacks) hand to the main thread: one queued action runs per rendered frame, oldest first.
// The room choice of the multiplayer wrappers reads a copy of the level name taken on the main
// thread, never the slot itself. When created, the service registers the level scene
// (LevelScene::SceneName) in its world and its Lua table. Main thread only, apart from Enqueue.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Host/LevelSource.h"
#include "Engine/Simulation/Multiplayer/LobbyMessages.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "Shell/Levels/LevelLaunch.h"
#include "Shell/Services/TamsoSingleton.h"

struct lua_State;

namespace VORN::BrackMoor {

// The multiplayer manager of the engine on its own scene object ("MultiplayerManager"): from its
// start it runs the manager's upload routine, which each rendered frame runs the lobby's queued
// messages (so that room callbacks reach the main thread) and uploads the commands recorded.
class MultiplayerManagerComponent final : public Platform::SceneComponent {
 public:
  static constexpr std::string_view ObjectName = "MultiplayerManager";
  explicit MultiplayerManagerComponent(Engine::Multiplayer::LobbySettings lobby) : Manager(std::move(lobby)) {}
  Engine::Multiplayer::MultiplayerManager Manager;

 protected:
  void Awake() override;
};

class SimulationManager final : public TamsoSingleton<SimulationManager> {
 public:
  static constexpr std::string_view Name = "SimulationManager";
  using LevelSource = Engine::QVBridge::LevelSource;
  using DataContextMap = Engine::QVBridge::DataContextMap;
  using RoomInfo = Engine::Multiplayer::RoomInfo;
  using Action = std::function<void()>;

  Platform::Routine Initialize(ProgressCallback progressCallback) override;
  float LoadingWeight() const override { return 1.0f; }

  // The record PlayLevel stores, from the arguments, the kernel's patch files and the app
  // configuration (App::Instance): PortraitMode when its resolution orientation is PORTRAIT,
  // NoBrackMoor when a configuration asset exists, DisableNavmeshObstaclesInRvo from its game
  // settings. A level of our own install. Never fails.
  static LevelSource PlayLevelSource(const std::string& level, const std::string& levelName,
                                     std::optional<DataContextMap> dataContext, const std::string& baseLevelEntry);
  // Stores PlayLevelSource into the overriding slot. A level path that could leave the levels
  // folder is refused (logged; the slot keeps its value); false then.
  bool PlayLevel(const std::string& level, const std::string& levelName, std::optional<DataContextMap> dataContext,
                 const std::string& baseLevelEntry);
  // An empty level clears the preload slot; any other stores a record with the level and the
  // kernel's patch files (a level path that could leave the levels folder is refused and logged).
  void PreloadLevel(const std::string& level);
  // Stops the loops of the level host on `player` (the level scene's host object); nothing when
  // the object carries no level host.
  void StopPlayerLoop(Platform::SceneObjectId player);
  // Each turns the scene's fog off.
  void EnterPlayMode();
  void ExitPlayMode();
  // The scene's fog switch that EnterPlayMode and ExitPlayMode turn off (on at start).
  static bool& SceneFog() noexcept;

  // How the level scene that the service registers in its world runs levels: the program sets
  // the install's levels folder (none: the asset catalogue) before the kernel starts.
  static LevelSceneOptions& LevelSceneDefaults() noexcept;
  // Adds the scripts' table SimulationService (SimulationManagerBinding.cpp) to every new
  // app-level Lua environment; the service does it when it is created.
  static void RegisterLuaBinding();
  // What the binder does: sets the global SimulationService in `L`.
  static void BindLua(lua_State* L);

  // The patch files of the live kernel as a level source carries them (none: empty).
  static std::map<std::string, std::string> KernelPatchFiles();

  // ---- The main-thread queue (any thread may enqueue) ----
  void Enqueue(Action action);
  std::size_t QueuedActions() const;
  // The per-frame step: runs the oldest queued action, if any. The service's own routine calls it
  // once per rendered frame.
  void RunOneQueuedAction();

  // ---- Multiplayer (over the engine's multiplayer manager) ----
  using Manager = Engine::Multiplayer::MultiplayerManager;
  using RoomListCallback = std::function<void(const std::vector<RoomInfo>&)>;
  using RoomInfoCallback = std::function<void(const RoomInfo&)>;
  // The lobby the connect operations use (a deployment setting; tests set the loopback lobby).
  static Engine::Multiplayer::LobbySettings& Lobby() noexcept;
  // A routine: creates a manager, then matchmakes for two players in the pool and game named
  // after the overriding slot's level as it stands now; `result` once the relay is up (or, as the
  // engine's manager does, with false and the reason when the lobby fails).
  Platform::Routine StartMatchmake(Manager::StatusCallback status, Manager::ResultCallback result);
  // Creates a manager and returns its connect-and-play routine with the automatic room choice
  // (OnRoomListUpdate, OnRoomInfoUpdate) over the slot's level as it stands now.
  Platform::Routine ConnectMultiplayer(Manager::StatusCallback status, Manager::ResultCallback result);
  // Destroys an earlier manager, creates one that survives scene loads and connects it; each
  // room list and room update reaches the callbacks through the main-thread queue.
  void CreateMultiplayer(RoomListCallback onRoomList, RoomInfoCallback onRoomInfo);
  // Destroys the object of a multiplayer manager in the loaded scenes, if there is one.
  void DestroyMultiplayer();
  // The manager the last connect operation created; none before one, or once it is gone.
  Manager* Multiplayer() const;
  // These need a manager (std::logic_error "No multiplayer manager: connect first." otherwise).
  void ListRooms();
  void CreateRoom(const std::string& gameName, const std::string& roomName, std::int32_t maxPlayers);
  void JoinRoom(const RoomInfo& room);
  void LeaveRoom(const RoomInfo& room);
  bool IsGameHost() const;
  std::int32_t GetPlayerPosition() const;
  void StartGame();
  Engine::Simulation::PlayerEndResults GetGameResult() const;
  bool IsPlayerQuit() const;
  // ---- Reconnect: the player id is the text of the input field shown by the active scene object
  // "PlayerIdInputField" (its UiView's node); a new manager reconnects that player through the
  // production lobby; `result` once the relay is up. No such field, or an empty id, reports
  // false with the reason, logs it and leaves the last connect's manager in place.
  static constexpr std::string_view PlayerIdFieldName = "PlayerIdInputField";
  Platform::Routine Reconnect(Manager::StatusCallback status, Manager::ResultCallback result);
  // ---- end of reconnect
  // ---- Game start: once the launched game's relay is joined, `onGameStart` runs through the
  // main-thread queue (each time a game of this manager starts).
  void OnGameStart(Action onGameStart);
  // ---- end of game start
  // The automatic room choice for `level`: join the first room of that game with a free seat,
  // else create a room "test" of that game for two.
  void OnRoomListUpdate(const std::vector<RoomInfo>& rooms, const std::string& level);
  // When every seat of the room is taken and this player hosts it, starts the game.
  void OnRoomInfoUpdate(const RoomInfo& room);
  // The overriding slot's level as it stands now (empty when the slot is empty).
  static std::string StoredLevel();

  // ---- Room choice of the multiplayer wrappers ----
  // The first room of game `level` with fewer present players than its maximum, else none.
  static const RoomInfo* ChooseRoom(const std::vector<RoomInfo>& rooms, const std::string& level);
  // Whether every player slot of `room` holds a player with a non-empty id (as many as maxPlayers).
  static bool AllPlayersJoined(const RoomInfo& room);

 protected:
  void Awake() override;

 private:
  Platform::Routine QueuePump();
  Manager& NewManager(bool surviveSceneLoads);
  // Runs a routine of the newest manager hosted by its object; the routine returned waits for it.
  Platform::Routine HostedByManager(Platform::Routine routine);
  Manager& Required() const;

  mutable std::mutex m_queueLock;
  std::deque<Action> m_actionQueue;
  Platform::SceneObjectId m_multiplayerManager;
};

}  // namespace VORN::BrackMoor
