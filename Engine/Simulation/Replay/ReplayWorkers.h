#pragma once

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace VORN::Engine::Simulation {

// The CPUs the calling thread may run on: those of its affinity mask where the system tells
// (a process started under taskset, or in a container limited to a few cores, has fewer than
// the machine), else the machine's hardware threads; at least 1.
inline unsigned UsableCpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // Fails on machines with more CPUs than the set holds: the machine's count then.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    if (const int count = CPU_COUNT(&set); count > 0) return static_cast<unsigned>(count);
  }
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// The worker threads replay work takes on this machine (a checkpoint recording's compression,
// a verification's dumps): one fewer than the CPUs the process may use, leaving one to the
// game's thread (more workers than CPUs only take turns on them, and under a load take the
// game's thread's share), and at most MaxReplayWorkers, which keeps the pools' memory sane on
// machines with many cores (a phone has fewer).
inline constexpr unsigned MaxReplayWorkers = 16;

inline unsigned MachineReplayWorkers() {
  const unsigned cpus = UsableCpus();
  return std::clamp(cpus > 1 ? cpus - 1 : 1u, 1u, MaxReplayWorkers);
}

}  // namespace VORN::Engine::Simulation
