// Script lines and region outlines drawn headless with real pixels, seen from straight above: a
// line is cut out of its quad at its width with round or square caps, and a region's quad shows
// its outline and leaves its inside to the ground. The view maps world (x, z) to clip (x, y), so
// a ground point lands at pixel column (x + 1) / 2 x width and row (1 - z) / 2 x height from the top.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "Animation/Lines/LineRenderingManager.h"
#include "Animation/Regions/RegionRenderingManager.h"
#include "platform/device/Device.h"
#include "platform/host/egl/EglBackend.h"
#include "platform/host/gles/GlesRenderer.h"

namespace VORN::Engine::Presentation {
namespace {

using Platform::Host::Image;
using Platform::Host::Rgba8;

constexpr int Size = 200;
constexpr Rgba8 Grey{128, 128, 128, 255};
constexpr Rgba8 Red{255, 0, 0, 255};

Rgba8 At(const Image& image, float x, float z) {
  return image.At(static_cast<int>((x + 1.0f) / 2.0f * Size), static_cast<int>((1.0f - z) / 2.0f * Size));
}

// Straight down onto the ground: clip x = world x, clip y = world z, depth 0.
Matrix4 TopView() {
  Matrix4 m{};
  for (float& v : m.m) v = 0.0f;
  m.m[0] = 1.0f;   // column 0, row 0
  m.m[9] = 1.0f;   // column 2, row 1
  m.m[15] = 1.0f;  // column 3, row 3
  return m;
}

class LinesGles : public ::testing::Test {
 protected:
  Image Draw(const std::function<void()>& submit) {
    renderer.BeginFrame(Size, Size, {0.5f, 0.5f, 0.5f, 1.0f});
    submit();
    renderer.RenderModels(TopView());
    renderer.EndFrame();
    Image image;
    EXPECT_TRUE(renderer.ReadPixels(image));
    return image;
  }

  Platform::ScopedDeviceFacts facts{Platform::DeviceFacts{}};
  std::unique_ptr<Platform::Host::EglBackend> backend =
      Platform::Host::EglBackend::Create({Platform::Host::ScreenSize{Size, Size}, {}, std::nullopt});
  Platform::Host::GlesRenderer& renderer = backend->Gles();
  Platform::Host::FrameTime time;
};

TEST_F(LinesGles, ALineIsCutOutAtItsWidthWithItsCaps) {
  LineRenderingManager lines(renderer, &time);
  lines.Init();
  const Color red{1, 0, 0, 1};
  // 0.4 wide from x -0.6 to 0.6: round caps at z 0.4, square caps at z -0.4.
  lines.CreateLine({-0.6f, 0, 0.4f}, {0.6f, 0, 0.4f}, 0.4f, red, false, nullptr, 1.0f);
  lines.CreateLine({-0.6f, 0, -0.4f}, {0.6f, 0, -0.4f}, 0.4f, red, true, nullptr, 1.0f);
  const Image image = Draw([&] { lines.Update(); });
  for (const float z : {0.4f, -0.4f}) {
    SCOPED_TRACE(z);
    EXPECT_EQ(At(image, 0.0f, z), Red);
    EXPECT_EQ(At(image, 0.0f, z + 0.15f), Red);         // inside the width
    EXPECT_EQ(At(image, 0.0f, z + 0.3f), Grey);         // in the quad, beyond the width
    EXPECT_EQ(At(image, 0.7f, z), Red);                 // the cap past the end
    EXPECT_EQ(At(image, 0.9f, z), Grey);                // beyond the cap
  }
  // A corner past the end: inside a square cap, outside a round one.
  EXPECT_EQ(At(image, 0.77f, 0.4f + 0.17f), Grey);
  EXPECT_EQ(At(image, 0.77f, -0.4f + 0.17f), Red);
}

TEST_F(LinesGles, ARegionShowsItsOutlineOnly) {
  RegionRenderingManager regions(renderer);
  regions.Init();
  regions.AddMatrices({0, 0, 0}, {1.2f, 1, 1.2f});
  const Image image = Draw([&] { regions.Update(); });
  auto isOutline = [](Rgba8 c) { return std::abs(c.r - 242) <= 2 && std::abs(c.g - 230) <= 2 && std::abs(c.b - 140) <= 2; };
  EXPECT_TRUE(isOutline(At(image, 0.55f, 0.0f)));
  EXPECT_TRUE(isOutline(At(image, -0.55f, 0.3f)));
  EXPECT_TRUE(isOutline(At(image, 0.0f, 0.55f)));
  EXPECT_EQ(At(image, 0.0f, 0.0f), Grey);   // the inside
  EXPECT_EQ(At(image, 0.3f, -0.3f), Grey);
  EXPECT_EQ(At(image, 0.7f, 0.0f), Grey);   // outside the region
  // Cleared by a tick without regions: nothing drawn.
  regions.ClearMatrices();
  EXPECT_EQ(At(Draw([&] { regions.Update(); }), 0.55f, 0.0f), Grey);
}

}  // namespace
}  // namespace VORN::Engine::Presentation
