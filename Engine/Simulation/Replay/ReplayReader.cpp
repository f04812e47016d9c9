/*
 * Parses a recorded game from its protobuf wire form into the compact ReplayData in one forward
 * pass, without building the whole record as a message. ReplayReader::ReadFile wraps the file in
 * an archive, and Read opens a stream on it and runs RecordParser, which pulls tags, lengths and
 * bytes through WireReader. Commands are stored again as bytes, hashes and logs are kept, and
 * snapshots leave behind just their offset and size. ReplayData::ReadSnapshot later opens a fresh
 * stream from the kept Source and goes to such an offset. Broken wire form ends as an empty
 * result, while a passed limit or a stream error ends as ReplayFileError.
 */
#include "Engine/Simulation/Replay/ReplayReader.h"

#include <google/protobuf/io/coded_stream.h>

#include <algorithm>
#include <climits>
#include <limits>

#include "Engine/Data/Loading/LoaderSteps.h"
#include "Engine/Data/Loading/LoadingCodecs.h"
#include "Engine/Simulation/Replay/WireFormat.h"
#include "platform/log/Log.h"
#include "platform/pathfinding/PathfindingData.h"
#include "proto/support/Utf8.h"

namespace VORN::Engine::Simulation {

namespace {

using Wire::WireType;
using InputDataEvent = ::vorn::engine::proto::InputDataEvent;
using TriggerFunctionCall = ::vorn::engine::proto::ReplayRecord_TriggerFunctionCallData_TriggerFunctionCall;

// Bytes that do not follow the wire form (or cut short): the record is not a replay record.
struct Malformed {};

// Protobuf's own nesting limit, for groups of unknown fields.
constexpr int MaxGroupDepth = 100;

// Reads the wire form from a record stream, tracking its position past 2 GB (64 bits).
class WireReader {
 public:
  explicit WireReader(RecordStream& in) : m_in(in) {}

  // ByteCount includes the whole chunk last handed over, so the unread part is taken off: after a
  // first chunk of 8192 bytes with 8000 unread, the position is 192.
  std::uint64_t Position() const { return static_cast<std::uint64_t>(m_in.ByteCount()) - m_size; }
  bool AtEnd() { return !Refill(); }

  // Joins seven bits per byte, lowest first, until a byte without the high bit. Bytes AC 02 give
  // 0x2C + (2 << 7) = 44 + 256 = 300. The shift runs from 0 to 63, which is ten bytes, and the end
  // of the stream inside a number is malformed.
  std::uint64_t Varint() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 70; shift += 7) {
      if (!Refill()) throw Malformed{};
      const std::uint8_t byte = *m_data++;
      --m_size;
      value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if (byte < 0x80) return value;
    }
    throw Malformed{};  // more than ten bytes
  }

  // Uses up the buffered bytes first and lets the stream pass over the rest, so skipped data is
  // not copied. The stream's Skip takes an int, hence the parts of at most INT_MAX. It is reached
  // with m_size at 0, which keeps Position right.
  void Skip(std::uint64_t count) {
    const std::uint64_t here = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(m_size));
    m_data += here;
    m_size -= static_cast<int>(here);
    count -= here;
    while (count > 0) {
      const int part = static_cast<int>(std::min<std::uint64_t>(count, INT_MAX));
      if (!m_in.Skip(part)) throw Malformed{};
      count -= static_cast<std::uint64_t>(part);
    }
  }

  // Replaces `out` with the next `count` bytes.
  void Read(std::uint64_t count, std::string& out) {
    out.clear();
    if (count > out.max_size()) throw Malformed{};
    // The full size is reserved before a byte has arrived, so callers must hold `count` to a bound
    // first, as LevelText, LogEntry and the checkpoint name check do.
    out.reserve(static_cast<std::size_t>(count));
    while (count > 0) {
      if (!Refill()) throw Malformed{};
      const int n = static_cast<int>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(m_size)));
      out.append(reinterpret_cast<const char*>(m_data), static_cast<std::size_t>(n));
      m_data += n;
      m_size -= n;
      count -= static_cast<std::uint64_t>(n);
    }
  }

  // Merges the next `count` bytes (less than 2 GB) into `message`, as protobuf parses them.
  void Merge(std::uint64_t count, google::protobuf::MessageLite& message) {
    // PushLimit takes an int, so a longer field cannot be given to protobuf's parser.
    if (count >= static_cast<std::uint64_t>(INT_MAX)) throw Malformed{};
    // The coded stream reads from m_in directly and knows nothing of m_data, so the unread bytes
    // go back first; otherwise parsing would start past the field's beginning. BackUp is allowed
    // here because a nonzero m_size means that Next was the last call on the stream.
    if (m_size > 0) m_in.BackUp(m_size);
    m_size = 0;
    bool whole = false;
    {
      google::protobuf::io::CodedInputStream coded(&m_in);
      const auto limit = coded.PushLimit(static_cast<int>(count));
      // The parser may stop early without failing, for instance at a stray end-group tag, so the
      // field counts as read only if no byte is left before the limit.
      whole = message.MergePartialFromCodedStream(&coded) && coded.BytesUntilLimit() == 0;
      coded.PopLimit(limit);
    }  // gives back what it read past the field
    if (!whole) throw Malformed{};
  }

  // Passes over a field whose tag was read, of any wire type.
  void SkipField(std::uint32_t tag, int depth = 0) {
    switch (static_cast<WireType>(tag & 7)) {
      case WireType::Varint: Varint(); return;
      case WireType::Fixed64: Skip(8); return;
      case WireType::LengthDelimited: Skip(Varint()); return;
      case WireType::Fixed32: Skip(4); return;
      // A group has no length, so its fields are passed over one by one until the end tag with the
      // same field number. Groups inside it recurse, and the depth bound keeps a deeply nested
      // record from using up the stack. An end tag without a start falls to the default case.
      case WireType::StartGroup: {
        if (depth >= MaxGroupDepth) throw Malformed{};
        for (;;) {
          const std::uint32_t inner = Tag();
          if ((inner & 7) == static_cast<std::uint32_t>(WireType::EndGroup)) {
            if ((inner >> 3) != (tag >> 3)) throw Malformed{};
            return;
          }
          SkipField(inner, depth + 1);
        }
      }
      default: throw Malformed{};
    }
  }

  // A tag holds the field number above its three lowest bits and the wire type in them: 18 is
  // field 2, length-delimited (2 * 8 + 2). Field number 0 does not exist in the wire form.
  std::uint32_t Tag() {
    const std::uint64_t tag = Varint();
    if (tag > std::numeric_limits<std::uint32_t>::max() || (tag >> 3) == 0) throw Malformed{};
    return static_cast<std::uint32_t>(tag);
  }

 private:
  // Makes at least one byte available at m_data. The loop is needed because Next may succeed with
  // an empty chunk. False means the end of the stream or a read error alike; ReplayReader::Read
  // tells them apart by the stream's Error.
  bool Refill() {
    while (m_size == 0) {
      const void* data = nullptr;
      if (!m_in.Next(&data, &m_size)) {
        m_size = 0;
        return false;
      }
      m_data = static_cast<const std::uint8_t*>(data);
    }
    return true;
  }

  RecordStream& m_in;
  const std::uint8_t* m_data = nullptr;
  int m_size = 0;  // bytes left at m_data
};

// A string field must hold UTF-8, as protobuf's parser requires of proto3 strings.
void CheckUtf8(const std::string& text) {
  if (!Proto::Detail::IsWellFormedUtf8(text)) throw Malformed{};
}

constexpr bool IsLength(std::uint32_t tag) { return (tag & 7) == static_cast<std::uint32_t>(WireType::LengthDelimited); }
constexpr bool IsVarint(std::uint32_t tag) { return (tag & 7) == static_cast<std::uint32_t>(WireType::Varint); }

// Holds the limits, output and name by reference, so they must outlive it. The counters run over
// the whole record and are not reset, so one parser serves one call of Record.
class RecordParser {
 public:
  RecordParser(RecordStream& stream, const ReplayFileLimits& limits, ReplayData& out, const std::string& name)
      : m_in(stream), m_limits(limits), m_out(out), m_name(name) {}

  void Record() {
    while (!m_in.AtEnd()) {
      const std::uint32_t tag = m_in.Tag();
      const std::uint32_t field = tag >> 3;
      // Fields of other numbers or wire types are passed over, as protobuf does with unknown
      // fields. The five known ones may come in any order and repeatedly; each further field 1,
      // for example, is one more player.
      if (!IsLength(tag) || field < 1 || field > 5) {
        m_in.SkipField(tag);
        continue;
      }
      const std::uint64_t length = m_in.Varint();
      const std::uint64_t end = m_in.Position() + length;
      switch (field) {
        case 1: PlayerInput(end); break;
        case 2: CheckPointEntry(end); break;
        case 3: MapData(length); break;
        case 4: ContextData(end); break;
        case 5: CallData(end); break;
      }
      // The nested loops stop at or past `end`, so a value running over the border shows up here:
      // if the field ends at 500 and its last varint at 502, the record is malformed.
      if (m_in.Position() != end) throw Malformed{};
    }
    Finish();
  }

 private:
  // For records that pass a limit. Unlike Malformed, which Read turns into an empty result, this
  // error reaches the caller of the reader.
  [[noreturn]] void Refuse(const std::string& reason) const {
    throw ReplayFileError("Replay file " + m_name + ": " + reason);
  }
  // The length of a nested field, which must end within its message.
  std::uint64_t Length(std::uint64_t end) {
    const std::uint64_t length = m_in.Varint();
    if (length > end - m_in.Position()) throw Malformed{};
    return length;
  }

  void PlayerInput(std::uint64_t end) {
    // Players are numbered by the order of their fields in the record, and one without any events
    // still counts.
    if (m_out.Players == m_limits.MaxPlayers) Refuse("it holds more than " + std::to_string(m_limits.MaxPlayers) + " players.");
    const std::int32_t player = m_out.Players++;
    // The highest frame of this player's kept events: an event at or below it may replace a kept
    // one, so it is kept even without commands.
    std::int32_t lastKeptFrame = -1;
    while (m_in.Position() < end) {
      const std::uint32_t tag = m_in.Tag();
      if (tag != Wire::Tag(1, WireType::LengthDelimited)) {
        m_in.SkipField(tag);
        continue;
      }
      const std::uint64_t length = Length(end);
      // Checked before the merge, so an oversized event is never built in memory.
      if (length > m_limits.MaxEventBytes) {
        Refuse("it holds an input event of " + std::to_string(length) + " bytes; at most " +
               std::to_string(m_limits.MaxEventBytes) + " are read.");
      }
      if (++m_events > m_limits.MaxInputEvents) {
        Refuse("it holds more than " + std::to_string(m_limits.MaxInputEvents) + " input events.");
      }
      m_event.Clear();
      m_in.Merge(length, m_event);
      const std::int32_t frame = m_event.frame();
      if (frame < 0 || frame >= m_limits.MaxFrames) {
        throw ReplayFileError("Replay record has frame number " + std::to_string(frame) + " (player " + std::to_string(player) +
                              "); frame numbers run from 0 to " + std::to_string(m_limits.MaxFrames - 1) + ".");
      }
      // Counted before empty events are dropped, so the length of the game survives: a last event
      // at frame 99 without commands still gives 100 frames. The range check above also keeps
      // frame + 1 from overflowing.
      m_out.Frames = std::max(m_out.Frames, frame + 1);
      // An event without commands keeps nothing, unless it may replace an earlier one.
      if (m_event.inputs_size() == 0 && frame > lastKeptFrame) continue;
      lastKeptFrame = std::max(lastKeptFrame, frame);
      const std::uint64_t offset = m_out.Commands.size();
      // The commands of all events lie end to end in Commands, each with its field 2 prefix, and
      // an Event marks its range by offset and size. Unknown fields must go before ByteSizeLong is
      // asked, or the prefix would not match the bytes appended after it.
      for (auto& input : *m_event.mutable_inputs()) {
        input.DiscardUnknownFields();
        Wire::AppendLengthPrefix(m_out.Commands, 2, input.ByteSizeLong());
        input.AppendToString(&m_out.Commands);
      }
      m_out.Events.push_back({frame, player, offset, static_cast<std::uint32_t>(m_out.Commands.size() - offset)});
    }
  }

  void CheckPointEntry(std::uint64_t end) {
    // Filled apart from the output because the name may come after the data, and only the complete
    // entry can be matched with the known ones.
    ReplayData::CheckPoint entry;
    while (m_in.Position() < end) {
      const std::uint32_t tag = m_in.Tag();
      const std::uint32_t field = tag >> 3;
      if (!IsLength(tag) || (field != 1 && field != 2)) {
        m_in.SkipField(tag);
        continue;
      }
      const std::uint64_t length = Length(end);
      if (field == 1) {
        if (length > m_limits.MaxCheckPointNameBytes) {
          Refuse("it holds a checkpoint name of " + std::to_string(length) + " bytes; at most " +
                 std::to_string(m_limits.MaxCheckPointNameBytes) + " are read.");
        }
        m_in.Read(length, entry.Name);
        CheckUtf8(entry.Name);
      } else {
        CheckPointData(m_in.Position() + length, entry);
      }
    }
    // A map entry: a name seen before takes the new value.
    const auto same = std::find_if(m_out.CheckPoints.begin(), m_out.CheckPoints.end(),
                                   [&](const ReplayData::CheckPoint& known) { return known.Name == entry.Name; });
    if (same != m_out.CheckPoints.end()) {
      *same = std::move(entry);
    } else {
      // Checked for new names only; replacing a known checkpoint does not add to the count.
      if (static_cast<std::int32_t>(m_out.CheckPoints.size()) == m_limits.MaxCheckPoints) {
        Refuse("it holds more than " + std::to_string(m_limits.MaxCheckPoints) + " checkpoints.");
      }
      m_out.CheckPoints.push_back(std::move(entry));
    }
  }

  // Keeps the low 32 bits, since protobuf writes a negative int32 as a ten-byte varint extended to
  // 64 bits: -1 arrives as 64 one bits and becomes -1 again.
  void AddHash(ReplayData::CheckPoint& entry, std::uint64_t bits) {
    if (entry.Hashes.size() == static_cast<std::size_t>(m_limits.MaxFrames)) {
      Refuse("checkpoint " + entry.Name + " holds more than " + std::to_string(m_limits.MaxFrames) + " hashes.");
    }
    entry.Hashes.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
  }

  // The position in the lists is the frame number: ReadSnapshot takes the snapshot at index
  // `frame`. Hashes are accepted one per tag or packed, and both forms append to the same list in
  // the order read.
  void CheckPointData(std::uint64_t end, ReplayData::CheckPoint& entry) {
    while (m_in.Position() < end) {
      const std::uint32_t tag = m_in.Tag();
      if (tag == Wire::Tag(1, WireType::Varint)) {
        AddHash(entry, m_in.Varint());
      } else if (tag == Wire::Tag(1, WireType::LengthDelimited)) {  // packed
        const std::uint64_t packedLength = Length(end);
        const std::uint64_t packedEnd = m_in.Position() + packedLength;
        while (m_in.Position() < packedEnd) AddHash(entry, m_in.Varint());
        if (m_in.Position() != packedEnd) throw Malformed{};
      } else if (tag == Wire::Tag(2, WireType::LengthDelimited)) {
        const std::uint64_t length = Length(end);
        if (length > m_limits.MaxFrameSnapshotBytes) {
          Refuse("it holds a unit snapshot of " + std::to_string(length) + " bytes; at most " +
                 std::to_string(m_limits.MaxFrameSnapshotBytes) + " are read.");
        }
        if (entry.SnapshotOffsets.size() == static_cast<std::size_t>(m_limits.MaxFrames)) {
          Refuse("checkpoint " + entry.Name + " holds more than " + std::to_string(m_limits.MaxFrames) + " snapshots.");
        }
        // The position is taken after the length was read, so it points at the snapshot's first
        // byte, counted from the start of the record. Offset and size are always pushed together,
        // which lets ReadSnapshot check the index against one list.
        entry.SnapshotOffsets.push_back(m_in.Position());
        entry.SnapshotSizes.push_back(static_cast<std::uint32_t>(length));
        m_in.Skip(length);
      } else {
        m_in.SkipField(tag);
      }
    }
  }

  // A text (or, with `bytes`, byte) field of the level, held to `bound` before it is read.
  void LevelText(std::uint64_t length, std::uint64_t bound, const char* what, std::string& out, bool bytes = false) {
    if (length > bound) {
      Refuse("its level's " + std::string(what) + " is " + std::to_string(length) + " bytes; at most " + std::to_string(bound) +
             " are read.");
    }
    m_in.Read(length, out);
    if (!bytes) CheckUtf8(out);
  }

  // The level's data, read as the loader reads a data file: its definitions counted and bounded
  // before any is built, its unknown fields passed over without being kept.
  void LevelData(std::uint64_t length, QVBridge::DataFile& data) {
    std::string bytes;
    m_in.Read(length, bytes);
    bool clean = false;
    QVBridge::DataFileCounts held;
    try {
      // Two kinds of failure leave here: false makes the record malformed, while a LevelLoadError
      // is passed on as a ReplayFileError with its own text.
      if (!QVBridge::Detail::ReadDataFileBytes(bytes, "its level data", data, clean, held)) throw Malformed{};
    } catch (const QVBridge::LevelLoadError& error) {
      Refuse(std::string(error.what()) + ".");
    }
  }

  void MapData(std::uint64_t length) {
    // The level field may come more than once, and all of them fill the same Level, so the bound
    // applies to their sum.
    m_mapBytes += length;
    if (m_mapBytes > m_limits.MaxMapDataBytes) {
      Refuse("its level is more than " + std::to_string(m_limits.MaxMapDataBytes) + " bytes.");
    }
    m_out.HasMapData = true;
    auto& level = m_out.Level;
    const std::uint64_t end = m_in.Position() + length;
    // The side files are held to the loader's bounds for their kinds, the other texts to the
    // largest file the loader reads.
    constexpr std::uint64_t textBound = QVBridge::MaxLevelFileBytes;
    constexpr std::uint64_t pathBound = Platform::Pathfinding::MaxPathfindingDataBytes;
    while (m_in.Position() < end) {
      const std::uint32_t tag = m_in.Tag();
      const std::uint32_t field = tag >> 3;
      // These two are plain numbers, so they are handled before the length-delimited fields. A
      // later value replaces an earlier one.
      if (IsVarint(tag) && (field == 11 || field == 16)) {
        const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_in.Varint()));
        field == 11 ? level.set_random_seed(value) : level.set_frame_rate(value);
        continue;
      }
      if (!IsLength(tag)) {
        m_in.SkipField(tag);
        continue;
      }
      const std::uint64_t size = Length(end);
      switch (field) {
        case 1:
          if (size > textBound) Refuse("its level data is " + std::to_string(size) + " bytes; at most " + std::to_string(textBound) + " are read.");
          LevelData(size, *level.mutable_data());
          break;
        case 2:
          if (size > textBound) Refuse("its level holds a script of " + std::to_string(size) + " bytes.");
          m_in.Merge(size, *level.add_scripts());
          break;
        case 3: LevelText(size, QVBridge::MaxWaypointsBytes, "waypoints", *level.mutable_waypoints()); break;
        case 4: LevelText(size, QVBridge::MaxGameEntityListBytes, "entity list", *level.mutable_game_entity_list()); break;
        case 5: LevelText(size, QVBridge::MaxTerrainBytes, "terrain", *level.mutable_terrain()); break;
        case 6: LevelText(size, pathBound, "path-finding data", *level.mutable_path_finding(), true); break;
        case 12: LevelText(size, textBound, "map save data", *level.mutable_map_save_data()); break;
        case 13: LevelText(size, textBound, "trigger context", *level.mutable_trigger_context()); break;
        case 14: m_in.Merge(size, *level.add_registry_module_entry_map()); break;
        case 15: LevelText(size, textBound, "UI XML", *level.add_ui_xmls()); break;
        default: m_in.Skip(size); break;
      }
    }
  }

  // Counts one entry of the logs against their bounds.
  void LogEntry(std::uint64_t bytes) {
    // Called before the entry's bytes are read. The trigger-data log and the calls share these
    // totals, and a key and its value count separately: three recorded reads make six entries.
    m_logBytes += bytes;
    if (++m_logEntries > m_limits.MaxLogEntries || m_logBytes > m_limits.MaxLogBytes) {
      Refuse("its trigger-data log and calls pass " + std::to_string(m_limits.MaxLogEntries) + " entries or " +
             std::to_string(m_limits.MaxLogBytes) + " bytes.");
    }
  }

  void ContextData(std::uint64_t end) {
    while (m_in.Position() < end) {
      const std::uint32_t tag = m_in.Tag();
      if (tag != Wire::Tag(1, WireType::LengthDelimited)) {
        m_in.SkipField(tag);
        continue;
      }
      // Set even if the log turns out empty, so a record with an empty log differs from one
      // without any.
      m_out.HasTriggerData = true;
      const std::uint64_t dataLength = Length(end);
      const std::uint64_t dataEnd = m_in.Position() + dataLength;
      while (m_in.Position() < dataEnd) {
        const std::uint32_t inner = m_in.Tag();
        const std::uint32_t field = inner >> 3;
        if (!IsLength(inner) || (field != 1 && field != 2)) {
          m_in.SkipField(inner);
          continue;
        }
        const std::uint64_t size = Length(dataEnd);
        LogEntry(size);
        // Keys and values go to separate lists in the order read, and a value belongs to the key
        // at the same index. Their counts are not compared here.
        m_in.Read(size, m_text);
        if (field == 1) CheckUtf8(m_text);  // keys are strings, values bytes
        (field == 1 ? m_out.TriggerKeys : m_out.TriggerValues).Add(m_text);
      }
      if (m_in.Position() != dataEnd) throw Malformed{};
    }
  }

  void CallData(std::uint64_t end) {
    while (m_in.Position() < end) {
      const std::uint32_t tag = m_in.Tag();
      if (tag != Wire::Tag(1, WireType::LengthDelimited)) {
        m_in.SkipField(tag);
        continue;
      }
      const std::uint64_t size = Length(end);
      LogEntry(size);
      m_call.Clear();
      m_in.Merge(size, m_call);
      // Both lists grow by one for each call, even if the return value is empty, so the same index
      // in each belongs to the same call.
      m_out.CallNames.Add(m_call.name());
      m_out.CallReturnValues.Add(m_call.return_value());
    }
  }

  // One event per frame and player, the record's last; events without commands dropped.
  void Finish() {
    // The sort must be stable: events of the same frame and player then stay in record order, and
    // the last of them wins. If a player has frame 5 with commands and then frame 5 without, the
    // second wins, its size is 0, and nothing remains for that frame. Compacting in place works
    // because `kept` never passes `i`, so the neighbour looked at is still unchanged.
    auto& events = m_out.Events;
    std::stable_sort(events.begin(), events.end(), [](const ReplayData::Event& a, const ReplayData::Event& b) {
      return a.Frame != b.Frame ? a.Frame < b.Frame : a.Player < b.Player;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const bool last = i + 1 == events.size() || events[i + 1].Frame != events[i].Frame || events[i + 1].Player != events[i].Player;
      if (last && events[i].Size > 0) events[kept++] = events[i];
    }
    events.resize(kept);
    events.shrink_to_fit();
  }

  WireReader m_in;
  const ReplayFileLimits& m_limits;
  ReplayData& m_out;
  const std::string& m_name;
  InputDataEvent m_event;
  TriggerFunctionCall m_call;
  std::string m_text;
  // Counts the events of all players together, including those dropped for having no commands.
  std::int64_t m_events = 0;
  std::uint64_t m_mapBytes = 0;
  std::int64_t m_logEntries = 0;
  std::uint64_t m_logBytes = 0;
};

}  // namespace

std::int64_t ReplayData::StoredCheckPoints() const noexcept {
  std::int64_t count = 0;
  for (const CheckPoint& checkPoint : CheckPoints) count += static_cast<std::int64_t>(checkPoint.Hashes.size());
  return count;
}

// Opens its own stream on each call and skips from the start of the record to the stored offset,
// so it does not depend on earlier reads. Without a source or for a frame outside the list the
// result is empty; a snapshot that cannot be read is logged and gives an empty result too, rather
// than an exception.
std::optional<ReplayData::FrameSnapshot> ReplayData::ReadSnapshot(const CheckPoint& checkPoint, std::int32_t frame) const {
  if (!Source || frame < 0 || static_cast<std::size_t>(frame) >= checkPoint.SnapshotOffsets.size()) return std::nullopt;
  const std::unique_ptr<RecordStream> stream = Source->Open();
  FrameSnapshot snapshot;
  try {
    WireReader in(*stream);
    in.Skip(checkPoint.SnapshotOffsets[static_cast<std::size_t>(frame)]);
    in.Merge(checkPoint.SnapshotSizes[static_cast<std::size_t>(frame)], snapshot);
  } catch (const Malformed&) {
    Platform::Log::Error("Replay file " + Source->Name() + ": the unit snapshot of frame " + std::to_string(frame) +
                         " cannot be read" + (stream->Error().empty() ? "." : ": " + stream->Error()));
    return std::nullopt;
  }
  return snapshot;
}

std::optional<ReplayData> ReplayReader::Read(std::shared_ptr<const RecordSource> source, const ReplayFileLimits& limits) {
  ReplayData data;
  // Copied rather than moved, because `source` is still used below. The data holds on to it so
  // that ReadSnapshot can open the record again later.
  data.Source = source;
  const std::unique_ptr<RecordStream> stream = source->Open();
  try {
    RecordParser(*stream, limits, data, source->Name()).Record();
  } catch (const Malformed&) {
    // A failed read looks like a record cut short to the parser, so the stream's own error is
    // looked at first; only without one is the record itself at fault.
    if (!stream->Error().empty()) throw ReplayFileError(stream->Error());
    Platform::Log::Exception(ReplayFileError("Replay file " + source->Name() + ": its record is not a valid replay record."));
    return std::nullopt;
  }
  // Needed after success as well: a read error exactly between two top-level fields looks like a
  // normal end, and a partial replay would be returned as whole.
  if (!stream->Error().empty()) throw ReplayFileError(stream->Error());
  return data;
}

// The file size limit is given to OpenFile and the other limits to the archive and the parser. The
// archive is shared because the returned data keeps it as its Source.
std::optional<ReplayData> ReplayReader::ReadFile(const std::filesystem::path& path, const ReplayFileLimits& limits) {
  const std::string name = path.generic_string();
  auto archive = std::make_shared<ReplayArchive>(ReplayBytes::OpenFile(path, limits.MaxFileBytes), name, limits);
  return Read(std::move(archive), limits);
}

}  // namespace VORN::Engine::Simulation
