/*
 * Turns tile keys and hashes them, so that a key can be matched in whichever of four turns it was
 * stored. CheckRotation compares against each Rotation in order; the hashes use wrapping unsigned
 * arithmetic, so negative ids are fine.
 */
#include "Terrain/TileMap/TileInfo.h"

#include <algorithm>
#include <cstring>

namespace VORN::TileSystem {

namespace {

// A float's hash from its bit pattern, with -0 taken as 0 so that keys equal under == agree.
std::uint32_t FloatHash(float value) {
  if (value == 0.0f) value = 0.0f;
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

TileInfo TileInfo::Rotation(std::int32_t phase) const {
  if (phase < 0 || phase > 3) return TileInfo();
  const float corners[4] = {c0, c1, c2, c3};
  const std::int32_t splines[4] = {sp0, sp1, sp2, sp3};
  const auto k = static_cast<std::size_t>(phase);
  // Corners and edges shift together: with phase 1, heights 5, 6, 7, 8 become 6, 7, 8, 5.
  return TileInfo(corners[k], corners[(k + 1) % 4], corners[(k + 2) % 4], corners[(k + 3) % 4], splines[k],
                  splines[(k + 1) % 4], splines[(k + 2) % 4], splines[(k + 3) % 4], innerSp, reverseInner);
}

std::int32_t TileInfo::CheckRotation(const TileInfo& other) const {
  // A symmetric key matches several turns and yields the smallest, so a level tile with equal edge
  // ids gives 0.
  for (std::int32_t k = 0; k < 4; ++k)
    if (other == Rotation(k)) return k;
  return -1;
}

std::size_t TileInfo::Hash() const {
  const std::uint32_t splines = (static_cast<std::uint32_t>(sp0) << 16) + (static_cast<std::uint32_t>(sp1) << 12) +
                                (static_cast<std::uint32_t>(sp2) << 8) + (static_cast<std::uint32_t>(sp3) << 4) +
                                static_cast<std::uint32_t>(innerSp);
  const std::uint32_t reverse = static_cast<std::uint32_t>(reverseInner ? 0 : -1);
  return ((FloatHash(c0) + FloatHash(c1)) ^ (FloatHash(c2) + FloatHash(c3))) ^ splines ^ reverse;
}

std::uint32_t Edge::Hash() const {
  // Ordering the ends makes both directions hash alike although == tells them apart: (1, 2) and
  // (2, 1) both give 2 << 17.
  const std::int32_t high = std::max(start, end), low = std::min(start, end);
  // The shift counts modulo 32, as a 32-bit shift does.
  const std::uint32_t shift = (static_cast<std::uint32_t>(low) + 16u) & 31u;
  return static_cast<std::uint32_t>(high) << shift;
}

}  // namespace VORN::TileSystem
