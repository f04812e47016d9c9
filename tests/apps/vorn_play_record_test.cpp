// A game played headless by `vorn play --input` with the mouse, recorded with `--record`, is a
// replay: `vorn replay --verify` plays it back with every checkpoint equal. The timeline clicks
// across the screen (selecting whatever own unit is there) and right-clicks the ground (moving
// the selection), as clicks and as taps (--touch-sim), then zooms; bad options are refused. A
// drawn game's script reads the HUD's level and hears a focus loss; its replay reads and runs the
// same. --portrait turns the default picture upright. The speed paces the ticks and changes
// nothing in the game, so a game played fast verifies as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "tests/apps/RunVorn.h"
#include "tests/apps/SampleCopies.h"
#include "tests/apps/ScreenshotTesting.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;

class VornPlayRecords : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path File(const std::string& name) {
    fs::create_directories(m_dir);
    return m_dir / name;
  }
  // `vorn replay --verify` of a recorded game, which must play back with checkpoints compared
  // and none differing. The verifying replay writes its checkpoint dumps under the working
  // folder: the test's own.
  RunResult Verify(const fs::path& replay) {
    const fs::path before = fs::current_path();
    fs::current_path(m_dir);
    RunResult verify = RunVorn({"replay", replay.string(), "--verify"});
    fs::current_path(before);
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("no mismatch"), std::string::npos) << verify.out;
    EXPECT_EQ(verify.out.find("checkpoints compared: 0,"), std::string::npos) << verify.out;
    return verify;
  }
  fs::path m_dir = fs::temp_directory_path() / ("vorn_play_record_test_" + std::to_string(::getpid()));
};

// Left clicks over a grid of window points from frame `start`, each followed by a right click
// a little beside it: every click is a press in one frame and a release two frames later.
std::string ClickTimeline(int start) {
  std::string events;
  int frame = start;
  const auto add = [&events](int f, const std::string& type, int button, int x, int y) {
    if (!events.empty()) events += ",\n";
    events += "{\"frame\": " + std::to_string(f) + ", \"type\": \"" + type + "\"";
    if (type != "mouseMove") events += ", \"button\": " + std::to_string(button);
    events += ", \"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + "}";
  };
  for (int y = 60; y < 360; y += 60) {
    for (int x = 64; x < 640; x += 64) {
      add(frame, "mouseMove", 0, x, y);
      add(frame, "mouseDown", 0, x, y);
      add(frame + 2, "mouseUp", 0, x, y);
      add(frame + 6, "mouseMove", 0, x + 30, y + 10);
      add(frame + 6, "mouseDown", 1, x + 30, y + 10);
      add(frame + 8, "mouseUp", 1, x + 30, y + 10);
      frame += 12;
    }
  }
  events += ",\n{\"frame\": " + std::to_string(frame) + ", \"type\": \"wheel\", \"delta\": 1}";
  return "{\"events\": [\n" + events + "]}\n";
}

TEST_F(VornPlayRecords, AGamePlayedWithTheMouseReplaysWithEveryCheckpointEqual) {
  const fs::path timeline = File("input.json");
  std::ofstream(timeline) << ClickTimeline(240);
  // Clicks as clicks, and as taps.
  for (const std::string& mode : {std::string("--call-waves"), std::string("--touch-sim")}) {
    SCOPED_TRACE(mode);
    const fs::path replay = File("game" + mode + ".replay");
    const auto play = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--size", "640x360", "--frames", "1300", "--seed", "3",
                               mode, "--input", timeline.string(), "--record", replay.string(), "--record-checkpoints"});
    ASSERT_EQ(play.exitCode, 0) << play.err;
    EXPECT_NE(play.out.find("replay saved to " + replay.string()), std::string::npos) << play.out;
    ASSERT_TRUE(fs::exists(replay));
    Verify(replay);
  }
}

// The last lines of a command's output from "ticks run:" on: the tick count, the end and the
// two hashes.
std::string Ending(const std::string& out) {
  const auto at = out.rfind("ticks run:");
  return at == std::string::npos ? std::string() : out.substr(at);
}

// A headless game that runs past its end stops ticking there: it ends on the tick, checkpoint
// and state hash of `vorn simulate` with the same seed and wave calls (the sample's panel built
// in both). Four times the speed keeps it short and changes nothing in the game: the speed
// paces the ticks, each the same step, so the game recorded at that speed verifies and its
// replay ends where the game did. The CI run plays the whole game at normal speed, records it
// and verifies the replay.
TEST_F(VornPlayRecords, AGamePlayedFastPastItsEndEndsAsTheSimulatedOneAndItsReplayVerifies) {
  const fs::path replay = File("fast.replay");
  const auto play = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--size", "320x180", "--frames", "4600", "--seed", "0",
                             "--speed", "4", "--call-waves", "--record", replay.string(), "--record-checkpoints"});
  ASSERT_EQ(play.exitCode, 0) << play.err;
  const auto simulate = RunVorn({"simulate", VORN_SAMPLE_LEVEL});
  ASSERT_EQ(simulate.exitCode, 0) << simulate.err;
  const std::string played = Ending(play.out), simulated = Ending(simulate.out);
  ASSERT_NE(LineFrom(played, "game ended:"), "game ended: no") << play.out;
  const RunResult verify = Verify(replay);
  const std::string replayed = Ending(verify.out);
  for (const char* key : {"ticks run:", "game ended:", "checkpoint hash:", "state hash:"}) {
    EXPECT_EQ(LineFrom(played, key), LineFrom(simulated, key)) << key;
    EXPECT_EQ(LineFrom(replayed, key), LineFrom(played, key)) << key;
  }
}

// The speed paces the game: in the same rendered frames a game at twice the speed runs four
// times the ticks of one at half the speed, and each stands where `vorn simulate` stands after
// as many ticks. A speed of 0 or below is refused.
TEST_F(VornPlayRecords, TheSpeedPacesTheTicksAndLeavesTheGameAsItIs) {
  const auto ticksOf = [](const std::string& out) {
    const std::string line = LineFrom(out, "ticks run: ");
    return line.empty() ? -1 : std::stoi(line.substr(std::string("ticks run: ").size()));
  };
  std::vector<int> ticks;
  for (const char* speed : {"0.5", "2"}) {
    SCOPED_TRACE(speed);
    const auto play = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--size", "320x180", "--frames", "600", "--seed", "0",
                               "--speed", speed, "--call-waves"});
    ASSERT_EQ(play.exitCode, 0) << play.err;
    ticks.push_back(ticksOf(play.out));
    ASSERT_GT(ticks.back(), 0) << play.out;
    const auto simulate = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", std::to_string(ticks.back())});
    ASSERT_EQ(simulate.exitCode, 0) << simulate.err;
    for (const char* key : {"checkpoint hash:", "state hash:"}) EXPECT_EQ(LineFrom(play.out, key), LineFrom(simulate.out, key)) << key;
  }
  // Four times as many, give or take the tick that a frame boundary moves.
  EXPECT_NEAR(ticks[1], 4 * ticks[0], 4) << ticks[0] << " and " << ticks[1];
  for (const char* speed : {"0", "-1", "fast"}) {
    const auto refused = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", "1", "--speed", speed});
    EXPECT_NE(refused.exitCode, 0) << speed;
  }
}

// The sample's script-built panel in a drawn game: a click on its bonus button (under the
// objective banner of the default 1280 x 720 picture, after the title and the wave counter) runs
// the script's callback as a recorded UI action in a later tick, which pays 5 gold; the replay
// does the same.
TEST_F(VornPlayRecords, TheSamplesPanelButtonClickedWithTheMouseReplays) {
  const fs::path timeline = File("bonus.json");
  std::ofstream(timeline) << R"({"events": [
    {"frame": 300, "type": "mouseMove", "x": 626, "y": 175},
    {"frame": 300, "type": "mouseDown", "button": 0, "x": 626, "y": 175},
    {"frame": 302, "type": "mouseUp", "button": 0, "x": 626, "y": 175}]})";
  const fs::path replay = File("bonus.replay");
  const auto play = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", "400", "--seed", "1", "--input",
                             timeline.string(), "--record", replay.string(), "--record-checkpoints"});
  ASSERT_EQ(play.exitCode, 0) << play.err;
  const RunResult verify = Verify(replay);
  EXPECT_NE(verify.out.find("script stat Sample script - Bonuses: 1\n"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("gold: 165\n"), std::string::npos) << verify.out;
}

// The sample level copied to a folder of `name`, with a script that keeps, as end-of-game
// statistics, the HUD's level path and name it reads at the start and every focus change it
// hears.
using Testing::SampleWithScript;

fs::path LevelReadingTheHud(const fs::path& root, const std::string& name) {
  return SampleWithScript(root, name, R"(
local focusChanges = ""
VORN.OnMapStart(function()
  VORN.LogEndGameStringValue("HUD level", VORN.GetLevel() .. "|" .. VORN.GetLevelName())
end)
VORN.TriggerOnFocusChange(function(hasFocus)
  focusChanges = focusChanges .. tostring(hasFocus) .. ";"
  VORN.LogEndGameStringValue("Focus changes", focusChanges)
end)
)");
}

TEST_F(VornPlayRecords, TheScriptsReadTheHudsLevelAndHearFocusChangesAndTheReplayDoesTheSame) {
  const fs::path timeline = File("focus.json");
  std::ofstream(timeline) << R"({"events": [{"frame": 200, "type": "focus", "focused": false},
                                           {"frame": 260, "type": "focus", "focused": true}]})";
  const fs::path level = LevelReadingTheHud(m_dir, "hudlevel");
  const fs::path replay = File("hud.replay");
  const auto play = RunVorn({"play", level.string(), "--headless", "--size", "320x180",
                             "--frames", "400", "--seed", "5", "--input", timeline.string(), "--record", replay.string(),
                             "--record-checkpoints"});
  ASSERT_EQ(play.exitCode, 0) << play.err;
  // The replay has no HUD and no window: it reads the level from its log and runs the focus
  // callback from its inputs, at the same ticks, so every checkpoint agrees.
  const RunResult verify = Verify(replay);
  EXPECT_NE(verify.out.find("script stat HUD level: hudlevel|hudlevel\n"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("script stat Focus changes: false;true;\n"), std::string::npos) << verify.out;

  // Played headless without a HUD (vorn simulate), the same script reads an empty level and
  // hears no focus change.
  const auto simulated = RunVorn({"simulate", level.string(), "--seed", "5", "--ticks", "100"});
  ASSERT_EQ(simulated.exitCode, 0) << simulated.err;
  EXPECT_NE(simulated.out.find("script stat HUD level: |\n"), std::string::npos) << simulated.out;
  EXPECT_EQ(simulated.out.find("Focus changes"), std::string::npos) << simulated.out;
}

// A level won after a second, its game kept running behind the end screen or paused there (the
// default): kept running, the ticks go on past the end screen to the last frame, and the
// recording, saved when the command ends, replays to that tick with every checkpoint equal;
// paused, the game stands where it ended. Both show the victory's end screen (its gold title
// over the HUD at 640 x 360).
TEST_F(VornPlayRecords, AGameKeptRunningBehindItsEndScreenTicksOnAndItsReplayEndsWhereItStopped) {
  struct Case {
    const char* script;
    bool runsOn;
  };
  const Case cases[] = {
      {"VORN.OnMapStart(function() VORN.SetEndgamePause(false) end)\n", true},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runsOn ? "kept running" : "paused");
    const std::string name = c.runsOn ? "runs_on" : "paused";
    const fs::path level =
        SampleWithScript(m_dir, name, std::string(c.script) + "VORN.TriggerAddTimerEventElapsed(function() VORN.SetVictory() end, 1)\n");
    const fs::path replay = File(name + ".replay"), picture = File(name + ".png");
    const auto play = RunVorn({"play", level.string(), "--headless", "--size", "640x360", "--frames", "600", "--seed", "5", "--record",
                               replay.string(), "--record-checkpoints", "--screenshot", picture.string()});
    ASSERT_EQ(play.exitCode, 0) << play.err;
    const std::string played = Ending(play.out);
    EXPECT_EQ(LineFrom(played, "game ended:"), "game ended: declared") << play.out;
    const std::string ticksLine = LineFrom(played, "ticks run: ");
    ASSERT_FALSE(ticksLine.empty()) << play.out;
    const int ticks = std::stoi(ticksLine.substr(11));
    // 600 frames are 200 ticks, less those of the load's frames, which grow with the machine's
    // load (150 frames have been seen under the sanitizers on a busy machine); the end comes
    // after 20. Kept running, the game goes on well past its end; paused, it stands there.
    if (c.runsOn) EXPECT_GT(ticks, 60) << play.out;
    else EXPECT_LE(ticks, 22) << play.out;
    const auto image = Screenshot(picture);
    ASSERT_TRUE(image);
    EXPECT_GT(Count(*image, 179, 80, 461, 133, [](Rgb p) { return p.r > 220 && p.g > 180 && p.b < 150; }), 150);
    const RunResult verify = Verify(replay);
    const std::string replayed = Ending(verify.out);
    for (const char* key : {"ticks run:", "game ended:", "checkpoint hash:", "state hash:"})
      EXPECT_EQ(LineFrom(replayed, key), LineFrom(played, key)) << key;
  }
}

// The platform and environment reads a script can branch on (online state, weather, time of day,
// the level's loading time, the clock, the Lua memory) come from the replay's log, so gold set
// from them is the same in the replay, which has no HUD, weather or host; the presentation calls
// (lines, grids, sounds, chunks) change nothing in either.
TEST_F(VornPlayRecords, PlatformAndEnvironmentReadsReplayFromTheLog) {
  const fs::path level = SampleWithScript(m_dir, "platformlevel", R"(
VORN.TriggerAddTimerEventPeriodic(function()
  VORN.AddLine({x = 1, y = 0, z = 1}, {x = 5, y = 0, z = 5}, 0.2, {x = 255, y = 0, z = 0}, 1)
  VORN.AddGrid({x = 10, y = 0, z = 10}, 4, 4, 2, 2, 0.1, {x = 0, y = 255, z = 0}, 0.5)
  VORN.PlaySound("sfx_rally_horn", 0)
  VORN.SetTerrainChunkPosition("NoSuchChunk", {x = 0, y = 0, z = 0})
  local reads = (VORN.IsOnline() and 1 or 0) + VORN.GetWeather() + VORN.GetTimeOfTheDay() +
    math.floor(VORN.GetLevelDataLoadingTime() * 1000000) % 97 + VORN.GetLuaOsTime() % 89 + VORN.GetLuaMemorySize() % 83 +
    math.floor(VORN.GetCurrentLightColor().x)
  VORN.AddGold(1, reads)
  VORN.LogEndGameStringValue("Outside reads", tostring(VORN.GetGold(1)))
end, 1, 5)
)");
  const fs::path replay = File("platform.replay");
  const auto play = RunVorn({"play", level.string(), "--headless", "--size", "320x180", "--frames", "300", "--seed", "5",
                             "--record", replay.string(), "--record-checkpoints"});
  ASSERT_EQ(play.exitCode, 0) << play.err;
  const RunResult verify = Verify(replay);
  EXPECT_NE(verify.out.find("script stat Outside reads: "), std::string::npos) << verify.out;
}

// The width and height a PNG file's header gives.
std::pair<int, int> PngSize(const fs::path& file) {
  const std::string bytes = ReadText(file);
  if (bytes.size() < 24) return {0, 0};
  const auto word = [&bytes](std::size_t at) {
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

TEST_F(VornPlayRecords, PortraitPlayTurnsTheDefaultPictureUprightAndKeepsAGivenSize) {
  struct Case {
    std::vector<std::string> options;
    std::pair<int, int> size;
  };
  for (const Case& c : {Case{{"--portrait"}, {720, 1280}}, Case{{"--portrait", "--size", "300x200"}, {300, 200}},
                        Case{{"--dev"}, {1280, 720}}}) {
    const fs::path png = File("shot.png");
    std::vector<std::string> args{"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", "2", "--screenshot", png.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto run = RunVorn(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(PngSize(png), c.size) << c.options[0];
  }
}

// The cheat keys in a played game: with --cheat a trusted level gets them, and Shift and "=" at
// frame 100 mark the game's replay as changed by cheats; an untrusted level keeps them off.
TEST_F(VornPlayRecords, CheatsNeedATrustedLevelAndMarkTheReplay) {
  const fs::path timeline = File("cheat.json");
  std::ofstream(timeline) << R"({"events": [
    {"frame": 100, "type": "keyDown", "key": "LeftShift"},
    {"frame": 100, "type": "keyDown", "key": "Equals"},
    {"frame": 102, "type": "keyUp", "key": "Equals"},
    {"frame": 102, "type": "keyUp", "key": "LeftShift"}]})";
  for (const bool trusted : {true, false}) {
    const fs::path replay = File(trusted ? "trusted.replay" : "untrusted.replay");
    std::vector<std::string> args{"play",   VORN_SAMPLE_LEVEL, "--headless", "--frames", "200",    "--seed",
                                  "1",      "--input",         timeline.string(), "--record", replay.string(), "--cheat"};
    if (trusted) args.push_back("--trusted");
    const auto play = RunVorn(args);
    ASSERT_EQ(play.exitCode, 0) << play.err;
    EXPECT_EQ(play.err.find("--cheat needs a trusted level") == std::string::npos, trusted) << play.err;
    const auto replayed = RunVorn({"replay", replay.string()});
    ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(replayed.out.find("recorded with cheats") != std::string::npos, trusted) << replayed.out;
  }
}

TEST_F(VornPlayRecords, RecordingOptionsAreChecked) {
  const fs::path replay = File("game.replay");
  // A replay played back is not recorded again, and checkpoints need a recording.
  const auto again = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", "2", "--replay", replay.string(), "--record",
                              File("again.replay").string()});
  EXPECT_NE(again.exitCode, 0);
  EXPECT_NE(again.err.find("excludes"), std::string::npos) << again.err;
  const auto checkpoints = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", "2", "--record-checkpoints"});
  EXPECT_NE(checkpoints.exitCode, 0);
  EXPECT_NE(checkpoints.err.find("requires"), std::string::npos) << checkpoints.err;
  // A recording that cannot be made fails the command with the reason, before the game runs.
  const auto run = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", "400", "--record", "/nonexistent/dir/game.replay"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("Cannot make a temporary file for the recording in /nonexistent/dir"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace VORN::Testing
