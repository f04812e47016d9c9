/*
 * Computes smooth noise by blending the contributions of the four lattice corners around a point.
 * Each corner's cell index is hashed to one of eight gradients, which is dotted with the offset
 * from that corner to the point. Faded fractions of the position then weight the corners, and the
 * blend is mapped from [-1, 1] to [0, 1]. There is no mutable state, so calls may come in any
 * order.
 */
#include "platform/geometry/PerlinNoise.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace VORN::Platform::Geometry {
namespace {

// A fixed permutation of 0..255 (the classic gradient-noise table), doubled so that
// lookups of a + 1 need no wrap.
constexpr std::array<std::uint8_t, 256> kPermutation = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// Both masks keep the lookups inside the table and make the lattice wrap: x = 256 hashes as x = 0,
// so cell 255 joins cell 0 without a seam.
int Hash(int x, int y) noexcept { return kPermutation[(kPermutation[x & 255] + y) & 255]; }

// Eight unit-length-ish gradients: the four axes and the four diagonals.
float Gradient(int hash, float x, float y) noexcept {
  // Only the low three bits choose, so a hash of 9 takes case 1. Every case is zero at a zero
  // offset, which is why lattice points come out as 0.5.
  switch (hash & 7) {
    case 0: return x + y;
    case 1: return -x + y;
    case 2: return x - y;
    case 3: return -x - y;
    case 4: return x;
    case 5: return -x;
    case 6: return y;
    default: return -y;
  }
}

// 6t^5 - 15t^4 + 10t^3: zero first and second derivatives at the cell edges.
float Fade(float t) noexcept { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float Lerp(float a, float b, float t) noexcept { return a + (b - a) * t; }

}  // namespace

float PerlinNoise(float x, float y) noexcept {
  // An infinite coordinate has no fractional part, and converting a non-finite value to int is
  // undefined, so this must precede the cell arithmetic.
  if (!std::isfinite(x) || !std::isfinite(y)) return 0.5f;
  const float floorX = std::floor(x);
  const float floorY = std::floor(y);
  // Reduce the cell index modulo 256 in floating point first: a huge coordinate would overflow
  // an int conversion.
  const int cellX = static_cast<int>(floorX - 256.0f * std::floor(floorX / 256.0f)) & 255;
  // Negative cells wrap upwards: -1 becomes -1 + 256 = 255.
  const int cellY = static_cast<int>(floorY - 256.0f * std::floor(floorY / 256.0f)) & 255;
  const float fx = x - floorX;
  const float fy = y - floorY;
  const float u = Fade(fx);
  const float v = Fade(fy);
  // Offsets are measured from each corner, hence the - 1 on the far sides. At the cell centre,
  // case 0 at the near corner gives 0.5 + 0.5 = 1.
  const float n00 = Gradient(Hash(cellX, cellY), fx, fy);
  const float n10 = Gradient(Hash(cellX + 1, cellY), fx - 1.0f, fy);
  const float n01 = Gradient(Hash(cellX, cellY + 1), fx, fy - 1.0f);
  const float n11 = Gradient(Hash(cellX + 1, cellY + 1), fx - 1.0f, fy - 1.0f);
  const float value = Lerp(Lerp(n00, n10, u), Lerp(n01, n11, u), v);  // within [-1, 1]
  const float unit = (value + 1.0f) * 0.5f;
  // Rounding in the blend could step just past an end, so the clamp enforces the range.
  return unit < 0.0f ? 0.0f : (unit > 1.0f ? 1.0f : unit);
}

}  // namespace VORN::Platform::Geometry
