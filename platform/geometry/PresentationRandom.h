#pragma once
// The presentation's random generator: a seeded xorshift128 stream for effects, scatter and
// terrain variation. It is deterministic (one seed, one sequence, on every machine), so a
// terrain or a weather mesh built from a seed is built the same every time. It is never the
// simulation's stream: nothing the simulation reads may come from here, and drawing from it
// changes no simulation state.
//
// Global() is the process-wide stream that code without a generator of its own draws from
// (seeded with 0 at start-up, re-seeded by InitState). Main thread only.

#include <cstdint>

namespace VORN::Platform::Geometry {

class PresentationRandom {
 public:
  explicit PresentationRandom(std::uint32_t seed = 0) noexcept { InitState(seed); }

  // Restarts the stream from `seed`.
  void InitState(std::uint32_t seed) noexcept;

  // The next raw 32-bit value.
  std::uint32_t NextUInt() noexcept;
  // A float in [0, 1], both ends included.
  float Value() noexcept;
  // A float between `min` and `max`, both included (the order of the two does not matter).
  float Range(float min, float max) noexcept;
  // An integer in [min, max): `max` is excluded; `min` when max <= min.
  std::int32_t Range(std::int32_t min, std::int32_t max) noexcept;

  static PresentationRandom& Global() noexcept;

 private:
  std::uint32_t m_state[4] = {};
};

}  // namespace VORN::Platform::Geometry
