// Model draws with real pixels from the headless GL backend: instanced quads land where the
// camera projects them in their own colours, the single-draw path gives the same picture, a
// half-float texture is sampled as its bytes say, and keyword sets compile once each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/host/FrameLoop.h"
#include "platform/host/egl/EglBackend.h"
#include "platform/host/gles/GlesRenderer.h"
#include "platform/log/Log.h"
#include "tests/platform/host/MeshFixtures.h"

namespace VORN::Platform::Host {
namespace {

using Testing::Cube;
using Testing::GroundQuad;

constexpr Color Clear{0.5f, 0.5f, 0.5f, 1.0f};

Matrix4 Translation(Vector3 p) {
  Matrix4 m;
  m.At(0, 3) = p.x;
  m.At(1, 3) = p.y;
  m.At(2, 3) = p.z;
  return m;
}

Rgba8 ToPixel(Color c) {
  auto channel = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255.0f)); };
  return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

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

// Whether two frames of one scene drawn two ways show the same picture: all but a few pixels
// (at most 1 in 200) equal, since a driver may round a pixel on an edge differently between a
// uniform and an attribute of the same value.
::testing::AssertionResult SamePicture(const Image& a, const Image& b) {
  if (a.Width != b.Width || a.Height != b.Height) return ::testing::AssertionFailure() << "sizes differ";
  int differing = 0;
  for (int y = 0; y < a.Height; ++y) {
    for (int x = 0; x < a.Width; ++x) differing += !(a.At(x, y) == b.At(x, y));
  }
  if (differing * 200 <= a.Width * a.Height) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " of " << a.Width * a.Height << " pixels differ";
}

// Draws what `draw` submits in the per-frame update and captures the frame, under a camera
// 10 units up and back, tilted down by 60 degrees.
class ModelScene final : public FrameHandler {
 public:
  std::function<void(Renderer&)> draw;
  Renderer* renderer = nullptr;
  void OnUpdate() override { draw(*renderer); }
};

class GlesModelTest : public ::testing::Test {
 protected:
  std::unique_ptr<EglBackend> backend = EglBackend::Create({ScreenSize{160, 120}, {}, std::nullopt});
  GlesRenderer& renderer = backend->Gles();
  MeshId quad = renderer.CreateMesh(GroundQuad());

  Image Render(std::function<void(Renderer&)> draw, Camera* cameraOut = nullptr) {
    ModelScene scene;
    scene.draw = std::move(draw);
    scene.renderer = &renderer;
    FakeClock clock;
    FrameLoop loop(*backend, clock, scene);
    loop.SetClearColor(Clear);
    loop.MainCamera().Position = {0, 10, -6};
    loop.MainCamera().Rotation = Euler(60, 0, 0);
    Image captured;
    loop.RequestCapture([&captured](const Image& frame) { captured = frame; });
    loop.RunFrame();
    if (cameraOut) *cameraOut = loop.MainCamera();
    return captured;
  }
};

TEST_F(GlesModelTest, InstancedQuadsLandAtTheirProjectedPixelsAndSingleDrawsMatchThem) {
  ASSERT_NE(quad, 0u);
  const Vector3 positions[] = {{-3, 0, 0}, {0, 0, 2}, {3, 0, -1}};
  const Color tints[] = {Colors::Red, Colors::Green, Colors::Blue};
  std::vector<Matrix4> matrices;
  std::vector<Vector4> tintArray;
  for (int k = 0; k < 3; ++k) {
    matrices.push_back(Translation(positions[k]));
    tintArray.push_back({tints[k].r, tints[k].g, tints[k].b, tints[k].a});
  }
  Material material("Props/MobileDiffuse");
  material.EnableKeyword(InstancingKeyword);
  material.SetInstancingEnabled(true);

  Camera camera;
  const Image instanced = Render(
      [&](Renderer& r) {
        PropertyBlock block;
        block.SetVectorArray("tintColor", tintArray);
        ASSERT_TRUE(r.DrawMeshInstanced(quad, material, DrawPass::Main, matrices, block));
      },
      &camera);
  ASSERT_EQ(instanced.Width, 160);
  for (int k = 0; k < 3; ++k) {
    const Vector3 centre = camera.WorldToScreenPoint(positions[k]);
    EXPECT_TRUE(ColourAt(instanced, centre, ToPixel(tints[k])))
        << "quad " << k << " at " << centre.x << ", " << centre.y;
    // The quad's far corner is its own colour, a step past it the clear colour.
    const Vector3 corner = camera.WorldToScreenPoint(positions[k] + Vector3{0.9f, 0, 0.9f});
    EXPECT_TRUE(ColourAt(instanced, corner, ToPixel(tints[k]))) << "quad " << k;
    const Vector3 outside = camera.WorldToScreenPoint(positions[k] + Vector3{1.3f, 0, 1.3f});
    EXPECT_TRUE(Near(instanced.AtScreen(static_cast<int>(outside.x), static_cast<int>(outside.y)), ToPixel(Clear)))
        << "quad " << k;
  }

  // The path of devices without instancing: one draw per unit with single values.
  Material single("Props/MobileDiffuse");
  const Image separate = Render([&](Renderer& r) {
    for (int k = 0; k < 3; ++k) {
      PropertyBlock block;
      block.SetVector("tintColor", tintArray[k]);
      ASSERT_TRUE(r.DrawMesh(quad, single, DrawPass::Main, matrices[k], block));
    }
  });
  EXPECT_TRUE(SamePicture(instanced, separate));
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(ColourAt(separate, camera.WorldToScreenPoint(positions[k]), ToPixel(tints[k]))) << "quad " << k;
  }
  // Two variants: with and without instancing.
  EXPECT_EQ(renderer.ShaderVariantCount(), 2u);
}

TEST_F(GlesModelTest, InstanceDataStaysRightWhenTheStreamBufferFillsUp) {
  // 30 full draws of 50 stream more per-instance bytes than the stream buffer first holds; the
  // last draws, past the point where it is replaced, put the final colours on three quads that
  // every draw covers (an equal depth lets a later draw's pixels through).
  const Vector3 positions[] = {{-3, 0, 0}, {0, 0, 2}, {3, 0, -1}};
  const Vector4 finals[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  std::vector<Matrix4> matrices(50, Translation({100, 0, 100}));  // the rest out of view
  for (int k = 0; k < 3; ++k) matrices[static_cast<std::size_t>(k)] = Translation(positions[k]);
  const Material material("Props/MobileDiffuse");
  Camera camera;
  const Image image = Render(
      [&](Renderer& r) {
        PropertyBlock block;
        std::vector<Vector4> tints(50, {1, 0, 1, 1});
        for (int d = 0; d < 30; ++d) {
          if (d == 29) std::copy(std::begin(finals), std::end(finals), tints.begin());
          block.SetVectorArray("tintColor", tints);
          ASSERT_TRUE(r.DrawMeshInstanced(quad, material, DrawPass::Main, matrices, block));
        }
      },
      &camera);
  for (int k = 0; k < 3; ++k) {
    const Color expected{finals[k].x, finals[k].y, finals[k].z, 1};
    EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint(positions[k]), ToPixel(expected))) << "quad " << k;
  }
}

TEST_F(GlesModelTest, AHalfFloatTextureIsSampledNearestFromItsOwnBytes) {
  // Two texels of half floats: (1, 0, 0, 1) then (0, 0.5, 1, 1); 1.0 is 0x3C00, 0.5 0x3800.
  const std::uint8_t bytes[16] = {0x00, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C,
                                  0x00, 0x00, 0x00, 0x38, 0x00, 0x3C, 0x00, 0x3C};
  const TextureId texture = renderer.CreateHalfFloatTexture(2, 1, bytes);
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(renderer.CreateHalfFloatTexture(2, 1, std::span(bytes).first(15)), 0u);
  Material material("Props/MobileDiffuse");
  material.SetTexture("_MainTex", texture);
  material.SetColor("tintColor", Colors::White);  // a material value where the block has none
  Camera camera;
  const Image image =
      Render([&](Renderer& r) { ASSERT_TRUE(r.DrawMesh(quad, material, DrawPass::Main, Matrix4{}, PropertyBlock{})); },
             &camera);
  // u runs along x: the left half is the first texel, the right half the second, with no blend
  // between them even next to the seam.
  const Rgba8 first{255, 0, 0, 255}, second{0, 128, 255, 255};
  EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint({-0.5f, 0, 0}), first));
  EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint({0.5f, 0, 0}), second));
  const Vector3 seam = camera.WorldToScreenPoint({0, 0, 0});
  const Rgba8 left = image.AtScreen(static_cast<int>(seam.x) - 2, static_cast<int>(seam.y));
  const Rgba8 right = image.AtScreen(static_cast<int>(seam.x) + 2, static_cast<int>(seam.y));
  EXPECT_TRUE(Near(left, first) && Near(right, second)) << int(left.g) << " " << int(right.g);
}

TEST_F(GlesModelTest, AMeshPast65535VerticesDrawsFromItsHighIndices) {
  // The ground quad's corners at the end of 70,000 vertices, the rest far out of view: cut to
  // 16 bits, the indices would name vertices there and draw nothing visible.
  MeshData big;
  big.Positions.assign(70000, {500, 500, 500});
  const MeshData corners = GroundQuad();
  std::copy(corners.Positions.begin(), corners.Positions.end(), big.Positions.end() - 4);
  for (const std::uint32_t i : corners.Indices) big.Indices.push_back(69996 + i);
  Mesh mesh(renderer);
  mesh.Data() = std::move(big);
  ASSERT_TRUE(mesh.Upload(true)) << mesh.Error();
  Material material("Props/MobileDiffuse");
  material.SetColor("tintColor", Colors::Blue);
  Camera camera;
  const Image image = Render(
      [&](Renderer& r) { ASSERT_TRUE(r.DrawMesh(mesh.Id(), material, DrawPass::Main, Matrix4{}, PropertyBlock{})); },
      &camera);
  EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint({0, 0, 0}), {0, 0, 255, 255}));
}

TEST_F(GlesModelTest, AKeywordSetCompilesOnceInAnyOrderAndAnUnknownShaderDrawsNothing) {
  Material first("Props/MobileDiffuse"), second("Props/MobileDiffuse");
  first.EnableKeyword("TEAM_RECOLOR");
  first.EnableKeyword("CUT_OUT");
  second.EnableKeyword("CUT_OUT");
  second.EnableKeyword("TEAM_RECOLOR");
  second.SetColor("tintColor", Colors::Green);
  Material unknown("AnimationInstancing/Nowhere");
  unknown.SetColor("tintColor", Colors::Red);
  // A name that spells out the variant's key: its failure must not stand in for the variant.
  Material impostor("Props/MobileDiffuse\nCUT_OUT\nTEAM_RECOLOR");
  CapturingLogSink log;
  auto draw = [&](Renderer& r) {
    r.DrawMesh(quad, impostor, DrawPass::Main, Translation({3, 0, 0}), PropertyBlock{});
    r.DrawMesh(quad, first, DrawPass::Main, Translation({-3, 0, 0}), PropertyBlock{});
    r.DrawMesh(quad, second, DrawPass::Main, Translation({3, 0, 0}), PropertyBlock{});
    r.DrawMesh(quad, unknown, DrawPass::Main, Translation({0, 0, 2}), PropertyBlock{});
  };
  Render(draw);
  Camera camera;
  const Image image = Render(draw, &camera);
  EXPECT_EQ(renderer.ShaderVariantCount(), 3u);  // the keyword set, and the two unknown shaders' failures
  // Each unknown shader is reported once over both frames, its name on one line.
  EXPECT_EQ(log.Messages(LogLevel::Warning),
            (std::vector<std::string>{
                "Model draw with the unknown shader \"Props/MobileDiffuse?CUT_OUT?TEAM_RECOLOR\": nothing drawn",
                "Model draw with the unknown shader \"AnimationInstancing/Nowhere\": nothing drawn"}));
  EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint({3, 0, 0}), ToPixel(Colors::Green)));
  // A material without a tint draws black; the unknown shader nothing at all.
  EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint({-3, 0, 0}), {0, 0, 0, 255}));
  EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint({0, 0, 2}), ToPixel(Clear)));
}

TEST_F(GlesModelTest, ATransparentMaterialBlendsOverWhatItsLaterQueueFindsDrawn) {
  // Half-transparent green just above an opaque red quad, submitted first: its queue (2470)
  // draws it after the red one, blended (source alpha, one minus source alpha). It writes no
  // depth, so a blue quad below it drawn later still (queue 2471) covers it.
  Material glass("Props/MobileDiffuse"), paint("Props/MobileDiffuse"), floor("Props/MobileDiffuse");
  glass.SetColor("tintColor", {0, 1, 0, 0.5f});
  glass.SetInt("_Src", 5);
  glass.SetInt("_Dst", 10);
  glass.SetInt("_ZWrite", 0);
  glass.SetRenderQueue(2470);
  paint.SetColor("tintColor", Colors::Red);
  floor.SetColor("tintColor", Colors::Blue);
  floor.SetRenderQueue(2471);
  Camera camera;
  const Image image = Render(
      [&](Renderer& r) {
        r.DrawMesh(quad, glass, DrawPass::Main, Translation({0.5f, 0.5f, 0}), PropertyBlock{});
        r.DrawMesh(quad, paint, DrawPass::Main, Translation({-0.5f, 0, 0}), PropertyBlock{});
        r.DrawMesh(quad, floor, DrawPass::Main, Translation({1.5f, 0.25f, 0}), PropertyBlock{});
      },
      &camera);
  const Rgba8 mixed{128, 128, 0, 255};
  EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint({-0.2f, 0.5f, 0}), mixed));            // glass over red
  EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint({1.2f, 0.5f, 0}), {0, 0, 255, 255}));  // blue over glass
  EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint({-1.2f, 0, 0}), {255, 0, 0, 255}));    // red alone
}

TEST_F(GlesModelTest, ValuesOfTheWrongKindNeitherFailTheFrameNorStopTheDraw) {
  // Properties from asset files may name a shader value with the wrong kind or an unknown code.
  // The frame still completes without a GL error (a capture needs one) and each quad is drawn.
  Material odd("Props/MobileDiffuse");
  odd.SetMatrix("_MainTex", Matrix4{});                              // a sampler given a matrix: reads white
  odd.SetInt("_Src", 99);                                            // a blend code out of range reads one,
  odd.SetColor("_Dst", Colors::Red);                                 // and a colour for a number zero
  odd.SetTexture("teamColor", 12345);                                // a vector given an unknown texture
  odd.SetFloat("_ZWrite", std::numeric_limits<float>::quiet_NaN());  // numbers no int can hold
  Material huge = odd;
  huge.SetFloat("_Src", 3e38f);
  std::vector<Matrix4> matrices{Translation({-3, 0, 0}), Translation({3, 0, 0})};
  PropertyBlock block;
  Matrix4 green = Matrix4::Zero();
  green.m[1] = green.m[3] = 1.0f;                                         // first column (0, 1, 0, 1)
  block.SetMatrixArray("tintColor", std::vector<Matrix4>{green, green});  // a vector fed matrices
  block.SetFloatArray("outlineWidth", std::vector<float>{1, 2});          // read by no shader here
  Camera camera;
  const Image image = Render(
      [&](Renderer& r) {
        ASSERT_TRUE(r.DrawMeshInstanced(quad, odd, DrawPass::Main, matrices, block));
        ASSERT_TRUE(r.DrawMeshInstanced(quad, huge, DrawPass::Main, std::span(matrices).first(1), block));
        PropertyBlock single;
        single.SetFloatArray("tintColor", std::vector<float>{1, 0, 0, 1});  // a vector fed floats
        single.SetMatrix("worldMatrix", Matrix4::Zero());                   // the draw's matrix wins
        ASSERT_TRUE(r.DrawMesh(quad, odd, DrawPass::Main, Translation({0, 0, 2}), single));
      },
      &camera);
  ASSERT_EQ(image.Width, 160) << "no capture: the frame raised a GL error";
  for (const Vector3 at : {Vector3{-3, 0, 0}, Vector3{3, 0, 0}}) {
    EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint(at), {0, 255, 0, 255})) << at.x;
  }
  // Floats for a vector: the first float, the rest zero (red's first channel).
  EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint({0, 0, 2}), {255, 0, 0, 255}));
}

TEST_F(GlesModelTest, ShadowAndOutlinePassesDrawTheSameInstancedAndSingle) {
  MeshData shadowQuad = GroundQuad();
  for (Vector3& p : shadowQuad.Positions) p = p * 0.5f;  // side 1, as the shadow quad is
  const MeshId unitQuad = renderer.CreateMesh(shadowQuad);
  const MeshId cube = renderer.CreateMesh(Cube());
  ASSERT_NE(cube, 0u);
  Material body("Props/MobileDiffuse"), outline("Props/Outline"), disc("Props/SimpleShadow"), flat("Props/Shadow");
  body.SetColor("tintColor", Colors::Red);
  disc.SetFloat("_modelHeight", 2.0f);
  const Vector3 discs[] = {{-4, 0, 0}, {4, 0, 0}};
  const std::vector<Matrix4> discMatrices{Translation(discs[0]), Translation(discs[1])};
  const std::vector<Matrix4> cubeMatrix{Matrix4{}};
  const std::vector<Matrix4> flatMatrix{Translation({0, 1, 3})};  // a cube floating 1 above its shadow

  auto scene = [&](bool instanced) {
    return [&, instanced](Renderer& r) {
      PropertyBlock block;
      r.DrawMesh(cube, body, DrawPass::Main, cubeMatrix[0], block);
      if (instanced) {
        block.SetFloatArray("outlineWidth", std::vector<float>{0.3f});
        block.SetVectorArray("outlineColor", std::vector<Vector4>{{1, 1, 0, 1}});
        ASSERT_TRUE(r.DrawMeshInstanced(cube, outline, DrawPass::Outline, cubeMatrix, block));
        block.Clear();
        block.SetFloatArray("shadowHeight", std::vector<float>{0, 0});
        ASSERT_TRUE(r.DrawMeshInstanced(unitQuad, disc, DrawPass::Shadow, discMatrices, block));
        block.SetFloatArray("shadowHeight", std::vector<float>{0});
        ASSERT_TRUE(r.DrawMeshInstanced(cube, flat, DrawPass::Shadow, flatMatrix, block));
        return;
      }
      block.SetFloat("outlineWidth", 0.3f);
      block.SetVector("outlineColor", {1, 1, 0, 1});
      r.DrawMesh(cube, outline, DrawPass::Outline, cubeMatrix[0], block);
      block.Clear();
      block.SetFloat("shadowHeight", 0);
      for (const Matrix4& m : discMatrices) r.DrawMesh(unitQuad, disc, DrawPass::Shadow, m, block);
      r.DrawMesh(cube, flat, DrawPass::Shadow, flatMatrix[0], block);
    };
  };
  Camera camera;
  const Image instanced = Render(scene(true), &camera);
  const Image single = Render(scene(false));
  EXPECT_TRUE(SamePicture(instanced, single));

  // The body's top in full light; the outline's rim beyond its right side, where only the
  // pushed-out back faces reach (the front faces are culled, or they would cover the body).
  EXPECT_TRUE(ColourAt(instanced, camera.WorldToScreenPoint({0, 1, 0}), {255, 0, 0, 255}));
  EXPECT_TRUE(ColourAt(instanced, camera.WorldToScreenPoint({1.3f, 0, 0}), {255, 255, 0, 255}));
  // A disc is half black at its centre, clear at the quad's corner.
  const Rgba8 halfDark = ToPixel({0.25f, 0.25f, 0.25f, 1});
  for (const Vector3& centre : discs) {
    EXPECT_TRUE(ColourAt(instanced, camera.WorldToScreenPoint(centre), halfDark)) << centre.x;
    EXPECT_TRUE(ColourAt(instanced, camera.WorldToScreenPoint(centre + Vector3{0.95f, 0, 0.95f}), ToPixel(Clear)));
  }
  // The flattened cube's top and bottom land on the same pixels: darkened once, not twice.
  EXPECT_TRUE(ColourAt(instanced, camera.WorldToScreenPoint({0.5f, 0, 3}), ToPixel({0.3f, 0.3f, 0.3f, 1})));
}

TEST_F(GlesModelTest, TheAmbientLightIsAddedToTheSunOnEveryFaceOfALitModel) {
  const MeshId cube = renderer.CreateMesh(Cube());
  ASSERT_NE(cube, 0u);
  Material material("Props/MobileDiffuse");
  material.SetColor("tintColor", Colors::White);
  const auto draw = [&](Renderer& r) { ASSERT_TRUE(r.DrawMesh(cube, material, DrawPass::Main, Translation({0, 0, 0}), {})); };
  // The face turned up gets the ambient light and the sun's 0.4; a face turned sideways (the
  // one towards the camera) the ambient light alone. By default those are 1 and 0.6.
  const struct {
    Color ambient;
    Color top, side;
  } cases[] = {
      {Renderer::DefaultAmbientColor, {1.0f, 1.0f, 1.0f, 1.0f}, {0.6f, 0.6f, 0.6f, 1.0f}},
      {{0.1f, 0.3f, 0.6f, 1.0f}, {0.5f, 0.7f, 1.0f, 1.0f}, {0.1f, 0.3f, 0.6f, 1.0f}},
      {{0.0f, 0.0f, 0.0f, 0.0f}, {0.4f, 0.4f, 0.4f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    renderer.SetAmbientColor(c.ambient);
    Camera camera;
    const Image image = Render(draw, &camera);
    EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint({0, 1, 0}), ToPixel(c.top))) << "top, ambient " << c.ambient.r;
    EXPECT_TRUE(ColourAt(image, camera.WorldToScreenPoint({0, 0, -1}), ToPixel(c.side))) << "side, ambient " << c.ambient.r;
  }
}

}  // namespace
}  // namespace VORN::Platform::Host
