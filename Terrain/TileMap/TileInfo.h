#pragma once
// The key under which tile meshes are cached and looked up: the corner heights of a tile relative
// to its lowest corner, the spline ids of its four edges and of its inside, and whether its inner
// diagonal is reversed. Corners and edges are in the tile's corner order (corner 0 at (col, row),
// then (col+1, row), (col+1, row+1), (col, row+1); edge i runs from corner i to corner i+1).

#include <cstddef>
#include <cstdint>

namespace VORN::TileSystem {

struct TileInfo {
  float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
  std::int32_t sp0 = 0, sp1 = 0, sp2 = 0, sp3 = 0;
  std::int32_t innerSp = 0;
  bool reverseInner = false;

  TileInfo() = default;
  TileInfo(float corner0, float corner1, float corner2, float corner3)
      : c0(corner0), c1(corner1), c2(corner2), c3(corner3) {}
  TileInfo(float corner0, float corner1, float corner2, float corner3, std::int32_t spline0, std::int32_t spline1,
           std::int32_t spline2, std::int32_t spline3, std::int32_t inner, bool reverse)
      : c0(corner0), c1(corner1), c2(corner2), c3(corner3), sp0(spline0), sp1(spline1), sp2(spline2), sp3(spline3),
        innerSp(inner), reverseInner(reverse) {}

  // All ten fields equal, the heights compared exactly as floats (so 0 equals -0 and NaN nothing).
  friend bool operator==(const TileInfo&, const TileInfo&) = default;

  // The key with corners and edges shifted by `phase` (0..3): corner i becomes corner
  // (i + phase) mod 4, likewise the edges; the inner spline and the reverse flag stay. Any other
  // phase gives the all-zero key. A patch stored under Rotation(k) of a tile's key fits the tile
  // turned by -90 * k degrees about the up axis.
  TileInfo Rotation(std::int32_t phase) const;
  // The first k in 0..3 with other == Rotation(k), else -1.
  std::int32_t CheckRotation(const TileInfo& other) const;

  // Consistent with ==: equal keys hash alike.
  std::size_t Hash() const;
};

struct TileInfoHash {
  std::size_t operator()(const TileInfo& info) const { return info.Hash(); }
};

// An undirected edge between two points by index; the tile map itself does not use it.
struct Edge {
  std::int32_t start = 0;
  std::int32_t end = 0;

  friend bool operator==(const Edge&, const Edge&) = default;
  // max(start, end) shifted left by (min(start, end) + 16) mod 32 bits.
  std::uint32_t Hash() const;
};

}  // namespace VORN::TileSystem
