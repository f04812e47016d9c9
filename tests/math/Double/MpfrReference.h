#pragma once
// Correctly rounded double results from MPFR, the oracle of the double functions' tests: each
// function evaluated at 53 bits with the exponent range of doubles, subnormals included.

#include <mpfr.h>

#include <bit>
#include <cstdint>

namespace VORN::Testing {

using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using MpfrBinary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

class Mpfr53 {
 public:
  Mpfr53() {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_inits2(53, result_, a_, b_, static_cast<mpfr_ptr>(nullptr));
  }
  ~Mpfr53() { mpfr_clears(result_, a_, b_, static_cast<mpfr_ptr>(nullptr)); }
  Mpfr53(const Mpfr53&) = delete;
  Mpfr53& operator=(const Mpfr53&) = delete;

  double operator()(MpfrUnary f, double x) {
    mpfr_set_d(a_, x, MPFR_RNDN);
    return Finish(f(result_, a_, MPFR_RNDN));
  }
  double operator()(MpfrBinary f, double x, double y) {
    mpfr_set_d(a_, x, MPFR_RNDN);
    mpfr_set_d(b_, y, MPFR_RNDN);
    return Finish(f(result_, a_, b_, MPFR_RNDN));
  }

 private:
  double Finish(int ternary) {
    mpfr_subnormalize(result_, ternary, MPFR_RNDN);
    return mpfr_get_d(result_, MPFR_RNDN);
  }
  mpfr_t result_, a_, b_;
};

// Equal bit patterns; any two NaNs count as equal (the NaN rules have tests of their own).
inline bool SameDouble(double a, double b) {
  if (a != a && b != b) return true;
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// SplitMix64, the seeded source of the sweeps.
class Sweep {
 public:
  explicit Sweep(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
  double AnyBits() { return std::bit_cast<double>(Next()); }
  // Uniform in [low, high] one time in two, else that times a random power of two in
  // [2^-40, 2^20], so that magnitudes from tiny to large all appear.
  double Within(double low, double high) {
    const double x = low + (high - low) * Unit();
    if ((Next() & 1) == 0) return x;
    return x * std::bit_cast<double>(static_cast<uint64_t>(1023 - 40 + static_cast<int>(Next() % 61)) << 52);
  }

 private:
  uint64_t state_;
};

}  // namespace VORN::Testing
