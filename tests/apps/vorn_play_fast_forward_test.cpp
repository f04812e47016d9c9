// The HUD's fast-forward button in a drawn game is a recorded input: a copy of the sample whose
// script spawns a tower for every fast-forward event it hears, and a unit on every second of a
// real-time timer (whose step follows the pace of the ticks), is played headless with the button
// clicked on and later off, recorded with checkpoints, and `vorn replay --verify` plays it back
// with every checkpoint equal and the script's count the same. The button still paces the game.
// The developer keys' speed, pause and step are not recorded: they pace the game but never
// change the real-time timers' step, so a game played with them replays alike too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/apps/RunVorn.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;

// The fast-forward button's middle in the default 1280 x 720 picture: the top bar's second
// button from the right.
constexpr const char* kFastForwardClicks = R"({"events": [
  {"frame": 300, "type": "mouseMove", "x": 1148, "y": 46},
  {"frame": 300, "type": "mouseDown", "button": 0, "x": 1148, "y": 46},
  {"frame": 302, "type": "mouseUp", "button": 0, "x": 1148, "y": 46},
  {"frame": 520, "type": "mouseDown", "button": 0, "x": 1148, "y": 46},
  {"frame": 522, "type": "mouseUp", "button": 0, "x": 1148, "y": 46}]})";

constexpr const char* kCountingScript = R"(
local fastForwards = 0
VORN.TriggerAddFastForwardEvent(function(enabled)
  fastForwards = fastForwards + 1
  VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, "ArrowTower", 10 + 4 * fastForwards, 8, 0, 1)
  VORN.LogEndGameNumberValue("Fast-forward switches", fastForwards)
  VORN.LogEndGameStringValue("Fast-forward last", tostring(enabled))
end)
local seconds = 0
VORN.TriggerAddTimerEventPeriodicIndefinite(function()
  seconds = seconds + 1
  VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, "ArrowTower", 10 + 4 * seconds, 28, 0, 1)
  VORN.AddGold(1, 1)
end, 1, true)
)";

class VornPlayFastForward : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_dir);
    m_level = m_dir / "fastforward";
    fs::copy(VORN_SAMPLE_LEVEL, m_level, fs::copy_options::recursive);
    fs::create_directory_symlink(VORN_PACKAGES, m_dir / "Packages");
    std::ofstream(m_level / "Trigger.lua.txt", std::ios::app) << kCountingScript;
  }
  void TearDown() override { fs::remove_all(m_dir); }
  // A drawn game of 700 frames with the HUD, the timeline given (none: no input).
  RunResult Play(const std::string& timeline, const fs::path& replay) {
    std::vector<std::string> args = {"play", m_level.string(), "--assets", VORN_ASSETS, "--headless", "--frames", "700", "--seed", "2"};
    if (!timeline.empty()) {
      const fs::path file = m_dir / "input.json";
      std::ofstream(file) << timeline;
      args.insert(args.end(), {"--input", file.string()});
    }
    if (!replay.empty()) args.insert(args.end(), {"--record", replay.string(), "--record-checkpoints"});
    return RunVorn(args);
  }
  fs::path m_dir = fs::temp_directory_path() / ("vorn_play_fast_forward_test_" + std::to_string(::getpid()));
  fs::path m_level;
};

int TicksOf(const std::string& out) {
  const std::string line = LineFrom(out, "ticks run: ");
  return line.empty() ? -1 : std::stoi(line.substr(std::string("ticks run: ").size()));
}

// The replay of a played game (which has no HUD) hears the recorded switches on the ticks the
// game did: every checkpoint is equal, the towers the script spawned for them included, and
// after as many ticks as the game ran it ends on the game's hashes. (The recording also holds
// the frame the game was filling when it stopped.) `switches` is the script's count, `last`
// the last state it heard.
void ExpectReplaysAsPlayed(const fs::path& dir, const fs::path& replay, const RunResult& play, int switches, const char* last) {
  const int ticks = TicksOf(play.out);
  ASSERT_GT(ticks, 0) << play.out;
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  const RunResult verify = RunVorn({"replay", replay.string(), "--verify", "--ticks", std::to_string(ticks)});
  fs::current_path(before);
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find("no mismatch"), std::string::npos) << verify.out;
  EXPECT_EQ(verify.out.find("checkpoints compared: 0,"), std::string::npos) << verify.out;
  for (const char* key : {"ticks run:", "checkpoint hash:", "state hash:"}) EXPECT_EQ(LineFrom(verify.out, key), LineFrom(play.out, key)) << key;
  EXPECT_NE(verify.out.find("script stat Fast-forward switches: " + std::to_string(switches) + "\n"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find(std::string("script stat Fast-forward last: ") + last + "\n"), std::string::npos) << verify.out;
}

TEST_F(VornPlayFastForward, TheButtonIsARecordedInputThatReplaysOnTheSameTicks) {
  const fs::path replay = m_dir / "fast.replay";
  const RunResult play = Play(kFastForwardClicks, replay);
  ASSERT_EQ(play.exitCode, 0) << play.err;
  ASSERT_TRUE(fs::exists(replay)) << play.out;

  // The two switches are in the recorded frames, in the record's own field names.
  const RunResult inputs = RunVorn({"replay", replay.string(), "--inputs"});
  ASSERT_EQ(inputs.exitCode, 0) << inputs.err;
  EXPECT_NE(inputs.out.find("set_fast_forward { enable: true }"), std::string::npos) << inputs.out;
  EXPECT_NE(inputs.out.find("set_fast_forward { enable: false }"), std::string::npos) << inputs.out;
  EXPECT_LT(inputs.out.find("enable: true"), inputs.out.find("enable: false")) << inputs.out;

  ExpectReplaysAsPlayed(m_dir, replay, play, 2, "false");

  // While it was on, the game ran more ticks in the same rendered frames.
  const RunResult plain = Play("", {});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_GT(TicksOf(play.out), TicksOf(plain.out) + 20) << play.out << plain.out;
}

// A script that switches fast-forward on through the HUD (SetSpeedTurbo, which a game without
// a HUD ignores) records the switch as well: the replay hears it on the same tick.
TEST_F(VornPlayFastForward, AScriptsSpeedTurboIsRecordedAndReplays) {
  std::ofstream(m_level / "Trigger.lua.txt", std::ios::app) << "VORN.TriggerAddTimerEventElapsed(function() VORN.SetSpeedTurbo(true) end, 4)\n";
  const fs::path replay = m_dir / "turbo.replay";
  const RunResult play = Play("", replay);
  ASSERT_EQ(play.exitCode, 0) << play.err;
  ASSERT_TRUE(fs::exists(replay)) << play.out;
  ExpectReplaysAsPlayed(m_dir, replay, play, 1, "true");
}

// The developer keys (Page Up twice, then, with fast-forward on, P to pause, N twice to step, P
// to go on, R to reset) change only how often ticks run: the real-time timers count the same
// seconds in the replay, which has no keys, and every checkpoint is equal.
TEST_F(VornPlayFastForward, DeveloperSpeedPauseAndStepKeysReplayAlike) {
  const std::string keys = R"({"events": [
  {"frame": 100, "type": "keyDown", "key": "PageUp"}, {"frame": 101, "type": "keyUp", "key": "PageUp"},
  {"frame": 102, "type": "keyDown", "key": "PageUp"}, {"frame": 103, "type": "keyUp", "key": "PageUp"},
  {"frame": 300, "type": "mouseMove", "x": 1148, "y": 46},
  {"frame": 300, "type": "mouseDown", "button": 0, "x": 1148, "y": 46},
  {"frame": 302, "type": "mouseUp", "button": 0, "x": 1148, "y": 46},
  {"frame": 400, "type": "keyDown", "key": "P"}, {"frame": 401, "type": "keyUp", "key": "P"},
  {"frame": 420, "type": "keyDown", "key": "N"}, {"frame": 421, "type": "keyUp", "key": "N"},
  {"frame": 440, "type": "keyDown", "key": "N"}, {"frame": 441, "type": "keyUp", "key": "N"},
  {"frame": 460, "type": "keyDown", "key": "P"}, {"frame": 461, "type": "keyUp", "key": "P"},
  {"frame": 600, "type": "keyDown", "key": "R"}, {"frame": 601, "type": "keyUp", "key": "R"}]})";
  const fs::path replay = m_dir / "keys.replay";
  const RunResult play = Play(keys, replay);
  ASSERT_EQ(play.exitCode, 0) << play.err;
  ASSERT_TRUE(fs::exists(replay)) << play.out;
  ExpectReplaysAsPlayed(m_dir, replay, play, 1, "true");

  // The keys still pace the game: sped up, it ran more ticks than with the button alone.
  const RunResult button = Play(R"({"events": [
  {"frame": 300, "type": "mouseMove", "x": 1148, "y": 46},
  {"frame": 300, "type": "mouseDown", "button": 0, "x": 1148, "y": 46},
  {"frame": 302, "type": "mouseUp", "button": 0, "x": 1148, "y": 46}]})", {});
  ASSERT_EQ(button.exitCode, 0) << button.err;
  EXPECT_NE(TicksOf(play.out), TicksOf(button.out)) << play.out << button.out;
}

}  // namespace
}  // namespace VORN::Testing
