#pragma once
// MultiplayerInputProxy: the input proxy of a multiplayer game. Frames come from the relay
// through the manager, at 32 ticks per second sped up by the client's backlog multiplier; local
// commands go to the relay; scripts may not read outside values (every client must compute the
// same game); a saved replay goes to "Replays/Multiplayer/<stamp>.replay" under the persistent
// data folder.
//
// Streaming (StreamRecording) it also records the game as it is played into a replay file of
// its own: every frame handed out with each player's commands under that player's entry, and,
// when the checkpoints run, both checkpoints of every tick, so that `vorn replay --verify`
// checks a peer's game tick by tick.

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

#include "Engine/Simulation/Input/InputProxy.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "Engine/Simulation/Replay/ReplayRecorder.h"

namespace VORN::Engine::Multiplayer {

class MultiplayerInputProxy final : public Simulation::InputProxy {
 public:
  // Writes the frame rate 32 into the map data, so that a saved replay plays back at it.
  MultiplayerInputProxy(MultiplayerManager& manager, ReplayRecord::MapData replayData);

  // Raise SimulationError "Not allowed in multi-player game.".
  bool DequeueTriggerData(const std::string& key, std::vector<std::uint8_t>& value) override;
  bool DequeueTriggerData(const std::string& key, std::string& value) override;
  void EnqueueTriggerData(const std::string&, const std::vector<std::uint8_t>&) override {}
  void EnqueueTriggerData(const std::string&, const std::string&) override {}
  void RecordOrCheckTriggerFunctionCall(const std::string&, const std::string*) override {}
  bool NextFrame(Simulation::FrameInput*& frame) override;
  void RecordInput(const Simulation::OneInput& input) override { m_manager.RecordInput(input); }
  // Nothing, unless streaming. Streaming, raises std::runtime_error "CheckPoint frame
  // mismatch: ..." when `name` skipped a tick or records twice in one.
  void RecordCheckPoint(const std::string& name, std::int32_t value,
                        const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot) override;
  void RecordSparseCheckPoint(const std::string& name, std::int32_t value,
                              const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                              const NonZeroRanges& nonZero) override;
  // Writes the replay and logs "Replay file saved to <path>"; a failure is logged.
  void SaveReplay() override;
  // The match's result: the manager keeps it and marks the game finished.
  void RecordEndGameResult(const Simulation::PlayerEndResults& results) override { m_manager.EndGame(results); }
  Platform::Routine Finish() override { return m_manager.Finish(); }
  void Quit() override { m_manager.Quit(); }
  std::int32_t GetTargetFrameRate() override { return 32; }
  float FrameRateMultiplier() override { return m_manager.FrameRateMultiplier(); }

  const ReplayRecord::MapData& ReplayData() const noexcept { return m_replayData; }

  // From the first frame on, records the game into `recorder` for `players` players.
  void StreamRecording(std::unique_ptr<Simulation::ReplayRecorder> recorder, std::int32_t players);
  bool Streams() const noexcept { return m_recorder != nullptr || m_recordingSaved; }
  bool RecordingSaved() const noexcept { return m_recordingSaved; }
  // Writes the streamed recording to `path`; nothing is recorded afterwards. Raises
  // ReplayFileError on failure and std::logic_error when not streaming or saved already.
  void SaveRecording(const std::filesystem::path& path);
  // The local date and time of saving; replaceable for tests.
  std::function<std::tm()> LocalTime;

 private:
  void AddCheckPoint(const std::string& name, std::int32_t value, const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                     const NonZeroRanges* nonZero);

  MultiplayerManager& m_manager;
  ReplayRecord::MapData m_replayData;
  std::unique_ptr<Simulation::ReplayRecorder> m_recorder;  // streaming, until saved
  bool m_recordingSaved = false;
  std::int32_t m_framesHandedOut = 0;
};

}  // namespace VORN::Engine::Multiplayer
