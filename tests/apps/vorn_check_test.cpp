// `vorn check`: the whole load pipeline over a level folder, its report and its exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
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

// A gzip stream of `count` repeats of `pattern`, deflated piece by piece so that the text is
// never held whole.
std::string GzipOfRepeats(const std::string& pattern, std::size_t count) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string piece;
  while (piece.size() < (1u << 16)) piece += pattern;
  const std::size_t perPiece = piece.size() / pattern.size();
  std::string out;
  char buffer[1 << 16];
  for (std::size_t left = count;;) {
    const std::size_t now = std::min(left, perPiece);
    left -= now;
    stream.next_in = reinterpret_cast<Bytef*>(piece.data());
    stream.avail_in = static_cast<uInt>(now * pattern.size());
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int result = Z_OK;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      result = deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    if (flush == Z_FINISH) {
      EXPECT_EQ(result, Z_STREAM_END);
      break;
    }
  }
  deflateEnd(&stream);
  return out;
}

// Small waypoint files that hold hundreds of MiB of JSON: 65 KB holding 64 MiB, 261 KB holding
// 256 MiB. Each is refused as soon as its text passes what waypoints can hold, and every
// command that reads it says so and exits 1.
TEST(VornCheck, SmallSideFilesThatExpandHugelyAreRefused) {
  std::random_device random;
  const fs::path root = fs::temp_directory_path() / ("vorn_check_gzip_" + std::to_string(random()));
  for (const std::size_t mebibytes : {64u, 256u}) {
    const fs::path level = root / ("waypoints" + std::to_string(mebibytes));
    fs::create_directories(level.parent_path());
    fs::copy(VORN_SAMPLE_LEVEL, level, fs::copy_options::recursive);
    fs::remove(level / "Waypoints.json");
    const std::string head = R"({"RoutesData": {"Lane": {"PointPairs": [)";
    std::string gzip = GzipOfRepeats("0,", ((mebibytes << 20) - head.size()) / 2);
    std::ofstream(level / "Waypoints.gz.bytes", std::ios::binary) << gzip;
    EXPECT_LT(fs::file_size(level / "Waypoints.gz.bytes"), (mebibytes << 20) / 500);
    const std::string reason = "Invalid gzip stream in Waypoints.gz.bytes: expands to more than 8 MiB";
    const RunResult check = RunVorn({"check", level.string()});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_THAT(check.err, HasSubstr("failed: " + reason));
    const RunResult info = RunVorn({"info", level.string()});
    EXPECT_EQ(info.exitCode, 1) << info.err;
    EXPECT_THAT(info.out, HasSubstr("gzip JSON FAILED  " + reason));
    const RunResult simulate = RunVorn({"simulate", level.string(), "--ticks", "1"});
    EXPECT_EQ(simulate.exitCode, 1) << simulate.err;
    EXPECT_THAT(simulate.err, HasSubstr(reason));
  }
  fs::remove_all(root);
}

TEST(VornCheck, ProblemsInTheDataAreReportedButDoNotFail) {
  const RunResult run = RunVorn({"check", std::string(VORN_TESTDATA) + "/broken_level"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("  Error: Input file Unit.json is not a valid json file: "));
  EXPECT_THAT(run.out, HasSubstr("  Warning: Input file Weapon.json is not a valid proto json file: "));
}

// The terrain is loaded as every game builds its tile map from it: a terrain the game refuses
// fails the check with the game's reason.
TEST(VornCheck, ATerrainTheGameRefusesFailsTheCheck) {
  std::random_device random;
  const fs::path root = fs::temp_directory_path() / ("vorn_check_terrain_" + std::to_string(random()));
  const fs::path level = root / "terrain";
  fs::create_directories(root);
  fs::copy(VORN_SAMPLE_LEVEL, level, fs::copy_options::recursive);
  fs::create_directory_symlink(fs::path(VORN_SAMPLE_LEVEL).parent_path().parent_path() / "packages", root / "Packages");
  std::ofstream(level / "Terrain.json", std::ios::trunc) << "{";
  const RunResult check = RunVorn({"check", level.string()});
  EXPECT_EQ(check.exitCode, 1) << check.out;
  EXPECT_THAT(check.err, HasSubstr("vorn check: loading terrain failed: The terrain does not load: "));
  EXPECT_THAT(check.out, HasSubstr("result: the load FAILED: The terrain does not load: "));
  const RunResult simulate = RunVorn({"simulate", level.string(), "--ticks", "1"});
  EXPECT_EQ(simulate.exitCode, 1) << simulate.err;
  EXPECT_THAT(simulate.err, HasSubstr("The terrain does not load: "));
  fs::remove_all(root);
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
