#pragma once
// ReplayRecorder: records a game into a replay file as it runs, in memory that does not grow
// with the game's length. The frames, the trigger-data log, the logged function calls and each
// checkpoint's hashes and snapshots go to their own temporary spool of Deflate data beside the
// replay as they come; Save assembles the "record.bytes" entry from them with the map data,
// each length-delimited field written once its length is known. The record is byte for byte
// the one the local input proxy builds in memory from the same game.
//
// The recorder is fed by the local input proxy; frames come in order from frame 0. Its spools
// compress on a few worker threads of its own (a checkpoint recording writes about 30 KB per
// unit and tick), which changes no byte of the file; a recording too small to fill a chunk
// (a normal replay of a short game) starts none.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Simulation/Replay/DeflateSpool.h"
#include "vorn/engine/multiplayer.pb.h"

namespace VORN::Engine::Simulation {

class ReplayRecorder {
 public:
  using OneInput = ::vorn::engine::proto::InputDataEvent_OneInput;
  using MapData = ::vorn::engine::proto::ReplayRecord_MapData;

  // The temporary spools go in `folder` (the replay's folder: a recording with checkpoints
  // spools a few percent of its record's size). Raises ReplayFileError when they cannot be made.
  // `threads` compress the spools (0: one fewer than the CPUs the process may run on, at most
  // sixteen; a checkpoint recording keeps that many busy).
  explicit ReplayRecorder(std::filesystem::path folder, unsigned threads = 0);
  ~ReplayRecorder();
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;

  // The next frame (frame numbers count from 0): the commands of each player, lists in order.
  template <class PlayerLists>
  void AddFrame(const PlayerLists& players) {
    BeginFrame();
    for (const auto& entry : players) {
      for (const OneInput& input : entry.second) AddFrameInput(input);
    }
    EndFrame();
  }
  std::int32_t FrameCount() const noexcept { return m_frames; }

  // A game of `count` players (1 to 16; before the first frame): every frame then gives each
  // player's entry of the record an event of its own, with the commands filed under that
  // player's key (0 to count - 1, others dropped), so that the replay plays as many players.
  void SetPlayerCount(std::int32_t count);
  template <class PlayerLists>
  void AddPlayersFrame(const PlayerLists& players) {
    for (std::int32_t player = 0; player < m_playerCount; ++player) {
      BeginFrame();
      for (const auto& entry : players) {
        if (entry.first != player) continue;
        for (const OneInput& input : entry.second) AddFrameInput(input);
      }
      AppendEvent(player == 0 ? *m_frameSpool : *m_otherPlayers[static_cast<std::size_t>(player - 1)]);
    }
    ++m_frames;
  }

  void AddTriggerData(std::string_view key, std::string_view value);
  // `returnValue` null for none.
  void AddTriggerFunctionCall(std::string_view name, const std::string* returnValue);

  // How many hashes `name` holds so far.
  std::int32_t CheckPointCount(const std::string& name) const;
  // Byte ranges [first, second) of a record, in order.
  using ByteRanges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // Fills, for the record of a unit id, the ranges outside which all its bytes are zero.
  using NonZeroRanges = std::function<void(std::int32_t id, ByteRanges& ranges)>;

  // Appends the next hash of `name` and its snapshot (unit id to packed record, stored as
  // base64 in id order). With `nonZero` only the ranges it gives of each record are read, the
  // rest taken as zero bytes (most of a unit record): otherwise the records are searched for
  // their runs of zero bytes.
  void AddCheckPoint(const std::string& name, std::int32_t hash, const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                     const NonZeroRanges* nonZero = nullptr);
  // A checkpoint series of that name without frames, unless the name has one already: a mark on
  // the record (the developer cheats').
  void AddEmptyCheckPoint(const std::string& name);

  // Writes the replay file at `path` with `mapData` as the level. The recorder is spent
  // afterwards. Raises ReplayFileError, also when a spool could not be written during the game.
  void Save(const std::filesystem::path& path, const MapData& mapData);

 private:
  // Snapshot bytes waiting to be encoded on a worker: runs kept as they are (the fields' tags
  // and lengths) and unit records to be written as base64 entity fields, in order. Records are
  // held without their runs of zero bytes (most of a unit record): searched for them on the
  // game's thread, or, told where their other bytes are, as copies of those stretches alone,
  // searched on the worker. The batch is cut where it would be cut holding them whole.
  struct SnapshotBatch {
    enum Kind : std::uint8_t { Kept, WithoutZeroRuns, Stretches };
    struct Run {
      Kind kind;
      std::uint32_t length;  // of the bytes kept, or of the whole record
    };
    std::string Bytes;
    std::vector<Run> Runs;
    std::size_t WholeSize = 0;                         // of the runs, records whole
    // The batch's bytes, written in `room` (grown when too small), with the runs of 'A' of its
    // zero bytes' text noted in `runs`.
    static std::string_view Encode(const SnapshotBatch& batch, std::string& room, std::vector<RunOfA>& runs);
  };
  struct CheckPoint {
    std::string Name;
    std::int32_t Count = 0;
    std::unique_ptr<DeflateSpool> Hashes;     // packed varints
    std::unique_ptr<DeflateSpool> Snapshots;  // frame_snapshots fields
    SnapshotBatch Batch;
  };
  class BufferPool;
  void FlushBatch(CheckPoint& checkPoint);
  std::unique_ptr<DeflateSpool> NewSpool();
  void BeginFrame();
  void AddFrameInput(const OneInput& input);
  void EndFrame();
  void AppendEvent(DeflateSpool& spool);  // the event built, as an events field of one player

  class Workers;                               // started with the first chunk to compress
  std::filesystem::path m_folder;
  unsigned m_workerCount;
  std::unique_ptr<Workers> m_workers;          // outlives the spools, which wait for their chunks
  std::shared_ptr<BufferPool> m_batchBuffers;  // snapshot batches' bytes, back from the workers
  std::unique_ptr<DeflateSpool> m_frameSpool;  // events fields of the one PlayerInput
  std::int32_t m_playerCount = 1;
  std::vector<std::unique_ptr<DeflateSpool>> m_otherPlayers;  // of players 2 and on, in order
  std::unique_ptr<DeflateSpool> m_keys;        // keys fields of the trigger data
  std::unique_ptr<DeflateSpool> m_values;      // values fields
  std::unique_ptr<DeflateSpool> m_calls;       // calls fields
  std::int64_t m_callCount = 0;
  std::vector<CheckPoint> m_checkPoints;       // in first-recorded order
  std::int32_t m_frames = 0;
  std::string m_event;                         // the event being built
  std::string m_scratch;                       // reused per write
  std::string m_recordScratch;                 // one record without its zero runs
  ByteRanges m_ranges;                         // of one record, reused
  bool m_saved = false;
};

}  // namespace VORN::Engine::Simulation
