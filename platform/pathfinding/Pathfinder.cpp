/*
 * Turns parsed path-finding data into at most one navmesh and one grid, and hands each query to
 * the one graph its mask names. Loading runs from text through the parser to the graph builders,
 * and the first stage to fail ends it with a null result. Both queries share one search radius, so
 * a change to it affects paths and points alike.
 */
#include "platform/pathfinding/Pathfinder.h"

namespace VORN::Platform::Pathfinding {

std::unique_ptr<Pathfinder> Pathfinder::Create(const PathfindingData& data, std::string& error) {
  std::unique_ptr<NavMeshGraph> navMesh;
  std::unique_ptr<GridGraph> grid;
  if (data.NavMesh) {
    navMesh = NavMeshGraph::Build(data.NavMesh->Geometry, data.NavMesh->Settings, error);
    if (!navMesh) return nullptr;
  }
  if (data.Grid) {
    grid = GridGraph::Create(data.Grid->Settings, data.Grid->Walkable, error);
    if (!grid) return nullptr;
  }
  return std::make_unique<Pathfinder>(std::move(navMesh), std::move(grid));
}

std::unique_ptr<Pathfinder> Pathfinder::Load(std::string_view text, std::string& error) {
  const std::optional<PathfindingData> data = ParsePathfindingData(text, error);
  if (!data) return nullptr;
  return Create(*data, error);
}

// The mask is compared as a whole value, not bit by bit, so 1 | 2 = 3 names no graph and gives
// null.
const NavigationGraph* Pathfinder::Graph(std::uint32_t graphMask) const noexcept {
  if (graphMask == NavmeshGraphMask) return m_navMesh.get();
  if (graphMask == GridGraphMask) return m_grid.get();
  return nullptr;
}

bool Pathfinder::PathQuery(std::uint32_t graphMask, Vec3f start, Vec3f end, std::vector<Vec3f>& corners) const {
  const NavigationGraph* graph = Graph(graphMask);
  return graph != nullptr && graph->FindPath(start, end, m_maxNearestNodeDistance, corners);
}

bool Pathfinder::PointQuery(std::uint32_t graphMask, Vec3f query, Vec3f& result) const {
  const NavigationGraph* graph = Graph(graphMask);
  return graph != nullptr && graph->NearestPoint(query, m_maxNearestNodeDistance, result);
}

}  // namespace VORN::Platform::Pathfinding
