#pragma once
// Reading a replay record field by field from its stream, without ever holding it whole: a
// record of any size (a checkpoint recording runs to hundreds of gigabytes) is read in the
// memory of what a replay needs, kept in compact form:
// - the level (`map_data`), each side file checked against its bound before it is read;
// - the commands, in their wire form, parsed again frame by frame as the replay hands them out;
//   events without commands keep nothing;
// - the trigger-data log and the logged calls, as packed text lists;
// - each checkpoint's hashes, and where each of its snapshots lies in the record: a snapshot is
//   read again from the record only when its frame mismatches.
// Unknown fields, and the fields of the record that are not used, are passed over without being
// kept. Every field uses protobuf's own wire rules (a later singular field replaces, repeated
// fields and messages merge, a map entry of a known key replaces the earlier one), so a record
// reads as protobuf would parse it.
//
// Failures: a bound passed, a frame number out of range or a stream that cannot be read raise
// ReplayFileError; bytes that are not a replay record are logged as an exception and answered
// with none.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Simulation/Replay/ReplayArchive.h"
#include "Engine/Simulation/Replay/ReplayFileLimits.h"
#include "vorn/engine/multiplayer.pb.h"

namespace VORN::Engine::Simulation {

// Texts back to back with their ends: a list of strings without a heap block per entry.
class PackedStrings {
 public:
  void Add(std::string_view text) {
    m_bytes += text;
    m_ends.push_back(m_bytes.size());
  }
  std::size_t Size() const noexcept { return m_ends.size(); }
  std::string_view operator[](std::size_t i) const noexcept {
    const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
    return std::string_view(m_bytes).substr(begin, m_ends[i] - begin);
  }
  std::uint64_t Bytes() const noexcept { return m_bytes.size(); }

 private:
  std::string m_bytes;
  std::vector<std::uint64_t> m_ends;
};

// What a replay holds, as the reader keeps it.
struct ReplayData {
  using MapData = ::vorn::engine::proto::ReplayRecord_MapData;
  // The name of the empty checkpoint series that marks a record of a game the developer cheats
  // changed outside its recorded input (LocalInputProxy::MarkCheats): no replay compares it.
  static constexpr std::string_view CheatsCheckPoint = "Cheats";
  using FrameSnapshot = ::vorn::engine::proto::ReplayRecord_FrameSnapshot;

  // The commands of one player for one frame: `Size` bytes at `Offset` of Commands, the
  // `inputs` fields of the event. Sorted by frame, then player; one per frame and player (the
  // record's later event replaced an earlier one), none without commands.
  struct Event {
    std::int32_t Frame = 0;
    std::int32_t Player = 0;
    std::uint64_t Offset = 0;
    std::uint32_t Size = 0;
  };
  struct CheckPoint {
    std::string Name;
    std::vector<std::int32_t> Hashes;                // by frame
    std::vector<std::uint64_t> SnapshotOffsets;      // where each frame's snapshot lies in the record
    std::vector<std::uint32_t> SnapshotSizes;
  };

  bool HasMapData = false;
  MapData Level;
  std::int32_t Players = 0;  // `inputs` entries
  std::int32_t Frames = 0;   // the highest frame number of any event + 1
  std::vector<Event> Events;
  std::string Commands;
  std::vector<CheckPoint> CheckPoints;  // in record order; names unique
  bool HasTriggerData = false;
  PackedStrings TriggerKeys;
  PackedStrings TriggerValues;
  PackedStrings CallNames;
  PackedStrings CallReturnValues;       // "" for a call without one
  std::shared_ptr<const RecordSource> Source;

  std::int64_t StoredCheckPoints() const noexcept;
  // The recorded snapshot of `frame` of `checkPoint`, read again from the record; none (and
  // an error logged) when it cannot be read.
  std::optional<FrameSnapshot> ReadSnapshot(const CheckPoint& checkPoint, std::int32_t frame) const;
};

class ReplayReader {
 public:
  // Reads the record of `source`.
  static std::optional<ReplayData> Read(std::shared_ptr<const RecordSource> source, const ReplayFileLimits& limits = {});
  // Reads the replay archive at `path` (which stays open while the result lives).
  static std::optional<ReplayData> ReadFile(const std::filesystem::path& path, const ReplayFileLimits& limits = {});
};

}  // namespace VORN::Engine::Simulation
