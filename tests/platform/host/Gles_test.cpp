// Real pixels from the headless GL backend (EGL surfaceless on Mesa): where things land, which
// way up images are, and what the frame loop captures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/host/FrameLoop.h"
#include "platform/host/HostError.h"
#include "platform/host/egl/EglBackend.h"
#include "platform/host/gles/GlesRenderer.h"

namespace VORN::Platform::Host {
namespace {

bool Near(Rgba8 pixel, Rgba8 expected, int tolerance = 2) {
  return std::abs(pixel.r - expected.r) <= tolerance && std::abs(pixel.g - expected.g) <= tolerance &&
         std::abs(pixel.b - expected.b) <= tolerance && std::abs(pixel.a - expected.a) <= tolerance;
}

class QuadScene final : public FrameHandler {
 public:
  TextureId texture = 0;
  void OnGui(Renderer& renderer) override {
    renderer.DrawScreenQuad(0, {10, 10, 20, 30}, Colors::Blue);        // lower left, untextured
    renderer.DrawScreenQuad(texture, {100, 50, 40, 40}, Colors::White);  // upper right, textured
  }
};

TEST(GlesBackendTest, QuadsLandAtTheirScreenPixelsAndImagesKeepTheirTopUp) {
  auto backend = EglBackend::Create({ScreenSize{160, 100}, {}, std::nullopt});
  EXPECT_FALSE(backend->RendererName().empty());
  // A 2x2 image: top row red, bottom row green.
  Image image{2, 2, {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}};
  QuadScene scene;
  scene.texture = backend->GetRenderer().CreateTexture(View(image), TextureFilter::Point);
  ASSERT_NE(scene.texture, 0u);
  FakeClock clock;
  FrameLoop loop(*backend, clock, scene);
  loop.SetClearColor({0.5f, 0.5f, 0.5f, 1.0f});
  Image captured;
  loop.RequestCapture([&captured](const Image& frame) { captured = frame; });
  loop.RunFrame();
  ASSERT_EQ(captured.Width, 160);
  ASSERT_EQ(captured.Height, 100);
  const Rgba8 grey{128, 128, 128, 255};
  EXPECT_TRUE(Near(captured.AtScreen(0, 0), grey));
  EXPECT_TRUE(Near(captured.AtScreen(159, 99), grey));
  // The blue quad covers x 10..29 and y 10..39 counted from the bottom.
  EXPECT_TRUE(Near(captured.AtScreen(10, 10), {0, 0, 255, 255}));
  EXPECT_TRUE(Near(captured.AtScreen(29, 39), {0, 0, 255, 255}));
  EXPECT_TRUE(Near(captured.AtScreen(30, 40), grey));
  EXPECT_TRUE(Near(captured.AtScreen(9, 9), grey));
  // The image's top row is the quad's upper half.
  EXPECT_TRUE(Near(captured.AtScreen(120, 80), {255, 0, 0, 255}));
  EXPECT_TRUE(Near(captured.AtScreen(120, 60), {0, 255, 0, 255}));

  // Oversized and empty images are refused; a destroyed texture draws nothing.
  Renderer& renderer = backend->GetRenderer();
  const int tooLarge = renderer.MaxTextureSize() + 1;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(tooLarge) * 4);
  EXPECT_EQ(renderer.CreateTexture({tooLarge, 1, row}, TextureFilter::Bilinear), 0u);
  EXPECT_EQ(renderer.CreateTexture({0, 0, {}}, TextureFilter::Bilinear), 0u);
  EXPECT_EQ(renderer.CreateTexture({4, 4, std::span(row).first(15)}, TextureFilter::Bilinear), 0u);  // short data
  renderer.DestroyTexture(scene.texture);
  loop.RequestCapture([&captured](const Image& frame) { captured = frame; });
  loop.RunFrame();
  EXPECT_TRUE(Near(captured.AtScreen(120, 80), grey));
}

// One blue square at a rectangle (screen pixels from the bottom-left) while `draw` is on.
class SquareScene final : public FrameHandler {
 public:
  bool draw = true;
  ScreenRect rect;
  void OnGui(Renderer& renderer) override {
    if (draw) renderer.DrawScreenQuad(0, rect, Colors::Blue);
  }
};

TEST(GlesBackendTest, AResizedFramebufferDrawsAtItsNewSizeAndRefusesImpossibleSizes) {
  auto backend = EglBackend::Create({ScreenSize{160, 100}, {}, std::nullopt});
  SquareScene scene;
  scene.rect = {10, 10, 20, 20};
  FakeClock clock;
  FrameLoop loop(*backend, clock, scene);
  loop.SetClearColor({0.5f, 0.5f, 0.5f, 1.0f});
  Image captured;
  const auto frame = [&] {
    captured = {};
    loop.RequestCapture([&captured](const Image& image) { captured = image; });
    loop.RunFrame();
  };
  frame();
  ASSERT_EQ(captured.Width, 160);
  ASSERT_TRUE(Near(captured.AtScreen(15, 15), {0, 0, 255, 255}));

  // Turned: the next frame is 100 x 160 and holds nothing of the wide one.
  const Rgba8 grey{128, 128, 128, 255};
  ASSERT_TRUE(backend->Resize({100, 160}));
  EXPECT_EQ(backend->Size(), (ScreenSize{100, 160}));
  scene.draw = false;
  frame();
  ASSERT_EQ(captured.Width, 100);
  ASSERT_EQ(captured.Height, 160);
  int notGrey = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 100; ++x) notGrey += Near(captured.AtScreen(x, y), grey) ? 0 : 1;
  EXPECT_EQ(notGrey, 0);
  // A square only the tall screen has room for lands where it is asked.
  scene.draw = true;
  scene.rect = {70, 130, 20, 20};
  frame();
  EXPECT_TRUE(Near(captured.AtScreen(80, 140), {0, 0, 255, 255}));
  EXPECT_TRUE(Near(captured.AtScreen(80, 125), grey));

  // Sizes no framebuffer can have are refused and the size is kept.
  for (const ScreenSize size : {ScreenSize{0, 160}, ScreenSize{100, 0}, ScreenSize{-4, 16}, ScreenSize{1 << 20, 16},
                                ScreenSize{16, 1 << 20}}) {
    EXPECT_FALSE(backend->Resize(size)) << size.Width << "x" << size.Height;
    EXPECT_EQ(backend->Size(), (ScreenSize{100, 160}));
  }
  frame();
  EXPECT_EQ(captured.Width, 100);
  EXPECT_TRUE(Near(captured.AtScreen(80, 140), {0, 0, 255, 255}));
}

TEST(GlesBackendTest, AFramebufferTooLargeIsRefusedWithTheReason) {
  try {
    EglBackend::Create({ScreenSize{1 << 20, 16}, {}, std::nullopt});
    ADD_FAILURE();
  } catch (const HostError& e) {
    EXPECT_NE(std::string(e.what()).find("framebuffer"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace VORN::Platform::Host
