/*
 * Reduces values to bytes for the hash, draws the inputs of the sweeps and keeps the list of
 * sections. The hashing methods end in the header's integer and byte calls, so byte order is
 * settled there. The input methods all advance one shared state, so an added, dropped or moved
 * draw changes every later input of that sweep. Registrars fill the section list during static
 * initialization, and RegisteredSections hands out a sorted copy.
 */
#include "tools/digest/Digest.h"

#include <algorithm>
#include <cstring>

namespace VORN::Tools::Digest {

// Copying the bits keeps apart values that compare equal, such as 0.0 and -0.0, and gives NaNs a
// definite hash.
void Hasher::Float(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  U32(bits);
}

void Hasher::Double(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  U64(bits);
}

void Hasher::Text(const std::string& value) {
  // With the length first, "ab" then "c" hashes differently from "a" then "bc".
  U64(value.size());
  for (char c : value) Byte(static_cast<uint8_t>(c));
}

const std::vector<int64_t>& EdgeRaws() {
  // Built once, on first use. Raw picks by index modulo the size, so adding, removing or
  // reordering entries changes the digest.
  static const std::vector<int64_t> raws = [] {
    constexpr int64_t one = 4294967296LL;
    std::vector<int64_t> values = {
        0, 1, -1, 2, -2, 3, -3, one, -one, one + 1, one - 1, -one + 1, -one - 1, 2 * one, -2 * one,
        one / 2, -one / 2, one / 2 + 1, one / 2 - 1, 3 * one / 2, -3 * one / 2, 5 * one / 2, -5 * one / 2,
        0x7FFFFFFFLL, 0x80000000LL, 0xFFFFFFFFLL, -0xFFFFFFFFLL, 0x100000001LL,
        INT64_MAX, INT64_MAX - 1, INT64_MAX - 2, INT64_MIN, INT64_MIN + 1, INT64_MIN + 2, INT64_MIN + 3,
        INT64_MAX / 2, INT64_MIN / 2, 1LL << 62, -(1LL << 62), 1LL << 47, -(1LL << 47),
        2147483647LL * one, -2147483647LL * one, 65536 * one, -65536 * one, 46341 * one,
        13493037704LL, 6746518852LL, 26986075409LL, 20239556556LL, -13493037704LL, -6746518852LL,
        2977044471LL, 133143986176LL, -137438953472LL, 429496730, 4294967, 43,
    };
    return values;
  }();
  return raws;
}

int64_t Inputs::Raw() {
  const uint64_t r = Next();
  // The low three bits choose the branch and the rest the entry: r = 8 takes index 1, the raw
  // value 1.
  if ((r & 7) == 0) {
    const std::vector<int64_t>& edges = EdgeRaws();
    return edges[(r >> 3) % edges.size()];
  }
  // A random raw with a random number of significant bits (1..64).
  const int shift = static_cast<int>((r >> 3) % 64);
  // The signed shift keeps the sign: a shift of 60 leaves -8 to 7, a shift of 0 the full range.
  return static_cast<int64_t>(Next()) >> shift;
}

Engine::Common::FixedPointMath::FP Inputs::Within(int64_t limit) {
  // For limit 1 the span is 2^33, and Below(span + 1) minus 2^32 runs from -2^32 to 2^32, both
  // ends included. The limit must stay below 2^31, or the shift loses its top bits.
  const uint64_t span = static_cast<uint64_t>(limit) << 33;  // 2 * limit * One
  const int64_t raw = static_cast<int64_t>(Below(span + 1)) - (limit << 32);
  return Engine::Common::FixedPointMath::FP::FromRaw(raw);
}

float Inputs::Float() {
  const uint64_t r = Next();
  if ((r & 3) == 0) {
    const uint32_t bits = static_cast<uint32_t>(r >> 32);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // Sign, exponent in [-40, 40), 23 random mantissa bits.
  const uint32_t sign = static_cast<uint32_t>((r >> 2) & 1) << 31;
  // The exponent field runs from 87 to 166, never 0 or 255, so this branch yields no zero,
  // subnormal, infinity or NaN.
  const uint32_t exponent = static_cast<uint32_t>(127 - 40 + static_cast<int>((r >> 3) % 80)) << 23;
  const uint32_t mantissa = static_cast<uint32_t>(r >> 40) & 0x7FFFFF;
  const uint32_t bits = sign | exponent | mantissa;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double Inputs::Double() {
  const uint64_t r = Next();
  if ((r & 3) == 0) {
    const uint64_t bits = Next();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  const uint64_t sign = ((r >> 2) & 1) << 63;
  const uint64_t exponent = static_cast<uint64_t>(1023 - 40 + static_cast<int>((r >> 3) % 80)) << 52;
  // One draw is too small for sign, exponent and 52 mantissa bits, so both branches take a second;
  // Float manages with one.
  const uint64_t mantissa = Next() & 0xFFFFFFFFFFFFFULL;
  const uint64_t bits = sign | exponent | mantissa;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

namespace {
std::vector<Section>& Registry() {
  // A local static exists from its first use, so registrars in other files can run before this
  // file's own statics are set up.
  static std::vector<Section> sections;
  return sections;
}
}  // namespace

SectionRegistrar::SectionRegistrar(const char* name, SectionFunction run) { Registry().push_back({name, run}); }

std::vector<Section> RegisteredSections() {
  // Sorting a copy leaves the registry as it is. Section names should be distinct, since std::sort
  // gives equal names no fixed order.
  std::vector<Section> sections = Registry();
  std::sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) { return a.name < b.name; });
  return sections;
}

}  // namespace VORN::Tools::Digest
