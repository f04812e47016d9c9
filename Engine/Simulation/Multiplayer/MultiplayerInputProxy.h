#pragma once
// MultiplayerInputProxy: the input proxy of a multiplayer game. Frames come from the relay
// through the manager, at 32 ticks per second sped up by the client's backlog multiplier; local
// commands go to the relay; scripts may not read outside values (every client must compute the
// same game); a saved replay goes to "Replays/Multiplayer/<stamp>.replay" under the persistent
// data folder.

#include <ctime>
#include <functional>

#include "Engine/Simulation/Input/InputProxy.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"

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
  bool NextFrame(Simulation::FrameInput*& frame) override { return m_manager.NextFrame(frame); }
  void RecordInput(const Simulation::OneInput& input) override { m_manager.RecordInput(input); }
  void RecordCheckPoint(const std::string&, std::int32_t, const std::map<std::int32_t, std::vector<std::uint8_t>>&) override {}
  // Writes the replay and logs "Replay file saved to <path>"; a failure is logged.
  void SaveReplay() override;
  // The match's result: the manager keeps it and marks the game finished.
  void RecordEndGameResult(const Simulation::PlayerEndResults& results) override { m_manager.EndGame(results); }
  Platform::Routine Finish() override { return m_manager.Finish(); }
  void Quit() override { m_manager.Quit(); }
  std::int32_t GetTargetFrameRate() override { return 32; }
  float FrameRateMultiplier() override { return m_manager.FrameRateMultiplier(); }

  const ReplayRecord::MapData& ReplayData() const noexcept { return m_replayData; }
  // The local date and time of saving; replaceable for tests.
  std::function<std::tm()> LocalTime;

 private:
  MultiplayerManager& m_manager;
  ReplayRecord::MapData m_replayData;
};

}  // namespace VORN::Engine::Multiplayer
