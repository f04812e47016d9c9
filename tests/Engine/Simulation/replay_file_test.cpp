/*
 * Checks that replay archives survive a save and a load, that unusable or oversized ones are
 * refused with a reason, and that saved replays land in the right folder under a time stamp.
 * Normal cases go through the archive writer of ReplayFile; a zip built by hand supplies layouts
 * that the writer does not produce. Tests that touch the disk work in a scoped data folder. A
 * capturing log sink must exist before the call whose messages a test inspects.
 */
#include <gtest/gtest.h>

#include <google/protobuf/util/message_differencer.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Engine/Simulation/Replay/ReplayFile.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::Simulation {
namespace {

namespace fs = std::filesystem;
using Platform::CapturingLogSink;
using Platform::LogLevel;

// Gives equal content on every call, so a test can compare a loaded record with a fresh sample
// instead of keeping the one it saved.
ReplayRecord SampleRecord() {
  ReplayRecord record;
  record.mutable_map_data()->set_random_seed(77);
  record.mutable_map_data()->set_frame_rate(32);
  auto* events = record.add_inputs();
  for (int frame = 0; frame < 3; ++frame) {
    auto* event = events->add_events();
    event->set_frame(frame);
    event->add_inputs()->mutable_text_command()->set_command("gold " + std::to_string(frame));
  }
  auto* data = record.mutable_context_data()->mutable_trigger_data();
  data->add_keys("time");
  // The explicit length keeps the zero byte; built from the literal alone, the string would end
  // after the first byte. The value thus checks that raw bytes, not just text, survive the
  // archive.
  data->add_values(std::string("\x01\x00\xff", 3));
  return record;
}

// A zip archive written by hand with stored (uncompressed) entries, for archives that the writer
// never makes: other entry names, many entries, two record entries.
class StoredZip {
 public:
  // Writes the local header, name and data to the body and the matching directory record to
  // m_directory, so both stay in the same order. Names are not checked for duplicates, which lets
  // a test add one entry twice. The size goes in twice because the stored and the unpacked size
  // are equal without compression.
  void Add(const std::string& name, const std::string& data) {
    const std::uint32_t crc = Crc32(data);
    // Taken before this entry is appended, since the directory must point at the start of its
    // local header. The first entry gets 0; after an entry "junk0" holding "x", the next gets 30 +
    // 5 + 1 = 36.
    const auto offset = static_cast<std::uint32_t>(m_body.size());
    Put32(m_body, 0x04034b50);
    Put16(m_body, 20);
    Put16(m_body, 0);
    Put16(m_body, 0);  // stored
    Put32(m_body, 0);  // time and date
    Put32(m_body, crc);
    Put32(m_body, static_cast<std::uint32_t>(data.size()));
    Put32(m_body, static_cast<std::uint32_t>(data.size()));
    Put16(m_body, static_cast<std::uint16_t>(name.size()));
    Put16(m_body, 0);
    m_body += name;
    m_body += data;
    Put32(m_directory, 0x02014b50);
    Put16(m_directory, 20);
    Put16(m_directory, 20);
    Put16(m_directory, 0);
    Put16(m_directory, 0);
    Put32(m_directory, 0);
    Put32(m_directory, crc);
    Put32(m_directory, static_cast<std::uint32_t>(data.size()));
    Put32(m_directory, static_cast<std::uint32_t>(data.size()));
    Put16(m_directory, static_cast<std::uint16_t>(name.size()));
    for (int i = 0; i < 4; ++i) Put16(m_directory, 0);
    Put32(m_directory, 0);
    Put32(m_directory, offset);
    m_directory += name;
    ++m_count;
  }
  // Appends the directory right behind the body, so the body size is also the directory's start
  // offset in the end record. It works on a copy, and entries can still be added afterwards.
  std::string Bytes() const {
    std::string out = m_body + m_directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, m_count);
    Put16(out, m_count);
    Put32(out, static_cast<std::uint32_t>(m_directory.size()));
    Put32(out, static_cast<std::uint32_t>(m_body.size()));
    Put16(out, 0);
    return out;
  }

 private:
  // Zip fields are little-endian whatever the host is: 0x1234 is written as 34 12. Put32 relies on
  // this and sends its low half first.
  static void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
  }
  static void Put32(std::string& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v & 0xffff));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
  }
  static std::uint32_t Crc32(const std::string& data) {
    std::uint32_t crc = 0xffffffffu;
    for (const unsigned char c : data) {
      crc ^= c;
      // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the constant
      // is mixed in just when the bit shifted out was 1.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  }
  std::string m_body;
  std::string m_directory;
  std::uint16_t m_count = 0;
};

// Serves both to compare two records in all their fields at once and to fill the record entries of
// hand-built archives.
std::string Serialized(const ReplayRecord& record) {
  std::string bytes;
  record.SerializeToString(&bytes);
  return bytes;
}

TEST(ReplayFile, SavedArchiveHoldsOneDeflatedRecordEntryAndLoadsBack) {
  Platform::ScopedDataFolder folder;
  const fs::path path = folder.Path() / "game.replay";
  ReplayFile(SampleRecord()).Save(path);
  ASSERT_TRUE(fs::is_regular_file(path));
  EXPECT_FALSE(fs::exists(folder.Path() / "game.replay.part"));

  const auto loaded = ReplayFile::Load(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Serialized(loaded->Record), Serialized(SampleRecord()));

  // Saving again replaces the file.
  ReplayRecord other = SampleRecord();
  other.mutable_map_data()->set_random_seed(5);
  ReplayFile(other).Save(path);
  EXPECT_EQ(ReplayFile::Load(path)->Record.map_data().random_seed(), 5);

  // The skip returns from the test here, so the checks above have already run and just the look
  // from outside is lost.
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
  const fs::path listing = folder.Path() / "listing.txt";
  const std::string command = "unzip -v '" + path.string() + "' > '" + listing.string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(listing);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Defl:"), std::string::npos) << text;
  // The leading space and the line end pin the whole entry name, so a longer name or one inside a
  // folder does not match.
  EXPECT_NE(text.find(" record.bytes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("1 file"), std::string::npos) << text;
}

TEST(ReplayFile, HostileArchivesAreRefusedWithTheirReason) {
  StoredZip noRecord;
  noRecord.Add("Record.bytes", Serialized(SampleRecord()));  // names compare case-sensitively
  StoredZip manyEntries;
  for (int i = 0; i < 65; ++i) manyEntries.Add("junk" + std::to_string(i), "x");
  const std::string big = ReplayFile(SampleRecord()).ToArchive();
  ReplayFileLimits small;
  small.MaxRecordBytes = 20;  // the sample record is larger

  struct Case {
    const char* name;
    std::string bytes;
    ReplayFileLimits limits;
    const char* reason;
  };
  // Each reason is a fragment of the expected message. An empty input counts as an archive without
  // the entry, while text and a truncated archive are not taken for archives at all.
  const Case cases[] = {
      {"empty file", "", {}, "has no \"record.bytes\" entry"},
      {"text", "not a zip at all, just text", {}, "is not a zip archive"},
      {"cut archive", big.substr(0, big.size() / 2), {}, "is not a zip archive"},
      {"no record entry", noRecord.Bytes(), {}, "has no \"record.bytes\" entry"},
      {"65 entries", manyEntries.Bytes(), {}, "has 65 entries; at most 64"},
      {"record over the bound", big, small, "its record is larger than 20 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)ReplayFile::LoadFromMemory(c.bytes, "x.replay", c.limits);
      ADD_FAILURE() << "accepted";
    } catch (const ReplayFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("x.replay"), std::string::npos) << error.what();
    }
  }
}

TEST(ReplayFile, FileLevelFailuresAndTheRecordThatDoesNotParse) {
  Platform::ScopedDataFolder folder;
  EXPECT_THROW((void)ReplayFile::Load(folder.Path() / "missing.replay"), ReplayFileError);
  EXPECT_THROW((void)ReplayFile::Load(folder.Path()), ReplayFileError);  // a folder
  ReplayFileLimits tiny;
  // Even an empty zip archive takes 22 bytes for its end record, so a saved replay is certain to
  // exceed this bound.
  tiny.MaxFileBytes = 10;
  ReplayFile(SampleRecord()).Save(folder.Path() / "a.replay");
  EXPECT_THROW((void)ReplayFile::Load(folder.Path() / "a.replay", tiny), ReplayFileError);
  // A link to a replay reads the replay.
  fs::create_symlink(folder.Path() / "a.replay", folder.Path() / "link.replay");
  EXPECT_TRUE(ReplayFile::Load(folder.Path() / "link.replay"));

  // Bytes that are not a replay record: logged as an exception, answered with none.
  StoredZip garbage;
  garbage.Add("record.bytes", std::string("\xff\xff\xff\xff\x0f", 5));
  CapturingLogSink log;
  // The archive itself is well formed and its entry is found; just the parse fails. That gives an
  // empty result and one message naming the source, where a bad archive throws.
  EXPECT_FALSE(ReplayFile::LoadFromMemory(garbage.Bytes(), "g.replay"));
  const auto exceptions = log.Messages(LogLevel::Exception);
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_NE(exceptions[0].find("g.replay"), std::string::npos);

  // Two record entries are one record, in archive order (later scalars win, lists append).
  ReplayRecord first = SampleRecord();
  ReplayRecord second;
  second.mutable_map_data()->set_random_seed(9);
  // An empty player entry still counts, so the joined list has two. The frame rate is not set here
  // and therefore keeps the 32 of the first record.
  second.add_inputs();
  StoredZip twice;
  twice.Add("record.bytes", Serialized(first));
  twice.Add("other", "ignored");
  twice.Add("record.bytes", Serialized(second));
  const auto joined = ReplayFile::LoadFromMemory(twice.Bytes(), "t.replay");
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->Record.map_data().random_seed(), 9);
  EXPECT_EQ(joined->Record.map_data().frame_rate(), 32);
  EXPECT_EQ(joined->Record.inputs_size(), 2);

  // The entries are one byte stream: a record cut anywhere, even inside a field, reads whole.
  const std::string bytes = Serialized(first);
  for (const std::size_t cut : {std::size_t{1}, bytes.size() / 2, bytes.size() - 1}) {
    StoredZip split;
    split.Add("record.bytes", bytes.substr(0, cut));
    split.Add("record.bytes", bytes.substr(cut));
    const auto whole = ReplayFile::LoadFromMemory(split.Bytes(), "s.replay");
    ASSERT_TRUE(whole) << cut;
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(whole->Record, first)) << cut;
  }
}

TEST(ReplayFile, PathsAreStampedUnderTheReplaysFolder) {
  Platform::ScopedDataFolder folder;
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so this is January. Month and second have
  // one digit and must come out padded, as 01 and 09.
  time.tm_year = 2024 - 1900;
  time.tm_mon = 0;
  time.tm_mday = 31;
  time.tm_hour = 23;
  time.tm_min = 59;
  time.tm_sec = 9;
  EXPECT_EQ(ReplayFile::Stamp(time), "20240131T235909");
  EXPECT_EQ(ReplayFile::ReplayPath(folder.Path(), time, false), folder.Path() / "Replays" / "20240131T235909.replay");
  // Asking for the path is enough to create its folder; no replay has been written yet.
  EXPECT_TRUE(fs::is_directory(folder.Path() / "Replays"));
  const fs::path multi = ReplayFile::ReplayPath(folder.Path(), time, true);
  EXPECT_EQ(multi, folder.Path() / "Replays" / "Multiplayer" / "20240131T235909.replay");
  EXPECT_TRUE(fs::is_directory(multi.parent_path()));

  // The local proxy's writer saves into the data folder's Replays.
  const auto before = std::distance(fs::directory_iterator(folder.Path() / "Replays"), fs::directory_iterator());
  CapturingLogSink log;
  ReplayFile::SaveToReplaysFolder(SampleRecord());
  const auto infos = log.Messages(LogLevel::Info);
  ASSERT_EQ(infos.size(), 1u);
  const std::string saved = infos[0].substr(std::string("Replay file saved to ").size());
  EXPECT_TRUE(std::regex_match(fs::path(saved).filename().string(), std::regex(R"(\d{8}T\d{6}\.replay)"))) << saved;
  EXPECT_TRUE(ReplayFile::Load(saved));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path() / "Replays"), fs::directory_iterator()), before + 1);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
