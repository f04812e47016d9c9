#pragma once
// The navmesh queries whose results enter the simulation, computed by our own code over the
// library's tile data: the closest point on a polygon, the polygon path (A*) and its corners
// (the funnel). They follow the library's own algorithms operation for operation, so on a build
// of the library that rounds every operation on its own (x86-64) they give its very results;
// but they are compiled with the project's flags (no contraction into fused multiply-adds), so
// they give those results on every machine, where a build of the library that fuses the
// multiply-adds (Debian's arm64 one) differs in the last bits, and then now and again in a
// decision (which side of a pillar, whether a corner is kept).
//
// Only the library's data and its integer bounding-volume search are used: which polygons lie
// in a box, the polygons' vertices, links and detail triangles.

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pathfinding/Geometry.h"

namespace VORN::Platform::Pathfinding::Exact {

// The point of the polygon closest to `pos` on the ground plane, with the polygon's surface
// height (the library's closestPointOnPoly).
Vec3f ClosestPointOnPoly(const dtNavMesh& mesh, dtPolyRef ref, Vec3f pos);

// `pos` when it is inside the polygon on the ground plane, else the closest point of its
// boundary (the library's closestPointOnPolyBoundary).
Vec3f ClosestPointOnPolyBoundary(const dtNavMesh& mesh, dtPolyRef ref, Vec3f pos);

// The cheapest polygon path from `startRef` to `endRef` through polygons the filter passes,
// costed by the distance between portal midpoints (the library's findPath, without partial
// results): false when the end is not reached within `maxNodes` search states. One search at a
// time; its storage is kept between searches.
class PathSearch {
 public:
  bool Find(const dtNavMesh& mesh, const dtQueryFilter& filter, dtPolyRef startRef, dtPolyRef endRef, Vec3f start, Vec3f end,
            std::size_t maxNodes, std::vector<dtPolyRef>& path);

 private:
  struct Node {
    std::uint64_t Key = 0;  // the polygon and the side of the tile border it was reached across
    dtPolyRef Ref = 0;
    Vec3f Pos;
    float Cost = 0;
    float Total = 0;
    std::uint32_t Parent = NoNode;
    bool Closed = false;
  };
  // An open-list entry: lowest total first, ties in the order the totals were set.
  struct Entry {
    float Total;
    std::uint64_t Order;
    std::uint32_t Node;
  };
  static constexpr std::uint32_t NoNode = 0xFFFFFFFFu;

  // The node of `key`, or NoNode; `slot` is where it is or would go.
  std::uint32_t Lookup(std::uint64_t key, std::size_t& slot) const noexcept;

  std::vector<Node> m_nodes;
  std::vector<Entry> m_open;
  // Open addressing from keys to nodes; a slot counts only when stamped with this search.
  std::vector<std::uint32_t> m_slotNode;
  std::vector<std::uint32_t> m_slotStamp;
  std::uint32_t m_stamp = 0;
};

// The corners of the polygon path from `start` to `end`: the string pulled through its portals
// (the library's findStraightPath without options). At least one corner.
std::vector<Vec3f> StraightPath(const dtNavMesh& mesh, const std::vector<dtPolyRef>& path, Vec3f start, Vec3f end);

}  // namespace VORN::Platform::Pathfinding::Exact
