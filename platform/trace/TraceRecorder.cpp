/*
 * Turns the library's flat entry points into events held in memory and, on stop, into a JSON trace
 * file. Each begin, end, instant or counter entry builds a TraceEvent and hands it to the one
 * shared recorder, through Record directly or through RecordWith when a callback supplies
 * arguments. Events arriving before Start or after Stop are dropped, while names can be registered
 * at any time and are looked up only when read or written out. Initialize sets a flag that
 * recording does not consult.
 */
#include "platform/trace/TraceRecorder.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include "platform/trace/TraceLibrary.h"

namespace VORN::Platform {

// Built on first use; C++ makes that construction happen once even when threads race to it.
TraceRecorder& TraceRecorder::Instance() {
  static TraceRecorder recorder;
  return recorder;
}

bool TraceRecorder::IsInitialized() const {
  std::lock_guard lock(m_mutex);
  return m_initialized;
}

// Relaxed and lock-free, so the answer may be stale by the time the caller acts on it. Record and
// RecordWith therefore check again under the mutex.
bool TraceRecorder::IsTracing() const { return m_tracing.load(std::memory_order_relaxed); }

// Returns a full copy, so the caller can walk it while other threads go on recording.
std::vector<TraceEvent> TraceRecorder::Events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

std::string TraceRecorder::NameOf(std::int32_t id) const {
  std::lock_guard lock(m_mutex);
  // Also covers the -1 that end events carry as their name.
  if (id < 0 || static_cast<std::size_t>(id) >= m_names.size()) return {};
  return m_names[static_cast<std::size_t>(id)];
}

std::int32_t TraceRecorder::RegisteredNameCount() const {
  std::lock_guard lock(m_mutex);
  return static_cast<std::int32_t>(m_names.size());
}

// Finds the depth counter by linear search, adding one at zero when the key is new. The caller
// must hold m_mutex and finish with the reference before the next call, since push_back may move
// the counters.
int& TraceRecorder::OpenCount(TraceTrack track, std::int32_t category) {
  // The category counts only on the dynamic track: (Simulation, 7) becomes key (0, 0), while
  // (Dynamic, 7) becomes (2, 7).
  std::pair<int, std::int32_t> key{static_cast<int>(track), track == TraceTrack::Dynamic ? category : 0};
  for (auto& [where, depth] : m_open) {
    if (where == key) return depth;
  }
  m_open.push_back({key, 0});
  return m_open.back().second;
}

int TraceRecorder::OpenSlices(TraceTrack track, std::int32_t category) const {
  std::lock_guard lock(m_mutex);
  // Asking about a track not seen yet appends a zero entry to m_open, which is why the const has
  // to be cast away.
  return const_cast<TraceRecorder*>(this)->OpenCount(track, category);
}

int TraceRecorder::UnmatchedEnds() const {
  std::lock_guard lock(m_mutex);
  return m_unmatchedEnds;
}

// Tracing stays on if it was on. Slices open at this point are forgotten, so their later ends
// count as unmatched.
void TraceRecorder::Clear() {
  std::lock_guard lock(m_mutex);
  m_events.clear();
  m_open.clear();
  m_unmatchedEnds = 0;
}

void TraceRecorder::Initialize() {
  std::lock_guard lock(m_mutex);
  m_initialized = true;
}

// Keeps the events of an earlier run; call Clear first for a fresh recording.
void TraceRecorder::Start() {
  std::lock_guard lock(m_mutex);
  m_tracing = true;
}

namespace {

const char* KindName(TraceEventKind kind) {
  switch (kind) {
    case TraceEventKind::Begin: return "B";
    case TraceEventKind::End: return "E";
    case TraceEventKind::Instant: return "i";
    case TraceEventKind::Counter: return "C";
  }
  return "?";
}

// Quotes and escapes a text for JSON. Control bytes become four-digit escapes: a newline, 0x0A,
// gives 0 and a as its last two digits. The loop variable is unsigned so that UTF-8 bytes from
// 0x80 up are not taken for negative values below 0x20; they pass through unchanged.
std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

// Holds the mutex while writing, so the events and names cannot change underneath. The events stay
// in memory afterwards, and tracing is off even when the result is -1.
std::int32_t TraceRecorder::Stop(const char* outputFilename) {
  std::lock_guard lock(m_mutex);
  m_tracing = false;
  auto count = static_cast<std::int32_t>(std::min<std::size_t>(m_events.size(), std::numeric_limits<std::int32_t>::max()));
  if (!outputFilename || !*outputFilename) return count;
  std::ofstream out(outputFilename, std::ios::binary | std::ios::trunc);
  out << "[\n";
  for (std::size_t i = 0; i < m_events.size(); ++i) {
    const TraceEvent& event = m_events[i];
    std::string name = event.name >= 0 && static_cast<std::size_t>(event.name) < m_names.size()
                           ? m_names[static_cast<std::size_t>(event.name)]
                           : std::string();
    // The track and category fold into one thread id: presentation is 1000, dynamic category 5 is
    // 2005. The timestamp is the event's index, so the file shows order and nesting but no real
    // durations.
    out << "{\"ph\":\"" << KindName(event.kind) << "\",\"tid\":" << static_cast<int>(event.track) * 1000 + event.category
        << ",\"ts\":" << i << ",\"name\":" << JsonText(name);
    // Only a counter's value is written as args; arguments added to other events can be read
    // through Events.
    if (event.kind == TraceEventKind::Counter) out << ",\"args\":{\"value\":" << event.value << "}";
    out << "}" << (i + 1 < m_events.size() ? ",\n" : "\n");
  }
  out << "]\n";
  return out ? count : -1;
}

// The id is the index in m_names, starting at 0. Registering the same text twice gives two ids,
// and null is stored as an empty text.
std::int32_t TraceRecorder::RegisterName(const char* name) {
  std::lock_guard lock(m_mutex);
  m_names.emplace_back(name ? name : "");
  return static_cast<std::int32_t>(m_names.size() - 1);
}

void TraceRecorder::Record(TraceEvent event) {
  if (!m_tracing.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(m_mutex);
  // Stop may have run between the unlocked check and taking the mutex; without this second look an
  // event could slip in after the count was returned.
  if (!m_tracing) return;
  int& depth = OpenCount(event.track, event.category);
  if (event.kind == TraceEventKind::Begin) {
    ++depth;
  } else if (event.kind == TraceEventKind::End) {
    if (depth > 0) {
      --depth;
    } else {
      // The depth stays at zero, so a stray end cannot cancel out a later begin.
      ++m_unmatchedEnds;
    }
  }
  m_events.push_back(std::move(event));
}

// The context is the address of this function's own event, valid only until the callback returns.
// The mutex is held throughout, so other threads wait, and events the callback itself records land
// before this one. If the callback stops tracing, Record drops the event.
void TraceRecorder::RecordWith(TraceEvent event, void (*callback)(std::intptr_t, std::intptr_t), std::intptr_t data) {
  if (!m_tracing.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(m_mutex);
  if (!m_tracing) return;
  if (callback) callback(data, reinterpret_cast<std::intptr_t>(&event));
  Record(std::move(event));
}

// Needs no lock, because the event is not in m_events yet. A nonzero context must be the one
// handed to a running callback, as it is cast straight back to a pointer.
void TraceRecorder::AddArgument(std::intptr_t context, TraceArgument argument) {
  if (context == 0) return;
  reinterpret_cast<TraceEvent*>(context)->arguments.push_back(std::move(argument));
}

// ---- Library entry points ----

namespace TraceLibrary {
namespace {
TraceEvent Event(TraceTrack track, TraceEventKind kind, std::int32_t name, std::int32_t category = 0,
                 double value = 0.0) {
  TraceEvent event;
  event.track = track;
  event.kind = kind;
  event.name = name;
  event.category = category;
  event.value = value;
  return event;
}
TraceRecorder& Recorder() { return TraceRecorder::Instance(); }
}  // namespace

void PerfettoInitialize() { Recorder().Initialize(); }
// The buffer size is ignored; the event list grows as needed.
void PerfettoStartTracing(std::int32_t) { Recorder().Start(); }
std::int32_t PerfettoStopTracing(const char* outputFilename) { return Recorder().Stop(outputFilename); }
std::int32_t PerfettoRegisterName(const char* name) { return Recorder().RegisterName(name); }

void PerfettoSimulationEventBegin(std::int32_t name) {
  Recorder().Record(Event(TraceTrack::Simulation, TraceEventKind::Begin, name));
}
void PerfettoPresentationEventBegin(std::int32_t name) {
  if (!Recorder().IsTracing()) return;  // the per-model slices of a frame build nothing while nothing records
  Recorder().Record(Event(TraceTrack::Presentation, TraceEventKind::Begin, name));
}
void PerfettoSimulationEventBeginWithInteger(std::int32_t name, std::int32_t key, std::int32_t value) {
  if (!Recorder().IsTracing()) return;  // build no argument list while nothing records
  TraceEvent event = Event(TraceTrack::Simulation, TraceEventKind::Begin, name);
  event.arguments.push_back({key, value});
  Recorder().Record(std::move(event));
}
void PerfettoPresentationEventBeginWithInteger(std::int32_t name, std::int32_t key, std::int32_t value) {
  if (!Recorder().IsTracing()) return;  // build no argument list while nothing records
  TraceEvent event = Event(TraceTrack::Presentation, TraceEventKind::Begin, name);
  event.arguments.push_back({key, value});
  Recorder().Record(std::move(event));
}
void PerfettoSimulationEventEnd() { Recorder().Record(Event(TraceTrack::Simulation, TraceEventKind::End, -1)); }
void PerfettoPresentationEventEnd() {
  if (!Recorder().IsTracing()) return;
  Recorder().Record(Event(TraceTrack::Presentation, TraceEventKind::End, -1));
}
void PerfettoSimulationCounter(std::int32_t name, double value) {
  Recorder().Record(Event(TraceTrack::Simulation, TraceEventKind::Counter, name, 0, value));
}
void PerfettoPresentationCounter(std::int32_t name, double value) {
  Recorder().Record(Event(TraceTrack::Presentation, TraceEventKind::Counter, name, 0, value));
}
void PerfettoDynamicEventBegin(std::int32_t category, std::int32_t name) {
  Recorder().Record(Event(TraceTrack::Dynamic, TraceEventKind::Begin, name, category));
}
void PerfettoDynamicEventEnd(std::int32_t category) {
  // Ends have no name but need the category, which selects the depth to close.
  Recorder().Record(Event(TraceTrack::Dynamic, TraceEventKind::End, -1, category));
}
void PerfettoDynamicCounter(std::int32_t category, std::int32_t name, double value) {
  Recorder().Record(Event(TraceTrack::Dynamic, TraceEventKind::Counter, name, category, value));
}

void PerfettoSimulationEventBeginWith(std::int32_t name, EventCallback callback, std::intptr_t data) {
  Recorder().RecordWith(Event(TraceTrack::Simulation, TraceEventKind::Begin, name), callback, data);
}
void PerfettoPresentationEventBeginWith(std::int32_t name, EventCallback callback, std::intptr_t data) {
  Recorder().RecordWith(Event(TraceTrack::Presentation, TraceEventKind::Begin, name), callback, data);
}
void PerfettoSimulationEventInstantWith(std::int32_t name, EventCallback callback, std::intptr_t data) {
  Recorder().RecordWith(Event(TraceTrack::Simulation, TraceEventKind::Instant, name), callback, data);
}
void PerfettoPresentationEventInstantWith(std::int32_t name, EventCallback callback, std::intptr_t data) {
  Recorder().RecordWith(Event(TraceTrack::Presentation, TraceEventKind::Instant, name), callback, data);
}
void PerfettoDynamicEventBeginWith(std::int32_t category, std::int32_t name, EventCallback callback,
                                   std::intptr_t data) {
  Recorder().RecordWith(Event(TraceTrack::Dynamic, TraceEventKind::Begin, name, category), callback, data);
}
void PerfettoDynamicEventInstantWith(std::int32_t category, std::int32_t name, EventCallback callback,
                                     std::intptr_t data) {
  Recorder().RecordWith(Event(TraceTrack::Dynamic, TraceEventKind::Instant, name, category), callback, data);
}

void PerfettoEventAddBool(std::intptr_t context, std::int32_t name, std::int32_t value) {
  // The comparison makes the variant hold a bool; passing the integer itself would store an int32.
  TraceRecorder::AddArgument(context, {name, value != 0});
}
void PerfettoEventAddInteger(std::intptr_t context, std::int32_t name, std::int32_t value) {
  TraceRecorder::AddArgument(context, {name, value});
}
void PerfettoEventAddDouble(std::intptr_t context, std::int32_t name, double value) {
  TraceRecorder::AddArgument(context, {name, value});
}
void PerfettoEventAddString(std::intptr_t context, std::int32_t name, const char* value) {
  // Copies the text, so the caller's buffer need not outlive the call; null becomes an empty
  // string.
  TraceRecorder::AddArgument(context, {name, std::string(value ? value : "")});
}

}  // namespace TraceLibrary
}  // namespace VORN::Platform
