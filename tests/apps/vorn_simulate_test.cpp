// `vorn simulate`: the sample level runs its ticks with the same summary every time; the seed
// reaches the deterministic state; the crowd level keeps its crowds moving to its
// end; a folder that does not load fails with a reason; the props take their shapes from the
// asset catalogue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "tests/apps/RunVorn.h"

namespace VORN::Testing {
namespace {

TEST(VornSimulate, SampleLevelRunsDeterministically) {
  const RunResult first = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "40"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(LineFrom(first.out, "ticks run:"), "ticks run: 40");
  EXPECT_EQ(LineFrom(first.out, "game time:"), "game time: 2.5 s");
  EXPECT_NE(LineFrom(first.out, "actions drained:"), "");
  EXPECT_EQ(LineFrom(first.out, "  player 1:"), "  player 1: 11")
      << "the sample's ten placed units of the player (the ship, the barracks, the arrow and beam towers, five tower slots "
         "and the knight) and its script's tower";
  // The level script's work shows in the summary: the tower it made, the grant it paid, and its
  // two timers (the map start, elapsed in 40 ticks, and the 20-second one).
  EXPECT_EQ(LineFrom(first.out, "script stat Sample script - Tower:"), "script stat Sample script - Tower: ArrowTower");
  EXPECT_EQ(LineFrom(first.out, "script stat Sample script - Gold after grant:"), "script stat Sample script - Gold after grant: 160");
  EXPECT_EQ(LineFrom(first.out, "script timers:"), "script timers: 2 made, 1 elapsed");
  EXPECT_NE(first.err.find("tick 40 of 40 (100%)"), std::string::npos);
  const std::string hash = LineFrom(first.out, "state hash:");
  ASSERT_FALSE(hash.empty());

  // The barracks musters its three footmen after four seconds (its listed behaviour applies while
  // the level script runs).
  const RunResult mustered = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "80"});
  EXPECT_EQ(LineFrom(mustered.out, "  player 1:"), "  player 1: 14") << mustered.out;

  const RunResult again = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "40"});
  EXPECT_EQ(LineFrom(again.out, "state hash:"), hash);
  const RunResult seeded = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "40", "--seed", "12345"});
  EXPECT_NE(LineFrom(seeded.out, "state hash:"), hash);
}

// A copy of the sample level named `name`, with `file` replaced by `text`, in a folder of its own.
std::filesystem::path SampleWith(const std::string& name, const std::string& file, const std::string& text) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("vorn_simulate_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  std::filesystem::copy(VORN_SAMPLE_LEVEL, root / name, std::filesystem::copy_options::recursive);
  std::ofstream(root / name / file) << text;
  return root / name;
}

// The sample level with its waves replaced: one wave of no units, so the level is won as soon
// as the wave (called at once by the headless player) has spawned.
std::filesystem::path QuickLevel(const std::string& waves) { return SampleWith("quick", "SpawnWaves.json", waves); }

// Lua's random numbers follow the game's seed: the script's draws change with --seed and stay
// with it, and a recording whose script placed a tower by a draw verifies, since the replay
// seeds Lua from the record as the recorded game did.
TEST(VornSimulate, LuaRandomNumbersFollowTheGamesSeed) {
  const auto level = SampleWith("lua_seed", "Trigger.lua.txt", R"(
VORN.OnMapStart(function()
  local x = math.random(2, 40)
  VORN.LogEndGameStringValue("Draws", x .. " " .. math.random(1, 1000000) .. " " .. math.random(1, 1000000))
  VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, "ArrowTower", x, 18, 0, 1)
end)
)");
  const auto draws = [&](const std::string& seed) {
    const RunResult run = RunVorn({"simulate", level.string(), "--ticks", "4", "--seed", seed});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return LineFrom(run.out, "script stat Draws:");
  };
  const std::string first = draws("1234");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(draws("1234"), first);
  EXPECT_NE(draws("4321"), first);

  const std::string file = (level.parent_path() / "seeded.replay").string();
  const RunResult recorded = RunVorn(
      {"simulate", level.string(), "--ticks", "40", "--seed", "1234", "--record", file, "--record-checkpoints"});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  EXPECT_EQ(LineFrom(recorded.out, "script stat Draws:"), first);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(level.parent_path());  // the verification writes its unit dumps here
  const RunResult verified = RunVorn({"replay", file, "--verify"});
  std::filesystem::current_path(previous);
  EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
  EXPECT_NE(verified.out.find(", no mismatch"), std::string::npos) << verified.out;
  std::filesystem::remove_all(level.parent_path());
}

TEST(VornSimulate, PlaysUntilTheGameEndsWithWavesResultAndCheckpoints) {
  const auto level = QuickLevel(R"({"spawnWaves": {"Wave01": {"bonusGold": 7, "startDelay": 1, "callWaveCountdown": 20}}})");
  const RunResult run = RunVorn({"simulate", level.string(), "--checkpoints", "4"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("wave 1 starts at tick "), std::string::npos) << run.out;
  EXPECT_EQ(LineFrom(run.out, "game ended:"), "game ended: waves finished, no enemy left");
  EXPECT_EQ(LineFrom(run.out, "  player 1:"), "  player 1: victory");
  EXPECT_EQ(LineFrom(run.out, "gold:"), "gold: 157") << "the wave's bonus and the level script's starting grant of 150";
  EXPECT_EQ(LineFrom(run.out, "kills:"), "kills: 0");
  EXPECT_EQ(LineFrom(run.out, "leaks:"), "leaks: 0");
  EXPECT_EQ(LineFrom(run.out, "checkpoint tick 4:").size(), std::string("checkpoint tick 4: 01234567").size());
  const std::string hash = LineFrom(run.out, "checkpoint hash:");
  ASSERT_EQ(hash.size(), std::string("checkpoint hash: 01234567").size());
  // A tick limit stops the game before its end; the same run gives the same hashes.
  const RunResult limited = RunVorn({"simulate", level.string(), "--ticks", "3"});
  EXPECT_EQ(LineFrom(limited.out, "game ended:"), "game ended: no (tick limit)");
  EXPECT_EQ(LineFrom(RunVorn({"simulate", level.string(), "--checkpoints", "4"}).out, "checkpoint hash:"), hash);
  std::filesystem::remove_all(level.parent_path());
}

// The services fixture (testdata/services_level): its script records what each service did, and a
// service left at its no-op default shows as a different line (soldiers at the barracks instead
// of its rally point, one pulse hit, an unchanged ship, no probe marks, grunts that are never
// shot so that the game never ends).
TEST(VornSimulate, EveryServiceOfTheFixtureLevelActs) {
  const RunResult run = RunVorn({"simulate", std::string(VORN_TESTDATA) + "/services_level"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  struct Case {
    const char* prefix;
    const char* line;
  };
  const Case cases[] = {
      // The barracks' troops appear at its rally point, the closest point of the road, and its
      // relocate ability's set-rally effect moves that point.
      {"script stat Rally point:", "script stat Rally point: 12.00, 10.00"},
      {"script stat First soldier at:", "script stat First soldier at: 12.00, 10.00"},
      {"script stat Rally point moved to:", "script stat Rally point moved to: 16.00, 8.00"},
      // Wave 2 called with about 18.7 of its 20 seconds left: half the ship's mana, and the
      // skipped time off the cooldown of its ability.
      {"script stat Ship mana before the call:", "script stat Ship mana before the call: 20.00"},
      {"script stat Ship mana after the call:", "script stat Ship mana after the call: 70.00"},
      {"script stat Salvo cooldown before the call:", "script stat Salvo cooldown before the call: 26.00"},
      {"script stat Salvo cooldown after the call:", "script stat Salvo cooldown after the call: 7.31"},
      // Three steps of the enumeration, one second apart (the later two from timers).
      {"script stat Pulse hits at:", "script stat Pulse hits at: 2.06 3.06 4.06"},
      // One validator per query of the definition evaluator: the wave state, the navigation mesh,
      // the lanes, movement and the remaining path distance.
      {"script stat Probe barracks before the waves:", "script stat Probe barracks before the waves: Navmesh"},
      {"script stat Probe barracks during the waves:", "script stat Probe barracks during the waves: Navmesh Wave"},
      {"script stat Probe walking grunt:", "script stat Probe walking grunt: Lane Moving Navmesh Route Wave"},
      // The guard's weapon validators (lane, navigation mesh, wave) run in the AI's validator job.
      {"kills:", "kills: 3"},
      {"leaks:", "leaks: 0"},
      {"game ended:", "game ended: waves finished, no enemy left"},
  };
  for (const Case& c : cases) EXPECT_EQ(LineFrom(run.out, c.prefix), c.line) << run.out;
}

TEST(VornSimulate, FailuresExitNonZeroWithTheReason) {
  const RunResult missing = RunVorn({"simulate", "/nonexistent/level"});
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.err.find("is not a folder"), std::string::npos);

  // A data file that is not a data record fails the load.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("vorn_simulate_test_" + std::to_string(::getpid()));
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

  // An unpaced run has no speed: a speed factor given from outside would change every tick
  // without being recorded, so that its replay could not follow.
  const RunResult speed = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--speed", "2"});
  EXPECT_NE(speed.exitCode, 0);
  const RunResult badTicks = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "many"});
  EXPECT_NE(badTicks.exitCode, 0);
  const RunResult badCheckpoints = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--checkpoints", "-3"});
  EXPECT_NE(badCheckpoints.exitCode, 0);
}

// The crowd level, which the determinism check plays on every build, does what it is there for:
// a digest of a level whose units stand still would agree everywhere and prove nothing. It loads
// without a complaint, its script sends its crowds 19 times, snaps targets that lie in walls and
// keeps those too far from any floor, replaces walkers, and the creeps cross the maze to the
// end of their lane; the game ends in victory after 200 seconds.
TEST(VornSimulate, CrowdLevelKeepsItsCrowdsBusyToTheEnd) {
  const RunResult check = RunVorn({"check", VORN_CROWD_LEVEL});
  ASSERT_EQ(check.exitCode, 0) << check.err;
  EXPECT_NE(check.out.find("log (0 warnings and errors)"), std::string::npos) << check.out;
  const RunResult run = RunVorn({"simulate", VORN_CROWD_LEVEL});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto number = [&run](const std::string& prefix) {
    const std::string line = LineFrom(run.out, prefix);
    return line.empty() ? -1 : std::stoi(line.substr(prefix.size()));
  };
  EXPECT_EQ(LineFrom(run.out, "ticks run:"), "ticks run: 3201");
  EXPECT_EQ(LineFrom(run.out, "game ended:"), "game ended: declared");
  EXPECT_EQ(LineFrom(run.out, "  player 1:"), "  player 1: victory");
  EXPECT_EQ(number("script stat Crowd - Orders: "), 19);
  EXPECT_EQ(number("script stat Crowd - Units created: "), 70) << "56 at the start, 2 every 25 seconds";
  EXPECT_EQ(number("script stat Crowd - Units removed: "), 14);
  EXPECT_GT(number("script stat Crowd - Snapped targets: "), 0);
  EXPECT_GT(number("script stat Crowd - Targets kept off the mesh: "), 0);
  EXPECT_GT(number("units at the end of their lane: "), 0) << "no creep crossed the maze";
  EXPECT_EQ(LineFrom(run.out, "waves:"), "waves: 2 of 2, finished");
}

// The generated lane level that the whole-tick benchmark plays, as `vorn-lanes` writes it: a level
// folder with its packages beside it that `vorn simulate` loads whole (its tile map included) and
// plays with every grunt alive, since none can die.
TEST(VornSimulate, TheGeneratedLaneLevelIsALevelFolderThatPlays) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("vorn_simulate_lanes_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  const std::string write = std::string("'") + VORN_LANES_PROGRAM + "' '" + root.string() + "' --lanes 3 --creeps 20 >/dev/null";
  ASSERT_EQ(std::system(write.c_str()), 0);
  const std::filesystem::path level = root / "lanes-60";
  ASSERT_TRUE(std::filesystem::is_directory(level / "../Packages"));

  // 20 grunts a lane, one every 0.25 s from the first second: all out by tick 96.
  const RunResult run = RunVorn({"simulate", level.string(), "--ticks", "160"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("rror"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("arning"), std::string::npos) << run.err;
  EXPECT_EQ(LineFrom(run.out, "ticks run:"), "ticks run: 160");
  EXPECT_EQ(LineFrom(run.out, "kills:"), "kills: 0");
  EXPECT_EQ(LineFrom(run.out, "  player 1:"), "  player 1: 20") << "18 towers, the one the level script builds and the ship";
  EXPECT_EQ(LineFrom(run.out, "  player -1:"), "  player -1: 60") << "every grunt";
  std::filesystem::remove_all(root);
}

// The props' templates come from the asset catalogue beside the levels folder (or --assets), as
// `vorn play` finds it: a script's navmesh cut takes the prop's shape out of the paths, so the
// nearest walkable point to the bridge moves off it, and the replay, which opens the install's
// catalogue, plays the same game. The level is named with a trailing separator, as completion
// types it. Without a catalogue the prop has no shape and the cut is not made.
TEST(VornSimulate, ThePropsOfANavmeshCutTakeTheirShapesFromTheAssetCatalogue) {
  namespace fs = std::filesystem;
  const fs::path repository = fs::path(VORN_SAMPLE_LEVEL).parent_path().parent_path();
  const fs::path root = fs::temp_directory_path() / ("vorn_simulate_cut_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "levels");
  fs::copy(VORN_SAMPLE_LEVEL, root / "levels" / "cut", fs::copy_options::recursive);
  fs::create_directory_symlink(repository / "packages", root / "packages");
  fs::create_directory_symlink(repository / "assets", root / "assets");
  std::ofstream(root / "levels" / "cut" / "Trigger.lua.txt", std::ios::app) << R"(
VORN.OnMapStart(function()
  local before = VORN.GetClosestPointOnNavMesh(25.3, 2.5)
  VORN.AddNavmeshCut('bridge')
  local after = VORN.GetClosestPointOnNavMesh(25.3, 2.5)
  VORN.LogEndGameStringValue("Cut", (before.x == after.x and before.y == after.y) and "not made" or "made")
end)
)";
  const std::string level = (root / "levels" / "cut").string() + "/";
  const std::string replay = (root / "cut.replay").string();
  const RunResult simulated = RunVorn({"simulate", level, "--ticks", "8", "--record", replay});
  ASSERT_EQ(simulated.exitCode, 0) << simulated.err;
  EXPECT_EQ(LineFrom(simulated.out, "script stat Cut:"), "script stat Cut: made") << simulated.err;
  for (const char* unwanted : {"No prop found", "Missing prefab", "no asset catalogue", "Package info"}) {
    EXPECT_EQ(simulated.err.find(unwanted), std::string::npos) << unwanted << "\n" << simulated.err;
  }
  const RunResult replayed = RunVorn({"replay", replay, "--ticks", "8"});
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(LineFrom(replayed.out, "script stat Cut:"), "script stat Cut: made");
  EXPECT_EQ(LineFrom(replayed.out, "state hash:"), LineFrom(simulated.out, "state hash:"));

  // --assets names the catalogue's folder; one that holds none is an error.
  fs::create_directories(root / "empty");
  const RunResult named = RunVorn({"simulate", level, "--ticks", "2", "--assets", (root / "assets").string()});
  EXPECT_EQ(LineFrom(named.out, "script stat Cut:"), "script stat Cut: made") << named.err;
  for (const char* command : {"simulate", "replay"}) {
    const std::string subject = std::string(command) == "simulate" ? level : replay;
    const RunResult refused = RunVorn({command, subject, "--assets", (root / "empty").string()});
    EXPECT_EQ(refused.exitCode, 1) << command;
    EXPECT_NE(refused.err.find("holds no catalog.json"), std::string::npos) << refused.err;
  }

  fs::remove(root / "assets");
  const RunResult bare = RunVorn({"simulate", level, "--ticks", "2"});
  ASSERT_EQ(bare.exitCode, 0) << bare.err;
  EXPECT_NE(bare.err.find("no asset catalogue beside the levels folder"), std::string::npos) << bare.err;
  EXPECT_EQ(LineFrom(bare.out, "script stat Cut:"), "script stat Cut: not made");
  fs::remove_all(root);
}

}  // namespace
}  // namespace VORN::Testing
