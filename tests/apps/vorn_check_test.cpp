// `vorn check`: the whole load pipeline over a level folder, its report and its exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "RunVorn.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(VornCheck, TheSampleLoadsAndIsDescribed) {
  const RunResult run = RunVorn({"check", VORN_SAMPLE_LEVEL});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // Catalogs with counts and ids, players, waves, used definitions and resources.
  EXPECT_THAT(run.out, HasSubstr("catalogs (definitions, then id and name of each kept one):\n  units "));
  EXPECT_THAT(run.out, HasSubstr("\n    1 ArrowTower\n"));
  EXPECT_THAT(run.out, HasSubstr("players:\n  player 1, team 1, gold 0\n  player -1, team -1, gold 0\n"));
  EXPECT_THAT(run.out, HasSubstr("waves: 3\n  Wave01: 1 sub-waves\n"));
  EXPECT_THAT(run.out, HasSubstr("used resources:\n  GpuAnimation "));
  EXPECT_THAT(run.out, HasSubstr("    invisible_unit_helper\n"));
  EXPECT_THAT(run.out, HasSubstr("\ngenerated Lua: Triggers ("));
  // The engine's own lines, verbatim; the shared package is found beside the levels folder.
  EXPECT_THAT(run.out, HasSubstr("log (0 warnings and errors):\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("Package info for vorn-common cannot be found")));
  EXPECT_THAT(run.out, HasSubstr("\nresult: loaded\n"));
  // Progress goes to standard error and ends at 100%.
  EXPECT_THAT(run.err, HasSubstr("loading sample: 100%\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("loading sample")));
}

TEST(VornCheck, ProblemsInTheDataAreReportedButDoNotFail) {
  const RunResult run = RunVorn({"check", std::string(VORN_TESTDATA) + "/broken_level"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("  Error: Input file Unit.json is not a valid json file: "));
  EXPECT_THAT(run.out, HasSubstr("  Warning: Input file Weapon.json is not a valid proto json file: "));
}

TEST(VornCheck, ALoadThatFailsOrNoFolderExitsNonZero) {
  std::random_device random;
  const fs::path root = fs::temp_directory_path() / ("vorn_check_" + std::to_string(random()));
  fs::create_directories(root / "bad");
  std::ofstream(root / "bad" / "data.bytes", std::ios::binary) << std::string("\xff\xff\xff", 3);
  const RunResult bad = RunVorn({"check", (root / "bad").string()});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_THAT(bad.err, HasSubstr("vorn check: loading bad failed: Failed to load file data.bytes from data module bad: "));
  EXPECT_THAT(bad.out, HasSubstr("result: the load FAILED: "));

  const RunResult missing = RunVorn({"check", (root / "missing").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("is not a folder"));
  const RunResult file = RunVorn({"check", (root / "bad" / "data.bytes").string()});
  EXPECT_EQ(file.exitCode, 1);

  const RunResult none = RunVorn({"check"});
  EXPECT_EQ(none.exitCode, 2);
  fs::remove_all(root);
}

}  // namespace
}  // namespace VORN::Testing
