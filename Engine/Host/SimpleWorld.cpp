// The simple world: the level's data and its custom and used art, and the reduced worlds, for
// the app's light load path. No terrain, weather, trigger resources, camera settings, path
// finding, UI XML, fonts, UI hub or music.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/LevelLoad.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/World/DebugToggle.h"

namespace VORN::Engine::QVBridge {

namespace Sim = Simulation;

void VORNPlayer::LoadAndCreateSimpleWorld(std::vector<std::string> additionalUsedUnits, bool shouldClearAnimationManagers) {
  Sim::DebugToggle::IsEditorMode = true;
  if (shouldClearAnimationManagers) ClearAnimationManagers();
  LoadError.clear();
  m_routines.Start(Guarded(LoadSimpleWorldData(std::move(additionalUsedUnits))));
}

void VORNPlayer::CreateSimpleWorld(std::shared_ptr<Sim::SharedData> sharedData, std::unique_ptr<Sim::InputProxy> inputProxy,
                                   std::int32_t playerId, std::int32_t playerCount) {
  Sim::DebugToggle::IsEditorMode = true;
  LoadError.clear();
  m_routines.Start(Guarded(CreateSimpleWorldSteps(std::move(sharedData), std::move(inputProxy), playerId, playerCount)));
}

std::optional<std::filesystem::path> VORNPlayer::LevelsFolder() const {
  if (const std::optional<LevelSource>& source = OverridingLevelSource) {
    if (source->LoadLevelFromDisk && !source->DiskLevelPath.empty()) return std::filesystem::path(source->DiskLevelPath);
    return std::nullopt;
  }
  if (LoadLevelFromDisk && !DiskLevelPath.empty()) return std::filesystem::path(DiskLevelPath);
  return std::nullopt;
}

void VORNPlayer::CreateSimpleWorld(const std::string& level, std::int32_t playerId, std::int32_t playerCount) {
  if (playerCount < 1 || playerCount > ReplayLimits.MaxPlayers || playerId < 1 || playerId > playerCount) {
    throw std::invalid_argument("The simple world needs a player from 1 to the player count (1 to " +
                                std::to_string(ReplayLimits.MaxPlayers) + "), not player " + std::to_string(playerId) +
                                " of " + std::to_string(playerCount) + ".");
  }
  const std::optional<std::filesystem::path> folder = LevelsFolder();
  if (!folder) throw std::invalid_argument("The level host reads no levels from a folder, so it cannot load \"" + level + "\".");
  const std::optional<std::filesystem::path> levelFolder = JoinUnderRoot(*folder, level);
  if (!levelFolder) throw std::invalid_argument("\"" + level + "\" is not a level path.");
  std::error_code error;
  if (!std::filesystem::is_directory(*levelFolder, error))
    throw std::invalid_argument("No level \"" + level + "\" in " + folder->generic_string() + ".");
  // Only the folder and the packages of the level being played carry over: its changed modules,
  // scripts and data belong to that level.
  LevelSource source;
  source.Level = level;
  source.LoadLevelFromDisk = true;
  source.DiskLevelPath = folder->generic_string();
  source.ModuleDiskPaths = std::map<std::string, std::string>{{level, levelFolder->generic_string()}};
  if (OverridingLevelSource) source.PackagesDiskPath = OverridingLevelSource->PackagesDiskPath;
  Sim::DebugToggle::IsEditorMode = true;
  LoadError.clear();
  m_routines.Start(Guarded(LoadLevelSimpleWorld(std::move(source), playerId, playerCount)));
}

void VORNPlayer::PlayReplay(std::string replayFilePath) {
  LoadError.clear();
  m_routines.Start(Guarded(ReplayWorldSteps(std::move(replayFilePath))));
}

Platform::Routine VORNPlayer::ReplayWorldSteps(std::string replayFilePath) {
  // A world already running goes first: its scripts and systems refer to its own game.
  RemoveWorld();
  co_await LoadReplayAndCreateWorld(std::move(replayFilePath));
}

Platform::Routine VORNPlayer::LoadLevelSimpleWorld(LevelSource source, std::int32_t playerId, std::int32_t playerCount) {
  LevelHostSwitches::NoBrackMoor() = NoBrackMoor();
  m_loader = NewSharedDataLoaderBuilder(source).Build();
  SharedDataLoader::MapData mapData;
  co_await LoadWorldData(*m_loader, mapData);
  m_levelPath = m_loader->Level();
  co_await CreateSimpleWorldSteps(m_loader->SharedData, std::make_unique<Sim::LocalInputProxy>(mapData, false), playerId, playerCount);
}

void VORNPlayer::CreatePreviewWorld(std::optional<std::string> previewUnitName) {
  LoadError.clear();
  m_routines.Start(Guarded(PreviewWorldSteps(std::move(previewUnitName))));
}

Platform::Routine VORNPlayer::PreviewWorldSteps(std::optional<std::string> previewUnitName) {
  // A world already running goes first: its scripts and systems refer to its own game.
  RemoveWorld();
  DestoryManagersAndControllers();
  // What the managers let go of leaves at the end of the frame; the set-up runs on fresh ones.
  co_await Platform::NextFrame{};
  if (!InitManagersAndControllers()) co_return;
  LevelHostSwitches::NoBrackMoor() = NoBrackMoor();
  SharedDataLoader::Builder builder = HostLoaderBuilder();
  builder.OnDataFileLoaded = [unit = std::move(previewUnitName), hook = OnDataFileLoaded](DataFile& data) -> std::optional<Platform::Routine> {
    if (unit) data.mutable_trigger_settings()->add_used_units(*unit);
    if (hook) hook(data);
    return std::nullopt;
  };
  m_loader = builder.Build();
  SharedDataLoader::MapData mapData;
  co_await LoadWorldData(*m_loader, mapData);
  co_await LoadAndCreateWorld(m_loader->Level(), m_loader->SharedData, std::make_unique<Sim::LocalInputProxy>(mapData, false), 1, 1);
}

Platform::Routine VORNPlayer::LoadSimpleWorldData(std::vector<std::string> additionalUsedUnits) {
  LevelHostSwitches::NoBrackMoor() = NoBrackMoor();
  SharedDataLoader::Builder builder = HostLoaderBuilder();
  builder.AdditionalUsedUnits = std::move(additionalUsedUnits);
  m_loader = builder.Build();
  SharedDataLoader::MapData mapData;
  co_await LoadWorldData(*m_loader, mapData);
  m_levelPath = m_loader->Level();
  co_await CreateSimpleWorldSteps(m_loader->SharedData, std::make_unique<Sim::LocalInputProxy>(mapData, false), 1, 1);
}

Platform::Routine VORNPlayer::CreateSimpleWorldSteps(std::shared_ptr<Sim::SharedData> sharedData,
                                                     std::unique_ptr<Sim::InputProxy> inputProxy, std::int32_t playerId,
                                                     std::int32_t playerCount) {
  if (!sharedData) throw std::invalid_argument("The simple world needs loaded level data.");
  if (!inputProxy) throw std::invalid_argument("The simple world needs an input proxy.");
  // A world already running goes first: its scripts and systems refer to its own game.
  RemoveWorld();
  m_sharedData = sharedData;
  Sim::SharedData& data = *sharedData;
  // 1. The custom images and sounds, the ready custom assets, then the actors' resources.
  m_resources = {};
  LoadCustomImageSprites(data);
  LoadSpritesFromFetchable(data);
  Clock::time_point stopwatch = Clock::now();
  co_await LoadUsedResources(data, stopwatch);
  // 2. The reduced worlds and their scripting system. The systems read the local player and the
  // player count as they are built, so both are set first.
  if (playerCount > 0) {
    data.CurrentPlayerId = playerId;
    data.PlayerCount = playerCount;
  }
  m_inputProxy = std::move(inputProxy);
  CreateGame(sharedData, true);
  CreateScripts();
  // 3. Loaded; the loops start (the proxy is the clock's since the game was built).
  LoadComplete = true;
  if (OnWorldCreated) OnWorldCreated(*m_game, *m_scripts);
  m_running = true;
}

}  // namespace VORN::Engine::QVBridge
