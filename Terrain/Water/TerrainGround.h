#pragma once
// The ground the water's depth rays land on: triangle meshes in world space, each on a set of
// layers, with a ray cast that sees only the meshes on the layers it asks for. Triangles are
// binned by a grid over the ground plane (x, z), so a steep ray tests only the triangles of the
// cells it passes over. Both faces of a triangle are hit.
//
// Built once after the terrain, then only read; copies share their meshes. Presentation only.

#include <cstdint>
#include <memory>
#include <vector>

#include "Terrain/Water/WaterGenerator.h"
#include "platform/host/HostMath.h"
#include "platform/host/Mesh.h"

namespace VORN::TileSystem {
class TileMapMeshes;
}

namespace VORN::WaterMesh {

class TerrainGround {
 public:
  // The most bins a mesh gets; a larger ground gets larger bins.
  static constexpr std::int64_t MaxCells = std::int64_t{1} << 20;

  // Adds a copy of `mesh` (positions and indices only; a triangle with an index past the
  // positions is left out) on the layers of `layerMask`.
  void AddMesh(const Platform::Host::MeshData& mesh, std::uint32_t layerMask);

  // The nearest hit within `maxDistance` along `ray` (its direction need not be unit length;
  // distances are in its units) on the meshes whose layers meet `layerMask`.
  bool Raycast(const Platform::Host::Ray& ray, float maxDistance, std::uint32_t layerMask, Vector3& hitPoint) const;

  // The seam form of Raycast. It shares the meshes added so far (and any added later to this
  // ground), so it stays valid when the ground is moved or destroyed.
  GroundRayCast AsRayCast() const;

  std::size_t MeshCount() const noexcept { return m_meshes ? m_meshes->size() : 0; }

 private:
  struct Binned {
    std::uint32_t layers = 0;
    std::vector<Vector3> positions;
    std::vector<std::uint32_t> indices;
    float minX = 0, minZ = 0, cellSize = 1;
    std::int32_t cellsX = 0, cellsZ = 0;
    std::vector<std::uint32_t> cellStart;  // cellsX * cellsZ + 1 offsets into cellTriangles
    std::vector<std::uint32_t> cellTriangles;
  };
  static bool Raycast(const std::vector<Binned>& meshes, const Platform::Host::Ray& ray, float maxDistance,
                      std::uint32_t layerMask, Vector3& hitPoint);

  std::shared_ptr<std::vector<Binned>> m_meshes = std::make_shared<std::vector<Binned>>();
};

// The terrain's ground: the merged tile mesh as drawn (its group's scale applied), on the layers
// of `terrainLayerMask`. Empty when the tile map has no merged mesh with colliders.
TerrainGround GroundOfTerrain(const TileSystem::TileMapMeshes& meshes, std::uint32_t terrainLayerMask);

}  // namespace VORN::WaterMesh
