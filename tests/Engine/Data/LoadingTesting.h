#pragma once
// Helpers of the module-reading tests: running a routine to its end, temporary level trees,
// captured log lines.

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"

namespace VORN::Test {

namespace fs = std::filesystem;

inline Platform::Routine Catching(Platform::Routine inner, std::exception_ptr* failure, bool* done) {
  try {
    co_await inner;
  } catch (...) {
    *failure = std::current_exception();
  }
  *done = true;
}

// Pumps a runner (and the asset catalogue) until `routine` ends; returns its failure, if any.
inline std::exception_ptr RunToEnd(Platform::Routine routine, int* frames = nullptr) {
  std::exception_ptr failure;
  bool done = false;
  Platform::RoutineRunner runner;
  runner.Start(Catching(std::move(routine), &failure, &done));
  int pumps = 0;
  while (!done && pumps < 200000) {
    Platform::AssetCatalog::Current().Pump();
    runner.Pump();
    ++pumps;
    if (!done && pumps > 100) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  EXPECT_TRUE(done) << "the routine did not end";
  if (frames) *frames = pumps;
  return failure;
}

inline std::string FailureText(const std::exception_ptr& failure) { return failure ? Platform::Log::Describe(failure) : ""; }

// A fresh temporary folder, removed with its contents at the end.
class TempTree {
 public:
  TempTree() {
    std::random_device random;
    m_root = fs::temp_directory_path() / ("vorn_loading_" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(m_root);
  }
  ~TempTree() {
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const fs::path& Root() const { return m_root; }
  std::string Path(const std::string& relative = "") const { return (m_root / relative).generic_string(); }
  void Write(const std::string& relative, const std::string& bytes) const {
    const fs::path path = m_root / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(m_root / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& relative) const { return fs::exists(m_root / relative); }
  // Copies a fixture folder (of VORN_LOADING_TESTDATA) into the tree.
  void CopyFixture(const std::string& fixture, const std::string& relative) const {
    fs::create_directories((m_root / relative).parent_path());
    fs::copy(fs::path(VORN_LOADING_TESTDATA) / fixture, m_root / relative, fs::copy_options::recursive);
  }

 private:
  fs::path m_root;
};

// No warning, error or exception was logged (timing lines are information).
inline bool NoProblems(const Platform::CapturingLogSink& log) {
  for (const auto& entry : log.Entries()) {
    if (entry.level != Platform::LogLevel::Info) return false;
  }
  return true;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

inline int CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

}  // namespace VORN::Test
