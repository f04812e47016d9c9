// The drawn regions' quads on the recording renderer: the matrix of a region, one instanced draw
// of the whole list (split at the renderer's per-draw limit), one draw per quad without
// instancing, and the list kept between ticks until the next clear.

#include <gtest/gtest.h>

#include <vector>

#include "Animation/Regions/RegionRenderingManager.h"
#include "platform/device/Device.h"
#include "platform/host/recording/RecordingBackend.h"

namespace VORN::Engine::Presentation {
namespace {

using Platform::Host::ModelDraw;
using Platform::Host::MultiplyPoint;

class RegionQuads : public ::testing::TestWithParam<bool> {
 protected:
  RegionQuads() : facts(Facts(GetParam())), manager(renderer) { manager.Init(); }
  static Platform::DeviceFacts Facts(bool instancing) {
    Platform::DeviceFacts facts;
    facts.SupportsInstancing = instancing;
    return facts;
  }
  std::vector<ModelDraw> Frame() {
    renderer.DiscardModelDraws();
    manager.Update();
    const auto queued = renderer.QueuedModelDraws();
    return {queued.begin(), queued.end()};
  }

  Platform::ScopedDeviceFacts facts;
  Platform::Host::RecordingRenderer renderer;
  RegionRenderingManager manager;
};

TEST_P(RegionQuads, AQuadCoversItsRegionJustAboveItsPosition) {
  manager.AddMatrices({30, 0, 30}, {4, 1, 6});
  const std::vector<ModelDraw> draws = Frame();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Instanced, GetParam());
  EXPECT_EQ(draws[0].Mesh, manager.QuadMesh());
  EXPECT_EQ(draws[0].Material.Shader(), RegionShader);
  EXPECT_EQ(draws[0].Material.IsKeywordEnabled("INSTANCING_ON"), GetParam());
  EXPECT_TRUE(draws[0].Properties.IsEmpty());
  const Vector3 corner = MultiplyPoint(draws[0].Matrices[0], {0.5f, 0, 0.5f});
  EXPECT_FLOAT_EQ(corner.x, 32.0f);
  EXPECT_FLOAT_EQ(corner.y, 0.2f);
  EXPECT_FLOAT_EQ(corner.z, 33.0f);
}

TEST_P(RegionQuads, TheListIsDrawnEveryFrameUntilTheNextClear) {
  for (int i = 0; i < 3; ++i) manager.AddMatrices({float(i), 0, 0}, {1, 1, 1});
  const std::size_t expected = GetParam() ? 1u : 3u;
  EXPECT_EQ(Frame().size(), expected);
  EXPECT_EQ(Frame().size(), expected);  // a frame without a tick draws the same quads
  manager.ClearMatrices();               // a tick that adds none
  EXPECT_TRUE(Frame().empty());
}

TEST_P(RegionQuads, ManyQuadsAreAllDrawn) {
  for (int i = 0; i < 250; ++i) manager.AddMatrices({float(i), 0, 0}, {1, 1, 1});
  int quads = 0;
  for (const ModelDraw& draw : Frame()) quads += draw.Instanced ? draw.InstanceCount : 1;
  EXPECT_EQ(quads, 250);
}

TEST_P(RegionQuads, NothingBeforeInit) {
  RegionRenderingManager fresh(renderer);
  fresh.AddMatrices({0, 0, 0}, {1, 1, 1});
  renderer.DiscardModelDraws();
  fresh.Update();
  EXPECT_TRUE(renderer.QueuedModelDraws().empty());
}

INSTANTIATE_TEST_SUITE_P(Instancing, RegionQuads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Instanced" : "OnePerQuad"; });

}  // namespace
}  // namespace VORN::Engine::Presentation
