// GPU-animated units drawn headless with real pixels: the animated shaders pose the mesh from
// the bone texture at the instance's frame and blend towards the next frame, the outline follows
// the same pose, and a baked sample model raises its arm where its baked pose puts it.
//
// The fixture's bone texture moves its one joint along x: texture frame f translates by
// x(f) = -0.8 + 0.05 f. The mesh is a small white square in the view plane, drawn through the
// identity view-projection, so its centre lands at pixel column (x(f) + 1) / 2 x width.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Animation/Gltf/GltfModel.h"
#include "platform/host/Camera.h"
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
std::vector<std::uint8_t> MovingJoint() {
  ::VORN::Testing::BlobDescription blob = GpuDrawScene::SceneBlob();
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
  return blob.Write();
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

// ---- A baked sample model ----

std::vector<std::uint8_t> ReadModelFile(const std::string& file) {
  std::ifstream in(std::string(VORN_MODELS_DIR) + "/" + file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

float HalfToFloat(std::uint16_t h) {
  const int exponent = (h >> 10) & 0x1F;
  const float mantissa = static_cast<float>(h & 0x3FF);
  const float magnitude = exponent == 0 ? mantissa * std::ldexp(1.0f, -24)
                                        : (1.0f + mantissa / 1024.0f) * std::ldexp(1.0f, exponent - 15);
  return (h & 0x8000) ? -magnitude : magnitude;
}

// The host mesh of a glTF mesh; a vertex's joint goes to the x of its second texture coordinates.
Platform::Host::MeshData HostMesh(const Gltf::GltfMesh& mesh) {
  Platform::Host::MeshData data;
  data.Positions = mesh.Positions;
  data.Normals = mesh.Normals;
  for (const Vector4& c : mesh.Colors) data.Colors.push_back({c.x, c.y, c.z, c.w});
  for (const auto& joints : mesh.Joints) data.Uv1.push_back({static_cast<float>(joints[0]), 0.0f});
  data.Indices = mesh.Indices;
  return data;
}

// Where the bone texture puts a model-space point of `joint` at texture frame `frame`.
Vector3 BakedPose(const AnimationTexture& texture, int frame, int joint, Vector3 p) {
  float rows[3][4];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      const std::size_t at = (static_cast<std::size_t>(frame) * static_cast<std::size_t>(texture.Width) +
                              static_cast<std::size_t>(joint * 3 + r)) * 8 + static_cast<std::size_t>(c) * 2;
      rows[r][c] = HalfToFloat(static_cast<std::uint16_t>(texture.Texels[at] | (texture.Texels[at + 1] << 8)));
    }
  }
  auto row = [&](int r) { return rows[r][0] * p.x + rows[r][1] * p.y + rows[r][2] * p.z + rows[r][3]; };
  return {row(0), row(1), row(2)};
}

bool Background(Platform::Host::Rgba8 p) { return p.r == 128 && p.g == 128 && p.b == 128; }

// Whether the model covers the screen point, within 1 px.
bool CoveredNear(const Image& image, Vector3 screen) {
  const int x = static_cast<int>(std::floor(screen.x)), y = static_cast<int>(std::floor(screen.y));
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (!Background(image.AtScreen(x + dx, y + dy))) return true;
    }
  }
  return false;
}

TEST(GpuDrawingGlesBaked, TheAttackRaisesTheArmWhereTheBakedPosePutsIt) {
  constexpr int W = 160, H = 120;
  auto backend = Platform::Host::EglBackend::Create({Platform::Host::ScreenSize{W, H}, {}, std::nullopt});
  Platform::Host::GlesRenderer& renderer = backend->Gles();
  const std::vector<std::uint8_t> glb = ReadModelFile("creep_grunt.glb");
  const Gltf::GltfModel model = Gltf::ReadGltfModel("creep_grunt", std::as_bytes(std::span(glb)));
  GpuDrawScene scene({{.Name = "creep_grunt", .HideShadow = true, .UseTeamColor = true}}, SceneFacts(),
                     GpuDrawScene::DefaultMeshEffects(), &renderer, ReadModelFile("creep_grunt.bytes"));
  scene.Mesh = HostMesh(model.Mesh);
  // A white texture whose alpha 0 marks all of it for the team colour.
  const std::uint8_t texel[4] = {255, 255, 255, 0};
  scene.Texture = renderer.CreateTexture({1, 1, texel}, Platform::Host::TextureFilter::Point);
  scene.Reset({"creep_grunt"});
  const std::int32_t unit = scene.Spawn("creep_grunt");
  scene.Manager->SetUnitTeamColor(unit, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f});
  GpuAnimator& animator = *scene.Manager->GetAnimatorInstance(unit);
  const AnimationInfo& info = *scene.Manager->Models().FindAnimationInfo("creep_grunt");
  const AnimationTexture& texture = *scene.Manager->Models().FindAnimationTexture("soldier_anim");

  // A joint's box: the centre of its vertices at rest.
  auto restCentre = [&model](const char* name, int& joint) {
    joint = -1;
    for (std::size_t j = 0; j < model.Skeleton.Joints.size(); ++j) {
      if (model.Skeleton.Joints[j].Name == name) joint = static_cast<int>(j);
    }
    Vector3 sum{};
    int vertices = 0;
    for (std::size_t v = 0; v < model.Mesh.Positions.size(); ++v) {
      if (model.Mesh.Joints[v][0] != joint) continue;
      sum = sum + model.Mesh.Positions[v];
      ++vertices;
    }
    return vertices == 0 ? Vector3{} : sum * (1.0f / static_cast<float>(vertices));
  };
  int hand = -1, spine = -1;
  const Vector3 rest = restCentre("hand_r", hand);
  const Vector3 chest = restCentre("spine", spine);
  ASSERT_GE(hand, 0);
  ASSERT_GE(spine, 0);

  // The attack's frame with the hand highest, against the attack's first frame.
  const std::int32_t attack = info.ClipRealIdDict.at(0);
  const int start = info.ClipStartFrame[static_cast<std::size_t>(attack)];
  int raised = 0;
  for (int k = 0; k < info.ClipFrameCounts[static_cast<std::size_t>(attack)]; ++k) {
    if (BakedPose(texture, start + k, hand, rest).y > BakedPose(texture, start + raised, hand, rest).y) raised = k;
  }
  const Vector3 down = BakedPose(texture, start, hand, rest);
  const Vector3 up = BakedPose(texture, start + raised, hand, rest);
  ASSERT_GT(up.y - down.y, 0.3f) << "the attack does not raise the hand";

  Platform::Host::Camera camera;
  camera.PixelWidth = W;
  camera.PixelHeight = H;
  camera.Position = {0.0f, 1.0f, -4.0f};  // looking along +z at the figure
  auto draw = [&](int frame) {
    animator.CurrentAnimationClipId = attack;
    animator.CurrentFrameIndex = frame;
    animator.NextAnimationClipId = -1;
    animator.TransitionValue = 0.0f;
    renderer.BeginFrame(W, H, {0.5f, 0.5f, 0.5f, 1.0f});
    scene.Manager->ApplyBoneMatrix();
    scene.Manager->Render();
    renderer.RenderModels(camera.ViewProjection());
    renderer.EndFrame();
    Image image;
    EXPECT_TRUE(renderer.ReadPixels(image));
    return image;
  };
  const Vector3 downOnScreen = camera.WorldToScreenPoint(down), upOnScreen = camera.WorldToScreenPoint(up);
  ASSERT_GT(upOnScreen.y - downOnScreen.y, 4.0f);

  const Image first = draw(0);
  EXPECT_TRUE(CoveredNear(first, downOnScreen));
  EXPECT_TRUE(Background(first.AtScreen(static_cast<int>(upOnScreen.x), static_cast<int>(upOnScreen.y))))
      << "the arm is up before the attack raises it";
  const Image swing = draw(raised);
  EXPECT_TRUE(CoveredNear(swing, upOnScreen)) << "no arm where the baked pose raises it, frame " << raised;

  // The body shows the team colour: red, lit, times its vertex colour.
  const Vector3 body = camera.WorldToScreenPoint(BakedPose(texture, start, spine, chest));
  const Platform::Host::Rgba8 pixel = first.AtScreen(static_cast<int>(body.x), static_cast<int>(body.y));
  EXPECT_GT(pixel.r, 40);
  EXPECT_LT(pixel.g, 8);
  EXPECT_LT(pixel.b, 8);
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
