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

// With no --packages, a levels folder's own Packages folder serves the whole load: the
// package table and every module file of the packages come from it. The sample laid out that
// way loads as it does with its packages beside the levels folder, and plays the same game.
TEST(VornCheck, TheLevelsFoldersPackagesServeTheWholeLoad) {
  std::random_device random;
  const fs::path root = fs::temp_directory_path() / ("vorn_check_packages_" + std::to_string(random()));
  fs::create_directories(root / "levels" / "Packages");
  fs::copy(VORN_SAMPLE_LEVEL, root / "levels" / "sample", fs::copy_options::recursive);
  fs::copy(fs::path(VORN_SAMPLE_LEVEL).parent_path().parent_path() / "packages" / "vorn-common@1.0.0",
           root / "levels" / "Packages" / "vorn-common@1.0.0", fs::copy_options::recursive);
  const std::string level = (root / "levels" / "sample").string();
  const RunResult run = RunVorn({"check", level});
  const RunResult beside = RunVorn({"check", VORN_SAMPLE_LEVEL});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("log (0 warnings and errors):\n"));
  // The same report but for its first line, which names the folder.
  EXPECT_EQ(run.out.substr(run.out.find('\n')), beside.out.substr(beside.out.find('\n')));
  const auto stateHash = [](const std::string& out) { return out.substr(out.find("state hash: ")); };
  const RunResult played = RunVorn({"simulate", level, "--ticks", "40"});
  ASSERT_EQ(played.exitCode, 0) << played.err;
  EXPECT_EQ(stateHash(played.out), stateHash(RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "40"}).out));
  fs::remove_all(root);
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
