// GPU-animated units drawn headless with real pixels: the animated shaders pose the mesh from
// the bone texture at the instance's frame and blend towards the next frame, and the shadow and
// outline shaders follow the same pose.
//
// The fixture's bone texture moves its one joint along x: texture frame f translates by
// x(f) = -0.8 + 0.05 f. The mesh is a small white square in the view plane, drawn through the
// identity view-projection, so its centre lands at pixel column (x(f) + 1) / 2 x width.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "platform/host/egl/EglBackend.h"
#include "platform/host/gles/GlesRenderer.h"
#include "tests/Animation/GpuDrawScene.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using Platform::Host::Image;
using Testing::GpuDrawScene;
using Testing::SceneFacts;

constexpr int Width = 160;
constexpr int Height = 64;
constexpr int Frames = 30;  // idle 10, walk 20

float JointX(float frame) { return -0.8f + 0.05f * frame; }

// IEEE half of a float that is 0 or a normal half (what the fixture needs), rounded to nearest.
std::uint16_t Half(float value) {
  if (value == 0.0f) return 0;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t sign = (bits >> 16) & 0x8000u;
  const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
  std::uint32_t mantissa = bits & 0x7FFFFFu;
  std::uint32_t half = sign | (static_cast<std::uint32_t>(exponent) << 10) | (mantissa >> 13);
  if (mantissa & 0x1000u) ++half;  // round half up
  return static_cast<std::uint16_t>(half);
}

// One joint, three texels a frame: rows 0..2 of a translation along x.
::VORN::Testing::BlobDescription MovingJoint() {
  ::VORN::Testing::BlobDescription blob;
  blob.BlockWidth = 3;
  blob.BlockHeight = 1;
  blob.Width = 3;
  blob.Height = Frames;
  for (int f = 0; f < Frames; ++f) {
    const float rows[12] = {1, 0, 0, JointX(static_cast<float>(f)), 0, 1, 0, 0, 0, 0, 1, 0};
    for (const float value : rows) {
      const std::uint16_t h = Half(value);
      blob.Texels.push_back(static_cast<std::uint8_t>(h & 0xFF));
      blob.Texels.push_back(static_cast<std::uint8_t>(h >> 8));
    }
  }
  return blob;
}

Platform::Host::MeshData Square(float half) {
  Platform::Host::MeshData square;
  square.Positions = {{-half, -half, 0}, {half, -half, 0}, {-half, half, 0}, {half, half, 0}};
  square.Normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  square.Uv1 = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};  // joint 0
  square.Indices = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};  // both sides: the outline pass culls front faces
  return square;
}

// The mean column of the pixels of the middle row that differ from the clear colour, or -1.
float CentreColumn(const Image& image, bool (*matches)(Platform::Host::Rgba8)) {
  float sum = 0.0f;
  int count = 0;
  for (int x = 0; x < image.Width; ++x) {
    if (matches(image.At(x, image.Height / 2))) {
      sum += static_cast<float>(x) + 0.5f;
      ++count;
    }
  }
  return count == 0 ? -1.0f : sum / static_cast<float>(count);
}

// The mesh has no colour texture the renderer knows: it is drawn white.
bool White(Platform::Host::Rgba8 p) { return p.r > 200 && p.g > 200 && p.b > 200; }
bool Yellow(Platform::Host::Rgba8 p) { return p.r > 200 && p.g > 200 && p.b < 60; }

float ExpectedColumn(float x) { return (x + 1.0f) * 0.5f * static_cast<float>(Width); }

class GpuDrawingGles : public ::testing::Test {
 protected:
  void Start(bool instancing) {
    scene = std::make_unique<GpuDrawScene>(std::vector<Testing::SceneModel>{{.Name = "soldier"}}, SceneFacts(instancing),
                                           GpuDrawScene::DefaultMeshEffects(), &renderer, MovingJoint());
    scene->Mesh = Square(0.05f);
    scene->Reset({"soldier"});
  }

  Image Draw() {
    renderer.BeginFrame(Width, Height, {0.5f, 0.5f, 0.5f, 1.0f});
    scene->Manager->ApplyBoneMatrix();
    scene->Manager->Render();
    renderer.RenderModels(Platform::Host::Matrix4{});
    renderer.EndFrame();
    Image image;
    EXPECT_TRUE(renderer.ReadPixels(image));
    return image;
  }

  std::unique_ptr<Platform::Host::EglBackend> backend =
      Platform::Host::EglBackend::Create({Platform::Host::ScreenSize{Width, Height}, {}, std::nullopt});
  Platform::Host::GlesRenderer& renderer = backend->Gles();
  std::unique_ptr<GpuDrawScene> scene;
};

TEST_F(GpuDrawingGles, TheMeshIsPosedAtTheInstancesFrameAndBlendedTowardsTheNext) {
  Start(true);
  const std::int32_t unit = scene->Spawn("soldier");
  scene->Manager->SetUnitShadowHeight(unit, 10.0f);  // the shadow lies off screen
  // Never played: texture frame 0.
  EXPECT_NEAR(CentreColumn(Draw(), White), ExpectedColumn(JointX(0)), 1.0f);

  // Walking at clip frame 4.25: frame 14 blended a quarter of the way to frame 15.
  scene->Time.DeltaTime = 4.25f / 30.0f;
  scene->Manager->PlayClip(unit, 3);
  scene->Manager->UpdateUnitTransform(unit, {}, {0, 0, 0, 1}, {1, 1, 1}, false, {1, 1, 1});
  EXPECT_NEAR(CentreColumn(Draw(), White), ExpectedColumn(JointX(14.25f)), 1.0f);

  // The outline follows the same pose.
  scene->Manager->SetOutlineRender(unit, true, 0.02f, {1, 1, 0, 1});
  EXPECT_NEAR(CentreColumn(Draw(), Yellow), ExpectedColumn(JointX(14.25f)), 1.0f);
}

TEST_F(GpuDrawingGles, WithoutInstancingTheMeshShowsTheFrameWithoutBlending) {
  Start(false);
  const std::int32_t unit = scene->Spawn("soldier");
  scene->Manager->SetUnitShadowHeight(unit, 10.0f);
  scene->Time.DeltaTime = 4.25f / 30.0f;
  scene->Manager->PlayClip(unit, 3);
  scene->Manager->UpdateUnitTransform(unit, {}, {0, 0, 0, 1}, {1, 1, 1}, false, {1, 1, 1});
  EXPECT_NEAR(CentreColumn(Draw(), White), ExpectedColumn(JointX(14.0f)), 1.0f);
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
