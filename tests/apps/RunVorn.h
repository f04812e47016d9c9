#pragma once
// Runs the built `vorn` program as a user would, for the tests under tests/apps.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

// Runs the program with `args` (each shell-quoted), capturing stdout and stderr apart. With
// `stdoutTo` standard output goes to that file instead (and `out` stays empty).
inline RunResult RunVorn(const std::vector<std::string>& args, const std::string& stdoutTo = "") {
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

}  // namespace VORN::Testing
