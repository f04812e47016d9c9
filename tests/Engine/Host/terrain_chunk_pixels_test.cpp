// A terrain chunk moves its piece of the landscape as a whole (EGL on Mesa): the flat map with a
// road along x and a rock, its northern rows cut into the chunk "North", loaded through the scene
// terrain over the bundled catalogue with the game's props placed as every game places them, as
// `vorn play` does, and drawn from straight above. Moving the chunk moves its ground, its road and
// its rock by the same offset (each pixel of them shows where the offset puts it, in the colour it
// had) and leaves the clear colour where they were, while the ground outside the chunk stays; a
// clone of the chunk copies all three and leaves the chunk in place; destroying the clone takes its
// copies away.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Host/LevelProps.h"
#include "Engine/Host/LevelTerrainIo.h"
#include "Terrain/Props/TerrainChunkService.h"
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
constexpr float RoadZ = 7.0f;
const Vector3 Rock{2.0f, 0.0f, 6.0f};
const Vector3 ChunkCentre{4.5f, 0.0f, 7.0f};
const Vector3 Offset{0.0f, 0.0f, 8.0f};  // where the test moves the chunk, and puts its clone
const Host::Color Clear{1.0f, 0.0f, 1.0f, 1.0f};

// The flat map with the road, the rock and the chunk over rows 5 to 8 (z 5..9).
std::string ChunkedText() {
  const nlohmann::json roads = Testing::StraightRoad(0.5f, 8.5f, RoadZ);
  const nlohmann::json props = {{"PrefabsPath", {"Assets/Props/rock_01.glb"}},
                                {"PrefabIds", {0}},
                                {"MatrixData", {Testing::PropMatrix(Rock)}},
                                {"BoxesSizeData", {{{"X", 0.5}, {"Y", 0.5}}}},
                                {"ContoursLocation", nlohmann::json::array()},
                                {"PropLayers", nlohmann::json::array()},
                                {"PropTags", {"rock"}}};
  const nlohmann::json chunks = {
      {"UseTerrainChunk", true},
      {"TerrainChunkDefinitions",
       {{{"Id", "North"},
         {"Center", {{"X", ChunkCentre.x}, {"Y", ChunkCentre.z}}},
         {"StartPoint", {{"X", 0}, {"Y", 5}}},
         {"Size", {{"X", 9}, {"Y", 4}}}}}}};
  return Testing::PlateauText({}, 0.0f, {{"RoadData", roads}, {"PropsData", props}, {"TerrainChunkData", chunks}});
}

struct DrawScene final : Host::FrameHandler {
  SceneTerrain* terrain = nullptr;
  Platform::SceneGraph* props = nullptr;
  void OnUpdate() override { terrain->Draw(); }
  void OnPump() override {
    // Clones go at the end of the frame, as the engine destroys objects.
    if (props != nullptr) props->EndFrame();
  }
};

// The scene terrain, the game's props with the chunk service over them, and the frame loop
// that draws them from straight above the map.
class ChunkScene {
 public:
  // Null when there is no headless GL here.
  static std::unique_ptr<ChunkScene> Make() {
    auto catalog = Platform::AssetCatalog::FromFolder(VORN_ASSETS_FOLDER);
    if (catalog == nullptr) {
      ADD_FAILURE() << "no catalogue in " << VORN_ASSETS_FOLDER;
      return nullptr;
    }
    std::unique_ptr<Host::EglBackend> backend;
    try {
      backend = Host::EglBackend::Create({Host::ScreenSize{Width, Height}, {}, std::nullopt});
    } catch (const std::exception&) {
      return nullptr;
    }
    return std::unique_ptr<ChunkScene>(new ChunkScene(std::move(catalog), std::move(backend)));
  }

  Host::Image Frame() {
    std::optional<Host::Image> captured;
    loop.RequestCapture([&captured](const Host::Image& image) { captured = image; });
    loop.RunFrame();
    clock.Advance(1.0 / 60.0);
    EXPECT_TRUE(captured.has_value());
    return captured.value_or(Host::Image{});
  }
  Host::Rgba8 Pixel(const Host::Image& image, Vector3 world) const {
    const Vector3 screen = loop.MainCamera().WorldToScreenPoint(world);
    return image.AtScreen(static_cast<int>(std::floor(screen.x)), static_cast<int>(std::floor(screen.y)));
  }

  std::unique_ptr<Platform::AssetCatalog> catalog;
  Platform::ScopedAssetCatalog current;
  std::unique_ptr<Host::EglBackend> backend;
  SceneTerrain terrain;
  LevelProps props;
  Platform::RoutineRunner routines;
  std::unique_ptr<TileSystem::TerrainChunkService> chunks;
  DrawScene handler;
  Host::FakeClock clock;
  Host::FrameLoop loop;
  bool loaded = false;

 private:
  ChunkScene(std::unique_ptr<Platform::AssetCatalog> ownCatalog, std::unique_ptr<Host::EglBackend> ownBackend)
      : catalog(std::move(ownCatalog)),
        current(*catalog),
        backend(std::move(ownBackend)),
        terrain(*catalog, backend->GetRenderer()),
        loop(*backend, clock, handler) {
    const std::string text = ChunkedText();
    terrain.Io().UseStaticShadow = false;
    terrain.Io().LoadFileFromJsonSync(text, true);
    // The game's props, placed as world creation places them.
    bool placed = false;
    routines.Start([](LevelProps& into, std::string terrainText, TileSystem::PropTemplateLoader templates,
                      bool& done) -> Platform::Routine {
      co_await into.Load(std::move(terrainText), std::move(templates));
      done = true;
    }(props, text, terrain.PropTemplates(), placed));
    for (int step = 0; step < 1000 && !placed; ++step) {
      Platform::AssetCatalog::Current().Pump();
      routines.Pump();
    }
    chunks = std::make_unique<TileSystem::TerrainChunkService>(props.Scene(), routines, [] { return 1.0f / 60.0f; });
    chunks->Reset(props.UseChunk());
    for (const auto& [id, chunk] : props.Chunks()) chunks->RegisterChunk(id, chunk);
    chunks->SetPropPlacement(props.Placement());
    terrain.Scene().UseGameProps(&props);
    handler.terrain = &terrain;
    handler.props = &props.Scene();
    loop.SetClearColor(Clear);
    Host::Camera& camera = loop.MainCamera();
    camera.PixelWidth = Width;
    camera.PixelHeight = Height;
    Host::CameraRigPose pose;
    pose.FocalPoint = {4.5f, 9.0f};
    pose.Pitch = 89.0f;
    pose.Distance = 17.0f;
    Host::PlaceOnRig(camera, pose);
    loaded = placed && terrain.Io().Loaded() && props.UseChunk() && props.Chunks().contains("North");
  }
};

bool Same(Host::Rgba8 a, Host::Rgba8 b) {
  return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}
bool IsClear(Host::Rgba8 p) { return Same(p, {255, 0, 255, 255}); }
std::string Describe(Host::Rgba8 p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

struct Spot {
  const char* what;
  Vector3 at;
};

// Points of the chunk's ground, road and rock, and of the ground outside it.
const std::vector<Spot> InChunk = {{"road", {2.5f, 0.0f, RoadZ}},   {"road", {6.5f, 0.0f, RoadZ}},
                                   {"ground", {6.0f, 0.0f, 5.6f}},  {"ground", {3.5f, 0.0f, 8.6f}},
                                   {"rock", Rock + Vector3{0.0f, 0.2f, 0.0f}}};
const std::vector<Spot> Outside = {{"ground", {3.0f, 0.0f, 2.0f}}, {"ground", {6.0f, 0.0f, 3.5f}}};

TEST(TerrainChunkPixels, MovingAChunkMovesItsGroundRoadsAndPropsAndACloneCopiesThemAll) {
  std::unique_ptr<ChunkScene> scene = ChunkScene::Make();
  if (!scene) GTEST_SKIP() << "no headless GL here";
  ASSERT_TRUE(scene->loaded);
  // Each piece has its own colour at its point, and the sky is beyond the map.
  const Host::Image before = scene->Frame();
  const Host::Rgba8 road = scene->Pixel(before, InChunk[0].at), ground = scene->Pixel(before, InChunk[2].at);
  const Host::Rgba8 rock = scene->Pixel(before, InChunk[4].at);
  ASSERT_FALSE(Same(road, ground)) << Describe(road);
  ASSERT_FALSE(Same(rock, ground)) << Describe(rock);
  ASSERT_FALSE(IsClear(ground)) << Describe(ground);
  for (const Spot& spot : InChunk) ASSERT_TRUE(IsClear(scene->Pixel(before, spot.at + Offset))) << spot.what << " beyond the map";

  // Moved at once: everything of the chunk shows at its new place, nothing at its old one.
  ASSERT_TRUE(scene->chunks->SetChunkPosition("North", ChunkCentre + Offset));
  const Host::Image moved = scene->Frame();
  for (const Spot& spot : InChunk) {
    const Host::Rgba8 was = scene->Pixel(before, spot.at), now = scene->Pixel(moved, spot.at + Offset);
    EXPECT_TRUE(Same(now, was)) << spot.what << " moved: " << Describe(now) << " against " << Describe(was);
    EXPECT_TRUE(IsClear(scene->Pixel(moved, spot.at))) << spot.what << " left behind: " << Describe(scene->Pixel(moved, spot.at));
  }
  for (const Spot& spot : Outside)
    EXPECT_TRUE(Same(scene->Pixel(moved, spot.at), scene->Pixel(before, spot.at))) << spot.what << " outside the chunk";

  // Back in place, then cloned: the clone copies it all and the chunk stays.
  ASSERT_TRUE(scene->chunks->SetChunkPosition("North", ChunkCentre));
  const std::int32_t clone = scene->chunks->InstantiateTerrainChunk("North", ChunkCentre + Offset);
  ASSERT_EQ(clone, 1);
  const Host::Image cloned = scene->Frame();
  for (const Spot& spot : InChunk) {
    const Host::Rgba8 was = scene->Pixel(before, spot.at);
    EXPECT_TRUE(Same(scene->Pixel(cloned, spot.at), was)) << spot.what << " of the chunk";
    EXPECT_TRUE(Same(scene->Pixel(cloned, spot.at + Offset), was)) << spot.what << " of the clone";
  }

  // The clone destroyed: its copies go with it.
  scene->chunks->DestroyTerrainChunkInstance(clone);
  scene->Frame();
  const Host::Image gone = scene->Frame();
  for (const Spot& spot : InChunk) {
    EXPECT_TRUE(IsClear(scene->Pixel(gone, spot.at + Offset))) << spot.what << " of the destroyed clone";
    EXPECT_TRUE(Same(scene->Pixel(gone, spot.at), scene->Pixel(before, spot.at))) << spot.what << " of the chunk";
  }
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
