#pragma once
// The engine log. Every subsystem writes its lines here at one of four levels; a sink decides
// where they go (standard error by default, a capturing sink in tests).
//
// The master switch (SetEnabled) silences every level at once, as the host engine's logger does;
// entries written while it is off are dropped, not buffered. Writing is thread-safe: background
// tasks may log, and entries reach the sink one at a time in the order the calls took the lock.

#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::Platform {

enum class LogLevel { Info, Warning, Error, Exception };

// Text of a level as it appears in the default sink ("Info", "Warning", ...).
std::string_view ToString(LogLevel level) noexcept;

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(LogLevel level, std::string_view message) = 0;
};

class Log {
 public:
  static void Info(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  // An exception entry: the exception's description (what() for standard exceptions).
  static void Exception(const std::exception& exception);
  static void Exception(const std::exception_ptr& exception);

  // The master switch; on at start-up.
  static void SetEnabled(bool enabled) noexcept;
  static bool IsEnabled() noexcept;

  // Replaces the sink and returns the previous one; nullptr restores the default sink. The sink
  // must outlive its installation.
  static LogSink* SetSink(LogSink* sink);
  // The default sink (standard error), for a sink that passes entries on to the one it replaced.
  static LogSink& DefaultSink();

  // The description an exception entry carries.
  static std::string Describe(const std::exception_ptr& exception);

 private:
  static void Write(LogLevel level, std::string_view message);
};

// Test double: records every entry written while it is installed (and the master switch is on).
// Installs itself on construction and restores the previous sink on destruction.
class CapturingLogSink final : public LogSink {
 public:
  struct Entry {
    LogLevel level;
    std::string message;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  CapturingLogSink();
  ~CapturingLogSink() override;
  CapturingLogSink(const CapturingLogSink&) = delete;
  CapturingLogSink& operator=(const CapturingLogSink&) = delete;

  void Write(LogLevel level, std::string_view message) override;

  std::vector<Entry> Entries() const;
  // Entries of one level, messages only.
  std::vector<std::string> Messages(LogLevel level) const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
  LogSink* m_previous = nullptr;
};

}  // namespace VORN::Platform
