/*
 * Seeds and refills the generator's word array and maps its outputs to integer and fixed-point
 * ranges. Seeding leaves mti at N, so the next genrand_int32 calls Regenerate, which rewrites the
 * whole array in place and resets mti to 0. The range draws build on those outputs, so an added or
 * skipped draw shifts the results that follow.
 */
#include "math/FRandom.h"

#include <chrono>
#include <stdexcept>
#include <vector>

namespace VORN::Engine::Common::FixedPointMath {

namespace {

uint32_t MillisecondOfNow() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
}

// A float scaled by 1000 to int: through double, +inf treated as -inf, saturating to the int32
// limits, NaN gives 0.
int32_t ThousandthsToInt(float value) {
  // The product is rounded as a float before it is widened. The final cast truncates toward zero,
  // so 1.2345f gives 1234; the limits come first because casting an out-of-range double is
  // undefined.
  double p = static_cast<double>(value * 1000.0f);
  if (p != p) return 0;
  if (p > 1.7976931348623157e308) p = -p;
  if (p >= 2147483648.0) return INT32_MAX;
  if (p <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(p);
}

}  // namespace

FRandom::FRandom() { init_genrand(MillisecondOfNow()); }

void FRandom::Initialize() { init_genrand(MillisecondOfNow()); }

void FRandom::Initialize(std::span<const int32_t> init) {
  std::vector<uint32_t> key(init.begin(), init.end());
  init_by_array(key, static_cast<uint32_t>(key.size()));
}

void FRandom::init_genrand(uint32_t s) noexcept {
  mt[0] = s;
  for (int i = 1; i < N; ++i) {
    const uint32_t previous = mt[static_cast<size_t>(i - 1)];
    mt[static_cast<size_t>(i)] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<uint32_t>(i);
  }
  mti = N;
}

void FRandom::init_by_array(std::span<const uint32_t> init_key, uint32_t key_length) {
  // Checked before any state changes, so a throw leaves the generator as it was.
  if (key_length == 0 || key_length > init_key.size()) {
    throw std::invalid_argument("init_by_array needs a non-empty key");
  }
  init_genrand(19650218u);
  uint32_t i = 1, j = 0;
  // Taking the larger count uses each key word at least once, and a short key repeats through j.
  for (uint32_t k = N > key_length ? N : key_length; k != 0; --k) {
    const uint32_t previous = mt[i - 1];
    mt[i] = (mt[i] ^ ((previous ^ (previous >> 30)) * 1664525u)) + init_key[j] + j;
    ++i;
    ++j;
    if (i >= static_cast<uint32_t>(N)) {
      // Slot 0 takes the last word so that mt[i - 1] continues the chain after the wrap.
      mt[0] = mt[N - 1];
      i = 1;
    }
    if (j >= key_length) j = 0;
  }
  for (uint32_t k = N - 1; k != 0; --k) {
    const uint32_t previous = mt[i - 1];
    mt[i] = (mt[i] ^ ((previous ^ (previous >> 30)) * 1566083941u)) - i;
    ++i;
    if (i >= static_cast<uint32_t>(N)) {
      mt[0] = mt[N - 1];
      i = 1;
    }
  }
  // Guarantees a state that is not all zero, which would otherwise produce zeros forever.
  mt[0] = 0x80000000u;
}

void FRandom::Regenerate() noexcept {
  if (mti == N + 1) init_genrand(5489u);
  int k = 0;
  for (; k < N - M; ++k) {
    const uint32_t y = (mt[k] & UPPER_MASK) | (mt[k + 1] & LOWER_MASK);
    mt[k] = mt[k + M] ^ (y >> 1) ^ mag01[y & 1u];
  }
  // The first 227 words read old values ahead of them; from here the source is a word already
  // refilled in this pass, so the ascending order matters.
  for (; k < N - 1; ++k) {
    const uint32_t y = (mt[k] & UPPER_MASK) | (mt[k + 1] & LOWER_MASK);
    mt[k] = mt[k + (M - N)] ^ (y >> 1) ^ mag01[y & 1u];
  }
  const uint32_t y = (mt[N - 1] & UPPER_MASK) | (mt[0] & LOWER_MASK);
  mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ mag01[y & 1u];
  mti = 0;
}

int32_t FRandom::Next(int32_t minValue, int32_t maxValue) noexcept {
  if (minValue == maxValue) return minValue;
  const int32_t lo = minValue < maxValue ? minValue : maxValue;
  const int32_t hi = minValue < maxValue ? maxValue : minValue;
  const uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
  const uint32_t r = genrand_int32();
  // For the full int32 range span + 1 would wrap to 0 and the modulo would divide by zero. Next(5,
  // 2) has lo = 2 and span = 3, so r = 10 gives 4.
  const uint32_t offset = span == 0xFFFFFFFFu ? r : r % (span + 1u);
  return static_cast<int32_t>(static_cast<uint32_t>(lo) + offset);
}

FP FRandom::Next(float minValue, float maxValue) noexcept {
  const int32_t a = ThousandthsToInt(minValue);
  const int32_t b = ThousandthsToInt(maxValue);
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u);
  // Drawn even when the bounds are equal, unlike the integer overload. For 1.0f to 2.0f, count is
  // 1001, so r = 0.5 gives v = 1500.5 and a result of 1.5.
  const FP r = NextFP();
  const FP v = r * FP(count) + FP(lo);
  return FP::Floor(v) / FP(1000);
}

}  // namespace VORN::Engine::Common::FixedPointMath
