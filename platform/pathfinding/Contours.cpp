#include "platform/pathfinding/Contours.h"

#include <cmath>
#include <cstdint>

#include "platform/pathfinding/GridGraph.h"

namespace VORN::Platform::Pathfinding::Detail {

// ---- Navmesh tiles

std::vector<GraphContour> TraceTileContours(const dtNavMesh& mesh, const dtMeshTile& tile, unsigned short walkableFlag) {
  std::vector<GraphContour> contours;
  if (tile.header == nullptr) return contours;
  const dtMeshHeader& header = *tile.header;
  const auto walkable = [walkableFlag](const dtPoly& poly) {
    return poly.getType() == DT_POLYTYPE_GROUND && (poly.flags & walkableFlag) != 0;
  };

  // The outline edges in polygon and edge order, each from vertex to vertex of the tile.
  struct Edge {
    unsigned short From;
    unsigned short To;
  };
  std::vector<Edge> edges;
  for (int i = 0; i < header.polyCount; ++i) {
    const dtPoly& poly = tile.polys[i];
    if (!walkable(poly)) continue;
    unsigned int linked = 0;  // bit j: edge j leads to a walkable polygon
    for (unsigned int k = poly.firstLink; k != DT_NULL_LINK; k = tile.links[k].next) {
      const dtLink& link = tile.links[k];
      if (link.edge >= poly.vertCount) continue;  // an off-mesh connection's link owns no edge
      const dtMeshTile* otherTile = nullptr;
      const dtPoly* other = nullptr;
      if (dtStatusFailed(mesh.getTileAndPolyByRef(link.ref, &otherTile, &other)) || !walkable(*other)) continue;
      linked |= 1u << link.edge;
    }
    for (int j = 0; j < poly.vertCount; ++j) {
      if ((linked & (1u << j)) == 0) edges.push_back({poly.verts[j], poly.verts[(j + 1) % poly.vertCount]});
    }
  }
  if (edges.empty()) return contours;

  // The edges leaving each vertex, in edge order (a counting sort by start vertex).
  const auto vertexCount = static_cast<std::size_t>(header.vertCount);
  std::vector<std::uint32_t> firstOut(vertexCount + 1, 0);
  std::vector<int> surplus(vertexCount, 0);  // edges leaving less edges arriving
  for (const Edge& e : edges) {
    if (e.From >= vertexCount || e.To >= vertexCount) return {};  // not a tile Detour accepted
    ++firstOut[e.From + 1u];
    ++surplus[e.From];
    --surplus[e.To];
  }
  for (std::size_t v = 0; v < vertexCount; ++v) firstOut[v + 1] += firstOut[v];
  std::vector<std::uint32_t> outgoing(edges.size());
  {
    std::vector<std::uint32_t> fill(firstOut.begin(), firstOut.end() - 1);
    for (std::uint32_t e = 0; e < edges.size(); ++e) outgoing[fill[edges[e].From]++] = e;
  }
  std::vector<bool> used(edges.size(), false);
  const auto nextUnused = [&](unsigned short vertex) -> std::int64_t {
    for (std::uint32_t k = firstOut[vertex]; k < firstOut[vertex + 1u]; ++k) {
      if (!used[outgoing[k]]) return outgoing[k];
    }
    return -1;
  };
  const auto point = [&tile](unsigned short vertex) {
    const float* v = &tile.verts[static_cast<std::size_t>(vertex) * 3];
    return Vec3f{v[0], v[1], v[2]};
  };
  // Follows unused edges from `first`; an open walk ends where no unused edge leaves, a closed
  // one back at its start.
  const auto trace = [&](std::uint32_t first, bool open) {
    GraphContour contour;
    const unsigned short start = edges[first].From;
    std::int64_t e = first;
    unsigned short at = start;
    while (e >= 0) {
      used[static_cast<std::size_t>(e)] = true;
      contour.Points.push_back(point(at));
      at = edges[static_cast<std::size_t>(e)].To;
      if (!open && at == start) break;
      e = nextUnused(at);
    }
    contour.Closed = !open && at == start;
    if (!contour.Closed) contour.Points.push_back(point(at));
    contours.push_back(std::move(contour));
  };
  for (std::uint32_t e = 0; e < edges.size(); ++e) {
    if (!used[e] && surplus[edges[e].From] > 0) {
      --surplus[edges[e].From];
      trace(e, true);
    }
  }
  for (std::uint32_t e = 0; e < edges.size(); ++e) {
    if (!used[e]) trace(e, false);
  }
  return contours;
}

// ---- Grid

namespace {

// Directions on the lattice of cell corners, each a quarter turn left of the one before.
constexpr int StepX[4] = {1, 0, -1, 0};  // +x, +z, -x, -z
constexpr int StepZ[4] = {0, 1, 0, -1};
constexpr std::uint8_t ExistsBit(int dir) noexcept { return static_cast<std::uint8_t>(1u << dir); }
constexpr std::uint8_t UsedBit(int dir) noexcept { return static_cast<std::uint8_t>(16u << dir); }

}  // namespace

std::vector<GraphContour> TraceGridContours(const GridGraph& grid, float verticalMergeThreshold) {
  const GridGraphSettings& s = grid.Settings();
  const std::int32_t w = s.Width;
  const std::int32_t d = s.Depth;
  std::vector<GraphContour> contours;
  if (w <= 0 || d <= 0) return contours;
  // Every walkable cell stands at the grid's one height.
  const auto height = [&s](std::int32_t, std::int32_t) { return s.Height; };
  const auto wall = [&](std::int32_t x, std::int32_t z, std::int32_t nx, std::int32_t nz) {
    return !grid.Walkable(nx, nz) || std::fabs(height(x, z) - height(nx, nz)) > verticalMergeThreshold;
  };
  const auto vertex = [w](std::int32_t vx, std::int32_t vz) {
    return static_cast<std::size_t>(vz) * static_cast<std::size_t>(w + 1) + static_cast<std::size_t>(vx);
  };
  // Per lattice vertex, the walls that leave it (low four bits, by direction) and which of
  // them a loop has taken (high four bits). Each walkable cell's walls run counter-clockwise
  // around it, so the walkable side is on the left.
  std::vector<std::uint8_t> lattice(vertex(w, d) + 1, 0);
  for (std::int32_t z = 0; z < d; ++z) {
    for (std::int32_t x = 0; x < w; ++x) {
      if (!grid.Walkable(x, z)) continue;
      if (wall(x, z, x, z - 1)) lattice[vertex(x, z)] |= ExistsBit(0);
      if (wall(x, z, x + 1, z)) lattice[vertex(x + 1, z)] |= ExistsBit(1);
      if (wall(x, z, x, z + 1)) lattice[vertex(x + 1, z + 1)] |= ExistsBit(2);
      if (wall(x, z, x - 1, z)) lattice[vertex(x, z + 1)] |= ExistsBit(3);
    }
  }
  struct Corner {
    std::int32_t X;
    std::int32_t Z;
    int Dir;  // of the wall leaving it
  };
  std::vector<Corner> walk;
  for (std::int32_t vz = 0; vz <= d; ++vz) {
    for (std::int32_t vx = 0; vx <= w; ++vx) {
      for (int startDir = 0; startDir < 4; ++startDir) {
        const std::uint8_t bits = lattice[vertex(vx, vz)];
        if ((bits & ExistsBit(startDir)) == 0 || (bits & UsedBit(startDir)) != 0) continue;
        walk.clear();
        std::int32_t x = vx;
        std::int32_t z = vz;
        int dir = startDir;
        for (;;) {
          lattice[vertex(x, z)] |= UsedBit(dir);
          walk.push_back({x, z, dir});
          x += StepX[dir];
          z += StepZ[dir];
          // The wall to follow: the first of left, straight on, right and back that leaves
          // here. Walls of a walkable area pair up one to one this way, so the loop closes
          // when the pairing gives back its first wall.
          const std::uint8_t here = lattice[vertex(x, z)];
          int next = -1;
          for (const int turn : {1, 0, 3, 2}) {
            const int candidate = (dir + turn) % 4;
            if ((here & ExistsBit(candidate)) != 0) {
              next = candidate;
              break;
            }
          }
          if (x == vx && z == vz && next == startDir) break;
          if (next >= 0 && (here & UsedBit(next)) != 0) {
            // Only walls that do not pair up (steps both ways) get here: take any unused one.
            next = -1;
            for (const int turn : {1, 0, 3, 2}) {
              const int candidate = (dir + turn) % 4;
              if ((here & ExistsBit(candidate)) != 0 && (here & UsedBit(candidate)) == 0) {
                next = candidate;
                break;
              }
            }
          }
          if (next < 0) break;
          dir = next;
        }
        // Corners only: a point where the wall goes on in the direction it came is dropped.
        GraphContour contour;
        contour.Closed = true;
        const std::size_t n = walk.size();
        for (std::size_t i = 0; i < n; ++i) {
          const Corner& c = walk[i];
          if (n > 1 && walk[(i + n - 1) % n].Dir == c.Dir) continue;
          contour.Points.push_back({s.OriginX + static_cast<float>(c.X) * s.CellSize, s.Height,
                                    s.OriginZ + static_cast<float>(c.Z) * s.CellSize});
        }
        contours.push_back(std::move(contour));
      }
    }
  }
  return contours;
}

}  // namespace VORN::Platform::Pathfinding::Detail
