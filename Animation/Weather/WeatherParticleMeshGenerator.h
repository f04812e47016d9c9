#pragma once
// The mesh of the rain, snow and ripple effects, and their emission fades.
//
// One particle of the effect's particle system draws this whole mesh: a random scatter of
// RainDropCount drops (triangles), flakes (upright quads) or ripples (flat quads) over
// -RegionSize..RegionSize in x and z, so that one particle shows many drops at once. The fades
// ramp the particle system's emission rate up or down once per rendered frame.
//
// The generator talks to its sibling particle system through IWeatherMeshParticleSystem (not
// owned; it must outlive the generator, or be null for a generator that only builds meshes).
// The routines returned by GraduallyStart and GraduallyStop refer to this generator: the caller
// runs them on its own runner and must stop them before the generator goes. Positions come from
// the presentation random generator given at construction (the process-wide presentation
// stream by default), never from the simulation's. Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/geometry/MeshData.h"
#include "platform/geometry/PresentationRandom.h"
#include "platform/routines/Routine.h"
#include "platform/types/Vector.h"

namespace VORN::ZQ_WeatherSystem {

enum class MeshType : std::int32_t { Rain = 0, Snow = 1, Ripple = 2 };

// The particle system beside the generator, with its mesh renderer and scene object.
class IWeatherMeshParticleSystem {
 public:
  virtual ~IWeatherMeshParticleSystem() = default;
  // The renderer draws every particle as `mesh` (which stays valid while the generator lives).
  virtual void SetParticleMesh(const Platform::Geometry::MeshData& mesh) = 0;
  // The emission module's constant rate over time, particles per second.
  virtual void SetEmissionRateOverTime(float rate) = 0;
  // Activates or deactivates the scene object of the effect.
  virtual void SetActive(bool active) = 0;
};

class WeatherParticleMeshGenerator {
 public:
  // Counts above this are refused: the quads' 32-bit indices must not wrap.
  static constexpr std::int32_t MaxRainDropCount = 1 << 24;

  explicit WeatherParticleMeshGenerator(IWeatherMeshParticleSystem* particleSystem = nullptr,
                                        Platform::Geometry::PresentationRandom* random = nullptr);

  // ---- Settings (the templates' values; these are the defaults) ----
  ZQ_WeatherSystem::MeshType MeshType = ZQ_WeatherSystem::MeshType::Rain;
  std::int32_t MaxParticleRate = 10;  // particles per second at full strength
  float RegionSize = 20.0f;           // drops lie in -RegionSize..RegionSize on x and z
  float RainDropHight = 0.5f;         // drop height, flake or ripple side, height-noise amplitude
  float RainDropWidth = 0.1f;         // half a drop's base width
  std::int32_t RainDropCount = 50;    // drops, flakes or ripples (none when negative)
  float GradulTime = 10.0f;           // the weather manager's fade-in time, seconds

  // The scaled frame time in seconds, read once per routine step; the owner wires it to its
  // frame loop (FrameLoop::Time().DeltaTime). Unset, a fade has no clock to wait for and
  // completes in its first step (full rate in, zero rate out, a wait of one frame) rather than
  // never.
  std::function<float()> FrameTime;

  // ---- State ----
  Platform::Geometry::MeshData RainMesh;
  std::vector<Platform::Vector3> m_rainDropLocations;
  bool IsInit = false;

  // Scatters the positions, builds the mesh for MeshType (nothing for another value), hands it
  // to the particle system and sets IsInit. Throws std::length_error when RainDropCount is above
  // MaxRainDropCount.
  void Init();

  // Fade-in over `time` seconds: runs Init first when needed, then each frame while the elapsed
  // time is below `time` adds the frame time and sets the rate to ceil(elapsed / time ×
  // MaxParticleRate), the fraction capped at 1 so that the last frame lands on MaxParticleRate.
  // A time of 0 (or less) sets no rate.
  Platform::Routine GraduallyStart(float time);
  // Fade-out over `time` seconds: each frame while the elapsed time is below `time` adds the
  // frame time and sets the rate to ceil((1 - elapsed / time) × MaxParticleRate), never below 0;
  // then waits `waitTimeToDeactive` seconds (counted from the next frame on; no frame for a wait
  // of 0 or less), deactivates the effect and ends one frame later.
  Platform::Routine GraduallyStop(float time, float waitTimeToDeactive);

 private:
  void BuildRain();
  void BuildQuads(Platform::Vector3 up);
  void SetRate(float rate);
  float NextFrameTime() const;

  IWeatherMeshParticleSystem* m_particleSystem;
  Platform::Geometry::PresentationRandom* m_random;
};

}  // namespace VORN::ZQ_WeatherSystem
