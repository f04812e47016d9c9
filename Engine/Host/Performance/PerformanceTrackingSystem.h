#pragma once
// PerformanceTrackingSystem: how smoothly a drawn level runs on the device. Once per rendered
// frame it feeds the frame's delta time to the frame-rate tracker and the frame-time tracer and
// emits the "FPS" trace counter. Level scripts reset and collect its statistics through the
// scripting interface; the end-of-game rules add them to their attributes.
//
// The system reads the simulation (tick count, unit count, wave id, Lua memory) and never writes
// it. Its peers live from the world's initialisation to its teardown; without them the readings
// are 0. Created with the presentation world, so each level starts from zero.

#include <cstdint>
#include <functional>

#include "Engine/Host/Performance/PerformanceTracking.h"
#include "Engine/Simulation/World/SlotPlaceholders.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Simulation {

class ActionSystem;
class InputSystem;
class SpawnSystem;

namespace LocalPlayer {

class PerformanceTrackingSystem : public Simulation::PerformanceTrackingSystem {
 public:
  // `frameDeltaTime` gives the engine's delta time of the frame, in seconds; without one every
  // frame lasts 0.
  explicit PerformanceTrackingSystem(std::function<float()> frameDeltaTime = {});

  std::int32_t FPS() const noexcept { return m_fpsTracker.FPS; }
  std::int32_t SimulationFPS() const noexcept { return m_fpsTracker.SimulationFPS; }
  const FpsHistogram& FpsStats() const noexcept { return m_fpsTracker.FpsStats; }
  const DeltaTimeHistogram& DeltaTimeStats() const noexcept { return m_performanceTracer.DeltaTimeStats; }
  const MinFPSGameInfo& MinFpsGameInfo() const noexcept { return m_fpsTracker.MinFpsGameInfo(); }

  void ResetPerformanceStats();
  // Clears the system's own dictionary, fills it and returns it (the same object every call).
  const PerformanceStats& CollectPerformanceStats();
  // Writes the statistics into `output`, overwriting keys it already holds.
  void AddPerformanceStats(PerformanceStats& output) const;
  // The statistics as numbers, for the scripting interface's host.
  std::map<std::string, double> CollectPerformanceStatsAsNumbers();

  // One rendered frame of `deltaTime` seconds (the update's work, for hosts and tests that drive
  // the system by hand).
  void Track(float deltaTime);

 protected:
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnPresentationUpdate() override;

 private:
  std::int32_t UnitCount() const;

  std::function<float()> m_frameDeltaTime;
  FPSTracker m_fpsTracker;
  PerformanceTracer m_performanceTracer;
  InputSystem* m_inputSystem = nullptr;
  ActionSystem* m_actionSystem = nullptr;
  SpawnSystem* m_spawnSystem = nullptr;
  Platform::Ecs::EntityQuery m_units;  // every unit of the simulation world, missiles included
  PerformanceStats m_performanceStats;
  FPSTracker::Sources m_sources;
};

}  // namespace LocalPlayer
}  // namespace VORN::Engine::Simulation
