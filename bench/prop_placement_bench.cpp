// Placing a level's props from its terrain text (parse, templates, items, instances in their layer
// groups and the tag table) at 2,000 and 8,000 props over four layers, against parsing the same
// text alone in the same run. Placement should grow linearly with the props: 4x the props within
// 4.4x the time.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Terrain/Props/PropPlacementControl.h"
#include "Terrain/Text/TerrainText.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"
#include "platform/scene/SceneGraph.h"

namespace {

namespace TS = VORN::TileSystem;
namespace TD = VORN::ZQ::TerrainData;

// Props on a grid, every tenth tagged, spread over four shown layers and eight templates.
std::string PropsText(int count) {
  std::string ids, matrices, layers, tags;
  for (int i = 0; i < count; ++i) {
    const char* sep = i == 0 ? "" : ",";
    ids += sep + std::to_string(i % 8);
    matrices += std::string(sep) + "{\"M00\":1,\"M11\":1,\"M22\":1,\"M33\":1,\"M03\":" + std::to_string(i % 128) +
                ",\"M23\":" + std::to_string(i / 128) + "}";
    layers += sep + std::to_string(i % 4);
    tags += std::string(sep) + "\"" + (i % 10 == 0 ? "prop" + std::to_string(i) : std::string()) + "\"";
  }
  std::string paths;
  for (int t = 0; t < 8; ++t) paths += std::string(t == 0 ? "" : ",") + "\"Props/P" + std::to_string(t) + "\"";
  return "{\"PropsData\":{\"PrefabsPath\":[" + paths + "],\"PrefabIds\":[" + ids + "],\"MatrixData\":[" + matrices +
         "],\"LayerSettings\":{\"L1\":{\"name\":\"A\",\"display\":true},\"L2\":{\"name\":\"B\",\"display\":true},"
         "\"L3\":{\"name\":\"C\",\"display\":true}},\"PropLayers\":[" + layers + "],\"PropTags\":[" + tags + "]}}";
}

TS::PropTemplateLoader Templates() {
  auto asset = std::make_shared<TS::PropTemplateAsset>();
  asset->Name = "P";
  asset->MeshVertices.assign(24, {1.0f, 0.0f, 1.0f});
  return [asset](std::vector<std::string> addresses, std::function<void(std::size_t, TS::PropTemplate)> report) {
    for (std::size_t i = 0; i < addresses.size(); ++i) report(i, asset);
    return VORN::Platform::Routine();
  };
}

void BM_ParseTerrainTextAlone(benchmark::State& state) {
  const std::string text = PropsText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TD::TerrainDataContainer root;
    benchmark::DoNotOptimize(TD::ParseTerrainText(text, root).ok());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ParseAndPlaceProps(benchmark::State& state) {
  VORN::Platform::Log::SetEnabled(false);
  const std::string text = PropsText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TD::TerrainDataContainer root;
    TD::ParseTerrainText(text, root);
    VORN::Platform::SceneGraph scene;
    const auto owner = scene.Create("PropPlacementController", scene.Create("TerrainIo"));
    TS::PropPlacementControl props(scene, owner, Templates());
    VORN::Platform::RoutineRunner routines;
    routines.Start(props.ImportIntoEditor(&*root.PropsData, true, true));
    routines.Pump();
    benchmark::DoNotOptimize(props.GetPropTagInstanceDic().size());
  }
  VORN::Platform::Log::SetEnabled(true);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ParseTerrainTextAlone)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndPlaceProps)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
