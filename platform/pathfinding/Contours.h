#pragma once
// The outlines of a graph's walkable area (the static obstacles of local avoidance), traced by
// the two graphs' Contours methods. Integer walks only: the points are the tile's vertices (our
// own sums, NavMeshGraph.cpp) or lattice corners of the grid converted once, so every build
// gives the same polylines in the same order.

#include <DetourNavMesh.h>

#include <vector>

#include "platform/pathfinding/NavigationGraph.h"

namespace VORN::Platform::Pathfinding {
class GridGraph;
}

namespace VORN::Platform::Pathfinding::Detail {

// The outline of one tile's walkable polygons (ground polygons with `walkableFlag`): every
// polygon edge with no link to a walkable polygon, in this tile or the next, chained into
// polylines by the tile's shared vertices. A chain that closes is a closed contour; one that
// runs into the tile's border (where the outline goes on in the next tile) is open. Each edge
// keeps its polygon's winding. Order: open chains first, each starting at the first edge (in
// polygon and edge order) whose start vertex has more outline edges leaving than arriving, then
// the closed ones, each from its first edge in that order; at a vertex where two outlines touch,
// the first unused edge in that order is taken.
std::vector<GraphContour> TraceTileContours(const dtNavMesh& mesh, const dtMeshTile& tile, unsigned short walkableFlag);

// The outlines of the grid's walkable cells: a side of a walkable cell is a wall when the cell
// beyond it is blocked, off the grid, or stands more than `verticalMergeThreshold` higher or
// lower (the grid's cells share one height, so no step exceeds a threshold of 0 or more). Walls
// are chained into closed loops with the walkable area on their left in (x, z) (outer outlines
// counter-clockwise from +x toward +z, holes clockwise); where two walkable cells touch only at
// a corner the loop turns back into its own cell, as a path may not cut that corner. Straight
// runs are merged, so every point is a corner. Loops in the order of their first corner: by
// lattice row (z), then column (x), then direction (+x, +z, -x, -z).
std::vector<GraphContour> TraceGridContours(const GridGraph& grid, float verticalMergeThreshold);

}  // namespace VORN::Platform::Pathfinding::Detail
