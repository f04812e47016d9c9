// The props, the roads and the water of a drawn scene terrain receive the static shadow map (EGL
// on Mesa): the plateau's terrain text with a road and two rocks, or flooded around the plateau,
// loaded through the scene terrain over the bundled catalogue as `vorn play` loads a level's,
// drawn from straight above once with the static shadow and once without. Where the way to the
// sun crosses the plateau's top a road, rock or water pixel is darker with the shadow (the sun's
// share taken away: the ambient light only); elsewhere it is the same in both pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Animation/PostEffects/ShadowCamera.h"
#include "Engine/Host/LevelTerrainIo.h"
#include "Engine/Host/LevelTerrainScene.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/egl/EglBackend.h"
#include "tests/Terrain/Loader/PlateauTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace Host = Platform::Host;
namespace Testing = Terrain::Testing;
using Platform::Vector3;

constexpr int Width = 640, Height = 360;
constexpr float Top = 4.0f;     // the plateau's height
constexpr float RoadZ = 7.7f;   // the road runs along x at this z
const Vector3 RockInShadow{5.6f, 0.0f, 8.2f}, RockInLight{1.5f, 0.0f, 8.4f};

constexpr float WaterLevel = 0.5f;  // over the flat ground: deep enough to be opaque

// The plateau, drawn with the sample's layer material, with a straight road north of it and a
// rock on each side of the plateau's shadow.
std::string RoadAndRocksText() {
  const nlohmann::json roads = Testing::StraightRoad(0.5f, 9.5f, RoadZ);
  const nlohmann::json props = {{"PrefabsPath", {"Assets/Props/rock_01.glb"}},
                                {"PrefabIds", {0, 0}},
                                {"MatrixData", {Testing::PropMatrix(RockInShadow), Testing::PropMatrix(RockInLight)}},
                                {"BoxesSizeData", {{{"X", 0.5}, {"Y", 0.5}}, {{"X", 0.5}, {"Y", 0.5}}}},
                                {"ContoursLocation", nlohmann::json::array()},
                                {"PropLayers", nlohmann::json::array()},
                                {"PropTags", {"rock_shadowed", "rock_lit"}}};
  return Testing::PlateauText({}, Top,
                              {{"MatSetting", {{"TileMatPath", "Materials/Terrain/TileMap"}}}, {"RoadData", roads}, {"PropsData", props}});
}

// The plateau standing in one water body that covers all the low ground around it, with the
// level's default water look (no water material).
std::string FloodedText() {
  const nlohmann::json water = {{"WaterLevels", {WaterLevel}}, {"PickLocation", {{{"X", 1.0}, {"Y", 8.0}}}}};
  return Testing::PlateauText({}, Top, {{"MatSetting", {{"TileMatPath", "Materials/Terrain/TileMap"}}}, {"WaterData", water}});
}

struct DrawScene final : Host::FrameHandler {
  SceneTerrain* terrain = nullptr;
  void OnUpdate() override { terrain->Draw(); }
};

struct Picture {
  Host::Image image;
  Host::Camera camera;
  std::size_t roads = 0, props = 0, water = 0;  // the scene's drawn road and water meshes and its props
};

// The scene of `text` drawn from straight above over the middle of the map, with the static
// shadow or not.
std::optional<Picture> DrawFromAbove(const std::string& text, bool staticShadow) {
  auto catalog = Platform::AssetCatalog::FromFolder(VORN_ASSETS_FOLDER);
  if (catalog == nullptr) {
    ADD_FAILURE() << "no catalogue in " << VORN_ASSETS_FOLDER;
    return std::nullopt;
  }
  const Platform::ScopedAssetCatalog useCatalog(*catalog);
  std::unique_ptr<Host::EglBackend> backend;
  try {
    backend = Host::EglBackend::Create({Host::ScreenSize{Width, Height}, {}, std::nullopt});
  } catch (const std::exception&) {
    return std::nullopt;  // no headless GL here: the test skips
  }
  SceneTerrain terrain(*catalog, backend->GetRenderer());
  terrain.Io().UseStaticShadow = staticShadow;
  terrain.Io().LoadFileFromJsonSync(text, true);
  if (!terrain.Io().Loaded()) {
    ADD_FAILURE() << "the scene's terrain did not load";
    return std::nullopt;
  }
  DrawScene handler;
  handler.terrain = &terrain;
  Host::FakeClock clock;
  Host::FrameLoop loop(*backend, clock, handler);
  Host::Camera& camera = loop.MainCamera();
  camera.PixelWidth = Width;
  camera.PixelHeight = Height;
  Host::CameraRigPose pose;
  pose.FocalPoint = {5.0f, 6.0f};
  pose.Pitch = 89.0f;
  pose.Distance = 16.0f;
  Host::PlaceOnRig(camera, pose);
  std::optional<Host::Image> captured;
  for (int frame = 0; frame < 3; ++frame) loop.RunFrame();
  loop.RequestCapture([&captured](const Host::Image& image) { captured = image; });
  loop.RunFrame();
  const auto* shadow = terrain.Scene().Shadow();
  EXPECT_EQ(staticShadow ? 1 : 0, shadow != nullptr ? shadow->RenderCount() : 0);
  if (!captured) {
    ADD_FAILURE() << "nothing captured";
    return std::nullopt;
  }
  Picture picture{std::move(*captured), camera};
  picture.roads = terrain.Scene().DrawnRoadMeshes();
  picture.props = terrain.Scene().Props() != nullptr ? terrain.Scene().Props()->PropInstances().size() : 0;
  picture.water = terrain.Scene().DrawnWaterMeshes();
  return picture;
}

// The same scene drawn without and with the static shadow, and where the way from a point to the
// sun runs against the plateau.
class ShadowedPictures {
 public:
  // Whether headless GL is here (else both pictures are missing).
  bool Drawn(const std::string& text) {
    m_lit = DrawFromAbove(text, false);
    if (!m_lit) return false;
    m_shadowed = DrawFromAbove(text, true);
    EXPECT_TRUE(m_shadowed.has_value());
    const ZQ_AnimationSystem::ShadowCameraPlacement placement = ZQ_AnimationSystem::ShadowCamera::Place(
        {static_cast<float>(Testing::PlateauSize), static_cast<float>(Testing::PlateauSize)}, LevelTerrainScene::SunEuler);
    m_forward = {placement.View.At(2, 0), placement.View.At(2, 1), placement.View.At(2, 2)};
    EXPECT_LT(m_forward.y, 0.0f);
    return m_shadowed.has_value() && m_forward.y < 0.0f;
  }
  const Picture& Lit() const { return *m_lit; }
  const Picture& Shadowed() const { return *m_shadowed; }

  // Whether the way from `p` to the sun reaches the plateau's top well inside it.
  bool UnderTop(Vector3 p) const {
    const Vector3 atTop = p - m_forward * ((Top - p.y) / -m_forward.y);
    return atTop.x > 3.4f && atTop.x < 5.6f && atTop.z > 3.4f && atTop.z < 5.6f;
  }
  // Whether the way from `p` to the sun clears the plateau and its cliffs by a margin.
  bool Clear(Vector3 p) const {
    return !Testing::SegmentCrossesBox(p, p - m_forward * ((Top + 0.2f - p.y) / -m_forward.y), 1.6f, 7.4f, Top + 0.05f);
  }

  static Host::Rgba8 Pixel(const Picture& picture, Vector3 world) {
    const Vector3 screen = picture.camera.WorldToScreenPoint(world);
    return picture.image.AtScreen(static_cast<int>(screen.x), static_cast<int>(screen.y));
  }

  // Compares the two pictures at `p`, which the lit one must show as `surface` (by `isSurface`):
  // in the shadow clearly darker, in the open the same. A point neither well in the shadow nor
  // clear of it is left out. Counts the points compared on each side.
  void Compare(Vector3 p, const std::string& surface, const std::function<bool(Host::Rgba8)>& isSurface, int& inShadow,
               int& inLight) const {
    const bool shadowed = UnderTop(p);
    if (!shadowed && !Clear(p)) return;
    const Host::Rgba8 before = Pixel(*m_lit, p), after = Pixel(*m_shadowed, p);
    const std::string at = surface + " at (" + std::to_string(p.x) + ", " + std::to_string(p.z) + "): ";
    ASSERT_TRUE(isSurface(before)) << at << "not its pixel: " << Describe(before);
    if (shadowed) {
      ++inShadow;
      EXPECT_LT(Brightness(after) + 30, Brightness(before)) << at << Describe(after) << " against " << Describe(before);
    } else {
      ++inLight;
      EXPECT_NEAR(Brightness(after), Brightness(before), 3) << at << Describe(after) << " against " << Describe(before);
    }
  }

  static int Brightness(Host::Rgba8 p) { return p.r + p.g + p.b; }
  static std::string Describe(Host::Rgba8 p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
  }

 private:
  std::optional<Picture> m_lit, m_shadowed;
  Vector3 m_forward{};
};

bool IsGround(Host::Rgba8 p) {
  const Host::Color ground = Terrain::TerrainDrawing::BaseColor;
  return std::abs(p.r - Testing::Channel(ground.r)) <= 4 && std::abs(p.g - Testing::Channel(ground.g)) <= 4 &&
         std::abs(p.b - Testing::Channel(ground.b)) <= 4;
}

TEST(TerrainReceiveShadowPixels, PropsAndRoadsAreDarkerInThePlateausShadowAndUnchangedOutsideIt) {
  ShadowedPictures pictures;
  if (!pictures.Drawn(RoadAndRocksText())) GTEST_SKIP() << "no headless GL here";
  ASSERT_GT(pictures.Lit().roads, 0u);
  ASSERT_EQ(pictures.Lit().props, 2u);
  const auto notGround = [](Host::Rgba8 p) { return !IsGround(p); };

  // Along the road's middle, on its surface.
  int roadInShadow = 0, roadInLight = 0;
  for (float x = 0.75f; x <= 9.25f; x += 0.125f) pictures.Compare({x, 0.02f, RoadZ}, "road", notGround, roadInShadow, roadInLight);
  EXPECT_GE(roadInShadow, 10);
  EXPECT_GE(roadInLight, 5);

  // The rocks' tops: one in the shadow, one clear of it.
  int rocksInShadow = 0, rocksInLight = 0;
  for (const Vector3 rock : {RockInShadow, RockInLight}) {
    const Vector3 p = rock + Vector3{0.0f, 0.3f, 0.0f};
    ASSERT_EQ(pictures.UnderTop(p), rock.x == RockInShadow.x) << "the rock at x " << rock.x;
    pictures.Compare(p, "rock", notGround, rocksInShadow, rocksInLight);
  }
  EXPECT_EQ(rocksInShadow, 1);
  EXPECT_EQ(rocksInLight, 1);
}

TEST(TerrainReceiveShadowPixels, WaterIsDarkerInThePlateausShadowAndUnchangedOutsideIt) {
  ShadowedPictures pictures;
  if (!pictures.Drawn(FloodedText())) GTEST_SKIP() << "no headless GL here";
  ASSERT_EQ(pictures.Lit().water, 1u);
  // Deep water hides the ground under it: each pixel is the water's own colour, bluer than red.
  const auto isWater = [](Host::Rgba8 p) { return !IsGround(p) && p.b > p.r + 20; };

  // Rows of the flooded ground north of the plateau, where its shadow falls, and south of it.
  int inShadow = 0, inLight = 0;
  for (const float z : {1.0f, 7.75f, 8.5f})
    for (float x = 0.5f; x <= 8.5f; x += 0.125f) pictures.Compare({x, WaterLevel, z}, "water", isWater, inShadow, inLight);
  EXPECT_GE(inShadow, 10);
  EXPECT_GE(inLight, 40);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
