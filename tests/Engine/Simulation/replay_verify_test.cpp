// Verifying checkpoint recordings with the work spread over threads: the record is decompressed
// on the stream's own thread and the dumps are written on workers, yet the mismatch reported is
// the earliest, the dumps are those written on the game's thread, and a damaged or cut entry
// ends the read with a clear error instead of a hang.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Simulation/Replay/Base64.h"
#include "Engine/Simulation/Replay/DeflateSpool.h"
#include "Engine/Simulation/Replay/ReplayArchive.h"
#include "Engine/Simulation/Replay/ReplayFile.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "Engine/Simulation/Replay/ReplayReader.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Simulation/ZipTesting.h"

namespace VORN::Engine::Simulation {
namespace {

namespace fs = std::filesystem;
using Platform::CapturingLogSink;
using Platform::LogLevel;
using Bytes = std::vector<std::uint8_t>;
using Snapshot = std::map<std::int32_t, Bytes>;

// Unit `id` of frame `frame`: forty bytes, the id first (the default format's id).
Bytes Unit(std::int32_t id, int frame) {
  Bytes bytes(40, 0);
  std::memcpy(bytes.data(), &id, 4);
  bytes[4] = static_cast<std::uint8_t>(frame);
  bytes[5] = static_cast<std::uint8_t>(frame >> 8);
  bytes[6] = static_cast<std::uint8_t>(id * 7);
  return bytes;
}

Snapshot FrameSnapshot(int frame, int units) {
  Snapshot snapshot;
  for (int id = 1; id <= units; ++id) snapshot[id] = Unit(id, frame);
  return snapshot;
}

std::int32_t HashOf(const Snapshot& snapshot) {
  std::int32_t hash = 0;
  for (const auto& [id, bytes] : snapshot) hash ^= SnapshotFormat::RotateXorHash(bytes);
  return hash;
}

// A record of checkpoint "After" over `frames` frames of `units` units, with its snapshots.
ReplayRecord CheckPointRecord(int frames, int units) {
  ReplayRecord record;
  auto* player = record.add_inputs();
  for (int frame = 0; frame < frames; ++frame) {
    auto* event = player->add_events();
    event->set_frame(frame);
    event->add_inputs()->mutable_text_command()->set_command("go " + std::to_string(frame));
  }
  ReplayRecord::CheckPointData data;
  for (int frame = 0; frame < frames; ++frame) {
    const Snapshot snapshot = FrameSnapshot(frame, units);
    data.add_frame_hashes(HashOf(snapshot));
    auto* shot = data.add_frame_snapshots();
    for (const auto& [id, bytes] : snapshot) shot->add_entities()->set_data(EncodeBase64(std::string(bytes.begin(), bytes.end())));
  }
  auto* entry = record.add_check_points();
  entry->set_key("After");
  *entry->mutable_value() = data;
  return record;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ranges of a unit's record that can hold bytes other than zero, as a checkpoint system
// tells them: unordered widths, an empty one and one past the record's end among them.
void UnitRanges(std::int32_t, InputProxy::ByteRanges& ranges) { ranges.assign({{0, 4}, {4, 7}, {9, 11}, {20, 20}, {36, 90}}); }

// Plays every frame of `data` with the recorded snapshots, except that frames in `tampered`
// give a changed unit 1; dumps go to `frames`, written by `workers` threads (0: the game's).
// `sparse` hands the checkpoints over with the ranges of UnitRanges.
std::optional<ReplayInputProxy::Mismatch> Verify(ReplayData data, const fs::path& frames, unsigned workers, bool sparse, int units,
                                                 const std::vector<int>& tampered, std::int64_t& compared) {
  ReplayInputProxy proxy(std::move(data), frames);
  proxy.SetDumpWorkers(workers);
  FrameInput* input = nullptr;
  for (int frame = 0; proxy.NextFrame(input); ++frame) {
    Snapshot snapshot = FrameSnapshot(frame, units);
    if (std::find(tampered.begin(), tampered.end(), frame) != tampered.end()) snapshot[1][10] ^= 0x5a;
    if (sparse) proxy.RecordSparseCheckPoint("After", HashOf(snapshot), snapshot, UnitRanges);
    else proxy.RecordCheckPoint("After", HashOf(snapshot), snapshot);
  }
  compared = proxy.ComparedCheckPoints();
  return proxy.FirstMismatch();
}

std::map<std::string, std::string> Folder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = ReadText(entry.path());
  return files;
}

TEST(ReplayVerify, TheEarliestMismatchIsReportedWithManyWorkersAndTheDumpsAreTheSame) {
  Platform::ScopedDataFolder folder;
  constexpr int Frames = 240, Units = 60;
  const fs::path path = folder.Path() / "tampered.replay";
  ReplayFile(CheckPointRecord(Frames, Units)).Save(path);
  struct Case {
    const char* name;
    std::vector<int> tampered;
    std::optional<int> first;
  };
  const Case cases[] = {
      {"an early frame and a later one", {7, 9, 150}, 7},
      {"the first frame", {0, 100}, 0},
      {"the last frame only", {Frames - 1}, Frames - 1},
      {"none", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // On the game's thread, on workers, and on workers given only the bytes within the ranges.
    struct Run {
      unsigned workers;
      bool sparse;
    };
    constexpr Run runs[] = {{0, false}, {16, false}, {16, true}};
    std::map<std::string, std::string> dumps[3];
    std::vector<std::string> errors[3];
    for (std::size_t index = 0; index < 3; ++index) {
      const auto [workers, sparse] = runs[index];
      const fs::path frames = folder.Path() / ("Frames-" + std::to_string(index));
      fs::remove_all(frames);
      CapturingLogSink log;
      std::optional<ReplayData> data = ReplayReader::ReadFile(path);
      ASSERT_TRUE(data);
      std::int64_t compared = 0;
      const auto mismatch = Verify(std::move(*data), frames, workers, sparse, Units, c.tampered, compared);
      ASSERT_EQ(mismatch.has_value(), c.first.has_value()) << c.name << ", run " << index;
      if (c.first) {
        EXPECT_EQ(mismatch->Frame, *c.first) << c.name << ", run " << index;
        EXPECT_EQ(compared, *c.first + 1) << c.name;
        EXPECT_TRUE(fs::exists(frames / (std::to_string(*c.first) + "-After-old.txt"))) << c.name;
        EXPECT_FALSE(fs::exists(frames / (std::to_string(*c.first + 1) + "-After.txt"))) << c.name;
      } else {
        EXPECT_EQ(compared, Frames) << c.name;
      }
      dumps[index] = Folder(frames);
      errors[index] = log.Messages(LogLevel::Error);
    }
    // The workers write what the game's thread writes, byte for byte, and the same report.
    EXPECT_EQ(dumps[0].size(), static_cast<std::size_t>(c.first ? *c.first + 2 : Frames)) << c.name;
    EXPECT_TRUE(dumps[0] == dumps[1]) << c.name;
    EXPECT_TRUE(dumps[0] == dumps[2]) << c.name;
    EXPECT_EQ(errors[0], errors[1]) << c.name;
    EXPECT_EQ(errors[0], errors[2]) << c.name;
    if (c.first) {
      ASSERT_EQ(errors[1].size(), 2u) << c.name;
      EXPECT_EQ(errors[1][0], "1 differs from 1 on Difference in record byte 10\n") << c.name;
      EXPECT_EQ(errors[1][1].rfind("CheckPoint After failed on frame " + std::to_string(*c.first) + ":", 0), 0u) << errors[1][1];
    }
  }
}

TEST(ReplayVerify, DumpsThatCannotBeWrittenAreLoggedOnceEachInOrder) {
  Platform::ScopedDataFolder folder;
  std::optional<ReplayData> data = ReplayReader::Read(RecordSource::Bare(CheckPointRecord(5, 3).SerializeAsString(), "in memory"));
  ASSERT_TRUE(data);
  const fs::path frames = folder.Path() / "Frames";
  CapturingLogSink log;
  {
    ReplayInputProxy proxy(std::move(*data), frames);
    proxy.SetDumpWorkers(4);
    fs::remove_all(frames);
    std::ofstream(frames) << "a file where the folder was";
    FrameInput* input = nullptr;
    for (int frame = 0; proxy.NextFrame(input); ++frame) {
      const Snapshot snapshot = FrameSnapshot(frame, 3);
      proxy.RecordCheckPoint("After", HashOf(snapshot), snapshot);
    }
  }  // the proxy's end waits for its dumps
  const auto errors = log.Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 5u);
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_EQ(errors[static_cast<std::size_t>(frame)],
              "Cannot write the snapshot dump " + (frames / (std::to_string(frame) + "-After.txt")).generic_string());
  }
}

// ---- Damaged entries

std::string RawDeflate(const std::string& bytes) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// `bytes` compressed as a recording compresses its record: pieces of 1 MB, each with a fresh
// stream ended on a sync flush, then the empty final block.
std::string PiecedDeflate(const std::string& bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += std::size_t{1} << 20) {
    const std::size_t size = std::min(std::size_t{1} << 20, bytes.size() - at);
    const DeflateSpool::Chunk chunk = DeflateSpool::Compress(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), size, 6);
    out.append(chunk.Compressed.begin(), chunk.Compressed.end());
  }
  return out + std::string("\x03\x00", 2);
}

// A zip archive of one Deflate "record.bytes" entry holding `compressed`, its headers giving
// `crc` and `size` for the content.
std::string DeflateArchive(const std::string& compressed, std::uint32_t crc, std::uint64_t size) {
  const Testing::OneEntryZip zip = Testing::OneEntryZipFrame(8, crc, compressed.size(), size);
  return zip.head + compressed + zip.tail;
}

// Reads the whole record stream of `archive`; its bytes, and the stream's error.
std::pair<std::string, std::string> ReadStream(const std::string& archive) {
  ReplayArchive source(ReplayBytes::InMemory(archive), "damaged.replay", ReplayFileLimits{});
  const auto stream = source.Open();
  std::string out;
  const void* data = nullptr;
  int size = 0;
  while (stream->Next(&data, &size)) out.append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  return {out, stream->Error()};
}

TEST(ReplayVerify, ADamagedOrCutEntryEndsTheReadWithAClearError) {
  // Several blocks of record, as a checkpoint recording has.
  const std::string record = CheckPointRecord(400, 250).SerializeAsString();
  ASSERT_GT(record.size(), std::size_t{5} << 20);
  const auto crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(record.data()), record.size()));
  // One Deflate stream, and pieces as a recording makes them (inflated on several threads).
  for (const std::string& compressed : {RawDeflate(record), PiecedDeflate(record)}) {
    SCOPED_TRACE(compressed.size());
    const auto [whole, noError] = ReadStream(DeflateArchive(compressed, crc, record.size()));
    EXPECT_EQ(noError, "");
    EXPECT_TRUE(whole == record);

    std::string flipped = compressed;
    for (std::size_t at = compressed.size() / 2; at < compressed.size() / 2 + 64; ++at) flipped[at] = static_cast<char>(~flipped[at]);
    struct Case {
      const char* name;
      std::string archive;
      std::string error;
    };
    const Case cases[] = {
        {"cut in the middle", DeflateArchive(compressed.substr(0, compressed.size() / 2), crc, record.size()),
         "its compressed data ends early"},
        {"cut to nothing", DeflateArchive("", crc, record.size()), "its compressed data ends early"},
        {"bytes changed", DeflateArchive(flipped, crc, record.size()), "its record is damaged: "},
        {"a wrong CRC", DeflateArchive(compressed, crc ^ 1, record.size()), "its record is damaged: CRC error"},
        {"a wrong size", DeflateArchive(compressed, crc, record.size() + 1), "its size is not the one the archive gives"},
    };
    for (const Case& c : cases) {
      const auto [bytes, error] = ReadStream(c.archive);
      EXPECT_EQ(error.rfind("Replay file damaged.replay: its record is damaged: ", 0), 0u) << c.name << ": " << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
      EXPECT_LE(bytes.size(), record.size()) << c.name;
      // The reader raises it rather than taking the record for a different one.
      auto source = std::make_shared<ReplayArchive>(ReplayBytes::InMemory(c.archive), "damaged.replay", ReplayFileLimits{});
      CapturingLogSink quiet;
      try {
        const auto data = ReplayReader::Read(source);
        EXPECT_FALSE(data) << c.name;
      } catch (const ReplayFileError& failure) {
        EXPECT_NE(std::string(failure.what()).find("its record is damaged"), std::string::npos) << c.name << ": " << failure.what();
      }
    }
  }
}

TEST(ReplayVerify, AStreamLeftEarlyStopsItsThread) {
  const std::string record = CheckPointRecord(600, 250).SerializeAsString();
  const std::string compressed = RawDeflate(record);
  const auto crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(record.data()), record.size()));
  const std::string archive = DeflateArchive(compressed, crc, record.size());
  ReplayArchive source(ReplayBytes::InMemory(archive), "early.replay", ReplayFileLimits{});
  // Left at once, after one block (its producer waiting for room), after a back-up and a skip,
  // and many open at the same time on the one archive.
  for (int round = 0; round < 20; ++round) {
    std::vector<std::unique_ptr<RecordStream>> streams;
    for (int i = 0; i < 4; ++i) streams.push_back(source.Open());
    const void* data = nullptr;
    int size = 0;
    ASSERT_TRUE(streams[1]->Next(&data, &size));
    ASSERT_TRUE(streams[2]->Next(&data, &size));
    streams[2]->BackUp(size / 2);
    ASSERT_TRUE(streams[2]->Skip(3 << 20));
    EXPECT_EQ(streams[2]->ByteCount(), size - size / 2 + (3 << 20));
    ASSERT_TRUE(streams[2]->Next(&data, &size));
    EXPECT_EQ(std::memcmp(data, record.data() + streams[2]->ByteCount() - size, static_cast<std::size_t>(size)), 0);
  }
  // What was read from several streams of one archive at once is the record each time.
  std::vector<std::unique_ptr<RecordStream>> streams;
  for (int i = 0; i < 3; ++i) streams.push_back(source.Open());
  std::vector<std::string> read(3);
  for (bool more = true; more;) {
    more = false;
    for (std::size_t i = 0; i < 3; ++i) {
      const void* data = nullptr;
      int size = 0;
      if (streams[i]->Next(&data, &size)) {
        read[i].append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        more = true;
      }
    }
  }
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(streams[i]->Error(), "");
    EXPECT_TRUE(read[i] == record) << i;
  }
}

}  // namespace
}  // namespace VORN::Engine::Simulation
