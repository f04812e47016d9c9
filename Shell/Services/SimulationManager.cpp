/*
 * Prepares levels for the player, runs queued work on the frame loop and drives multiplayer
 * matches. Level requests are checked and then left in static slots of VORNPlayer; the multiplayer
 * calls read the requested level back from there. Each connect call creates an object with a
 * manager component and remembers its id, and the room and game calls act on that latest manager
 * and throw if it is gone. Callbacks meant for scripts go through a locked queue, which a routine
 * started in Awake empties by one action per frame.
 */
#include "Shell/Services/SimulationManager.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <nlohmann/json.hpp>

#include "Engine/Host/VORNPlayer.h"
#include "Shell/Launch/App.h"
#include "Shell/Levels/LevelLaunch.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Ui/ZendoAdapters.h"

namespace VORN::BrackMoor {

using Engine::QVBridge::VORNPlayer;

Platform::Routine SimulationManager::Initialize(ProgressCallback progressCallback) {
  return ReportLoaded(std::move(progressCallback));
}

void SimulationManager::Awake() {
  // A copy is taken, so changes to LevelSceneDefaults() must be made before Awake runs to have any
  // effect here.
  LevelSceneOptions options = LevelSceneDefaults();
  // A level the scripts start after a match was launched plays that match.
  options.Multiplayer = [this] { return Multiplayer(); };
  LevelScene::Register(World(), std::move(options));
  RegisterLuaBinding();
  StartRoutine(QueuePump());
}

LevelSceneOptions& SimulationManager::LevelSceneDefaults() noexcept {
  static LevelSceneOptions options;
  return options;
}

Platform::Routine SimulationManager::QueuePump() {
  for (;;) {
    // One action per frame, in the order queued: five waiting actions need five frames. Slow work
    // is spread out this way, but a long queue also delays what comes last.
    RunOneQueuedAction();
    co_await Platform::NextFrame{};
  }
}

// Copies the kernel's patch files into strings, so a level source keeps the set it was built with.
// Without a kernel the map is empty.
std::map<std::string, std::string> SimulationManager::KernelPatchFiles() {
  std::map<std::string, std::string> files;
  if (const GameKernel* kernel = GameKernel::Instance()) {
    for (const auto& [path, bytes] : kernel->PatchFiles) files.emplace(path, std::string(bytes.begin(), bytes.end()));
  }
  return files;
}

SimulationManager::LevelSource SimulationManager::PlayLevelSource(const std::string& level, const std::string& levelName,
                                                                  std::optional<DataContextMap> dataContext,
                                                                  const std::string& baseLevelEntry) {
  LevelSource source;
  source.Level = level;
  source.LevelName = levelName;
  source.DataContext = std::move(dataContext);
  source.PatchFiles = KernelPatchFiles();
  source.BaseLevelEntry = baseLevelEntry;
  const std::shared_ptr<const Platform::App>& app = Platform::App::Instance();
  if (app) {
    // Set only when an app instance exists; otherwise the source keeps its default, as do the
    // configuration flags below.
    source.NoBrackMoor = true;
    if (app->Configuration) {
      const auto& configuration = *app->Configuration;
      // Each has_ test guards the read after it, so a configuration that lacks the resolution or
      // its orientation counts as not portrait.
      source.PortraitMode = configuration.has_resolution() && configuration.resolution().has_orientation() &&
                            configuration.resolution().orientation() == vorn::platform::proto::ResolutionConfiguration::PORTRAIT;
      source.DisableNavmeshObstaclesInRvo =
          configuration.has_game() && configuration.game().has_disable_navmesh_obstacles_in_rvo() &&
          configuration.game().disable_navmesh_obstacles_in_rvo();
    }
  }
  source.Origin = Engine::QVBridge::LevelOrigin::Bundled;
  return source;
}

bool SimulationManager::PlayLevel(const std::string& level, const std::string& levelName, std::optional<DataContextMap> dataContext,
                                  const std::string& baseLevelEntry) {
  // A refused path returns before the slot is touched, so an earlier request stays in force.
  if (!Engine::QVBridge::AcceptRequestedLevelPath("PlayLevel", level)) return false;
  // Nothing is started here. The source is only stored, and StoredLevel later takes the
  // multiplayer level from the same slot.
  VORNPlayer::OverridingLevelSource = PlayLevelSource(level, levelName, std::move(dataContext), baseLevelEntry);
  return true;
}

void SimulationManager::PreloadLevel(const std::string& level) {
  // An empty path cancels a pending preload, whereas a refused one leaves it in place.
  if (level.empty()) {
    VORNPlayer::PreloadLevelSource.reset();
    return;
  }
  if (!Engine::QVBridge::AcceptRequestedLevelPath("PreloadLevel", level)) return;
  LevelSource source;
  source.Level = level;
  source.PatchFiles = KernelPatchFiles();
  VORNPlayer::PreloadLevelSource = std::move(source);
}

void SimulationManager::StopPlayerLoop(Platform::SceneObjectId player) {
  if (!World().IsAlive(player)) return;
  if (LevelScene* scene = World().GetComponent<LevelScene>(player)) scene->StopPlayerLoop();
}

bool& SimulationManager::SceneFog() noexcept {
  static bool fog = true;
  return fog;
}

void SimulationManager::EnterPlayMode() { SceneFog() = false; }
void SimulationManager::ExitPlayMode() { SceneFog() = false; }

// ---- The main-thread queue

void SimulationManager::Enqueue(Action action) {
  // Empty actions are dropped here because calling an empty std::function throws. OnGameStart
  // relies on this when it is given no callback.
  if (!action) return;
  const std::lock_guard lock(m_queueLock);
  m_actionQueue.push_back(std::move(action));
}

// The action being run is already off the queue and isn't counted.
std::size_t SimulationManager::QueuedActions() const {
  const std::lock_guard lock(m_queueLock);
  return m_actionQueue.size();
}

void SimulationManager::RunOneQueuedAction() {
  Action action;
  {
    const std::lock_guard lock(m_queueLock);
    if (m_actionQueue.empty()) return;
    // Moved out and popped under the lock, so the action is owned by this call alone once the lock
    // is released.
    action = std::move(m_actionQueue.front());
    m_actionQueue.pop_front();
  }
  // Outside the lock: the action may enqueue again.
  try {
    // An exception escaping from here would end QueuePump and leave later actions unrun, so
    // standard exceptions are logged and the pump goes on.
    action();
  } catch (const std::exception& error) {
    Platform::Log::Error(std::string("A queued action failed: ") + error.what());
  }
}

// ---- Multiplayer

namespace {

// `inner` (a routine of the manager) runs hosted by the manager's own component, so it stops
// when that object goes; the routine handed to the caller waits for it to end or to stop so.
Platform::Routine Tracked(Platform::Routine inner, std::shared_ptr<bool> done) {
  // `done` is set only if the inner routine reaches its end. When the hosting object is destroyed
  // first it stays false, which is why WaitFor also watches the object.
  co_await inner;
  *done = true;
}
Platform::Routine WaitFor(const Platform::SceneWorld& world, Platform::SceneObjectId object, std::shared_ptr<bool> done) {
  while (!*done && world.IsAlive(object)) co_await Platform::NextFrame{};
}
}  // namespace

// The upload routine pumps the lobby's messages too, each rendered frame, from the component's start.
void MultiplayerManagerComponent::Awake() { StartRoutine(Manager.UploadLooper()); }

// One settings object for the process; NewManager passes it to the component it creates.
Engine::Multiplayer::LobbySettings& SimulationManager::Lobby() noexcept {
  static Engine::Multiplayer::LobbySettings settings;
  return settings;
}

// Empty when no level has been requested through PlayLevel.
std::string SimulationManager::StoredLevel() {
  return VORNPlayer::OverridingLevelSource ? VORNPlayer::OverridingLevelSource->Level : std::string();
}

// Makes the new object the current manager, so Multiplayer() and the room calls switch to it at
// once. With `surviveSceneLoads` the match outlives a change of scene.
SimulationManager::Manager& SimulationManager::NewManager(bool surviveSceneLoads) {
  const Platform::SceneObjectId object = World().CreateObject(std::string(MultiplayerManagerComponent::ObjectName));
  if (surviveSceneLoads) World().DontDestroyOnLoad(object);
  m_multiplayerManager = object;
  return World().AddComponent<MultiplayerManagerComponent>(object, Lobby()).Manager;
}

// Null when the object is dead, or when its component is missing or destroyed. The pointer goes
// straight into the component, so fetch it again rather than keep it across frames.
SimulationManager::Manager* SimulationManager::Multiplayer() const {
  if (!World().IsAlive(m_multiplayerManager)) return nullptr;
  auto* component = World().GetComponent<MultiplayerManagerComponent>(m_multiplayerManager);
  return component != nullptr && !component->IsDestroyed() ? &component->Manager : nullptr;
}

// For calls that make no sense without a connection. Code that can do without a manager should
// test Multiplayer() instead of catching this.
SimulationManager::Manager& SimulationManager::Required() const {
  Manager* manager = Multiplayer();
  if (manager == nullptr) throw std::logic_error("No multiplayer manager: connect first.");
  return *manager;
}

// Call it right after NewManager: it takes the component for granted. The routine is run by that
// component, and the caller gets a separate one that merely waits.
Platform::Routine SimulationManager::HostedByManager(Platform::Routine routine) {
  auto* component = World().GetComponent<MultiplayerManagerComponent>(m_multiplayerManager);
  auto done = std::make_shared<bool>(false);
  component->StartRoutine(Tracked(std::move(routine), done));
  return WaitFor(World(), m_multiplayerManager, done);
}

Platform::Routine SimulationManager::StartMatchmake(Manager::StatusCallback status, Manager::ResultCallback result) {
  Manager& manager = NewManager(false);
  // The level as it stands when matchmaking starts (the slot may be rewritten meanwhile).
  manager.OverridingLevel = [level = StoredLevel()] { return std::optional<std::string>(level); };
  return HostedByManager(manager.Matchmake(std::move(status), std::move(result)));
}

Platform::Routine SimulationManager::ConnectMultiplayer(Manager::StatusCallback status, Manager::ResultCallback result) {
  Manager& manager = NewManager(false);
  // Copied at connect time, so the rooms searched and the room created use the same level even if
  // PlayLevel is called before the list arrives.
  const std::string level = StoredLevel();
  // These two handlers make the match automatic: the room list leads to a join or a new room, and
  // a room update that shows everyone present starts the game.
  return HostedByManager(manager.ConnectAndPlay([this, level](const std::vector<RoomInfo>& rooms) { OnRoomListUpdate(rooms, level); },
                                                [this](const RoomInfo& room) { OnRoomInfoUpdate(room); }, std::move(status),
                                                std::move(result)));
}

// The manual counterpart of ConnectMultiplayer: the caller receives the lists and picks or creates
// rooms itself. Any earlier manager that is found is destroyed first, and the new one survives
// scene loads.
void SimulationManager::CreateMultiplayer(RoomListCallback onRoomList, RoomInfoCallback onRoomInfo) {
  DestroyMultiplayer();
  Manager& manager = NewManager(true);
  manager.Connect(
      [this, onRoomList = std::move(onRoomList)](const std::vector<RoomInfo>& rooms) {
        // The room list is captured by value because the action runs in a later pump step, when
        // the manager's reference may no longer be valid.
        Enqueue([onRoomList, rooms] {
          if (onRoomList) onRoomList(rooms);
        });
      },
      [this, onRoomInfo = std::move(onRoomInfo)](const RoomInfo& room) {
        Enqueue([onRoomInfo, room] {
          if (onRoomInfo) onRoomInfo(room);
        });
      },
      nullptr, nullptr);
}

void SimulationManager::DestroyMultiplayer() {
  // The remembered id isn't cleared; Multiplayer() finds the object no longer alive and returns
  // null.
  if (auto* component = World().FindComponent<MultiplayerManagerComponent>()) World().Destroy(component->Object());
}

void SimulationManager::ListRooms() { Required().ListRooms(); }
void SimulationManager::CreateRoom(const std::string& gameName, const std::string& roomName, std::int32_t maxPlayers) {
  Required().CreateRoom(gameName, roomName, maxPlayers);
}
void SimulationManager::JoinRoom(const RoomInfo& room) { Required().JoinRoom(room.roomId.value_or("")); }
void SimulationManager::LeaveRoom(const RoomInfo& room) { Required().LeaveRoom(room.roomId.value_or("")); }
bool SimulationManager::IsGameHost() const { return Required().IsGameHost(); }
std::int32_t SimulationManager::GetPlayerPosition() const { return Required().PlayerPosition(); }
void SimulationManager::StartGame() { Required().StartGame(); }
Engine::Simulation::PlayerEndResults SimulationManager::GetGameResult() const { return Required().GameResult; }
bool SimulationManager::IsPlayerQuit() const { return Required().PlayerQuit; }
// ---- Reconnect
namespace {
// Arguments are taken by value so that they live in the routine's own frame, whenever it is run.
Platform::Routine ReportFailure(Engine::Multiplayer::MultiplayerManager::ResultCallback result, std::string reason) {
  Platform::Log::Error("Multiplayer: " + reason);
  if (result) result(false, reason);
  co_return;
}
}  // namespace

// Takes the player id from an input field found by name in the scene. A missing field or an empty
// id is reported through `result` as false with a reason, before any manager is created.
Platform::Routine SimulationManager::Reconnect(Manager::StatusCallback status, Manager::ResultCallback result) {
  const Platform::SceneObjectId field = World().FindActiveByName(PlayerIdFieldName);
  const Platform::Canvas::Node* node = ZENDO::ResolveNode(World(), {field, ZENDO::UiElement::InputField});
  if (node == nullptr)
    return ReportFailure(std::move(result), "No player id to reconnect: no active \"" + std::string(PlayerIdFieldName) +
                                                    "\" with an input field.");
  std::string playerId = node->InputComponent->Value;
  if (playerId.empty()) return ReportFailure(std::move(result), "No player id to reconnect: the player id field is empty.");
  // Only a reconnect that can go ahead replaces the last connect's manager.
  Manager& manager = NewManager(false);
  return HostedByManager(manager.Reconnect(false, std::move(playerId), std::move(status), std::move(result)));
}
// ---- end of reconnect
// ---- Game start
void SimulationManager::OnGameStart(Action onGameStart) {
  // The manager's signal only queues the action, so the caller's code runs from the pump and not
  // inside the manager. It is set on the current manager alone, and a new connection needs it set
  // again.
  Required().OnGameStart = [this, onGameStart = std::move(onGameStart)] { Enqueue(onGameStart); };
}
// ---- end of game start

void SimulationManager::OnRoomListUpdate(const std::vector<RoomInfo>& rooms, const std::string& level) {
  Platform::Log::Info("Multiplayer: requesting room list");
  if (const RoomInfo* room = ChooseRoom(rooms, level)) {
    Platform::Log::Info("Multiplayer: join room " + room->roomId.value_or(""));
    JoinRoom(*room);
    return;
  }
  Platform::Log::Info("Multiplayer: no room to join, create a new one");
  // The level serves as the game name, which is what ChooseRoom compares, so a second player with
  // the same level finds this room. It holds two players.
  CreateRoom(level, "test", 2);
}

void SimulationManager::OnRoomInfoUpdate(const RoomInfo& room) {
  Platform::Log::Info("Multiplayer: got room info update");
  // Updates come for partly filled rooms too; those are ignored until every seat is taken.
  if (!AllPlayersJoined(room)) return;
  Platform::Log::Info("Multiplayer: all players joined");
  // Every client gets here once the room is full, and only the host may go on, so the game is
  // started from one side.
  if (!IsGameHost()) return;
  Platform::Log::Info("Multiplayer: host starting game");
  StartGame();
}

// ---- Room choice

namespace {
// Counts seats that have an id at all, even an empty one; AllPlayersJoined is stricter.
std::int32_t PresentPlayers(const SimulationManager::RoomInfo& room) {
  return static_cast<std::int32_t>(
      std::count_if(room.players.begin(), room.players.end(), [](const auto& player) { return player.id.has_value(); }));
}
}  // namespace

// Takes the first match in list order. With maxPlayers 2, a room with one id present is chosen (1
// < 2) and one with two is passed over. The result points into `rooms` and is valid only as long
// as that vector is unchanged.
const SimulationManager::RoomInfo* SimulationManager::ChooseRoom(const std::vector<RoomInfo>& rooms, const std::string& level) {
  for (const RoomInfo& room : rooms) {
    if (room.gameName == level && PresentPlayers(room) < room.maxPlayers) return &room;
  }
  return nullptr;
}

// Needs a non-empty id in every seat. With maxPlayers 2 and the ids "a" and "", one has joined and
// the answer is false, although ChooseRoom already treats the room as full.
bool SimulationManager::AllPlayersJoined(const RoomInfo& room) {
  const auto joined =
      std::count_if(room.players.begin(), room.players.end(), [](const auto& player) { return player.id && !player.id->empty(); });
  return joined == room.maxPlayers;
}

}  // namespace VORN::BrackMoor
