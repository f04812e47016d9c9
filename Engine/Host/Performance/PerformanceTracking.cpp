#include "Engine/Host/Performance/PerformanceTracking.h"

#include <cmath>

namespace VORN::Engine::Simulation {

namespace {
std::int32_t Read(const std::function<std::int32_t()>& source) { return source ? source() : 0; }
}  // namespace

void FPSTracker::Update(float deltaTime, const Sources& sources) {
  m_progress += deltaTime;
  m_counter += 1;
  if (m_progress < 1.0f) return;
  const std::int32_t frameCount = Read(sources.SimulationFrameCount);
  FPS = m_counter;
  SimulationFPS = frameCount - m_lastSimulationFrameCount;
  m_counter = 0;
  m_progress -= 1.0f;  // the remainder carries into the next second
  m_fpsCount += 1;
  m_lastSimulationFrameCount = frameCount;
  if (m_fpsCount < 4) return;
  FpsStats[FPS] += 1;
  if (m_minFpsGameInfoTracker.FPS == 0 || m_minFpsGameInfoTracker.FPS >= FPS) {
    m_minFpsGameInfoTracker.FPS = FPS;
    m_minFpsGameInfoTracker.UnitCount = Read(sources.UnitCount);
    m_minFpsGameInfoTracker.WaveCount = Read(sources.WaveId);
  }
}

void FPSTracker::Reset() {
  FpsStats.clear();
  FPS = 0;
  m_progress = 0.0f;
  m_counter = 0;
  m_minFpsGameInfoTracker = {};
}

void PerformanceTracer::Update(float deltaTime) {
  m_progress += deltaTime;
  if (m_progress < 3.0f) return;
  // Truncated toward zero. A delta outside the int range or NaN (a broken clock) has no whole
  // millisecond value, and converting it would be undefined: it is not counted.
  const float milliseconds = std::trunc(deltaTime * 1000.0f);
  constexpr float kLimit = 2147483648.0f;  // 2^31
  if (!(milliseconds > -kLimit && milliseconds < kLimit)) return;
  DeltaTimeStats[static_cast<std::int32_t>(milliseconds)] += 1;
}

}  // namespace VORN::Engine::Simulation
