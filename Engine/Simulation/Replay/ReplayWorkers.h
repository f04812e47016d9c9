#pragma once

#include <algorithm>
#include <thread>

namespace VORN::Engine::Simulation {

// The worker threads replay work takes on this machine (a checkpoint recording's compression,
// a verification's dumps): one fewer than the hardware threads, leaving one to the game's
// thread, and at most MaxReplayWorkers, which keeps the pools' memory sane on machines with
// many cores (a phone has fewer).
inline constexpr unsigned MaxReplayWorkers = 16;

inline unsigned MachineReplayWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, MaxReplayWorkers);
}

}  // namespace VORN::Engine::Simulation
