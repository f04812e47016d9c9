// Replays streamed to and from disk: a game recorded as it runs gives the record built in memory
// byte for byte; the field-by-field reader reads every wire form as protobuf parses it (the
// oracle), refuses what passes a bound before reading it, and reads a record past 2 GB in small
// memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Simulation/Replay/Base64.h"
#include "Engine/Simulation/Replay/ReplayArchive.h"
#include "Engine/Simulation/Replay/ReplayFile.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "Engine/Simulation/Replay/ReplayReader.h"
#include "Engine/Simulation/Replay/ReplayRecorder.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Simulation/SimulationTesting.h"
#include "tests/Engine/Simulation/ZipTesting.h"

namespace VORN::Engine::Simulation {
namespace {

namespace fs = std::filesystem;
using google::protobuf::util::MessageDifferencer;
using Platform::CapturingLogSink;
using Platform::LogLevel;

// ---- Recording

struct CheckPointsOn {
  // The switch is one process-wide flag, so hold this object for as long as the game under test
  // runs. The destructor sets it to false whatever it was before: nested uses do not restore an
  // outer true.
  explicit CheckPointsOn(bool on) { Platform::Build::EnableDebugDeterministicLog = on; }
  ~CheckPointsOn() { Platform::Build::EnableDebugDeterministicLog = false; }
};

ReplayRecord::MapData Level() {
  ReplayRecord::MapData level;
  level.set_random_seed(-12);
  level.set_waypoints("{\"Waypoints\": []}");
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end. With 0xff in it the field also holds bytes that are no valid UTF-8.
  level.set_path_finding(std::string("\x00\x01\xff", 3));
  auto* script = level.add_scripts();
  // Command handlers run inside the simulation, so writing the target into the position makes the
  // units' data differ from tick to tick and gives checkpoints something new to record.
  script->set_name("level");
  script->set_content("return 1");
  return level;
}

// A short game played through `proxy`: units that the commands move (checkpoint records change
// every tick), trigger-data reads and logged calls, commands between ticks and one given while
// the last tick's frame is still being filled.
void PlayShortGame(Testing::SimulationFixture& f, InputProxy& proxy, int ticks) {
  f.Input.SetInputProxy(&proxy);
  // Without this handler the move commands would leave the positions alone, and the snapshots of
  // successive ticks would show no movement.
  f.Actions.SetHandler(ActionType::MoveToLocationCommand, [](ActionSystem& actions, const Action& a) {
    actions.EntityManager().SetComponentData(a.Entity, Components::PositionComponent(a.Target.Location));
  });
  std::vector<Platform::Ecs::Entity> units;
  for (int i = 0; i < 3; ++i) units.push_back(f.MakeUnit(10 + i, 1, FVector(FP(i), FP(0), FP(0))));
  for (int tick = 0; tick < ticks; ++tick) {
    // The units take turns: tick 4 sends unit 4 % 3 = 1 to (4, 1, -4). The negative coordinate
    // puts numbers of both signs into the record.
    f.Input.EnqueueCommandMoveToLocationAction(units[static_cast<std::size_t>(tick % 3)], FVector(FP(tick), FP(1), FP(-tick)));
    if (tick % 5 == 0) f.Input.EnqueueTextCommand("note " + std::to_string(tick), 1);
    if (tick % 4 == 1) {
      // Ticks 1, 5, 9 and so on log one number and one text with a two-byte UTF-8 character, so
      // both kinds of trigger value pass through the record.
      f.Input.EnqueueTriggerData("GetTime", static_cast<std::int32_t>(tick * 1000));
      f.Input.EnqueueTriggerData("GetName", std::string("player \xc3\xa9"));
    }
    const std::string value = std::to_string(tick);
    // Ticks 3, 10, 17 and so on log a call. Odd ticks pass a return value and even ones a null
    // pointer, so calls both with and without a value are recorded: tick 3 gives "3", tick 10
    // gives none.
    if (tick % 7 == 3) f.Input.RecordOrCheckTriggerFunctionCall("Random", tick % 2 ? &value : nullptr);
    f.Step();
  }
  f.Input.EnqueueTextCommand("after the last tick", 1);
  // The callers declare the proxy after the fixture, so it is destroyed first. Putting the
  // fixture's own proxy back keeps the fixture from holding a pointer to a dead object.
  f.Input.SetInputProxy(&f.Proxy);
}

// The bytes of the record entry of the archive at `path`.
std::string EntryBytes(const fs::path& path) {
  ReplayArchive archive(ReplayBytes::OpenFile(path, ReplayFileLimits{}.MaxFileBytes), path.string(), ReplayFileLimits{});
  const auto stream = archive.Open();
  std::string out;
  const void* data = nullptr;
  int size = 0;
  while (stream->Next(&data, &size)) out.append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  // Next returns false both at the end of the entry and on a failure. Only the error text tells
  // the two apart, so without this check a cut entry would look like a short one.
  EXPECT_EQ(stream->Error(), "");
  return out;
}

// The CRC-32 of the compressed bytes of the archive's one entry: they depend on where the
// recorder cut its chunks, which the entry's content does not show.
std::uint32_t CompressedCrc(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reads a little-endian number by starting from its highest byte: 50 4b 03 04 becomes
  // 0x04034b50. An offset past the end of the file makes at() throw instead of reading beyond it.
  auto number = [&](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(file.at(at + static_cast<std::size_t>(i)));
    return value;
  };
  EXPECT_EQ(number(0, 4), 0x04034b50u);  // a local file header
  // This relies on the local header itself holding the compressed size. The data starts after the
  // 30 fixed bytes of that header, the entry's name and its extra field, whose lengths stand at
  // offsets 26 and 28.
  const std::size_t compressed = number(18, 4);
  const std::size_t start = 30 + number(26, 2) + number(28, 2);
  EXPECT_LE(start + compressed, file.size());
  return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(file.data() + start), compressed));
}

// The game is played anew in a fresh fixture for each recording, so equal bytes show both that the
// game repeats itself and that the streaming recorder writes what the in-memory history serializes
// to. The in-memory record is the reference for one worker thread and for three.
TEST(ReplayStream, AGameRecordedAsItRunsIsTheRecordBuiltInMemory) {
  Platform::ScopedDataFolder folder;
  // 60 ticks of checkpoints pass the spools' 1 MiB chunks several times over.
  for (const bool checkPoints : {false, true}) {
    SCOPED_TRACE(checkPoints ? "with checkpoints" : "normal");
    // The flag has to stay the same for the reference game and both streamed ones, hence its scope
    // is the whole loop body.
    const CheckPointsOn on(checkPoints);
    std::string inMemory;
    {
      Testing::SimulationFixture f;
      LocalInputProxy history(Level(), true);
      PlayShortGame(f, history, 60);
      inMemory = history.CreateReplayRecord().SerializeAsString();
    }
    // If the reference were no valid record, two equally broken outputs would still compare equal.
    ASSERT_EQ(ReplayRecord().ParseFromString(inMemory), true);
    for (const unsigned threads : {1u, 3u}) {
      const fs::path path = folder.Path() / ("streamed" + std::to_string(threads) + ".replay");
      {
        // The inner scope destroys the recorder before the folder is searched for leftover spools
        // below.
        Testing::SimulationFixture f;
        LocalInputProxy streaming(Level(), std::make_unique<ReplayRecorder>(folder.Path(), threads));
        EXPECT_TRUE(streaming.Streams());
        PlayShortGame(f, streaming, 60);
        streaming.SaveRecording(path);
        // Saving finishes the recorder for good; a second call is a programming error and throws
        // instead of writing a second file.
        EXPECT_THROW(streaming.SaveRecording(path), std::logic_error);
      }
      const std::string streamed = EntryBytes(path);
      EXPECT_EQ(streamed.size(), inMemory.size());
      // Comparing inside EXPECT_TRUE keeps a failure from printing two records of megabytes. The
      // size check before it already tells whether bytes are missing or merely differ.
      EXPECT_TRUE(streamed == inMemory) << "threads " << threads;
    }
    // The spools are gone once the files are written.
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      EXPECT_EQ(entry.path().extension(), ".replay") << entry.path();
    }
  }
}

TEST(ReplayStream, SnapshotsOfEveryShapeStreamAsTheyAreBuiltInMemory) {
  // The recorder holds records without their zero runs until a worker writes their base64:
  // records of every length around its 8-byte words, zero runs anywhere, none at all or nothing
  // else, over enough frames to cut its batches several times, must give the in-memory bytes.
  using Packed = std::map<std::int32_t, std::vector<std::uint8_t>>;
  // The five small shapes and four for each of the nine lengths below make 41 records per
  // snapshot, from the empty record up to one of 12000 bytes.
  std::vector<std::vector<std::uint8_t>> shapes = {{}, {0}, {5}, std::vector<std::uint8_t>(8, 0), std::vector<std::uint8_t>(9, 0)};
  for (const std::size_t length : {7u, 8u, 15u, 16u, 17u, 40u, 63u, 3001u, 12000u}) {
    std::vector<std::uint8_t> zeros(length, 0), ones(length, 0xFF), sparse(length, 0), dense(length, 0x11);
    // The cast can give zero as well: at offset 767 the value 768 wraps to 0, which joins two zero
    // runs into a longer one.
    for (std::size_t i = 0; i < length; i += 13) sparse[i] = static_cast<std::uint8_t>(i + 1);
    // Single zeros at offsets 3, 12, 21 and so on sit inside runs of 0x11, too short to fill an
    // 8-byte word. The last byte is cleared afterwards so that these records end in a zero.
    for (std::size_t i = 3; i < length; i += 9) dense[i] = 0;
    dense[length - 1] = 0;
    for (auto* shape : {&zeros, &ones, &sparse, &dense}) shapes.push_back(*shape);
  }
  auto frame = [&](int tick) {
    Packed snapshot;
    for (std::size_t k = 0; k < shapes.size(); ++k) {
      std::vector<std::uint8_t> record = shapes[k];
      // One byte changes with the tick, at a place that moves along the record. This can also turn
      // a byte into zero: the one-byte shape {5} becomes {0} at tick 5. The empty record is left
      // out because the remainder would divide by its size.
      if (!record.empty()) record[static_cast<std::size_t>(tick) % record.size()] ^= static_cast<std::uint8_t>(tick);
      // The 41 ids run from -20 to 100 in steps of 3, so negative ids and gaps are covered. The
      // map hands them over in ascending order.
      snapshot[static_cast<std::int32_t>(k) * 3 - 20] = std::move(record);
    }
    return snapshot;
  };
  // Told where the bytes other than zero are, the recorder reads only there: ranges around each
  // run of other bytes (at any offset), some given twice or past the record's end.
  auto tightRanges = [](const Packed& snapshot) {
    // The returned function holds a reference to the snapshot, which must therefore outlive it.
    // The callers pass named snapshots that live until the end of the tick.
    return [&snapshot](std::int32_t id, InputProxy::ByteRanges& ranges) {
      const std::vector<std::uint8_t>& record = snapshot.at(id);
      for (std::size_t at = 0; at < record.size();) {
        if (record[at] == 0) {
          ++at;
          continue;
        }
        const std::size_t begin = at;
        while (at < record.size() && record[at] != 0) ++at;
        ranges.emplace_back(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(at));
        // The copies count as entries too: the fourth range repeats the third, the seventh repeats
        // the sixth. A recorder that added up ranges without merging them would write those bytes
        // twice.
        if (ranges.size() % 3 == 0) ranges.emplace_back(ranges.back());
      }
      // This range starts exactly at the record's end and runs 100 bytes past it, so the recorder
      // has to clip it to nothing. For an empty record it is the one range given, 0 to 100.
      ranges.emplace_back(static_cast<std::uint32_t>(record.size()), static_cast<std::uint32_t>(record.size() + 100));
    };
  };
  // Both recorders and both ways of recording run through this one sequence, so a difference in
  // the output can come only from how the snapshots are taken in and written.
  auto play = [&](LocalInputProxy& proxy, bool sparse) {
    FrameInput* input = nullptr;
    for (int tick = 0; tick < 120; ++tick) {
      ASSERT_TRUE(proxy.NextFrame(input));
      const Packed before = frame(tick);
      // On every third tick the second snapshot is empty, so frames without any unit are mixed
      // with full ones. The negated tick serves as the hash to cover negative hashes.
      const Packed after = tick % 3 ? frame(tick + 1) : Packed{};
      if (sparse) {
        proxy.RecordSparseCheckPoint("Before", tick, before, tightRanges(before));
        proxy.RecordSparseCheckPoint("After", -tick, after, tightRanges(after));
      } else {
        proxy.RecordCheckPoint("Before", tick, before);
        proxy.RecordCheckPoint("After", -tick, after);
      }
    }
  };
  Platform::ScopedDataFolder folder;
  LocalInputProxy history(Level(), true);
  play(history, false);
  // The reference is recorded once, without ranges; both streamed variants have to match it, as
  // ranges may change what the recorder reads but never what it writes.
  const std::string inMemory = history.CreateReplayRecord().SerializeAsString();
  for (const bool sparse : {false, true}) {
    SCOPED_TRACE(sparse ? "told the ranges" : "searching the records");
    const fs::path path = folder.Path() / (sparse ? "sparse.replay" : "shapes.replay");
    {
      LocalInputProxy streaming(Level(), std::make_unique<ReplayRecorder>(folder.Path(), 2));
      play(streaming, sparse);
      streaming.SaveRecording(path);
    }
    const std::string streamed = EntryBytes(path);
    // Guards the test itself: a record smaller than a chunk would pass the comparisons without the
    // chunk cuts being exercised at all.
    EXPECT_GT(streamed.size(), 10 * DeflateSpool::ChunkBytes);
    EXPECT_EQ(streamed.size(), inMemory.size());
    EXPECT_TRUE(streamed == inMemory);
    // The compressed bytes too are the same for every run and thread count: the same chunks,
    // each compressed alike (a replay of a given game is the same file from every build).
    EXPECT_EQ(CompressedCrc(path), 335316720u);
  }
}

TEST(ReplayStream, TheStreamingProxyChecksItsCheckPointsAndSavesIntoTheReplaysFolder) {
  Platform::ScopedDataFolder folder;
  // With the flag off the simulation takes no checkpoints of its own, so the counts below come
  // from the explicit calls alone.
  const CheckPointsOn on(false);
  Testing::SimulationFixture f;
  LocalInputProxy proxy(Level(), std::make_unique<ReplayRecorder>(folder.Path()));
  FrameInput* frame = nullptr;
  ASSERT_TRUE(proxy.NextFrame(frame));
  proxy.RecordCheckPoint("After", 1, {});
  try {
    proxy.RecordCheckPoint("After", 2, {});  // twice in one tick
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& error) {
    // The hash 2 is refused because frame 0 already has its checkpoint. The refusal must leave
    // nothing behind: the saved file later shows two hashes, those of the calls with 1 and 3.
    EXPECT_STREQ(error.what(), "CheckPoint frame mismatch: current frame 0 but we have recorded 1 frames.");
  }
  ASSERT_TRUE(proxy.NextFrame(frame));
  // Unit 7 carries the bytes 7, 0, 0, 0, mostly zeros. They have to come back in full from the
  // file, although the recorder drops zero runs while it holds a record.
  proxy.RecordCheckPoint("After", 3, {{7, {7, 0, 0, 0}}});

  CapturingLogSink log;
  proxy.SaveReplay();
  const auto infos = log.Messages(LogLevel::Info);
  ASSERT_EQ(infos.size(), 1u);
  // SaveReplay chooses the file name itself, so the test takes the path from the log message by
  // cutting off its fixed beginning. Changing that message breaks this test.
  const std::string saved = infos[0].substr(std::string("Replay file saved to ").size());
  const auto file = ReplayFile::Load(saved);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Record.inputs(0).events_size(), 3);  // two handed over, one being filled
  ASSERT_EQ(file->Record.check_points_size(), 1);
  EXPECT_EQ(file->Record.check_points(0).value().frame_hashes_size(), 2);
  EXPECT_EQ(file->Record.check_points(0).value().frame_snapshots(1).entities(0).data(), EncodeBase64(std::string("\x07\0\0\0", 4)));
  // Nothing is recorded afterwards, and a second save is refused with the usual error.
  ASSERT_TRUE(proxy.NextFrame(frame));
  // The game may go on after the save: frames are still handed out and this call must be accepted
  // without effect.
  proxy.RecordCheckPoint("After", 4, {});
  proxy.SaveReplay();
  // The sink has listened since before the first save, so this one message also shows that the
  // first save logged no error.
  EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{"Saving replay is not supported."});

  // A recorder cannot start where its spools cannot go.
  EXPECT_THROW(ReplayRecorder(folder.Path() / "missing"), ReplayFileError);
}

// ---- Reading: the wire as protobuf parses it

// Builds wire bytes by hand, for forms protobuf's writer never makes.
class Wire {
 public:
  // The methods append to one string and return the object for chaining, so fields appear in the
  // order of the calls. Nothing is validated: repeated, misordered or mistyped fields are written
  // as asked.
  Wire& Varint(std::uint32_t field, std::uint64_t value) {
    Key(field, 0);
    Raw(value);
    return *this;
  }
  Wire& Len(std::uint32_t field, const std::string& payload) {
    Key(field, 2);
    Raw(payload.size());
    m_bytes += payload;
    return *this;
  }
  // A nested message is its finished bytes behind a length, so the inner object must be complete
  // before it is passed; later additions to it do not reach the outer one.
  Wire& Len(std::uint32_t field, const Wire& payload) { return Len(field, payload.m_bytes); }
  // A length-delimited field that declares `length` bytes and holds only what follows.
  Wire& Declared(std::uint32_t field, std::uint64_t length) {
    // The length is written without being checked against what follows. This serves both for
    // lengths that lie and for true lengths whose bytes are supplied from somewhere else.
    Key(field, 2);
    Raw(length);
    return *this;
  }
  Wire& Fixed32(std::uint32_t field, std::uint32_t value) {
    Key(field, 5);
    // The bytes are copied as they lie in memory, which presumes a little-endian host, the byte
    // order protobuf uses for fixed-width fields.
    m_bytes.append(reinterpret_cast<const char*>(&value), 4);
    return *this;
  }
  Wire& Fixed64(std::uint32_t field, std::uint64_t value) {
    Key(field, 1);
    m_bytes.append(reinterpret_cast<const char*>(&value), 8);
    return *this;
  }
  Wire& Group(std::uint32_t field, const Wire& inner) {
    // A group has no length. It ends at a key with the same field number and wire type 4, so the
    // reader has to parse its content to find the end.
    Key(field, 3);
    m_bytes += inner.m_bytes;
    Key(field, 4);
    return *this;
  }
  // Bare varints, as a packed list holds them.
  Wire& Packed(std::initializer_list<std::uint64_t> values) {
    // Neither key nor length is added here; the caller wraps the result in Len to make a packed
    // field of it.
    for (const std::uint64_t value : values) Raw(value);
    return *this;
  }
  Wire& Bytes(const std::string& bytes) {
    m_bytes += bytes;
    return *this;
  }
  // Unknown fields of every wire type, a group with a nested group among them.
  Wire& Unknowns() {
    // The numbers 91 to 95 lie well above the known fields used in these tests, and together they
    // make a reader skip a varint, both fixed widths, a length-delimited value and nested groups.
    return Varint(91, 5).Fixed64(92, 7).Fixed32(93, 9).Len(94, "junk").Group(95, Wire().Varint(1, 1).Group(2, Wire().Len(3, "x")));
  }
  const std::string& Str() const { return m_bytes; }

 private:
  // The key is the field number shifted by three bits with the wire type below it: field 1 of type
  // 2 gives 0x0a. Field 95 of type 3 gives 763, which already takes two bytes, fb 05. Widening
  // first keeps large field numbers from losing their top bits.
  void Key(std::uint32_t field, std::uint32_t type) { Raw((std::uint64_t{field} << 3) | type); }
  // Writes seven bits per byte, lowest first, with the high bit set on all but the last: 300
  // becomes ac 02. Zero skips the loop and still yields one byte, as the format needs.
  void Raw(std::uint64_t value) {
    while (value >= 0x80) {
      m_bytes += static_cast<char>((value & 0x7f) | 0x80);
      value >>= 7;
    }
    m_bytes += static_cast<char>(value);
  }
  std::string m_bytes;
};

std::string Serialized(const google::protobuf::MessageLite& message) { return message.SerializeAsString(); }

std::string TextInput(const std::string& command) {
  ::vorn::engine::proto::InputDataEvent_OneInput input;
  input.mutable_text_command()->set_command(command);
  return Serialized(input);
}

// The commands each frame hands out, per player, as the text of each command.
using Frames = std::vector<std::map<std::int32_t, std::vector<std::string>>>;

// The frames a record describes, by the rules of the replay proxy, from protobuf's parse.
Frames ExpectedFrames(const ReplayRecord& record) {
  Frames frames;
  for (int p = 0; p < record.inputs_size(); ++p) {
    for (const auto& event : record.inputs(p).events()) {
      // The list grows to the highest frame named, plus one, so frames without events become empty
      // entries. Events need not come in order.
      if (static_cast<int>(frames.size()) <= event.frame()) frames.resize(static_cast<std::size_t>(event.frame()) + 1);
      auto& list = frames[static_cast<std::size_t>(event.frame())][p];
      // A later event for the same player and frame replaces the earlier one instead of adding to
      // it, even when the later one is empty.
      list.clear();
      for (const auto& input : event.inputs()) list.push_back(input.text_command().command());
    }
  }
  // An event without commands leaves an empty list behind. Dropping it here, and likewise in
  // PlayedFrames, makes "no entry" and "an empty entry" compare equal; the frame itself stays.
  for (auto& frame : frames) std::erase_if(frame, [](const auto& entry) { return entry.second.empty(); });
  return frames;
}

// Takes the data by value because the proxy consumes it. The number of frames is part of the
// result: the loop runs until the proxy has no more to hand out.
Frames PlayedFrames(ReplayData data) {
  ReplayInputProxy proxy(std::move(data), "");
  Frames frames;
  FrameInput* frame = nullptr;
  while (proxy.NextFrame(frame)) {
    auto& out = frames.emplace_back();
    for (const auto& [player, list] : frame->PlayerInputs) {
      for (const auto& input : list) out[player].push_back(input.text_command().command());
    }
    std::erase_if(out, [](const auto& entry) { return entry.second.empty(); });
  }
  return frames;
}

// Reads `bytes` with the streaming reader and checks everything it keeps against protobuf's
// parse of the same bytes: the same record, or both refusing it.
void ExpectReadAsProtobufParses(const std::string& bytes) {
  ReplayRecord record;
  // Protobuf's verdict is the expected one, so callers never state whether their bytes are valid.
  const bool parsed = record.ParseFromString(bytes);
  // The sink must be in place before the read, since a refusal is reported through the log and an
  // empty result, not by an exception.
  CapturingLogSink log;
  std::optional<ReplayData> data = ReplayReader::Read(RecordSource::Bare(bytes, "case"));
  // This has to be fatal: the code below dereferences the result on the strength of protobuf's
  // verdict.
  ASSERT_EQ(data.has_value(), parsed);
  if (!parsed) {
    EXPECT_EQ(log.Messages(LogLevel::Exception), std::vector<std::string>{"Replay file case: its record is not a valid replay record."});
    return;
  }
  EXPECT_EQ(data->Players, record.inputs_size());
  EXPECT_EQ(data->HasMapData, record.has_map_data());
  ReplayRecord::MapData level = record.map_data();
  // Only protobuf's copy is stripped. The reader's level is compared as it comes and is expected
  // to hold no unknown fields.
  level.DiscardUnknownFields();
  EXPECT_TRUE(MessageDifferencer::Equals(data->Level, level)) << data->Level.DebugString() << "\nvs\n" << level.DebugString();

  // Checkpoints, a later entry of a name replacing the earlier one; snapshots read again.
  std::vector<std::pair<std::string, ReplayRecord::CheckPointData>> checkPoints;
  for (const auto& entry : record.check_points()) {
    // Replacing in place keeps each name where it first appeared: Before, Other, Before gives two
    // checkpoints, the new Before first and Other second. The reader has to keep the same order,
    // as they are compared by index.
    const auto same = std::find_if(checkPoints.begin(), checkPoints.end(), [&](const auto& c) { return c.first == entry.key(); });
    if (same != checkPoints.end()) same->second = entry.value();
    else checkPoints.emplace_back(entry.key(), entry.value());
  }
  ASSERT_EQ(data->CheckPoints.size(), checkPoints.size());
  for (std::size_t i = 0; i < checkPoints.size(); ++i) {
    const auto& kept = data->CheckPoints[i];
    EXPECT_EQ(kept.Name, checkPoints[i].first);
    EXPECT_EQ(kept.Hashes, std::vector<std::int32_t>(checkPoints[i].second.frame_hashes().begin(), checkPoints[i].second.frame_hashes().end()));
    // Snapshots are kept as offsets into the source, not as messages, so their number is checked
    // here and each is parsed again below through ReadSnapshot.
    ASSERT_EQ(kept.SnapshotOffsets.size(), static_cast<std::size_t>(checkPoints[i].second.frame_snapshots_size()));
    for (int f = 0; f < checkPoints[i].second.frame_snapshots_size(); ++f) {
      auto shot = data->ReadSnapshot(kept, f);
      ASSERT_TRUE(shot);
      auto expected = checkPoints[i].second.frame_snapshots(f);
      expected.DiscardUnknownFields();
      // Here both sides are stripped, since the snapshot is parsed from the original bytes and may
      // still carry unknown fields.
      shot->DiscardUnknownFields();
      EXPECT_EQ(Serialized(*shot), Serialized(expected)) << kept.Name << " frame " << f;
    }
  }

  EXPECT_EQ(data->HasTriggerData, record.context_data().has_trigger_data());
  // Absent messages read as protobuf's empty defaults, so a record without trigger data or calls
  // needs no branch: the sizes expected below are simply zero.
  const auto& trigger = record.context_data().trigger_data();
  ASSERT_EQ(data->TriggerKeys.Size(), static_cast<std::size_t>(trigger.keys_size()));
  ASSERT_EQ(data->TriggerValues.Size(), static_cast<std::size_t>(trigger.values_size()));
  for (int i = 0; i < trigger.keys_size(); ++i) EXPECT_EQ(data->TriggerKeys[static_cast<std::size_t>(i)], trigger.keys(i));
  for (int i = 0; i < trigger.values_size(); ++i) EXPECT_EQ(data->TriggerValues[static_cast<std::size_t>(i)], trigger.values(i));
  const auto& calls = record.trigger_function_call_data().calls();
  ASSERT_EQ(data->CallNames.Size(), static_cast<std::size_t>(calls.size()));
  for (int i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(data->CallNames[static_cast<std::size_t>(i)], calls.Get(i).name());
    EXPECT_EQ(data->CallReturnValues[static_cast<std::size_t>(i)], calls.Get(i).return_value());
  }
  // Must stay the last check, because it moves the data away.
  EXPECT_EQ(PlayedFrames(std::move(*data)), ExpectedFrames(record));
}

Wire Event(std::int64_t frame, const std::vector<std::string>& commands) {
  Wire event;
  // The frame goes out as a full 64-bit varint, so a test can give values that no 32-bit field
  // could hold, such as 2^32 + 3.
  event.Varint(1, static_cast<std::uint64_t>(frame));
  for (const auto& command : commands) event.Len(2, TextInput(command));
  return event;
}

Wire Snapshot(const std::vector<std::string>& records) {
  Wire snapshot;
  // Each unit record becomes a nested entity message whose data field is the base64 text, not the
  // raw bytes, just as the recorders store it.
  for (const auto& record : records) snapshot.Len(1, Wire().Len(1, EncodeBase64(record)));
  return snapshot;
}

TEST(ReplayStream, TheReaderReadsEveryWireFormAsProtobufParsesIt) {
  ReplayRecord canonical;
  *canonical.mutable_map_data() = Level();
  auto* events = canonical.add_inputs();
  for (int frame = 0; frame < 4; ++frame) {
    auto* event = events->add_events();
    event->set_frame(frame);
    // Frame 2 keeps its event but gets no command, so an empty event stands among filled ones.
    if (frame != 2) event->add_inputs()->mutable_text_command()->set_command("c" + std::to_string(frame));
  }
  auto* entry = canonical.add_check_points();
  entry->set_key("Before");
  entry->mutable_value()->add_frame_hashes(-1);
  entry->mutable_value()->add_frame_hashes(7);
  entry->mutable_value()->add_frame_snapshots()->add_entities()->set_data(EncodeBase64("unit"));
  // The second snapshot is empty, which keeps the number of snapshots equal to the two hashes
  // while covering one without units.
  entry->mutable_value()->add_frame_snapshots();
  canonical.mutable_context_data()->mutable_trigger_data()->add_keys("k");
  // A value with a zero byte and 0xff must pass unchanged: trigger values are plain bytes, whereas
  // a key that is not UTF-8 is refused in a case below.
  canonical.mutable_context_data()->mutable_trigger_data()->add_values(std::string("\0\xff", 2));
  auto* call = canonical.mutable_trigger_function_call_data()->add_calls();
  call->set_name("Random");
  call->set_return_value("4");
  canonical.mutable_trigger_function_call_data()->add_calls()->set_name("Now");

  // ~2 has all but one of its 64 bits set, the pattern of -3, and takes ten bytes as a varint. The
  // hashes are packed here, while other cases write them one by one; both forms have to be read.
  const Wire before = Wire().Len(1, "Before").Len(2, Wire().Len(1, Wire().Packed({9, ~std::uint64_t{2}})).Len(2, Snapshot({"a"})));
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The table holds no expected results, as protobuf's parse supplies them. In the event-order
  // case player 0 ends with nothing in frame 5 and "two again" in frame 2, yet six frames remain.
  // In the 64-bit case 2^32 + 3 keeps 3, so four frames are played.
  const std::vector<Case> cases = {
      {"as protobuf writes it", Serialized(canonical)},
      {"nothing", ""},
      {"fields last to first, the entry's value before its key",
       Wire()
           .Len(5, Wire().Len(1, Wire().Len(1, "Now")))
           .Len(4, Wire().Len(1, Wire().Len(2, "v").Len(1, "k")))
           .Len(3, Serialized(Level()))
           .Len(2, Wire().Len(2, Wire().Varint(1, 5).Len(2, Snapshot({"x", "y"}))).Len(1, "After"))
           .Len(1, Wire().Len(1, Event(3, {"late"})).Len(1, Event(1, {"early"})))
           .Str()},
      {"unknown fields everywhere",
       Wire()
           .Unknowns()
           .Len(1, Wire().Unknowns().Len(1, Event(2, {"a"}).Unknowns()).Unknowns())
           .Len(2, Wire().Unknowns().Len(1, "C").Len(2, Wire().Unknowns().Varint(1, 3).Len(2, Snapshot({"s"})).Unknowns()))
           .Len(3, Wire().Unknowns().Varint(11, 44).Len(3, "{}").Unknowns())
           .Len(4, Wire().Unknowns().Len(1, Wire().Unknowns().Len(1, "k").Len(2, "v")))
           .Len(5, Wire().Unknowns().Len(1, Wire().Len(1, "N").Unknowns()))
           .Unknowns()
           .Str()},
      {"known fields with another wire type are unknown ones",
       Wire().Varint(3, 1).Fixed32(1, 2).Varint(2, 3).Len(3, Wire().Varint(3, 4).Len(11, "x").Fixed64(6, 1)).Str()},
      {"messages and lists given twice merge, a map entry of a known name replaces",
       Wire()
           .Len(3, Wire().Varint(11, 1).Len(3, "{\"a\":1}").Len(15, "<ui/>"))
           .Len(3, Wire().Varint(16, 32).Len(15, "<ui2/>").Len(14, Wire().Len(1, "pkg").Len(2, "main")))
           .Len(2, before)
           .Len(2, Wire().Len(1, "Other").Len(2, Wire().Varint(1, 1)))
           .Len(2, Wire().Len(1, "Before").Len(2, Wire().Varint(1, 4)).Len(2, Wire().Varint(1, 5).Len(2, Snapshot({"b"}))))
           .Len(4, Wire().Len(1, Wire().Len(1, "k1").Len(2, "v1")))
           .Len(4, Wire().Len(1, Wire().Len(1, "k2")))
           .Len(5, Wire().Len(1, Wire().Len(1, "A")))
           .Len(5, Wire().Len(1, Wire().Len(1, "B").Len(2, "")))
           .Str()},
      {"events out of order, repeated and empty: the record's last event of a frame stands",
       Wire()
           .Len(1, Wire().Len(1, Event(5, {"five"})).Len(1, Event(2, {"two"})).Len(1, Event(5, {})).Len(1, Event(2, {"two again"})))
           .Len(1, Wire().Len(1, Event(0, {})).Len(1, Event(1, {"p1"})).Len(1, Event(1, {"p1 again", "and more"})))
           .Len(1, Wire())
           .Str()},
      {"a frame written as a 64-bit varint keeps its low 32 bits", Wire().Len(1, Wire().Len(1, Event((std::int64_t{1} << 32) + 3, {"x"}))).Str()},
      // Malformed: both refuse.
      {"cut inside a field", Serialized(canonical).substr(0, Serialized(canonical).size() - 3)},
      {"a nested length past its message", Wire().Len(2, Wire().Declared(1, 50).Bytes("abc")).Len(3, "").Str()},
      {"wire type 7", Wire().Bytes("\x0f").Str()},
      {"field number 0", Wire().Bytes(std::string("\x02\x00", 2)).Str()},
      {"a group closed by another field", Wire().Bytes("\x9b\x05\x9c\x06").Str()},
      {"an eleven-byte varint", Wire().Bytes(std::string("\x58") + std::string(10, '\xff') + "\x01").Str()},
      {"a checkpoint name that is not UTF-8", Wire().Len(2, Wire().Len(1, "\xff")).Str()},
      {"a trigger key that is not UTF-8", Wire().Len(4, Wire().Len(1, Wire().Len(1, "\xc3"))).Str()},
      {"waypoints that are not UTF-8", Wire().Len(3, Wire().Len(3, "\xed\xa0\x80")).Str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fatal failure in the helper ends just that call, so the remaining cases still run; the
    // trace names the one that failed.
    ExpectReadAsProtobufParses(c.bytes);
  }
}

// Reads `bytes` (an archive when it starts like one) and plays what was read, checking every
// checkpoint with a wrong hash so that recorded snapshots are read again: it must end in a
// replay, none, or a ReplayFileError.
int ReadAndPlay(const std::string& bytes) {
  // Returns 0 when there is no replay, 1 when one was read and played, and 2 for a
  // ReplayFileError. The caller uses the number as an index. Any other exception escapes and fails
  // the test, which is the point of the exercise.
  try {
    std::shared_ptr<const RecordSource> source;
    // A flip in the first two bytes of an archive makes it start differently, so it is then read
    // as a bare record.
    if (bytes.rfind("PK", 0) == 0) source = std::make_shared<ReplayArchive>(ReplayBytes::InMemory(bytes), "flipped", ReplayFileLimits{});
    else source = RecordSource::Bare(bytes, "flipped");
    std::optional<ReplayData> data = ReplayReader::Read(source);
    if (!data) return 0;
    std::vector<std::string> names;
    // The names are copied because the data is moved into the proxy on the next step, and they are
    // needed for each frame after that.
    for (const auto& checkPoint : data->CheckPoints) names.push_back(checkPoint.Name);
    ReplayInputProxy proxy(std::move(*data), "");
    FrameInput* frame = nullptr;
    // The cap keeps the test short: one flipped bit in a frame number can make a replay of a few
    // frames claim millions.
    for (int f = 0; f < 1000 && proxy.NextFrame(frame); ++f) {
      for (const auto& name : names) proxy.RecordCheckPoint(name, f ^ 0x55, {});
    }
    return 1;
  } catch (const ReplayFileError&) {
    return 2;
  }
}

TEST(ReplayStream, BitFlipsAndCutsAreReadOrRefusedCleanly) {
  Platform::ScopedDataFolder folder;
  std::string normal, checked;
  for (const bool checkPoints : {false, true}) {
    const CheckPointsOn on(checkPoints);
    Testing::SimulationFixture f;
    LocalInputProxy history(Level(), true);
    // Checkpoints put unit data into each tick, so two ticks are enough there, against twelve
    // without them.
    PlayShortGame(f, history, checkPoints ? 2 : 12);
    (checkPoints ? checked : normal) = history.CreateReplayRecord().SerializeAsString();
  }
  ReplayRecord parsed;
  ASSERT_TRUE(parsed.ParseFromString(normal));
  const std::string archive = ReplayFile(parsed).ToArchive();
  // Thousands of damaged inputs would each log their refusal; the sink keeps them out of the test
  // output.
  CapturingLogSink quiet;
  int outcomes[3] = {0, 0, 0};
  for (const std::string* bytes : std::initializer_list<const std::string*>{&normal, &checked, &archive}) {
    // Spreads about 2000 positions over each input: 10000 bytes give a step of 5, and anything
    // shorter than 4000 is tried at each byte. Four reads happen per position, three flips and one
    // cut.
    const std::size_t step = std::max<std::size_t>(1, bytes->size() / 2000);
    for (std::size_t at = 0; at < bytes->size(); at += step) {
      // The lowest bit makes a small change to a value or wire type, the highest one lengthens or
      // shortens a varint, and 0xff inverts the whole byte.
      for (const std::uint8_t flip : {0x01, 0x80, 0xff}) {
        std::string flipped = *bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ flip);
        ++outcomes[ReadAndPlay(flipped)];
      }
      ++outcomes[ReadAndPlay(bytes->substr(0, at))];
    }
  }
  // Some of each: read (a flip in a value), refused as not a record, refused over a bound.
  EXPECT_GT(outcomes[0], 0);
  EXPECT_GT(outcomes[1], 0);
  // Without these counts the test could pass while all inputs ended the same way, for example if
  // nothing got past the first check.
  EXPECT_GT(outcomes[2], 0);
}

// ---- Reading: bounds

TEST(ReplayStream, WhatPassesABoundIsRefusedBeforeItIsRead) {
  constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
  struct Case {
    const char* name;
    std::string bytes;
    // The reason is a fragment to be found in the message, not the whole text. Cases that name no
    // limits run with the default ones.
    std::string reason;
    ReplayFileLimits limits = {};
  };
  // Lowered limits let a handful of bytes pass a bound that would otherwise need a huge input.
  ReplayFileLimits fewEvents;
  fewEvents.MaxInputEvents = 3;
  ReplayFileLimits fewFrames;
  // The frame limit bounds the hashes of a checkpoint as well, since there is one per frame: five
  // hashes pass a limit of 4.
  fewFrames.MaxFrames = 4;
  ReplayFileLimits fewEntries;
  fewEntries.MaxLogEntries = 2;
  // Each of these holds exactly one item more than its bound: 17 players, 4 events against a limit
  // of 3, 17 names from c0 to c16, and 5 hashes.
  Wire players, events, names, hashes;
  for (int i = 0; i < 17; ++i) players.Len(1, "");
  for (int i = 0; i < 4; ++i) events.Len(1, Event(i, {}));
  for (int i = 0; i < 17; ++i) names.Len(2, Wire().Len(1, "c" + std::to_string(i)));
  for (int i = 0; i < 5; ++i) hashes.Varint(1, 1);
  // The declared sizes below lie far past the bytes given: nothing past a refused length is read.
  const std::vector<Case> cases = {
      {"17 players", players.Str(), "it holds more than 16 players."},
      {"an event of 2 MiB", Wire().Declared(1, 4 << 20).Declared(1, 2 << 20).Str(), "input event of 2097152 bytes; at most 1048576"},
      {"a fourth input event", Wire().Len(1, events).Str(), "more than 3 input events", fewEvents},
      {"frame 2^24", Wire().Len(1, Wire().Len(1, Event(1 << 24, {}))).Str(),
       "Replay record has frame number 16777216 (player 0); frame numbers run from 0 to 16777215."},
      {"a checkpoint name of 2 KiB", Wire().Declared(2, 5000).Declared(1, 2048).Str(), "checkpoint name of 2048 bytes; at most 1024"},
      {"a 17th checkpoint", names.Str(), "more than 16 checkpoints"},
      {"a fifth hash", Wire().Len(2, Wire().Len(1, "c").Len(2, hashes)).Str(), "checkpoint c holds more than 4 hashes", fewFrames},
      {"a snapshot of 2 GiB in an entry of 3 GiB", Wire().Declared(2, 3 * GiB).Declared(2, 3 * GiB - 10).Declared(2, 2 * GiB).Str(),
       "unit snapshot of 2147483648 bytes; at most 134217728"},
      {"a level of 2 GiB", Wire().Declared(3, 2 * GiB).Str(), "its level is more than 536870912 bytes"},
      {"level data of 300 MiB", Wire().Declared(3, 400 << 20).Declared(1, 300 << 20).Str(),
       "its level data is 314572800 bytes; at most 268435456 are read."},
      {"path-finding data of 100 MiB", Wire().Declared(3, 200 << 20).Declared(6, 100 << 20).Str(),
       "its level's path-finding data is 104857600 bytes; at most 67108864 are read."},
      {"waypoints of 300 MiB", Wire().Declared(3, 400 << 20).Declared(3, 300 << 20).Str(),
       "its level's waypoints is 314572800 bytes; at most 8388608 are read."},
      {"a third log entry", Wire().Len(4, Wire().Len(1, Wire().Len(1, "a").Len(2, "b").Len(1, "c"))).Str(), "pass 2 entries", fewEntries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)ReplayReader::Read(RecordSource::Bare(c.bytes, "bounded.replay"), c.limits);
      // Ending without an exception counts as accepted, even with an empty result. A reader that
      // took a too large length and tried to read it would run out of bytes and land here, so the
      // cases show that the length is refused first.
      ADD_FAILURE() << "accepted";
    } catch (const ReplayFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

// A stored (uncompressed) zip archive of one "record.bytes" entry made on the fly: the record
// is a prefix, `zeros` zero bytes and a suffix, so a record of gigabytes is never stored.
class SyntheticArchive final : public ReplayBytes {
 public:
  SyntheticArchive(std::string prefix, std::uint64_t zeros, std::string suffix)
      : m_prefix(std::move(prefix)), m_zeros(zeros), m_suffix(std::move(suffix)) {
    // The parameters have been moved from by now, so the sizes must come from the members.
    const std::uint64_t size = m_prefix.size() + m_zeros + m_suffix.size();
    EXPECT_LT(size, std::uint64_t{1} << 32);  // no zip64 fields needed
    std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(m_prefix.data()), m_prefix.size()));
    // One block of 1 MiB stands in for all the zeros: its checksum is computed once and then
    // combined as often as needed, which spares running over gigabytes.
    const std::vector<Bytef> block(1 << 20, 0);
    const auto blockCrc = static_cast<std::uint32_t>(crc32_z(0, block.data(), block.size()));
    std::uint64_t left = m_zeros;
    // crc32_combine64 joins the checksums of two adjacent pieces and needs the length of the
    // second. For 2362232012 zeros the loop runs 2252 times and leaves 838860 for the next step.
    // Prefix, zeros and suffix have to be combined in the order they stand in the record.
    for (; left >= block.size(); left -= block.size()) crc = static_cast<std::uint32_t>(crc32_combine64(crc, blockCrc, block.size()));
    crc = static_cast<std::uint32_t>(crc32_combine64(crc, static_cast<std::uint32_t>(crc32_z(0, block.data(), left)), left));
    crc = static_cast<std::uint32_t>(
        crc32_combine64(crc, static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(m_suffix.data()), m_suffix.size())),
                        m_suffix.size()));
    // A stored entry has equal compressed and plain sizes, so the same number is given twice. The
    // checksum must be right, or a reader that verifies the entry would refuse it.
    Testing::OneEntryZip zip = Testing::OneEntryZipFrame(0, crc, size, size);  // stored
    m_head = std::move(zip.head);
    m_tail = std::move(zip.tail);
  }

  std::uint64_t Size() const override { return m_head.size() + m_prefix.size() + m_zeros + m_suffix.size() + m_tail.size(); }
  // Any range can be asked for, in any order, as no position is kept between calls. A read past
  // the end returns what there is, down to 0.
  std::int64_t ReadAt(std::uint64_t offset, void* out, std::size_t size) override {
    auto* bytes = static_cast<char*>(out);
    std::size_t done = 0;
    std::uint64_t start = 0;
    using Part = std::pair<const std::string*, std::uint64_t>;  // text, or so many zeros
    // One pass over the parts serves a read that spans several. With a head of 40 bytes and a
    // prefix of 10, reading 20 from offset 35 takes 5 bytes of the head, 10 of the prefix and 5
    // zeros.
    for (const auto& [text, zeros] : {Part{&m_head, 0}, Part{&m_prefix, 0}, Part{nullptr, m_zeros}, Part{&m_suffix, 0}, Part{&m_tail, 0}}) {
      const std::uint64_t length = text ? text->size() : zeros;
      // The position moves on with what has been copied, so the next part is entered exactly at
      // its start.
      const std::uint64_t at = offset + done;
      if (done < size && at >= start && at < start + length) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, start + length - at));
        if (text) std::memcpy(bytes + done, text->data() + (at - start), n);
        else std::memset(bytes + done, 0, n);
        done += n;
      }
      // Advances for skipped and empty parts too, since it tracks where the next part begins in
      // the archive.
      start += length;
    }
    return static_cast<std::int64_t>(done);
  }

 private:
  std::string m_head, m_prefix;
  std::uint64_t m_zeros;
  std::string m_suffix, m_tail;
};

long PeakKilobytes() {
  // On Linux ru_maxrss is in kilobytes and is the highest use the process has ever had. It never
  // falls, so a test has to look at its growth between two calls.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(ReplayStream, ARecordPast2GBIsReadInSmallMemory) {
  // A checkpoint whose snapshots span 2.2 GB: three snapshots, 2.2 GB of an unknown field, the
  // fourth snapshot; then the level, the commands and the log after it.
  constexpr std::uint64_t Zeros = (std::uint64_t{22} << 30) / 10;
  const Wire lastSnapshot = Snapshot({"the fourth unit"});
  Wire value;
  value.Len(1, Wire().Packed({10, 11, 12, 13}));
  for (const char* unit : {"u0", "u1", "u2"}) value.Len(2, Snapshot({unit}));
  // Only the key and the length go in here. The zeros themselves come from the archive, right
  // after the prefix, so nothing may be added to this value afterwards; what follows them belongs
  // in valueTail.
  value.Declared(9, Zeros);
  Wire valueTail;
  valueTail.Len(2, lastSnapshot);
  // The enclosing lengths must count the zeros and the tail, although neither is in the value's
  // bytes yet.
  const std::uint64_t valueLength = value.Str().size() + Zeros + valueTail.Str().size();
  Wire entry;
  entry.Len(1, "After").Declared(2, valueLength);
  Wire prefix;
  // The checkpoint's declared length covers its name and value header plus the whole value. The
  // prefix ends just where the zeros begin.
  prefix.Declared(2, entry.Str().size() + valueLength).Bytes(entry.Str()).Bytes(value.Str());
  Wire suffix;
  // The suffix first completes the checkpoint value that the zeros interrupted; the fields after
  // it are back at the top level of the record.
  suffix.Bytes(valueTail.Str())
      .Len(3, Wire().Varint(11, 7).Varint(16, 32))
      .Len(1, Wire().Len(1, Event(0, {"a"})).Len(1, Event(5, {"b"})))
      .Len(4, Wire().Len(1, Wire().Len(1, "k").Len(2, "v")));

  // Taken before the archive is made, so memory that earlier tests used does not count against
  // this one.
  const long before = PeakKilobytes();
  auto archive = std::make_shared<ReplayArchive>(std::make_unique<SyntheticArchive>(prefix.Str(), Zeros, suffix.Str()), "big.replay",
                                                 ReplayFileLimits{});
  std::optional<ReplayData> data = ReplayReader::Read(archive);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->Level.random_seed(), 7);
  EXPECT_EQ(data->Level.frame_rate(), 32);
  EXPECT_EQ(data->Players, 1);
  // The last event belongs to frame 5 and frames count from 0, hence six, though only two of them
  // hold commands.
  EXPECT_EQ(data->Frames, 6);
  ASSERT_EQ(data->CheckPoints.size(), 1u);
  EXPECT_EQ(data->CheckPoints[0].Hashes, (std::vector<std::int32_t>{10, 11, 12, 13}));
  ASSERT_EQ(data->CheckPoints[0].SnapshotOffsets.size(), 4u);
  // The fourth snapshot lies behind the 2.2 GB field, so its offset does not fit a signed 32-bit
  // number. Narrowing offsets anywhere on the way would fail here.
  EXPECT_GT(data->CheckPoints[0].SnapshotOffsets[3], std::uint64_t{1} << 31);
  // Going back to a snapshot after the whole record has been read must work from its offset alone,
  // and the memory check below covers this second read too.
  const auto shot = data->ReadSnapshot(data->CheckPoints[0], 3);
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->entities_size(), 1);
  EXPECT_EQ(shot->entities(0).data(), EncodeBase64("the fourth unit"));
  EXPECT_EQ(data->TriggerKeys.Size(), 1u);
  EXPECT_EQ(PlayedFrames(std::move(*data)), (Frames{{{0, {"a"}}}, {}, {}, {}, {}, {{0, {"b"}}}}));
  // Neither the skipped field nor the record was held: far less than the 2.2 GB read.
  EXPECT_LT(PeakKilobytes() - before, 256 * 1024);

  // The record bound holds whatever the archive declares.
  ReplayFileLimits small;
  // One GiB is less than the record's size, so the same content as above now has to be refused.
  small.MaxRecordBytes = std::uint64_t{1} << 30;
  // A new archive is needed because the limits are given when it is opened; the reader gets the
  // same ones.
  auto bounded = std::make_shared<ReplayArchive>(std::make_unique<SyntheticArchive>(prefix.Str(), Zeros, suffix.Str()), "big.replay", small);
  try {
    (void)ReplayReader::Read(bounded, small);
    ADD_FAILURE() << "accepted";
  } catch (const ReplayFileError& error) {
    EXPECT_NE(std::string(error.what()).find("its record is larger than 1073741824 bytes"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace VORN::Engine::Simulation
