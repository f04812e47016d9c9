#pragma once
// What the trace library stand-in recorded, for tests and for writing a trace file.
//
// Slices nest per track (per category on the dynamic track): each end closes the innermost open
// slice there. An end with no open slice is recorded and counted as unmatched. Events are kept
// in call order. Thread-safe.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace VORN::Platform {

enum class TraceTrack { Simulation, Presentation, Dynamic };
enum class TraceEventKind { Begin, End, Instant, Counter };

struct TraceArgument {
  std::int32_t name = 0;
  std::variant<bool, std::int32_t, double, std::string> value;
  friend bool operator==(const TraceArgument&, const TraceArgument&) = default;
};

struct TraceEvent {
  TraceTrack track = TraceTrack::Simulation;
  std::int32_t category = 0;  // dynamic track only
  TraceEventKind kind = TraceEventKind::Begin;
  std::int32_t name = -1;     // -1 for ends
  double value = 0.0;         // counters
  std::vector<TraceArgument> arguments;
};

class TraceRecorder {
 public:
  static TraceRecorder& Instance();

  bool IsInitialized() const;
  bool IsTracing() const;
  std::vector<TraceEvent> Events() const;
  // The text registered under `id` (empty for an unknown id).
  std::string NameOf(std::int32_t id) const;
  std::int32_t RegisteredNameCount() const;
  // Slices open on a track (and category, for the dynamic track).
  int OpenSlices(TraceTrack track, std::int32_t category = 0) const;
  int UnmatchedEnds() const;
  // Forgets the recorded events and open slices; names stay registered.
  void Clear();

  // Library side (TraceLibrary.h).
  void Initialize();
  void Start();
  std::int32_t Stop(const char* outputFilename);
  std::int32_t RegisterName(const char* name);
  void Record(TraceEvent event);
  // Records an event whose arguments a callback adds through the returned context.
  void RecordWith(TraceEvent event, void (*callback)(std::intptr_t, std::intptr_t), std::intptr_t data);
  static void AddArgument(std::intptr_t context, TraceArgument argument);

 private:
  int& OpenCount(TraceTrack track, std::int32_t category);

  mutable std::recursive_mutex m_mutex;  // callbacks re-enter while an event is being built
  bool m_initialized = false;
  // Written under the mutex; read without it by the recording calls' early exit, so that a
  // slice costs no lock while nothing records.
  std::atomic<bool> m_tracing{false};
  std::vector<std::string> m_names;
  std::vector<TraceEvent> m_events;
  std::vector<std::pair<std::pair<int, std::int32_t>, int>> m_open;  // ((track, category), depth)
  int m_unmatchedEnds = 0;
};

}  // namespace VORN::Platform
