// The terrain drawn headless by `vorn terrain --view` and under the units by `vorn play`: the
// sample's ground fills the middle of the picture in its colour, the level's sky colour stays
// around the map, a level at night has the night's sky with its stars, the sample's played screenshot shows ground under the units, and a terrain that does
// not load exits 1 naming why.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "Engine/Data/Loading/CustomMedia.h"
#include "platform/host/Camera.h"
#include "tests/apps/RunVorn.h"
#include "tests/apps/ScreenshotTesting.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;


bool Near(Rgb p, Rgb q) { return std::abs(p.r - q.r) <= 2 && std::abs(p.g - q.g) <= 2 && std::abs(p.b - q.b) <= 2; }

// The sky of the sample's weather (noon without weather: 0.17, 0.67, 1) and the unpainted
// ground (0.42, 0.55, 0.30), lit from above: the noon ambient 0.45 plus 0.4 of the light from
// above, 0.85 of each colour.
constexpr Rgb Clear{43, 171, 255};
constexpr Rgb Ground{91, 119, 65};

class VornDrawsTerrain : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path m_dir = fs::temp_directory_path() / ("vorn_terrain_view_test_" + std::to_string(::getpid()));
  fs::path File(const std::string& name) {
    fs::create_directories(m_dir);
    return m_dir / name;
  }
};

TEST_F(VornDrawsTerrain, TheViewShowsTheSampleGroundAloneInTheMiddle) {
  const fs::path png = File("terrain.png");
  const auto run = RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--view", "--headless", "--screenshot", png.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("wrote " + png.string()), std::string::npos) << run.out;
  const auto image = Screenshot(png);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->Width, 1280);
  ASSERT_EQ(image->Height, 720);
  // The camera looks at the map's centre: the middle of the picture is ground; the top corners,
  // beyond the far edge, are the clear colour.
  const Rgb middle = At(*image, 640, 360);
  EXPECT_TRUE(Near(middle, Ground)) << middle.r << ", " << middle.g << ", " << middle.b;
  EXPECT_TRUE(Near(At(*image, 2, 2), Clear));
  EXPECT_TRUE(Near(At(*image, 1277, 2), Clear));
}

// Whether a pixel within one of where `world` projects in the view of the sample's whole map
// (49 x 25 control points, seen from the overview pose, 1280 x 720) has colour `expected`.
::testing::AssertionResult NearProjection(const Engine::QVBridge::Texture2D& image, Platform::Vector3 world, Rgb expected) {
  Platform::Host::Camera camera;
  camera.PixelWidth = image.Width;
  camera.PixelHeight = image.Height;
  Platform::Host::CameraRigPose pose;
  pose.FocalPoint = {24.0f, 12.0f};
  pose.Distance = 0.62f * 48.0f + 2.0f;
  Platform::Host::PlaceOnRig(camera, pose);
  const Platform::Vector3 screen = camera.WorldToScreenPoint(world);
  const int x = static_cast<int>(screen.x), y = image.Height - 1 - static_cast<int>(screen.y);
  Rgb seen{};
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      if (x + dx < 0 || y + dy < 0 || x + dx >= image.Width || y + dy >= image.Height) continue;
      seen = At(image, x + dx, y + dy);
      if (std::abs(seen.r - expected.r) <= 3 && std::abs(seen.g - expected.g) <= 3 && std::abs(seen.b - expected.b) <= 3)
        return ::testing::AssertionSuccess();
    }
  return ::testing::AssertionFailure() << "around (" << x << ", " << y << ") the last colour is " << seen.r << ", " << seen.g
                                       << ", " << seen.b;
}

TEST_F(VornDrawsTerrain, TheSampleViewShowsItsRoadsOnTheirCentreLinesAndItsPondOverTheBasin) {
  const fs::path png = File("scene.png");
  const auto run = RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--view", "--headless", "--screenshot", png.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto image = Screenshot(png);
  ASSERT_NE(image, nullptr);
  // The road surface (0.62, 0.52, 0.36), lit from above like the ground, on the middle of each
  // lane's segments.
  constexpr Rgb Road{134, 113, 78};
  const Platform::Vector3 centres[] = {{7, 0, 12}, {24, 0, 8}, {39, 0, 12}, {9, 0, 20}, {22, 0, 19}};
  for (const Platform::Vector3& centre : centres) {
    SCOPED_TRACE(::testing::Message() << "road centre (" << centre.x << ", " << centre.z << ")");
    EXPECT_TRUE(NearProjection(*image, centre, Road));
  }
  // The pond at level -0.3 over its basin's floor at -1: deeper than 0.3, so opaque, its shade
  // (2 + 0.7) / 4 times the water colour (0.22, 0.45, 0.70), lit like the ground.
  constexpr Rgb Water{32, 66, 102};
  EXPECT_TRUE(NearProjection(*image, {23.5f, -0.3f, 2.5f}, Water));
  // Beside the lanes and the pond, the ground.
  EXPECT_TRUE(NearProjection(*image, {15, 0, 15}, Ground));
}

TEST_F(VornDrawsTerrain, TheViewRefusesATerrainThatDoesNotLoad) {
  const fs::path root = File("levels");
  fs::create_directories(root / "levels" / "twice");
  std::ofstream(root / "levels" / "twice" / "Terrain.json")
      << R"({"TileMapData": {"MapWidth": 4, "MapHeight": 4, "TileSize": 1, "MapYScale": 1},
             "TerrainChunkData": {"UseTerrainChunk": true, "TerrainChunkDefinitions": [
               {"Id": "a", "Center": {"X": 1, "Y": 1}, "StartPoint": {"X": 0, "Y": 0}, "Size": {"X": 1, "Y": 1}},
               {"Id": "a", "Center": {"X": 2, "Y": 2}, "StartPoint": {"X": 1, "Y": 1}, "Size": {"X": 1, "Y": 1}}]}})";
  const auto run = RunVorn({"terrain", (root / "levels" / "twice").string(), "--view", "--headless"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("the chunk id \"a\" is used twice"), std::string::npos) << run.err;
  EXPECT_NE(RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--headless"}).exitCode, 0);  // --headless needs --view
}

TEST_F(VornDrawsTerrain, TheViewIsUnderTheLevelsWeather) {
  // The sample at night with its stars: the sky beyond the map is the night's background colour
  // at once, with stars in it, and the night's ambient light shades the ground.
  const fs::path level = File("levels") / "night";
  fs::create_directories(level);
  fs::copy(VORN_SAMPLE_LEVEL, level, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  {
    std::ifstream in(level / "Settings.json");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string noon = "\"time\": \"NOON\"";
    const auto at = text.find(noon);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, noon.size(), "\"time\": \"NIGHT\"");
    const std::string noStars = "\"hasVoidStar\": false";
    const auto stars = text.find(noStars);
    ASSERT_NE(stars, std::string::npos);
    text.replace(stars, noStars.size(), "\"hasVoidStar\": true");
    std::ofstream(level / "Settings.json", std::ios::trunc) << text;
  }
  const fs::path png = File("night.png");
  // The sample's catalogue, which holds the star template.
  const std::string assets = (fs::path(VORN_SAMPLE_LEVEL).parent_path().parent_path() / "assets").string();
  const auto run = RunVorn({"terrain", level.string(), "--assets", assets, "--view", "--headless", "--screenshot", png.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto image = Screenshot(png);
  ASSERT_NE(image, nullptr);
  constexpr Rgb Night{41, 43, 69};  // (0.16, 0.17, 0.27)
  EXPECT_TRUE(Near(At(*image, 2, 2), Night));
  EXPECT_TRUE(Near(At(*image, 1277, 2), Night));
  // The unpainted ground under the night's ambient (0.2, 0.25, 0.55) and the light from above.
  constexpr Rgb NightGround{64, 91, 73};
  const Rgb middle = At(*image, 640, 360);
  EXPECT_TRUE(Near(middle, NightGround)) << middle.r << ", " << middle.g << ", " << middle.b;
  // Stars: bright points in the sky above the map, which is otherwise no brighter than the
  // night's pale clouds.
  const auto bright = [](Rgb p) { return p.r > 150 && p.g > 150 && p.b > 130; };
  int stars = 0;
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < image->Width; ++x) stars += bright(At(*image, x, y)) ? 1 : 0;
  EXPECT_GT(stars, 30) << "star pixels in the top quarter";

  // A weather setting of the wrong kind is named and the default shown.
  std::ofstream(level / "Settings.json", std::ios::trunc) << R"({"weatherSettings": {"time": "DUSK", "hasRain": 3}})";
  const auto odd = RunVorn({"terrain", level.string(), "--view", "--headless", "--screenshot", png.string()});
  ASSERT_EQ(odd.exitCode, 0) << odd.err;
  EXPECT_NE(odd.err.find("weatherSettings.time is not a time of day"), std::string::npos) << odd.err;
  EXPECT_NE(odd.err.find("weatherSettings.hasRain is not true or false"), std::string::npos) << odd.err;
  const auto noon = Screenshot(png);
  ASSERT_NE(noon, nullptr);
  EXPECT_TRUE(Near(At(*noon, 2, 2), Clear));
  // No stars in the default weather.
  int noonStars = 0;
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < noon->Width; ++x) noonStars += bright(At(*noon, x, y)) ? 1 : 0;
  EXPECT_EQ(noonStars, 0);
}

TEST_F(VornDrawsTerrain, ThePlayedSampleShowsGroundUnderItsUnits) {
  const fs::path png = File("play.png");
  // 1,500 frames: past the sample's greeting, whose talking head covers part of the ground.
  const auto run = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", "1500", "--call-waves", "--seed", "1",
                            "--screenshot", png.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto image = Screenshot(png);
  ASSERT_NE(image, nullptr);
  // Most of the picture is ground; the units and lanes stand on it. The weather's ambient light
  // shades it, so ground is the grass's hue (clearly more green than red or blue) or the earth of
  // the lanes and the painted dirt and sand (more red than blue); the sky and the clouds are neither.
  const auto grass = [](Rgb p) { return (p.g > p.r + 15 && p.g > p.b + 30) || (p.r > p.b + 20 && p.g > p.b); };
  std::int64_t ground = 0;
  for (int y = 0; y < image->Height; y += 4)
    for (int x = 0; x < image->Width; x += 4) ground += grass(At(*image, x, y)) ? 1 : 0;
  const std::int64_t samples = static_cast<std::int64_t>((image->Width + 3) / 4) * ((image->Height + 3) / 4);
  EXPECT_GT(ground * 2, samples) << ground << " of " << samples << " samples are ground";
}

}  // namespace
}  // namespace VORN::Testing
