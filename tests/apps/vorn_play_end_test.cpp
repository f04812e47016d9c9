// `vorn play --exit-on-end` leaves once the HUD's end-of-game sequence has reported the level's
// result: exit code 0 after a victory and 3 after a defeat, the result named on standard output
// and agreeing with the reason the game ended. No device input: the waves are called as they
// wait (--call-waves), at four times the speed to keep it short; the recording --record asks
// for is written once, at the end of the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "tests/apps/RunVorn.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;

TEST(VornPlayEnd, TheSamplePlayedWithoutInputExitsWithTheCodeOfItsResult) {
  const fs::path dir = fs::temp_directory_path() / ("vorn_play_end_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path replay = dir / "end.replay";
  const auto run = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--size", "320x180", "--frames", "30000", "--exit-on-end",
                            "--seed", "0", "--speed", "4", "--call-waves", "--record", replay.string()});
  EXPECT_EQ(run.err.find("saving the replay failed"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_regular_file(replay)) << "the end of the game wrote the recording where --record asked";
  fs::remove_all(dir);
  const std::string ended = LineFrom(run.out, "game ended:");
  const std::string result = LineFrom(run.out, "level result:");
  ASSERT_NE(ended, "") << run.out << run.err;
  ASSERT_NE(ended, "game ended: no") << "the sample ends within 30,000 frames\n" << run.out;
  // The ship lost is a defeat; waves finished with no enemy left is a victory.
  if (ended == "game ended: ship lost") {
    EXPECT_EQ(result, "level result: defeat") << run.out;
    EXPECT_EQ(run.exitCode, 3) << run.err;
  } else {
    EXPECT_EQ(ended, "game ended: waves finished, no enemy left") << run.out;
    EXPECT_EQ(result, "level result: victory") << run.out;
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  // The command left at the end rather than running all its frames.
  EXPECT_NE(LineFrom(run.out, "frames run:"), "frames run: 30000") << run.out;
}

}  // namespace
}  // namespace VORN::Testing
