#pragma once
// The ground the road meshes are draped onto: a ray cast against the scene's "terrain" layer,
// taken as a function so that the road builder needs nothing of the scene but the answer, and a
// CPU version of it over the terrain's mesh.

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "platform/host/Mesh.h"
#include "platform/types/Vector.h"

namespace VORN::RoadSystem {

struct GroundHit {
  Platform::Vector3 point;
  Platform::Vector3 normal;  // unit; faces against the ray
};

// Casts a ray from `origin` along the unit vector `direction` for at most `maxDistance` world
// units; true with the nearest hit in `hit`, false (hit untouched) when the ray misses.
using GroundRaycast = std::function<bool(Platform::Vector3 origin, Platform::Vector3 direction, float maxDistance,
                                         GroundHit& hit)>;

// A ray cast against one triangle mesh in world coordinates, both faces of every triangle
// counting, through a grid of cells over the ground plane (x, z): a ray tests only the triangles
// that meet the cells its path's box covers, so a vertical ray (the draping case, tested from
// above in the ground plane) tests a handful.
//
// The mesh is copied at construction; triangles with an index past the last vertex or a corner
// that is not finite are left out. The hit normal is the triangle's face normal, turned to face
// the ray. Read-only after construction: safe to cast from several threads.
class MeshGround {
 public:
  explicit MeshGround(const Platform::Host::MeshData& mesh);

  bool Raycast(Platform::Vector3 origin, Platform::Vector3 direction, float maxDistance, GroundHit& hit) const;
  // A GroundRaycast that casts against this ground, which must outlive it; its target is a Cast.
  GroundRaycast AsRaycast() const;
  struct Cast {
    const MeshGround* ground;
    bool operator()(Platform::Vector3 origin, Platform::Vector3 direction, float maxDistance, GroundHit& hit) const {
      return ground->Raycast(origin, direction, maxDistance, hit);
    }
  };

  // Many rays straight down at once, with the answers Raycast gives one at a time: from each of
  // `points` raised by `height`, for at most `reach`. Where a ray hits, its point becomes the hit
  // point, its normal the hit's and its flag 1; elsewhere point and normal stay and the flag is 0.
  // The three spans are as long.
  void DropOnto(std::span<Platform::Vector3> points, std::span<Platform::Vector3> normals,
                std::span<std::uint8_t> hits, float height, float reach) const;

  // One ray against one triangle (a, b, c), both faces: true with the distance along the ray in
  // [0, maxDistance] in `distance`. Points on an edge or a corner count as inside, with a margin
  // of a millionth of the triangle's barycentric range, so that a ray through a vertex shared by
  // several triangles hits one of them.
  static bool RayTriangle(Platform::Vector3 origin, Platform::Vector3 direction, float maxDistance,
                          Platform::Vector3 a, Platform::Vector3 b, Platform::Vector3 c, float& distance);

  std::size_t TriangleCount() const noexcept { return m_triangles.size(); }
  std::int32_t CellsX() const noexcept { return m_cellsX; }
  std::int32_t CellsZ() const noexcept { return m_cellsZ; }
  std::size_t CellEntryCount() const noexcept { return m_cellTriangles.size(); }  // triangles listed over all cells

 private:
  struct Triangle {
    Platform::Vector3 a, b, c;
  };
  // A triangle seen from above: its first corner and edges in the ground plane with the inverse
  // of their cross product, and the edges' rises, for the barycentric test of a vertical ray (the
  // same coordinates the general test finds, without its three cross products). Zero `inverse`:
  // the triangle stands upright and no vertical ray hits it.
  struct FromAbove {
    float ax, ay, az, e1x, e1y, e1z, e2x, e2y, e2z, inverse;
    std::uint32_t order;     // the triangle's place in the mesh
    std::uint32_t triangle;  // its position in m_triangles
  };
  // The cell range [x0, x1] x [z0, z1] covering the ground-plane box; false when it lies off the
  // grid.
  bool CellRange(float minX, float maxX, float minZ, float maxZ, std::int32_t& x0, std::int32_t& x1,
                 std::int32_t& z0, std::int32_t& z1) const;
  bool VerticalRaycast(Platform::Vector3 origin, float directionY, float maxDistance, GroundHit& hit) const;
  bool VerticalCandidates(Platform::Vector3 origin, std::uint32_t& first, std::uint32_t& end) const;
  bool NearestOf(std::uint32_t first, std::uint32_t end, Platform::Vector3 origin, float sign, float bound,
                 std::uint32_t& triangle, float& distance) const;
  GroundHit HitOn(std::uint32_t triangle, Platform::Vector3 origin, Platform::Vector3 direction, float distance) const;

  // The triangles sorted by the cell of their box's corner, so that the triangles of a cell lie
  // close together in memory; `order` keeps each one's place in the mesh for ties.
  std::vector<Triangle> m_triangles;
  std::vector<std::uint32_t> m_order;        // parallel to m_triangles
  std::vector<FromAbove> m_fromAbove;        // parallel to m_triangles
  std::vector<Platform::Vector3> m_normals;  // unit face normals, parallel to m_triangles
  float m_minX = 0.0f, m_minZ = 0.0f, m_cellSize = 1.0f, m_inverseCellSize = 1.0f;
  // The far sides of the grid; below every point on an empty ground.
  float m_gridMaxX = -std::numeric_limits<float>::infinity(), m_gridMaxZ = -std::numeric_limits<float>::infinity();
  std::int32_t m_cellsX = 0, m_cellsZ = 0;
  std::vector<std::uint32_t> m_cellStart;      // per cell, the start of its run in m_cellTriangles; one more at the end
  std::vector<std::uint32_t> m_cellTriangles;  // positions in m_triangles
  // Four lanes of floats or of integers, tested side by side.
  using Floats4 = float __attribute__((vector_size(16)));
  using Ints4 = std::int32_t __attribute__((vector_size(16)));
  // Four triangles of a vertical ray's candidates, their FromAbove fields lane by lane. A lane
  // without a triangle has a NaN `inverse` (no ray hits it) and the largest `order`. Three cache
  // lines exactly, on their boundaries.
  struct alignas(64) FromAbove4 {
    Floats4 ax, az, ay, e1x, e1y, e1z, e2x, e2y, e2z, inverse;
    Ints4 order;     // below 2^31: a mesh's triangle count is at most 2^32 / 3
    Ints4 triangle;  // position in m_triangles
  };
  // The candidates of vertical rays, per cell one contiguous run of groups of four of the entries
  // of m_cellTriangles that are not upright (no vertical ray hits those). The run starts with the
  // groups of the triangles a ray can hit away from the cell's border (more than `m_innerBorder`
  // of a cell from each side); a ray that far inside tests those alone: the others only touch the
  // cell's border; the outer triangles fill up the last inner group. Within a cell the triangles
  // keep the order of m_cellTriangles.
  struct VerticalRun {
    std::uint32_t start;  // the first group in m_verticalGroups
    std::uint32_t inner;  // the end of the inner groups; the run ends at the next cell's start
  };
  float m_innerBorder = 1.0f;                // in cells; 1 when no ray is taken as inside
  std::vector<VerticalRun> m_verticalRuns;   // per cell; one more at the end
  std::vector<FromAbove4> m_verticalGroups;
};

}  // namespace VORN::RoadSystem
