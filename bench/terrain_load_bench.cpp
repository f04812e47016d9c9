// Terrain loading: the whole load of a terrain text by the terrain's owner (parse, tile sets,
// materials and textures, the tile map and its meshes, the roads, props and water, chunks and
// batching, the shadow and post-effect set-up) of the sample and of generated 64 x 64 and
// 128 x 128 levels with plateaus, cliffs, ramps and paint, against parsing the same text alone.
// The generated levels also carry a road network draped onto the tiles (a serpentine of nodes 3
// apart in rows 6 apart, with cross roads), a lake in every fourth low block and props on a grid
// over two layers, all in proportion to the area: 2,000 props on 128 x 128, 500 on 64 x 64.
// The load's time is split by stage into counters (milliseconds a load). Goal: loading linear in
// tiles: 128 x 128 within 4.4x of 64 x 64 (4x the area).
//
// The asset store resolves nothing at once, so no file reading is measured; the roads, props
// and water are built by the real builders (roads draped through the CPU ray cast over the
// tile mesh, props placed in a scene graph from templates handed over at once, water flooded
// and meshed against the tiles), with nothing drawn.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Terrain/Loader/TerrainIo.h"
#include "Terrain/Props/PropPlacementControl.h"
#include "Terrain/Roads/RoadDataText.h"
#include "Terrain/Roads/RoadGenerator.h"
#include "Terrain/Roads/RoadGround.h"
#include "Terrain/Text/TerrainText.h"
#include "Terrain/Water/TerrainGround.h"
#include "Terrain/Water/WaterManager.h"
#include "bench/RoadBenchNetworks.h"
#include "platform/log/Log.h"
#include "platform/scene/SceneGraph.h"

namespace {

using VORN::Engine::Terrain::TerrainAssetStore;
using VORN::Engine::Terrain::TerrainIo;
namespace Host = VORN::Platform::Host;
using Clock = std::chrono::steady_clock;

class NoAssets final : public TerrainAssetStore {
 public:
  template <class T>
  static VORN::Platform::Routine None(std::shared_ptr<const T>& out) {
    out = nullptr;
    co_return;
  }
  VORN::Platform::Routine LoadTileSet(std::string, std::shared_ptr<const VORN::TileSystem::TileSet>& out) override {
    return None(out);
  }
  VORN::Platform::Routine LoadText(std::string, std::shared_ptr<const std::string>& out) override { return None(out); }
  VORN::Platform::Routine LoadMaterial(std::string, std::shared_ptr<const Host::Material>& out) override { return None(out); }
  VORN::Platform::Routine LoadTexture(std::string, std::shared_ptr<const Host::Image>& out) override { return None(out); }
};

// The roads, props and water of a load, built as a game builds them, without drawing.
class BuiltStages final : public VORN::Engine::Terrain::TerrainSceneStages {
 public:
  TerrainIo* io = nullptr;
  std::size_t roadVertices = 0, propInstances = 0, waterBodies = 0;

  void ResetScene() override {
    m_props.reset();
    m_scene.reset();
    m_water.ResetManager();
    m_roads.Init();
    m_ground.reset();
  }
  void ApplyRoads(const VORN::ZQ::TerrainData::RoadDataContainer* roads) override {
    const VORN::TileSystem::TileMapMeshes* tiles = io->TileMapGenerator();
    // The ground is part of the stage: the ray cast's grid is built over the tile mesh per load.
    m_ground = std::make_unique<VORN::RoadSystem::MeshGround>(tiles->CombinedMeshInWorld());
    m_roads.Ground = m_ground->AsRaycast();
    m_roads.UnwrapAndApplyData(roads);
    roadVertices = 0;
    for (const auto& object : m_roads.m_meshContainerList) roadVertices += object.mesh ? object.mesh->Positions.size() : 0;
  }
  VORN::Platform::Routine ImportProps(const VORN::ZQ::TerrainData::PropsDataContainer* props, bool staticCombine) override {
    if (props == nullptr) co_return;
    m_scene = std::make_unique<VORN::Platform::SceneGraph>();
    const auto owner = m_scene->Create("PropPlacementController", m_scene->Create("TerrainIo"));
    m_props = std::make_unique<VORN::TileSystem::PropPlacementControl>(*m_scene, owner, Templates());
    co_await m_props->ImportIntoEditor(props, staticCombine, true);
    propInstances = m_props->PropInstances().size();
  }
  void ApplyWater(const VORN::ZQ::TerrainData::WaterDataContainer* water) override {
    m_water.ResetManager();
    if (water == nullptr) return;
    m_water.m_tilemap = &io->TileMapGenerator()->map;
    m_water.ground = VORN::WaterMesh::GroundOfTerrain(*io->TileMapGenerator(), VORN::WaterMesh::AllLayers).AsRayCast();
    m_water.UnwrapAndApplyData(water);
    waterBodies = m_water.waterList.size();
  }

 private:
  // Four templates handed over at once, every second one on the dynamic layer.
  static VORN::TileSystem::PropTemplateLoader Templates() {
    return [](std::vector<std::string> addresses, std::function<void(std::size_t, VORN::TileSystem::PropTemplate)> report) {
      for (std::size_t i = 0; i < addresses.size(); ++i) {
        auto asset = std::make_shared<VORN::TileSystem::PropTemplateAsset>();
        asset->Name = addresses[i];
        if (i % 2 == 1) asset->RenderLayer = VORN::TileSystem::DynamicRenderLayer;
        report(i, std::move(asset));
      }
      return VORN::Platform::Routine();
    };
  }

  VORN::RoadSystem::RoadGenerator m_roads;
  std::unique_ptr<VORN::RoadSystem::MeshGround> m_ground;
  std::unique_ptr<VORN::Platform::SceneGraph> m_scene;
  std::unique_ptr<VORN::TileSystem::PropPlacementControl> m_props;
  VORN::WaterMesh::WaterManager m_water;
};

nlohmann::json Vec(float x, float y, float z) { return {{"X", x}, {"Y", y}, {"Z", z}}; }

// The benchmarks' serpentine network, rows and nodes a row in proportion to the side: 200 nodes
// on 64 x 64, 820 on 128 x 128.
nlohmann::json RoadSection(int side) {
  VORN::RoadSystem::RoadGenerator builder;
  VORN::Bench::SerpentineRoads(builder, (side - 4) / 6, (side - 4) / 3);
  nlohmann::ordered_json section;
  std::string error;
  if (!VORN::RoadSystem::WriteRoadData(builder.WarpData(), section, error)) throw std::runtime_error(error);
  return nlohmann::json::parse(section.dump());
}

// A lake at level 0.5 in every fourth low 8 x 8 block (low blocks lie where the block column and
// row add up to an even number).
nlohmann::json WaterSection(int side) {
  nlohmann::json levels = nlohmann::json::array(), picks = nlohmann::json::array();
  for (int blockCol = 0; blockCol < side / 8; blockCol += 2) {
    for (int blockRow = 0; blockRow < side / 8; blockRow += 2) {
      if ((blockCol / 2 + blockRow / 2) % 2 != 0) continue;
      levels.push_back(0.5f);
      picks.push_back({{"X", blockCol * 8 + 4}, {"Y", blockRow * 8 + 4}});
    }
  }
  return {{"WaterLevels", levels}, {"PickLocation", picks}};
}

// side * side / 8.192 props (2,000 on 128 x 128) on a grid, over four templates and two layers,
// every twentieth tagged.
nlohmann::json PropsSection(int side) {
  const int count = side * side * 2000 / (128 * 128);
  nlohmann::json ids = nlohmann::json::array(), matrices = nlohmann::json::array(), layers = nlohmann::json::array(),
                 tags = nlohmann::json::array();
  const int perRow = side * 45 / 128;
  for (int i = 0; i < count; ++i) {
    ids.push_back(i % 4);
    const float x = 1.0f + static_cast<float>(i % perRow) * (static_cast<float>(side - 2) / static_cast<float>(perRow));
    const float z = 1.0f + static_cast<float>(i / perRow) * (static_cast<float>(side - 2) / static_cast<float>(perRow));
    matrices.push_back({{"M00", 1}, {"M11", 1}, {"M22", 1}, {"M33", 1}, {"M03", x}, {"M23", z}});
    layers.push_back(i % 2);
    tags.push_back(i % 20 == 0 ? "prop" + std::to_string(i) : std::string());
  }
  return {{"PrefabsPath", {"Props/Rock", "Props/Tree", "Props/House", "Props/Fence"}},
          {"PrefabIds", ids},
          {"MatrixData", matrices},
          {"LayerSettings", {{"L1", {{"name", "Trees"}, {"display", true}}}}},
          {"PropLayers", layers},
          {"PropTags", tags}};
}

// Plateaus one step up in a checkerboard of 8 x 8 point blocks, every fourth point of a
// plateau's rim a ramp, the layers painted in stripes, five S-shaped profile curves.
std::string GeneratedText(int side) {
  nlohmann::json points = nlohmann::json::array();
  for (int col = 0; col < side; ++col) {
    for (int row = 0; row < side; ++row) {
      const bool raised = ((col / 8) + (row / 8)) % 2 == 1;
      points.push_back({{"Position", Vec(static_cast<float>(col), raised ? 1.0f : 0.0f, static_cast<float>(row))},
                        {"IsRamp", raised && (col % 8 == 0 || row % 8 == 0) && (col + row) % 4 == 0},
                        {"TileSetId", 0},
                        {"TextureValue", {1, (col / 5) % 2, (row / 7) % 2, 0}},
                        {"TextureVariation", {0, col % 4, row % 4, 0}}});
    }
  }
  nlohmann::json start = {{"LocalPosition", Vec(0, 0, 0)},
                          {"LocalRotation", {{"X", 0}, {"Y", 0}, {"Z", 0}, {"W", 1}}},
                          {"LocalScale", Vec(1, 1, 1)},
                          {"PrecedingControlPointLocalPosition", Vec(-0.5f, 0, 0)},
                          {"FollowingControlPointLocalPosition", Vec(0.5f, 0, 0)}};
  nlohmann::json end = start;
  end["LocalPosition"] = Vec(1, 0, 1);
  end["PrecedingControlPointLocalPosition"] = Vec(0, 0, -0.5f);
  end["FollowingControlPointLocalPosition"] = Vec(0, 0, 0.5f);
  const nlohmann::json curve = {{"EndPoints", {start, end}}};
  nlohmann::json text = {{"TileMapData",
                                {{"MapWidth", side},
                                 {"MapHeight", side},
                                 {"TileSize", 1},
                                 {"MapYScale", 1},
                                 {"SubdivLevel", 3},
                                 {"SpListData", {curve, curve, curve, curve, curve}},
                                 {"CtrlPtsData", points}}},
                               {"TileSetSetting", {{"TileSetPaths", {"TileSets/Generated"}}}}};
  text["RoadData"] = RoadSection(side);
  text["WaterData"] = WaterSection(side);
  text["PropsData"] = PropsSection(side);
  return text.dump();
}

std::string SampleText() {
  std::ifstream in(VORN_SAMPLE_TERRAIN, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// 0: the sample; else a generated level of that many control points a side.
std::string TextFor(std::int64_t arg) { return arg == 0 ? SampleText() : GeneratedText(static_cast<int>(arg)); }

// The stage a timing line ends.
const char* StageEndedBy(const std::string& line) {
  static const std::map<std::string, const char*> stages = {
      {"After parse terrain json", "parse_ms"},  {"Finished loading tile set.", "tilesets_ms"},
      {"Finished loading mat", "materials_ms"},  {"Finish import tiles", "tiles_ms"},
      {"Applied road data", "roads_ms"},         {" Imported props", "props_ms"},
      {"Imported water", "water_ms"},            {"Batching something", "batching_ms"},
      {"Finished terrain loading.", "shadow_post_ms"}};
  const auto found = stages.find(line);
  return found != stages.end() ? found->second : nullptr;
}

void BM_LoadTerrain(benchmark::State& state) {
  const std::string text = TextFor(state.range(0));
  NoAssets assets;
  BuiltStages stages;
  std::map<std::string, double> stageSeconds;
  Clock::time_point mark;
  std::size_t vertices = 0;
  for (auto _ : state) {
    TerrainIo io(assets, &stages);
    stages.io = &io;
    io.OnTimingLine = [&](const std::string& line) {
      const Clock::time_point now = Clock::now();
      if (const char* stage = StageEndedBy(line)) stageSeconds[stage] += std::chrono::duration<double>(now - mark).count();
      if (line == "Before parse terrain json" || StageEndedBy(line) != nullptr) mark = Clock::now();
    };
    try {
      io.LoadFileFromJsonSync(text, true);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    vertices = io.TileMapGenerator()->combinedMesh.Positions.size();
    benchmark::DoNotOptimize(io.TileMapGenerator()->combinedMesh.Indices.data());
  }
  for (const auto& [stage, seconds] : stageSeconds)
    state.counters[stage] = benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["road_vertices"] = static_cast<double>(stages.roadVertices);
  state.counters["props"] = static_cast<double>(stages.propInstances);
  state.counters["water_bodies"] = static_cast<double>(stages.waterBodies);
  state.counters["text_kb"] = static_cast<double>(text.size()) / 1024.0;
}
BENCHMARK(BM_LoadTerrain)->Arg(0)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// The baseline: the same text parsed into the terrain records, nothing built.
void BM_ParseTerrainTextOnly(benchmark::State& state) {
  const std::string text = TextFor(state.range(0));
  for (auto _ : state) {
    VORN::ZQ::TerrainData::TerrainDataContainer root;
    const auto result = VORN::ZQ::TerrainData::ParseTerrainText(text, root);
    if (!result.ok()) {
      state.SkipWithError(result.ToString().c_str());
      return;
    }
    benchmark::DoNotOptimize(root.TileMapData->CtrlPtsData.data());
  }
}
BENCHMARK(BM_ParseTerrainTextOnly)->Arg(0)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  VORN::Platform::Log::SetEnabled(false);  // the loader's timing and warning lines
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
