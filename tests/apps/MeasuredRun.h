#pragma once
// Runs a program and measures it as the shell's `time` would: wall time, peak memory (the
// child's maximum resident set) and exit code. For the memory tests and the benchmarks that run
// the built `vorn`. The peak of a spawned program is the larger of its own and its parent's at
// the time of the spawn (the child starts in the parent's memory), so measure from a small
// process.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace VORN::Testing {

// AddressSanitizer's quarantine of freed blocks (256 MB) comes on top of what a program keeps,
// so a test's bound on a run's peak memory is larger in a sanitized build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool AddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool AddressSanitized = true;
#else
inline constexpr bool AddressSanitized = false;
#endif
#else
inline constexpr bool AddressSanitized = false;
#endif

struct MeasuredRun {
  double seconds = 0;
  long peakKilobytes = 0;
  double cpuSeconds = 0;  // user and system time of the child, over all its threads
  int exitCode = -1;  // -1: not started, or ended by a signal
};

// Runs `program` with `args` in `folder` (empty: this process's), standard output and error
// going to `log`.
inline MeasuredRun RunMeasured(const std::string& program, const std::vector<std::string>& args, const std::string& log = "/dev/null",
                               const std::string& folder = "") {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  MeasuredRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKilobytes = usage.ru_maxrss;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace VORN::Testing
