#include "platform/pathfinding/NavMeshQuery.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cmath>

namespace VORN::Platform::Pathfinding::Exact {

namespace {

// The library's vector helpers, spelled out in the same order of operations.
Vec3f At(const float* v) noexcept { return {v[0], v[1], v[2]}; }
Vec3f Lerp(Vec3f a, Vec3f b, float t) noexcept {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
float DistanceSquared(Vec3f a, Vec3f b) noexcept {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float dz = b.z - a.z;
  return dx * dx + dy * dy + dz * dz;
}
float Distance(Vec3f a, Vec3f b) noexcept { return std::sqrt(DistanceSquared(a, b)); }
// Twice the signed ground-plane area of the triangle a, b, c.
float TriArea2D(Vec3f a, Vec3f b, Vec3f c) noexcept {
  const float abx = b.x - a.x;
  const float abz = b.z - a.z;
  const float acx = c.x - a.x;
  const float acz = c.z - a.z;
  return acx * abz - abx * acz;
}
// Points closer than 1/16384 count as one.
bool Equal(Vec3f a, Vec3f b) noexcept {
  constexpr float Threshold = (1.0f / 16384.0f) * (1.0f / 16384.0f);
  return DistanceSquared(a, b) < Threshold;
}

// The squared ground-plane distance from `pt` to the segment p-q, and the parameter `t` of its
// closest point.
float DistancePtSegSqr2D(Vec3f pt, Vec3f p, Vec3f q, float& t) noexcept {
  const float pqx = q.x - p.x;
  const float pqz = q.z - p.z;
  float dx = pt.x - p.x;
  float dz = pt.z - p.z;
  const float d = pqx * pqx + pqz * pqz;
  t = pqx * dx + pqz * dz;
  if (d > 0) t /= d;
  if (t < 0) {
    t = 0;
  } else if (t > 1) {
    t = 1;
  }
  dx = p.x + t * pqx - pt.x;
  dz = p.z + t * pqz - pt.z;
  return dx * dx + dz * dz;
}

// The even-odd crossing test on the ground plane.
bool PointInPolygon(Vec3f pt, const Vec3f* verts, int count) noexcept {
  bool inside = false;
  for (int i = 0, j = count - 1; i < count; j = i++) {
    const Vec3f vi = verts[i];
    const Vec3f vj = verts[j];
    if (((vi.z > pt.z) != (vj.z > pt.z)) && (pt.x < (vj.x - vi.x) * (pt.z - vi.z) / (vj.z - vi.z) + vi.x)) inside = !inside;
  }
  return inside;
}

// The height of the triangle a, b, c above `p`, when `p` lies inside it on the ground plane.
bool ClosestHeightPointTriangle(Vec3f p, Vec3f a, Vec3f b, Vec3f c, float& h) noexcept {
  constexpr float Eps = 1e-6f;
  const Vec3f v0{c.x - a.x, c.y - a.y, c.z - a.z};
  const Vec3f v1{b.x - a.x, b.y - a.y, b.z - a.z};
  const Vec3f v2{p.x - a.x, p.y - a.y, p.z - a.z};
  float denom = v0.x * v1.z - v0.z * v1.x;
  if (std::fabs(denom) < Eps) return false;
  float u = v1.z * v2.x - v1.x * v2.z;
  float v = v0.x * v2.z - v0.z * v2.x;
  if (denom < 0) {
    denom = -denom;
    u = -u;
    v = -v;
  }
  if (u >= 0.0f && v >= 0.0f && (u + v) <= denom) {
    h = a.y + (v0.y * u + v1.y * v) / denom;
    return true;
  }
  return false;
}

struct Polygon {
  const dtMeshTile* Tile = nullptr;
  const dtPoly* Poly = nullptr;

  Vec3f Vertex(int i) const noexcept { return At(&Tile->verts[Poly->verts[i] * 3]); }
  const dtPolyDetail& Detail() const noexcept { return Tile->detailMeshes[Poly - Tile->polys]; }
  // Vertex k of detail triangle `tri`: a polygon vertex or one of the detail mesh's own.
  Vec3f DetailVertex(const unsigned char* tri, int k) const noexcept {
    if (tri[k] < Poly->vertCount) return Vertex(tri[k]);
    return At(&Tile->detailVerts[(Detail().vertBase + (tri[k] - Poly->vertCount)) * 3]);
  }
  const unsigned char* DetailTriangle(int i) const noexcept { return &Tile->detailTris[(Detail().triBase + i) * 4]; }
};

Polygon PolygonOf(const dtNavMesh& mesh, dtPolyRef ref) noexcept {
  Polygon p;
  mesh.getTileAndPolyByRefUnsafe(ref, &p.Tile, &p.Poly);
  return p;
}

// The closest point of the detail mesh's edges (only those on the polygon's boundary, or every
// edge once) to `pos` on the ground plane.
Vec3f ClosestPointOnDetailEdges(const Polygon& p, Vec3f pos, bool onlyBoundary) noexcept {
  float dmin = FLT_MAX;
  float tmin = 0;
  Vec3f pmin = pos;
  Vec3f pmax = pos;
  constexpr int AnyBoundaryEdge = (DT_DETAIL_EDGE_BOUNDARY << 0) | (DT_DETAIL_EDGE_BOUNDARY << 2) | (DT_DETAIL_EDGE_BOUNDARY << 4);
  for (int i = 0; i < p.Detail().triCount; ++i) {
    const unsigned char* tri = p.DetailTriangle(i);
    if (onlyBoundary && (tri[3] & AnyBoundaryEdge) == 0) continue;
    const Vec3f v[3] = {p.DetailVertex(tri, 0), p.DetailVertex(tri, 1), p.DetailVertex(tri, 2)};
    for (int k = 0, j = 2; k < 3; j = k++) {
      // An inner edge is skipped when only the boundary counts, and else seen once.
      if ((dtGetDetailTriEdgeFlags(tri[3], j) & DT_DETAIL_EDGE_BOUNDARY) == 0 && (onlyBoundary || tri[j] < tri[k])) continue;
      float t;
      const float d = DistancePtSegSqr2D(pos, v[j], v[k], t);
      if (d < dmin) {
        dmin = d;
        tmin = t;
        pmin = v[j];
        pmax = v[k];
      }
    }
  }
  return Lerp(pmin, pmax, tmin);
}

// The surface height of the polygon above `pos`, when `pos` lies inside it on the ground plane.
bool PolyHeight(const Polygon& p, Vec3f pos, float& height) noexcept {
  if (p.Poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) return false;
  Vec3f verts[DT_VERTS_PER_POLYGON];
  const int count = p.Poly->vertCount;
  for (int i = 0; i < count; ++i) verts[i] = p.Vertex(i);
  if (!PointInPolygon(pos, verts, count)) return false;
  for (int i = 0; i < p.Detail().triCount; ++i) {
    const unsigned char* tri = p.DetailTriangle(i);
    float h;
    if (ClosestHeightPointTriangle(pos, p.DetailVertex(tri, 0), p.DetailVertex(tri, 1), p.DetailVertex(tri, 2), h)) {
      height = h;
      return true;
    }
  }
  // On an edge of the detail mesh, where every triangle test failed: the closest edge's height.
  height = ClosestPointOnDetailEdges(p, pos, false).y;
  return true;
}

// The portal from polygon `from` to its neighbour `to`: the shared edge, or the part of it that
// a link across a tile border covers. False when the two are not linked.
bool PortalPoints(const dtNavMesh& mesh, dtPolyRef from, dtPolyRef to, Vec3f& left, Vec3f& right) noexcept {
  const Polygon p = PolygonOf(mesh, from);
  for (unsigned int i = p.Poly->firstLink; i != DT_NULL_LINK; i = p.Tile->links[i].next) {
    const dtLink& link = p.Tile->links[i];
    if (link.ref != to) continue;
    const int v0 = link.edge;
    const int v1 = (link.edge + 1) % p.Poly->vertCount;
    left = p.Vertex(v0);
    right = p.Vertex(v1);
    if (link.side != 0xff && (link.bmin != 0 || link.bmax != 255)) {
      const float s = 1.0f / 255.0f;
      const float tmin = link.bmin * s;
      const float tmax = link.bmax * s;
      const Vec3f a = left;
      const Vec3f b = right;
      left = Lerp(a, b, tmin);
      right = Lerp(a, b, tmax);
    }
    return true;
  }
  return false;
}

}  // namespace

Vec3f ClosestPointOnPoly(const dtNavMesh& mesh, dtPolyRef ref, Vec3f pos) {
  const Polygon p = PolygonOf(mesh, ref);
  Vec3f closest = pos;
  if (PolyHeight(p, pos, closest.y)) return closest;
  if (p.Poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
    const Vec3f v0 = p.Vertex(0);
    const Vec3f v1 = p.Vertex(1);
    float t;
    DistancePtSegSqr2D(pos, v0, v1, t);
    return Lerp(v0, v1, t);
  }
  return ClosestPointOnDetailEdges(p, pos, true);
}

Vec3f ClosestPointOnPolyBoundary(const dtNavMesh& mesh, dtPolyRef ref, Vec3f pos) {
  const Polygon p = PolygonOf(mesh, ref);
  Vec3f verts[DT_VERTS_PER_POLYGON];
  float edgeDistance[DT_VERTS_PER_POLYGON];
  float edgeT[DT_VERTS_PER_POLYGON];
  const int count = p.Poly->vertCount;
  for (int i = 0; i < count; ++i) verts[i] = p.Vertex(i);
  // The crossing test and each edge's distance in one walk, as the library does.
  bool inside = false;
  for (int i = 0, j = count - 1; i < count; j = i++) {
    const Vec3f vi = verts[i];
    const Vec3f vj = verts[j];
    if (((vi.z > pos.z) != (vj.z > pos.z)) && (pos.x < (vj.x - vi.x) * (pos.z - vi.z) / (vj.z - vi.z) + vi.x)) inside = !inside;
    edgeDistance[j] = DistancePtSegSqr2D(pos, vj, vi, edgeT[j]);
  }
  if (inside) return pos;
  int nearest = 0;
  for (int i = 1; i < count; ++i) {
    if (edgeDistance[i] < edgeDistance[nearest]) nearest = i;
  }
  return Lerp(verts[nearest], verts[(nearest + 1) % count], edgeT[nearest]);
}

std::uint32_t PathSearch::Lookup(std::uint64_t key, std::size_t& slot) const noexcept {
  const std::size_t mask = m_slotNode.size() - 1;
  // A multiplicative hash of the key; only the probe's length depends on it, not the result.
  slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
  while (m_slotStamp[slot] == m_stamp) {
    const std::uint32_t node = m_slotNode[slot];
    if (m_nodes[node].Key == key) return node;
    slot = (slot + 1) & mask;
  }
  return NoNode;
}

bool PathSearch::Find(const dtNavMesh& mesh, const dtQueryFilter& filter, dtPolyRef startRef, dtPolyRef endRef, Vec3f start,
                      Vec3f end, std::size_t maxNodes, std::vector<dtPolyRef>& path) {
  constexpr float HeuristicScale = 0.999f;  // slightly under the true distance, as the library's
  const auto key = [](dtPolyRef ref, unsigned char side) { return (static_cast<std::uint64_t>(ref) << 8) | side; };
  const auto later = [](const Entry& a, const Entry& b) { return a.Total != b.Total ? a.Total > b.Total : a.Order > b.Order; };
  // Slots for twice the most nodes a search may make, so that probes stay short.
  std::size_t slots = 16;
  while (slots < 2 * maxNodes) slots *= 2;
  if (m_slotNode.size() != slots) {
    m_slotNode.assign(slots, 0);
    m_slotStamp.assign(slots, 0);
    m_stamp = 0;
  }
  if (++m_stamp == 0) {  // the stamps wrapped around: clear them once
    std::fill(m_slotStamp.begin(), m_slotStamp.end(), 0u);
    m_stamp = 1;
  }
  m_nodes.clear();
  m_open.clear();
  std::uint64_t order = 0;
  const auto insert = [this](std::size_t slot, const Node& node) {
    m_slotNode[slot] = static_cast<std::uint32_t>(m_nodes.size());
    m_slotStamp[slot] = m_stamp;
    m_nodes.push_back(node);
    return static_cast<std::uint32_t>(m_nodes.size() - 1);
  };
  const auto push = [&](std::uint32_t node) {
    m_open.push_back({m_nodes[node].Total, order++, node});
    std::push_heap(m_open.begin(), m_open.end(), later);
  };

  std::size_t slot;
  Lookup(key(startRef, 0), slot);
  Node first;
  first.Key = key(startRef, 0);
  first.Ref = startRef;
  first.Pos = start;
  first.Total = Distance(start, end) * HeuristicScale;
  push(insert(slot, first));
  std::uint32_t goal = NoNode;
  while (!m_open.empty()) {
    std::pop_heap(m_open.begin(), m_open.end(), later);
    const Entry top = m_open.back();
    m_open.pop_back();
    const std::uint32_t best = top.Node;
    if (m_nodes[best].Closed || top.Total != m_nodes[best].Total) continue;  // a stale entry
    m_nodes[best].Closed = true;
    if (m_nodes[best].Ref == endRef) {
      goal = best;
      break;
    }
    const dtPolyRef bestRef = m_nodes[best].Ref;
    const Polygon bestPoly = PolygonOf(mesh, bestRef);
    const dtPolyRef parentRef = m_nodes[best].Parent == NoNode ? 0 : m_nodes[m_nodes[best].Parent].Ref;
    for (unsigned int i = bestPoly.Poly->firstLink; i != DT_NULL_LINK; i = bestPoly.Tile->links[i].next) {
      const dtLink& link = bestPoly.Tile->links[i];
      const dtPolyRef neighbourRef = link.ref;
      if (neighbourRef == 0 || neighbourRef == parentRef) continue;
      const Polygon neighbour = PolygonOf(mesh, neighbourRef);
      const unsigned short flags = neighbour.Poly->flags;
      if ((flags & filter.getIncludeFlags()) == 0 || (flags & filter.getExcludeFlags()) != 0) continue;
      // A polygon has one search state per side of a tile border it is reached across.
      const std::uint64_t state = key(neighbourRef, link.side != 0xff ? static_cast<unsigned char>(link.side >> 1) : 0);
      std::uint32_t n = Lookup(state, slot);
      if (n == NoNode) {
        if (m_nodes.size() >= maxNodes) continue;  // the search space is used up
        // A polygon is reached at the midpoint of the portal it was first reached through.
        Vec3f left;
        Vec3f right;
        if (!PortalPoints(mesh, bestRef, neighbourRef, left, right)) continue;
        Node fresh;
        fresh.Key = state;
        fresh.Ref = neighbourRef;
        fresh.Pos = {(left.x + right.x) * 0.5f, (left.y + right.y) * 0.5f, (left.z + right.z) * 0.5f};
        n = insert(slot, fresh);
      }
      Node& node = m_nodes[n];
      const Node& from = m_nodes[best];
      const float step = Distance(from.Pos, node.Pos) * filter.getAreaCost(bestPoly.Poly->getArea());
      float cost;
      float heuristic;
      if (neighbourRef == endRef) {
        cost = from.Cost + step + Distance(node.Pos, end) * filter.getAreaCost(neighbour.Poly->getArea());
        heuristic = 0;
      } else {
        cost = from.Cost + step;
        heuristic = Distance(node.Pos, end) * HeuristicScale;
      }
      const float total = cost + heuristic;
      const bool seen = node.Parent != NoNode || node.Closed;
      if (seen && total >= node.Total) continue;
      node.Parent = best;
      node.Cost = cost;
      node.Total = total;
      node.Closed = false;
      push(n);
    }
  }
  if (goal == NoNode) return false;
  path.clear();
  for (std::uint32_t n = goal; n != NoNode; n = m_nodes[n].Parent) path.push_back(m_nodes[n].Ref);
  std::reverse(path.begin(), path.end());
  return true;
}

std::vector<Vec3f> StraightPath(const dtNavMesh& mesh, const std::vector<dtPolyRef>& path, Vec3f start, Vec3f end) {
  std::vector<Vec3f> corners;
  const auto append = [&corners](Vec3f p) {
    if (!corners.empty() && Equal(corners.back(), p)) return;
    corners.push_back(p);
  };
  const Vec3f closestStart = ClosestPointOnPolyBoundary(mesh, path.front(), start);
  const Vec3f closestEnd = ClosestPointOnPolyBoundary(mesh, path.back(), end);
  append(closestStart);
  if (path.size() > 1) {
    Vec3f apex = closestStart;
    Vec3f portalLeft = apex;
    Vec3f portalRight = apex;
    std::size_t apexIndex = 0;
    std::size_t leftIndex = 0;
    std::size_t rightIndex = 0;
    const auto restartAt = [&](Vec3f corner, std::size_t cornerIndex, std::size_t& i) {
      apex = corner;
      apexIndex = cornerIndex;
      append(apex);
      portalLeft = portalRight = apex;
      leftIndex = rightIndex = apexIndex;
      i = apexIndex;
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
      Vec3f left;
      Vec3f right;
      if (i + 1 < path.size()) {
        if (!PortalPoints(mesh, path[i], path[i + 1], left, right)) {
          // A broken corridor: the string ends at the closest point of the last good polygon.
          append(ClosestPointOnPolyBoundary(mesh, path[i], end));
          return corners;
        }
        // Starting right on the first portal: go on to the next.
        if (i == 0) {
          float t;
          if (DistancePtSegSqr2D(apex, left, right, t) < 0.001f * 0.001f) continue;
        }
      } else {
        left = closestEnd;
        right = closestEnd;
      }
      // The right side of the funnel; a right edge that crosses the left one makes the left
      // corner the new apex, and the walk starts again after it (and the same mirrored).
      if (TriArea2D(apex, portalRight, right) <= 0.0f) {
        if (Equal(apex, portalRight) || TriArea2D(apex, portalLeft, right) > 0.0f) {
          portalRight = right;
          rightIndex = i;
        } else {
          restartAt(portalLeft, leftIndex, i);
          continue;
        }
      }
      // The left side of the funnel.
      if (TriArea2D(apex, portalLeft, left) >= 0.0f) {
        if (Equal(apex, portalLeft) || TriArea2D(apex, portalRight, left) < 0.0f) {
          portalLeft = left;
          leftIndex = i;
        } else {
          restartAt(portalRight, rightIndex, i);
          continue;
        }
      }
    }
  }
  append(closestEnd);
  return corners;
}

}  // namespace VORN::Platform::Pathfinding::Exact
