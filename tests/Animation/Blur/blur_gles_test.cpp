// The blur and the shadow pass drawn headless with real pixels: a sharp edge captured by the
// background quad becomes a ramp in its blurred copy, the quad shows either by its blend, and
// the depth pass stores the nearest
// caster's depth where casters are and 0 elsewhere.
#include <gtest/gtest.h>

#include <vector>

#include "Animation/Blur/BackgroundQuad.h"
#include "platform/device/Device.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/egl/EglBackend.h"
#include "platform/host/gles/GlesRenderer.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using Host::Image;

constexpr int Width = 64;
constexpr int Height = 32;

Platform::DeviceFacts CapableDevice() {
  Platform::DeviceFacts facts;
  facts.SystemMemorySizeMb = 4096;
  return facts;
}

class BlurGles : public ::testing::Test {
 protected:
  // The screen after `target` is stretched over it.
  Image Show(Host::RenderTargetId target) {
    renderer.BeginFrame(Width, Height, Host::Colors::Blue);
    EXPECT_TRUE(renderer.Blit(target, 0, nullptr, 0));
    renderer.EndFrame();
    Image image;
    EXPECT_TRUE(renderer.ReadPixels(image));
    return image;
  }
  // The red channel along the middle row, left to right.
  static std::vector<int> MiddleRow(const Image& image) {
    std::vector<int> row;
    for (int x = 0; x < image.Width; ++x) row.push_back(image.At(x, image.Height / 2).r);
    return row;
  }

  Platform::ScopedDeviceFacts facts{CapableDevice()};
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
  std::unique_ptr<Host::EglBackend> backend = Host::EglBackend::Create({Host::ScreenSize{Width, Height}, {}, std::nullopt});
  Host::GlesRenderer& renderer = backend->Gles();
};

TEST_F(BlurGles, ASharpEdgeBecomesARamp) {
  PostEffects postEffects(renderer, preferences);
  postEffects.Start({Width, Height});
  ASSERT_NE(postEffects.OutputTexture(), 0u);

  // The camera's frame: black on the left half, white on the right.
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      const std::uint8_t v = x < Width / 2 ? 0 : 255;
      pixels.insert(pixels.end(), {v, v, v, 255});
    }
  }
  const Host::TextureId edge = renderer.CreateTexture({Width, Height, pixels}, Host::TextureFilter::Point);
  renderer.BeginFrame(Width, Height, Host::Colors::Black);
  renderer.DrawScreenQuad(edge, {0.0f, 0.0f, Width, Height}, Host::Colors::White);
  ASSERT_TRUE(renderer.Blit(0, postEffects.OutputTexture(), nullptr, 0));

  Host::RenderTargetPool pool(renderer);
  const Host::Camera camera;
  BackgroundQuad quad({&renderer, &pool, [&] { return &postEffects; }, [] { return Host::ScreenSize{Width, Height}; },
                       [&] { return &camera; }});
  quad.SetEnabled(true);
  quad.SetBlurScreenAsTexture();
  ASSERT_NE(quad.BlurTexture(), 0u);

  // The sharp capture keeps its step; the blurred one climbs over several pixels.
  const std::vector<int> sharp = MiddleRow(Show(quad.TargetTexture()));
  EXPECT_EQ(sharp[Width / 2 - 1], 0);
  EXPECT_EQ(sharp[Width / 2], 255);
  const std::vector<int> blurred = MiddleRow(Show(quad.BlurTexture()));
  EXPECT_LE(blurred[1], 2);
  EXPECT_GE(blurred[Width - 2], 253);
  int between = 0;
  for (int x = 1; x < Width; ++x) {
    EXPECT_GE(blurred[static_cast<std::size_t>(x)], blurred[static_cast<std::size_t>(x - 1)]) << "at column " << x;
    if (blurred[static_cast<std::size_t>(x)] > 20 && blurred[static_cast<std::size_t>(x)] < 235) ++between;
  }
  EXPECT_GE(between, 6) << "the edge spreads over a ramp";
  EXPECT_LE(between, 24);

  // The quad itself spreads over the screen behind the scene, from the sharp capture at blend 0
  // to the blurred one at 1.
  for (const float blend : {0.0f, 1.0f}) {
    quad.SetBlend(blend);
    renderer.BeginFrame(Width, Height, Host::Colors::Blue);
    quad.Draw();
    renderer.RenderModels(camera.ViewProjection());
    renderer.EndFrame();
    Image image;
    ASSERT_TRUE(renderer.ReadPixels(image));
    const std::vector<int> row = MiddleRow(image);
    EXPECT_EQ(image.At(1, Height / 2).b, 0) << "no clear colour shows";
    if (blend == 0.0f) {
      EXPECT_EQ(row[Width / 2 - 2], 0);
      EXPECT_EQ(row[Width / 2 + 1], 255);
    } else {
      EXPECT_NEAR(row[Width / 2 - 2], blurred[Width / 2 - 2], 2);
      EXPECT_NEAR(row[Width / 2 + 1], blurred[Width / 2 + 1], 2);
    }
  }
}

TEST_F(BlurGles, GlobalValuesFillWhatTheMaterialLeavesUnset) {
  const Host::MeshId mesh = renderer.CreateMesh(BackgroundQuad::QuadMeshData());
  Host::Material material{std::string(BackgroundQuad::BackgroundShader)};
  material.SetTexture("_MainTex", renderer.BlackTexture());  // "_SecondTex" unset reads white
  const auto centre = [&] {
    renderer.BeginFrame(Width, Height, Host::Colors::Blue);
    EXPECT_TRUE(renderer.DrawMesh(mesh, material, Host::DrawPass::Main, Host::Matrix4{}, {}));
    renderer.RenderModels(Host::Matrix4{});
    renderer.EndFrame();
    Image image;
    EXPECT_TRUE(renderer.ReadPixels(image));
    return image.At(Width / 2, Height / 2);
  };
  EXPECT_EQ(centre().r, 0);  // no blend value anywhere: zero
  renderer.SetGlobalFloat("_BlendValue", 1.0f);
  EXPECT_EQ(centre().r, 255) << "the global value";
  material.SetFloat("_BlendValue", 0.0f);
  EXPECT_EQ(centre().r, 0) << "the material's own value wins";
}

// A frame of the loop with the level camera's post effects: the scene (red on the left half,
// the clear blue elsewhere) is drawn into the smaller off-screen target and copied back over
// the whole screen.
TEST(PostEffectsGles, TheFrameLoopDrawsOffScreenAndCopiesToTheScreen) {
  constexpr int ScreenWidth = 1600, ScreenHeight = 900;
  Platform::ScopedDeviceFacts facts{CapableDevice()};
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
  preferences.SetInt(PostEffects::ResolutionLevelKey, 0);
  auto backend = Host::EglBackend::Create({Host::ScreenSize{ScreenWidth, ScreenHeight}, {}, std::nullopt});
  Host::GlesRenderer& renderer = backend->Gles();
  PostEffects effects(renderer, preferences);
  effects.Start({ScreenWidth, ScreenHeight});
  ASSERT_EQ(effects.RtWidth(), 853);

  Host::MeshData left;  // x from far left to the middle, in front of the camera
  left.Positions = {{-100.0f, -100.0f, 0.0f}, {0.0f, -100.0f, 0.0f}, {-100.0f, 100.0f, 0.0f}, {0.0f, 100.0f, 0.0f}};
  left.Indices = {0, 2, 1, 3, 1, 2};
  const Host::MeshId mesh = renderer.CreateMesh(left);
  Host::Material red{"Sprites/SpritesMobile"};
  Host::PropertyBlock values;
  values.SetVector("tintColor", {1.0f, 0.0f, 0.0f, 1.0f});
  values.SetVector("uvRect", {0.0f, 0.0f, 1.0f, 1.0f});

  struct Handler : Host::FrameHandler {
    PostEffects* effects;
    std::function<void()> drawScene;
    void OnPreCameraRender(Host::Renderer&) override { effects->OnPreRender(); }
    void OnRender(Host::Renderer&) override { drawScene(); }
    void OnPostCameraRender(Host::Renderer&) override { effects->OnPostRender(); }
  } handler;
  handler.effects = &effects;
  handler.drawScene = [&] { EXPECT_TRUE(renderer.DrawMesh(mesh, red, Host::DrawPass::Main, Host::Matrix4{}, values)); };
  Host::FakeClock clock;
  Host::FrameLoop loop(*backend, clock, handler);
  loop.SetClearColor(Host::Colors::Blue);
  loop.MainCamera().Position = {0.0f, 0.0f, -10.0f};
  Image image;
  loop.RequestCapture([&](const Image& captured) { image = captured; });
  loop.RunFrame();
  ASSERT_EQ(image.Width, ScreenWidth);
  for (const int x : {10, 700, 790}) EXPECT_EQ(image.At(x, 450), (Host::Rgba8{255, 0, 0, 255})) << x;
  for (const int x : {810, 900, 1590}) EXPECT_EQ(image.At(x, 450), (Host::Rgba8{0, 0, 255, 255})) << x;
}

TEST_F(BlurGles, TheDepthPassStoresTheNearestCaster) {
  const Host::RenderTargetId target =
      renderer.CreateRenderTarget({Width, Height, Host::RenderTargetFormat::R8, 16, Host::TextureFilter::Point});
  ASSERT_NE(target, 0u);
  // Two casters through the identity view and projection: a far one over the left half and a
  // nearer one over its lower quarter.
  const auto quad = [&](float x0, float x1, float y0, float y1, float z) {
    Host::MeshData data;
    data.Positions = {{x0, y0, z}, {x1, y0, z}, {x0, y1, z}, {x1, y1, z}};
    data.Indices = {0, 1, 2, 3, 2, 1};
    return renderer.CreateMesh(data);
  };
  const Host::DepthDraw casters[] = {{quad(-1.0f, 0.0f, -1.0f, 1.0f, 0.5f), {}},
                                     {quad(-1.0f, 0.0f, -1.0f, -0.5f, 0.2f), {}}};
  ASSERT_TRUE(renderer.RenderDepth(target, Host::Matrix4{}, Host::Matrix4{}, 0.5f, casters));
  const Image image = Show(target);
  const auto red = [&](int x, int yFromBottom) { return static_cast<int>(image.AtScreen(x, yFromBottom).r); };
  EXPECT_NEAR(red(10, 20), 191, 1);  // 1 - 0.5 x 0.5
  EXPECT_NEAR(red(10, 3), 230, 1);   // 1 - 0.2 x 0.5: the nearer caster wins
  EXPECT_EQ(red(50, 20), 0);         // no caster
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
