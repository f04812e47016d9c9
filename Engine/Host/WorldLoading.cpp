// World loading: the routine that loads a level's pieces and creates the world from them, the
// level's scripts, and the terrain and path-finding routines beside it (WorldCreation.cpp builds
// the game itself).
#include <exception>
#include <stdexcept>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/HostScriptPlatform.h"
#include "Engine/Host/HostWeatherScene.h"
#include "Engine/Host/LocalPlayerControls.h"
#include "Engine/Host/Targeting/LocalPlayerSlots.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Ui/Hud/HudTranslations.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/XmlUiAttributeParsers.h"
#include "Engine/Ui/InGame/XmlUiBuilder.h"
#include "Engine/Ui/State/HudEventRelay.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "Terrain/Loader/TerrainIo.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/FrameLoop.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

namespace Sim = Simulation;

bool VORNPlayer::LeaveOutUnparsedUiXmls(std::vector<std::string>& xmls) { return Ui::XmlUiBuilder::LeaveOutUnparsedUiXmls(xmls); }

// The game's scripting system, handed to its action queue, with the lobby, the local player and
// the device the scripts reach.
void VORNPlayer::CreateScripts() {
  Scripting::ApiSupport::ThrowTriggerErrorAsException = ThrowTriggerErrorAsException();
  // The script-built UI: the HUD's host, else one of the game's own, so scripts take the same
  // path in every game.
  Ui::InGameUi* inGameUi = m_scene.Hud != nullptr ? m_scene.Hud->InGameUiHost() : nullptr;
  if (inGameUi == nullptr) {
    if (!m_standaloneUi) m_standaloneUi = Ui::InGameUi::CreateStandalone();
    inGameUi = m_standaloneUi.get();
  }
  // The local player and the level's UI.xml documents before any script runs; the scripting
  // engine comes with the runtime.
  inGameUi->SetPlayer(m_game->Level().CurrentPlayerId);
  // UI.xml texts given as translation keys read the level's translations, like the HUD's own.
  Ui::XmlUiAttributes::SetTranslationLookup(
      [](const std::string& key) { return Ui::Hud::HudTranslations::GetTranslationResolvingReferences(key); });
  inGameUi->SetUiXmls(m_game->Level().UiXmls);
  m_scripts = std::make_unique<Scripting::LevelScriptHost>(*m_game, inGameUi);
  if (!IsSinglePlayerGame()) m_scripts->SetMultiplayer(m_scene.Multiplayer);
  m_scripts->SetLocalPlayer(m_scene.LocalPlayer != nullptr ? m_scene.LocalPlayer : m_controls.get());
  m_scripts->SetDevice(m_scene.Device);
  m_scripts->SetWeather(m_weather->Script());
  m_scripts->SetHud(m_scene.Hud != nullptr ? m_scene.Hud->ScriptingHud() : nullptr);
  // ---- The scripts' host app (commands through the HUD under the trust filter) and environment.
  m_scriptPlatform = std::make_unique<LevelScriptPlatform>(
      [] { return OverridingLevelSource ? OverridingLevelSource->Origin : LevelOrigin::Downloaded; }, m_scene.Hud);
  m_scriptPlatform->ConfirmOpenUrl = OnConfirmOpenUrl;
  m_scriptPlatform->DeveloperMode = [] { return OverridingLevelSource && IsDeveloperMode(*OverridingLevelSource); };
  m_scriptPlatform->LoadingTime = &VORNPlayer::GetLevelLoadingTime;
  m_scriptEnvironment = std::make_unique<LevelScriptEnvironment>(*this, m_tileMap, m_scene.Sound, m_scene.Lines);
  m_scripts->SetPlatform(m_scriptPlatform.get());
  m_scripts->SetEnvironment(m_scriptEnvironment.get());
  // ---- end of the scripts' host app and environment
  if (auto* performance = Sim::LocalPlayer::FindPerformanceTracking(m_game->World()))
    m_scripts->SetPerformanceStats([performance] { return performance->CollectPerformanceStatsAsNumbers(); },
                                   [performance] { performance->ResetPerformanceStats(); });
  // The HUD hears the simulation's hooks in front of the scripts, which hear them unchanged.
  m_hudEvents.reset();
  Ui::UiStateSystem* ui = Ui::FindUiStateSystem(m_game->World());
  if (ui != nullptr && m_game->Services() != nullptr) {
    m_hudEvents = std::make_unique<Ui::HudEventRelay>(*ui);
    m_hudEvents->Install(*m_game->Services(), m_game->World().GetExistingSimulationSystem<Sim::SpawnSystem>());
    if (LevelHud* hud = m_scene.Hud)
      m_hudEvents->ShowDamageNumber = [hud](float x, float y, float z, float amount, std::int32_t playerId) {
        hud->ShowDamageNumber(x, y, z, amount, playerId);
      };
  }
  // The spawn system's named commands ("ConsumeEnergy" at wave 1) go through the HUD to the
  // level's game controller.
  if (auto* spawn = m_game->World().GetExistingSimulationSystem<Sim::SpawnSystem>(); spawn != nullptr && m_scene.Hud != nullptr) {
    LevelHud* hud = m_scene.Hud;
    spawn->SetHostCommandSender([hud](const std::string& command) { hud->SendCommand(command, {}); });
  }
}

Platform::Routine VORNPlayer::LoadAndCreateWorld(std::string level, std::shared_ptr<Sim::SharedData> sharedData,
                                                 std::unique_ptr<Sim::InputProxy> inputProxy, std::int32_t playerId,
                                                 std::int32_t playerCount) {
  m_levelPath = level;
  m_sharedData = sharedData;
  Sim::SharedData& data = *sharedData;
  // 1. The terrain loads alongside the following steps.
  VivideUtil::LogTiming("====> Start terrain loading.");
  m_terrainLoaded = false;
  m_terrainFailure = nullptr;
  m_routines.Start([](VORNPlayer& host, std::shared_ptr<Sim::SharedData> levelData) -> Platform::Routine {
    try {
      co_await host.LoadTerrain(std::move(levelData));
    } catch (...) {
      host.m_terrainFailure = std::current_exception();
    }
  }(*this, sharedData));

  // 2. Weather.
  Clock::time_point stopwatch = Clock::now();
  VivideUtil::LogTiming("===> Load weather");
  co_await m_weather->Load(data, m_scene.Weather);
  // 3. Trigger resources.
  m_loadTimeData.Weather = Record(stopwatch);
  m_resources = {};
  co_await LoadResourcesUsedByTriggers(data);
  // 4. Custom images and sounds.
  m_loadTimeData.TriggerUsedAssets = Record(stopwatch);
  LoadCustomImageSprites(data);
  // 5. Ready custom assets, then the actors' resources.
  LoadSpritesFromFetchable(data);
  m_loadTimeData.CustomAssetsProcessingTime = Record(stopwatch);
  co_await LoadUsedResources(data, stopwatch);
  // 6. Camera settings and path finding.
  VivideUtil::LogTiming("VORNPlayer progress is {0}", LoadingProgress);
  if (m_scene.Camera != nullptr) m_scene.Camera->LoadSettings(data.CameraSettings);
  stopwatch = Clock::now();
  VivideUtil::LogTiming("====> Load pathfinding");
  co_await LoadPathfinding(data);
  // 7. UI XML: the texts are checked now and handed to the script-built UI at the end.
  m_loadTimeData.PathFinding = Record(stopwatch);
  VivideUtil::LogTiming("====> Parse XML UI");
  std::size_t uiDocuments = 0;
  for (const std::string& xml : data.UiXmls)
    if (!xml.empty()) ++uiDocuments;
  m_loadTimeData.UiXml = Record(stopwatch);
  // 8. Font overrides.
  VivideUtil::LogTiming("====> Load override font settings");
  co_await LoadOverrideFontSettings();
  m_loadTimeData.OverrideFonts = Record(stopwatch);
  // 9. The build pipeline's checks (off unless switched on).
  co_await PreloadBigheadAssetsForBuildPipeline(data);
  co_await PreloadMusicAssetsForBuildPipeline(data);

  // 10. The worlds. The game's systems read the local player and the player count as they are
  // built, so both are set first.
  VivideUtil::LogTiming("====> Load ECS world");
  if (playerCount > 0) {
    data.CurrentPlayerId = playerId;
    data.PlayerCount = playerCount;
  }
  m_inputProxy = std::move(inputProxy);
  CreateGame(sharedData, false);
  // 11. The input controller.
  if (m_scene.Input != nullptr) m_scene.Input->Initialize(m_game->Input(), data.InputSettings, playerId);
  // 12. The scripting system, handed to the action queue.
  VivideUtil::LogTiming("====> Load scripting system");
  CreateScripts();
  // 13. The UI hub.
  VivideUtil::LogTiming("====> Hood up UIManager");
  if (m_scene.Hud != nullptr) {
    m_scene.Hud->SetWorld(&m_game->World());
    m_scene.Hud->SetScriptingSystem(&m_scripts->Runtime());
    m_scene.Hud->SetDataTranslationEntries(data.ProtoData.get());
    m_scene.Hud->SetLevelResources(m_resources);
    // The markers of the local player's manual casts: display only, called inside the tick.
    if (auto* abilities = m_game->World().GetExistingSimulationSystem<Sim::AbilitySystem>()) {
      LevelHud* hud = m_scene.Hud;
      abilities->Services().ShowCommandFail = [hud](float x, float y, float z) { hud->ShowCommandFail(x, y, z); };
      abilities->Services().ShowCommandRally = [hud](float x, float y, float z) { hud->ShowCommandRally(x, y, z); };
      // The refused manual casts' texts in the HUD's notification line.
      if (Scripting::ScriptHud* lines = hud->ScriptingHud())
        abilities->Services().ShowNotification = [lines](const std::string& text) { lines->ShowNotification(text); };
    }
  } else if (data.ProtoData) {
    // No hub: the level's texts still reach the translation the game's feedback texts use.
    Ui::Hud::HudTranslations::SetDataTranslationEntries(*data.ProtoData);
  }
  // 14. The update frequency override.
  if (OverrideUpdateFrequency() > 0.0f) m_game->Input().OverrideUpdateFrequency(OverrideUpdateFrequency());
  // 15. 16. The terrain wait, with a warning every 10 seconds; a terrain that fails stops the load.
  AddProgress(LOADING_WEIGHT_ECS);
  float countdown = TerrainWarningSeconds;
  while (!m_terrainLoaded) {
    if (m_terrainFailure) std::rethrow_exception(m_terrainFailure);
    co_await Platform::NextFrame{};
    countdown -= m_scene.Time != nullptr ? m_scene.Time->DeltaTime : 0.0f;
    if (countdown <= 0.0f) {
      Platform::Log::Warning("Terrain loading is still not finished.");
      countdown = TerrainWarningSeconds;
    }
  }
  if (m_terrainFailure) std::rethrow_exception(m_terrainFailure);
  // The grid-graph switch of the terrain and its prop controller (none without props) reach path
  // finding before the first tick.
  if (auto* pathfinding = m_game->World().GetExistingSimulationSystem<Sim::PathfindingSystem>()) {
    pathfinding->SetUseGridGraph(UseGridGraph);
    pathfinding->SetPropPlacementControl(m_levelProps.Control());
  }
  // 17. Loading done; the loading-time file while the diagnostics are on (a failed write is
  // logged and the load goes on).
  VivideUtil::LogTiming("====> Player loading done.");
  if (WriteLoadingTimeFile && Sim::SharedData::LogTimeData()) {
    try {
      m_loadTimeData.SaveLoadData(level, data, LoadTimeData::CustomImageNames(m_resources.LoadedSprites));
    } catch (const std::exception& error) {
      Platform::Log::Error(std::string("Writing the loading-time file failed: ") + error.what());
    }
  }
  LoadComplete = true;
  // 18. The app may hold the start (a loading screen finishing).
  while (BlockLoading) co_await Platform::NextFrame{};
  // 19. The UI hub learns that the level has loaded.
  if (m_scene.Hud != nullptr) {
    m_scene.Hud->OnLevelLoaded();
    m_scene.Hud->SetUiXmls(data.CurrentPlayerId, uiDocuments);
  }
  // 20. The loops start (the proxy is the clock's since the game was built).
  if (OnWorldCreated) OnWorldCreated(*m_game, *m_scripts);
  m_running = true;
  if (m_scene.Camera != nullptr) m_scene.Camera->LoadFinished();
  // 21. The background preload of the next level, never on a low-memory machine.
  if (PreloadLevelSource && !VivideUtil::IsLowMemoryMachine()) m_routines.Start(PreloadLevel(*PreloadLevelSource));
  PreloadLevelSource.reset();
  // 22. Sounds muted until the level has set itself up, then the music.
  if (m_scene.Sound != nullptr) {
    m_scene.Sound->SuppressSound = true;
    m_routines.Start(PlayLevelMusic());
  }
}

Platform::Routine VORNPlayer::LoadTerrain(std::shared_ptr<Sim::SharedData> sharedData) {
  Clock::time_point stopwatch = Clock::now();
  const std::string text = sharedData->TerrainData;
  VivideUtil::LogTiming("====> Load terrain");
  if (text != m_terrain->LastLoadedJsonFile()) {
    co_await m_terrain->LoadFileFromJsonAsync(text, true, WeightedProgressOf(LOADING_TERRAIN));
  } else {
    VivideUtil::LogTiming("===> Skipped terrain because it's the same.");
  }
  // The tile map the evaluators query, in every game (headless too: no meshes are built here).
  m_tileMap.Load(text);
  // The props path finding cuts by, placed the same way in every game.
  // A named loader, not a temporary inside the co_await: the compiler destroys a conditional's
  // temporary there twice, which frees a loader holding state on the heap twice.
  TileSystem::PropTemplateLoader templates = PropTemplates ? PropTemplates : CatalogPropTemplates(Platform::AssetCatalog::Current());
  // The chunk service goes before the load replaces the scene and placement it works on.
  m_terrainChunks.reset();
  co_await m_levelProps.Load(text, std::move(templates));
  m_terrainChunks = std::make_unique<TileSystem::TerrainChunkService>(m_levelProps.Scene(), m_routines, [this] {
    if (m_scene.Time != nullptr) return m_scene.Time->DeltaTime;
    return m_game ? m_game->Input().TargetFrameTimeFloat() : 0.0f;
  });
  m_terrainChunks->Reset(m_levelProps.UseChunk());
  for (const auto& [id, chunk] : m_levelProps.Chunks()) m_terrainChunks->RegisterChunk(id, chunk);
  m_terrainChunks->SetPropPlacement(m_levelProps.Placement());
  // A prop layer shown, hidden, loaded or unloaded draws the scene terrain's shadow map again.
  if (m_scene.TerrainIo != nullptr) m_terrainChunks->RefreshShadow = [io = m_scene.TerrainIo] { io->UpdateShadow(); };
  m_terrainLoaded = true;
  UseGridGraph = m_terrain->UseGridGraph();
  m_loadTimeData.Terrain = Record(stopwatch);
}

Platform::Routine VORNPlayer::LoadPathfinding(const Sim::SharedData& sharedData) {
  // The simulation builds the graphs from the level's path-finding data when its first tick
  // needs them; a level without that data has none.
  if (sharedData.PathFindingData.empty()) Platform::Log::Error("No path finding data found.");
  co_return;
}

}  // namespace VORN::Engine::QVBridge
