// `vorn play --log-view --screen-stats`: the engine log's lines and the screen statistics drawn
// over the HUD of a headless game, found in the picture against the same game without them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/apps/ScreenshotTesting.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;

bool StatsYellow(Rgb c) { return c.r > 230 && c.g > 230 && c.b > 60 && c.b < 150; }
bool White(Rgb c) { return c.r > 235 && c.g > 235 && c.b > 235; }

std::shared_ptr<Engine::QVBridge::Texture2D> Play(const fs::path& picture, const std::vector<std::string>& extra) {
  std::vector<std::string> arguments{"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", "150", "--screenshot", picture.string()};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  const RunResult run = RunVorn(arguments);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  return Screenshot(picture);
}

TEST(VornPlayDebugOverlays, TheLogLinesAndTheStatisticsAreDrawnOverTheHud) {
  const fs::path dir = fs::temp_directory_path() / ("vorn_play_debug_overlays_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto plain = Play(dir / "plain.png", {});
  const auto shown = Play(dir / "overlays.png", {"--log-view", "--screen-stats"});
  fs::remove_all(dir);
  ASSERT_TRUE(plain && shown);
  ASSERT_EQ(shown->Width, 1280);
  ASSERT_EQ(shown->Height, 720);
  // The statistics: three yellow lines in the top-left corner.
  const int statsPlain = Count(*plain, 8, 8, 260, 68, StatsYellow);
  const int statsShown = Count(*shown, 8, 8, 260, 68, StatsYellow);
  EXPECT_GT(statsShown, statsPlain + 300) << statsPlain << " " << statsShown;
  // The log: white lines down the left half below them, one a 20-pixel row.
  int rowsWithText = 0;
  for (int row = 0; row < 30; ++row) {
    const int y = 76 + row * 20;
    if (Count(*shown, 8, y, 640, y + 20, White) > Count(*plain, 8, y, 640, y + 20, White) + 40) ++rowsWithText;
  }
  EXPECT_GE(rowsWithText, 20);
}

TEST(VornPlayDebugOverlays, TheHelpListsBothFlags) {
  const RunResult help = RunVorn({"play", "--help"});
  EXPECT_NE(help.out.find("--log-view"), std::string::npos);
  EXPECT_NE(help.out.find("--screen-stats"), std::string::npos);
}

}  // namespace
}  // namespace VORN::Testing
