#pragma once
// A generated lane level for measuring the simulation at scale: a copy of the bundled sample
// level with K straight lanes side by side, each walked by a wave of grunts with so much health
// that none dies (so the unit count stays constant once spawning ends), towers along every lane
// and the flagship past their ends. Used by the whole-tick benchmark and by the tests that play a
// large level (their targets link the scripting library, for the level's scripts).
//
// Layout (metres, ground plane x/z): lane k runs along +x from x = 2 to x = 142 at
// z = 8 + 12k, 3 m wide, through eight node pairs; six towers stand 6 m beside each lane (in
// range of the lanes on both sides, out of the creeps' search range); the ship waits at x = 150. Creeps spawn every 0.25 s, so 125 per
// lane are out after about 31 s and the first of them is still some 40 m from its lane's end
// 20 s later.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::Simulation::Testing {

struct LaneLevelOptions {
  std::int32_t Lanes = 8;
  std::int32_t CreepsPerLane = 125;
  bool Cannons = false;    // cannon towers, whose shells fly as missile units, in place of arrow towers
  bool Avoidance = true;   // false: the creeps ignore collision and take no part in local avoidance
};

namespace Detail {

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("LaneLevel: cannot write " + file.string());
}

inline nlohmann::ordered_json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("LaneLevel: cannot read " + file.string());
  return nlohmann::ordered_json::parse(in);
}

inline nlohmann::ordered_json Point(double x, double z) { return {{"X", x}, {"Y", 0}, {"Z", z}}; }

inline Platform::Routine CatchingLoad(Platform::Routine inner, std::exception_ptr* failure) {
  try {
    co_await inner;
  } catch (...) {
    *failure = std::current_exception();
  }
}

}  // namespace Detail

inline constexpr double LaneSpacing = 12.0;
inline constexpr double LaneStartX = 2.0;
inline constexpr double LaneEndX = 142.0;
inline constexpr double MapWidth = 156.0;

// Writes the level into `folder` (created if missing) from the sample level's folder `sample`.
inline void WriteLaneLevel(const std::filesystem::path& sample, const std::filesystem::path& folder, const LaneLevelOptions& options) {
  namespace fs = std::filesystem;
  using Json = nlohmann::ordered_json;
  if (options.Lanes < 1 || options.CreepsPerLane < 1) throw std::invalid_argument("LaneLevel: at least one lane and one creep");
  fs::create_directories(folder);
  for (const fs::directory_entry& entry : fs::directory_iterator(sample)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
  const double mapHeight = LaneSpacing * options.Lanes + 4.0;
  auto laneZ = [](std::int32_t lane) { return 8.0 + LaneSpacing * lane; };

  // Grunts that the towers cannot kill within any window worth timing (an immortal unit would
  // not be shot at all); without avoidance they also ignore collision.
  Json units = Detail::ReadJson(folder / "Unit.json");
  units["units"]["Grunt"]["components"]["health"]["maxHealth"] = 100000000;
  if (!options.Avoidance) units["units"]["CreepBase"]["components"]["unitStats"]["ignoreCollision"] = true;
  Detail::WriteText(folder / "Unit.json", units.dump(2));

  Json routes = Json::object();
  for (std::int32_t lane = 0; lane < options.Lanes; ++lane) {
    Json pairs = Json::array();
    for (int node = 0; node < 8; ++node) {
      const double x = LaneStartX + (LaneEndX - LaneStartX) * node / 7.0;
      pairs.push_back({{"LeftPoint", Detail::Point(x, laneZ(lane) + 1.5)}, {"RightPoint", Detail::Point(x, laneZ(lane) - 1.5)}});
    }
    routes["Lane" + std::to_string(lane)] = {{"PointPairs", pairs}};
  }
  Detail::WriteText(folder / "Waypoints.json", Json{{"RoutesData", routes}}.dump(2));

  Json patterns = Detail::ReadJson(folder / "SpawnPatterns.json");
  patterns["spawnPatterns"]["Flood"] = {{"interval", {{"min", 0.25}, {"max", 0.25}}}, {"dispersal", {{"min", 0.05}, {"max", 0.95}}}};
  Detail::WriteText(folder / "SpawnPatterns.json", patterns.dump(2));

  Json lanes = Json::array();
  for (std::int32_t lane = 0; lane < options.Lanes; ++lane) {
    lanes.push_back({{"name", "L" + std::to_string(lane)},
                     {"routeName", "Lane" + std::to_string(lane)},
                     {"subWaves", Json::array({{{"name", "L" + std::to_string(lane) + ".G01"},
                                                {"unitType", "Grunt"},
                                                {"patternName", "Flood"},
                                                {"count", options.CreepsPerLane},
                                                {"initialDelay", 0}}})}});
  }
  Json waves = {{"spawnWaves",
                 {{"Wave01", {{"totalGold", 48}, {"bonusGold", 10}, {"startDelay", 1}, {"callWaveCountdown", 20}, {"spawnLanes", lanes}}}}}};
  Detail::WriteText(folder / "SpawnWaves.json", waves.dump(2));

  Json entities = Json::array();
  entities.push_back({{"UnitName", "PlayerShip"},
                      {"Position", {150, 0, mapHeight / 2}},
                      {"Rotation", {0, -0.70710678, 0, 0.70710678}},
                      {"Team", "PLAYER"}});
  const char* tower = options.Cannons ? "CannonTower" : "ArrowTower";
  for (std::int32_t lane = 0; lane < options.Lanes; ++lane) {
    for (int i = 0; i < 6; ++i) {
      entities.push_back({{"UnitName", tower},
                          {"Position", {12 + 20 * i, 0, laneZ(lane) - 6}},
                          {"Rotation", {0, 0, 0, 1}},
                          {"Player", 1}});
    }
  }
  Json regions = Json::array({{{"regionName", "ShipDock"}, {"center", Detail::Point(150, mapHeight / 2)}, {"sizeX", 6}, {"sizeY", 8}},
                              {{"regionName", "NorthGate"}, {"center", Detail::Point(3, 20)}, {"sizeX", 4}, {"sizeY", 4}}});
  Detail::WriteText(folder / "GameEntityList.json", Json{{"GameEntityList", entities}, {"RegionList", regions}}.dump(2));

  Json terrain = Detail::ReadJson(folder / "Terrain.json");
  terrain["TileMapData"]["MapWidth"] = MapWidth;
  terrain["TileMapData"]["MapHeight"] = mapHeight;
  Detail::WriteText(folder / "Terrain.json", terrain.dump(2));

  // One walkable rectangle over the whole map.
  std::ostringstream graph;
  graph << "vorn-pathfinding 1\nnavmesh\ncell 0.5 0.1\nagent 2 0.25 0.9 45\ntile 32\n";
  graph << "v 0 0 0\nv 0 0 " << mapHeight << "\nv " << MapWidth << " 0 " << mapHeight << "\nv " << MapWidth << " 0 0\n";
  graph << "f 0 1 2\nf 0 2 3\nend\n";
  Detail::WriteText(folder / "Pathfinding.bytes", graph.str());
}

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
  // Writes the level to a fresh temporary folder, loads it (packages from `packages`) and removes
  // the folder again.
  LaneGame(const std::filesystem::path& sample, const std::filesystem::path& packages, const LaneLevelOptions& options) {
    namespace fs = std::filesystem;
    std::random_device random;
    const fs::path root = fs::temp_directory_path() / ("vorn_lane_" + std::to_string(random()) + std::to_string(random()));
    const fs::path folder = root / "lanes";
    try {
      WriteLaneLevel(sample, folder, options);
      m_level = LoadLevelFolder(folder, packages);
    } catch (...) {
      fs::remove_all(root);
      throw;
    }
    fs::remove_all(root);
    m_game = std::make_unique<HeadlessGame>(m_level, m_level->RandomSeed);
    m_scripts = std::make_unique<Scripting::LevelScriptHost>(*m_game);
  }
  ~LaneGame() {
    m_scripts.reset();  // before the game, as the host requires
    m_game.reset();
  }
  LaneGame(const LaneGame&) = delete;
  LaneGame& operator=(const LaneGame&) = delete;

  HeadlessGame& Game() noexcept { return *m_game; }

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
  std::unique_ptr<Scripting::LevelScriptHost> m_scripts;
};

}  // namespace VORN::Engine::Simulation::Testing
