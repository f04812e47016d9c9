// The simple world: the level's data and its custom and used art, and the reduced worlds, for
// the app's light load path. No terrain, weather, trigger resources, camera settings, path
// finding, UI XML, fonts, UI hub or music.
#include <stdexcept>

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
