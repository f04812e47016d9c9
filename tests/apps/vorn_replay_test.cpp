// `vorn simulate --record` and `vorn replay`: the sample level recorded and verified, a changed
// checkpoint caught with its tick, and files that are not replays refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

TEST_F(VornReplay, RecordedSampleVerifiesAndAChangedCheckPointFails) {
  const std::string file = (m_root / "sample.replay").string();
  const RunResult recorded = RunVorn({"simulate", VORN_SAMPLE_LEVEL, "--ticks", "320", "--record", file});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  EXPECT_NE(recorded.out.find("replay saved to " + file), std::string::npos);

  const RunResult verified = RunVorn({"replay", file, "--verify"});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  // Both checkpoint systems, every tick.
  EXPECT_NE(verified.out.find("checkpoints compared: 640, no mismatch"), std::string::npos) << verified.out;
  EXPECT_TRUE(fs::exists(m_root / "Frames" / "319-AfterActionCheckPointSystem.txt"));
  EXPECT_TRUE(fs::exists(m_root / "Frames" / "0-BeforeActionCheckPointSystem.txt"));
  const RunResult played = RunVorn({"replay", file});
  EXPECT_EQ(played.exitCode, 0) << played.err;
  EXPECT_NE(played.out.find("ticks run: 321"), std::string::npos) << played.out;  // the frame collected last is played too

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
  EXPECT_NE(caught.out.find("checkpoint mismatch: "), std::string::npos) << caught.out;
  EXPECT_NE(caught.err.find("failed on frame "), std::string::npos) << caught.err;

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

  // A record without level data, one with a negative frame, and --verify without checkpoints.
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

  const RunResult unverifiable = RunVorn({"replay", (m_root / "negative.replay").string(), "--verify"});
  EXPECT_EQ(unverifiable.exitCode, 1);
  EXPECT_NE(unverifiable.err.find("holds no checkpoints to verify"), std::string::npos) << unverifiable.err;
}

}  // namespace
}  // namespace VORN::Testing
