#pragma once
// ReplayInputProxy: the input proxy that plays a recorded game. It hands the clock one recorded
// frame per admitted tick, answers the scripts' reads of outside values from the recorded log in
// the recorded order, checks the recorded trigger function calls, and compares each determinism
// checkpoint with the recorded hash, writing text dumps and a per-unit report when they differ.
// Live commands, new trigger-data values and requests to save are ignored.
//
// Mismatches never stop the replay: the first trigger-data mismatch makes every later read fall
// back to the live value, and the first checkpoint mismatch ends all checkpoint comparison.
//
// The proxy plays the compact form the replay reader keeps (ReplayData): each frame's commands
// are parsed from their wire form as the frame is handed out, and a recorded snapshot is read
// again from the record only at the first mismatch, so a replay of any length plays and
// verifies in the memory of its commands, logs and hashes.
//
// The hashes are compared on the game's thread, as each checkpoint comes, so the mismatch
// reported is always the earliest. Writing the dump of every compared frame (the most work of
// a verification) may be handed to worker threads (SetDumpWorkers): the game's thread copies
// only the bytes of each snapshot that can be other than zero (RecordSparseCheckPoint's ranges)
// and a worker formats it, a bounded number at a time; at a mismatch every dump before it is
// finished first, and the proxy's end waits for them all.
//
// A record is refused (ReplayFileError) when a frame number is negative or past MaxFrames: such
// a replay cannot have been recorded and would only size an allocation.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Simulation/Input/InputProxy.h"
#include "Engine/Simulation/Replay/ReplayFile.h"
#include "Engine/Simulation/Replay/ReplayReader.h"

namespace VORN::Engine::Simulation {

// How the replay reads one unit's checkpoint record (its byte form): its id, its hash and the
// texts of the report and the dumps. The default reads the id from the record's first four
// bytes (little-endian), hashes every byte (rotate left by 7, then XOR) and prints ids and hashes
// only; the checkpoint systems give the form that knows the record's fields.
class SnapshotFormat {
 public:
  using Bytes = std::vector<std::uint8_t>;
  virtual ~SnapshotFormat() = default;
  virtual std::int32_t IdOf(const Bytes& record) const;
  virtual std::int32_t Hash(const Bytes& record) const;
  // The text of the first difference, or none when the records are equal.
  virtual std::optional<std::string> Diff(const Bytes& recorded, const Bytes& current) const;
  // One line's name of a unit, e.g. in "... is new".
  virtual std::string Format(const Bytes& record) const;
  // A unit's block of the dump, lines each ended by a line break.
  virtual std::string FormatDetail(const Bytes& record) const;

  // The byte hash of the default form.
  static std::int32_t RotateXorHash(const Bytes& record) noexcept;
};

class ReplayInputProxy final : public InputProxy {
 public:
  // Frame numbers at or past this bound are refused (about 145 hours at 32 ticks per second).
  static constexpr std::int32_t MaxFrames = ReplayFileLimits{}.MaxFrames;

  // `dumpFolder` receives the dump files while checkpoints are compared ("Frames" relative to
  // the working directory, created when the record has checkpoints). `format` defaults to
  // the plain byte form. The level in `replay` is not used (the loader takes it).
  explicit ReplayInputProxy(ReplayData replay, std::filesystem::path dumpFolder = "Frames",
                            std::shared_ptr<const SnapshotFormat> format = nullptr);
  // A record in memory, read the same way.
  explicit ReplayInputProxy(const ReplayFile& replayFile, std::filesystem::path dumpFolder = "Frames",
                            std::shared_ptr<const SnapshotFormat> format = nullptr);
  ~ReplayInputProxy() override;
  ReplayInputProxy(const ReplayInputProxy&) = delete;
  ReplayInputProxy& operator=(const ReplayInputProxy&) = delete;

  // Writes the dumps of compared frames on `threads` worker threads from now on (0: on the
  // game's thread, as at first); at most twice as many dumps as threads wait at a time. The
  // format's Format and FormatDetail must then be safe to call from several threads.
  void SetDumpWorkers(unsigned threads);
  // Waits until every dump handed to the workers is written (their write errors logged).
  void WaitForDumps();

  bool DequeueTriggerData(const std::string& key, std::vector<std::uint8_t>& value) override;
  void EnqueueTriggerData(const std::string&, const std::vector<std::uint8_t>&) override {}
  bool DequeueTriggerData(const std::string& key, std::string& value) override;
  void EnqueueTriggerData(const std::string&, const std::string&) override {}
  // Raises SimulationError when the call is not the recorded one.
  void RecordOrCheckTriggerFunctionCall(const std::string& name, const std::string* returnValue) override;
  bool NextFrame(FrameInput*& frameInput) override;
  void RecordInput(const OneInput&) override {}
  void RecordCheckPoint(const std::string& name, std::int32_t value,
                        const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot) override;
  // The same; a dump handed to the workers copies only the bytes within `nonZero`'s ranges.
  void RecordSparseCheckPoint(const std::string& name, std::int32_t value,
                              const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                              const NonZeroRanges& nonZero) override;
  Platform::Routine Finish() override;
  std::int32_t GetTargetFrameRate() override { return m_targetFrameRate; }

  // Writes the dump of one snapshot (ids ascending) to `path`.
  static void DumpSnapshot(const std::filesystem::path& path, const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                           const SnapshotFormat& format);

  std::int32_t FrameCount() const noexcept { return m_replay.Frames; }
  // The recorded game was changed by the developer cheats (LocalInputProxy::MarkCheats).
  bool RecordedWithCheats() const noexcept {
    for (const ReplayData::CheckPoint& checkPoint : m_replay.CheckPoints)
      if (checkPoint.Name == ReplayData::CheatsCheckPoint) return true;
    return false;
  }
  // The players of the recorded game: the record's `inputs` entries.
  std::int32_t PlayerCount() const noexcept { return m_replay.Players; }
  // Checkpoint hashes the record holds, of all names.
  std::int64_t StoredCheckPoints() const noexcept { return m_replay.StoredCheckPoints(); }
  std::int32_t CurrentFrame() const noexcept { return m_currentFrame; }
  bool TriggerDataDesync() const noexcept { return m_triggerDataDesync; }
  bool CheckPointDesync() const noexcept { return m_checkPointDesync; }
  // How many checkpoint hashes were compared, and the first that failed (frame, name, hashes).
  std::int64_t ComparedCheckPoints() const noexcept { return m_comparedCheckPoints; }
  struct Mismatch {
    std::int32_t Frame = 0;
    std::string Name;
    std::int32_t Actual = 0;
    std::int32_t Expected = 0;
  };
  const std::optional<Mismatch>& FirstMismatch() const noexcept { return m_firstMismatch; }

 private:
  bool NextTriggerData(const std::string& key, std::string_view& value);
  void CompareCheckPoint(const std::string& name, std::int32_t value, const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                         const NonZeroRanges* nonZero);
  class DumpWorkers;

  ReplayData m_replay;
  bool m_triggerDataUsable = false;  // keys and values of the same count
  FrameInput m_frame;                 // the frame handed out last
  std::size_t m_nextEvent = 0;        // into m_replay.Events
  ::vorn::engine::proto::InputDataEvent m_parsed;  // reused to parse a frame's commands
  std::int32_t m_currentFrame = 0;
  std::int32_t m_triggerDataIndex = 0;
  std::int32_t m_triggerCallIndex = 0;
  bool m_triggerDataDesync = false;
  bool m_checkPointDesync = false;
  std::int32_t m_targetFrameRate = 16;
  std::filesystem::path m_dumpFolder;
  std::shared_ptr<const SnapshotFormat> m_format;
  std::int64_t m_comparedCheckPoints = 0;
  std::optional<Mismatch> m_firstMismatch;
  std::unique_ptr<DumpWorkers> m_dumpWorkers;  // none: dumps are written on the game's thread
};

}  // namespace VORN::Engine::Simulation
