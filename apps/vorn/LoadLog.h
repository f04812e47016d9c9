#pragma once
// What the commands that load a level share: a log sink that keeps the engine's warnings and
// errors while it is installed, one that prints them as they come, and a routine that runs
// another and keeps what it throws.

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/Log.h"
#include "platform/routines/Routine.h"

namespace VORN::App {

// Installs itself as the engine's log sink for its lifetime and keeps every warning, error and
// exception in order; info lines (the loader's timing trace) are dropped.
class LoadLog final : public Platform::LogSink {
 public:
  // `withLevel`: each line starts with the level ("Error: ...").
  explicit LoadLog(bool withLevel = false) : m_withLevel(withLevel), m_previous(Platform::Log::SetSink(this)) {}
  ~LoadLog() override { Platform::Log::SetSink(m_previous); }
  LoadLog(const LoadLog&) = delete;
  LoadLog& operator=(const LoadLog&) = delete;

  void Write(Platform::LogLevel level, std::string_view message) override {
    if (level == Platform::LogLevel::Info) return;
    std::lock_guard lock(m_mutex);
    m_lines.emplace_back(m_withLevel ? std::string(Platform::ToString(level)) + ": " + std::string(message) : std::string(message));
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }

 private:
  bool m_withLevel;
  Platform::LogSink* m_previous;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// Passes the engine's warnings and errors to standard error and drops its info lines (the
// loader's timing trace), so that the progress line stays readable.
class QuietLog final : public Platform::LogSink {
 public:
  QuietLog() : m_previous(Platform::Log::SetSink(this)) {}
  ~QuietLog() override { Platform::Log::SetSink(m_previous); }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;
  void Write(Platform::LogLevel level, std::string_view message) override {
    if (level == Platform::LogLevel::Info) return;
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(Platform::ToString(level).size()), Platform::ToString(level).data(),
                 static_cast<int>(message.size()), message.data());
  }

 private:
  Platform::LogSink* m_previous;
};

// Runs `inner` to its end; what it throws is stored in `failure` instead of leaving the runner.
Platform::Routine Catching(Platform::Routine inner, std::exception_ptr* failure);

}  // namespace VORN::App
