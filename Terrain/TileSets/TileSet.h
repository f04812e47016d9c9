#pragma once
// A tile set: per tile configuration, the authored variants of its mesh. Authored in the editor
// (AddMeshPatch, ClearData, SaveData) and read at run time from its file (TileSetFile.h), where
// only MeshPatchList, IsValid and BorderTileMirror matter.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Terrain/TileSets/MeshPatch.h"
#include "platform/types/Vector.h"

namespace VORN::TileSystem {

// An authored tile mesh as an importer gives it: positions with the tile's ground at y = -0.5,
// one normal per position, a triangle list and the first texture-coordinate channel (empty when
// the mesh has none).
struct TileSourceMesh {
  std::vector<Platform::Vector3> vertices;
  std::vector<Platform::Vector3> normals;
  std::vector<std::int32_t> triangles;
  std::vector<Platform::Vector2> uv;
};

class TileSet {
 public:
  TileSetDictionary m_tileSetData;  // working table while authoring
  // The persisted collections, one per configuration; absent until saved or read.
  std::optional<std::vector<MeshPatchCollection>> MeshPatchList;
  std::string TileSetName = " ";
  bool BorderTileMirror = true;  // border tiles of this set are mirrored below half height
  std::int32_t TileSetId = 0;
  std::int32_t CornerCount = 0, EdgeCount = 0, CenterCount = 0, ConcaveCount = 0, DiagnalCount = 0;
  bool IsValid = false;  // every class of configuration has at least one patch
  std::optional<std::vector<TileInfo>> Keys;

  // Adds the mesh as a variant of the configuration with corner heights `heights`, all side
  // values and the inner value 0 and the reverse flag `isReverse`, and counts it in its class by
  // the sum of the heights: 0 centre, 1 corner, 2 diagonal (heights 0 and 2 or 1 and 3 both 1)
  // or edge, 3 concave; other sums are not counted. The set becomes valid once every class has a
  // patch (this never makes it invalid).
  void AddMeshPatch(const std::array<std::int32_t, 4>& heights, const TileSourceMesh& mesh, bool isReverse);
  // The mesh as a patch: positions raised by 0.5, normals and triangles copied, the texture
  // coordinates as `uv2s` (none when the mesh has none).
  static MeshPatch ConvertMeshToMeshPatch(const TileSourceMesh& mesh);
  // Back to a new, empty, invalid set (name and border flag kept).
  void ClearData();
  // Replaces MeshPatchList by the working table's collections in its order, or by an empty list
  // when the set is not valid.
  void SaveData();

  // Counts one patch in the class of a configuration whose four heights sum to `heightSum`
  // (`diagonal`: heights 0 and 2 or heights 1 and 3 are both 1), then sets IsValid once every
  // class has a patch.
  void CountPatch(double heightSum, bool diagonal);
};

}  // namespace VORN::TileSystem
