// The sample as a player sees it in `vorn play --headless` pictures at 1280 x 720: the loading
// screen covers everything from the first frame until the game runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/apps/RunVorn.h"
#include "tests/apps/ScreenshotTesting.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;

class VornPlaysTheSample : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(m_dir); }
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path File(const std::string& name) const { return m_dir / name; }

  // The picture after `frames` frames of the sample played headless with `extra` options.
  std::shared_ptr<Engine::QVBridge::Texture2D> Play(int frames, std::vector<std::string> extra = {}) {
    const fs::path png = File("frame" + std::to_string(frames) + ".png");
    std::vector<std::string> args{"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", std::to_string(frames), "--seed", "1",
                                  "--screenshot", png.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult run = RunVorn(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return Screenshot(png);
  }

  fs::path m_dir = fs::temp_directory_path() / ("vorn_play_sample_test_" + std::to_string(::getpid()));
};

bool Near(Rgb a, Rgb b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The loading screen's panel and its bar's fill.
constexpr Rgb LoadingPanel{22, 32, 44};
constexpr Rgb LoadingFill{242, 201, 76};

TEST_F(VornPlaysTheSample, TheFirstFramesShowTheLoadingScreenOverEverything) {
  // The panel covers the whole picture: its corners, where the HUD's top bar and the sky would
  // be, and its lower middle, where the level's ground would be.
  const std::vector<std::pair<int, int>> covered{{4, 4}, {100, 45}, {1275, 715}, {640, 600}};
  for (const int frames : {1, 10}) {
    SCOPED_TRACE(frames);
    const auto image = Play(frames);
    ASSERT_NE(image, nullptr);
    for (const auto& [x, y] : covered) EXPECT_TRUE(Near(At(*image, x, y), LoadingPanel)) << x << ", " << y;
    // The bar starts filled at its left end (the load has made progress from its first step).
    EXPECT_TRUE(Near(At(*image, 324, 460), LoadingFill));
  }
  // Once the game runs the screen has gone.
  const auto running = Play(120);
  ASSERT_NE(running, nullptr);
  for (const auto& [x, y] : covered) EXPECT_FALSE(Near(At(*running, x, y), LoadingPanel)) << x << ", " << y;
  EXPECT_FALSE(Near(At(*running, 324, 460), LoadingFill));
}

}  // namespace
}  // namespace VORN::Testing
