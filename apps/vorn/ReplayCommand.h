#pragma once
// What `vorn simulate --record` and `vorn replay` share: the writing of the replay file. Both
// take Engine/Simulation/Replay/StateCheckPoint after every tick.

#include <string>

#include "Engine/Simulation/Replay/ReplayFile.h"

namespace VORN::App {

// Writes `record` as a replay file at `path`; on failure prints the reason and returns false.
bool WriteReplayFile(const std::string& command, const std::string& path, const Engine::Simulation::ReplayRecord& record);

}  // namespace VORN::App
