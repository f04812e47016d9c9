// Sprite units drawn headless with real pixels: a sprite behind a wall is hidden at render
// priority 50 and drawn over the wall at 51, both at the pixel the camera math projects.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "Animation/Sprites/SpriteManager.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/egl/EglBackend.h"
#include "platform/host/gles/GlesRenderer.h"
#include "platform/routines/Routine.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using namespace Platform::Host;

constexpr Color Clear{0.5f, 0.5f, 0.5f, 1.0f};

bool Near(Rgba8 a, Rgba8 b) { return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2; }

// Whether the colour is within 1 px of the screen point.
bool ColourAt(const Image& image, Vector3 screen, Rgba8 colour) {
  const int x = static_cast<int>(std::floor(screen.x)), y = static_cast<int>(std::floor(screen.y));
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (Near(image.AtScreen(x + dx, y + dy), colour)) return true;
    }
  }
  return false;
}

class SpriteFrame final : public FrameHandler {
 public:
  SpriteManager* sprites = nullptr;
  Renderer* renderer = nullptr;
  MeshId wall = 0;
  void OnUpdate() override {
    sprites->Render();
    PropertyBlock block;
    block.SetVector("tintColor", {1, 1, 1, 1});
    Matrix4 at;
    at.At(2, 3) = 2.0f;  // the wall stands at z = 2, between the camera and the sprites
    renderer->DrawMesh(wall, Material("Props/MobileDiffuse"), DrawPass::Main, at, block);
  }
};

TEST(SpriteGles, RenderPriorityAbove50DrawsOverTheWall) {
  std::unique_ptr<EglBackend> backend = EglBackend::Create({ScreenSize{160, 120}, {}, std::nullopt});
  GlesRenderer& renderer = backend->Gles();
  // A wall 6 x 6 facing the camera, drawn in black (no texture).
  MeshData wallData;
  wallData.Positions = {{-3, -1, 0}, {3, -1, 0}, {3, 5, 0}, {-3, 5, 0}};
  wallData.Normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  wallData.Uv0 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  wallData.Indices = {0, 1, 2, 0, 2, 3};
  const MeshId wall = renderer.CreateMesh(wallData);
  ASSERT_NE(wall, 0u);
  Image red{2, 2, std::vector<std::uint8_t>(16, 0)};
  for (int i = 0; i < 4; ++i) red.Pixels[i * 4] = 255, red.Pixels[i * 4 + 3] = 255;
  const TextureId texture = renderer.CreateTexture(View(red), TextureFilter::Point);
  ASSERT_NE(texture, 0u);

  SpriteManager sprites(renderer);
  sprites.Init();
  sprites.SetAnimationModelCollection(std::make_shared<AnimationModelCollection>());
  SpriteImage image{"dot", texture, {1, 1}, {0, 0, 1, 1}};
  sprites.GetCustomSprites({{"dot", image}});
  Platform::RoutineRunner runner;
  runner.Start(sprites.AsyncLoadUnits({"dot"}));
  ASSERT_EQ(sprites.GetAnimationTypeId("dot"), 0);

  SpriteFrame frame;
  frame.sprites = &sprites;
  frame.renderer = &renderer;
  frame.wall = wall;
  FakeClock clock;
  FrameLoop loop(*backend, clock, frame);
  loop.SetClearColor(Clear);
  loop.MainCamera().Position = {0, 2, -10};
  sprites.SetMainCamera(&loop.MainCamera());

  const auto spawn = [&](Vector3 position, std::int32_t priority) {
    return sprites.SpawnNewUnit(0, 0, position, Identity, {1, 1, 1}, false, {1, 1, 1}, false, false, false, false, priority);
  };
  const Vector3 hiddenAt{-1.5f, 1, 6}, onTopAt{1.5f, 1, 6}, openAt{4.5f, 1, 6};
  spawn(hiddenAt, 50);
  spawn(onTopAt, 51);
  spawn(openAt, 0);
  Image captured;
  loop.RequestCapture([&captured](const Image& f) { captured = f; });
  loop.RunFrame();
  ASSERT_EQ(captured.Width, 160);
  const Camera& camera = loop.MainCamera();
  // Each sprite stands on its position: its centre is half its height above it.
  const auto centre = [&](Vector3 p) { return camera.WorldToScreenPoint(p + Vector3{0, 0.5f, 0}); };
  // The hidden sprite's pixel shows the wall, as a bare patch of the wall does.
  const Vector3 bareWall = camera.WorldToScreenPoint({0, 3.5f, 2});
  const Rgba8 wallColour = captured.AtScreen(static_cast<int>(bareWall.x), static_cast<int>(bareWall.y));
  EXPECT_FALSE(Near(wallColour, {128, 128, 128, 255})) << "the wall is drawn";
  EXPECT_TRUE(ColourAt(captured, centre(hiddenAt), wallColour)) << "hidden behind the wall";
  EXPECT_FALSE(ColourAt(captured, centre(hiddenAt), {255, 0, 0, 255})) << "hidden behind the wall";
  EXPECT_TRUE(ColourAt(captured, centre(onTopAt), {255, 0, 0, 255})) << "drawn over the wall";
  EXPECT_TRUE(ColourAt(captured, centre(openAt), {255, 0, 0, 255})) << "beside the wall";
  // Below its position the sprite draws nothing: the clear colour shows beside the wall.
  const Vector3 below = camera.WorldToScreenPoint(openAt - Vector3{0, 0.3f, 0});
  EXPECT_TRUE(ColourAt(captured, below, {128, 128, 128, 255}));
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
