// Terrain loading: the whole load of a terrain text by the terrain's owner (parse, tile sets,
// materials and textures, the tile map and its meshes, the other builders' stages, chunks and
// batching, the shadow and post-effect set-up) of the sample and of generated 64 x 64 and
// 128 x 128 levels with plateaus, cliffs, ramps and paint, against parsing the same text alone.
// The load's time is split by stage into counters (milliseconds a load). Goal: loading linear in
// tiles: 128 x 128 within 4.4x of 64 x 64 (4x the area).
//
// The asset store resolves nothing at once, so no file reading is measured; the other builders'
// stages (roads, water, props) are the loader's do-nothing defaults here.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "Terrain/Loader/TerrainIo.h"
#include "Terrain/Text/TerrainText.h"
#include "platform/log/Log.h"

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

nlohmann::json Vec(float x, float y, float z) { return {{"X", x}, {"Y", y}, {"Z", z}}; }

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
  const nlohmann::json text = {{"TileMapData",
                                {{"MapWidth", side},
                                 {"MapHeight", side},
                                 {"TileSize", 1},
                                 {"MapYScale", 1},
                                 {"SubdivLevel", 3},
                                 {"SpListData", {curve, curve, curve, curve, curve}},
                                 {"CtrlPtsData", points}}},
                               {"TileSetSetting", {{"TileSetPaths", {"TileSets/Generated"}}}}};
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
      {"Imported water", "roads_props_water_ms"}, {"Batching something", "batching_ms"},
      {"Finished terrain loading.", "shadow_post_ms"}};
  const auto found = stages.find(line);
  return found != stages.end() ? found->second : nullptr;
}

void BM_LoadTerrain(benchmark::State& state) {
  const std::string text = TextFor(state.range(0));
  NoAssets assets;
  std::map<std::string, double> stageSeconds;
  Clock::time_point mark;
  std::size_t vertices = 0;
  for (auto _ : state) {
    TerrainIo io(assets);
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
