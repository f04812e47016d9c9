/*
 * Plays a recorded game back as the simulation's input and checks that the simulation still
 * behaves as recorded. NextFrame hands out the commands of one frame after another, and its frame
 * counter also tells the checkpoint comparison which recorded hash to use. Trigger data and
 * trigger calls are matched against the logs strictly in order, each log with its own index.
 * Checkpoints can also be dumped as text, on the calling thread or through DumpWorkers, and the
 * first hash that differs leads to a report by unit and ends further comparison.
 */
#include "Engine/Simulation/Replay/ReplayInputProxy.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <fstream>
#include <span>
#include <system_error>
#include <thread>

#include "Engine/Data/Loading/PublishedMedia.h"
#include "Engine/Simulation/Actions/SimulationErrors.h"
#include "Engine/Simulation/Flow/CheckPointRecord.h"
#include "platform/log/Log.h"
#include "platform/threads/Task.h"
#include "platform/threads/ThreadPool.h"

namespace VORN::Engine::Simulation {

namespace {

std::string Hex8(std::int32_t value) {
  char text[16];
  // The cast prints negative hashes in two's complement: -1 becomes FFFFFFFF.
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

using Snapshot = std::map<std::int32_t, std::vector<std::uint8_t>>;

// Writes the records of `entries` (ids ascending), `record(entry)` giving each one's bytes; the
// error text when the file cannot be written, empty when it is.
template <class Entries, class Record>
std::string WriteDump(const std::filesystem::path& path, const Entries& entries, Record record, const SnapshotFormat& format) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& entry : entries) out << format.FormatDetail(record(entry));
  // Closed before the test, because buffered bytes may fail to reach the disk only at this flush.
  // A file that did not open fails the same test.
  out.close();
  if (!out) return "Cannot write the snapshot dump " + path.generic_string();
  return {};
}

}  // namespace

// The dumps being written on worker threads, in the order they were handed over.
class ReplayInputProxy::DumpWorkers {
 public:
  // At most two dumps per thread are kept pending, which bounds the memory that packed snapshots
  // take when the game runs faster than the disk.
  explicit DumpWorkers(unsigned threads) : m_pool(threads), m_maxWaiting(2 * static_cast<std::size_t>(threads)) {}
  // The pool finishes what is queued and joins its threads.
  ~DumpWorkers() { WaitFor(m_pending.size()); }

  // Hands over the dump of `snapshot`. Only the bytes that can be other than zero are copied here,
  // on the game's thread, all into one buffer (within `nonZero`'s ranges when given, else whole
  // records); the worker lays each record out again, zeros around them, before formatting it.
  void Add(std::filesystem::path path, const Snapshot& snapshot, std::shared_ptr<const SnapshotFormat> format,
           const InputProxy::NonZeroRanges* nonZero) {
    // Finished dumps stay in m_pending until WaitFor takes them. With 4 threads the limit is 8, so
    // the ninth Add first waits for the oldest dump and logs its error, if it has one.
    if (m_pending.size() >= m_maxWaiting) WaitFor(1);
    PackedSnapshot packed;
    packed.Records.reserve(snapshot.size());
    packed.Bytes.reserve(m_lastPackedBytes);  // snapshots of successive frames are alike in size
    for (const auto& [index, record] : snapshot) {
      const auto size = static_cast<std::uint32_t>(record.size());
      // FirstRange is where this record's ranges begin in the list shared by the whole snapshot;
      // RangeCount grows below as ranges are accepted.
      PackedRecord& out = packed.Records.emplace_back(PackedRecord{size, packed.Ranges.size(), 0});
      m_ranges.clear();
      // The callback runs here, on the calling thread, and is not kept for the worker, so it need
      // not outlive this call.
      if (nonZero) (*nonZero)(index, m_ranges);
      else m_ranges.emplace_back(0u, size);
      for (auto [first, last] : m_ranges) {
        // Ranges are half open and cut to the record's size. For a record of 10 bytes, the ranges
        // 2 to 4 and 8 to 12 are stored as offset 2, length 2 and offset 8, length 2, with 4 bytes
        // copied. A range that is empty or starts past the end is dropped and not counted.
        last = std::min(last, size);
        if (first >= last) continue;
        packed.Ranges.push_back({first, last - first});
        packed.Bytes.insert(packed.Bytes.end(), record.begin() + first, record.begin() + last);
        ++out.RangeCount;
      }
    }
    m_lastPackedBytes = packed.Bytes.size();
    // The task owns the path, the packed bytes and a share of the format, so the game may change
    // or free its snapshot as soon as Add returns.
    m_pending.push_back(Platform::Task<std::string>::Run(
        [path = std::move(path), packed = std::move(packed), format = std::move(format)]() -> std::string {
          try {
            // The unpacker refers to the task's own packed snapshot, which stays alive for the
            // whole write.
            return WriteDump(path, packed.Records, Unpacker{packed, {}, 0}, *format);
          } catch (const std::exception& error) {
            return "Cannot write the snapshot dump " + path.generic_string() + ": " + error.what();
          }
        },
        m_pool));
  }

  // Waits for the first `count` dumps handed over, logging their errors in order.
  void WaitFor(std::size_t count) {
    // Takes results in the order of handing over, even if a later dump finishes sooner, and blocks
    // on one that is still running. A count above the number pending just empties the queue.
    for (; count > 0 && !m_pending.empty(); --count) {
      std::string error;
      try {
        error = m_pending.front().Result();
      } catch (const std::exception& failure) {
        // Covers a failure of the task itself; errors while writing already come back as text.
        error = std::string("A snapshot dump failed: ") + failure.what();
      }
      m_pending.pop_front();
      if (!error.empty()) Platform::Log::Error(error);
    }
  }
  void WaitForAll() { WaitFor(m_pending.size()); }

 private:
  // A snapshot's records in order: each one's size and its ranges that can hold bytes other
  // than zero, the bytes of all the ranges back to back.
  struct PackedRecord {
    std::uint32_t Size;
    std::size_t FirstRange;
    std::uint32_t RangeCount;
  };
  struct PackedRange {
    std::uint32_t Offset;
    std::uint32_t Length;
  };
  struct PackedSnapshot {
    std::vector<PackedRecord> Records;
    std::vector<PackedRange> Ranges;
    std::vector<std::uint8_t> Bytes;
  };
  // Lays the records of a packed snapshot out again, one after the other, in a reused buffer.
  struct Unpacker {
    // Byte positions are not stored per record: NextByte runs on from one record to the next. The
    // records must therefore be unpacked once each and in their packed order, as WriteDump does.
    const PackedSnapshot& Packed;
    std::vector<std::uint8_t> Record;
    std::size_t NextByte;
    // The result refers to the reused buffer and is overwritten by the next call, so it must be
    // formatted before then.
    const std::vector<std::uint8_t>& operator()(const PackedRecord& record) {
      // Zeroes the whole buffer, so that nothing of the previous record shows between the ranges.
      Record.assign(record.Size, 0);
      for (std::uint32_t r = 0; r < record.RangeCount; ++r) {
        const PackedRange& range = Packed.Ranges[record.FirstRange + r];
        std::copy_n(Packed.Bytes.begin() + static_cast<std::ptrdiff_t>(NextByte), range.Length, Record.begin() + range.Offset);
        NextByte += range.Length;
      }
      return Record;
    }
  };

  Platform::ThreadPool m_pool;
  std::size_t m_maxWaiting;
  std::deque<Platform::Task<std::string>> m_pending;
  InputProxy::ByteRanges m_ranges;  // of one record, reused
  std::size_t m_lastPackedBytes = 0;
};

// ---- SnapshotFormat

std::int32_t SnapshotFormat::RotateXorHash(const Bytes& record) noexcept { return CheckPoints::RecordHash(std::as_bytes(std::span(record))); }

// The id is the first four bytes, lowest byte first: 01 02 00 00 gives 513. A shorter record gives
// -1, and so do four bytes of FF.
std::int32_t SnapshotFormat::IdOf(const Bytes& record) const {
  if (record.size() < 4) return -1;
  const std::uint32_t bits = std::uint32_t{record[0]} | (std::uint32_t{record[1]} << 8) | (std::uint32_t{record[2]} << 16) |
                             (std::uint32_t{record[3]} << 24);
  return static_cast<std::int32_t>(bits);
}

std::int32_t SnapshotFormat::Hash(const Bytes& record) const { return RotateXorHash(record); }

std::optional<std::string> SnapshotFormat::Diff(const Bytes& recorded, const Bytes& current) const {
  if (recorded == current) return std::nullopt;
  // Stops at the end of the shorter record, so when one is a prefix of the other the position
  // given is the shorter length: 1 2 3 against 1 2 reports byte 2.
  const auto [a, b] = std::mismatch(recorded.begin(), recorded.end(), current.begin(), current.end());
  return "Difference in record byte " + std::to_string(a - recorded.begin());
}

std::string SnapshotFormat::Format(const Bytes& record) const { return std::to_string(IdOf(record)); }

std::string SnapshotFormat::FormatDetail(const Bytes& record) const {
  return "# = " + Hex8(Hash(record)) + "\nId = " + std::to_string(IdOf(record)) + "\n";
}

// ---- ReplayInputProxy

namespace {

// Serialises the record and reads it back, so that a record in memory passes through the same
// ReplayReader as one from an archive and yields the same ReplayData. Here a record that does not
// read back is an error, not an empty result.
ReplayData ReadRecord(const ReplayRecord& record) {
  std::string bytes;
  if (!record.SerializeToString(&bytes)) throw ReplayFileError("Replay record cannot be serialised.");
  std::optional<ReplayData> data = ReplayReader::Read(RecordSource::Bare(std::move(bytes), "in memory"));
  if (!data) throw ReplayFileError("Replay record in memory does not read back.");
  return std::move(*data);
}

}  // namespace

ReplayInputProxy::ReplayInputProxy(const ReplayFile& replayFile, std::filesystem::path dumpFolder,
                                   std::shared_ptr<const SnapshotFormat> format)
    : ReplayInputProxy(ReadRecord(replayFile.Record), std::move(dumpFolder), std::move(format)) {}

ReplayInputProxy::ReplayInputProxy(ReplayData replay, std::filesystem::path dumpFolder, std::shared_ptr<const SnapshotFormat> format)
    : m_replay(std::move(replay)),
      m_dumpFolder(std::move(dumpFolder)),
      m_format(format ? std::move(format) : std::make_shared<SnapshotFormat>()) {
  // A recorded rate of 0 leaves m_targetFrameRate at its initial value.
  if (m_replay.Level.frame_rate() != 0) m_targetFrameRate = m_replay.Level.frame_rate();
  // The folder is made only when there are checkpoints to dump. Failing to make it is logged and
  // does not stop the replay.
  if (!m_replay.CheckPoints.empty() && !m_dumpFolder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(m_dumpFolder, ec);
    if (ec) Platform::Log::Error("Cannot create the folder " + m_dumpFolder.generic_string() + ": " + ec.message());
  }
  if (m_replay.HasTriggerData) {
    // Keys and values are paired by index, so unequal counts make the log unusable.
    // NextTriggerData then treats it as empty, and the first request for trigger data sets the
    // desync flag.
    m_triggerDataUsable = m_replay.TriggerKeys.Size() == m_replay.TriggerValues.Size();
    if (!m_triggerDataUsable) Platform::Log::Error("Replay file contains corrupted trigger data.");
  }
}

// Defined here, where DumpWorkers is a complete type, as destroying the pointer to it requires.
// Dumps still pending are finished first.
ReplayInputProxy::~ReplayInputProxy() = default;

// With 0 threads, later dumps are written directly on the thread that records the checkpoint.
void ReplayInputProxy::SetDumpWorkers(unsigned threads) {
  m_dumpWorkers.reset();  // what the earlier workers have is written first
  if (threads > 0) m_dumpWorkers = std::make_unique<DumpWorkers>(threads);
}

void ReplayInputProxy::WaitForDumps() {
  if (m_dumpWorkers) m_dumpWorkers->WaitForAll();
}

// Gives the input of the next frame, or null and false after the last one. The pointer is to
// m_frame, which the next successful call overwrites, so the caller must be done with it by then.
bool ReplayInputProxy::NextFrame(FrameInput*& frameInput) {
  if (m_currentFrame >= m_replay.Frames) {
    frameInput = nullptr;
    return false;
  }
  // The frame's commands, parsed from the wire form they were kept in.
  m_frame = FrameInput{};
  m_frame.Ready = true;
  const auto& events = m_replay.Events;
  // One cursor walks the events, which must be in ascending frame order. With events on frames 0,
  // 0 and 2, frame 0 takes two, frame 1 none and frame 2 one; an event with a frame already passed
  // would hold the cursor there.
  for (; m_nextEvent < events.size() && events[m_nextEvent].Frame == m_currentFrame; ++m_nextEvent) {
    const ReplayData::Event& event = events[m_nextEvent];
    m_parsed.Clear();
    m_parsed.ParseFromArray(m_replay.Commands.data() + event.Offset, static_cast<int>(event.Size));
    auto& list = m_frame.InputsOf(event.Player);
    // The commands are moved out of m_parsed, which is cleared before it is used again.
    list.assign(std::make_move_iterator(m_parsed.mutable_inputs()->begin()), std::make_move_iterator(m_parsed.mutable_inputs()->end()));
  }
  frameInput = &m_frame;
  // From here until the next call the counter is one ahead of the frame being simulated, which is
  // why CompareCheckPoint subtracts one.
  ++m_currentFrame;
  return true;
}

// Matches one request against the next logged key and gives its value. The index advances only on
// a match. The first mismatch or overrun is logged and sets m_triggerDataDesync, after which
// requests fail without another message, since the log no longer lines up with the calls.
bool ReplayInputProxy::NextTriggerData(const std::string& key, std::string_view& value) {
  value = {};
  if (m_triggerDataDesync) return false;
  const std::size_t count = m_triggerDataUsable ? m_replay.TriggerKeys.Size() : 0;
  if (static_cast<std::size_t>(m_triggerDataIndex) >= count) {
    Platform::Log::Error("Deterministic issue: some trigger APIs are called more times than expected.");
    m_triggerDataDesync = true;
    return false;
  }
  const std::string_view expected = m_replay.TriggerKeys[static_cast<std::size_t>(m_triggerDataIndex)];
  if (key != expected) {
    Platform::Log::Error("Deterministic issue: unexpected trigger API call with key " + key + " (expected " + std::string(expected) +
                         ").");
    m_triggerDataDesync = true;
    return false;
  }
  value = m_replay.TriggerValues[static_cast<std::size_t>(m_triggerDataIndex)];
  ++m_triggerDataIndex;
  return true;
}

// A failed request leaves the value empty, not with its earlier content.
bool ReplayInputProxy::DequeueTriggerData(const std::string& key, std::vector<std::uint8_t>& value) {
  std::string_view recorded;
  if (!NextTriggerData(key, recorded)) {
    value.clear();
    return false;
  }
  value.assign(recorded.begin(), recorded.end());
  return true;
}

bool ReplayInputProxy::DequeueTriggerData(const std::string& key, std::string& value) {
  std::string_view recorded;
  if (!NextTriggerData(key, recorded)) {
    value.clear();
    return false;
  }
  value = recorded;
  return true;
}

// Unlike trigger data, a call that departs from the log throws SimulationError. Names and return
// values share one index, and the name, the value and the order must all agree.
void ReplayInputProxy::RecordOrCheckTriggerFunctionCall(const std::string& name, const std::string* returnValue) {
  if (static_cast<std::size_t>(m_triggerCallIndex) >= m_replay.CallNames.Size()) {
    throw SimulationError("Deterministic issue: trigger API " + name + " is called but it's not expected.");
  }
  const auto index = static_cast<std::size_t>(m_triggerCallIndex++);
  const std::string_view recordedName = m_replay.CallNames[index];
  const std::string_view recordedValue = m_replay.CallReturnValues[index];
  // A null return value compares as empty text, so it matches a recorded empty value.
  const std::string given = returnValue ? *returnValue : std::string();
  if (recordedName == name && recordedValue == given) return;
  throw SimulationError("Deterministic issue: trigger API " + name + " is called with return value " + given + " but expected is " +
                        std::string(recordedName) + " with return value " + std::string(recordedValue) + ".");
}

void ReplayInputProxy::RecordCheckPoint(const std::string& name, std::int32_t value, const Snapshot& snapshot) {
  CompareCheckPoint(name, value, snapshot, nullptr);
}

void ReplayInputProxy::RecordSparseCheckPoint(const std::string& name, std::int32_t value, const Snapshot& snapshot,
                                              const NonZeroRanges& nonZero) {
  CompareCheckPoint(name, value, snapshot, &nonZero);
}

// Compares one checkpoint hash with the recorded one. On the first difference it reads the
// recorded snapshot of that frame and reports which units are new, changed or gone.
void ReplayInputProxy::CompareCheckPoint(const std::string& name, std::int32_t value, const Snapshot& snapshot,
                                         const NonZeroRanges* nonZero) {
  // Once the game has diverged, later differences would mostly follow from the first, so nothing
  // more is compared or dumped.
  if (m_checkPointDesync) return;
  // A name the record lacks is never compared.
  const auto found = std::find_if(m_replay.CheckPoints.begin(), m_replay.CheckPoints.end(),
                                  [&](const ReplayData::CheckPoint& c) { return c.Name == name; });
  if (found == m_replay.CheckPoints.end()) return;
  const ReplayData::CheckPoint& data = *found;
  const std::int32_t frame = m_currentFrame - 1;
  // Before the first NextFrame the frame is -1 and there is nothing to compare. During frame 5
  // m_currentFrame is 6, so at least 6 hashes are needed for index 5 to exist.
  if (frame < 0 || data.Hashes.size() < static_cast<std::size_t>(m_currentFrame)) return;

  const std::string stem = std::to_string(frame) + "-" + name;
  // The dump comes before the comparison, so matching frames are dumped too. Checkpoint "units" on
  // frame 5 would go to "5-units.txt".
  if (!m_dumpFolder.empty()) {
    if (m_dumpWorkers) m_dumpWorkers->Add(m_dumpFolder / (stem + ".txt"), snapshot, m_format, nonZero);
    else DumpSnapshot(m_dumpFolder / (stem + ".txt"), snapshot, *m_format);
  }
  ++m_comparedCheckPoints;
  const std::int32_t expected = data.Hashes[static_cast<std::size_t>(frame)];
  if (value == expected) return;

  // Every dump up to this one is written before the mismatch is reported.
  WaitForDumps();
  m_checkPointDesync = true;
  m_firstMismatch = Mismatch{frame, name, value, expected};
  // The recorded records of that frame, by id (a later entry replaces an earlier one).
  Snapshot recorded;
  // When no snapshot can be had for the frame, the recorded map stays empty and the report lists
  // the current units as new.
  if (const std::optional<ReplayData::FrameSnapshot> shot = m_replay.ReadSnapshot(data, frame)) {
    for (const auto& entity : shot->entities()) {
      std::optional<std::string> bytes = QVBridge::DecodeBase64(entity.data());
      if (!bytes) {
        Platform::Log::Error("Replay file has a unit snapshot of frame " + std::to_string(frame) + " that is not base64.");
        continue;
      }
      std::vector<std::uint8_t> record(bytes->begin(), bytes->end());
      // std::move is only a cast here: the id is read before the assignment takes the bytes.
      recorded[m_format->IdOf(record)] = std::move(record);
    }
  }
  if (!m_dumpFolder.empty()) DumpSnapshot(m_dumpFolder / (stem + "-old.txt"), recorded, *m_format);

  std::string report;
  std::int32_t c = 0;
  for (const auto& [id, record] : snapshot) {
    // Combining with XOR makes the total independent of the order of the units: 5 and 3 give 6
    // either way round. The same is done for the recorded units in r, so the two totals can be
    // compared.
    c ^= m_format->Hash(record);
    const auto old = recorded.find(id);
    if (old == recorded.end()) {
      report += m_format->Format(record) + " is new\n";
    } else if (std::optional<std::string> diff = m_format->Diff(old->second, record)) {
      report += m_format->Format(record) + " differs from " + m_format->Format(old->second) + " on " + *diff + "\n";
    }
  }
  std::int32_t r = 0;
  for (const auto& [id, record] : recorded) {
    r ^= m_format->Hash(record);
    if (!snapshot.contains(id)) report += m_format->Format(record) + " is gone\n";
  }
  // The units agree one by one although the checkpoint values differ, so there is no unit to name
  // and a warning gives the hashes instead. The desync flag and m_firstMismatch stay set.
  if (c == r && report.empty()) {
    Platform::Log::Warning("Snapshot inconsistent hashes:  " + std::to_string(expected) + " in snapshot, " + std::to_string(c) +
                           " is new calculated, " + std::to_string(c) + " and " + std::to_string(value) + " is current");
    return;
  }
  Platform::Log::Error(report);
  Platform::Log::Error("CheckPoint " + name + " failed on frame " + std::to_string(frame) + ": " + std::to_string(value) +
                       " (actual) != " + std::to_string(expected) + " (expected). " + std::to_string(r) + " vs. " +
                       std::to_string(c));
}

// Writes on the calling thread; a failure is logged and the replay goes on.
void ReplayInputProxy::DumpSnapshot(const std::filesystem::path& path, const Snapshot& snapshot, const SnapshotFormat& format) {
  // std::map: ids ascending
  const std::string error = WriteDump(path, snapshot, [](const Snapshot::value_type& entry) -> const auto& { return entry.second; }, format);
  if (!error.empty()) Platform::Log::Error(error);
}

// A replay has nothing left to do at its end; the co_return makes this a coroutine that completes
// without waiting.
Platform::Routine ReplayInputProxy::Finish() { co_return; }

}  // namespace VORN::Engine::Simulation
