/*
 * Joins the frame-rate tracker and the frame-time tracer to the running world. Each presentation
 * update goes through Track, which feeds both; the tracker pulls the tick count, unit count and
 * wave id through callbacks set up in the constructor. Collecting turns the two histograms and a
 * few direct readings into one keyed dictionary.
 */
#include "Engine/Host/Performance/PerformanceTrackingSystem.h"

#include <utility>

#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "math/Utilities/ObjectTracker.h"
#include "math/Utilities/PerfettoHelper.h"

namespace VORN::Engine::Simulation::LocalPlayer {

namespace Ecs = Platform::Ecs;

PerformanceTrackingSystem::PerformanceTrackingSystem(std::function<float()> frameDeltaTime)
    : m_frameDeltaTime(std::move(frameDeltaTime)) {
  // The callbacks capture `this` and test the peer pointers when called, so they can be built
  // before the peers exist and give 0 again after cleanup. The system must stay at its address
  // while they are in use.
  m_sources.SimulationFrameCount = [this] { return m_inputSystem != nullptr ? m_inputSystem->FrameCount() : 0; };
  m_sources.UnitCount = [this] { return UnitCount(); };
  m_sources.WaveId = [this] { return m_spawnSystem != nullptr ? m_spawnSystem->GetCurrentWaveId() : 0; };
}

void PerformanceTrackingSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_inputSystem = world.GetExistingSimulationSystem<InputSystem>();
  m_actionSystem = world.GetExistingSimulationSystem<ActionSystem>();
  m_spawnSystem = world.GetExistingSimulationSystem<SpawnSystem>();
  // Made on the simulation world's entity manager, because that is the world whose units are
  // counted.
  m_units = world.SimulationWorld().EntityManager().CreateEntityQuery({Ecs::ComponentType::ReadOnly<Components::UnitComponent>()});
}

void PerformanceTrackingSystem::CleanupCrossReferences() {
  m_inputSystem = nullptr;
  m_actionSystem = nullptr;
  m_spawnSystem = nullptr;
  // Drops the query together with the peers, so that no later count goes to a world being torn
  // down.
  m_units = {};
}

std::int32_t PerformanceTrackingSystem::UnitCount() const { return m_units.IsCreated() ? m_units.CalculateEntityCount() : 0; }

void PerformanceTrackingSystem::OnPresentationUpdate() { Track(m_frameDeltaTime ? m_frameDeltaTime() : 0.0f); }

void PerformanceTrackingSystem::Track(float deltaTime) {
  // Runs before the trace counter is emitted, so the frame that completes a second already reports
  // that second's rate.
  m_fpsTracker.Update(deltaTime, m_sources);
  m_performanceTracer.Update(deltaTime);
  ::PerfettoHelper::PerfettoPresentationCounter(::PerfettoHelper::Fps(), m_fpsTracker.FPS);
}

void PerformanceTrackingSystem::ResetPerformanceStats() {
  m_fpsTracker.Reset();
  m_performanceTracer.Reset();
}

const PerformanceStats& PerformanceTrackingSystem::CollectPerformanceStats() {
  // Needed because an empty histogram writes only its Length: after a reset, the old Avg, Min, Max
  // and percentiles would otherwise remain.
  m_performanceStats.clear();
  AddPerformanceStats(m_performanceStats);
  return m_performanceStats;
}

void PerformanceTrackingSystem::AddPerformanceStats(PerformanceStats& output) const {
  // The rate histogram runs from the highest down, so its percentiles are rates reached or
  // exceeded: with 99 seconds at 60 and one at 20, "Fps99" is 60 and "Fps999" is 20. Frame times
  // run upwards, so theirs are times not exceeded.
  AddDistributionStats("Fps", m_fpsTracker.FpsStats, output);
  AddDistributionStats("DeltaTime", m_performanceTracer.DeltaTimeStats, output);
  output["MinFPSUnitCount"] = m_fpsTracker.MinFpsGameInfo().UnitCount;
  output["MinFPSWave"] = m_fpsTracker.MinFpsGameInfo().WaveCount;
  // The scripting runtime has no managed heap of its own and the graphics driver reports no
  // allocations on this platform: both read 0.
  output["TamsoHeapSize"] = std::int64_t{0};
  output["TamsoUsedHeapSize"] = std::int64_t{0};
  output["LuaMemorySize"] = m_actionSystem != nullptr ? m_actionSystem->GetLuaMemorySize() : 0;
  output["TrackedObjects"] = Common::ObjectTracker<>::TotalCount();
  output["GfxDriver"] = std::int64_t{0};
}

std::map<std::string, double> PerformanceTrackingSystem::CollectPerformanceStatsAsNumbers() {
  std::map<std::string, double> numbers;
  // This refills the system's own dictionary, so a reference returned by an earlier
  // CollectPerformanceStats shows the new values too.
  for (const auto& [name, value] : CollectPerformanceStats())
    numbers[name] = std::visit([](auto v) { return static_cast<double>(v); }, value);
  return numbers;
}

}  // namespace VORN::Engine::Simulation::LocalPlayer
