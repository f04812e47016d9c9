#pragma once
// InputProxy: where the inputs of each simulation frame come from (local play, a replay, the
// multiplayer relay). The input clock asks it for the next frame once per admitted tick; the
// input system hands it every command the local player gives; the scripting runtime records
// the values it reads from outside the simulation through it.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Simulation/Flow/EndGameResult.h"
#include "Engine/Simulation/Input/FrameInput.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::Simulation {

class InputProxy {
 public:
  virtual ~InputProxy() = default;

  // Trigger-data log: a value recorded earlier (replay), else false.
  virtual bool DequeueTriggerData(const std::string& key, std::vector<std::uint8_t>& value) = 0;
  virtual void EnqueueTriggerData(const std::string& key, const std::vector<std::uint8_t>& value) = 0;
  virtual bool DequeueTriggerData(const std::string& key, std::string& value) = 0;
  virtual void EnqueueTriggerData(const std::string& key, const std::string& value) = 0;
  // `returnValue` null for none.
  virtual void RecordOrCheckTriggerFunctionCall(const std::string& name, const std::string* returnValue) = 0;
  // The next frame; false while it has not arrived. The frame stays valid until the next call.
  virtual bool NextFrame(FrameInput*& frameInput) = 0;
  virtual void RecordInput(const OneInput& oneInput) = 0;
  // `snapshot` maps entity index to the byte form of that entity's checkpoint record.
  virtual void RecordCheckPoint(const std::string& name, std::int32_t value,
                                const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot) = 0;
  // Byte ranges [first, second) of a record, in order.
  using ByteRanges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // Fills, for the record of an entity index, the ranges outside which all its bytes are zero.
  using NonZeroRanges = std::function<void(std::int32_t index, ByteRanges& ranges)>;
  // RecordCheckPoint of records whose bytes other than zero lie within `nonZero`'s ranges (the
  // caller's promise): a proxy that records them reads only those. Otherwise the same.
  virtual void RecordSparseCheckPoint(const std::string& name, std::int32_t value,
                                      const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                                      const NonZeroRanges& /*nonZero*/) {
    RecordCheckPoint(name, value, snapshot);
  }
  virtual void SaveReplay() {}
  // The results of the game that just ended; only a multiplayer proxy keeps them (as the
  // match's result).
  virtual void RecordEndGameResult(const PlayerEndResults& /*results*/) {}
  // The end of a game, run by the HUD's end-of-game sequence.
  virtual Platform::Routine Finish() = 0;
  virtual void Quit() {}
  virtual std::int32_t GetTargetFrameRate() { return 16; }
  virtual float FrameRateMultiplier() { return 1.0f; }
};

}  // namespace VORN::Engine::Simulation
