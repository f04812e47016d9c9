// Prop placement from arbitrary terrain text: whatever the props section holds (indices off their
// lists, short lists, huge or non-finite numbers, odd layer keys), the placement logs and skips
// what is bad, and then loading, unloading and toggling every layer leaves a tag table whose every
// entry names a living prop.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Terrain/Props/PropPlacementControl.h"
#include "Terrain/Text/TerrainText.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"
#include "platform/scene/SceneGraph.h"

namespace {

namespace TS = VORN::TileSystem;

// Every address but the empty one has a template; every second one is dynamic.
TS::PropTemplateLoader Templates() {
  return [](std::vector<std::string> addresses, std::function<void(std::size_t, TS::PropTemplate)> report) {
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      auto asset = std::make_shared<TS::PropTemplateAsset>();
      asset->Name = addresses[i];
      if (i % 2 == 1) asset->RenderLayer = TS::DynamicRenderLayer;
      report(i, asset);
    }
    return VORN::Platform::Routine();
  };
}

void CheckTags(const TS::PropPlacementControl& props, const VORN::Platform::SceneGraph& scene) {
  for (const auto& [tag, entry] : props.GetPropTagInstanceDic())
    if (!scene.IsAlive(entry.Instance) || tag.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silenced = (VORN::Platform::Log::SetEnabled(false), true);
  (void)silenced;
  namespace TD = VORN::ZQ::TerrainData;
  TD::TerrainDataContainer root;
  if (!TD::ParseTerrainText(std::string_view(reinterpret_cast<const char*>(data), size), root).ok() || !root.PropsData)
    return 0;
  VORN::Platform::SceneGraph scene;
  const auto owner = scene.Create("PropPlacementController", scene.Create("TerrainIo"));
  TS::PropPlacementControl props(scene, owner, Templates());
  VORN::Platform::RoutineRunner routines;
  routines.Start(props.ImportIntoEditor(&*root.PropsData, size % 2 == 0, true));
  routines.Pump();
  if (routines.RunningCount() != 0) __builtin_trap();
  CheckTags(props, scene);
  std::vector<std::string> names;
  for (const auto& [id, layer] : props.PropLayerDict) names.push_back(layer.LayerName);
  for (const std::string& name : names) {
    props.UnloadPropLayer(name);
    CheckTags(props, scene);
    props.LoadPropLayer(name, true, true);
    props.TogglePropLayer(name, false);
    scene.EndFrame();
    CheckTags(props, scene);
  }
  (void)props.GetPropsFromChunkData({-1e30f, -1e30f}, {2e30f, 2e30f});
  return 0;
}
