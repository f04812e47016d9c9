#pragma once
// A navmesh graph: tiles built with Recast from walkable triangles and held in Detour's mesh;
// paths and nearest points are computed over that mesh by our own code (NavMeshQuery.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pathfinding/NavigationGraph.h"

namespace VORN::Platform::Pathfinding {

// How the navmesh is built from the walkable geometry (world units, angle in degrees).
struct NavMeshBuildSettings {
  float CellSize = 0.3f;
  float CellHeight = 0.2f;
  float AgentHeight = 2.0f;
  float AgentRadius = 0.0f;
  float AgentMaxClimb = 0.9f;
  float AgentMaxSlope = 45.0f;
  float TileSize = 32.0f;  // tile edge on the ground plane

  friend bool operator==(const NavMeshBuildSettings&, const NavMeshBuildSettings&) = default;
};

// Walkable triangles: three vertex indices each.
struct WalkableGeometry {
  std::vector<Vec3f> Vertices;
  std::vector<std::uint32_t> Indices;
};

class NavMeshGraph final : public NavigationGraph {
 public:
  ~NavMeshGraph() override;
  NavMeshGraph(const NavMeshGraph&) = delete;
  NavMeshGraph& operator=(const NavMeshGraph&) = delete;

  // Builds the tiles. Null with `error` set when the geometry is unusable (bad index, a
  // coordinate that is not finite, no walkable surface) or a build step fails.
  static std::unique_ptr<NavMeshGraph> Build(const WalkableGeometry& geometry, const NavMeshBuildSettings& settings,
                                             std::string& error);

  bool FindPath(Vec3f start, Vec3f end, float maxNearestDistance, std::vector<Vec3f>& corners) const override;
  bool NearestPoint(Vec3f query, float maxDistance, Vec3f& result) const override;

  int TileCount() const noexcept;

  // The outlines of the walkable area, tile by tile (by tile row z, then column x): per tile the
  // polygon edges that lead to no walkable polygon, chained into polylines by the tile's
  // vertices; closed where a chain closes, open where it runs into the tile's border and goes on
  // in the next tile (Detail::TraceTileContours in Contours.h). The points are the tile's
  // vertices (origin + voxel index x cell size, by our own sums), so every build gives the same.
  // The active cuts are in the tiles, so their outlines are too.
  std::vector<GraphContour> TileContours() const;

  // The same two queries by the library's own query code on the same tiles. The queries above
  // compute what enters the simulation in our own arithmetic, operation for operation as the
  // library does (so both agree on x86-64), because a build of the library may fuse its
  // multiply-adds and round differently (Debian's arm64 build does). Kept for comparison.
  bool LibraryFindPath(Vec3f start, Vec3f end, float maxNearestDistance, std::vector<Vec3f>& corners) const;
  bool LibraryNearestPoint(Vec3f query, float maxDistance, Vec3f& result) const;

  // Replaces the active cuts: each takes away the walkable area inside the ground-plane convex
  // hull of its points (x, z), at every height; fewer than three points not on one line cut
  // nothing. The tiles an old or a new cut reaches are rebuilt, so paths and nearest points
  // follow at once. False with `error` set, the cuts left as they were, when a point is not
  // finite or a cut has too many points; false with `error` set when a tile fails to build (the
  // new cuts are then in place and that tile is left out).
  bool SetCuts(const std::vector<std::vector<Vec2f>>& cuts, std::string& error);

 private:
  struct Impl;
  explicit NavMeshGraph(std::unique_ptr<Impl> impl) noexcept;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace VORN::Platform::Pathfinding
