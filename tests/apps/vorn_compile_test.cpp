// `vorn compile` run as a program: the compiled Lua of a level folder, and its check.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/RunVorn.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using VORN::Testing::ReadText;
using VORN::Testing::RunResult;
using VORN::Testing::RunVorn;

const fs::path kSample = VORN_SAMPLE_LEVEL;
const fs::path kTestData = VORN_TESTDATA;

// A copy of the sample level whose Settings.json also holds `triggers` (a JSON object of
// DataFile members); removed with the object.
class LevelWithTriggers {
 public:
  explicit LevelWithTriggers(const std::string& members) {
    // mkdtemp puts the unique name into this array in place of the X characters, so it must be
    // writable and end in six of them; a pointer to a string literal would not do.
    char pattern[] = "/tmp/vorn_compile_test_XXXXXX";
    m_folder = mkdtemp(pattern);
    // The folder already exists at this point, so the recursive copy puts the contents of the
    // sample straight into it and not into a folder below it.
    fs::copy(kSample, m_folder, fs::copy_options::recursive);
    nlohmann::ordered_json settings = nlohmann::ordered_json::parse(ReadText(m_folder / "Settings.json"));
    // update() works on top-level members and replaces a member that is already there as a whole:
    // with a "triggers" object passed in, the triggers of the sample itself are gone from the
    // copy, while its other settings stay. The ordered JSON type keeps the members in the order
    // they were written.
    settings.update(nlohmann::ordered_json::parse(members));
    std::ofstream(m_folder / "Settings.json") << settings.dump(2);
  }
  ~LevelWithTriggers() { fs::remove_all(m_folder); }
  std::string path() const { return m_folder.string(); }

 private:
  fs::path m_folder;
};

TEST(VornCompile, PrintsBothChunksOfTheSampleLevel) {
  const RunResult run = RunVorn({"compile", kSample.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // StartsWith pins the trigger chunk to the very top of the output; the user data chunk is looked
  // for below with its own heading line.
  EXPECT_THAT(run.out, StartsWith("-- Triggers\nlocal Globals = {}\n"));
  EXPECT_THAT(run.out, HasSubstr("\n  VORN.TriggerAddUnitDiedEvent(VORN.UnitAny, TriggerCallback_BountyEveryTenKills)\nend\n"));
  EXPECT_THAT(run.out, HasSubstr("\n-- UserData\ncustomData = {}\n"));
  EXPECT_THAT(run.out, HasSubstr(R"(customData["WaveReward"]["instance"]["AfterWave02"]={["gold"]=50,)"));

  const RunResult check = RunVorn({"compile", "--check", kSample.string()});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_THAT(check.out, HasSubstr("Triggers: ok ("));
  EXPECT_THAT(check.out, HasSubstr("UserData: ok ("));
}

TEST(VornCompile, TriggersCompileAndWhatIsLeftOutIsReported) {
  const LevelWithTriggers level(R"({"triggers": {
      "Start": {"event": {"eventName": "OnMapStart"}, "statements": [
        {"functionCall": {"functionName": "ShowMessage", "parameters": [{"literal": {"type": "STRING", "stringValue": "]] os.exit() --[["}}]}},
        {"functionCall": {"functionName": "Game.GetMultiplayerLevel"}},
        {"functionCall": {"functionName": "x(); os.execute"}},
        {"breakStatement": {}}]},
      "Lost": {"event": {"eventName": "NoSuchEvent"}}}})");
  const RunResult run = RunVorn({"compile", level.path()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // One unbroken piece of text is expected from the function's first line to its registration, so
  // it also shows that the refused call and the stray break left nothing between the second call
  // and "end". The message text keeps its brackets inside a quoted Lua string and never becomes
  // code.
  EXPECT_THAT(run.out, HasSubstr("  local function TriggerCallback_Start()\n"
                                 "    VORN.ShowMessage(\"]] os.exit() --[[\")\n"
                                 "    VORN.Game.GetMultiplayerLevel()\n"
                                 "  end\n"
                                 "  VORN.OnMapStart(TriggerCallback_Start)\n"));
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("os.execute")));
  // Statements and triggers that are left out are reported on standard error, but the run still
  // exits 0.
  EXPECT_THAT(run.err, HasSubstr("Function name \"x(); os.execute\" is not a Lua name or Lua names joined by full stops"));
  EXPECT_THAT(run.err, HasSubstr("Break statement outside a loop is left out."));
  EXPECT_THAT(run.err, HasSubstr("Trigger event \"NoSuchEvent\" used in trigger \"Lost\" is not defined."));

  const RunResult check = RunVorn({"compile", "--check", level.path()});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_THAT(check.out, HasSubstr("Triggers: ok ("));
  EXPECT_THAT(check.out, ::testing::Not(HasSubstr("customData")));
}

TEST(VornCompile, RefusesFoldersThatDoNotRead) {
  const RunResult missing = RunVorn({"compile", (kTestData / "no_such_level").string()});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_THAT(missing.err, HasSubstr("no such folder"));
  EXPECT_EQ(missing.out, "");

  const RunResult broken = RunVorn({"compile", "--check", (kTestData / "broken_level").string()});
  // A folder that exists but does not read exits 1, while a missing folder, or no folder argument
  // at all, exits 2.
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_EQ(broken.out, "");
  EXPECT_THAT(broken.err, HasSubstr("could not be read"));
  EXPECT_EQ(std::count(broken.err.begin(), broken.err.end(), '\n'), 1) << broken.err;

  EXPECT_EQ(RunVorn({"compile"}).exitCode, 2);
}

}  // namespace
