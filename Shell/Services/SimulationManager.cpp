#include "Shell/Services/SimulationManager.h"

#include <algorithm>
#include <utility>

#include "Engine/Host/VORNPlayer.h"
#include "Shell/Launch/App.h"
#include "Shell/Levels/LevelLaunch.h"
#include "Shell/Services/GameKernel.h"

namespace VORN::BrackMoor {

using Engine::QVBridge::VORNPlayer;

Platform::Routine SimulationManager::Initialize(ProgressCallback progressCallback) {
  return ReportLoaded(std::move(progressCallback));
}

void SimulationManager::Awake() {
  LevelScene::Register(World(), LevelSceneDefaults());
  RegisterLuaBinding();
  StartRoutine(QueuePump());
}

LevelSceneOptions& SimulationManager::LevelSceneDefaults() noexcept {
  static LevelSceneOptions options;
  return options;
}

Platform::Routine SimulationManager::QueuePump() {
  for (;;) {
    RunOneQueuedAction();
    co_await Platform::NextFrame{};
  }
}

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
    source.NoBrackMoor = true;
    if (app->Configuration) {
      const auto& configuration = *app->Configuration;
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
  if (!Engine::QVBridge::AcceptRequestedLevelPath("PlayLevel", level)) return false;
  VORNPlayer::OverridingLevelSource = PlayLevelSource(level, levelName, std::move(dataContext), baseLevelEntry);
  return true;
}

void SimulationManager::PreloadLevel(const std::string& level) {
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
  if (!action) return;
  const std::lock_guard lock(m_queueLock);
  m_actionQueue.push_back(std::move(action));
}

std::size_t SimulationManager::QueuedActions() const {
  const std::lock_guard lock(m_queueLock);
  return m_actionQueue.size();
}

void SimulationManager::RunOneQueuedAction() {
  Action action;
  {
    const std::lock_guard lock(m_queueLock);
    if (m_actionQueue.empty()) return;
    action = std::move(m_actionQueue.front());
    m_actionQueue.pop_front();
  }
  // Outside the lock: the action may enqueue again.
  try {
    action();
  } catch (const std::exception& error) {
    Platform::Log::Error(std::string("A queued action failed: ") + error.what());
  }
}

// ---- Room choice

namespace {
std::int32_t PresentPlayers(const SimulationManager::RoomInfo& room) {
  return static_cast<std::int32_t>(
      std::count_if(room.players.begin(), room.players.end(), [](const auto& player) { return player.id.has_value(); }));
}
}  // namespace

const SimulationManager::RoomInfo* SimulationManager::ChooseRoom(const std::vector<RoomInfo>& rooms, const std::string& level) {
  for (const RoomInfo& room : rooms) {
    if (room.gameName == level && PresentPlayers(room) < room.maxPlayers) return &room;
  }
  return nullptr;
}

bool SimulationManager::AllPlayersJoined(const RoomInfo& room) {
  const auto joined =
      std::count_if(room.players.begin(), room.players.end(), [](const auto& player) { return player.id && !player.id->empty(); });
  return joined == room.maxPlayers;
}

}  // namespace VORN::BrackMoor
