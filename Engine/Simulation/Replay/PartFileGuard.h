#pragma once
// Removes a half-written file when the process is ended by a signal while the file is being
// written: between Arm and Disarm, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGXCPU,
// SIGXFSZ, SIGUSR1, SIGUSR2 and the crash signals SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT
// unlink it first and then take their previous course (the handler that was installed before,
// or the default action, which ends the process). One file at a time per process: the replay
// recorder writes one archive at a time.

#include <filesystem>

namespace VORN::Engine::Simulation {

class PartFileGuard {
 public:
  PartFileGuard() = default;
  ~PartFileGuard() { Disarm(); }
  PartFileGuard(const PartFileGuard&) = delete;
  PartFileGuard& operator=(const PartFileGuard&) = delete;

  // Watches `path` (false when another guard watches a file, or the path is too long to keep:
  // the file is then not watched).
  bool Arm(const std::filesystem::path& path);
  // Stops watching (the file stays as it is); does nothing when not armed.
  void Disarm() noexcept;

 private:
  bool m_armed = false;
};

}  // namespace VORN::Engine::Simulation
