// The loaded terrain drawn headless (EGL on Mesa): a plateau, a raised block of tiles with cliff
// sides built from straight profile curves and its top painted with layer 0. The picture has the
// layer texture's colour where the top projects, the base colour on the open ground, and on the
// cliff side facing the camera the base colour darkened by the light its normals get (within
// 1 px). Also the drawn colours' own rules: a layer's share of a tile from its encoded channel
// and the mean colour of a texture.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Terrain/Loader/TerrainDrawing.h"
#include "Terrain/Loader/TerrainIo.h"
#include "Terrain/Texturing/TerrainTexturing.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/egl/EglBackend.h"

namespace VORN::Engine::Terrain {
namespace {

namespace Host = Platform::Host;
using Platform::Vector3;

constexpr int Width = 640, Height = 360;
constexpr int Size = 10;  // control points a side; the plateau stands on points 3..6
const std::string LayerTexture = "Assets/Bundles/Terrain/Textures/spring forest/tile_1.png";

// Only the first layer texture resolves: a flat red.
class OneTextureStore final : public TerrainAssetStore {
 public:
  Platform::Routine LoadTileSet(std::string, std::shared_ptr<const TileSystem::TileSet>& out) override {
    out = nullptr;
    co_return;
  }
  Platform::Routine LoadText(std::string, std::shared_ptr<const std::string>& out) override {
    out = nullptr;
    co_return;
  }
  Platform::Routine LoadMaterial(std::string, std::shared_ptr<const Host::Material>& out) override {
    out = nullptr;
    co_return;
  }
  Platform::Routine LoadTexture(std::string address, std::shared_ptr<const Host::Image>& out) override {
    out = address == LayerTexture ? std::make_shared<const Host::Image>(Host::Image{1, 1, {200, 40, 40, 255}}) : nullptr;
    co_return;
  }
};

nlohmann::json Vec(float x, float y, float z) { return {{"X", x}, {"Y", y}, {"Z", z}}; }

std::string PlateauText() {
  nlohmann::json points = nlohmann::json::array();
  for (int col = 0; col < Size; ++col) {
    for (int row = 0; row < Size; ++row) {
      const bool raised = col >= 3 && col <= 6 && row >= 3 && row <= 6;
      points.push_back({{"Position", Vec(static_cast<float>(col), raised ? 1.0f : 0.0f, static_cast<float>(row))},
                        {"TileSetId", 0},
                        {"TextureValue", {raised ? 1 : 0, 0, 0, 0}},
                        {"TextureVariation", {0, 0, 0, 0}}});
    }
  }
  nlohmann::json start = {{"LocalPosition", Vec(0, 0, 0)},
                          {"LocalRotation", {{"X", 0}, {"Y", 0}, {"Z", 0}, {"W", 1}}},
                          {"LocalScale", Vec(1, 1, 1)},
                          {"PrecedingControlPointLocalPosition", Vec(-0.3f, 0, -0.3f)},
                          {"FollowingControlPointLocalPosition", Vec(0.3f, 0, 0.3f)}};
  nlohmann::json end = start;
  end["LocalPosition"] = Vec(1, 0, 1);
  const nlohmann::json curve = {{"EndPoints", {start, end}}};
  nlohmann::json text = {{"TileMapData",
                          {{"MapWidth", Size},
                           {"MapHeight", Size},
                           {"TileSize", 1},
                           {"MapYScale", 1},
                           {"SubdivLevel", 2},
                           {"SpListData", {curve, curve, curve, curve, curve}},
                           {"CtrlPtsData", points}}}};
  return text.dump();
}

std::uint8_t Channel(float value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// Whether a pixel within 1 px of screen point (x, y) has `colour` (each channel within 2).
bool ColourNear(const Host::Image& image, Vector3 screen, Host::Color colour) {
  const int cx = static_cast<int>(std::floor(screen.x)), cy = static_cast<int>(std::floor(screen.y));
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const Host::Rgba8 p = image.AtScreen(cx + dx, cy + dy);
      if (std::abs(p.r - Channel(colour.r)) <= 2 && std::abs(p.g - Channel(colour.g)) <= 2 &&
          std::abs(p.b - Channel(colour.b)) <= 2)
        return true;
    }
  }
  return false;
}

std::string Describe(const Host::Image& image, Vector3 screen) {
  const Host::Rgba8 p = image.AtScreen(static_cast<int>(screen.x), static_cast<int>(screen.y));
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ") at (" +
         std::to_string(screen.x) + ", " + std::to_string(screen.y) + ")";
}

class DrawTerrain final : public Host::FrameHandler {
 public:
  TerrainDrawing* drawing = nullptr;
  void OnUpdate() override { drawing->Draw(); }
};

TEST(TerrainPixels, APlateauShowsItsPaintedTopAndADarkerCliffSide) {
  OneTextureStore store;
  TerrainIo io(store);
  io.LoadFileFromJsonSync(PlateauText(), true);
  ASSERT_TRUE(io.Loaded());
  const TileSystem::TileMapMeshes& meshes = *io.TileMapGenerator();
  const Host::MeshData world = meshes.CombinedMeshInWorld();

  std::unique_ptr<Host::EglBackend> backend;
  try {
    backend = Host::EglBackend::Create({Host::ScreenSize{Width, Height}, {}, std::nullopt});
  } catch (const std::exception& error) {
    GTEST_SKIP() << "no headless GL here: " << error.what();
  }
  TerrainDrawing drawing(backend->GetRenderer());
  ASSERT_TRUE(drawing.Upload(io));
  DrawTerrain handler;
  handler.drawing = &drawing;
  Host::FakeClock clock;
  Host::FrameLoop loop(*backend, clock, handler);
  Host::Camera& camera = loop.MainCamera();
  camera.PixelWidth = Width;
  camera.PixelHeight = Height;
  Host::PlaceOnRig(camera, TerrainDrawing::OverviewPose(meshes));
  std::optional<Host::Image> picture;
  loop.RequestCapture([&picture](const Host::Image& image) { picture = image; });
  loop.RunFrame();
  ASSERT_TRUE(picture.has_value());

  // The top, fully painted with layer 0, lit from straight above: the texture's colour.
  const Vector3 top = camera.WorldToScreenPoint({4.5f, 1.0f, 4.5f});
  EXPECT_TRUE(ColourNear(*picture, top, {200 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1.0f})) << Describe(*picture, top);
  // The open ground in front of it: the base colour.
  const Vector3 ground = camera.WorldToScreenPoint({4.5f, 0.0f, 1.5f});
  EXPECT_TRUE(ColourNear(*picture, ground, TerrainDrawing::BaseColor)) << Describe(*picture, ground);

  // The cliff side facing the camera (the plateau's south side, between rows 2 and 3): a
  // triangle there whose normals turn towards -z, drawn in the base colour under the light its
  // vertices get (0.6 + 0.4 x the up share of the normal, as the model shader lights).
  bool found = false;
  for (std::size_t t = 0; t + 2 < world.Indices.size() && !found; t += 3) {
    Vector3 centre{}, normal{};
    float light = 0.0f;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = world.Indices[t + static_cast<std::size_t>(k)];
      centre = centre + world.Positions[v] * (1.0f / 3.0f);
      normal = normal + world.Normals[v];
      light += (0.6f + 0.4f * std::max(world.Normals[v].y, 0.0f)) / 3.0f;
    }
    normal = Platform::Normalized(normal);
    if (!(centre.x > 4.2f && centre.x < 4.8f && centre.z > 2.2f && centre.z < 2.8f && normal.z < -0.4f && normal.y < 0.9f))
      continue;
    found = true;
    // Painted partly (its top corners carry layer 0): the drawn colour blends towards the layer.
    const Vector3 side = camera.WorldToScreenPoint(centre);
    const Host::Rgba8 seen = picture->AtScreen(static_cast<int>(side.x), static_cast<int>(side.y));
    const Host::Rgba8 lit = picture->AtScreen(static_cast<int>(top.x), static_cast<int>(top.y));
    EXPECT_LT(light, 0.98f);
    EXPECT_LT(seen.r + seen.g + seen.b, lit.r + lit.g + lit.b) << Describe(*picture, side);
    const Host::Rgba8 open = picture->AtScreen(static_cast<int>(ground.x), static_cast<int>(ground.y));
    EXPECT_LT(seen.g, open.g) << "the cliff side is darker than the open ground: " << Describe(*picture, side);
  }
  EXPECT_TRUE(found) << "no triangle of the cliff's south side";
}

TEST(TerrainPixels, ALayerCoversItsShareOfTheTileAndATextureGivesItsMeanColour) {
  struct Case {
    int mask, variation;
    float share;
  };
  const Case cases[] = {{0, 0, 0.0f}, {15, 0, 1.0f}, {15, 9, 1.0f}, {1, 0, 0.25f}, {3, 2, 0.5f}, {7, 5, 0.75f}, {1, 7, 0.25f}};
  for (const Case& c : cases) {
    const float channel = static_cast<float>(TileSystem::EncodeToColorChannel(c.mask, c.variation)) / 256.0f;
    EXPECT_FLOAT_EQ(TerrainDrawing::LayerCoverage(channel), c.share) << "mask " << c.mask << " variation " << c.variation;
  }
  EXPECT_EQ(TerrainDrawing::LayerCoverage(std::nanf("")), 0.0f);
  EXPECT_EQ(TerrainDrawing::LayerCoverage(-1.0f), 0.0f);

  const Host::Image two{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  const Host::Color mean = TerrainDrawing::MeanColor(&two);
  EXPECT_FLOAT_EQ(mean.r, 0.5f);
  EXPECT_FLOAT_EQ(mean.g, 0.0f);
  EXPECT_FLOAT_EQ(mean.b, 0.5f);
  const Host::Image truncated{4, 4, {1, 2, 3}};
  EXPECT_EQ(TerrainDrawing::MeanColor(&truncated), TerrainDrawing::BaseColor);
  EXPECT_EQ(TerrainDrawing::MeanColor(nullptr), TerrainDrawing::BaseColor);
}

}  // namespace
}  // namespace VORN::Engine::Terrain
