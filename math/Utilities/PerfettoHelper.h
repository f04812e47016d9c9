#pragma once
// PerfettoHelper: the engine's binding to the native trace library (served in-process by the
// trace recorder). Slices, instants and counters go to the simulation track, the presentation
// track, or a dynamic track addressed by an integer category; names are registered once and
// referred to by id. Slices on a track nest and must pair up within the track. Nothing here
// starts a recording by itself. Main thread only.
//
// The slice and counter calls take only integers and doubles and allocate nothing; the ...With
// forms let a callback add arguments to one event, synchronously, inside the call.

#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/trace/ProfilerMarker.h"

class PerfettoHelper {
 public:
  static constexpr std::string_view Library = "perfetto_helper";

  using PerfettoEventCallback = void (*)(std::intptr_t data, std::intptr_t context);
  // A callback that adds arguments to an event through PerfettoEventAdd... with `context`.
  using ArgumentCallback = std::function<void(std::intptr_t context)>;

  // The ids of "Frame", "Time", "FPS" and "DeltaTime", registered in this order on first use.
  static std::int32_t Frame();
  static std::int32_t Time();
  static std::int32_t Fps();
  static std::int32_t DeltaTime();
  static PerfettoEventCallback s_callback();

  // ---- Library entries ----
  static void PerfettoInitialize();
  static void PerfettoStartTracing(std::int32_t bufferSizeKb);
  static std::int32_t PerfettoStopTracing(std::string_view outputFilename);
  static std::int32_t PerfettoRegisterName(std::string_view name);
  static void PerfettoSimulationEventBegin(std::int32_t name);
  static void PerfettoPresentationEventBegin(std::int32_t name);
  static void PerfettoSimulationEventBeginWithInteger(std::int32_t name, std::int32_t key, std::int32_t value);
  static void PerfettoPresentationEventBeginWithInteger(std::int32_t name, std::int32_t key, std::int32_t value);
  static void PerfettoSimulationEventEnd();
  static void PerfettoPresentationEventEnd();
  static void PerfettoSimulationCounter(std::int32_t name, double value);
  static void PerfettoPresentationCounter(std::int32_t name, double value);
  static void PerfettoDynamicEventBegin(std::int32_t category, std::int32_t name);
  static void PerfettoDynamicEventEnd(std::int32_t category);
  static void PerfettoDynamicCounter(std::int32_t category, std::int32_t name, double value);
  static void PerfettoEventAddBool(std::intptr_t context, std::int32_t name, bool value);
  static void PerfettoEventAddInteger(std::intptr_t context, std::int32_t name, std::int32_t value);
  static void PerfettoEventAddDouble(std::intptr_t context, std::int32_t name, double value);
  static void PerfettoEventAddString(std::intptr_t context, std::int32_t name, std::string_view value);

  // ---- Events with callback arguments ----
  // The callback is reachable (through an integer handle) only while the call runs.
  static void PerfettoSimulationEventBeginWith(std::int32_t name, ArgumentCallback callback);
  static void PerfettoPresentationEventBeginWith(std::int32_t name, ArgumentCallback callback);
  static void PerfettoSimulationEventInstantWith(std::int32_t name, ArgumentCallback callback);
  static void PerfettoPresentationEventInstantWith(std::int32_t name, ArgumentCallback callback);
  static void PerfettoDynamicEventBeginWith(std::int32_t category, std::int32_t name, ArgumentCallback callback);
  static void PerfettoDynamicEventInstantWith(std::int32_t category, std::int32_t name, ArgumentCallback callback);
  // What the library calls back: `data` is the handle of the caller's callback. A handle that
  // names no live callback raises std::bad_cast.
  static void PerfettoEventCallbackImplementation(std::intptr_t data, std::intptr_t context);
  // Callbacks currently reachable by handle (0 outside the ...With calls).
  static std::size_t LiveCallbackCount();

  // A registered name paired with an engine profiler marker; Auto() opens a simulation-track
  // slice that the returned scope closes when it ends.
  // Both are plain values: copying a marker or opening a scope allocates nothing.
  struct SimulationProfilerMarker {
    std::int32_t m_name = -1;
    VORN::Platform::ProfilerMarker m_vivideProfilerMarker;

    struct AutoScope {
      VORN::Platform::ProfilerMarker m_vivideProfilerMarker;

      explicit AutoScope(VORN::Platform::ProfilerMarker marker) noexcept : m_vivideProfilerMarker(marker) {}
      AutoScope(AutoScope&& other) noexcept
          : m_vivideProfilerMarker(other.m_vivideProfilerMarker), m_open(std::exchange(other.m_open, false)) {}
      AutoScope(const AutoScope&) = delete;
      AutoScope& operator=(const AutoScope&) = delete;
      AutoScope& operator=(AutoScope&&) = delete;
      ~AutoScope() { Dispose(); }

      // Ends the slice (once).
      void Dispose() {
        if (std::exchange(m_open, false)) PerfettoSimulationEventEnd();
      }

     private:
      bool m_open = true;
    };

    SimulationProfilerMarker() = default;
    explicit SimulationProfilerMarker(std::string_view name);
    [[nodiscard]] AutoScope Auto() const;
  };
};

static_assert(std::is_trivially_copyable_v<PerfettoHelper::SimulationProfilerMarker>);
