// `vorn simulate --record [--record-checkpoints]` and `vorn replay`: both kinds of replay of the
// sample level play back the recorded game, a checkpoint recording verifies, a changed input or
// checkpoint is caught at its tick, and files that are not replays are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "Engine/Simulation/Replay/ReplayFile.h"
#include "tests/apps/RunVorn.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;
using Engine::Simulation::ReplayFile;

class VornReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("vorn_replay_test_" + std::to_string(::getpid()));
    fs::create_directories(m_root);
    m_previous = fs::current_path();
    fs::current_path(m_root);  // the dumps go to Frames/ in the working directory
  }
  void TearDown() override {
    fs::current_path(m_previous);
    fs::remove_all(m_root);
  }
  fs::path m_root;
  fs::path m_previous;
};

// The lines of the summary both commands print, from the ticks run to the state hash. Why a game
// that did not end stopped is each command's own ("tick limit", "the recorded frames ended"):
// it is left out.
std::string Summary(const std::string& out) {
  const std::size_t begin = out.find("ticks run: ");
  const std::size_t end = out.find('\n', out.find("state hash: "));
  if (begin == std::string::npos || end == std::string::npos) return "no summary in: " + out;
  std::string summary = out.substr(begin, end - begin);
  const std::size_t notEnded = summary.find("game ended: no (");
  if (notEnded != std::string::npos) summary.erase(notEnded + 15, summary.find('\n', notEnded) - notEnded - 15);
  return summary;
}

// What `protoc --decode` makes of the record of `file`, or none without protoc and unzip.
std::optional<std::string> DecodedByProtoc(const fs::path& file, const fs::path& work) {
  if (std::system("command -v protoc >/dev/null 2>&1 && command -v unzip >/dev/null 2>&1") != 0) return std::nullopt;
  const fs::path text = work / "decoded.txt";
  const std::string command = "unzip -p '" + file.string() + "' record.bytes | protoc -I '" + std::string(VORN_PROTO_DIR) +
                              "' --decode=vorn.engine.proto.ReplayRecord vorn/engine/multiplayer.proto > '" +
                              text.string() + "' 2>&1";
  if (std::system(command.c_str()) != 0) return "protoc failed: " + ReadText(text);
  return ReadText(text);
}

TEST_F(VornReplay, BothKindsPlayBackTheRecordedGame) {
  // The whole game as a normal replay: small, and its replay prints the same summary.
  const std::string normal = (m_root / "normal.replay").string();
  const RunResult simulated = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--record", normal});
  ASSERT_EQ(simulated.exitCode, 0) << simulated.err;
  EXPECT_NE(simulated.out.find("game ended: ship lost"), std::string::npos) << simulated.out;
  EXPECT_LT(fs::file_size(normal), 1u << 20);
  const RunResult replayed = RunVorn({"replay", normal});
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(Summary(replayed.out), Summary(simulated.out));
  EXPECT_NE(replayed.out.find("Replay " + normal + "\n"), std::string::npos) << replayed.out;
  // A long replay is never silent.
  EXPECT_NE(replayed.err.find("replaying " + normal + ": tick "), std::string::npos) << replayed.err;
  // The recorded commands listed, one per line, without playing: the sample's wave calls.
  const RunResult inputs = RunVorn({"replay", normal, "--inputs"});
  ASSERT_EQ(inputs.exitCode, 0) << inputs.err;
  EXPECT_NE(inputs.out.find(" player 0: start_waves {"), std::string::npos) << inputs.out;
  EXPECT_EQ(inputs.out.find("ticks run:"), std::string::npos) << "nothing is played";
  EXPECT_EQ(RunVorn({"replay", normal, "--inputs", "--verify"}).exitCode, 2) << "the two exclude each other";
  // A normal replay has nothing to verify, and says so.
  const RunResult unverifiable = RunVorn({"replay", normal, "--verify"});
  EXPECT_EQ(unverifiable.exitCode, 1);
  EXPECT_NE(unverifiable.err.find("holds no checkpoints to verify: it is a normal replay"), std::string::npos) << unverifiable.err;

  // A checkpoint recording of part of the game (the first wave included): both checkpoints of
  // every tick verify, and its replay without --verify plays the same game.
  const std::string checked = (m_root / "checked.replay").string();
  const RunResult recorded = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "400", "--record", checked, "--record-checkpoints"});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  const RunResult verified = RunVorn({"replay", checked, "--verify", "--ticks", "400"});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  EXPECT_NE(verified.out.find("checkpoints compared: 800, no mismatch"), std::string::npos) << verified.out;
  EXPECT_EQ(Summary(verified.out), Summary(recorded.out));
  EXPECT_TRUE(fs::exists(m_root / "Frames" / "399-AfterActionCheckPointSystem.txt"));
  EXPECT_TRUE(fs::exists(m_root / "Frames" / "0-BeforeActionCheckPointSystem.txt"));
  const RunResult played = RunVorn({"replay", checked, "--ticks", "400"});
  EXPECT_EQ(played.exitCode, 0) << played.err;
  EXPECT_EQ(Summary(played.out), Summary(recorded.out));
  // Without --ticks it ends where the recorded game stopped: no frame beyond its last tick.
  const RunResult whole = RunVorn({"replay", checked});
  EXPECT_EQ(Summary(whole.out), Summary(recorded.out));
  EXPECT_NE(whole.out.find("recorded frames: 400\n"), std::string::npos) << whole.out;
  // No temporary spool is left beside the replays.
  for (const auto& entry : fs::directory_iterator(m_root)) {
    EXPECT_NE(entry.path().filename().string().rfind(".vorn-recording", 0), 0u) << entry.path();
  }

  // Both files are ReplayRecords as protoc reads them: the normal one without checkpoints.
  if (const auto text = DecodedByProtoc(normal, m_root)) {
    EXPECT_NE(text->find("map_data {"), std::string::npos) << text->substr(0, 400);
    EXPECT_EQ(text->find("check_points {"), std::string::npos);
    EXPECT_NE(text->find("start_waves {"), std::string::npos);
  }
  if (const auto text = DecodedByProtoc(checked, m_root)) {
    EXPECT_NE(text->find("key: \"BeforeActionCheckPointSystem\""), std::string::npos) << text->substr(0, 400);
    EXPECT_NE(text->find("frame_hashes: "), std::string::npos);
  }
}

TEST_F(VornReplay, AChangedInputOrCheckPointIsCaughtAtItsTick) {
  const std::string file = (m_root / "sample.replay").string();
  const RunResult recorded = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "320", "--record", file, "--record-checkpoints"});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;

  // One input changed: the first call of a wave comes 40 frames later. The game differs from
  // the tick that ran the recorded call.
  auto changed = ReplayFile::Load(file);
  ASSERT_TRUE(changed);
  auto* events = changed->Record.mutable_inputs(0)->mutable_events();
  int calledAt = -1;
  for (int i = 0; i < events->size() && calledAt < 0; ++i) {
    auto* inputs = events->Mutable(i)->mutable_inputs();
    for (int j = 0; j < inputs->size(); ++j) {
      if (!inputs->Get(j).has_start_waves()) continue;
      calledAt = i;
      *events->Mutable(i + 40)->add_inputs() = inputs->Get(j);
      inputs->DeleteSubrange(j, 1);
      break;
    }
  }
  ASSERT_GE(calledAt, 0) << "the recorded game calls a wave";
  const std::string changedFile = (m_root / "changed.replay").string();
  changed->Save(changedFile);
  const RunResult caught = RunVorn({"replay", changedFile, "--verify"});
  EXPECT_EQ(caught.exitCode, 1) << caught.out;
  // The first difference shows once the called wave's units are there, not before the call.
  const std::size_t at = caught.out.find("checkpoint mismatch: ");
  ASSERT_NE(at, std::string::npos) << caught.out;
  int tick = 0, frame = 0;
  ASSERT_EQ(std::sscanf(caught.out.c_str() + caught.out.find(" at tick ", at), " at tick %d (frame %d)", &tick, &frame), 2);
  EXPECT_GT(tick, calledAt);
  EXPECT_EQ(frame, tick - 1);
  EXPECT_NE(caught.err.find("failed on frame " + std::to_string(frame) + ": "), std::string::npos) << caught.err;
  bool dumped = false;
  for (const char* checkPoint : {"BeforeActionCheckPointSystem", "AfterActionCheckPointSystem"}) {
    dumped |= fs::exists(m_root / "Frames" / (std::to_string(frame) + "-" + checkPoint + "-old.txt"));
  }
  EXPECT_TRUE(dumped);

  // The recorded hash of frame 20 no longer matches the game: the mismatch names tick 21.
  auto replay = ReplayFile::Load(file);
  ASSERT_TRUE(replay);
  const std::string name = replay->Record.check_points(0).key();
  auto* hashes = replay->Record.mutable_check_points(0)->mutable_value()->mutable_frame_hashes();
  const std::int32_t was = hashes->Get(20);
  hashes->Set(20, was ^ 0x5a5a);
  replay->Save(file);
  const RunResult mismatch = RunVorn({"replay", file, "--verify"});
  EXPECT_EQ(mismatch.exitCode, 1);
  char expected[160];
  std::snprintf(expected, sizeof expected, "checkpoint mismatch: %s at tick 21 (frame 20): hash %08X, recorded %08X", name.c_str(),
                static_cast<unsigned>(was), static_cast<unsigned>(was ^ 0x5a5a));
  EXPECT_NE(mismatch.out.find(expected), std::string::npos) << mismatch.out;
  // The recorded units still give the old hash, so the report is the inconsistency warning.
  EXPECT_NE(mismatch.err.find("Snapshot inconsistent hashes:  " + std::to_string(was ^ 0x5a5a) + " in snapshot"),
            std::string::npos)
      << mismatch.err;
  EXPECT_TRUE(fs::exists(m_root / "Frames" / ("20-" + name + "-old.txt")));
}

TEST_F(VornReplay, FilesThatAreNotReplaysAreRefused) {
  {
    std::ofstream(m_root / "text.replay") << "just text";
  }
  const RunResult text = RunVorn({"replay", (m_root / "text.replay").string()});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_NE(text.err.find("is not a zip archive"), std::string::npos) << text.err;

  const RunResult missing = RunVorn({"replay", (m_root / "none.replay").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("is not a file"), std::string::npos) << missing.err;

  // A record without level data, and one with a negative frame.
  Engine::Simulation::ReplayRecord record;
  ReplayFile(record).Save(m_root / "empty.replay");
  const RunResult empty = RunVorn({"replay", (m_root / "empty.replay").string()});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_NE(empty.err.find("has no level data"), std::string::npos) << empty.err;

  record.mutable_map_data()->mutable_data();
  record.add_inputs()->add_events()->set_frame(-3);
  ReplayFile(record).Save(m_root / "negative.replay");
  const RunResult negative = RunVorn({"replay", (m_root / "negative.replay").string()});
  EXPECT_EQ(negative.exitCode, 1);
  EXPECT_NE(negative.err.find("frame number -3"), std::string::npos) << negative.err;

  // The bounds are options: a file over the one given is refused before it is read.
  ReplayFile(Engine::Simulation::ReplayRecord()).Save(m_root / "small.replay");
  const RunResult bounded = RunVorn({"replay", (m_root / "small.replay").string(), "--max-file-bytes", "10"});
  EXPECT_EQ(bounded.exitCode, 1);
  EXPECT_NE(bounded.err.find("is larger than 10 bytes"), std::string::npos) << bounded.err;

  // A replay cannot be recorded where its spools cannot go.
  const RunResult nowhere = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "5", "--record", (m_root / "no" / "such.replay").string()});
  EXPECT_EQ(nowhere.exitCode, 1);
  EXPECT_NE(nowhere.err.find("Cannot make a temporary file for the recording in "), std::string::npos) << nowhere.err;
}

}  // namespace
}  // namespace VORN::Testing
