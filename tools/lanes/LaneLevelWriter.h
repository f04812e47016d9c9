#pragma once
// The generated lane level for measuring the game at scale: a copy of the bundled sample level
// with K straight lanes side by side, each walked by a wave of grunts with so much health that
// none dies (so the unit count stays constant once spawning ends), towers along every lane and
// the flagship past their ends. `vorn-lanes` writes it as a level folder that `vorn simulate` and
// `vorn play` load; the whole-tick benchmark and the tests that play a large level write and play
// the same folder.
//
// Layout (metres, ground plane x/z): lane k runs along +x from x = 2 to x = 142 at z = 8 + 12k,
// 3 m wide, through eight node pairs; six towers stand 6 m beside each lane (in range of the lanes
// on both sides, out of the creeps' search range); the ship waits at x = 150. Creeps spawn every
// 0.25 s, so 125 per lane are out after about 31 s and the first of them is still some 40 m from
// its lane's end 20 s later. The tile map is flat ground of 156 x (12K + 4) control points with
// the border ring a map without point data gets; the sample's roads and props are left out.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace VORN::Tools {

struct LaneLevelOptions {
  std::int32_t Lanes = 8;
  std::int32_t CreepsPerLane = 125;
  bool Cannons = false;    // cannon towers, whose shells fly as missile units, in place of arrow towers
  bool Avoidance = true;   // false: the creeps ignore collision and take no part in local avoidance
};

inline constexpr std::int32_t LaneSpacing = 12;
inline constexpr double LaneStartX = 2.0;
inline constexpr double LaneEndX = 142.0;
inline constexpr std::int32_t MapWidth = 156;

// The map's extent along z for `lanes` lanes (control points, one metre apart).
inline constexpr std::int32_t LaneMapHeight(std::int32_t lanes) { return LaneSpacing * lanes + 4; }

namespace LaneLevelDetail {

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("lane level: cannot write " + file.string());
}

inline nlohmann::ordered_json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("lane level: cannot read " + file.string());
  try {
    return nlohmann::ordered_json::parse(in);
  } catch (const nlohmann::json::exception& error) {
    throw std::runtime_error("lane level: " + file.string() + " is no JSON: " + error.what());
  }
}

inline nlohmann::ordered_json Point(double x, double z) { return {{"X", x}, {"Y", 0}, {"Z", z}}; }

}  // namespace LaneLevelDetail

// Writes the level into `folder` (created if missing) from the sample level's folder `sample`.
inline void WriteLaneLevel(const std::filesystem::path& sample, const std::filesystem::path& folder, const LaneLevelOptions& options) {
  namespace fs = std::filesystem;
  using Json = nlohmann::ordered_json;
  namespace Detail = LaneLevelDetail;
  if (options.Lanes < 1 || options.CreepsPerLane < 1) throw std::invalid_argument("lane level: at least one lane and one creep");
  if (options.Lanes > 1000 || options.CreepsPerLane > 100000) throw std::invalid_argument("lane level: at most 1000 lanes of 100000 creeps");
  if (!fs::is_directory(sample)) throw std::invalid_argument("lane level: " + sample.string() + " is not a level folder");
  fs::create_directories(folder);
  for (const fs::directory_entry& entry : fs::directory_iterator(sample)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
  const std::int32_t mapHeight = LaneMapHeight(options.Lanes);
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
                      {"Position", {150, 0, mapHeight / 2.0}},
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
  Json regions = Json::array({{{"regionName", "ShipDock"}, {"center", Detail::Point(150, mapHeight / 2.0)}, {"sizeX", 6}, {"sizeY", 8}},
                              {{"regionName", "NorthGate"}, {"center", Detail::Point(3, 20)}, {"sizeX", 4}, {"sizeY", 4}}});
  Detail::WriteText(folder / "GameEntityList.json", Json{{"GameEntityList", entities}, {"RegionList", regions}}.dump(2));

  // The sample's look (tile set, textures, water) on a flat map of the lanes' size: without point
  // data every control point is ground, the outer ring border. The sample's roads and props lie
  // across its own 49 x 25 map and are left out.
  Json terrain = Detail::ReadJson(folder / "Terrain.json");
  Json& tileMap = terrain["TileMapData"];
  tileMap["MapWidth"] = MapWidth;
  tileMap["MapHeight"] = mapHeight;
  tileMap["CtrlPtsData"] = Json::array();
  tileMap["ClampTileId"] = Json::array();
  tileMap["SpecialTileVariations"] = Json::array();
  terrain.erase("RoadData");
  terrain.erase("PropsData");
  Detail::WriteText(folder / "Terrain.json", terrain.dump(2));

  // One walkable rectangle over the whole map.
  std::ostringstream graph;
  graph << "vorn-pathfinding 1\nnavmesh\ncell 0.5 0.1\nagent 2 0.25 0.9 45\ntile 32\n";
  graph << "v 0 0 0\nv 0 0 " << mapHeight << "\nv " << MapWidth << " 0 " << mapHeight << "\nv " << MapWidth << " 0 0\n";
  graph << "f 0 1 2\nf 0 2 3\nend\n";
  Detail::WriteText(folder / "Pathfinding.bytes", graph.str());
}

// Writes the level as `levels/<name>` with its registry packages beside it in `levels/Packages`
// (copied from `packages`), so that the level folder plays on its own: `vorn simulate` and
// `vorn play` find the packages of a level in its levels folder's "Packages". Returns the level
// folder.
inline std::filesystem::path WriteLaneLevelWithPackages(const std::filesystem::path& sample, const std::filesystem::path& packages,
                                                        const std::filesystem::path& levels, const std::string& name,
                                                        const LaneLevelOptions& options) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(packages)) throw std::invalid_argument("lane level: " + packages.string() + " is not a packages folder");
  const fs::path folder = levels / name;
  WriteLaneLevel(sample, folder, options);
  fs::create_directories(levels / "Packages");
  fs::copy(packages, levels / "Packages", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return folder;
}

}  // namespace VORN::Tools
