#pragma once
// ParticleSystem: the small CPU particle simulation effects are made of. One system emits at a
// rate while it plays (for `Duration` seconds, again and again when looping), gives each particle
// a lifetime, a start colour and a velocity, and colours it over its life by a gradient of colour
// and alpha keys. It advances on game time or on real time, times its simulation speed.
// Particle directions come from the system's own presentation random stream, seeded at
// construction, so one seed gives the same particles on every machine; nothing here touches the
// simulation.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "platform/geometry/PresentationRandom.h"
#include "platform/host/HostMath.h"

namespace VORN::ZQ_AnimationSystem {

using ParticleColor = Platform::Host::Color;

struct GradientColorKey {
  ParticleColor Color{1.0f, 1.0f, 1.0f, 1.0f};  // its alpha is unused
  float Time = 0.0f;                            // 0 .. 1 of a particle's life
};
struct GradientAlphaKey {
  float Alpha = 1.0f;
  float Time = 0.0f;
};

// Colour and alpha keys, each list evaluated on its own by linear blending between the keys
// around the time; before the first key the first holds, after the last the last. No key: white
// and alpha 1.
struct ParticleGradient {
  std::vector<GradientColorKey> ColorKeys;
  std::vector<GradientAlphaKey> AlphaKeys;
  ParticleColor Evaluate(float time) const;
};

struct ParticleSystemSettings {
  float Duration = 1.0f;        // seconds of one emission cycle
  bool Looping = true;
  float EmissionRate = 10.0f;   // particles per second
  float StartLifetime = 1.0f;   // seconds
  float StartSpeed = 1.0f;      // world units per second, in a random direction
  float StartSize = 0.25f;      // world units
  ParticleColor StartColor{1.0f, 1.0f, 1.0f, 1.0f};
  bool ColorOverLifetimeEnabled = false;
  ParticleGradient ColorOverLifetime;
  std::int32_t MaxParticles = 1000;
};

// The live particles as parallel arrays (structure of arrays), index i being one particle.
struct ParticleArrays {
  std::vector<Platform::Vector3> Position;
  std::vector<Platform::Vector3> Velocity;
  std::vector<float> Age;
  std::vector<float> Lifetime;
  std::vector<ParticleColor> StartColor;  // the start colour when it was emitted
  std::vector<ParticleColor> Color;       // start colour x the gradient at its age
  std::size_t Size() const noexcept { return Age.size(); }
  void Clear();
};

class ParticleSystem {
 public:
  explicit ParticleSystem(ParticleSystemSettings settings = {}, std::uint32_t seed = 0);

  ParticleSystemSettings Main;  // start colour and gradient may be changed at any time
  float SimulationSpeed = 1.0f;
  bool UseUnscaledTime = false;
  bool RendererEnabled = true;

  // Starts emitting (from the cycle's start when it was stopped; a paused system goes on).
  void Play();
  // Stops emitting; with `clear`, the live particles go too, otherwise they live out their lives.
  void Stop(bool clear = true);
  void Pause();
  // Playing: emitting, or stopped emitting with particles still alive, or paused mid-play.
  bool IsPlaying() const noexcept { return m_emitting || m_paused || (m_started && m_particles.Size() > 0); }
  bool IsPaused() const noexcept { return m_paused; }
  bool IsEmitting() const noexcept { return m_emitting; }

  // Advances by the game or the real delta (by UseUnscaledTime) times SimulationSpeed; new
  // particles start at `origin`. Does nothing while paused.
  void Advance(float gameDeltaTime, float realDeltaTime, Platform::Vector3 origin);
  const ParticleArrays& Particles() const noexcept { return m_particles; }
  // Seconds into the current emission cycle.
  float Time() const noexcept { return m_time; }

 private:
  void Emit(Platform::Vector3 origin);
  // A start colour times the colour over lifetime at that fraction of a life, when enabled.
  ParticleColor ColorAt(ParticleColor start, float lifeFraction) const;

  Platform::Geometry::PresentationRandom m_random;
  ParticleArrays m_particles;
  float m_time = 0.0f;
  float m_emitDebt = 0.0f;
  bool m_emitting = false;
  bool m_paused = false;
  bool m_started = false;
};

}  // namespace VORN::ZQ_AnimationSystem
