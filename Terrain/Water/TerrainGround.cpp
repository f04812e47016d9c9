/*
 * Stores triangle meshes with a grid of bins over x and z, and finds the nearest point where a ray
 * meets them. AddMesh copies a mesh, sizes its bins and lists in each bin the triangles whose
 * bounds touch it. Raycast picks the bins under the ray's horizontal extent and runs HitDistance
 * on their triangles. The mesh list is held by a shared pointer, so the callable from AsRayCast
 * reads the same list as the ground it came from.
 */
#include "Terrain/Water/TerrainGround.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Terrain/MeshBuilding/TileMapMeshes.h"

namespace VORN::WaterMesh {

using Platform::Host::MeshData;
using Platform::Host::Ray;

void TerrainGround::AddMesh(const MeshData& mesh, std::uint32_t layerMask) {
  if (!m_meshes) m_meshes = std::make_shared<std::vector<Binned>>();  // a moved-from ground
  Binned b;
  b.layers = layerMask;
  b.positions = mesh.Positions;
  const std::size_t n = b.positions.size();
  // Testing t + 2 skips an incomplete last triple and avoids the underflow that size() - 2 would
  // have on an empty list.
  for (std::size_t t = 0; t + 2 < mesh.Indices.size(); t += 3) {
    const std::uint32_t i0 = mesh.Indices[t], i1 = mesh.Indices[t + 1], i2 = mesh.Indices[t + 2];
    if (i0 >= n || i1 >= n || i2 >= n) continue;
    b.indices.insert(b.indices.end(), {i0, i1, i2});
  }
  float minX = std::numeric_limits<float>::infinity(), minZ = minX;
  float maxX = -minX, maxZ = -minX;
  for (const Vector3& p : b.positions) {
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) continue;
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.z);
    maxZ = std::max(maxZ, p.z);
  }
  const std::size_t triangles = b.indices.size() / 3;
  // With no triangle or no finite point there are no bins to build. The mesh is still stored and
  // counted, but its cellsX stays 0, which makes Raycast pass over it.
  if (triangles == 0 || !(minX <= maxX)) {
    m_meshes->push_back(std::move(b));
    return;
  }
  // Unit bins (a tile each for a ground of tile size 1), larger when that would be too many.
  double size = 1.0;
  // A span of 3000 by 2000 would need 3001 * 2001 unit bins, over the limit of 1048576; size 2
  // still needs 1501 * 1001, and size 4 fits with 751 * 501.
  const double spanX = static_cast<double>(maxX) - minX, spanZ = static_cast<double>(maxZ) - minZ;
  while ((std::floor(spanX / size) + 1) * (std::floor(spanZ / size) + 1) > static_cast<double>(MaxCells)) size *= 2.0;
  b.minX = minX;
  b.minZ = minZ;
  // The size is a power of two, so the narrowing to float is exact and Raycast divides by the same
  // value.
  b.cellSize = static_cast<float>(size);
  // The extra bin holds points on the far border: a span of 8 gives 9 bins, and maxX falls in bin
  // 8.
  b.cellsX = static_cast<std::int32_t>(std::floor(spanX / size)) + 1;
  b.cellsZ = static_cast<std::int32_t>(std::floor(spanZ / size)) + 1;
  const auto cellOf = [&](float v, float origin, std::int32_t count) {
    const double c = std::floor((static_cast<double>(v) - origin) / size);
    return static_cast<std::int32_t>(std::clamp(c, 0.0, static_cast<double>(count - 1)));
  };
  // Two passes: count per bin, then fill.
  const std::size_t cells = static_cast<std::size_t>(b.cellsX) * static_cast<std::size_t>(b.cellsZ);
  // Counts go one slot higher than their bin, so that the running sum turns them into start
  // offsets. Bins with 2, 0 and 1 triangles give 0, 2, 0, 1 and then 0, 2, 2, 3: bin 2 owns entry
  // 2 alone.
  b.cellStart.assign(cells + 1, 0);
  // Visits each bin the triangle's bounding rectangle touches, so a triangle may be listed several
  // times. Both passes must go through here, or the counts would not match the entries written.
  const auto forEachCell = [&](std::size_t t, auto&& visit) {
    const Vector3& a = b.positions[b.indices[t * 3]];
    const Vector3& c = b.positions[b.indices[t * 3 + 1]];
    const Vector3& d = b.positions[b.indices[t * 3 + 2]];
    // One NaN or infinity makes the sum non-finite, so a single test covers six coordinates. Such
    // a triangle lands in no bin and is never hit.
    if (!std::isfinite(a.x + c.x + d.x + a.z + c.z + d.z)) return;
    const std::int32_t x0 = cellOf(std::min({a.x, c.x, d.x}), b.minX, b.cellsX);
    const std::int32_t x1 = cellOf(std::max({a.x, c.x, d.x}), b.minX, b.cellsX);
    const std::int32_t z0 = cellOf(std::min({a.z, c.z, d.z}), b.minZ, b.cellsZ);
    const std::int32_t z1 = cellOf(std::max({a.z, c.z, d.z}), b.minZ, b.cellsZ);
    for (std::int32_t x = x0; x <= x1; ++x)
      for (std::int32_t z = z0; z <= z1; ++z)
        visit(static_cast<std::size_t>(x) * static_cast<std::size_t>(b.cellsZ) + static_cast<std::size_t>(z));
  };
  for (std::size_t t = 0; t < triangles; ++t) forEachCell(t, [&](std::size_t cell) { ++b.cellStart[cell + 1]; });
  for (std::size_t c = 0; c < cells; ++c) b.cellStart[c + 1] += b.cellStart[c];
  b.cellTriangles.resize(b.cellStart[cells]);
  // The write positions are a copy, because cellStart must keep the offsets that Raycast reads.
  std::vector<std::uint32_t> fill(b.cellStart.begin(), b.cellStart.end() - 1);
  for (std::size_t t = 0; t < triangles; ++t)
    forEachCell(t, [&](std::size_t cell) { b.cellTriangles[fill[cell]++] = static_cast<std::uint32_t>(t); });
  m_meshes->push_back(std::move(b));
}

namespace {

// Moller-Trumbore, both faces: the distance along the ray, or a negative value for no hit.
float HitDistance(const Ray& ray, Vector3 a, Vector3 b, Vector3 c) {
  // For a = (0,0,0), b = (1,0,0), c = (0,0,1) and a ray from (0.25,5,0.25) along (0,-1,0), det is
  // -1, u and v are 0.25 and the distance is 5.
  const Vector3 e1 = b - a, e2 = c - a;
  const Vector3 p = Platform::Cross(ray.Direction, e2);
  const float det = Platform::Dot(e1, p);
  // A determinant near zero means a ray parallel to the triangle or a triangle without area.
  // Comparing the absolute value lets both faces through.
  if (std::fabs(det) < 1e-12f) return -1.0f;
  const float inv = 1.0f / det;
  const Vector3 s = ray.Origin - a;
  const float u = Platform::Dot(s, p) * inv;
  if (u < 0.0f || u > 1.0f) return -1.0f;
  const Vector3 q = Platform::Cross(s, e1);
  const float v = Platform::Dot(ray.Direction, q) * inv;
  if (v < 0.0f || u + v > 1.0f) return -1.0f;
  return Platform::Dot(e2, q) * inv;
}

}  // namespace

bool TerrainGround::Raycast(const Ray& ray, float maxDistance, std::uint32_t layerMask, Vector3& hitPoint) const {
  return m_meshes && Raycast(*m_meshes, ray, maxDistance, layerMask, hitPoint);
}

bool TerrainGround::Raycast(const std::vector<Binned>& meshes, const Ray& ray, float maxDistance,
                            std::uint32_t layerMask, Vector3& hitPoint) {
  // Written as a negation so that NaN is refused along with negative distances.
  if (!(maxDistance >= 0.0f)) return false;
  const Vector3 end = ray.GetPoint(maxDistance);
  // Shared by all meshes, so the result is the nearest hit overall; it stays infinite when nothing
  // is hit.
  float best = std::numeric_limits<float>::infinity();
  for (const Binned& b : meshes) {
    if ((b.layers & layerMask) == 0 || b.cellsX == 0) continue;
    const float loX = std::min(ray.Origin.x, end.x), hiX = std::max(ray.Origin.x, end.x);
    const float loZ = std::min(ray.Origin.z, end.z), hiZ = std::max(ray.Origin.z, end.z);
    if (!std::isfinite(loX + hiX + loZ + hiZ)) continue;
    const double size = b.cellSize;
    const double fx0 = std::floor((static_cast<double>(loX) - b.minX) / size);
    const double fx1 = std::floor((static_cast<double>(hiX) - b.minX) / size);
    const double fz0 = std::floor((static_cast<double>(loZ) - b.minZ) / size);
    const double fz1 = std::floor((static_cast<double>(hiZ) - b.minZ) / size);
    // Compared as doubles before the casts below, so a bin number far outside the grid never has
    // to fit an int32.
    if (fx1 < 0.0 || fz1 < 0.0 || fx0 > b.cellsX - 1 || fz0 > b.cellsZ - 1) continue;
    // A point on a bin's edge may sit on a triangle of the bin before it.
    const auto x0 = static_cast<std::int32_t>(std::max(fx0 - 1.0, 0.0));
    const auto z0 = static_cast<std::int32_t>(std::max(fz0 - 1.0, 0.0));
    const auto x1 = static_cast<std::int32_t>(std::min(fx1, static_cast<double>(b.cellsX - 1)));
    const auto z1 = static_cast<std::int32_t>(std::min(fz1, static_cast<double>(b.cellsZ - 1)));
    // Bins are scanned in grid order, not along the ray, so the first hit need not be the nearest
    // and the search cannot stop at it.
    for (std::int32_t x = x0; x <= x1; ++x) {
      for (std::int32_t z = z0; z <= z1; ++z) {
        const std::size_t cell = static_cast<std::size_t>(x) * static_cast<std::size_t>(b.cellsZ) + static_cast<std::size_t>(z);
        for (std::uint32_t k = b.cellStart[cell]; k < b.cellStart[cell + 1]; ++k) {
          const std::size_t t = b.cellTriangles[k];
          const float d = HitDistance(ray, b.positions[b.indices[t * 3]], b.positions[b.indices[t * 3 + 1]],
                                      b.positions[b.indices[t * 3 + 2]]);
          // Hits behind the origin come back negative and fail here, as does a NaN distance.
          // Meeting a triangle again in another bin changes nothing.
          if (d >= 0.0f && d <= maxDistance && d < best) best = d;
        }
      }
    }
  }
  // On a miss hitPoint is left as the caller passed it.
  if (!std::isfinite(best)) return false;
  hitPoint = ray.GetPoint(best);
  return true;
}

GroundRayCast TerrainGround::AsRayCast() const {
  // The pointer is captured by value, so the callable keeps the meshes alive; taken from a
  // moved-from ground it is null and the callable reports no hit.
  return [meshes = m_meshes](const Ray& ray, float maxDistance, std::uint32_t layerMask, Vector3& hitPoint) {
    return meshes && Raycast(*meshes, ray, maxDistance, layerMask, hitPoint);
  };
}

TerrainGround GroundOfTerrain(const TileSystem::TileMapMeshes& meshes, std::uint32_t terrainLayerMask) {
  TerrainGround ground;
  // Without both flags the ground stays empty, and every ray cast on it misses.
  if (meshes.hasCombined && meshes.combinedHasCollider) ground.AddMesh(meshes.CombinedMeshInWorld(), terrainLayerMask);
  return ground;
}

}  // namespace VORN::WaterMesh
