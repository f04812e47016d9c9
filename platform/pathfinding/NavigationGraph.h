#pragma once
// One navigation graph of a level: a navmesh or a grid. Both answer the same two questions.

#include <cstdint>
#include <vector>

#include "platform/pathfinding/Geometry.h"

namespace VORN::Platform::Pathfinding {

// The graph masks a path request names: the navmesh and the grid of the level's data.
inline constexpr std::uint32_t NavmeshGraphMask = 1;
inline constexpr std::uint32_t GridGraphMask = 2;

// One outline of a graph's walkable area: a polyline on the walkable surface (y its height),
// closed back to its first point when `Closed` (the first point is not repeated at the end).
struct GraphContour {
  std::vector<Vec3f> Points;
  bool Closed = false;
};

class NavigationGraph {
 public:
  virtual ~NavigationGraph() = default;

  // The straightened corners from `start` to `end`. The start and the end are first moved to
  // the nearest walkable point within `maxNearestDistance` on the ground plane; the first
  // corner is that start point and the last that end point, so a found path has at least two
  // corners (a path inside one node repeats its single point). Returns false, leaving
  // `corners` untouched, when either end has no walkable point in reach or the two are not
  // connected.
  virtual bool FindPath(Vec3f start, Vec3f end, float maxNearestDistance, std::vector<Vec3f>& corners) const = 0;

  // The nearest walkable point to `query` whose ground-plane distance is at most
  // `maxDistance`; y is the walkable surface's height. False (and `result` untouched) when
  // there is none.
  virtual bool NearestPoint(Vec3f query, float maxDistance, Vec3f& result) const = 0;
};

}  // namespace VORN::Platform::Pathfinding
