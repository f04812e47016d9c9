// The props and the roads of a drawn scene terrain receive the static shadow map (EGL on Mesa):
// the plateau's terrain text with a road and two rocks, loaded through the scene terrain over the
// bundled catalogue as `vorn play` loads a level's, drawn from straight above once with the
// static shadow and once without. Where the way to the sun crosses the plateau's top a road or
// rock pixel is darker with the shadow (the sun's share taken away: the ambient light only);
// elsewhere it is the same in both pictures.
#include <gtest/gtest.h>

#include <cmath>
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

nlohmann::json Matrix(Vector3 at) {
  return {{"M00", 1.0}, {"M01", 0.0}, {"M02", 0.0}, {"M03", at.x}, {"M10", 0.0}, {"M11", 1.0}, {"M12", 0.0}, {"M13", at.y},
          {"M20", 0.0}, {"M21", 0.0}, {"M22", 1.0}, {"M23", at.z}, {"M30", 0.0}, {"M31", 0.0}, {"M32", 0.0}, {"M33", 1.0}};
}

// The plateau, drawn with the sample's layer material, with a straight road north of it and a
// rock on each side of the plateau's shadow.
std::string SceneText() {
  const nlohmann::json node = {{"Radius", 0.35}, {"ArcRadius", 0.5}, {"IsCurveCenter", false}, {"TexBlend", 0.0}};
  nlohmann::json start = node, end = node;
  start["EIndexList"] = {0};
  end["EIndexList"] = {1};
  const nlohmann::json roads = {
      {"NodesData", {start, end}},
      {"EdgesData",
       {{{"StartNodeIndex", 0}, {"EndNodeIndex", 1}, {"NextEdgeIndex", 1}, {"TwinEdgeIndex", 1}},
        {{"StartNodeIndex", 1}, {"EndNodeIndex", 0}, {"NextEdgeIndex", 0}, {"TwinEdgeIndex", 0}}}},
      {"PtList", {Testing::Vec(0.5f, 0.0f, RoadZ), Testing::Vec(9.5f, 0.0f, RoadZ)}},
      {"BorderOuter", 0.1},
      {"BorderInner", 0.1},
      {"BorderUvScale", 0.15},
      {"FirstBorderCenterHeight", 0.01},
      {"UseSecondBorder", false},
      {"DisableProjectToTerrain", false}};
  const nlohmann::json props = {{"PrefabsPath", {"Assets/Props/rock_01.glb"}},
                                {"PrefabIds", {0, 0}},
                                {"MatrixData", {Matrix(RockInShadow), Matrix(RockInLight)}},
                                {"BoxesSizeData", {{{"X", 0.5}, {"Y", 0.5}}, {{"X", 0.5}, {"Y", 0.5}}}},
                                {"ContoursLocation", nlohmann::json::array()},
                                {"PropLayers", nlohmann::json::array()},
                                {"PropTags", {"rock_shadowed", "rock_lit"}}};
  return Testing::PlateauText({}, Top,
                              {{"MatSetting", {{"TileMatPath", "Materials/Terrain/TileMap"}}}, {"RoadData", roads}, {"PropsData", props}});
}

struct DrawScene final : Host::FrameHandler {
  SceneTerrain* terrain = nullptr;
  void OnUpdate() override { terrain->Draw(); }
};

struct Picture {
  Host::Image image;
  Host::Camera camera;
};

// The scene drawn from straight above over the middle of the map, with the static shadow or not.
std::optional<Picture> DrawFromAbove(bool staticShadow, std::size_t& roads, std::size_t& props) {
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
  terrain.Io().LoadFileFromJsonSync(SceneText(), true);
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
  roads = terrain.Scene().DrawnRoadMeshes();
  props = terrain.Scene().Props() != nullptr ? terrain.Scene().Props()->PropInstances().size() : 0;
  const auto* shadow = terrain.Scene().Shadow();
  EXPECT_EQ(staticShadow ? 1 : 0, shadow != nullptr ? shadow->RenderCount() : 0);
  if (!captured) {
    ADD_FAILURE() << "nothing captured";
    return std::nullopt;
  }
  return Picture{std::move(*captured), camera};
}

int Brightness(Host::Rgba8 p) { return p.r + p.g + p.b; }

TEST(TerrainReceiveShadowPixels, PropsAndRoadsAreDarkerInThePlateausShadowAndUnchangedOutsideIt) {
  std::size_t roads = 0, props = 0;
  const std::optional<Picture> lit = DrawFromAbove(false, roads, props);
  if (!lit) GTEST_SKIP() << "no headless GL here";
  ASSERT_GT(roads, 0u);
  ASSERT_EQ(props, 2u);
  const std::optional<Picture> shadowed = DrawFromAbove(true, roads, props);
  ASSERT_TRUE(shadowed.has_value());

  const ZQ_AnimationSystem::ShadowCameraPlacement placement = ZQ_AnimationSystem::ShadowCamera::Place(
      {static_cast<float>(Testing::PlateauSize), static_cast<float>(Testing::PlateauSize)}, LevelTerrainScene::SunEuler);
  const Vector3 forward{placement.View.At(2, 0), placement.View.At(2, 1), placement.View.At(2, 2)};
  ASSERT_LT(forward.y, 0.0f);
  // Whether the way from `p` to the sun reaches the plateau's top well inside it, or clears the
  // plateau and its cliffs by a margin (neither: left out).
  const auto underTop = [&forward](Vector3 p) {
    const Vector3 atTop = p - forward * ((Top - p.y) / -forward.y);
    return atTop.x > 3.4f && atTop.x < 5.6f && atTop.z > 3.4f && atTop.z < 5.6f;
  };
  const auto clear = [&forward](Vector3 p) {
    return !Testing::SegmentCrossesBox(p, p - forward * ((Top + 0.2f - p.y) / -forward.y), 1.6f, 7.4f, Top + 0.05f);
  };
  const auto pixel = [](const Picture& picture, Vector3 world) {
    const Vector3 screen = picture.camera.WorldToScreenPoint(world);
    return picture.image.AtScreen(static_cast<int>(screen.x), static_cast<int>(screen.y));
  };
  const Host::Color ground = Terrain::TerrainDrawing::BaseColor;
  const auto isGround = [&ground](Host::Rgba8 p) {
    return std::abs(p.r - Testing::Channel(ground.r)) <= 4 && std::abs(p.g - Testing::Channel(ground.g)) <= 4 &&
           std::abs(p.b - Testing::Channel(ground.b)) <= 4;
  };
  const auto describe = [](Host::Rgba8 p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
  };

  // Along the road's middle, on its surface.
  int roadInShadow = 0, roadInLight = 0;
  for (float x = 0.75f; x <= 9.25f; x += 0.125f) {
    const Vector3 p{x, 0.02f, RoadZ};
    const bool inShadow = underTop(p);
    if (!inShadow && !clear(p)) continue;
    const Host::Rgba8 before = pixel(*lit, p), after = pixel(*shadowed, p);
    ASSERT_FALSE(isGround(before)) << "not a road pixel at x " << x << ": " << describe(before);
    if (inShadow) {
      ++roadInShadow;
      EXPECT_LT(Brightness(after) + 30, Brightness(before)) << "road at x " << x << ": " << describe(after) << " against " << describe(before);
    } else {
      ++roadInLight;
      EXPECT_NEAR(Brightness(after), Brightness(before), 3) << "road at x " << x << ": " << describe(after) << " against " << describe(before);
    }
  }
  EXPECT_GE(roadInShadow, 10);
  EXPECT_GE(roadInLight, 5);

  // The rocks' tops.
  for (const Vector3 rock : {RockInShadow, RockInLight}) {
    const Vector3 p = rock + Vector3{0.0f, 0.3f, 0.0f};
    const bool inShadow = underTop(p);
    ASSERT_TRUE(inShadow || clear(p)) << "the rock at x " << rock.x << " is neither in nor out of the shadow";
    ASSERT_EQ(inShadow, rock.x == RockInShadow.x);
    const Host::Rgba8 before = pixel(*lit, p), after = pixel(*shadowed, p);
    ASSERT_FALSE(isGround(before)) << "not a rock pixel at x " << rock.x << ": " << describe(before);
    if (inShadow)
      EXPECT_LT(Brightness(after) + 30, Brightness(before)) << "rock at x " << rock.x << ": " << describe(after) << " against " << describe(before);
    else
      EXPECT_NEAR(Brightness(after), Brightness(before), 3) << "rock at x " << rock.x << ": " << describe(after) << " against " << describe(before);
  }
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
