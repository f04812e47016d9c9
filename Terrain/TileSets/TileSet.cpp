/*
 * Builds a tile set from authored meshes and prepares the list that is persisted. Each added mesh
 * becomes a patch, joins the collection of its configuration in the working table and is counted
 * by class; those counts decide IsValid. SaveData then copies the table into MeshPatchList, so it
 * has to run after the last mesh is added.
 */
#include "Terrain/TileSets/TileSet.h"

#include <memory>

namespace VORN::TileSystem {

MeshPatch TileSet::ConvertMeshToMeshPatch(const TileSourceMesh& mesh) {
  MeshPatch patch;
  patch.points.reserve(mesh.vertices.size());
  for (const Platform::Vector3& v : mesh.vertices) patch.points.push_back({v.x, v.y + 0.5f, v.z});
  patch.normals = mesh.normals;
  patch.tris = std::make_shared<const std::vector<std::int32_t>>(mesh.triangles);
  // A mesh without texture coordinates gives a patch without them rather than an empty list
  // that every later operation would find shorter than the points.
  if (!mesh.uv.empty()) patch.uv2s = std::make_shared<const std::vector<Platform::Vector2>>(mesh.uv);
  return patch;
}

void TileSet::AddMeshPatch(const std::array<std::int32_t, 4>& heights, const TileSourceMesh& mesh, bool isReverse) {
  auto patch = std::make_shared<const MeshPatch>(ConvertMeshToMeshPatch(mesh));
  const TileInfo key(static_cast<float>(heights[0]), static_cast<float>(heights[1]), static_cast<float>(heights[2]),
                     static_cast<float>(heights[3]), 0, 0, 0, 0, 0, isReverse);
  if (!m_tileSetData.ContainsKey(key)) {
    m_tileSetData.Insert(MeshPatchCollection(key));
    // Keys changes only with a new configuration; another variant of a known one leaves it as it
    // is.
    Keys = m_tileSetData.Keys();
  }
  m_tileSetData.Find(key)->meshPatches.push_back(std::move(patch));

  // Widened to 64 bits before adding, so four large heights cannot overflow.
  const std::int64_t sum = static_cast<std::int64_t>(heights[0]) + heights[1] + heights[2] + heights[3];
  CountPatch(static_cast<double>(sum), (heights[0] == 1 && heights[2] == 1) || (heights[1] == 1 && heights[3] == 1));
}

void TileSet::ClearData() {
  CornerCount = EdgeCount = CenterCount = ConcaveCount = DiagnalCount = 0;
  TileSetId = 0;
  m_tileSetData.Clear();
  if (Keys) Keys->clear();
  IsValid = false;
}

void TileSet::SaveData() {
  std::vector<MeshPatchCollection> list;
  // The copied collections share their patches with the working table. After ClearData, IsValid is
  // false and an empty list is stored.
  if (IsValid) list = m_tileSetData.Collections();
  MeshPatchList = std::move(list);
}

}  // namespace VORN::TileSystem

namespace VORN::TileSystem {

void TileSet::CountPatch(double heightSum, bool diagonal) {
  // The sums are compared exactly, so 1.5 falls in no class. Heights 1, 0, 1, 0 sum to 2 and count
  // as diagonal; 1, 1, 0, 0 count as an edge.
  if (heightSum == 0.0)
    ++CenterCount;
  else if (heightSum == 1.0)
    ++CornerCount;
  else if (heightSum == 2.0)
    ++(diagonal ? DiagnalCount : EdgeCount);
  else if (heightSum == 3.0)
    ++ConcaveCount;
  if (CornerCount > 0 && EdgeCount > 0 && CenterCount > 0 && ConcaveCount > 0 && DiagnalCount > 0) IsValid = true;
}

}  // namespace VORN::TileSystem
