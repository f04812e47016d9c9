// `vorn play --exit-on-end` leaves once the HUD's end-of-game sequence has reported the level's
// result: exit code 0 after a victory and 3 after a defeat, the result named on standard output
// and agreeing with the reason the game ended. The waves are called as they wait (--call-waves);
// the recording --record asks for is written once, at the end of the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include <unistd.h>

#include "tests/apps/RunVorn.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;

// The two committed timelines (tools/sample-timelines.py): building towers through the tower menu
// wins, doing nothing loses. The idle game runs at four times the speed to keep it short, the
// winning one at twice, the speed its clicks were timed for, on the screen their points are for.
// Each is a whole game: they run as two tests, so that each has its own time budget and both can
// run at once.
struct EndCase {
  const char* name;
  const char* timeline;
  const char* size;
  const char* speed;
  const char* ended;
  const char* result;
  int exitCode;
};

// The case's name stands for it in the test's listing.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class VornPlayEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(VornPlayEnd, TheSampleExitsWithItsResultAndCode) {
  const EndCase& c = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("vorn_play_end_" + std::string(c.name) + "_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path replay = dir / "end.replay";
  const std::string timeline = std::string(VORN_TIMELINES) + "/" + c.timeline;
  const auto run = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--size", c.size, "--frames", "30000", "--exit-on-end",
                            "--seed", "0", "--speed", c.speed, "--call-waves", "--input", timeline, "--record", replay.string()});
  EXPECT_EQ(run.err.find("saving the replay failed"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_regular_file(replay)) << "the end of the game wrote the recording where --record asked";
  if (std::string(c.timeline) == "sample-win.json") {
    // The towers came from the tower menu: the recording holds the build commands.
    const auto inputs = RunVorn({"replay", replay.string(), "--inputs"});
    EXPECT_NE(inputs.out.find("start_ability_with_entity"), std::string::npos) << inputs.out << inputs.err;
  }
  fs::remove_all(dir);
  EXPECT_EQ(LineFrom(run.out, "game ended:"), c.ended) << run.out << run.err;
  EXPECT_EQ(LineFrom(run.out, "level result:"), c.result) << run.out;
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  // The command left at the end rather than running all its frames.
  EXPECT_NE(LineFrom(run.out, "frames run:"), "frames run: 30000") << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Timelines, VornPlayEnd,
    ::testing::Values(EndCase{"LostIdle", "sample-idle.json", "320x180", "4", "game ended: ship lost", "level result: defeat", 3},
                      EndCase{"WonThroughTheTowerMenu", "sample-win.json", "640x360", "2",
                              "game ended: waves finished, no enemy left", "level result: victory", 0}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace VORN::Testing
