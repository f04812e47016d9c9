#include "Shell/Levels/LevelLaunch.h"

#include "vorn/engine/publish.pb.h"

#include <lua.hpp>

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/PublishedMedia.h"
#include "Engine/Data/Loading/SharedDataExtensions.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/GameController/LevelGameController.h"
#include "Engine/Host/SceneManager.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "Shell/Levels/PlatformManager.h"
#include "Shell/Services/AdvertisementManager.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor {

using Engine::QVBridge::LevelOrigin;
using Engine::QVBridge::LevelSource;
using Engine::QVBridge::VORNPlayer;
using GameController = Scenes::LevelPlayer::GameController;

// ---- The level scene

namespace {
// Whether the game has ended; a simple world (the scripts' backdrop or preview) has no end.
bool LevelSceneGameEnded(Engine::Simulation::HeadlessGame& game) { return !game.IsSimple() && game.EndGame().GameEnded(); }
}  // namespace

void LevelScene::Register(Platform::SceneWorld& world, LevelSceneOptions options) {
  const auto add = [&world](std::string_view name, LevelSceneOptions sceneOptions) {
    world.RegisterScene(std::string(name), [sceneOptions = std::move(sceneOptions)](Platform::SceneWorld& w) {
      w.AddComponent<LevelScene>(w.CreateObject(std::string(ObjectName)), sceneOptions);
    });
  };
  LevelSceneOptions preview = options;
  preview.CreateWorldOnStart = false;
  add(SceneName, std::move(options));
  add(PreviewSceneName, std::move(preview));
}

LevelScene::LevelScene(LevelSceneOptions options) : m_options(std::move(options)) {}

LevelScene::~LevelScene() { TearDown(); }

void LevelScene::TearDown() noexcept {
  // The host first (undrawn before it goes): its teardown may still reach the controller's
  // hooks; then the HUD it was bound to.
  TearDownHost();
  m_controller.reset();
  m_levelScenes.reset();
}

void LevelScene::OnDestroy() {
  // A level left in the frame its game ended is told of the end before it goes.
  if (m_host && m_host->IsRunning() && m_host->Game() != nullptr && LevelSceneGameEnded(*m_host->Game())) TellGameEnded();
  TearDown();
}

void LevelScene::TearDownHost() noexcept {
  if (m_presented) m_options.Presenter->Detach();
  m_host.reset();
  if (m_presented) m_options.Presenter->Close();
  m_presented = false;
}

void LevelScene::StopPlayerLoop() {
  if (m_host) m_host->StopPlayerLoop();
}

void LevelScene::Awake() {
  lua_State* lua = m_options.LuaEnv;
  if (lua == nullptr) {
    if (const QuarneManager* quarne = QuarneManager::Instance(); quarne != nullptr && quarne->LuaEnv() != nullptr)
      lua = quarne->LuaEnv()->State();
  }
  m_levelScenes = std::make_unique<Engine::QVBridge::SceneManager>();
  // The level's rewarded ads reach the shell's advertisement service, when it runs.
  m_controller = std::make_unique<GameController>(*m_levelScenes, Scenes::LevelPlayer::AppShell{lua, AdvertisementManager::Instance(), {}});
  if (!VORNPlayer::OverridingLevelSource) {
    Fail("No level to play: the level source is empty.");
    return;
  }
  // A record that names only a level of our own install reads it from the install's levels folder.
  LevelSource& source = *VORNPlayer::OverridingLevelSource;
  if (m_options.LevelsFolder && !source.LoadLevelFromDisk && source.ModifiedDataModules.empty() &&
      source.Origin == LevelOrigin::Bundled) {
    const std::optional<std::filesystem::path> folder = Engine::QVBridge::JoinUnderRoot(*m_options.LevelsFolder, source.Level);
    std::error_code error;
    if (!folder || !std::filesystem::is_directory(*folder, error)) {
      Fail("No level \"" + source.Level + "\" in this install.");
      return;
    }
    source.LoadLevelFromDisk = true;
    source.DiskLevelPath = m_options.LevelsFolder->generic_string();
    source.ModuleDiskPaths = {{source.Level, folder->generic_string()}};
    if (m_options.PackagesFolder) source.PackagesDiskPath = *m_options.PackagesFolder;
  }
  if (m_options.DeveloperMode) Engine::QVBridge::EnableDeveloperMode(source);
  std::optional<Platform::ScopedAssetCatalog> art;
  if (m_options.Presenter != nullptr && m_options.Presenter->Catalog() != nullptr) art.emplace(*m_options.Presenter->Catalog());
  try {
    Engine::QVBridge::HostScene scene;
    if (m_options.Presenter != nullptr) {
      scene = m_options.Presenter->Open();
      m_presented = true;
    }
    // A launched match plays this level; a finished one (or none) leaves it to one player.
    if (Engine::Multiplayer::MultiplayerManager* match = m_options.Multiplayer ? m_options.Multiplayer() : nullptr;
        match != nullptr && match->Started() && !match->Finished) {
      scene.Multiplayer = match;
      m_match = match;
    }
    m_host = std::make_unique<VORNPlayer>(scene);
    m_host->WriteLoadingTimeFile = false;
    m_host->RandomSeed = m_options.RandomSeed;
    m_host->CallWaves = m_options.CallWaves;
    m_host->CreateWorldOnStart = m_options.CreateWorldOnStart;
    m_controller->Start(nullptr, m_host.get());
    if (m_presented) m_options.Presenter->Attach(*m_host, *m_controller);
    m_host->Start();
  } catch (const std::exception& error) {
    TearDownHost();
    art.reset();
    Fail(error.what());
    return;
  }
  StartRoutine(Run());
}

void LevelScene::Fail(std::string error) {
  m_error = std::move(error);
  Platform::Log::Error("The level could not be played: " + m_error);
  // The scripts get their scene back as after a quit.
  try {
    m_controller->Quit(Engine::QVBridge::GameStats{});
  } catch (const std::exception& failure) {
    Platform::Log::Error(std::string("The app's layer did not take the quit: ") + failure.what());
  }
}

Platform::Routine LevelScene::Run() {
  // The level's art is the current catalogue while the scene loads and steps it.
  Platform::AssetCatalog* const art = m_options.Presenter != nullptr ? m_options.Presenter->Catalog() : nullptr;
  while (!m_host->IsRunning()) {
    std::string failed;
    {
      std::optional<Platform::ScopedAssetCatalog> current;
      if (art != nullptr) current.emplace(*art);
      if (m_host->LoadFailed() || (!m_host->IsLoading() && m_options.CreateWorldOnStart)) {
        failed = m_host->LoadFailed() ? m_host->LoadError : "the load ended without a game";
      } else {
        // A host without its own load waits here, idle, until the scripts start one.
        Platform::AssetCatalog::Current().Pump();
        m_host->PumpRoutines();
        if (m_host->IsRunning()) break;
      }
    }
    if (!failed.empty()) {
      TearDownHost();
      Fail(std::move(failed));
      co_return;
    }
    co_await Platform::NextFrame{};
  }
  // A drawn level whose HUD reports the end of the game, and which the frame loop ticks, needs
  // only its routines pumped here.
  const bool hudReportsEnd = m_presented && m_options.Presenter->HudReportsEnd();
  const bool ticked = m_presented && m_options.Presenter->TicksLevel();
  for (;;) {
    co_await Platform::NextFrame{};
    std::string stopped;
    {
      std::optional<Platform::ScopedAssetCatalog> current;
      if (art != nullptr) current.emplace(*art);
      if (!m_host || !m_host->IsRunning() || ticked) {
        // A host that stopped running may be loading again (a preview or simple world the app's
        // scripts asked for): its loads go on as the first one did.
        if (m_host && !m_host->IsRunning()) Platform::AssetCatalog::Current().Pump();
        if (m_host) m_host->PumpRoutines();
      } else {
        for (std::int32_t step = 0; step < std::max(1, m_options.StepsPerFrame) && m_host->IsRunning(); ++step) {
          // The world is asked for at each step: a step's routines may replace it (a simple
          // world or a replay the scripts asked for). Ended, unless it runs on behind its end; a
          // simple world (the scripts' backdrop or preview) has no end and runs on.
          Engine::Simulation::HeadlessGame* game = m_host->Game();
          if (game == nullptr || (!game->IsSimple() && !game->EndGame().AdmitsTicks())) break;
          try {
            m_host->StepHeadless();
          } catch (const std::exception& error) {
            m_host->StopPlayerLoop();
            stopped = error.what();
            break;
          }
        }
      }
    }
    // The scripts hear of a stop or the end with their own catalogue current.
    if (!stopped.empty()) {
      Fail("the simulation stopped: " + stopped);
      co_return;
    }
    if (m_host && m_host->IsRunning() && LevelSceneGameEnded(*m_host->Game())) TellGameEnded();
    if (!hudReportsEnd && m_host && m_host->IsRunning() && LevelSceneGameEnded(*m_host->Game()) && !m_endReported) {
      m_endReported = true;
      ReportEnd();
    }
  }
}

void LevelScene::TellGameEnded() noexcept {
  if (m_endTold || !m_options.OnGameEnded) return;
  m_endTold = true;
  try {
    m_options.OnGameEnded(*m_host->Game(), m_match);
  } catch (const std::exception& error) {
    Platform::Log::Error(std::string("The end of the game could not be told: ") + error.what());
  }
}

void LevelScene::ReportEnd() {
  Engine::Simulation::HeadlessGame& game = *m_host->Game();
  const auto& endGame = game.EndGame();
  Engine::QVBridge::GameStats stats;
  // In milliseconds: a game time past their 32-bit range (some 24 days) reads as its end.
  stats.GameTime =
      static_cast<std::int32_t>(std::clamp(game.Input().GameTime().AsDouble() * 1000.0, -2147483648.0, 2147483647.0));
  const auto status = endGame.GetEndStatusForPlayer(game.Level().CurrentPlayerId);
  try {
    if (status == Engine::Simulation::EndStatus::Victory) {
      stats.ShipHp = static_cast<float>(endGame.ShipHealthPercentage);
      m_controller->OnVictory(stats, false);
    } else {
      m_controller->OnDefeated(stats, false);
    }
  } catch (const std::exception& error) {
    Platform::Log::Error(std::string("The end of the level could not be reported to the app's layer: ") + error.what());
  }
}

// ---- A published project's level

namespace {

using vorn::engine::proto::PublishedBundle;
using vorn::engine::proto::PublishedModule;
using Engine::QVBridge::CustomAssetType;
using Engine::QVBridge::ScriptList;
using Engine::QVBridge::SharedDataExtensions;

std::string ModuleKey(const PublishedModule& module) {
  return SharedDataExtensions::GetModuleKey(module.module(), module.name());
}

const PublishedModule* FindModule(const PublishedBundle& bundle, const std::string& package, const std::string& name) {
  for (const PublishedModule& module : bundle.modules()) {
    if (module.module() == package && module.name() == name) return &module;
  }
  return nullptr;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The depth-first walk of a module's dependencies (same package first, then registry packages):
// each module's images, sounds and scripts, a module's own after its dependencies'.
class MediaWalk {
 public:
  MediaWalk(const PublishedBundle& bundle, LevelSource& source) : m_bundle(bundle), m_source(source) {}

  void Collect(const PublishedModule& node) {
    m_visited.insert(ModuleKey(node));
    if (node.has_data() && node.data().has_settings()) {
      const auto& settings = node.data().settings();
      for (const std::string& dependency : settings.dependencies()) {
        if (m_visited.contains(SharedDataExtensions::GetModuleKey(node.module(), dependency))) continue;
        if (const PublishedModule* found = FindModule(m_bundle, node.module(), dependency)) Collect(*found);
      }
      for (const auto& registry : settings.registry_dependencies()) {
        const auto info = m_source.ModifiedPackageInfo.find(registry.identifier());
        if (info == m_source.ModifiedPackageInfo.end()) continue;
        const std::string package = info->second.identifier() + "@" + info->second.version();
        if (m_visited.contains(SharedDataExtensions::GetModuleKey(package, info->second.entry()))) continue;
        if (const PublishedModule* found = FindModule(m_bundle, package, info->second.entry())) Collect(*found);
      }
    }
    for (const auto& image : node.image_data().images())
      m_source.CustomAssetsRawData[{image.name(), CustomAssetType::Image}] = image.data();
    for (const auto& audio : node.audio_data().audios())
      m_source.CustomAssetsRawData[{audio.name(), CustomAssetType::Audio}] = audio.data();
    if (!node.has_additional_scripts_data()) return;
    ScriptList scripts;
    for (const auto& script : node.additional_scripts_data().additional_scripts()) {
      std::string name = script.name();
      if (EndsWith(name, ".lua.txt")) name.resize(name.size() - 8);
      scripts.emplace_back(std::move(name), script.data());
    }
    if (!m_source.AdditionalScriptData.emplace(node.name(), std::move(scripts)).second)
      throw ProjectLevelError("Two modules named \"" + node.name() + "\" both carry additional scripts.");
  }

 private:
  const PublishedBundle& m_bundle;
  LevelSource& m_source;
  std::set<std::string> m_visited;
};

}  // namespace

std::optional<LevelSource> ProjectLevelSource(const PublishedBundle& bundle, const std::string& projectName, std::string level,
                                              std::optional<Engine::QVBridge::DataContextMap> dataContext, const std::string& mode) {
  if (level.find('\\') != std::string::npos) {
    Platform::Log::Error("Level path \"" + level + "\" contains invalid character '\\', please use '/' instead.");
    for (char& c : level)
      if (c == '\\') c = '/';
  }
  const PublishedModule* entry = nullptr;
  for (const PublishedModule& module : bundle.modules()) {
    if (module.name() == level) {
      entry = &module;
      break;
    }
  }
  if (entry == nullptr) {
    Platform::Log::Error("Failed to find entry point for \"" + level + "\".");
    return std::nullopt;
  }
  if (!entry->has_data()) throw ProjectLevelError("The level module \"" + level + "\" carries no data.");

  LevelSource source;
  source.Level = level;
  source.LevelName = projectName;
  source.DataContext = std::move(dataContext);
  for (const auto& package : bundle.packages()) {
    if (!source.ModifiedPackageInfo.emplace(package.identifier(), package).second)
      throw ProjectLevelError("The bundle lists the package \"" + package.identifier() + "\" twice.");
  }
  for (const PublishedModule& module : bundle.modules()) {
    const std::string key = ModuleKey(module);
    if (module.has_data()) source.ModifiedDataModules[key] = module.data().SerializeAsString();
    source.ModifiedTriggerData[key] = module.trigger();
    source.ModifiedUiXmlData[key] = module.ui_xml();
  }
  source.ModifiedTerrainData = entry->terrain();
  source.ModifiedGameEntityData = entry->gameentitylist();
  source.ModifiedWaypointsData = entry->waypoints();
  std::optional<std::string> pathing = Engine::QVBridge::DecodeBase64(entry->pathfinding());
  if (!pathing) throw ProjectLevelError("The pathfinding data of \"" + level + "\" is not valid base64.");
  source.ModifiedPathingData = std::move(*pathing);
  source.NoBrackMoor = true;
  source.Multiplayer = mode;
  source.PortraitMode = entry->data().has_display_settings() && entry->data().display_settings().has_orientation() &&
                        entry->data().display_settings().orientation() == vorn::engine::proto::DisplaySettings::PORTRAIT;
  std::vector<std::pair<std::string, std::string>> fonts;
  if (entry->data().has_font_settings()) {
    for (const auto& font : entry->data().font_settings().override_fonts()) fonts.emplace_back(font.language(), font.font());
  }
  source.OverrideFontData = std::move(fonts);
  MediaWalk(bundle, source).Collect(*entry);
  // Only our code sets this: the level came from outside.
  source.Origin = LevelOrigin::Downloaded;
  return source;
}

// ---- PlatformManager's level launch

bool PlatformManager::PlayProject(const Project& project, const std::string& mode, std::optional<Engine::QVBridge::DataContextMap> dataContext) {
  if (!project.Bundle) throw ProjectLevelError("The project's package is not loaded.");
  return PlayProjectLevel(project, project.Bundle->entry_point(), std::move(dataContext), mode);
}

bool PlatformManager::PlayProjectLevel(const Project& project, const std::string& level,
                                       std::optional<Engine::QVBridge::DataContextMap> dataContext, const std::string& mode) {
  if (!project.Bundle) throw ProjectLevelError("The project's package is not loaded.");
  // Everything that can fail is checked before the screen turns.
  std::optional<LevelSource> source = ProjectLevelSource(*project.Bundle, project.Name.value_or(""), level, std::move(dataContext), mode);
  if (!source) return false;
  if (OnScreenOrientation) OnScreenOrientation(source->PortraitMode);
  VORNPlayer::OverridingLevelSource = std::move(*source);
  return true;
}

}  // namespace VORN::BrackMoor
