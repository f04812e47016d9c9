#include "platform/log/Log.h"

#include <atomic>
#include <cstdio>

namespace VORN::Platform {
namespace {

class StandardErrorSink final : public LogSink {
 public:
  void Write(LogLevel level, std::string_view message) override {
    std::string_view name = ToString(level);
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(name.size()), name.data(),
                 static_cast<int>(message.size()), message.data());
  }
};

struct LogState {
  std::mutex mutex;
  StandardErrorSink defaultSink;
  LogSink* sink = &defaultSink;
  std::atomic<bool> enabled{true};
};

LogState& State() {
  static LogState state;
  return state;
}

}  // namespace

std::string_view ToString(LogLevel level) noexcept {
  switch (level) {
    case LogLevel::Info: return "Info";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Error: return "Error";
    case LogLevel::Exception: return "Exception";
  }
  return "Unknown";
}

void Log::Write(LogLevel level, std::string_view message) {
  LogState& state = State();
  if (!state.enabled.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(state.mutex);
  state.sink->Write(level, message);
}

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }
void Log::Exception(const std::exception& exception) { Write(LogLevel::Exception, exception.what()); }
void Log::Exception(const std::exception_ptr& exception) {
  Write(LogLevel::Exception, Describe(exception));
}

std::string Log::Describe(const std::exception_ptr& exception) {
  if (!exception) return "(no exception)";
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void Log::SetEnabled(bool enabled) noexcept { State().enabled.store(enabled, std::memory_order_relaxed); }
bool Log::IsEnabled() noexcept { return State().enabled.load(std::memory_order_relaxed); }

LogSink* Log::SetSink(LogSink* sink) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  LogSink* previous = state.sink == &state.defaultSink ? nullptr : state.sink;
  state.sink = sink ? sink : &state.defaultSink;
  return previous;
}

LogSink& Log::DefaultSink() { return State().defaultSink; }

CapturingLogSink::CapturingLogSink() { m_previous = Log::SetSink(this); }
CapturingLogSink::~CapturingLogSink() { Log::SetSink(m_previous); }

void CapturingLogSink::Write(LogLevel level, std::string_view message) {
  std::lock_guard lock(m_mutex);
  m_entries.push_back({level, std::string(message)});
}

std::vector<CapturingLogSink::Entry> CapturingLogSink::Entries() const {
  std::lock_guard lock(m_mutex);
  return m_entries;
}

std::vector<std::string> CapturingLogSink::Messages(LogLevel level) const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> messages;
  for (const Entry& entry : m_entries) {
    if (entry.level == level) messages.push_back(entry.message);
  }
  return messages;
}

void CapturingLogSink::Clear() {
  std::lock_guard lock(m_mutex);
  m_entries.clear();
}

}  // namespace VORN::Platform
