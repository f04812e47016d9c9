// Small hostile replays: a record of millions of empty input events, a level of more
// definitions or messages than a data file may hold, and a level whose path-finding data claims more than
// its bound, refused or read in small memory. A test program
// of its own, so that the memory of the program it runs is not hidden by that of other tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Simulation/Replay/RecordArchiveWriter.h"
#include "tests/apps/MeasuredRun.h"
#include "tests/apps/RunVorn.h"
#include "tests/proto/WireFragments.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;

class VornReplayMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("vorn_replay_memory_test_" + std::to_string(::getpid()));
    fs::create_directories(m_root);
  }
  void TearDown() override { fs::remove_all(m_root); }
  fs::path m_root;
};

// The most a run that keeps almost nothing may take.
constexpr long PeakBound = (AddressSanitized ? 768 : 128) * 1024;

using Test::Varint;

TEST_F(VornReplayMemory, SmallHostileReplaysStaySmall) {
  // 2^24 input events without commands (a 32 MB record): past the documented bound by default,
  // and read in small memory when the bound is raised.
  {
    // Compressed a MiB at a time, so that this process stays small: the program's peak memory
    // is read as the larger of its own and this process's (a spawned process starts in ours).
    std::string events;
    for (int i = 0; i < (1 << 19); ++i) events += std::string("\x0a\x00", 2);
    Engine::Simulation::RecordArchiveWriter writer;
    writer.AddBytes("\x0a" + Varint(std::uint64_t{events.size()} << 5));
    for (int part = 0; part < 32; ++part) writer.AddCompressed(events);
    writer.Save(m_root / "events.replay");
  }
  const RunResult refused = RunVorn({"replay", (m_root / "events.replay").string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("it holds more than 4194304 input events."), std::string::npos) << refused.err;
  const std::vector<std::string> raise{"replay", (m_root / "events.replay").string(), "--max-input-events", "16777216"};
  const RunResult raised = RunVorn(raise);
  EXPECT_EQ(raised.exitCode, 1);
  EXPECT_NE(raised.err.find("has no level data"), std::string::npos) << raised.err;
  const MeasuredRun measured = RunMeasured(VORN_PROGRAM, raise);
  EXPECT_EQ(measured.exitCode, 1);
  EXPECT_LT(measured.peakKilobytes, PeakBound);

  // A level whose data holds 1,200,000 empty units (17 MB): refused at their count, before any
  // is built, as the loader refuses such a data file.
  {
    std::string units;
    for (int i = 0; i < 100000; ++i) {
      const std::string name = "u" + std::to_string(1000000 + i);
      const std::string entry = "\x0a" + Varint(name.size()) + name + std::string("\x12\x00", 2);
      units += "\x0a" + Varint(entry.size()) + entry;
    }
    const std::uint64_t data = std::uint64_t{units.size()} * 12;
    Engine::Simulation::RecordArchiveWriter writer;
    writer.AddBytes("\x1a" + Varint(1 + Varint(data).size() + data + 2) + "\x0a" + Varint(data));
    for (int part = 0; part < 12; ++part) writer.AddCompressed(units);
    writer.AddBytes("\x58\x07");
    writer.Save(m_root / "units.replay");
  }
  const MeasuredRun units = RunMeasured(VORN_PROGRAM, {"replay", (m_root / "units.replay").string()}, (m_root / "units.log").string());
  EXPECT_EQ(units.exitCode, 1);
  EXPECT_LT(units.peakKilobytes, PeakBound);
  EXPECT_NE(ReadText(m_root / "units.log")
                .find("its level data: it holds 1200000 definitions, 1200000 of them units; a data file holds at most 32768."),
            std::string::npos)
      << ReadText(m_root / "units.log");

  // A level whose data holds one event macro of 8,388,608 empty events (16 MiB; 2 GB built):
  // refused at the messages' count, before any is built.
  {
    const std::uint64_t eventBytes = std::uint64_t{16} << 20;
    const std::string head = "\x0a\x04" "bomb" "\x12" + Varint(eventBytes);
    const std::string macro = "\xb2\x01" + Varint(head.size() + eventBytes) + head;
    const std::uint64_t data = macro.size() + eventBytes;
    std::string events;
    for (int i = 0; i < (1 << 19); ++i) events += std::string("\x0a\x00", 2);
    Engine::Simulation::RecordArchiveWriter writer;
    writer.AddBytes("\x1a" + Varint(1 + Varint(data).size() + data + 2) + "\x0a" + Varint(data) + macro);
    for (int part = 0; part < 16; ++part) writer.AddCompressed(events);
    writer.AddBytes("\x58\x07");
    writer.Save(m_root / "dense.replay");
  }
  const MeasuredRun dense = RunMeasured(VORN_PROGRAM, {"replay", (m_root / "dense.replay").string()}, (m_root / "dense.log").string());
  EXPECT_EQ(dense.exitCode, 1);
  EXPECT_LT(dense.peakKilobytes, PeakBound);
  EXPECT_NE(ReadText(m_root / "dense.log").find("its level data: it holds more than 1048576 messages; a data file holds at most 1048576."),
            std::string::npos)
      << ReadText(m_root / "dense.log");

  // A level whose path-finding data claims 100 MB: refused at its length, before any of it is
  // read (the record holds nothing past the length).
  {
    const std::string pathFinding = "\x32" + Varint(std::uint64_t{100} << 20);
    Engine::Simulation::RecordArchiveWriter writer;
    writer.AddBytes("\x1a" + Varint(std::uint64_t{200} << 20) + "\x58\x07" + pathFinding);
    writer.Save(m_root / "pathfinding.replay");
  }
  const RunResult huge = RunVorn({"replay", (m_root / "pathfinding.replay").string()});
  EXPECT_EQ(huge.exitCode, 1);
  EXPECT_NE(huge.err.find("its level's path-finding data is 104857600 bytes; at most 67108864 are read."), std::string::npos)
      << huge.err;
}

}  // namespace
}  // namespace VORN::Testing
