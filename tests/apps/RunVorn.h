#pragma once
// Runs the built `vorn` program as a user would, for the tests under tests/apps.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace VORN::Testing {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The line of `text` from the first place `prefix` stands to the end of that line; "" when
// the prefix is not in the text.
inline std::string LineFrom(const std::string& text, const std::string& prefix) {
  const auto at = text.find(prefix);
  if (at == std::string::npos) return {};
  return text.substr(at, text.find('\n', at) - at);
}

// The program's data folder (preferences, profiles, downloads) for a run that names none: one
// private folder for this test process, removed when it ends. Without it every run would read
// and write the user's own folder, so a switch stored there by an earlier run (the performance
// overlay, a language) would change the pictures and texts a test checks.
inline void KeepUserDataPrivate() {
  if (const char* set = std::getenv("VORN_DATA_DIR"); set != nullptr && *set != '\0') return;
  struct Folder {
    std::string path;
    Folder() {
      char pattern[] = "/tmp/vorn_app_data_XXXXXX";
      if (mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  if (!folder.path.empty()) setenv("VORN_DATA_DIR", folder.path.c_str(), 1);
}

// Runs the program with `args` (each shell-quoted), capturing stdout and stderr apart. With
// `stdoutTo` standard output goes to that file instead (and `out` stays empty).
inline RunResult RunVorn(const std::vector<std::string>& args, const std::string& stdoutTo = "") {
  KeepUserDataPrivate();
  char errPath[] = "/tmp/vorn_app_test_XXXXXX";
  const int errFd = mkstemp(errPath);
  EXPECT_GE(errFd, 0);
  close(errFd);
  std::string command = std::string("'") + VORN_PROGRAM + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  if (!stdoutTo.empty()) command += " >'" + stdoutTo + "'";
  command += std::string(" 2>'") + errPath + "'";
  RunResult run;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe != nullptr) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  run.err = ReadText(errPath);
  std::remove(errPath);
  return run;
}

// A `vorn` started by StartVorn and not yet waited for: the test may signal `pid`.
struct StartedVorn {
  pid_t pid = -1;
  std::string outPath, errPath;
};

// Starts the program with `args` (no shell between), its standard output and error going to
// temporary files; FinishVorn waits for it and reads them.
inline StartedVorn StartVorn(const std::vector<std::string>& args) {
  StartedVorn started;
  KeepUserDataPrivate();
  char outPath[] = "/tmp/vorn_app_test_XXXXXX";
  char errPath[] = "/tmp/vorn_app_test_XXXXXX";
  const int outFd = mkstemp(outPath);
  const int errFd = mkstemp(errPath);
  EXPECT_GE(outFd, 0);
  EXPECT_GE(errFd, 0);
  started.outPath = outPath;
  started.errPath = errPath;
  std::vector<std::string> argv = {VORN_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  started.pid = fork();
  if (started.pid == 0) {
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    execv(VORN_PROGRAM, pointers.data());
    _exit(127);
  }
  EXPECT_GT(started.pid, 0);
  close(outFd);
  close(errFd);
  return started;
}

// Waits for a started program; `exitCode` is -1 when a signal ended it.
inline RunResult FinishVorn(const StartedVorn& started) {
  RunResult run;
  int status = 0;
  if (started.pid > 0 && waitpid(started.pid, &status, 0) == started.pid)
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(started.outPath);
  run.err = ReadText(started.errPath);
  std::remove(started.outPath.c_str());
  std::remove(started.errPath.c_str());
  return run;
}

}  // namespace VORN::Testing
