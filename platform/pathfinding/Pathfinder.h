#pragma once
// The level's navigation graphs and the two queries the simulation asks of them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pathfinding/GridGraph.h"
#include "platform/pathfinding/NavMeshGraph.h"
#include "platform/pathfinding/PathfindingData.h"

namespace VORN::Platform::Pathfinding {

class Pathfinder {
 public:
  Pathfinder(std::unique_ptr<NavMeshGraph> navMesh, std::unique_ptr<GridGraph> grid) noexcept
      : m_navMesh(std::move(navMesh)), m_grid(std::move(grid)) {}

  // Builds the graphs of a parsed file; null with `error` set when a graph cannot be built.
  static std::unique_ptr<Pathfinder> Create(const PathfindingData& data, std::string& error);
  // Parses and builds the level's path-finding file.
  static std::unique_ptr<Pathfinder> Load(std::string_view text, std::string& error);

  // The limit of the nearest-node search of the next queries (ground-plane distance).
  void SetMaxNearestNodeDistance(float distance) noexcept { m_maxNearestNodeDistance = distance; }
  float MaxNearestNodeDistance() const noexcept { return m_maxNearestNodeDistance; }

  // The graph a mask names (NavmeshGraphMask or GridGraphMask); null when the level has none.
  const NavigationGraph* Graph(std::uint32_t graphMask) const noexcept;
  // The level's navmesh, for changing its cuts; null when the level has none.
  NavMeshGraph* NavMesh() noexcept { return m_navMesh.get(); }
  const NavMeshGraph* NavMesh() const noexcept { return m_navMesh.get(); }
  // The level's grid; null when the level has none.
  const GridGraph* Grid() const noexcept { return m_grid.get(); }

  // A path on the named graph; false with `corners` untouched when there is none.
  bool PathQuery(std::uint32_t graphMask, Vec3f start, Vec3f end, std::vector<Vec3f>& corners) const;
  // The nearest walkable point on the named graph; false with `result` untouched.
  bool PointQuery(std::uint32_t graphMask, Vec3f query, Vec3f& result) const;

 private:
  std::unique_ptr<NavMeshGraph> m_navMesh;
  std::unique_ptr<GridGraph> m_grid;
  float m_maxNearestNodeDistance = 10.0f;
};

}  // namespace VORN::Platform::Pathfinding
