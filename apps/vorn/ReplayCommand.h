#pragma once
// What `vorn simulate --record` and `vorn replay` share besides the headless game itself: the
// determinism switch while the world is built, and the writing of the replay file.

#include <memory>
#include <optional>
#include <string>

#include "Engine/Simulation/Replay/ReplayFile.h"

namespace VORN::Engine::Simulation {
class SharedData;
}

namespace VORN::App {

// Turns the determinism checkpoints on (when `on`) for the worlds built while it lives.
class DeterministicLogSwitch {
 public:
  explicit DeterministicLogSwitch(bool on);
  ~DeterministicLogSwitch();
  DeterministicLogSwitch(const DeterministicLogSwitch&) = delete;
  DeterministicLogSwitch& operator=(const DeterministicLogSwitch&) = delete;

 private:
  bool m_previous;
};

// Writes `record` as a replay file at `path`; on failure prints the reason and returns false.
bool WriteReplayFile(const std::string& command, const std::string& path, const Engine::Simulation::ReplayRecord& record);

}  // namespace VORN::App
