#pragma once
// The meshes of the tile map: for every tile one patch, either picked from the level's tile sets
// (turned in steps of 90 degrees, a random or fixed variant, mirrored below half height on the
// border, clamped at height 1) or built as a cliff from the map's profile curves; each tile is
// placed at the height of its lowest corner, filled from its patch, coloured by its paint, and
// all tiles are merged into one mesh ("TerrainCombined") with 32-bit indices.
//
// Everything is plain CPU data: a tile's scene object is a TileObject record (name, layer,
// transform, mesh, collider flag); uploading and drawing are the renderer's business.
//
// Data that breaks the tile map's limits is reported through the problem sink with the place it
// sits and skipped: a tile naming a tile set that was not loaded is drawn flat, a cliff tile
// whose mesh cannot be built (no profile curves, too steep) is drawn flat. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Terrain/Cliffs/CliffMesh.h"
#include "Terrain/Texturing/TerrainTexturing.h"
#include "Terrain/TileMap/TerrainData.h"
#include "Terrain/TileMap/TileMap.h"
#include "Terrain/TileSets/MeshPatch.h"
#include "Terrain/TileSets/TileSet.h"
#include "platform/geometry/BezierSpline.h"
#include "platform/host/Mesh.h"

namespace VORN::TileSystem {

// A tile's mesh: the positions, normals and triangles of its patch, shared with the patch rather
// than copied (a map has a few distinct patches and many tiles), and its own texture coordinates
// and colour (every vertex of a tile carries the same colour).
struct TileMesh {
  std::shared_ptr<const MeshPatch> source;  // null: no geometry
  std::vector<Platform::Vector2> Uv0;
  std::shared_ptr<const std::vector<Platform::Vector2>> Uv1;  // null: none
  Platform::Host::Color color{0.0f, 0.0f, 0.0f, 0.0f};

  const std::vector<Platform::Vector3>& Positions() const;
  const std::vector<Platform::Vector3>& Normals() const;
  const std::vector<std::int32_t>& Triangles() const;
  // The mesh as standalone data, every vertex with the tile's colour.
  Platform::Host::MeshData ToMeshData() const;
};

// A tile's scene object.
struct TileObject {
  std::string name;   // "<col>,<row><name>", e.g. "3,5tile"
  std::string layer;  // "terrain"
  bool isStatic = true;
  bool hasCollider = false;
  bool colliderHasMesh = false;  // the collider uses the tile's mesh (never for a border tile)
  Platform::Vector3 localPosition;
  float yRotation = 0.0f;  // degrees about the up axis
  bool hasMesh = false;
  TileMesh mesh;
  std::int32_t materialVariant = -1;  // -1: the terrain material; a variant once PostLoading ran
};

// One tile's part of the combined mesh: its vertices [FirstVertex, FirstVertex + VertexCount) and
// its triangle indices [FirstIndex, FirstIndex + IndexCount), which point into its own vertices.
struct CombinedTileRange {
  std::size_t FirstVertex = 0, VertexCount = 0;
  std::size_t FirstIndex = 0, IndexCount = 0;
};

// The tiles of `mesh` (a combined mesh, or a copy of it with the same vertex layout) for which
// `take` (by tile index) is true, as a mesh of their own: their vertices in tile order with every
// attribute the mesh carries, their triangles re-indexed. Ranges past the mesh are skipped.
Platform::Host::MeshData TilesOf(const Platform::Host::MeshData& mesh, const std::vector<CombinedTileRange>& ranges,
                                 const std::vector<bool>& take);

// How often the patch caches already held what a tile needed.
struct PatchCacheStats {
  std::int64_t lookups = 0;
  std::int64_t hits = 0;
  double HitRate() const { return lookups > 0 ? static_cast<double>(hits) / static_cast<double>(lookups) : 0.0; }
};

// A profile curve from its data: one point per end point, reset to the package's defaults, then
// position, rotation, scale, handle mode and the preceding and following handles in that order.
Platform::Geometry::BezierSpline DeSerializeBezierSpline(const ZQ::TerrainData::BezierSplineData& data);

// A 64-bit FNV-1a hash of every attribute's bits and the indices, for golden dumps.
std::uint64_t MeshHash(const Platform::Host::MeshData& mesh);

class TileMapMeshes {
 public:
  using ProblemSink = TileMapGenerator::ProblemSink;
  // Called with the loader's timing lines ("Start to generate terrain", ...).
  using TimingLog = std::function<void(const std::string& line)>;

  TileMapGenerator map;
  // Loaded tile sets by set index (tile-set id - 1) and their run-time tables; a set added
  // again (the same object) shares its table, so a repeated entry costs no copy.
  std::vector<std::shared_ptr<const TileSet>> tileSets;
  std::vector<std::shared_ptr<const TileSetDictionary>> tileSetDicts;
  std::vector<Platform::Geometry::BezierSpline> spList;

  // One per tile, in tile order; empty after DestroyTileMeshData.
  std::vector<TileObject> tileObjects;
  std::vector<std::shared_ptr<const MeshPatch>> meshPatches;  // per tile; null once forgotten
  bool hasTerrainGroup = false;
  Platform::Vector3 terrainGroupScale{1.0f, 1.0f, 1.0f};

  // "TerrainCombined", a child of the terrain group: its mesh is in the group's space (the tiles'
  // own placements merged), and the group's scale (1, MapYScale, 1) applies when it is drawn. So
  // a regeneration after loading, with the group already scaled, does not scale it twice.
  static constexpr const char* CombinedName = "TerrainCombined";
  static constexpr const char* CombinedLayer = "terrain";
  bool hasCombined = false;
  Platform::Host::MeshData combinedMesh;
  // Where each tile's vertices and triangle indices sit in combinedMesh, in tile order; kept when
  // DestroyTileMeshData drops the tiles, so that the pieces of movable chunks can be cut out of
  // the combined mesh (TilesOf).
  std::vector<CombinedTileRange> combinedTileRanges;
  bool combinedHasCollider = false;
  bool combinedRendererEnabled = true;
  bool DisableTerrain = false;  // the debug toggle that hides the terrain

  ProblemSink problems;
  TimingLog timingLog;

  // Adds a tile set (the next set index) and its run-time table, made once per set object.
  void AddTileSet(std::shared_ptr<const TileSet> tileSet);
  void AddTileSet(const TileSet& tileSet) { AddTileSet(std::make_shared<const TileSet>(tileSet)); }

  // Builds the map, its tiles, edges and every mesh from the data (absent: the default map).
  // False, with the reason in `error` and nothing changed, when the map's size cannot be built.
  bool UnWrapAndApplyData(const ZQ::TerrainData::TileMapDataContainer* data, std::string& error);

  // Re-chooses every tile's patch from the seed and rebuilds every tile mesh and the combined mesh
  // (making the tile objects again when DestroyTileMeshData dropped them).
  void Regenerate();
  // Re-chooses the patches of the up to four tiles around control point (col, row).
  void ReGenerateCpRelatedMesh(std::int32_t col, std::int32_t row, std::int32_t inSplineID, bool useVariation,
                               bool isBottom, bool generateMesh);
  // Chooses the patch of tile (col, row) and places the tile; nothing for a tile off the map or
  // without its object.
  void GetMeshPatchData(std::int32_t col, std::int32_t row, std::int32_t inSplineID, bool reverse, bool isBottom,
                        bool generateMesh);

  // The name of the scene object of tile (col, row) made under `name`: "3,5tile" for the
  // terrain's tile at column 3, row 5.
  static std::string TileObjectName(std::int32_t col, std::int32_t row, const std::string& name);

  // Texture coordinates of a patch without its own: the central 15/16 of a cell, turned back
  // against the tile's rotation.
  static std::vector<Platform::Vector2> CalculateUV(const MeshPatch& patch, float tileSize, float yRotation);

  void ApplyTransform(std::int32_t tileIndex);
  void GenerateMesh(std::int32_t tileIndex);
  void ApplyMesh(std::int32_t tileIndex);
  // A ramp tile's (shared) patch takes the normals of its four corner control points.
  void GetCornerNormal(std::int32_t col, std::int32_t row);
  // Turns the tile's mesh inside out.
  void ReverseMesh(std::int32_t tileIndex);

  // Merges every tile mesh into "TerrainCombined".
  void BuildCombinedMesh();

  // The combined mesh with the terrain group's scale applied: the ground as drawn.
  Platform::Host::MeshData CombinedMeshInWorld() const;

  // The 64 material variants, each tile given the variant it is drawn with; then ClearScene.
  std::vector<MaterialVariant> PostLoading();
  // Forgets the patches, the caches and the edges; points and tiles stay.
  void ClearScene();
  // Forgets the patches and the tile objects: only the combined mesh remains.
  void DestroyTileMeshData();
  // The tiles (indices) of the chunk rectangle, col outer and row inner.
  std::vector<std::int32_t> GetTilesFromChunkData(const ZQ::TerrainData::TileMapDataContainer& data,
                                                  Platform::Vector2 leftBottomCorner, Platform::Vector2 size) const;

  const PatchCacheStats& CacheStats() const { return m_stats; }
  std::size_t TerrainCacheSize() const { return m_terrainMeshPatchDict.size(); }

 private:
  using PatchCache = std::unordered_map<TileInfo, std::shared_ptr<MeshPatch>, TileInfoHash>;
  struct ChosenPatch {
    std::shared_ptr<const MeshPatch> patch;
    float rotation = 0.0f;
  };

  void InitTiles(const std::string& name, const std::string& layer, bool addCollider);
  void RegenerateEdges();
  ChosenPatch ProceduralPatch(std::int32_t col, std::int32_t row, std::int32_t inSplineID, bool reverse,
                              const float (&r)[4], Tile& tile);
  ChosenPatch TileSetPatch(std::int32_t col, std::int32_t row, const float (&r)[4], Tile& tile);
  void Report(std::int32_t tileIndex, const std::string& where, const std::string& message);
  void Log(const char* line) const {
    if (timingLog) timingLog(line);
  }

  std::shared_ptr<const MeshPatch> m_flatMeshPatch;
  float m_flatSize = 0.0f;
  PatchCache m_terrainMeshPatchDict, m_borderMeshPatchDict, m_rampMeshPatchDict;
  std::unordered_map<TileInfo, std::map<std::pair<std::int32_t, std::int32_t>, std::shared_ptr<const MeshPatch>>,
                     TileInfoHash>
      m_borderTilesetMeshPatchDict;
  // The ramp patches this builder generated (held by the caches), writable for their corner
  // normals.
  std::unordered_map<const MeshPatch*, MeshPatch*> m_rampPatches;
  std::unique_ptr<CliffMeshGenerator> m_cliffs;
  std::unordered_set<std::int32_t> m_reportedTiles;
  PatchCacheStats m_stats;
};

}  // namespace VORN::TileSystem
