/*
 * Wraps another input proxy and makes reads of outside trigger data fail by throwing a
 * SimulationError. Enqueued trigger data is dropped and never reaches the inner proxy; frames,
 * recorded inputs, checkpoints, function call checks and the finish are forwarded unchanged.
 */
#pragma once
// An input proxy over a local game's that refuses every outside read as a multiplayer game
// refuses it ("Not allowed in multi-player game."), and passes everything else on.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Engine/Simulation/Actions/SimulationErrors.h"
#include "Engine/Simulation/Input/InputProxy.h"

namespace VORN::Engine::Scripting::Testing {

class RefusingInputs final : public Simulation::InputProxy {
 public:
  // Held by reference, so the inner proxy must outlive this one.
  explicit RefusingInputs(Simulation::InputProxy& inner) : m_inner(inner) {}
  // Throws before touching the output argument; no return is needed because Refuse is noreturn.
  bool DequeueTriggerData(const std::string&, std::vector<std::uint8_t>&) override { Refuse(); }
  bool DequeueTriggerData(const std::string&, std::string&) override { Refuse(); }
  // Accepts the data silently, so a script that only sends does not fail.
  void EnqueueTriggerData(const std::string&, const std::vector<std::uint8_t>&) override {}
  void EnqueueTriggerData(const std::string&, const std::string&) override {}
  void RecordOrCheckTriggerFunctionCall(const std::string& name, const std::string* value) override {
    m_inner.RecordOrCheckTriggerFunctionCall(name, value);
  }
  bool NextFrame(Simulation::FrameInput*& frame) override { return m_inner.NextFrame(frame); }
  void RecordInput(const Simulation::OneInput& input) override { m_inner.RecordInput(input); }
  void RecordCheckPoint(const std::string& name, std::int32_t value,
                        const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot) override {
    m_inner.RecordCheckPoint(name, value, snapshot);
  }
  Platform::Routine Finish() override { return m_inner.Finish(); }

 private:
  [[noreturn]] static void Refuse() { throw Simulation::SimulationError("Not allowed in multi-player game."); }
  Simulation::InputProxy& m_inner;
};

}  // namespace VORN::Engine::Scripting::Testing
