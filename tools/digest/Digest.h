#pragma once
// The determinism digest: named sections, each feeding the raw results of a seeded sweep into a
// hasher. A new area adds one .cpp file with a VORN_DIGEST_SECTION and nothing else; main.cpp
// runs every registered section in name order (registration order across files is unspecified,
// so it never matters) and prints one hash over all of them.
//
// Everything here is defined bit for bit: the hash is FNV-1a (64-bit) over little-endian bytes,
// and the inputs come from SplitMix64, so the digest is the same on every compiler and CPU
// exactly when every operation under test is.

#include <cstdint>
#include <string>
#include <vector>

#include "math/FP.h"

namespace VORN::Tools::Digest {

// FNV-1a, 64-bit, fed with explicit little-endian encodings.
class Hasher {
 public:
  void Byte(uint8_t value) {
    state_ ^= value;
    state_ *= 0x100000001B3ULL;
  }
  void U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
  }
  void U64(uint64_t value) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
  }
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  void I64(int64_t value) { U64(static_cast<uint64_t>(value)); }
  void Bool(bool value) { Byte(value ? 1 : 0); }
  void Raw(Engine::Common::FixedPointMath::FP value) { I64(value.RawValue()); }
  void Float(float value);    // its bit pattern
  void Double(double value);  // its bit pattern
  void Text(const std::string& value);  // length, then bytes

  uint64_t Value() const { return state_; }

 private:
  uint64_t state_ = 0xCBF29CE484222325ULL;
};

// SplitMix64: the seeded source of every sweep. Draw into named locals before a call: the order
// in which a call's arguments are evaluated differs between compilers.
class Inputs {
 public:
  explicit Inputs(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Below bound (bound > 0); the slight bias does not matter for a sweep.
  uint64_t Below(uint64_t bound) { return Next() % bound; }
  // A raw FP value: one time in eight an edge value (zero, +-One, halves, the saturation limits
  // and their neighbours, tiny raws), otherwise a random raw of random magnitude, so tiny,
  // ordinary and huge values all appear.
  int64_t Raw();
  Engine::Common::FixedPointMath::FP NextFP() { return Engine::Common::FixedPointMath::FP::FromRaw(Raw()); }
  // An FP in [-limit, limit] (limit a positive integer), uniform over the raws.
  Engine::Common::FixedPointMath::FP Within(int64_t limit);
  // Any float bit pattern one time in four (NaN, infinities, subnormals included), else an
  // ordinary float of moderate size.
  float Float();
  double Double();

 private:
  uint64_t state_;
};

// The edge values every sweep includes.
const std::vector<int64_t>& EdgeRaws();

using SectionFunction = void (*)(Hasher&);

struct Section {
  std::string name;
  SectionFunction run;
};

// Every registered section, sorted by name.
std::vector<Section> RegisteredSections();

struct SectionRegistrar {
  SectionRegistrar(const char* name, SectionFunction run);
};

}  // namespace VORN::Tools::Digest

// Defines and registers a section: VORN_DIGEST_SECTION(FPArithmetic) { hasher.Raw(...); }
#define VORN_DIGEST_SECTION(Name)                                                          \
  static void DigestSection_##Name(::VORN::Tools::Digest::Hasher& hasher);                 \
  static const ::VORN::Tools::Digest::SectionRegistrar digestRegistrar_##Name(#Name,       \
                                                                             &DigestSection_##Name); \
  static void DigestSection_##Name(::VORN::Tools::Digest::Hasher& hasher)
