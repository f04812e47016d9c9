#pragma once
// LocalInputProxy: the input proxy of single-player play. It hands over every frame at once (a
// local game never waits), files the player's commands into the frame being collected, and
// records what a replay needs: the frames, the trigger-data log, the trigger function calls and
// the determinism checkpoints.
//
// With history kept (the desktop build) every frame since the start stays, the one being filled
// last, and the replay record can be built. Without history it keeps a ring of two frames: a
// frame handed over in tick N is emptied when it becomes the collecting frame again after tick
// N + 1 begins, and saving a replay is refused.
//
// Streaming (given a ReplayRecorder) it keeps the ring of two frames and records as the game
// runs: each frame as it is handed over, each trigger-data value, function call and checkpoint
// as it comes go to the recorder's spools on disk, so a recording of any length is saved in the
// same memory; the record is the one history mode builds from the same game.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Simulation/Input/InputProxy.h"
#include "Engine/Simulation/Replay/ReplayRecordNames.h"

namespace VORN::Engine::Simulation {

class ReplayRecorder;

class LocalInputProxy final : public InputProxy {
 public:
  using MapData = ::vorn::engine::proto::ReplayRecord_MapData;

  // An empty level.
  explicit LocalInputProxy(bool keepHistory);
  LocalInputProxy(MapData replayData, bool keepHistory);
  // Streaming: everything recorded goes to `recorder`.
  LocalInputProxy(MapData replayData, std::unique_ptr<ReplayRecorder> recorder);
  ~LocalInputProxy() override;

  bool DequeueTriggerData(const std::string& key, std::vector<std::uint8_t>& value) override;
  void EnqueueTriggerData(const std::string& key, const std::vector<std::uint8_t>& value) override;
  bool DequeueTriggerData(const std::string& key, std::string& value) override;
  void EnqueueTriggerData(const std::string& key, const std::string& value) override;
  void RecordOrCheckTriggerFunctionCall(const std::string& name, const std::string* returnValue) override;
  bool NextFrame(FrameInput*& frameInput) override;
  // Files the command under player 0, whatever player it names.
  void RecordInput(const OneInput& oneInput) override;
  // Raises std::runtime_error "CheckPoint frame mismatch: ..." when `name` skipped a tick or
  // records twice in one.
  void RecordCheckPoint(const std::string& name, std::int32_t value,
                        const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot) override;
  // The same; a streaming recording reads only the records' ranges that `nonZero` gives.
  void RecordSparseCheckPoint(const std::string& name, std::int32_t value,
                              const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                              const NonZeroRanges& nonZero) override;
  // Without history: logs "Saving replay is not supported." Streaming: saves the recording
  // under the persistent data folder's Replays. Otherwise hands the record to the replay writer
  // (set by the replay-file code), or logs the same error when none is set.
  void SaveReplay() override;
  // The developer cheats changed the game outside its recorded input: the record gets the empty
  // checkpoint series ReplayData::CheatsCheckPoint (once), which `vorn replay` reports.
  void MarkCheats();
  // Streaming: writes the recording, the frame being filled last, to `path`; nothing is recorded
  // afterwards. Without `withCollectingFrame` the recording ends with the frame of the last tick
  // (a game that ran on past its end stopped there: no tick ever ran the frame being filled).
  // Raises ReplayFileError on failure and std::logic_error when not streaming or saved already.
  void SaveRecording(const std::filesystem::path& path, bool withCollectingFrame = true);
  bool Streams() const noexcept { return m_streaming; }
  // Streaming: the file SaveReplay (the end of the game's Finish) writes the recording to; none:
  // a new file in the persistent data folder's Replays.
  void SetRecordingPath(std::optional<std::filesystem::path> path) { m_recordingPath = std::move(path); }
  // Streaming: the recording has been written (nothing is recorded any more).
  bool RecordingSaved() const noexcept { return m_streaming && !m_recorder; }

  // One step that never waits: saves the replay when history is kept.
  Platform::Routine Finish() override;

  bool KeepsHistory() const noexcept { return m_keepHistory; }
  std::int32_t CurrentFrame() const noexcept { return m_currentFrame; }
  // The record of the game so far (history only; raises std::logic_error otherwise).
  ReplayRecord CreateReplayRecord() const;

  using ReplayWriter = void (*)(const ReplayRecord& record);
  void SetReplayWriter(ReplayWriter writer) noexcept { m_replayWriter = writer; }

 private:
  static std::unique_ptr<FrameInput> NewFrame();
  // RecordCheckPoint; `nonZero` null when the records' ranges are not known.
  void AddCheckPoint(const std::string& name, std::int32_t value, const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                     const NonZeroRanges* nonZero);

  // The level and, with history, the checkpoints and trigger function calls for the record.
  struct Record;

  std::unique_ptr<Record> m_record;
  bool m_keepHistory;
  bool m_streaming = false;
  std::unique_ptr<ReplayRecorder> m_recorder;  // streaming, until saved
  std::optional<std::filesystem::path> m_recordingPath;
  FrameInput* m_frameInput = nullptr;
  std::deque<std::unique_ptr<FrameInput>> m_frameInputs;        // history; addresses stay put
  std::unique_ptr<FrameInput> m_frameInputCache[2];              // ring
  std::vector<std::string> m_triggerDataKeys;
  std::vector<std::string> m_triggerDataValues;
  std::int32_t m_currentFrame = 0;
  ReplayWriter m_replayWriter = nullptr;
};

}  // namespace VORN::Engine::Simulation
