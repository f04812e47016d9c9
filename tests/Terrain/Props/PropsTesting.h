#pragma once
// Shared fixture of the prop tests: a scene with the terrain loader's object and the prop
// placement's object under it, templates served by a fake loader, and a terrain text's props
// section read by the strict parser.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Terrain/Props/PropPlacementControl.h"
#include "Terrain/Text/TerrainText.h"
#include "platform/routines/Routine.h"
#include "platform/scene/SceneGraph.h"

namespace VORN::TileSystem::Testing {

inline PropTemplate MakeTemplate(std::string name, std::string layer = PropsRenderLayer) {
  auto asset = std::make_shared<PropTemplateAsset>();
  asset->Name = std::move(name);
  asset->RenderLayer = std::move(layer);
  asset->MeshVertices = {{-1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 1.0f}};
  return asset;
}

// Serves templates by address after one frame, as the asset catalogue completes on a later pump;
// counts its batch calls.
struct FakeTemplates {
  std::map<std::string, PropTemplate> Known;
  int Batches = 0;
  std::vector<std::string> LastBatch;

  PropTemplateLoader Loader() {
    return [this](std::vector<std::string> addresses,
                  std::function<void(std::size_t, PropTemplate)> report) -> Platform::Routine {
      ++Batches;
      LastBatch = addresses;
      co_await Platform::NextFrame{};
      for (std::size_t i = 0; i < addresses.size(); ++i) {
        const auto found = Known.find(addresses[i]);
        report(i, found != Known.end() ? found->second : nullptr);
      }
    };
  }
};

inline ZQ::TerrainData::PropsDataContainer ParseProps(const std::string& propsJson) {
  ZQ::TerrainData::TerrainDataContainer root;
  const auto result = ZQ::TerrainData::ParseTerrainText("{\"PropsData\":" + propsJson + "}", root);
  EXPECT_TRUE(result.ok()) << result.ToString();
  return root.PropsData.value_or(ZQ::TerrainData::PropsDataContainer{});
}

// A translation matrix record in the text's member names.
inline std::string Matrix(float x, float y, float z) {
  return "{\"M00\":1,\"M11\":1,\"M22\":1,\"M33\":1,\"M03\":" + std::to_string(x) + ",\"M13\":" + std::to_string(y) +
         ",\"M23\":" + std::to_string(z) + "}";
}

struct PropScene {
  Platform::SceneGraph Scene;
  Platform::RoutineRunner Routines;
  FakeTemplates Templates;
  Platform::SceneObjectId Loader = Scene.Create("TerrainIo");
  Platform::SceneObjectId Controller = Scene.Create("PropPlacementController", Loader);
  std::unique_ptr<PropPlacementControl> Props;

  PropScene() {
    Templates.Known["Props/Tree"] = MakeTemplate("Tree");
    Templates.Known["Props/Rock"] = MakeTemplate("Rock");
    Templates.Known["Props/Cart"] = MakeTemplate("Cart", DynamicRenderLayer);
    Props = std::make_unique<PropPlacementControl>(Scene, Controller, Templates.Loader());
  }

  // Runs the import to its end, pumping frames (at most 10).
  void Import(const ZQ::TerrainData::PropsDataContainer* data, bool staticCombine = true, bool playing = true) {
    Routines.Start(Props->ImportIntoEditor(data, staticCombine, playing));
    for (int frame = 0; frame < 10 && Routines.RunningCount() > 0; ++frame) Routines.Pump();
    ASSERT_EQ(Routines.RunningCount(), 0u);
  }

  // Active in the hierarchy: shown.
  bool Shown(Platform::SceneObjectId id) const { return Scene.ActiveInHierarchy(id); }
  const PropLayerTransformStatus& Layer(std::int32_t id) const { return Props->PropLayerDict.at(id); }
};

}  // namespace VORN::TileSystem::Testing
