// `vorn simulate`: the sample level runs its ticks with the same summary every time; the seed
// and the speed reach the deterministic state; a folder that does not load fails with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/apps/RunVorn.h"

namespace VORN::Testing {
namespace {

std::string Line(const std::string& text, const std::string& prefix) {
  const auto at = text.find(prefix);
  if (at == std::string::npos) return {};
  return text.substr(at, text.find('\n', at) - at);
}

TEST(VornSimulate, SampleLevelRunsDeterministically) {
  const RunResult first = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "40"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(Line(first.out, "ticks run:"), "ticks run: 40");
  EXPECT_EQ(Line(first.out, "game time:"), "game time: 2.5 s");
  EXPECT_NE(Line(first.out, "actions drained:"), "");
  EXPECT_EQ(Line(first.out, "units initialised:"), "units initialised: 2 (2 placed)") << "the sample's two placed units";
  EXPECT_EQ(Line(first.out, "  player 1:"), "  player 1: 2");
  EXPECT_NE(first.err.find("tick 40 of 40 (100%)"), std::string::npos);
  const std::string hash = Line(first.out, "state hash:");
  ASSERT_FALSE(hash.empty());

  const RunResult again = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "40"});
  EXPECT_EQ(Line(again.out, "state hash:"), hash);
  const RunResult seeded = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "40", "--seed", "12345"});
  EXPECT_NE(Line(seeded.out, "state hash:"), hash);
  const RunResult slow = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "40", "--speed", "0.5"});
  EXPECT_NE(Line(slow.out, "state hash:"), hash);
  EXPECT_EQ(Line(slow.out, "game time:"), "game time: 2.5 s");
}

TEST(VornSimulate, FailuresExitNonZeroWithTheReason) {
  const RunResult missing = RunVorn({"simulate", "/nonexistent/level"});
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.err.find("is not a folder"), std::string::npos);

  // A data file that is not a data record fails the load.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "vorn_simulate_test";
  const std::filesystem::path level = root / "corrupt";
  std::filesystem::create_directories(level);
  {
    std::ofstream out(level / "data.bytes", std::ios::binary);
    out << std::string("\x0a\xff\xff\xff\xff\x0f", 6);
  }
  const RunResult broken = RunVorn({"simulate", level.string()});
  std::filesystem::remove_all(root);
  EXPECT_NE(broken.exitCode, 0);
  EXPECT_NE(broken.err.find("vorn simulate: loading corrupt failed: Failed to load file data.bytes"), std::string::npos)
      << broken.err;

  const RunResult badSpeed = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--speed", "-1"});
  EXPECT_NE(badSpeed.exitCode, 0);
  const RunResult badTicks = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "many"});
  EXPECT_NE(badTicks.exitCode, 0);
}

}  // namespace
}  // namespace VORN::Testing
