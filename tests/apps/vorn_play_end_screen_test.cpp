// The end screen of `vorn play` for a level played alone: once the HUD's end-of-game sequence has
// reported the result, a panel over the HUD, which has folded away, names it, "Play again" starts
// the level again with its HUD back and "Quit" ends the command. The games are the committed timelines of the end test (doing nothing
// loses at four times the speed, the tower-menu game wins at twice), seen at 640 x 360, where the
// panel's buttons are centred at (255, 255) and (385, 255).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/apps/ScreenshotTesting.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;

// The idle game's result is reported at frame 4,351, the winning one's at 8,926.
constexpr int IdleEndFrame = 4351;
constexpr int WinEndFrame = 8926;

bool DefeatRed(Rgb c) { return c.r > 200 && c.g < 130 && c.b < 130; }
bool VictoryGold(Rgb c) { return c.r > 220 && c.g > 180 && c.b < 150; }

// Pieces of the in-game HUD at 640 x 360: the gold counter's coin in the top bar's left corner,
// the ship's mana fill above the spell button at the bottom left, and the minimap's dark frame
// under the top bar's right end (dark as the end screen's shade, so only counted in play).
bool CoinYellow(Rgb c) { return c.r > 200 && c.g > 150 && c.b < 80; }
bool ManaBlue(Rgb c) { return c.b > 180 && c.r < 90 && c.g < 150; }
bool MiniMapFrame(Rgb c) { return c.r < 40 && c.g < 80 && c.b < 100; }
int Coin(const Engine::QVBridge::Texture2D& image) { return Count(image, 12, 8, 60, 38, CoinYellow); }
int Mana(const Engine::QVBridge::Texture2D& image) { return Count(image, 30, 262, 125, 285, ManaBlue); }
int MiniMap(const Engine::QVBridge::Texture2D& image) { return Count(image, 532, 50, 630, 105, MiniMapFrame); }

class VornPlayEndScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = fs::temp_directory_path() / ("vorn_play_end_screen_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // The idle game with a click at each of `frames` on (x, y), run for `total` frames.
  RunResult PlayIdleAndClick(const std::vector<int>& frames, int x, int y, int total, const fs::path& screenshot = {}) {
    const fs::path timeline = m_dir / "clicks.json";
    std::ofstream out(timeline);
    out << R"({"events":[)";
    const char* comma = "";
    for (const int frame : frames) {
      out << comma << R"({"frame":)" << frame << R"(,"type":"mouseMove","x":)" << x << R"(,"y":)" << y << R"(},{"frame":)"
          << frame + 1 << R"(,"type":"mouseDown","button":0,"x":)" << x << R"(,"y":)" << y << R"(},{"frame":)" << frame + 3
          << R"(,"type":"mouseUp","button":0,"x":)" << x << R"(,"y":)" << y << "}";
      comma = ",";
    }
    out << "]}";
    out.close();
    std::vector<std::string> arguments = {"play", VORN_SAMPLE_LEVEL, "--headless", "--size", "640x360", "--frames", std::to_string(total),
                                          "--seed", "0", "--speed", "4", "--call-waves", "--input", timeline.string()};
    if (!screenshot.empty()) arguments.insert(arguments.end(), {"--screenshot", screenshot.string()});
    return RunVorn(arguments);
  }

  fs::path m_dir;
};

TEST_F(VornPlayEndScreen, ADefeatIsNamedInRedOverTheHud) {
  const fs::path picture = m_dir / "defeat.png";
  const RunResult run = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--size", "640x360", "--frames", std::to_string(IdleEndFrame + 120),
                                 "--seed", "0", "--speed", "4", "--call-waves", "--screenshot", picture.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(LineFrom(run.out, "game ended:"), "game ended: ship lost");
  const auto image = Screenshot(picture);
  ASSERT_TRUE(image);
  // The title's band of the panel holds the red title and nothing gold.
  EXPECT_GT(Count(*image, 179, 80, 461, 133, DefeatRed), 150);
  EXPECT_EQ(Count(*image, 179, 80, 461, 133, VictoryGold), 0);
  // The panel's own colour beside the text, and the green "Play again" button.
  const Rgb panel = At(*image, 190, 160);
  EXPECT_NEAR(panel.r, 0x24, 16);
  EXPECT_NEAR(panel.g, 0x30, 16);
  EXPECT_NEAR(panel.b, 0x49, 16);
  const Rgb button = At(*image, 205, 245);
  EXPECT_NEAR(button.r, 0x3E, 16);
  EXPECT_NEAR(button.g, 0x8E, 16);
  EXPECT_NEAR(button.b, 0x5E, 16);
  // The in-game HUD has folded away under the panel: the top bar and the bottom strip with all
  // they hold.
  EXPECT_EQ(Coin(*image), 0);
  EXPECT_EQ(Mana(*image), 0);
}

TEST_F(VornPlayEndScreen, WithExitOnEndTheScreenshotShowsTheResultAndTheCodeStaysTheResults) {
  // The game ends long before --frames runs out: the command leaves with the defeat's code and
  // the picture of the frame the end screen is first drawn in.
  const fs::path picture = m_dir / "exit.png";
  const RunResult run = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--size", "640x360", "--frames", "30000", "--seed", "0",
                                 "--speed", "4", "--call-waves", "--exit-on-end", "--screenshot", picture.string()});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_EQ(LineFrom(run.out, "level result:"), "level result: defeat") << run.out;
  EXPECT_EQ(run.err.find("no frame was captured"), std::string::npos) << run.err;
  const std::string frames = LineFrom(run.out, "frames run: ");
  ASSERT_FALSE(frames.empty()) << run.out;
  EXPECT_LE(std::stoi(frames.substr(12)), IdleEndFrame + 2) << run.out;
  const auto image = Screenshot(picture);
  ASSERT_TRUE(image);
  EXPECT_GT(Count(*image, 179, 80, 461, 133, DefeatRed), 150);
}

TEST_F(VornPlayEndScreen, AVictoryIsNamedInGold) {
  const fs::path picture = m_dir / "victory.png";
  const std::string timeline = std::string(VORN_TIMELINES) + "/sample-win.json";
  const RunResult run = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--size", "640x360", "--frames", std::to_string(WinEndFrame + 120),
                                 "--seed", "0", "--speed", "2", "--call-waves", "--input", timeline, "--screenshot", picture.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(LineFrom(run.out, "game ended:"), "game ended: waves finished, no enemy left");
  const auto image = Screenshot(picture);
  ASSERT_TRUE(image);
  EXPECT_GT(Count(*image, 179, 80, 461, 133, VictoryGold), 150);
  EXPECT_EQ(Count(*image, 179, 80, 461, 133, DefeatRed), 0);
}

TEST_F(VornPlayEndScreen, PlayAgainStartsTheLevelAgain) {
  // Five and a half seconds into the new game, past the in-game HUD's slide-in (3.3 s late, over a
  // second), the HUD that folded away at the end is back whole.
  const fs::path picture = m_dir / "again.png";
  const RunResult run = PlayIdleAndClick({IdleEndFrame + 60}, 255, 255, IdleEndFrame + 390, picture);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The summary is the new game's: about 330 frames in at four times the speed, not ended.
  EXPECT_EQ(LineFrom(run.out, "game ended:").rfind("game ended: no", 0), 0u) << run.out;
  const std::string ticks = LineFrom(run.out, "ticks run: ");
  ASSERT_FALSE(ticks.empty()) << run.out;
  EXPECT_LT(std::stoi(ticks.substr(11)), 400) << run.out;
  const auto image = Screenshot(picture);
  ASSERT_TRUE(image);
  EXPECT_GT(Coin(*image), 100);
  EXPECT_GT(Mana(*image), 300);
  EXPECT_GT(MiniMap(*image), 600);
}

TEST_F(VornPlayEndScreen, QuitEndsTheCommandOnlyOnceTheScreenIsShown) {
  // The same place clicked while the game runs hits no panel: the game goes on to its end; the
  // click on the shown screen's "Quit" ends the command at once.
  const RunResult run = PlayIdleAndClick({600, IdleEndFrame + 60}, 385, 255, IdleEndFrame + 2000);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(LineFrom(run.out, "game ended:"), "game ended: ship lost");
  const std::string frames = LineFrom(run.out, "frames run: ");
  ASSERT_FALSE(frames.empty()) << run.out;
  EXPECT_LE(std::stoi(frames.substr(12)), IdleEndFrame + 70) << run.out;
}

}  // namespace
}  // namespace VORN::Testing
