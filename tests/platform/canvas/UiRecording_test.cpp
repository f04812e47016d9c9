// The recording renderer keeps the UI it is asked to draw as a GL renderer would draw it.
#include <gtest/gtest.h>

#include "platform/canvas/CanvasDraw.h"
#include "platform/canvas/CanvasDrawer.h"
#include "platform/host/recording/RecordingBackend.h"

namespace VORN::Platform::Canvas {
namespace {

TEST(UiRecordingTest, BatchesAreKeptInOrderOverTheFrameAndCutToWholeTriangles) {
  Host::RecordingRenderer renderer;
  renderer.BeginFrame(100, 100, Host::Colors::Black);
  UiDrawList first;
  first.AddQuad(0, UiMaterial::Default, 0, 0, 10, 10, 0, 0, 1, 1, Host::Colors::Red);
  first.AddQuad(4, UiMaterial::Grey, 10, 0, 10, 10, 0, 0, 1, 1, Host::Colors::Green);
  UiDrawList second;
  const SdfStyle outlined{.OutlineWidth = 0.1f};
  const UiClip clip{5, 5, 20, 20};
  second.AddQuad(9, UiMaterial::SdfText, 20, 0, 10, 10, 0, 0, 1, 1, Host::Colors::Blue, outlined, clip);
  renderer.DrawUi(first.Vertices(), first.Batches());
  renderer.DrawUi(second.Vertices(), second.Batches());

  ASSERT_EQ(renderer.UiDrawCalls(), 2);
  const auto& batches = renderer.UiBatches();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].Texture, 0u);
  EXPECT_EQ(batches[1].Material, UiMaterial::Grey);
  EXPECT_EQ(batches[2].Material, UiMaterial::SdfText);
  EXPECT_EQ(batches[2].Sdf, outlined);
  EXPECT_EQ(batches[2].Clip, clip);
  // The second call's batch counts from the vertices kept before it.
  EXPECT_EQ(batches[2].FirstVertex, 12u);
  ASSERT_EQ(renderer.UiVertices().size(), 18u);
  EXPECT_EQ(renderer.UiVertices()[12].X, 20.0f);
  EXPECT_EQ(renderer.UiVertices()[12].Tint, Host::Colors::Blue);

  // Batches reaching past the vertices keep their whole triangles; past the end, nothing.
  auto range = [](std::uint32_t start, std::uint32_t count) {
    UiBatch batch;
    batch.FirstVertex = start;
    batch.VertexCount = count;
    return batch;
  };
  const UiBatch broken[] = {range(4, 100), range(6, 6), range(0xFFFFFFF0u, 0xFFu), range(0, 5)};
  renderer.DrawUi(first.Vertices(), broken);
  ASSERT_EQ(batches.size(), 6u);
  EXPECT_EQ(batches[3].VertexCount, 6u);  // vertices 4..9 of 12
  EXPECT_EQ(batches[4].VertexCount, 6u);
  EXPECT_EQ(batches[5].VertexCount, 3u);

  // A new frame starts empty.
  renderer.BeginFrame(100, 100, Host::Colors::Black);
  EXPECT_TRUE(renderer.UiBatches().empty());
  EXPECT_TRUE(renderer.UiVertices().empty());
  EXPECT_EQ(renderer.UiDrawCalls(), 0);
}

TEST(UiRecordingTest, AReverseMaskReachesTheRendererAsStencilBatches) {
  // A dark overlay with a reverse mask as its first child that cuts only the overlay's own
  // children: the overlay's image, the cut, the children, the cut given back, then a label.
  Canvas canvas;
  Node& overlay = canvas.Root().CreateChild("overlay");
  overlay.ImageComponent.emplace().Color = {0, 0, 0, 0.5f};
  Node& hole = overlay.CreateChild("hole");
  hole.Transform.SizeDelta = {30, 30};
  Mask& mask = hole.MaskComponent.emplace();
  mask.Reverse = true;
  mask.OnlyAffectChildren = true;
  mask.ShowGraphic = false;
  hole.CreateChild("shade").ImageComponent.emplace().Color = Host::Colors::Red;
  canvas.Root().CreateChild("after").ImageComponent.emplace();

  CanvasDrawer drawer(GeometryImageSink());
  UiDrawList list;
  drawer.Draw(canvas, list);
  Host::RecordingRenderer renderer;
  renderer.BeginFrame(1334, 750, Host::Colors::Black);
  renderer.DrawUi(list.Vertices(), list.Batches());
  std::vector<UiStencil> stencils;
  for (const UiBatch& batch : renderer.UiBatches()) stencils.push_back(batch.Stencil);
  EXPECT_EQ(stencils, (std::vector<UiStencil>{UiStencil::None, UiStencil::Cut, UiStencil::None, UiStencil::Uncut,
                                              UiStencil::None}));
  const UiBatch& cut = renderer.UiBatches()[1];
  EXPECT_EQ(cut.VertexCount, 6u);
  EXPECT_EQ(renderer.UiVertices()[cut.FirstVertex].X, 667 - 15);
  EXPECT_EQ(renderer.UiVertices()[cut.FirstVertex + 2].Y, 375 + 15);
}

}  // namespace
}  // namespace VORN::Platform::Canvas
