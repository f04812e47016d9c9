#include "platform/pathfinding/NavMeshQuery.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <map>
#include <queue>
#include <tuple>
#include <utility>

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

Polygon Lookup(const dtNavMesh& mesh, dtPolyRef ref) noexcept {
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
  const Polygon p = Lookup(mesh, from);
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
  const Polygon p = Lookup(mesh, ref);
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
  const Polygon p = Lookup(mesh, ref);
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

bool FindPolygonPath(const dtNavMesh& mesh, const dtQueryFilter& filter, dtPolyRef startRef, dtPolyRef endRef, Vec3f start,
                     Vec3f end, std::size_t maxNodes, std::vector<dtPolyRef>& path) {
  constexpr float HeuristicScale = 0.999f;  // slightly under the true distance, as the library's
  struct Node {
    dtPolyRef Ref;
    Vec3f Pos;
    float Cost = 0;
    float Total = 0;
    std::size_t Parent = SIZE_MAX;
    bool Closed = false;
  };
  std::vector<Node> nodes;
  // A polygon has one search state per side of a tile border it is reached across.
  std::map<std::pair<dtPolyRef, unsigned char>, std::size_t> index;
  // The open list: lowest total first, ties in the order the totals were set.
  using Entry = std::tuple<float, std::uint64_t, std::size_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  std::uint64_t order = 0;

  nodes.push_back({startRef, start, 0, Distance(start, end) * HeuristicScale});
  index.emplace(std::pair<dtPolyRef, unsigned char>{startRef, 0}, 0);
  open.emplace(nodes[0].Total, order++, 0);
  std::size_t goal = SIZE_MAX;
  while (!open.empty()) {
    const auto [total, sequence, best] = open.top();
    open.pop();
    if (nodes[best].Closed || total != nodes[best].Total) continue;  // a stale entry
    nodes[best].Closed = true;
    if (nodes[best].Ref == endRef) {
      goal = best;
      break;
    }
    const Polygon bestPoly = Lookup(mesh, nodes[best].Ref);
    const dtPolyRef parentRef = nodes[best].Parent == SIZE_MAX ? 0 : nodes[nodes[best].Parent].Ref;
    for (unsigned int i = bestPoly.Poly->firstLink; i != DT_NULL_LINK; i = bestPoly.Tile->links[i].next) {
      const dtLink& link = bestPoly.Tile->links[i];
      const dtPolyRef neighbourRef = link.ref;
      if (neighbourRef == 0 || neighbourRef == parentRef) continue;
      const Polygon neighbour = Lookup(mesh, neighbourRef);
      const unsigned short flags = neighbour.Poly->flags;
      if ((flags & filter.getIncludeFlags()) == 0 || (flags & filter.getExcludeFlags()) != 0) continue;
      const std::pair<dtPolyRef, unsigned char> key{neighbourRef, link.side != 0xff ? link.side >> 1 : 0};
      auto found = index.find(key);
      if (found == index.end()) {
        if (nodes.size() >= maxNodes) continue;  // the search space is used up
        // A polygon is reached at the midpoint of the portal it was first reached through.
        Vec3f left;
        Vec3f right;
        if (!PortalPoints(mesh, nodes[best].Ref, neighbourRef, left, right)) continue;
        nodes.push_back({neighbourRef, {(left.x + right.x) * 0.5f, (left.y + right.y) * 0.5f, (left.z + right.z) * 0.5f}});
        found = index.emplace(key, nodes.size() - 1).first;
      }
      const std::size_t n = found->second;
      const float step = Distance(nodes[best].Pos, nodes[n].Pos) * filter.getAreaCost(bestPoly.Poly->getArea());
      float cost;
      float heuristic;
      if (neighbourRef == endRef) {
        cost = nodes[best].Cost + step + Distance(nodes[n].Pos, end) * filter.getAreaCost(neighbour.Poly->getArea());
        heuristic = 0;
      } else {
        cost = nodes[best].Cost + step;
        heuristic = Distance(nodes[n].Pos, end) * HeuristicScale;
      }
      const float newTotal = cost + heuristic;
      const bool seen = nodes[n].Parent != SIZE_MAX || nodes[n].Closed;
      if (seen && newTotal >= nodes[n].Total) continue;
      nodes[n].Parent = best;
      nodes[n].Cost = cost;
      nodes[n].Total = newTotal;
      nodes[n].Closed = false;
      open.emplace(newTotal, order++, n);
    }
  }
  if (goal == SIZE_MAX) return false;
  path.clear();
  for (std::size_t n = goal; n != SIZE_MAX; n = nodes[n].Parent) path.push_back(nodes[n].Ref);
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
      // The right side of the funnel.
      if (TriArea2D(apex, portalRight, right) <= 0.0f) {
        if (Equal(apex, portalRight) || TriArea2D(apex, portalLeft, right) > 0.0f) {
          portalRight = right;
          rightIndex = i;
        } else {
          apex = portalLeft;
          apexIndex = leftIndex;
          append(apex);
          portalLeft = portalRight = apex;
          leftIndex = rightIndex = apexIndex;
          i = apexIndex;
          continue;
        }
      }
      // The left side of the funnel.
      if (TriArea2D(apex, portalLeft, left) >= 0.0f) {
        if (Equal(apex, portalLeft) || TriArea2D(apex, portalRight, left) < 0.0f) {
          portalLeft = left;
          leftIndex = i;
        } else {
          apex = portalRight;
          apexIndex = rightIndex;
          append(apex);
          portalLeft = portalRight = apex;
          leftIndex = rightIndex = apexIndex;
          i = apexIndex;
          continue;
        }
      }
    }
  }
  append(closestEnd);
  return corners;
}

}  // namespace VORN::Platform::Pathfinding::Exact
