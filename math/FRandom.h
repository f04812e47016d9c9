#pragma once
// FRandom: the deterministic random generator of the simulation. The generator is MT19937, the
// 32-bit Mersenne Twister, exactly as its reference implementation (init_genrand, init_by_array,
// genrand_int32 with tempering); the mappings to ranges on top of it are the engine's own and
// are exact too, so every device draws the same sequence from the same seed.
//
// The state is the three public fields below, a plain copyable value (copying a generator forks
// the sequence; its byte image is its serialised state). An instance is not safe for concurrent
// use: each owner draws from its own instance, and the order of draws is part of the state.

#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "math/FP.h"

namespace VORN::Engine::Common::FixedPointMath {

class FRandom {
 public:
  static constexpr int N = 624;
  static constexpr int M = 397;
  static constexpr uint32_t MATRIX_A = 0x9908B0DFu;
  static constexpr uint32_t UPPER_MASK = 0x80000000u;
  static constexpr uint32_t LOWER_MASK = 0x7FFFFFFFu;
  static constexpr int MAX_RAND_INT = 2147483647;

  // ---- State, in this order ----
  std::array<uint32_t, 2> mag01{0u, MATRIX_A};
  std::array<uint32_t, N> mt{};  // the generator state
  int32_t mti = N + 1;           // next word to temper; N = regenerate; N + 1 = never seeded

  // ---- Creation and seeding ----
  static FRandom New(int32_t seed) { return FRandom(seed); }
  explicit FRandom(int32_t seed) { init_genrand(static_cast<uint32_t>(seed)); }
  // Seeded with the millisecond part (0-999) of the current time: not deterministic, never used
  // by the simulation.
  FRandom();
  // Seeded by init_by_array with the key taken as unsigned. Throws std::invalid_argument for an
  // empty key.
  explicit FRandom(std::span<const int32_t> init) { Initialize(init); }

  void Initialize();
  void Initialize(int32_t seed) { init_genrand(static_cast<uint32_t>(seed)); }
  void Initialize(std::span<const int32_t> init);

  // ---- Draws (each uses one genrand_int32 output unless noted) ----
  int32_t MaxRandomInt() const noexcept { return MAX_RAND_INT; }
  // [0, 2147483647]: the output shifted right by 1.
  int32_t Next() noexcept { return genrand_int31(); }
  // Both bounds inclusive, in either order; equal bounds return minValue without drawing.
  // Small values are slightly more likely when the span does not divide 2^32.
  int32_t Next(int32_t minValue, int32_t maxValue) noexcept;
  // A multiple of 0.001 (as a rounded FP quotient) from the lower bound up to the upper bound
  // plus 0.001; the top value only when NextFP returns exactly One.
  FP Next(float minValue, float maxValue) noexcept;
  // Next(minValue.AsFloat(), maxValue.AsFloat()): the bounds keep only 24 bits.
  FP Next(FP minValue, FP maxValue) noexcept { return Next(minValue.AsFloat(), maxValue.AsFloat()); }
  // FP(output >> 1) / FP(2147483647): [0, One], both ends included, rounded to nearest.
  FP NextFP() noexcept { return FP(static_cast<int32_t>(genrand_int32() >> 1)) / FP(MAX_RAND_INT); }
  // float of the double r * 2^-32 (1.0 is possible through rounding).
  float NextFloat() noexcept { return static_cast<float>(genrand_real2()); }
  float NextFloat(bool includeOne) noexcept {
    return static_cast<float>(includeOne ? genrand_real1() : genrand_real2());
  }
  float NextFloatPositive() noexcept { return static_cast<float>(genrand_real3()); }
  double NextDouble() noexcept { return genrand_real2(); }
  double NextDouble(bool includeOne) noexcept { return includeOne ? genrand_real1() : genrand_real2(); }
  double NextDoublePositive() noexcept { return genrand_real3(); }
  double Next53BitRes() noexcept { return genrand_res53(); }  // two outputs

  // ---- The reference generator ----
  void init_genrand(uint32_t s) noexcept;
  // Throws std::invalid_argument when key_length is 0 or exceeds the key.
  void init_by_array(std::span<const uint32_t> init_key, uint32_t key_length);
  uint32_t genrand_int32() noexcept {
    if (mti >= N) Regenerate();
    uint32_t y = mt[static_cast<size_t>(mti++)];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
  }
  int32_t genrand_int31() noexcept { return static_cast<int32_t>(genrand_int32() >> 1); }
  double genrand_real1() noexcept { return genrand_int32() * IncludeOneScale(); }
  double genrand_real2() noexcept { return genrand_int32() * (1.0 / 4294967296.0); }
  double genrand_real3() noexcept { return (static_cast<double>(genrand_int32()) + 0.5) * (1.0 / 4294967296.0); }
  double genrand_res53() noexcept {
    const uint32_t a = genrand_int32() >> 5;
    const uint32_t b = genrand_int32() >> 6;
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
  }

 private:
  // 1 / 4294967295 as the double with bits 0x3DF0000000100000.
  static constexpr double IncludeOneScale() noexcept { return std::bit_cast<double>(0x3DF0000000100000ULL); }
  // Seeds with 5489 when never seeded, then refills all N words.
  void Regenerate() noexcept;
};

}  // namespace VORN::Engine::Common::FixedPointMath
