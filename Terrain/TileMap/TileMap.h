#pragma once
// The tile map: a grid of control points, each with a height and a few flags, and between every
// four neighbouring points one tile. This is the data and the queries; tile meshes are built on
// top of it elsewhere.
//
// Grid rules. Control point (col, row), col along x in 0..mapWidth-1 and row along z in
// 0..mapHeight-1, is entry row + col * mapHeight of `ctrlPts` and `texCtrlPts` (column-major).
// Tile (col, row), col in 0..mapWidth-2 and row in 0..mapHeight-2, is entry
// row + col * (mapHeight - 1) of `tiles`. Horizontal edges join (col, row) to (col+1, row), entry
// row + col * mapHeight of `hEdges`; vertical edges join (col, row) to (col, row+1), entry
// row + col * (mapHeight - 1) of `vEdges`.
//
// The queries read the stored heights and texture values as they are, by the nearest control
// point in grid steps: they are not divided by the tile size nor scaled by the map's Y scale, so
// they disagree with the drawn ground when either is not 1. Game-data validators and replays
// depend on exactly these answers.
//
// Nothing here is locked: one thread builds the map and then reads it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Terrain/TileMap/TerrainLimits.h"
#include "Terrain/TileMap/TerrainData.h"
#include "platform/types/Vector.h"

namespace VORN::TileSystem {

// The vertex that meshes use at a control point.
struct Vertex {
  Platform::Vector3 position;
  Platform::Vector3 normal{0.0f, 1.0f, 0.0f};
  Platform::Vector4 color{0.0f, 0.0f, 0.0f, 0.0f};
  Platform::Vector3 t_xy{1.0f, 0.0f, 0.0f};  // along the ground in x
  Platform::Vector3 t_zy{0.0f, 0.0f, 1.0f};  // along the ground in z
  Platform::Vector3 t_xz{0.0f, 1.0f, 0.0f};
};

struct ControlPoint {
  float height = 0.0f;  // ground height in the data's units, before the map's Y scale
  Platform::Vector3 position;
  Vertex vertexData;  // its position equals `position`
  bool isBorder = false;
  bool isRamp = false;
  std::int32_t tileSetId = 0;  // 1-based; 0 or less: no tile set
  bool isClamped = false;
};

// Texture paint at a control point and the up to four tiles around it (tile indices, -1 none).
struct TextureControlPoint {
  bool has_tile_ne = false;
  bool has_tile_nw = false;
  bool has_tile_se = false;
  bool has_tile_sw = false;
  std::array<std::int32_t, 4> textureValue{};      // 1 where layer k is painted
  std::array<std::int32_t, 4> textureVariation{};  // variation number per layer
  std::int32_t tile_ne = -1;  // tile (col, row)
  std::int32_t tile_nw = -1;  // tile (col - 1, row)
  std::int32_t tile_se = -1;  // tile (col, row - 1)
  std::int32_t tile_sw = -1;  // tile (col - 1, row - 1)
};

enum class TileType : std::int32_t { General = 0, Flat = 1, Border = 2, Ramp = 3 };

struct Tile {
  TileType type = TileType::General;
  std::int32_t tileSetId = 0;  // the largest of the corners' set ids and 0
  Platform::Vector3 position;
  bool Clamp = false;
  std::int32_t MeshPatchVariation = 0;  // 0: random among the variants; n >= 1: variant n - 1
  float y_rotation = 0.0f;              // degrees about the up axis: 0, -90, -180 or -270
  float tileSize = 0.0f;
  std::array<std::int32_t, 4> textureMasks{};  // per layer, a 4-bit corner mask
  std::array<std::int32_t, 4> textureVariation{};
};

// An edge between neighbouring control points (indices into `ctrlPts`).
struct EdgeData {
  std::int32_t startPoint = 0;
  std::int32_t endPoint = 0;
  std::int32_t splineID = 0;
  std::int32_t ptCount = 0;  // points along the edge, both ends included
  std::vector<Vertex> vertices;  // the inner points only
};

class TileMapGenerator {
 public:
  // The most control points a map may have (width times height, TerrainLimits.h): larger maps are
  // refused before anything is allocated.
  static constexpr std::int64_t MaxControlPoints = TileSystem::MaxControlPoints;

  // A problem in the data: where it sits (a member path such as "CtrlPtsData[12].TextureValue")
  // and what is wrong.
  using ProblemSink = std::function<void(const std::string& where, const std::string& message)>;

  // ---- Settings, with the values a new map starts with ----
  std::int32_t RandomSeed = 20180103;
  bool DisableBorder = false;
  std::array<bool, 4> LockTextureVariation{};
  std::int32_t mapWidth = 32;
  std::int32_t mapHeight = 32;
  float tileSize = 1.0f;
  std::int32_t subdivLevel = 4;
  bool UseGridGraph = false;
  std::int32_t outerSplineID = 0, innerSplineID = 1, rampSplineID = 2, borderOuterSplineID = 3, borderInnerSplineID = 4;
  float mapYScale = 1.0f;  // vertical scale of the drawn terrain (not of the queries)

  // ---- The grid; empty until data has been applied ----
  std::vector<Tile> tiles;
  std::vector<ControlPoint> ctrlPts;
  std::vector<TextureControlPoint> texCtrlPts;
  std::vector<EdgeData> hEdges, vEdges;
  bool isInited = false;

  // Builds the grid from the tile-map section (absent: a 32 x 32 map with a border ring one step
  // down). Every index and count of the data is checked: a bad one goes to `problems` with its
  // place and is skipped. A side of 0 gives an empty map (no points, no tiles). Returns false,
  // with the reason in `error` and the map left as it was, when the size cannot be built (a
  // negative side, or more than MaxControlPoints points).
  bool UnWrapAndApplyData(const ZQ::TerrainData::TileMapDataContainer* data, const ProblemSink& problems,
                          std::string& error);

  // ---- Queries; they never fail ----
  // The stored height of the control point nearest to (x, y) (y along the map's z axis), each
  // coordinate rounded to the nearest integer with halves to even; 0 outside the map or before
  // data has been applied.
  float GetTerrainHeightAtPoint(float x, float y) const;
  // The highest painted layer (1..4) at the nearest control point: k for the first of k = 4..1
  // whose texture value k - 1 is exactly 1; 0 when none is, outside the map, or before data.
  std::int32_t GetTerrainTypeAtPoint(float x, float y) const;
  // (mapWidth - 1, mapHeight - 1): the map's extent in control-point steps.
  Platform::Vector2 GetMapSize() const;
  // (mapWidth * 0.5 - 0.5, mapHeight * 0.5 - 0.5).
  Platform::Vector2 GetMapCenter() const;

  // ---- Per-tile values from the four corners ----
  void UpdateTileType(std::int32_t col, std::int32_t row);
  void UpdateTileSet(std::int32_t col, std::int32_t row);
  void UpdateTileClampStatus(std::int32_t col, std::int32_t row);
  // Links the texture control point (col, row) to the tiles around it.
  void ReRefTile(std::int32_t col, std::int32_t row);

  // ---- Index rules ----
  std::int32_t ControlPointIndex(std::int32_t col, std::int32_t row) const { return row + col * mapHeight; }
  std::int32_t TileIndex(std::int32_t col, std::int32_t row) const { return row + col * (mapHeight - 1); }
  // The control point at corner `corner` (0..3) of tile (col, row).
  std::int32_t CornerIndex(std::int32_t col, std::int32_t row, std::int32_t corner) const;
  // Edge `edge` (0..3) of tile (col, row): the index into hEdges (edges 0 and 2) or vEdges (1, 3).
  std::int32_t TileEdgeIndex(std::int32_t col, std::int32_t row, std::int32_t edge) const;

 private:
  // The control-point index nearest to (x, y), or -1 outside the map.
  std::int64_t NearestPoint(float x, float y) const;
};

}  // namespace VORN::TileSystem
