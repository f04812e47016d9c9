#pragma once
// The generated lane level (tools/lanes/LaneLevelWriter.h, which `vorn-lanes` writes as a level
// folder) played as `vorn simulate` plays a level: both worlds, every system, the level's scripts
// and the script-built UI with the level's UI.xml documents, whose data bindings are refreshed
// after every action drain. Used by the whole-tick benchmark and by the tests that play a large
// level (their targets link the scripting library, for the level's scripts).

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/routines/Routine.h"
#include "tools/lanes/LaneLevelWriter.h"

namespace VORN::Engine::Simulation::Testing {

using Tools::LaneEndX;
using Tools::LaneLevelOptions;
using Tools::LaneSpacing;
using Tools::LaneStartX;
using Tools::MapWidth;
using Tools::WriteLaneLevel;

namespace Detail {

inline Platform::Routine CatchingLoad(Platform::Routine inner, std::exception_ptr* failure) {
  try {
    co_await inner;
  } catch (...) {
    *failure = std::current_exception();
  }
}

}  // namespace Detail

// Loads a level folder through the whole load pipeline, with registry packages from `packages`;
// raises the loader's failure.
inline std::shared_ptr<SharedData> LoadLevelFolder(const std::filesystem::path& folder, const std::filesystem::path& packages) {
  const std::string name = folder.filename().string();
  QVBridge::SharedDataLoader::Builder builder(name);
  builder.LoadFromDisk(folder.parent_path().generic_string(), std::map<std::string, std::string>{{name, folder.generic_string()}});
  builder.PackagesDiskPath = packages.generic_string();
  const std::unique_ptr<QVBridge::SharedDataLoader> loader = builder.Build();
  QVBridge::SharedDataLoader::MapData replay;
  std::exception_ptr failure;
  Platform::RoutineRunner runner;
  runner.Start(Detail::CatchingLoad(loader->Load([](float) {}, &replay), &failure));
  while (runner.RunningCount() > 0) {
    Platform::AssetCatalog::Current().Pump();
    runner.Pump();
  }
  if (failure) std::rethrow_exception(failure);
  return loader->SharedData;
}

// A generated lane level played as `vorn simulate` plays a level: both worlds, every system and
// the level's scripts, one admitted tick per Tick().
class LaneGame {
 public:
  // Writes the level folder as `vorn-lanes` does, with a copy of the packages of `packages` beside
  // it, to a fresh temporary folder, loads it and removes the folder again.
  LaneGame(const std::filesystem::path& sample, const std::filesystem::path& packages, const LaneLevelOptions& options) {
    namespace fs = std::filesystem;
    std::random_device random;
    const fs::path root = fs::temp_directory_path() / ("vorn_lane_" + std::to_string(random()) + std::to_string(random()));
    try {
      const fs::path folder = Tools::WriteLaneLevelWithPackages(sample, packages, root, "lanes", options);
      m_level = LoadLevelFolder(folder, root / "Packages");
    } catch (...) {
      fs::remove_all(root);
      throw;
    }
    fs::remove_all(root);
    m_game = std::make_unique<HeadlessGame>(m_level, m_level->RandomSeed);
    // The script-built UI a headless game gets, with the local player and the level's UI.xml
    // documents, before any script runs.
    m_ui = Ui::InGameUi::CreateStandalone();
    m_ui->SetPlayer(m_level->CurrentPlayerId);
    m_ui->SetUiXmls(m_level->UiXmls);
    m_scripts = std::make_unique<Scripting::LevelScriptHost>(*m_game, m_ui.get());
  }
  ~LaneGame() {
    m_scripts.reset();  // before the game, as the host requires, and before the UI it binds
    m_game.reset();
    m_ui.reset();
  }
  LaneGame(const LaneGame&) = delete;
  LaneGame& operator=(const LaneGame&) = delete;

  HeadlessGame& Game() noexcept { return *m_game; }
  Ui::InGameUi& ScriptUi() noexcept { return *m_ui; }

  // Steps until a tick is admitted, then lets the scripts run after it.
  void Tick() {
    while (!m_game->Step()) {
    }
    m_scripts->AfterTick();
  }
  // Plays until every wave has spawned (at most two minutes of game time), then `settle` ticks more.
  void PlayUntilSpawned(std::int32_t settle) {
    while (m_game->Spawn().Status != SpawnStatus::Finished && m_game->Input().FrameCount() < 16 * 120) Tick();
    for (std::int32_t i = 0; i < settle; ++i) Tick();
  }
  // Live units other than missiles (shells in flight come and go), or live missiles.
  std::int64_t LiveUnits(bool missiles = false) {
    auto& manager = m_game->World().SimulationWorld().EntityManager();
    std::int64_t live = 0;
    for (const auto e : m_game->Actions().GetUnitComponentGroup().ToEntityArray()) {
      const bool missile = manager.GetComponentData<Components::UnitComponent>(e).UnitType() ==
                           ::vorn::engine::proto::UnitComponent_UnitType_MISSILE;
      if (missile == missiles && manager.GetComponentData<Components::UnitStatsComponent>(e).Alive()) ++live;
    }
    return live;
  }

 private:
  std::shared_ptr<SharedData> m_level;
  std::unique_ptr<HeadlessGame> m_game;
  std::unique_ptr<Ui::InGameUi> m_ui;
  std::unique_ptr<Scripting::LevelScriptHost> m_scripts;
};

}  // namespace VORN::Engine::Simulation::Testing
