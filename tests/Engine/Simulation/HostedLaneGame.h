#pragma once
// The generated lane level played by the level host exactly as `vorn simulate` plays a level
// folder: the folder `vorn-lanes` writes, loaded whole (its tile map, weather and props included)
// and stepped headless with every wave called at once. For the programs that link the host.

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "Engine/Host/LevelSource.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "platform/assets/AssetCatalog.h"
#include "tools/lanes/LaneLevelWriter.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::Simulation::Testing {

using Tools::LaneLevelOptions;

class HostedLaneGame {
 public:
  // Writes the level folder with a copy of the packages of `packages` beside it to a fresh
  // temporary folder, which lives as long as the game.
  HostedLaneGame(const std::filesystem::path& sample, const std::filesystem::path& packages, const Tools::LaneLevelOptions& options) {
    namespace fs = std::filesystem;
    using QVBridge::VORNPlayer;
    std::random_device random;
    m_root = fs::temp_directory_path() / ("vorn_hosted_lane_" + std::to_string(random()) + std::to_string(random()));
    try {
      const fs::path folder = Tools::WriteLaneLevelWithPackages(sample, packages, m_root, "lanes", options);
      VORNPlayer::OverridingLevelSource =
          QVBridge::StandAloneSource(folder, (m_root / "Packages").generic_string(), QVBridge::LevelOrigin::Bundled);
      m_host.WriteLoadingTimeFile = false;
      m_host.RandomSeed = 0;
      m_host.CallWaves = true;
      m_host.Start();
      while (!m_host.IsRunning() && !m_host.LoadFailed() && m_host.IsLoading()) {
        Platform::AssetCatalog::Current().Pump();
        m_host.PumpRoutines();
      }
      if (!m_host.IsRunning()) throw std::runtime_error("the lane level did not load: " + m_host.LoadError);
    } catch (...) {
      Clear();
      throw;
    }
  }
  ~HostedLaneGame() { Clear(); }
  HostedLaneGame(const HostedLaneGame&) = delete;
  HostedLaneGame& operator=(const HostedLaneGame&) = delete;

  HeadlessGame& Game() noexcept { return *m_host.Game(); }

  // Steps the host until a tick is admitted, as `vorn simulate` does.
  void Tick() {
    while (!m_host.StepHeadless()) {
    }
  }
  // Plays until every wave has spawned (at most two minutes of game time), then `settle` ticks more.
  void PlayUntilSpawned(std::int32_t settle) {
    while (Game().Spawn().Status != SpawnStatus::Finished && Game().Input().FrameCount() < 16 * 120) Tick();
    for (std::int32_t i = 0; i < settle; ++i) Tick();
  }
  // Live units other than missiles (shells in flight come and go), or live missiles.
  std::int64_t LiveUnits(bool missiles = false) {
    auto& manager = Game().World().SimulationWorld().EntityManager();
    std::int64_t live = 0;
    for (const auto e : Game().Actions().GetUnitComponentGroup().ToEntityArray()) {
      const bool missile = manager.GetComponentData<Components::UnitComponent>(e).UnitType() ==
                           ::vorn::engine::proto::UnitComponent_UnitType_MISSILE;
      if (missile == missiles && manager.GetComponentData<Components::UnitStatsComponent>(e).Alive()) ++live;
    }
    return live;
  }

 private:
  void Clear() {
    QVBridge::VORNPlayer::OverridingLevelSource.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

  std::filesystem::path m_root;
  QVBridge::VORNPlayer m_host;
};

}  // namespace VORN::Engine::Simulation::Testing
