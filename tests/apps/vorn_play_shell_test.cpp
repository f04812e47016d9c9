// `vorn play --shell`: the level started through the shell's debug starter with the app-level
// scripts plays the game a plain start plays (the same seed, the same hashes) and the scripts
// answer the level's commands; a save the scripts cannot take stops the command before the level;
// the shell's options need --shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/apps/RunVorn.h"
#include "tests/apps/SampleCopies.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;

struct VornPlayShell : ::testing::Test {
  VornPlayShell() {
    fs::create_directories(dir);
    setenv("VORN_DATA_DIR", dir.c_str(), 1);
  }
  ~VornPlayShell() override {
    unsetenv("VORN_DATA_DIR");
    fs::remove_all(dir);
  }
  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  // A copy of the sample named `name` in a levels folder of the test's, with `script` after its
  // own trigger script.
  fs::path LevelWithScript(const std::string& name, const std::string& script) {
    return Testing::SampleWithScript(dir / "levels", name, script);
  }
  // The install's asset catalogue: the HUD, through which the level's commands and its end travel.
  static std::string Assets() { return (fs::path(VORN_SAMPLE_LEVEL).parent_path().parent_path() / "assets").string(); }
  // The script's statistics of `level` played for 120 frames with `options`, as the verification
  // of its recorded replay prints them (the level's answers are logged in the replay).
  std::string ScriptStats(const fs::path& level, const std::vector<std::string>& options) {
    const fs::path replay = dir / ("stats" + std::to_string(++replays) + ".replay");
    std::vector<std::string> arguments{"play", level.string(), "--headless", "--frames", "120", "--seed", "11",
                                       "--assets", Assets(), "--record", replay.string(), "--record-checkpoints"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const RunResult play = RunVorn(arguments);
    EXPECT_EQ(play.exitCode, 0) << play.err;
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    const RunResult verify = RunVorn({"replay", replay.string(), "--verify"});
    fs::current_path(before);
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    return verify.out;
  }
  RunResult Play(const std::vector<std::string>& extra) {
    std::vector<std::string> arguments{"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", "400", "--seed", "11"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunVorn(arguments);
  }
  const fs::path dir = fs::temp_directory_path() / ("vorn_play_shell_test_" + std::to_string(::getpid()));
  int replays = 0;
};

TEST_F(VornPlayShell, TheLevelUnderTheScriptsEndsLikeAPlainHeadlessGame) {
  const RunResult plain = Play({});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const fs::path save = Write("save.json", R"({"playerLoadouts": [{"name": "first", "heros": ["Archer"]}]})");
  const RunResult shell = Play({"--shell", "--save", save.string(), "--creep-level", "4"});
  ASSERT_EQ(shell.exitCode, 0) << shell.err;
  for (const char* line : {"ticks run:", "game ended:", "checkpoint hash:", "state hash:"}) {
    EXPECT_NE(LineFrom(plain.out, line), "") << line;
    EXPECT_EQ(LineFrom(shell.out, line), LineFrom(plain.out, line));
  }
}

// The level's commands under the app-level scripts: a copy of the sample whose script adds an
// item and keeps what the host answers to "IsOnline" and "GetConsumableItemCount". The answers
// are logged in the replay, whose verification prints the script's statistics.
TEST_F(VornPlayShell, TheScriptsLevelSceneObjectAnswersTheLevelsCommands) {
  const fs::path level = LevelWithScript("asking", R"(
VORN.OnMapStart(function()
  VORN.AddConsumableItem("shell.potion", 2)
  VORN.LogEndGameStringValue("Host answers", tostring(VORN.IsOnline()) .. "|" .. VORN.GetConsumableItemCount("shell.potion"))
end)
)");
  struct Case {
    std::vector<std::string> options;
    const char* answers;
  };
  const Case cases[] = {
      // Nobody answers a level played alone.
      {{"--trusted"}, "false|0"},
      {{"--trusted", "--shell"}, "true|2"},
      // A downloaded level's account commands are refused before they reach the scripts.
      {{"--shell"}, "true|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    const std::string stats = ScriptStats(level, c.options);
    EXPECT_NE(stats.find(std::string("script stat Host answers: ") + c.answers + "\n"), std::string::npos) << stats;
  }
}

// The account and leaderboard commands of a level played without a game server: the scripts
// answer at once with the failure forms (0 for the name, no data for the post), so the level's
// callbacks run; played alone or downloaded, nobody answers and they never run.
TEST_F(VornPlayShell, WithoutAGameServerTheScriptsAnswerTheAccountCommandsWithTheirFailureForms) {
  const fs::path level = LevelWithScript("scoring", R"(
VORN.OnMapStart(function()
  VORN.LogEndGameStringValue("Name", "[" .. VORN.GetUserName() .. "]")
  VORN.SetUserName("Ana", function(result) VORN.LogEndGameStringValue("Renamed", tostring(result)) end)
  VORN.PostLeaderBoardScore("weekly", 120, "p", 0, function(entry)
    VORN.LogEndGameStringValue("Posted", entry == nil and "no data" or "an entry")
  end)
end)
)");
  struct Case {
    std::vector<std::string> options;
    bool answered;
  };
  const Case cases[] = {{{"--trusted"}, false}, {{"--trusted", "--shell"}, true}, {{"--shell"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.size());
    const std::string stats = ScriptStats(level, c.options);
    EXPECT_NE(stats.find("script stat Name: []\n"), std::string::npos) << stats;
    EXPECT_EQ(stats.find("script stat Renamed: 0\n") != std::string::npos, c.answered) << stats;
    EXPECT_EQ(stats.find("script stat Posted: no data\n") != std::string::npos, c.answered) << stats;
    EXPECT_EQ(stats.find("script stat Posted: an entry"), std::string::npos) << stats;
  }
}

// A level lost at once: the scripts hear the defeat and go home, which ends the command; played
// alone, the command runs all its frames.
TEST_F(VornPlayShell, TheScriptsWayHomeAfterTheLevelsEndEndsTheCommand) {
  const fs::path level = LevelWithScript("losing", "\nVORN.OnMapStart(function() VORN.SetDefeat() end)\n");
  const std::vector<std::string> arguments{"play", level.string(), "--headless", "--frames", "600", "--seed", "11", "--assets", Assets()};
  const RunResult alone = RunVorn(arguments);
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  EXPECT_EQ(LineFrom(alone.out, "frames run:"), "frames run: 600");
  std::vector<std::string> shellArguments = arguments;
  shellArguments.push_back("--shell");
  const RunResult shell = RunVorn(shellArguments);
  ASSERT_EQ(shell.exitCode, 0) << shell.err;
  EXPECT_EQ(LineFrom(shell.out, "game ended:"), "game ended: declared");
  EXPECT_NE(LineFrom(shell.out, "frames run:"), "frames run: 600") << shell.out;
}

TEST_F(VornPlayShell, BadSavesAndMisusedOptionsStopBeforeTheLevel) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* error;
  };
  const std::string broken = Write("broken.json", R"({"playerLoadouts": )").string();
  const std::string wrongType = Write("wrong.json", R"({"playerLoadouts": "Archer"})").string();
  const Case cases[] = {
      {{"--shell", "--save", broken}, 1, "the debug save is no SaveFile"},
      {{"--shell", "--save", wrongType}, 1, "the debug save is no SaveFile"},
      {{"--shell", "--save", (dir / "missing.json").string()}, 1, "cannot be read"},
      {{"--save", broken}, 2, "--save requires --shell"},
      {{"--creep-level", "3"}, 2, "--creep-level requires --shell"},
      {{"--shell", "--creep-level", "0"}, 2, "--creep-level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const RunResult run = Play(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(LineFrom(run.out, "ticks run:"), "");
  }
}

}  // namespace
}  // namespace VORN::Testing
