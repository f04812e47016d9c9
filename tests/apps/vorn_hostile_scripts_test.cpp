// `vorn simulate` over levels whose script attacks the host: the sample level with its
// Trigger.lua.txt replaced by one of testdata/hostile_scripts. Each run must end normally within
// its ticks, with the script's error or the budget's line, and the game going on; runs that can
// differ only by addresses (heap and library layout change from run to run) must end alike.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/apps/RunVorn.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;

// The value a script recorded as an end-of-game statistic ("" when it recorded none).
std::string Stat(const RunResult& run, const std::string& name) {
  const std::string prefix = "script stat " + name + ": ";
  const std::string line = LineFrom(run.out, prefix);
  return line.empty() ? std::string() : line.substr(prefix.size());
}

int Count(const std::string& text, const std::string& needle) {
  int count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

class HostileScripts : public ::testing::Test {
 protected:
  ~HostileScripts() override { fs::remove_all(m_root); }

  // The sample level with the fixture as its script.
  fs::path Level(const std::string& fixture) {
    const fs::path level = m_root / fixture;
    if (!fs::exists(level)) {
      fs::create_directories(m_root);
      fs::copy(VORN_SAMPLE_LEVEL, level, fs::copy_options::recursive);
      fs::copy_file(fs::path(VORN_TESTDATA) / "hostile_scripts" / (fixture + ".lua"), level / "Trigger.lua.txt",
                    fs::copy_options::overwrite_existing);
    }
    return level;
  }

  // Plays the sample level with the fixture as its script for `ticks` ticks (and records it
  // with its checkpoints to `replay` when given).
  RunResult Simulate(const std::string& fixture, int ticks, const fs::path& replay = {}) {
    std::vector<std::string> args = {"simulate", Level(fixture).string(), "--ticks", std::to_string(ticks)};
    if (!replay.empty()) args.insert(args.end(), {"--record", replay.string(), "--record-checkpoints"});
    RunResult run = RunVorn(args);
    EXPECT_EQ(run.exitCode, 0) << fixture << ": " << run.err.substr(0, 2000);
    EXPECT_EQ(LineFrom(run.out, "ticks run:"), "ticks run: " + std::to_string(ticks)) << fixture;
    return run;
  }

  fs::path m_root = fs::temp_directory_path() / ("vorn_hostile_" + std::to_string(::getpid()));
};

TEST_F(HostileScripts, MetatablesOfTheInterfaceCannotBeReadChangedOrCalled) {
  const RunResult run = Simulate("metatables", 4);
  EXPECT_NE(Stat(run, "VORN newindex").find("false "), std::string::npos);
  EXPECT_NE(Stat(run, "VORN newindex").find("attempt to index a boolean value"), std::string::npos) << Stat(run, "VORN newindex");
  for (const char* name : {"VORN metatable", "unit metatable", "point metatable", "region metatable", "random metatable"})
    EXPECT_EQ(Stat(run, name), "false") << name;
  for (const char* name : {"Save metatable", "VORN set metatable", "unit set metatable"})
    EXPECT_EQ(Stat(run, name), "false cannot change a protected metatable") << name;
  EXPECT_EQ(Stat(run, "handles"), "true true");
}

TEST_F(HostileScripts, NoRouteGivesTheCollectorAScriptFunction) {
  const RunResult run = Simulate("finalizers", 4);
  EXPECT_EQ(Stat(run, "own metatable"), "false setmetatable: __gc finalizers are not available to level scripts");
  EXPECT_NE(Stat(run, "handle metatable").find("attempt to index a boolean value"), std::string::npos);
  EXPECT_EQ(Stat(run, "done"), "yes");
}

TEST_F(HostileScripts, LibraryWorkRunsIntoTheBudgetAndTheGameGoesOn) {
  const RunResult run = Simulate("library_work", 60);
  EXPECT_EQ(Count(run.err, "Script stopped: "), 11) << run.err.substr(0, 3000);
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(Stat(run, "repro " + std::to_string(i)), "") << i;
  EXPECT_EQ(Stat(run, "after"), "alive");
}

TEST_F(HostileScripts, EndlessTriggersSkipTheRestOfTheirTickTheSameEveryRun) {
  const RunResult run = Simulate("tick_budget", 40);
  const int skipped = Count(run.err, "instructions in this tick: the tick's remaining script calls are skipped.");
  EXPECT_GE(skipped, 35);
  EXPECT_EQ(skipped, Count(run.err, "Script stopped: the scripts of this tick ran more than 10000000 instructions"));
  // The trigger registered first runs in every tick with timers.
  EXPECT_EQ(Stat(run, "counted ticks"), std::to_string(skipped));
  const RunResult again = Simulate("tick_budget", 40);
  EXPECT_EQ(LineFrom(again.out, "state hash:"), LineFrom(run.out, "state hash:"));
  EXPECT_EQ(Count(again.err, "remaining script calls are skipped"), skipped);
}

// The budget's lines of a run, in order, each from its "Script stopped: " to its end.
std::string StopLines(const RunResult& run) {
  std::string lines;
  for (auto at = run.err.find("Script stopped: "); at != std::string::npos; at = run.err.find("Script stopped: ", at + 1))
    lines += run.err.substr(at, run.err.find('\n', at) - at) + "\n";
  return lines;
}

TEST_F(HostileScripts, WorkInsideInstructionsAndCallsRunsIntoTheTicksBudgetTheSameInEveryRunAndReplay) {
  const fs::path replay = m_root / "stalls.replay";
  const RunResult run = Simulate("stalls", 40, replay);
  // Each stops in the tick it started in: at the tick's budget, or at the call's where one charge
  // (the resize of a table whose keys share one chain) passes both at once.
  EXPECT_EQ(Count(run.err, "Script stopped: "), 8) << run.err.substr(0, 4000);
  EXPECT_EQ(Count(run.err, "Script stopped: the scripts of this tick ran more than 10000000 instructions"), 7);
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(Stat(run, "repro " + std::to_string(i)), "") << i;
    EXPECT_NE(Stat(run, "progress " + std::to_string(i)), "") << i;
    EXPECT_NE(Stat(run, "progress " + std::to_string(i)), "-1") << i;
  }
  EXPECT_EQ(Stat(run, "after"), "alive");
  const RunResult again = Simulate("stalls", 40);
  EXPECT_EQ(StopLines(again), StopLines(run));
  for (int i = 1; i <= 8; ++i)
    EXPECT_EQ(Stat(again, "progress " + std::to_string(i)), Stat(run, "progress " + std::to_string(i))) << i;
  EXPECT_EQ(LineFrom(again.out, "state hash:"), LineFrom(run.out, "state hash:"));
  const fs::path before = fs::current_path();
  fs::current_path(m_root);
  const RunResult verify = RunVorn({"replay", replay.string(), "--verify"});
  fs::current_path(before);
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err.substr(0, 2000);
  EXPECT_NE(verify.out.find("no mismatch"), std::string::npos) << verify.out;
  EXPECT_EQ(StopLines(verify), StopLines(run));
}

TEST_F(HostileScripts, SavedKeysThatReadAsOneTextAreRefusedInEveryRun) {
  std::string hash;
  for (int i = 0; i < 3; ++i) {
    const RunResult run = Simulate("save_keys", 8);
    EXPECT_EQ(Stat(run, "colliding keys"), "false Save.Set: two keys of a saved table read as the same text \"1.5\".");
    EXPECT_EQ(Stat(run, "integer and text"), "false Save.Set: two keys of a saved table read as the same text \"3\".");
    EXPECT_EQ(Stat(run, "distinct keys"), "true");
    if (i == 0) hash = LineFrom(run.out, "checkpoint hash:");
    EXPECT_EQ(LineFrom(run.out, "checkpoint hash:"), hash);
  }
}

TEST_F(HostileScripts, HostStoresRefuseWhatPassesTheirBounds) {
  const RunResult run = Simulate("host_memory", 80);
  const std::string tooLong = "false A text handed to the scripting interface may be 16777216 bytes long, not 104857600";
  EXPECT_EQ(Stat(run, "save text"), tooLong);
  EXPECT_EQ(Stat(run, "end-game text"), tooLong);
  EXPECT_EQ(Stat(run, "require name"), "false require: a module name may be 1024 bytes long, not 1048576");
  // The engine's own SetProtoGameData is out of the level's reach.
  EXPECT_EQ(Stat(run, "level data"), "83886080 false attempt to call a nil value");
  EXPECT_EQ(Stat(run, "save shared"), "false Save.Set: the value holds the same table twice.");
  const std::string timers = Stat(run, "timers");
  EXPECT_NE(timers.find(" Too many trigger registrations: a level may hold 262144 at once."), std::string::npos) << timers;
}

TEST_F(HostileScripts, MemoryErrorsInHostFunctionsComeAfterTheHostsObjectsAreGone) {
  // Under the sanitizers the leak check fails the run when a host function's C++ objects are
  // skipped by a memory error.
  const RunResult run = Simulate("memory_errors", 24);
  EXPECT_NE(run.err.find("Script stopped: the scripts of this tick ran more than"), std::string::npos) << run.err.substr(0, 2000);
  EXPECT_EQ(Stat(run, "after").substr(0, 6), "alive ");
}

TEST_F(HostileScripts, NoAddressReachesAScript) {
  const RunResult first = Simulate("addresses", 4);
  const RunResult second = Simulate("addresses", 4);
  const std::string texts = Stat(first, "texts");
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.find("0x"), std::string::npos) << texts;
  EXPECT_NE(texts.find("table=table: #"), std::string::npos) << texts;
  EXPECT_NE(texts.find("|(null)|(null)"), std::string::npos) << texts;
  EXPECT_EQ(Stat(second, "texts"), texts);
  EXPECT_EQ(Stat(second, "key order"), Stat(first, "key order"));
  EXPECT_EQ(LineFrom(second.out, "state hash:"), LineFrom(first.out, "state hash:"));
}

TEST_F(HostileScripts, ErrorsAreLoggedOnOneLineHugeNumbersSaturateAndInfinitiesAreRefused) {
  const RunResult run = Simulate("messages_and_numbers", 4);
  EXPECT_EQ(run.err.find("\nError: forged line"), std::string::npos);
  EXPECT_NE(run.err.find(": line one\\nError: forged line\\x1b[31m\\xffyyy"), std::string::npos) << run.err.substr(0, 3000);
  EXPECT_NE(run.err.find(" more bytes)"), std::string::npos);
  EXPECT_LT(Count(run.err, "y"), 2048) << "cut at its bound, before its 5000 bytes";
  for (const char* name : {"max health after 2^1000", "health after 2^1000", "health after -2^1000", "wait forever"})
    EXPECT_EQ(Stat(run, name), "true") << name;
  EXPECT_EQ(Stat(run, "fired"), "");
  const std::string refused = "false invalid arguments to VORN.Engine.Scripting.ScriptingSystem.ScriptingApi.";
  struct Case {
    const char* stat;
    const char* function;
  };
  for (const Case& c : {Case{"gold after nan", "AddGold"}, Case{"health after nan", "SetMaxHealth"},
                        Case{"health after +inf", "SetMaxHealth"}, Case{"health after -inf", "AddHealth"},
                        Case{"region at inf", "CreateRegion"}, Case{"wait inf", "TriggerAddTimerEventElapsed"}})
    EXPECT_EQ(Stat(run, c.stat), refused + c.function + "!") << c.stat;
  EXPECT_EQ(Stat(run, "region at 2^1000").substr(0, 5), "true ");
}

}  // namespace
}  // namespace VORN::Testing
