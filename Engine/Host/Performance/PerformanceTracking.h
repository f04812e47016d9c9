#pragma once
// The frame-rate tracker and the frame-time tracer of performance tracking: plain values fed
// once per rendered frame with the frame's delta time, so that the tracking system and tests
// drive them alike. Histograms hold one entry per distinct whole value (rate, milliseconds), so
// they stay small however long a level runs.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace VORN::Engine::Simulation {

// Compares as T's default comparison does, with the sign inverted: maps keyed by it run from the
// largest key down.
template <class T>
struct ReverseComparer {
  bool operator()(const T& a, const T& b) const { return b < a; }
};

// Per-second rate to the number of seconds at that rate, highest rate first.
using FpsHistogram = std::map<std::int32_t, std::int32_t, ReverseComparer<std::int32_t>>;
// Frame time in whole milliseconds (truncated) to the number of frames, shortest first.
using DeltaTimeHistogram = std::map<std::int32_t, std::int32_t>;

// The worst second: its rate (0: none recorded yet) and the unit and wave counts then.
struct MinFPSGameInfo {
  std::int32_t FPS = 0;
  std::int32_t UnitCount = 0;
  std::int32_t WaveCount = 0;
};

class FPSTracker {
 public:
  // What the tracker reads when a second completes: the simulation clock's tick count, and, for
  // a new worst second, the current unit count and wave id.
  struct Sources {
    std::function<std::int32_t()> SimulationFrameCount;
    std::function<std::int32_t()> UnitCount;
    std::function<std::int32_t()> WaveId;
  };

  // One rendered frame of `deltaTime` seconds. The first three completed seconds are warm-up:
  // they set FPS and SimulationFPS but enter neither the histogram nor the worst second.
  void Update(float deltaTime, const Sources& sources);
  // Clears the histogram, FPS, the current second and the worst second; keeps SimulationFPS,
  // the completed-second count (no second warm-up) and the last tick count.
  void Reset();

  std::int32_t FPS = 0;            // rendered frames in the last completed second
  std::int32_t SimulationFPS = 0;  // ticks admitted in the last completed second
  FpsHistogram FpsStats;
  const MinFPSGameInfo& MinFpsGameInfo() const noexcept { return m_minFpsGameInfoTracker; }

 private:
  float m_progress = 0.0f;  // seconds in the current second
  std::int32_t m_counter = 0;  // frames in the current second
  std::int32_t m_fpsCount = 0;  // completed seconds since creation
  std::int32_t m_lastSimulationFrameCount = 0;
  MinFPSGameInfo m_minFpsGameInfoTracker;
};

class PerformanceTracer {
 public:
  // Adds the frame's time once 3 seconds have passed since creation (never reset).
  void Update(float deltaTime);
  void Reset() { DeltaTimeStats.clear(); }

  DeltaTimeHistogram DeltaTimeStats;

 private:
  float m_progress = 0.0f;
};

using PerformanceStatValue = std::variant<std::int32_t, std::int64_t, double>;
using PerformanceStats = std::map<std::string, PerformanceStatValue>;

// The summary of a histogram under keys `name` + "Length", "Avg", "Min", "Max", "999", "99",
// "90", "50": Length is the total count (alone when 0); Min and Max the smallest and largest
// key; each percentile the first key, in the histogram's own order, at which the running count
// reaches that share of the total.
template <class Histogram>
void AddDistributionStats(const std::string& name, const Histogram& stats, PerformanceStats& output) {
  std::int64_t total = 0, sum = 0;
  std::int32_t smallest = 0, largest = 0;
  bool first = true;
  for (const auto& [value, count] : stats) {
    total += count;
    sum += static_cast<std::int64_t>(value) * count;
    if (first || value < smallest) smallest = value;
    if (first || value > largest) largest = value;
    first = false;
  }
  output[name + "Length"] = static_cast<std::int32_t>(total);
  if (total <= 0) return;
  output[name + "Avg"] = static_cast<double>(sum) / static_cast<double>(total);
  output[name + "Min"] = smallest;
  output[name + "Max"] = largest;
  struct Percentile {
    const char* suffix;
    std::int64_t per, of;
  };
  for (const Percentile p : {Percentile{"999", 999, 1000}, Percentile{"99", 99, 100}, Percentile{"90", 90, 100}, Percentile{"50", 50, 100}}) {
    std::int64_t running = 0;
    for (const auto& [value, count] : stats) {
      running += count;
      if (running * p.of >= total * p.per) {
        output[name + p.suffix] = value;
        break;
      }
    }
  }
}

}  // namespace VORN::Engine::Simulation
