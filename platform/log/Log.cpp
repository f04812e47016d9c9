/*
 * Passes each log call through one process-wide state holding the switch, the lock and the current
 * sink. The public level methods all end in the private Write, which tests the switch, takes the
 * lock and calls the sink. The default sink and LogText share one escaper, which decodes UTF-8 a
 * sequence at a time and differs between them only in how it treats line breaks and tabs. The
 * capturing sink chains itself in through SetSink and has a lock of its own for its readers.
 */
#include "platform/log/Log.h"
#include "platform/log/LogText.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace VORN::Platform {
namespace {

// The length of the UTF-8 sequence at `text[at]` and its code point; 0 when the bytes there are
// no well-formed sequence (overlong forms and surrogates included).
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t& point) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t low = 0;
  if (lead < 0x80) {
    point = lead;
    return 1;
  }
  // C0 and C1 could only start overlong forms, and leads above F4 only points past 0x10FFFF, so
  // both are refused here along with stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, point = lead & 0x1F, low = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, point = lead & 0x0F, low = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, point = lead & 0x07, low = 0x10000;
  else return 0;
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(at + i) & 0x3F);
  }
  // `low` is the smallest point that needs this length: E0 80 AF decodes to 0x2F, below 0x800, and
  // is refused as overlong.
  if (point < low || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

bool IsEscapedPoint(char32_t point) {
  return point < 0x20 || point == 0x7F || (point >= 0x80 && point <= 0x9F) || (point >= 0x202A && point <= 0x202E) ||
         (point >= 0x2066 && point <= 0x2069) || point == 0x200E || point == 0x200F || point == 0x061C;
}

// `text` with its escapes; line breaks kept (followed by `indent`) when `keepLines`.
std::string Escape(std::string_view text, std::size_t maxBytes, bool keepLines, std::string_view indent) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(std::min(text.size(), maxBytes) + 8);
  for (std::size_t at = 0; at < text.size();) {
    char32_t point = 0;
    const std::size_t length = Utf8Sequence(text, at, point);
    std::string piece;
    if (length == 0) {
      const auto byte = static_cast<unsigned char>(text[at]);
      piece = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
    } else if (point == '\n' && keepLines) {
      piece = "\n" + std::string(indent);
    } else if (point == '\t' && keepLines) {
      piece = "\t";
    } else if (point == '\n') {
      piece = "\\n";
    } else if (point == '\r') {
      piece = "\\r";
    } else if (point == '\t') {
      piece = "\\t";
    } else if (point < 0x80 && IsEscapedPoint(point)) {
      piece = {'\\', 'x', kHex[point >> 4], kHex[point & 0x0F]};
    } else if (IsEscapedPoint(point)) {
      piece = "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) piece.push_back(kHex[(point >> shift) & 0x0F]);
    } else {
      piece.assign(text.substr(at, length));
    }
    // The piece is tested whole, so an escape is never split. The dots come on top of the limit:
    // "ab" and a line break with maxBytes 3 give "ab...".
    if (out.size() + piece.size() > maxBytes) {
      out += "...";
      return out;
    }
    out += piece;
    // After a malformed byte only that byte is skipped, so a valid sequence right behind it is
    // still decoded.
    at += length == 0 ? 1 : length;
  }
  return out;
}

// One record a line: a line break continues the message on an indented line; every other
// control character is escaped (LogText.h).
class StandardErrorSink final : public LogSink {
 public:
  void Write(LogLevel level, std::string_view message) override {
    std::string_view name = ToString(level);
    const std::string text = Escape(message, std::string_view::npos, true, "    ");
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(name.size()), name.data(), static_cast<int>(text.size()),
                 text.data());
  }
};

struct LogState {
  std::mutex mutex;
  StandardErrorSink defaultSink;
  LogSink* sink = &defaultSink;
  std::atomic<bool> enabled{true};
};

// Built on first use, so logging also works from the initialisers of other statics.
LogState& State() {
  static LogState state;
  return state;
}

}  // namespace

std::string LogText(std::string_view text, std::size_t maxBytes) { return Escape(text, maxBytes, false, {}); }

std::string_view ToString(LogLevel level) noexcept {
  switch (level) {
    case LogLevel::Info: return "Info";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Error: return "Error";
    case LogLevel::Exception: return "Exception";
  }
  return "Unknown";
}

// The sink runs with the mutex held, and the mutex is not recursive: a sink's Write must not log
// or call SetSink. To pass an entry on it calls the other sink directly; DefaultSink takes no
// lock.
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
  // Rethrowing a null exception_ptr is undefined, so it is answered first.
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
  // The default sink is reported as nullptr, which restores it when handed back. Because the lock
  // is held, no Write is still running in the old sink once this returns.
  LogSink* previous = state.sink == &state.defaultSink ? nullptr : state.sink;
  state.sink = sink ? sink : &state.defaultSink;
  return previous;
}

LogSink& Log::DefaultSink() { return State().defaultSink; }

CapturingLogSink::CapturingLogSink() { m_previous = Log::SetSink(this); }
// Nested captures must end in reverse order, or this would reinstall a sink that is already
// destroyed.
CapturingLogSink::~CapturingLogSink() { Log::SetSink(m_previous); }

void CapturingLogSink::Write(LogLevel level, std::string_view message) {
  // Log's mutex covers only writes made through Log; this one guards the entries against readers
  // on other threads, which get copies.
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
