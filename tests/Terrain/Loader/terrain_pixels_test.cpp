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
#include "tests/Terrain/Loader/PlateauTesting.h"

namespace VORN::Engine::Terrain {
namespace {

namespace Host = Platform::Host;
using Platform::Vector3;

constexpr int Width = 640, Height = 360;
using Testing::ColourNear;
using Testing::Describe;
const std::string LayerTexture = "Assets/Bundles/Terrain/Textures/spring forest/tile_1.png";

// Only the first layer texture resolves: a flat red.
class OneTextureStore final : public Testing::NoTileSetStore {
 public:
  Platform::Routine LoadMaterial(std::string, std::shared_ptr<const Host::Material>& out) override {
    out = nullptr;
    co_return;
  }
  Platform::Routine LoadTexture(std::string address, std::shared_ptr<const Host::Image>& out) override {
    out = address == LayerTexture ? std::make_shared<const Host::Image>(Host::Image{1, 1, {200, 40, 40, 255}}) : nullptr;
    co_return;
  }
};

std::string PlateauText() {
  return Testing::PlateauText([](int, int, bool raised, nlohmann::json& value, nlohmann::json&) { value[0] = raised ? 1 : 0; });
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
