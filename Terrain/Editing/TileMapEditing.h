#pragma once
// The terrain editor's operations on the tile map: a blank map, raising and lowering control
// points, border and ramp points, painting texture layers, tile variants and clamps, and
// writing the map back to its data form (WrapData). Nothing in the running game calls them.
//
// The editor works on a TileMapGenerator that it does not own (it must outlive the editor). The
// meshes are not its business: where an edit changes the geometry around a control point it
// calls `RegenerateAround` (the mesh builder's ReGenerateCpRelatedMesh with the refresh of the
// edges touching the point), and where it changes a tile's paint it calls `Recolour`; both may be
// empty, as in a tool that only writes the data back.
//
// Addresses out of the map are refused (false, nothing changed) rather than read past the grid.
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "Terrain/TileMap/TerrainData.h"
#include "Terrain/TileMap/TileMap.h"
#include "platform/geometry/BezierSpline.h"

namespace VORN::TerrainEditor {

class TileMapEditing {
 public:
  // (col, row, spline id, isBottom): rebuild the edges touching control point (col, row) and the
  // up to four tiles around it with that profile curve.
  using RegenerateHook = std::function<void(std::int32_t col, std::int32_t row, std::int32_t splineId, bool isBottom)>;
  using RecolourHook = std::function<void(std::int32_t tileIndex)>;
  // (col, row, spline id, generateMesh): re-choose the patch of tile (col, row) and, when
  // `generateMesh`, build its mesh; then apply its collider mesh.
  using TileHook = std::function<void(std::int32_t col, std::int32_t row, std::int32_t splineId, bool generateMesh)>;

  explicit TileMapEditing(TileSystem::TileMapGenerator& map) : m_map(map), m_random(static_cast<std::uint32_t>(map.RandomSeed)) {}

  // The number of loaded tile sets; -1: the map has no tile-set list.
  std::int32_t tileSetCount = -1;
  RegenerateHook RegenerateAround;
  RecolourHook Recolour;
  TileHook RegenerateTile;
  // The profile curves of the map, written back by WrapData (the editor does not change them).
  std::vector<ZQ::TerrainData::BezierSplineData> spListData;

  // ---- The blank map ----
  // A map of width x height control points `tileSize` apart: every point at height 0 with no
  // flags and tile set 0, the outer ring border points at height -1, no paint. False, with the
  // reason in `error` and the map unchanged, for a size the tile map refuses.
  bool Init(std::int32_t width, std::int32_t height, float tileSize, std::string& error);

  // ---- Heights ----
  // Sets the point's height (`delta` is the new height) and tile set, for a point that is neither
  // a border nor a ramp point, and only when one of the two changes.
  bool ModifyCpHeight(std::int32_t col, std::int32_t row, float delta, std::int32_t tileSetId);
  // Stores the set (-1 keeps the point's; one above the loaded sets, or any without a tile-set
  // list, becomes 0) and the height, then rebuilds around the point with the inner curve for a
  // whole height and the ramp curve otherwise, and pushes the point's paint into its tiles.
  void UpdateCtrlPtHight(std::int32_t col, std::int32_t row, float height, bool isBottom, std::int32_t tileSetId);
  // Height, position y and vertex position only.
  void OnlyUpdateCtrlPtHight(std::int32_t col, std::int32_t row, float height);

  // ---- Border points ----
  // Off the outer ring and only when the flag changes: UpdateCtrlPtTileAsBorder.
  bool ChangeCpAsBorder(std::int32_t col, std::int32_t row, bool changeToBorder);
  // Sets the flag, retypes the tiles around, lowers every one of the eight neighbours above 0 to 0
  // and gives the point the height -1 (border) or 0.
  void UpdateCtrlPtTileAsBorder(std::int32_t col, std::int32_t row, bool changeToBorder);
  // The types of the up to four tiles around control point (col, row).
  void UpdateCtrlPtTileType(std::int32_t col, std::int32_t row);

  // ---- Ramp points ----
  // Off the outer ring and only when the flag changes: UpdateCtrlptTileAsRamp. False when
  // nothing changed.
  bool ChangeCpAsRamp(std::int32_t col, std::int32_t row, bool changeToRamp);
  // Between the highest and lowest of the point and its four neighbours, when they differ by at
  // most 1: a ramp point at floor(lowest) + 0.5, a plain point at floor(lowest). False (nothing
  // changed) when they are level or more than 1 apart.
  bool UpdateCtrlptTileAsRamp(std::int32_t col, std::int32_t row, bool changeToRamp);
  void UpdateCtrlPtNormalAsRamp(std::int32_t col, std::int32_t row, float height, bool isRamp);
  // The four edges meeting at the point take the ramp curve (ramp point) or the outer curve.
  void UpdateCtrlPtEdgeAsRamp(std::int32_t col, std::int32_t row, bool isRamp);
  void UpdateRampNeighboorPts(std::int32_t col, std::int32_t row);
  void ReGenerateRampData();

  // ---- Paint ----
  // Paints layer `channel` (0..3) at the point with `textureValue`; value 1 clears every higher
  // layer there. The variation is 0 for a locked layer, else a random 0..6 from the editor's own
  // generator (seeded with the map's RandomSeed, so a run of edits gives the same text each time).
  bool ChangeCpTexture(std::int32_t col, std::int32_t row, std::int32_t textureValue, std::int32_t channel,
                       bool alwaysUpdate);
  bool ResetAllTileRotationLayer(std::int32_t layer);

  // ---- Tile choices ----
  bool ChangeTileVariation(std::int32_t col, std::int32_t row, std::int32_t value);
  bool ModifyTileClamp(std::int32_t col, std::int32_t row);

  // ---- Rebuild after the editor changed a value ----
  bool isNeedRegenerate = false;  // a change awaits a rebuild
  // The editor's notice that a field changed: a rebuild is due once the map is set up.
  void OnFieldChanged() { isNeedRegenerate = isNeedRegenerate || m_map.isInited; }
  // When a rebuild is due: the ramp points' tiles, normals and edges again, then `Regenerate`
  // (the mesh builder's full rebuild; may be empty). False when none was due.
  bool CheckAndPerformRegenerate(const std::function<void()>& Regenerate);

  // ---- The decorative bottom layer ----
  // A second grid of the map's size under the main one, in the main grid's index order.
  std::vector<TileSystem::ControlPoint> fi_ctrlPts;
  // A blank bottom grid: every point at (col x tileSize, 0, row x tileSize), no flags.
  void InitFIData();
  // The bottom grid's heights from the main border: -1 next to it, 0 under it, then falling by
  // 2 per step away from it (a step keeps its level where the noise at the giving point is at
  // least 0.75, from the second step on). Points no step reaches stay at 1.
  void GenerateAllFIHights();

  // ---- Writing ----
  // The map as data: sizes, the profile curves, every control point in index order (IsClamped
  // false), the clamped tiles and the tiles with a variation above 0. MapYScale, DisableBorder and
  // useGridGraph are left at their defaults.
  ZQ::TerrainData::TileMapDataContainer WrapData() const;
  // A profile curve as data: one point record per end point.
  static ZQ::TerrainData::BezierSplineData SerializeBezierSpline(const Platform::Geometry::BezierSpline& spline);
  // Local position, rotation, scale, handle mode and both handles' local positions.
  static ZQ::TerrainData::BezierPointData SerializeBezierPoint(const Platform::Geometry::BezierPoint& bPoint);

  // ---- The point a valid address names ----
  float Height(std::int32_t col, std::int32_t row) const { return PointAt(col, row).height; }
  bool IsBorder(std::int32_t col, std::int32_t row) const { return PointAt(col, row).isBorder; }
  bool IsRamp(std::int32_t col, std::int32_t row) const { return PointAt(col, row).isRamp; }

  bool IsPoint(std::int32_t col, std::int32_t row) const {
    return col >= 0 && row >= 0 && col < m_map.mapWidth && row < m_map.mapHeight;
  }
  bool IsTile(std::int32_t col, std::int32_t row) const {
    return col >= 0 && row >= 0 && col < m_map.mapWidth - 1 && row < m_map.mapHeight - 1;
  }
  bool IsOnOuterRing(std::int32_t col, std::int32_t row) const {
    return col == 0 || row == 0 || col == m_map.mapWidth - 1 || row == m_map.mapHeight - 1;
  }

 private:
  const TileSystem::ControlPoint& PointAt(std::int32_t col, std::int32_t row) const {
    return m_map.ctrlPts[static_cast<std::size_t>(m_map.ControlPointIndex(col, row))];
  }
  TileSystem::ControlPoint& Point(std::int32_t col, std::int32_t row) {
    return m_map.ctrlPts[static_cast<std::size_t>(m_map.ControlPointIndex(col, row))];
  }
  void PushPaint(std::int32_t col, std::int32_t row);
  void SetEdgeSpline(std::vector<TileSystem::EdgeData>& edges, std::int64_t index, std::int32_t splineId);

  TileSystem::TileMapGenerator& m_map;
  std::mt19937 m_random;
};

}  // namespace VORN::TerrainEditor
