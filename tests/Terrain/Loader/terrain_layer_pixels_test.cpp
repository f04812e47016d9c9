// The terrain drawn headless (EGL on Mesa) with the layer shader, which the tile material names:
// at computed pixels of a small plateau map, the layer textures themselves as the tile's uv
// (mirrored and turned by the encoded variation) samples them, blended over the base colour by
// the layer's weight at the point, its painted corners interpolated across the tile (a tile with
// one painted corner shows the layer near that corner only); and the static shadow map of the shadow camera: the ground
// points whose way to the sun crosses the plateau's top get the ambient light only, the open
// ground the full light (each within 1 px); and the plateau's cliff faces drawn as rock of the
// cliff colour, with the flat layers on the top above them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Animation/PostEffects/ShadowCamera.h"
#include "Terrain/Loader/TerrainDrawing.h"
#include "Terrain/Loader/TerrainIo.h"
#include "Terrain/Texturing/TerrainLayerShading.h"
#include "Terrain/Texturing/TerrainTexturing.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/egl/EglBackend.h"
#include "tests/Terrain/Loader/PlateauTesting.h"

namespace VORN::Engine::Terrain {
namespace {

namespace Host = Platform::Host;
using Platform::Vector2;
using Platform::Vector3;

constexpr int Width = 640, Height = 360;
constexpr int Size = Testing::PlateauSize;
const std::string Layer0 = "Layer0", Layer1 = "Layer1";
const Host::Rgba8 Red{200, 40, 40, 255}, Blue{40, 40, 200, 255}, Yellow{220, 200, 40, 255}, Cyan{40, 200, 200, 255};

// An 8 x 8 texture whose left half (u < 0.5) is `left` and right half `right`.
Host::Image Halves(Host::Rgba8 left, Host::Rgba8 right) {
  Host::Image image{8, 8, std::vector<std::uint8_t>(8 * 8 * 4)};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const Host::Rgba8 c = x < 4 ? left : right;
      std::uint8_t* p = &image.Pixels[static_cast<std::size_t>((y * 8 + x) * 4)];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  return image;
}

// The tile material names the layer shader (`layerShader`), and two layer textures resolve.
// `cliffColor`, when set, is the material's own cliff colour.
class LayerStore final : public Testing::NoTileSetStore {
 public:
  bool layerShader = true;
  std::optional<Host::Color> cliffColor;
  Platform::Routine LoadMaterial(std::string address, std::shared_ptr<const Host::Material>& out) override {
    out = nullptr;
    if (layerShader && address == "TileMat") {
      auto material = std::make_shared<Host::Material>(std::string(TileSystem::LayerShaderName));
      if (cliffColor) material->SetColor(TileSystem::CliffColorProperty, *cliffColor);
      out = std::move(material);
    }
    co_return;
  }
  Platform::Routine LoadTexture(std::string address, std::shared_ptr<const Host::Image>& out) override {
    out = address == Layer0   ? std::make_shared<const Host::Image>(Halves(Red, Blue))
          : address == Layer1 ? std::make_shared<const Host::Image>(Halves(Yellow, Cyan))
                              : nullptr;
    co_return;
  }
};

// The plateau's map: its top painted with layer 0 (variation 0); on the open ground, control
// points (1, 1) and (2, 1) carry layer 1 at variation 2 (half of tile (1, 1), turned twice).
// `painted` false: no paint at all. The top stands `height` above the ground.
std::string PlateauText(bool painted, float height = 1.0f) {
  const nlohmann::json materials = {{"TileMatPath", "TileMat"}, {"LayerTexturePaths", {Layer0, Layer1, "", ""}}};
  return Testing::PlateauText(
      [painted](int col, int row, bool raised, nlohmann::json& value, nlohmann::json& variation) {
        if (!painted) return;
        value[0] = raised ? 1 : 0;
        value[1] = row == 1 && (col == 1 || col == 2) ? 1 : 0;
        variation[1] = 2;
      },
      height, {{"MatSetting", materials}});
}

// Whether a pixel within 1 px of screen point (x, y) has `colour` (each channel within 3).
bool ColourNear(const Host::Image& image, Vector3 screen, Host::Color colour) { return Testing::ColourNear(image, screen, colour, 3); }

std::string Describe(const Host::Image& image, Vector3 screen, Host::Color expected) {
  return Testing::Describe(image, screen) + ", expected (" + std::to_string(Testing::Channel(expected.r)) + ", " +
         std::to_string(Testing::Channel(expected.g)) + ", " + std::to_string(Testing::Channel(expected.b)) + ")";
}

// The mesh's uv and paint at ground point (x, z), from its highest triangle there that faces up.
struct SurfacePoint {
  Vector3 position;
  Vector2 uv;
  Host::Color paint;
};
std::optional<SurfacePoint> SurfaceAt(const Host::MeshData& mesh, float x, float z) {
  std::optional<SurfacePoint> best;
  for (std::size_t t = 0; t + 2 < mesh.Indices.size(); t += 3) {
    const std::uint32_t i[3] = {mesh.Indices[t], mesh.Indices[t + 1], mesh.Indices[t + 2]};
    const Vector3 a = mesh.Positions[i[0]], b = mesh.Positions[i[1]], c = mesh.Positions[i[2]];
    const float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
    if (std::abs(d) < 1e-8f) continue;
    const float w0 = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / d;
    const float w1 = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / d;
    const float w2 = 1.0f - w0 - w1;
    if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
    const float y = a.y * w0 + b.y * w1 + c.y * w2;
    if (best && best->position.y >= y) continue;
    const auto uv = [&](int k) { return mesh.Uv0[i[k]]; };
    best = SurfacePoint{{x, y, z},
                        {uv(0).x * w0 + uv(1).x * w1 + uv(2).x * w2, uv(0).y * w0 + uv(1).y * w1 + uv(2).y * w2},
                        mesh.Colors[i[2]]};
  }
  return best;
}

Host::Color ToColor(Host::Rgba8 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f}; }
Host::Color Mix(Host::Color a, Host::Color b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f}; }
Host::Color Scaled(Host::Color c, float s) { return {c.r * s, c.g * s, c.b * s, 1.0f}; }

// The uv a layer samples for its encoded channel value: mirrored (bit 4), then turned by the
// phase (bits 5 and 6); a full tile unturned.
Vector2 LayerUv(Vector2 uv, int value) {
  if (value == 15 || value == 31) return uv;
  if ((value >> 4) & 1) uv.x = 1.0f - uv.x;
  return TileSystem::RotateUV(uv, (value >> 5) & 3);
}

// A layer's weight at ground point (x, z) of the unit tiles: its painted corners of the tile
// interpolated at the point's place in it.
float Weight(int value, float x, float z) {
  return TileSystem::CornerWeight(TileSystem::PaintedCorners(value), x - std::floor(x), z - std::floor(z));
}

// Draws the loaded terrain (and, when given, the shadow camera first) each frame.
class DrawTerrain final : public Host::FrameHandler {
 public:
  TerrainDrawing* drawing = nullptr;
  ZQ_AnimationSystem::ShadowCamera* shadow = nullptr;
  void OnUpdate() override {
    if (shadow != nullptr) {
      shadow->Render();
      shadow->Pump();
    }
    drawing->Draw();
  }
};

struct Drawn {
  std::unique_ptr<Host::EglBackend> backend;
  std::optional<Host::Image> picture;
  Host::Camera camera;
};

// Loads the plateau, draws it for `frames` frames (with a shadow camera lit at `light` when
// given) and captures the last.
void DrawText(const std::string& text, std::optional<Vector3> light, int frames, TerrainIo& io, Drawn& out) {
  io.LoadFileFromJsonSync(text, true);
  ASSERT_TRUE(io.Loaded());
  try {
    out.backend = Host::EglBackend::Create({Host::ScreenSize{Width, Height}, {}, std::nullopt});
  } catch (const std::exception& error) {
    GTEST_SKIP() << "no headless GL here: " << error.what();
  }
  TerrainDrawing drawing(out.backend->GetRenderer());
  ASSERT_TRUE(drawing.Upload(io));
  ASSERT_TRUE(drawing.UsesLayerShader());
  std::unique_ptr<ZQ_AnimationSystem::ShadowCamera> shadow;
  if (light) {
    ZQ_AnimationSystem::ShadowScene scene;
    scene.FirstDirectionalLight = [light] { return light; };
    scene.CollectCasters = [&drawing](std::vector<Host::DepthDraw>& casters) { casters.push_back({drawing.MeshId(), Host::Matrix4{}}); };
    shadow = std::make_unique<ZQ_AnimationSystem::ShadowCamera>(out.backend->GetRenderer(), std::move(scene));
    shadow->MapSize = {static_cast<float>(Size), static_cast<float>(Size)};
    shadow->Refresh();
  }
  DrawTerrain handler;
  handler.drawing = &drawing;
  handler.shadow = shadow.get();
  Host::FakeClock clock;
  Host::FrameLoop loop(*out.backend, clock, handler);
  Host::Camera& camera = loop.MainCamera();
  camera.PixelWidth = Width;
  camera.PixelHeight = Height;
  Host::PlaceOnRig(camera, TerrainDrawing::OverviewPose(*io.TileMapGenerator()));
  for (int frame = 0; frame + 1 < frames; ++frame) loop.RunFrame();
  loop.RequestCapture([&out](const Host::Image& image) { out.picture = image; });
  loop.RunFrame();
  out.camera = camera;
  if (shadow) {
    EXPECT_EQ(shadow->RenderCount(), 1);
  }
}

void Draw(bool painted, std::optional<Vector3> light, int frames, TerrainIo& io, Drawn& out, float height = 1.0f) {
  DrawText(PlateauText(painted, height), light, frames, io, out);
}

TEST(TerrainLayerPixels, EachLayerSamplesItsTextureAtTheTurnedUvByItsWeight) {
  LayerStore store;
  TerrainIo io(store);
  Drawn drawn;
  Draw(true, std::nullopt, 1, io, drawn);
  if (!drawn.picture) return;
  const Host::MeshData world = io.TileMapGenerator()->CombinedMeshInWorld();

  struct Case {
    float x, z;
    int layer;         // the layer painted there, -1 for none
    Host::Image image;  // its texture
  };
  const Case cases[] = {
      {4.2f, 4.5f, 0, Halves(Red, Blue)},    {4.8f, 4.5f, 0, Halves(Red, Blue)},    {5.25f, 5.3f, 0, Halves(Red, Blue)},
      {1.25f, 1.5f, 1, Halves(Yellow, Cyan)}, {1.75f, 1.5f, 1, Halves(Yellow, Cyan)}, {7.5f, 1.5f, -1, {}},
  };
  int sampledLeft = 0, sampledRight = 0;
  for (const Case& c : cases) {
    const std::optional<SurfacePoint> point = SurfaceAt(world, c.x, c.z);
    ASSERT_TRUE(point.has_value()) << c.x << ", " << c.z;
    Host::Color expected = TerrainDrawing::BaseColor;
    if (c.layer >= 0) {
      const float channel = c.layer == 0 ? point->paint.r : point->paint.g;
      const int value = static_cast<int>(std::lround(channel * 256.0f));
      const Vector2 uv = LayerUv(point->uv, value);
      // Away from the texture's seam, so that the filter reads one half only.
      ASSERT_GT(std::abs(uv.x - 0.5f), 0.12f) << "the sample point lies on the seam: " << c.x << ", " << c.z;
      (uv.x < 0.5f ? sampledLeft : sampledRight)++;
      const Host::Rgba8 texel = c.image.At(uv.x < 0.5f ? 1 : 6, 3);
      expected = Mix(expected, ToColor(texel), Weight(value, c.x, c.z));
    }
    // Flat ground, lit from straight above: the full light.
    const Vector3 screen = drawn.camera.WorldToScreenPoint(point->position);
    EXPECT_TRUE(ColourNear(*drawn.picture, screen, expected)) << c.x << ", " << c.z << ": " << Describe(*drawn.picture, screen, expected);
  }
  // Both halves of the textures were seen: the layers are sampled, not averaged.
  EXPECT_GT(sampledLeft, 0);
  EXPECT_GT(sampledRight, 0);
  // The partly painted tile is turned: its layer-1 value carries phase 2.
  const std::optional<SurfacePoint> turned = SurfaceAt(world, 1.5f, 1.5f);
  ASSERT_TRUE(turned.has_value());
  EXPECT_EQ((std::lround(turned->paint.g * 256.0f) >> 5) & 3, 2);
}

TEST(TerrainLayerPixels, ATileWithOnePaintedCornerShowsTheLayerNearThatCornerOnly) {
  // One control point painted per layer: layer 1 at (1, 7) turned once (variation 1), layer 0 at
  // (8, 7) mirrored and turned once (variation 5). Each shows in the four tiles around its point,
  // strongest at the point and fading to nothing at the tiles' far corners.
  const nlohmann::json materials = {{"TileMatPath", "TileMat"}, {"LayerTexturePaths", {Layer0, Layer1, "", ""}}};
  const std::string text = Testing::PlateauText(
      [](int col, int row, bool, nlohmann::json& value, nlohmann::json& variation) {
        value[0] = col == 8 && row == 7 ? 1 : 0;
        value[1] = col == 1 && row == 7 ? 1 : 0;
        variation[0] = 5;
        variation[1] = 1;
      },
      1.0f, {{"MatSetting", materials}});
  LayerStore store;
  TerrainIo io(store);
  Drawn drawn;
  DrawText(text, std::nullopt, 1, io, drawn);
  if (!drawn.picture) return;
  const Host::MeshData world = io.TileMapGenerator()->CombinedMeshInWorld();

  struct Case {
    float x, z;
    int layer;
    float weight;  // the layer's weight there
  };
  const Case cases[] = {
      // Tile (1, 6): corner 3 painted.
      {1.15f, 6.85f, 1, 0.7225f}, {1.85f, 6.15f, 1, 0.0225f}, {1.85f, 6.85f, 1, 0.1275f}, {1.15f, 6.15f, 1, 0.1275f},
      // Tile (0, 7), across the point: corner 1 painted.
      {0.85f, 7.15f, 1, 0.7225f}, {0.15f, 7.85f, 1, 0.0225f},
      // Tile (7, 6): corner 2 painted; tile (8, 7): corner 0.
      {7.85f, 6.85f, 0, 0.7225f}, {7.15f, 6.15f, 0, 0.0225f}, {8.15f, 7.15f, 0, 0.7225f}, {8.85f, 7.85f, 0, 0.0225f},
  };
  for (const Case& c : cases) {
    const std::optional<SurfacePoint> point = SurfaceAt(world, c.x, c.z);
    ASSERT_TRUE(point.has_value()) << c.x << ", " << c.z;
    const float channel = c.layer == 0 ? point->paint.r : point->paint.g;
    const int value = static_cast<int>(std::lround(channel * 256.0f));
    ASSERT_NEAR(Weight(value, c.x, c.z), c.weight, 1e-4f) << c.x << ", " << c.z;
    const Vector2 uv = LayerUv(point->uv, value);
    ASSERT_GT(std::abs(uv.x - 0.5f), 0.12f) << "the sample point lies on the seam: " << c.x << ", " << c.z;
    const Host::Image image = c.layer == 0 ? Halves(Red, Blue) : Halves(Yellow, Cyan);
    const Host::Color expected = Mix(TerrainDrawing::BaseColor, ToColor(image.At(uv.x < 0.5f ? 1 : 6, 3)), c.weight);
    const Vector3 screen = drawn.camera.WorldToScreenPoint(point->position);
    EXPECT_TRUE(ColourNear(*drawn.picture, screen, expected)) << c.x << ", " << c.z << ": " << Describe(*drawn.picture, screen, expected);
  }
  // Tiles touching neither point stay bare.
  for (const Vector2 p : {Vector2{4.5f, 1.5f}, Vector2{2.5f, 7.5f}}) {
    const std::optional<SurfacePoint> point = SurfaceAt(world, p.x, p.y);
    ASSERT_TRUE(point.has_value());
    const Vector3 screen = drawn.camera.WorldToScreenPoint(point->position);
    EXPECT_TRUE(ColourNear(*drawn.picture, screen, TerrainDrawing::BaseColor)) << Describe(*drawn.picture, screen, TerrainDrawing::BaseColor);
  }
}

TEST(TerrainLayerPixels, CliffFacesShowTheCliffRockAndTheTopItsLayers) {
  // The plateau 3 high seen from the south: its south wall faces the camera. The material's own
  // cliff colour is far from every layer and the base, so rock cannot pass for paint.
  const Host::Color cliff{0.9f, 0.2f, 0.8f, 1.0f};
  constexpr float Top = 3.0f;
  LayerStore store;
  store.cliffColor = cliff;
  TerrainIo io(store);
  Drawn drawn;
  Draw(true, std::nullopt, 1, io, drawn, Top);
  if (!drawn.picture) return;
  const Host::MeshData world = io.TileMapGenerator()->CombinedMeshInWorld();
  ASSERT_EQ(world.Normals.size(), world.Positions.size());

  // The middles of wall triangles facing the camera whose vertex normals all lean far from up
  // (the wall rises 3 over one tile: its normals' y is about 0.32), so that the point is rock
  // through and through and the sun, from above, adds at most 0.4 x their y.
  const float ambient = Host::Renderer::DefaultAmbientColor.r;
  int walls = 0, shades = 0;
  std::optional<std::uint8_t> firstShade;
  for (std::size_t t = 0; t + 2 < world.Indices.size(); t += 3) {
    const std::uint32_t i[3] = {world.Indices[t], world.Indices[t + 1], world.Indices[t + 2]};
    float steepest = 0.0f;
    for (const std::uint32_t k : i) steepest = std::max(steepest, world.Normals[k].y);
    const Vector3 a = world.Positions[i[0]], b = world.Positions[i[1]], c = world.Positions[i[2]];
    const Vector3 middle = (a + b + c) * (1.0f / 3.0f);
    if (steepest > 0.4f || middle.z > 4.0f || middle.y < 0.4f || middle.y > Top - 0.4f) continue;
    const Vector3 u = b - a, v = c - a;
    const Vector3 normal{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float area = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // Facing south (the camera) and large enough on screen to hold a 3 x 3 px neighbourhood.
    if (area < 0.02f || normal.z / area > -0.9f || middle.x < 3.5f || middle.x > 5.5f) continue;
    const Vector3 screen = drawn.camera.WorldToScreenPoint(middle);
    ++walls;
    // Rock shades 0.8..1 of the cliff colour, under the ambient light and that share of the sun.
    const auto within = [&](std::uint8_t p, float channel) {
      return p + 3 >= Testing::Channel(channel * 0.8f * ambient) && p <= Testing::Channel(channel * (ambient + 0.4f * steepest)) + 3;
    };
    const Host::Rgba8 p = drawn.picture->AtScreen(static_cast<int>(std::floor(screen.x)), static_cast<int>(std::floor(screen.y)));
    EXPECT_TRUE(within(p.r, cliff.r) && within(p.g, cliff.g) && within(p.b, cliff.b))
        << middle.x << ", " << middle.y << ", " << middle.z << ": " << Testing::Describe(*drawn.picture, screen);
    if (!firstShade) firstShade = p.r;
    if (p.r != *firstShade) ++shades;
  }
  EXPECT_GE(walls, 4);
  // The strata: the rock is not one flat colour.
  EXPECT_GT(shades, 0);

  // The top, level ground at the plateau's height, keeps its layer: layer 0's texture over the
  // base, in the full light.
  for (const Vector2 p : {Vector2{4.2f, 4.5f}, Vector2{4.8f, 4.5f}}) {
    const std::optional<SurfacePoint> point = SurfaceAt(world, p.x, p.y);
    ASSERT_TRUE(point.has_value());
    ASSERT_NEAR(point->position.y, Top, 1e-4f);
    const int value = static_cast<int>(std::lround(point->paint.r * 256.0f));
    const Vector2 uv = LayerUv(point->uv, value);
    ASSERT_GT(std::abs(uv.x - 0.5f), 0.12f) << "the sample point lies on the seam: " << p.x << ", " << p.y;
    const Host::Color expected = Mix(TerrainDrawing::BaseColor, ToColor(Halves(Red, Blue).At(uv.x < 0.5f ? 1 : 6, 3)), Weight(value, p.x, p.y));
    const Vector3 screen = drawn.camera.WorldToScreenPoint(point->position);
    EXPECT_TRUE(ColourNear(*drawn.picture, screen, expected)) << p.x << ", " << p.y << ": " << Describe(*drawn.picture, screen, expected);
  }
}

TEST(TerrainLayerPixels, TheLayerMaterialBindsTheTexturesItHasAndKeepsItsOwnBase) {
  Host::Material tile{std::string(TileSystem::LayerShaderName)};
  tile.EnableKeyword("USE_LAYER_1_ON");
  tile.EnableKeyword("USE_CLIFF_ON");
  const Host::Material made = TileSystem::LayerMaterial(tile, {7, 0, 9, 0}, {0.1f, 0.2f, 0.3f, 1.0f});
  EXPECT_TRUE(made.IsKeywordEnabled("USE_LAYER_0_ON"));
  EXPECT_FALSE(made.IsKeywordEnabled("USE_LAYER_1_ON"));  // no texture: a white read otherwise
  EXPECT_TRUE(made.IsKeywordEnabled("USE_LAYER_2_ON"));
  EXPECT_FALSE(made.IsKeywordEnabled("USE_LAYER_3_ON"));
  EXPECT_TRUE(made.IsKeywordEnabled("USE_CLIFF_ON"));
  ASSERT_NE(made.Find("_Layer0"), nullptr);
  EXPECT_EQ(std::get<Host::TextureId>(*made.Find("_Layer0")), 7u);
  EXPECT_EQ(std::get<Host::TextureId>(*made.Find("_Layer2")), 9u);
  EXPECT_EQ(made.Find("_Layer1"), nullptr);
  ASSERT_NE(made.Find("_BaseColor"), nullptr);
  EXPECT_EQ(std::get<Host::Color>(*made.Find("_BaseColor")).g, 0.2f);
  ASSERT_NE(made.Find("_CliffColor"), nullptr);
  EXPECT_EQ(std::get<Host::Color>(*made.Find("_CliffColor")).g, TileSystem::DefaultCliffColor.g);

  Host::Material own = tile;
  own.SetColor("_BaseColor", {1.0f, 0.0f, 0.0f, 1.0f});
  own.SetColor("_CliffColor", {0.0f, 0.0f, 1.0f, 1.0f});
  const Host::Material kept = TileSystem::LayerMaterial(own, {}, {0.1f, 0.2f, 0.3f, 1.0f});
  EXPECT_EQ(std::get<Host::Color>(*kept.Find("_BaseColor")).r, 1.0f);
  EXPECT_EQ(std::get<Host::Color>(*kept.Find("_CliffColor")).b, 1.0f);
}

// A tile material of another shader keeps the mean-colour drawing.
TEST(TerrainLayerPixels, AnotherTileShaderKeepsTheMeanColours) {
  LayerStore store;
  store.layerShader = false;
  TerrainIo io(store);
  io.LoadFileFromJsonSync(PlateauText(true), true);
  ASSERT_TRUE(io.Loaded());
  std::unique_ptr<Host::EglBackend> backend;
  try {
    backend = Host::EglBackend::Create({Host::ScreenSize{Width, Height}, {}, std::nullopt});
  } catch (const std::exception& error) {
    GTEST_SKIP() << "no headless GL here: " << error.what();
  }
  TerrainDrawing drawing(backend->GetRenderer());
  ASSERT_TRUE(drawing.Upload(io));
  EXPECT_FALSE(drawing.UsesLayerShader());
  EXPECT_EQ(drawing.DrawnMaterial().Shader(), Host::ModelShaderNames[0]);
}

TEST(TerrainLayerPixels, ThePlateausShadowFallsWhereTheShadowMatrixPutsIt) {
  // The sun from the north over a plateau 3 high: the shadow falls south of it, towards the
  // camera, beyond its cliffs.
  const Vector3 light{50.0f, 180.0f, 0.0f};
  constexpr float Top = 3.0f;
  LayerStore store;
  TerrainIo io(store);
  Drawn drawn;
  Draw(false, light, 4, io, drawn, Top);
  if (!drawn.picture) return;
  const ZQ_AnimationSystem::ShadowCameraPlacement placement =
      ZQ_AnimationSystem::ShadowCamera::Place({static_cast<float>(Size), static_cast<float>(Size)}, light);
  // The light's direction is the view's depth axis.
  const Vector3 forward{placement.View.At(2, 0), placement.View.At(2, 1), placement.View.At(2, 2)};
  ASSERT_LT(forward.y, 0.0f);
  const Host::Color lit = TerrainDrawing::BaseColor;
  const Host::Color shadowed = Scaled(lit, Host::Renderer::DefaultAmbientColor.r);

  const auto crosses = [](Vector3 a, Vector3 b, float lo, float hi) { return Testing::SegmentCrossesBox(a, b, lo, hi, Top + 0.05f); };
  int inShadow = 0, inLight = 0;
  for (float x = 0.5f; x <= 8.5f; x += 0.25f) {
    for (float z = 0.5f; z <= 8.5f; z += 0.25f) {
      const Vector3 ground{x, 0.0f, z};
      // Off the plateau and its cliffs, and seen by the camera past them.
      if (crosses(ground, ground, 1.8f, 7.2f) || crosses(ground, drawn.camera.Position, 1.8f, 7.2f)) continue;
      // Towards the sun, where that way reaches the plateau's height.
      const Vector3 atTop = ground - forward * (Top / -forward.y);
      const bool underTop = atTop.x > 3.4f && atTop.x < 5.6f && atTop.z > 3.4f && atTop.z < 5.6f;
      const bool clear = !crosses(ground, ground - forward * ((Top + 0.2f) / -forward.y), 1.6f, 7.4f);
      if (!underTop && !clear) continue;
      const Vector3 screen = drawn.camera.WorldToScreenPoint(ground);
      if (screen.x < 2 || screen.y < 2 || screen.x > Width - 3 || screen.y > Height - 3) continue;
      const Host::Color expected = underTop ? shadowed : lit;
      (underTop ? inShadow : inLight)++;
      EXPECT_TRUE(ColourNear(*drawn.picture, screen, expected))
          << (underTop ? "shadowed " : "lit ") << x << ", " << z << ": " << Describe(*drawn.picture, screen, expected);
    }
  }
  EXPECT_GE(inShadow, 6);
  EXPECT_GE(inLight, 50);
}

}  // namespace
}  // namespace VORN::Engine::Terrain
