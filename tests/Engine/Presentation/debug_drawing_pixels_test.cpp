// Circles of the debug drawer under a fixed camera, drawn headless through EGL on Mesa, written
// as PNG, decoded again and checked where the camera math projects them (within 1 px), never
// against a whole stored image. The picture is also left at VORN_DEMO_PNG to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "Engine/Presentation/Textures/TextureUpload.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/egl/EglBackend.h"

namespace VORN::Engine::Presentation {
namespace {

using Platform::Host::Camera;
using Platform::Host::Color;

struct Circle {
  Vector3 center;
  float radius;
  Color color;
  std::uint8_t rgb[3];
};

const Circle Circles[] = {
    {{14, 0, 8}, 2.0f, {1, 0, 0, 1}, {255, 0, 0}},
    {{24, 0, 12}, 3.0f, {0, 1, 0, 1}, {0, 255, 0}},
    {{32, 0, 16}, 2.5f, {0, 0, 1, 1}, {0, 0, 255}},
    {{20, 0, 18}, 1.5f, {1, 1, 1, 1}, {255, 255, 255}},
};

class CircleScene final : public Platform::Host::FrameHandler {
 public:
  DebugDrawer drawer;
  const Platform::Host::FrameTime* time = nullptr;
  CircleScene() { drawer.Awake(); }
  void OnUpdate() override {
    // The markers point along +x, so the -x half of each circle stays empty inside.
    for (const Circle& c : Circles) DebugDrawer::DrawCircleWireFrameOneFrame(c.center, {1, 0, 0}, c.radius, c.color);
    drawer.Update(time->DeltaTime, false);
  }
  void OnPostRender(Platform::Host::ImmediateLines& lines) override { drawer.OnPostRender(lines); }
};

// Whether a pixel within 1 px of (x, y) (screen point, from the bottom) has the colour.
bool ColourNear(const QVBridge::Texture2D& image, float x, float y, const std::uint8_t rgb[3]) {
  const int cx = static_cast<int>(std::floor(x));
  const int cy = static_cast<int>(std::floor(y));
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int px = cx + dx;
      const int row = image.Height - 1 - (cy + dy);  // image rows run from the top
      if (px < 0 || row < 0 || px >= image.Width || row >= image.Height) continue;
      const std::uint8_t* p = &image.Pixels[(static_cast<std::size_t>(row) * image.Width + px) * 4];
      if (p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]) return true;
    }
  }
  return false;
}

TEST(DebugDrawingPixelsTest, CirclesUnderAFixedCameraLandWhereTheCameraMathProjectsThem) {
  auto backend = Platform::Host::EglBackend::Create({Platform::Host::ScreenSize{480, 270}, {}, std::nullopt});
  Platform::Host::FakeClock clock;
  CircleScene scene;
  Platform::Host::FrameLoop loop(*backend, clock, scene);
  scene.time = &loop.Time();
  loop.SetClearColor({0.1f, 0.1f, 0.1f, 1.0f});
  // The sample level's camera settings: focal point (24, 12), pitch 55, pan area 48 wide.
  Camera lens;
  lens.PixelWidth = 480;
  lens.PixelHeight = 270;
  loop.MainCamera() = Platform::Host::MakeFixedCamera({24.0f, 12.0f, 55.0f, 48.0f, 0.0f}, lens);

  std::string png;
  loop.RunFrame();
  clock.Advance(1.0 / 60.0);
  loop.RequestCapture([&png](const Platform::Host::Image& frame) { png = Platform::Host::EncodePng(View(frame)); });
  loop.RunFrame();
  ASSERT_FALSE(png.empty());
  {
    std::ofstream out(VORN_DEMO_PNG, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
  }

  const std::shared_ptr<QVBridge::Texture2D> image = QVBridge::DecodeImage(png);
  ASSERT_EQ(image->Width, 480);
  ASSERT_EQ(image->Height, 270);
  const std::uint8_t clear[3] = {26, 26, 26};
  for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {479.0f, 0.0f}, {0.0f, 269.0f}, {479.0f, 269.0f}}) {
    EXPECT_TRUE(ColourNear(*image, x, y, clear)) << x << "," << y;
  }
  const Camera& camera = loop.MainCamera();
  for (const Circle& c : Circles) {
    // The rim at headings 0, 90, 180 and 270 degrees: vertices of the 40-segment outline.
    const Vector3 rim[] = {{0, 0, c.radius}, {c.radius, 0, 0}, {0, 0, -c.radius}, {-c.radius, 0, 0}};
    for (const Vector3& offset : rim) {
      const Vector3 screen = camera.WorldToScreenPoint(c.center + offset);
      EXPECT_TRUE(ColourNear(*image, screen.x, screen.y, c.rgb))
          << "circle at " << c.center.x << "," << c.center.z << " rim offset " << offset.x << "," << offset.z
          << " projects to " << screen.x << "," << screen.y;
    }
    // Inside, away from the markers, the ground stays clear.
    const Vector3 inside = camera.WorldToScreenPoint(c.center + Vector3{-0.5f * c.radius, 0, 0});
    EXPECT_TRUE(ColourNear(*image, inside.x, inside.y, clear)) << c.center.x;
    EXPECT_FALSE(ColourNear(*image, inside.x, inside.y, c.rgb)) << c.center.x;
  }
}

class SpriteScene final : public Platform::Host::FrameHandler {
 public:
  Platform::Host::TextureId texture = 0;
  void OnGui(Platform::Host::Renderer& renderer) override {
    renderer.DrawScreenQuad(texture, {8, 8, 32, 32}, Platform::Host::Colors::White);
  }
};

TEST(DebugDrawingPixelsTest, ADecodedImageIsDrawnAsATextureTheRightWayUp) {
  // A 4x4 image, red above blue, through the PNG encoder and the loader's decoder.
  Platform::Host::Image source{4, 4, {}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t top = y < 2 ? 255 : 0;
      source.Pixels.insert(source.Pixels.end(), {top, 0, static_cast<std::uint8_t>(255 - top), 255});
    }
  }
  const std::shared_ptr<QVBridge::Texture2D> decoded = QVBridge::DecodeImage(Platform::Host::EncodePng(View(source)));
  auto sprite = QVBridge::ConvertCustomImageToSprite(decoded);  // trilinear: drawn bilinear
  auto backend = Platform::Host::EglBackend::Create({Platform::Host::ScreenSize{64, 64}, {}, std::nullopt});
  SpriteScene scene;
  scene.texture = UploadTexture(backend->GetRenderer(), *sprite->Texture);
  ASSERT_NE(scene.texture, 0u);
  Platform::Host::FakeClock clock;
  Platform::Host::FrameLoop loop(*backend, clock, scene);
  Platform::Host::Image frame;
  loop.RequestCapture([&frame](const Platform::Host::Image& captured) { frame = captured; });
  loop.RunFrame();
  EXPECT_EQ(frame.AtScreen(24, 36), (Platform::Host::Rgba8{255, 0, 0, 255}));  // upper part of the quad
  EXPECT_EQ(frame.AtScreen(24, 12), (Platform::Host::Rgba8{0, 0, 255, 255}));  // lower part
  EXPECT_EQ(frame.AtScreen(60, 60), (Platform::Host::Rgba8{0, 0, 0, 255}));
  QVBridge::Texture2D empty;
  EXPECT_EQ(UploadTexture(backend->GetRenderer(), empty), 0u);
}

}  // namespace
}  // namespace VORN::Engine::Presentation
