// The HUD presenter in real pixels on the headless GL backend: a canvas with an image and the
// text "125" drawn over the frame; the image's colour fills its rectangle and the glyphs' ink
// stays inside the box their layout gives. A second camera's picture in a raw image, a mask
// clipping its child and a reverse mask cutting a hole. A camera looking straight down, as the
// minimap's does, shows the north of its picture at the top of the raw image, and draws only the
// layers of its culling mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "Engine/Host/HudPresenter.h"
#include "Engine/Ui/InGame/FrameCamera.h"
#include "tests/Engine/Host/CanvasBoxes.h"
#include "platform/host/egl/EglBackend.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace Canvas = Platform::Canvas;
using HudTesting::Box;
namespace DeviceHost = Platform::Host;

constexpr int Width = 160;
constexpr int Height = 96;

TEST(HudPresenterPixels, AnImageAndATextDrawOverTheSceneWhereTheirRectanglesAndLayoutSay) {
  auto backend = DeviceHost::EglBackend::Create({DeviceHost::ScreenSize{Width, Height}, {}, std::nullopt});
  DeviceHost::Renderer& renderer = backend->GetRenderer();
  HudPresenter presenter(renderer);
  presenter.Canvas().SetScaler({{static_cast<float>(Width), static_cast<float>(Height)}});
  Box(presenter.Canvas().Root(), "image", 8, 10, 40, 30).ImageComponent.emplace().Color = {0.0f, 1.0f, 0.0f, 1.0f};
  Canvas::Text& text = Box(presenter.Canvas().Root(), "text", 70, 20, 80, 50).TextComponent.emplace();
  text.Value = "125";
  text.Style.FontSize = 32.0f;
  text.Style.Color = {1.0f, 1.0f, 1.0f, 1.0f};

  // Two frames: the first puts the glyphs into the atlas, the second draws a steady canvas.
  DeviceHost::Image frame;
  for (int i = 0; i < 2; ++i) {
    renderer.BeginFrame(Width, Height, {0.0f, 0.0f, 0.5f, 1.0f});  // the scene: dark blue
    presenter.Render(Width, Height);
    renderer.EndFrame();
  }
  ASSERT_TRUE(renderer.ReadPixels(frame));

  const DeviceHost::Rgba8 centre = frame.AtScreen(8 + 20, 10 + 15);
  EXPECT_EQ(centre.r, 0);
  EXPECT_EQ(centre.g, 255);
  EXPECT_EQ(centre.b, 0);
  EXPECT_EQ(frame.AtScreen(8 + 41, 10 + 15).g, 0) << "the image reaches past its rectangle";

  // The box the layout gives the glyphs, in screen pixels: each glyph's advance across, its
  // font's ascent above and descent below its baseline.
  Platform::Text::TextLayout layout = presenter.TextEngine()->Layout(text.Value, text.Style, 80, 50);
  ASSERT_EQ(layout.Glyphs.size(), 3u);
  float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
  for (const Platform::Text::LaidGlyph& glyph : layout.Glyphs) {
    left = std::min(left, 70 + glyph.X);
    right = std::max(right, 70 + glyph.X + glyph.Advance);
    bottom = std::min(bottom, 20 + glyph.Baseline - glyph.Descent);
    top = std::max(top, 20 + glyph.Baseline + glyph.Ascent);
  }
  int inside = 0;
  int outside = 0;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      const DeviceHost::Rgba8 p = frame.AtScreen(x, y);
      const bool ink = p.r > 64 && p.b > 64;  // white over the blue scene (the image is green)
      if (!ink) continue;
      // Pixel (x, y) spans x..x+1; one pixel of slack on every side.
      const bool within = x + 1 >= left - 1 && x <= right + 1 && y + 1 >= bottom - 1 && y <= top + 1;
      (within ? inside : outside) += 1;
      if (!within) ADD_FAILURE() << "ink at (" << x << ", " << y << ") outside " << left << ".." << right << " x " << bottom << ".." << top;
      if (outside > 5) return;
    }
  }
  EXPECT_EQ(outside, 0);
  // Three digits of 32 pixels leave well over a hundred pixels of ink, in each third of the box.
  EXPECT_GT(inside, 150);
  for (int third = 0; third < 3; ++third) {
    const int x0 = static_cast<int>(left + (right - left) * third / 3.0f);
    const int x1 = static_cast<int>(left + (right - left) * (third + 1) / 3.0f);
    int ink = 0;
    for (int y = static_cast<int>(bottom); y <= static_cast<int>(top); ++y)
      for (int x = x0; x < x1; ++x) ink += frame.AtScreen(x, y).r > 64 ? 1 : 0;
    EXPECT_GT(ink, 20) << "third " << third;
  }
}

TEST(HudPresenterPixels, ASecondCamerasPictureShowsInARawImageAndMasksCutWhatTheyCover) {
  auto backend = DeviceHost::EglBackend::Create({DeviceHost::ScreenSize{Width, Height}, {}, std::nullopt});
  DeviceHost::Renderer& renderer = backend->GetRenderer();
  HudPresenter presenter(renderer);
  presenter.Canvas().SetScaler({{static_cast<float>(Width), static_cast<float>(Height)}});
  Canvas::Node& root = presenter.Canvas().Root();
  // A camera frame's raw image (white until its camera has drawn) and its camera, cleared red.
  Ui::FrameCamera camera;
  camera.Target = Canvas::NewRenderTexture(16, 8, 24);
  camera.Background = {1.0f, 0.0f, 0.0f, 1.0f};
  camera.Active = false;
  Box(root, "view", 8, 10, 40, 30).RawImageComponent.emplace().Texture = camera.Target;
  // A 30 x 30 mask at (60, 10) whose green child reaches 20 pixels past its right edge.
  Canvas::Node& mask = Box(root, "mask", 60, 10, 30, 30);
  mask.MaskComponent.emplace().ShowGraphic = false;
  Box(mask, "child", 10, 5, 40, 20).ImageComponent.emplace().Color = {0.0f, 1.0f, 0.0f, 1.0f};
  // A reverse mask at (120, 60) that cuts a 10 x 10 hole out of the yellow cover drawn after it.
  Box(root, "hole", 125, 65, 10, 10).MaskComponent.emplace() = {.Reverse = true, .ShowGraphic = false};
  Box(root, "cover", 110, 50, 40, 40).ImageComponent.emplace().Color = {1.0f, 1.0f, 0.0f, 1.0f};

  const auto frame = [&] {
    renderer.BeginFrame(Width, Height, {0.0f, 0.0f, 0.5f, 1.0f});  // the scene: dark blue
    presenter.RenderFrameCameras();
    presenter.Render(Width, Height);
    renderer.EndFrame();
    DeviceHost::Image image;
    EXPECT_TRUE(renderer.ReadPixels(image));
    return image;
  };
  const auto colour = [](const DeviceHost::Image& image, int x, int y) {
    const DeviceHost::Rgba8 p = image.AtScreen(x, y);
    return std::vector<int>{p.r, p.g, p.b};
  };
  using Rgb = std::vector<int>;
  const Rgb white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0}, scene{0, 0, 128}, yellow{255, 255, 0};

  const DeviceHost::Image before = frame();
  EXPECT_EQ(colour(before, 28, 25), white);  // nothing drawn into the texture yet
  camera.Active = true;
  const DeviceHost::Image after = frame();
  EXPECT_EQ(colour(after, 28, 25), red);
  EXPECT_EQ(colour(after, 9, 11), red);
  EXPECT_EQ(colour(after, 49, 25), scene);
  EXPECT_EQ(presenter.RenderTextures().Count(), 1u);

  EXPECT_EQ(colour(after, 75, 25), green);   // the child inside the mask
  EXPECT_EQ(colour(after, 88, 25), green);
  EXPECT_EQ(colour(after, 92, 25), scene);   // past the mask's right edge
  EXPECT_EQ(colour(after, 105, 25), scene);

  EXPECT_EQ(colour(after, 115, 55), yellow);
  EXPECT_EQ(colour(after, 130, 70), scene);  // the hole
  EXPECT_EQ(colour(after, 137, 70), yellow);

  // The camera's texture gone, its target goes at the next pass.
  camera.Target.reset();
  root.Find("view")->RawImageComponent->Texture.reset();
  frame();
  EXPECT_EQ(presenter.RenderTextures().Count(), 0u);
}

// The ground seen from straight above (Euler angles 90, 0, 0, as the minimap's camera): a red
// quad over the north (z > 0) on the terrain layer and a green one over the south-west on the
// default layer, the camera cleared blue. The raw image shows north at its top and west at its
// left; a camera that sees only the terrain leaves the green one out.
TEST(HudPresenterPixels, ACameraLookingDownShowsNorthAtTheTopAndOnlyTheLayersOfItsMask) {
  auto backend = DeviceHost::EglBackend::Create({DeviceHost::ScreenSize{Width, Height}, {}, std::nullopt});
  DeviceHost::Renderer& renderer = backend->GetRenderer();
  HudPresenter presenter(renderer);
  presenter.Canvas().SetScaler({{static_cast<float>(Width), static_cast<float>(Height)}});
  Ui::FrameCamera camera;
  camera.Target = Canvas::NewRenderTexture(32, 32, 24);
  camera.Background = {0.0f, 0.0f, 1.0f, 1.0f};
  camera.Camera.Orthographic = true;
  camera.Camera.OrthographicSize = 5.0f;
  camera.Camera.Position = {0.0f, 6.0f, 0.0f};
  camera.Camera.Rotation = DeviceHost::Euler(90.0f, 0.0f, 0.0f);
  Box(presenter.Canvas().Root(), "view", 8, 10, 64, 64).RawImageComponent.emplace().Texture = camera.Target;
  const auto quad = [&renderer](float x0, float z0, float x1, float z1) {
    DeviceHost::MeshData data;
    data.Positions = {{x0, 0.0f, z0}, {x1, 0.0f, z0}, {x0, 0.0f, z1}, {x1, 0.0f, z1}};
    data.Indices = {0, 2, 1, 3, 1, 2, 0, 1, 2, 3, 2, 1};  // both faces
    return renderer.CreateMesh(data);
  };
  const DeviceHost::MeshId north = quad(-10.0f, 0.0f, 10.0f, 10.0f), southWest = quad(-10.0f, -10.0f, 0.0f, 0.0f);
  DeviceHost::Material unlit{"Sprites/SpritesMobile"};
  DeviceHost::PropertyBlock red, green;
  red.SetVector("tintColor", {1.0f, 0.0f, 0.0f, 1.0f});
  red.SetVector("uvRect", {0.0f, 0.0f, 1.0f, 1.0f});
  green.SetVector("tintColor", {0.0f, 1.0f, 0.0f, 1.0f});
  green.SetVector("uvRect", {0.0f, 0.0f, 1.0f, 1.0f});
  const auto frame = [&] {
    renderer.BeginFrame(Width, Height, {0.0f, 0.0f, 0.0f, 1.0f});
    {
      const DeviceHost::ScopedDrawLayer onTerrain(renderer, DeviceHost::RenderLayers::Terrain);
      renderer.DrawMesh(north, unlit, DeviceHost::DrawPass::Main, DeviceHost::Matrix4{}, red);
    }
    renderer.DrawMesh(southWest, unlit, DeviceHost::DrawPass::Main, DeviceHost::Matrix4{}, green);
    presenter.RenderFrameCameras();
    renderer.DiscardModelDraws();
    presenter.Render(Width, Height);
    renderer.EndFrame();
    DeviceHost::Image image;
    EXPECT_TRUE(renderer.ReadPixels(image));
    return image;
  };
  const auto colour = [](const DeviceHost::Image& image, int x, int y) {
    const DeviceHost::Rgba8 p = image.AtScreen(x, y);
    return std::vector<int>{p.r, p.g, p.b};
  };
  using Rgb = std::vector<int>;
  const Rgb redRgb{255, 0, 0}, greenRgb{0, 255, 0}, blueRgb{0, 0, 255};
  // The raw image spans x 8..72 and y 10..74 (from the bottom): its top half is the north.
  const DeviceHost::Image all = frame();
  EXPECT_EQ(colour(all, 20, 60), redRgb) << "north-west";
  EXPECT_EQ(colour(all, 60, 60), redRgb) << "north-east";
  EXPECT_EQ(colour(all, 20, 22), greenRgb) << "south-west";
  EXPECT_EQ(colour(all, 60, 22), blueRgb) << "south-east";

  camera.CullingMask = DeviceHost::RenderLayers::Bit(DeviceHost::RenderLayers::UI) | DeviceHost::RenderLayers::Bit(DeviceHost::RenderLayers::Terrain);
  const DeviceHost::Image terrainOnly = frame();
  EXPECT_EQ(colour(terrainOnly, 20, 60), redRgb);
  EXPECT_EQ(colour(terrainOnly, 20, 22), blueRgb) << "the default layer is not in the mask";
  renderer.DestroyMesh(north);
  renderer.DestroyMesh(southWest);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
