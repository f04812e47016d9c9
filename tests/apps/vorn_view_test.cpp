// `vorn view` and `vorn play` drawing the sample's unit models headless: the exit codes of the
// view command on what it cannot show, the model on screen where it stands, the sample's units
// drawn as models in the play command's screenshot, and its sky in the weather's colour.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Loading/CustomMedia.h"
#include "tests/apps/RunVorn.h"
#include "tests/apps/ScreenshotTesting.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;


// The view command clears to (0.16, 0.22, 0.14); play to the level's weather background.
bool Background(Rgb p) { return std::abs(p.r - 41) <= 2 && std::abs(p.g - 56) <= 2 && std::abs(p.b - 36) <= 2; }


class VornDrawsModels : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path m_dir = fs::temp_directory_path() / ("vorn_view_test_" + std::to_string(::getpid()));
  fs::path File(const std::string& name) {
    fs::create_directories(m_dir);
    return m_dir / name;
  }
};

TEST_F(VornDrawsModels, ViewRefusesWhatItCannotShowNamingIt) {
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"view", VORN_SAMPLE_LEVEL, "nobody", "--headless"}, "has no model, prop, sprite or effect nobody"},
      {{"view", VORN_SAMPLE_LEVEL, "tower_arrow_01", "--clip", "idle", "--headless"}, "tower_arrow_01 is not an animated model"},
      {{"view", VORN_SAMPLE_LEVEL, "creep_grunt", "--clip", "dance", "--headless"},
       "the model creep_grunt has no clip dance (its clips: attack, die, idle, walk)"},
      {{"view", std::string(VORN_SAMPLE_LEVEL) + "/no-such-folder", "creep_grunt", "--headless"}, "is not a folder"},
      {{"view", VORN_SAMPLE_LEVEL, "creep_grunt", "--assets", VORN_SAMPLE_LEVEL, "--headless"}, "holds no catalog.json"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunVorn(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.says << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

TEST_F(VornDrawsModels, ViewShowsTheModelWhereItStandsAndItsClipMovesIt) {
  // The model stands at the centre of the picture: its body covers the middle, the corners are
  // the background. The attack raises the right arm over the head, which idle does not.
  std::shared_ptr<Engine::QVBridge::Texture2D> shots[2];
  const char* clips[] = {"idle", "attack"};
  for (int i = 0; i < 2; ++i) {
    const fs::path png = File(std::string(clips[i]) + ".png");
    const RunResult run = RunVorn({"view", VORN_SAMPLE_LEVEL, "troop_footman", "--clip", clips[i], "--headless", "--frames", "20",
                                   "--screenshot", png.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    shots[i] = Screenshot(png);
    ASSERT_NE(shots[i], nullptr);
    const auto& image = *shots[i];
    ASSERT_EQ(image.Width, 640);
    ASSERT_EQ(image.Height, 480);
    EXPECT_FALSE(Background(At(image, image.Width / 2, image.Height / 2))) << clips[i];
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{image.Width - 3, 2}, std::pair{2, image.Height - 3}})
      EXPECT_TRUE(Background(At(image, x, y))) << clips[i];
  }
  // Above the head's top, in the right arm's half of the picture (the camera faces the model, so
  // its right is the picture's right): only the raised arm and blade.
  const auto covered = [](const Engine::QVBridge::Texture2D& image) {
    int count = 0;
    for (int y = 0; y < image.Height / 5; ++y)
      for (int x = image.Width / 2; x < image.Width; ++x) count += Background(At(image, x, y)) ? 0 : 1;
    return count;
  };
  EXPECT_EQ(covered(*shots[0]), 0);
  EXPECT_GT(covered(*shots[1]), 50);
}

// A prop model, a sprite and a flipbook stand in the middle of the picture through their drawing
// managers, the corners left to the background.
TEST_F(VornDrawsModels, ViewShowsPropsSpritesAndEffectsInTheMiddle) {
  for (const std::string name : {"tower_arrow_01", "creep_wisp", "explosion_small"}) {
    const fs::path png = File(name + ".png");
    const RunResult run = RunVorn({"view", VORN_SAMPLE_LEVEL, name, "--headless", "--frames", "5", "--screenshot", png.string()});
    ASSERT_EQ(run.exitCode, 0) << name << "\n" << run.err;
    const auto image = Screenshot(png);
    ASSERT_NE(image, nullptr) << name;
    int covered = 0;
    for (int y = image->Height / 2 - 20; y < image->Height / 2 + 20; ++y)
      for (int x = image->Width / 2 - 20; x < image->Width / 2 + 20; ++x) covered += Background(At(*image, x, y)) ? 0 : 1;
    EXPECT_GT(covered, 0) << name;
    EXPECT_TRUE(Background(At(*image, 2, 2))) << name;
  }
}

TEST_F(VornDrawsModels, PlayShowsTheSampleUnitsAsModels) {
  const fs::path png = File("play.png");
  const RunResult run = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", "600", "--call-waves", "--seed", "1",
                                 "--screenshot", png.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto image = Screenshot(png);
  ASSERT_NE(image, nullptr);
  // The debug view draws lines one pixel wide; the models are filled boxes lit in their own
  // colours, such as the footmen's skin (0.90, 0.75, 0.60), which no line has: count the 3x3
  // blocks of skin.
  const auto isSkin = [&image](int x, int y) {
    const Rgb p = At(*image, x, y);
    return p.r > 150 && p.g > 110 && p.b > 80 && p.r - p.b > 30 && p.g - p.b > 10;
  };
  int blocks = 0;
  for (int y = 1; y + 1 < image->Height; ++y) {
    for (int x = 1; x + 1 < image->Width; ++x) {
      bool all = true;
      for (int dy = -1; dy <= 1 && all; ++dy)
        for (int dx = -1; dx <= 1 && all; ++dx) all = isSkin(x + dx, y + dy);
      blocks += all ? 1 : 0;
    }
  }
  EXPECT_GT(blocks, 20);
}

TEST_F(VornDrawsModels, PlayClearsTheSkyToTheLevelsWeatherBackground) {
  // The sample is set at noon without weather: the sky is (0.17, 0.67, 1) wherever nothing is
  // drawn, which is the band above the far edge of the ground.
  const fs::path png = File("sky.png");
  const RunResult run = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", "120", "--size", "320x180",
                                 "--screenshot", png.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto image = Screenshot(png);
  ASSERT_NE(image, nullptr);
  const auto isSky = [&](int x, int y) {
    const Rgb p = At(*image, x, y);
    return p.r == 43 && p.g == 171 && p.b == 255;
  };
  EXPECT_TRUE(isSky(0, 0));
  EXPECT_TRUE(isSky(image->Width - 1, 0));
  int sky = 0;
  for (int x = 0; x < image->Width; ++x) sky += isSky(x, 1) ? 1 : 0;
  EXPECT_GT(sky, image->Width * 3 / 4) << "the top row is sky but for the region's outline";
}

}  // namespace
}  // namespace VORN::Testing
