/*
 * Edits a tile map held in m_map as a grid of control points with tiles between them: heights,
 * border and ramp marks, paint and tile choices. An edit first writes the point or tile data and
 * then calls RegenerateAround, RegenerateTile or Recolour if they are set, so the data must be
 * complete before a callback runs. Edits that return bool give false when they refuse. A second
 * layer of points, fi_ctrlPts, gets its heights from the border marks of the main one. WrapData
 * turns the map back into a record.
 */
#include "Terrain/Editing/TileMapEditing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Terrain/Texturing/TerrainTexturing.h"
#include "platform/geometry/PerlinNoise.h"
#include "platform/host/HostMath.h"

namespace VORN::TerrainEditor {

namespace TD = ZQ::TerrainData;
using Platform::Vector3;
using Platform::Cross;
using Platform::Normalized;

// ---- The blank map ----

bool TileMapEditing::Init(std::int32_t width, std::int32_t height, float tileSize, std::string& error) {
  // Checked before the points are made, so that a huge size allocates nothing.
  if (width < 0 || height < 0 ||
      static_cast<std::int64_t>(width) * height > TileSystem::TileMapGenerator::MaxControlPoints) {
    // The product is taken in 64 bits, since 70000 x 70000 is 4,900,000,000 and would overflow 32.
    // Both signs are tested first, because two negative sides have a positive product.
    error = "a map of " + std::to_string(width) + " x " + std::to_string(height) +
            " control points cannot be built (no side below 0, at most " +
            std::to_string(TileSystem::TileMapGenerator::MaxControlPoints) + " points)";
    return false;
  }
  // The blank map is described as a record and loaded like any other. Height scale, subdivision
  // and the grid graph flag are taken from the current map, so they carry over.
  TD::TileMapDataContainer data;
  data.MapWidth = width;
  data.MapHeight = height;
  data.TileSize = tileSize;
  data.MapYScale = m_map.mapYScale;
  data.SubdivLevel = m_map.subdivLevel;
  data.useGridGraph = m_map.UseGridGraph;
  data.CtrlPtsData.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::int32_t col = 0; col < width; ++col) {
    for (std::int32_t row = 0; row < height; ++row) {
      // Points are stored column by column: with a height of 3, column 2, row 1 is index 1 + 2 * 3
      // = 7.
      TD::CtrlPtData& point = data.CtrlPtsData[static_cast<std::size_t>(row) + static_cast<std::size_t>(col) * height];
      // In a 4 x 4 map 12 points form the ring and 4 lie inside. A side of 1 or 2 leaves no inner
      // point, so the whole map is border.
      const bool ring = col == 0 || row == 0 || col == width - 1 || row == height - 1;
      point.IsBorder = ring;
      point.Position = {static_cast<float>(col) * tileSize, ring ? -1.0f : 0.0f, static_cast<float>(row) * tileSize};
      point.TextureValue.assign(4, 0);
      point.TextureVariation.assign(4, 0);
    }
  }
  return m_map.UnWrapAndApplyData(&data, {}, error);
}

// ---- Heights ----

bool TileMapEditing::ModifyCpHeight(std::int32_t col, std::int32_t row, float delta, std::int32_t tileSetId) {
  // `delta` is the new height itself and not an offset: a point at 2 given 1 ends at 1.
  if (!IsPoint(col, row)) return false;
  const TileSystem::ControlPoint& point = Point(col, row);
  // Border and ramp points get their heights from ChangeCpAsBorder and ChangeCpAsRamp, so a direct
  // change is refused.
  if (point.isBorder || point.isRamp) return false;
  if (delta == point.height && tileSetId == point.tileSetId) return false;
  UpdateCtrlPtHight(col, row, delta, false, tileSetId);
  return true;
}

// The common end of height, border and ramp edits: stores the height, then has the surroundings
// rebuilt and repainted. It does not look at the border or ramp marks, which is why those edits
// can use it.
void TileMapEditing::UpdateCtrlPtHight(std::int32_t col, std::int32_t row, float height, bool isBottom,
                                       std::int32_t tileSetId) {
  if (!IsPoint(col, row)) return;
  TileSystem::ControlPoint& point = Point(col, row);
  // -1 keeps the point's own set without a range test; only an id given by the caller can fall
  // back to 0.
  if (tileSetId == -1) tileSetId = point.tileSetId;
  else if (tileSetCount < 0 || tileSetId > tileSetCount) tileSetId = 0;
  point.tileSetId = tileSetId;
  // The height is held three times, here, in position.y and in the vertex position. They must
  // change together, as the normals read position.y while the ramp test reads height.
  point.height = height;
  point.position.y = height;
  point.vertexData.position = point.position;
  // A whole height such as 1 uses the inner spline; a ramp's half step, such as 0.5, differs from
  // its floor and uses the ramp spline.
  const std::int32_t splineId = std::floor(height) == height ? m_map.innerSplineID : m_map.rampSplineID;
  if (RegenerateAround) RegenerateAround(col, row, splineId, isBottom);
  PushPaint(col, row);
}

// Changes the data alone, with no rebuild and no paint, for callers that still have to update
// neighbours from the new height first.
void TileMapEditing::OnlyUpdateCtrlPtHight(std::int32_t col, std::int32_t row, float height) {
  if (!IsPoint(col, row)) return;
  TileSystem::ControlPoint& point = Point(col, row);
  point.height = height;
  point.position.y = height;
  point.vertexData.position = point.position;
}

// ---- Border points ----

bool TileMapEditing::ChangeCpAsBorder(std::int32_t col, std::int32_t row, bool changeToBorder) {
  // The outer ring keeps the border mark that Init gave it. Asking for the state a point already
  // has returns false and rebuilds nothing.
  if (!IsPoint(col, row) || IsOnOuterRing(col, row) || Point(col, row).isBorder == changeToBorder) return false;
  UpdateCtrlPtTileAsBorder(col, row, changeToBorder);
  return true;
}

void TileMapEditing::UpdateCtrlPtTileAsBorder(std::int32_t col, std::int32_t row, bool changeToBorder) {
  if (!IsPoint(col, row)) return;
  // The mark is set before the tile types are refreshed, so that refresh works on the new state.
  Point(col, row).isBorder = changeToBorder;
  UpdateCtrlPtTileType(col, row);
  // All eight neighbours, diagonals included, are brought down to 0 if they stand higher, whether
  // the mark is set or cleared. A neighbour at 2 goes to 0; one at -1 stays.
  static constexpr std::int32_t dx[8] = {-1, 1, 0, 0, -1, -1, 1, 1}, dz[8] = {0, 0, -1, 1, -1, 1, -1, 1};
  for (int k = 0; k < 8; ++k) {
    const std::int32_t c = col + dx[k], r = row + dz[k];
    if (IsPoint(c, r) && Point(c, r).height > 0.0f) UpdateCtrlPtHight(c, r, 0.0f, false, -1);
  }
  // Uses the same levels as Init, -1 for border and 0 for ground. The last argument keeps the
  // point's tile set.
  UpdateCtrlPtHight(col, row, changeToBorder ? -1.0f : 0.0f, false, -1);
}

// A point is a corner of up to four tiles, the one at its own indices and those one column or row
// before. At point (0, 0) only tile (0, 0) passes the test.
void TileMapEditing::UpdateCtrlPtTileType(std::int32_t col, std::int32_t row) {
  // The same four tiles, in the same order, as the mesh builder's rebuild around a point.
  if (IsTile(col, row)) m_map.UpdateTileType(col, row);
  if (IsTile(col - 1, row)) m_map.UpdateTileType(col - 1, row);
  if (IsTile(col, row - 1)) m_map.UpdateTileType(col, row - 1);
  if (IsTile(col - 1, row - 1)) m_map.UpdateTileType(col - 1, row - 1);
}

// ---- Ramp points ----

bool TileMapEditing::ChangeCpAsRamp(std::int32_t col, std::int32_t row, bool changeToRamp) {
  if (!IsPoint(col, row) || IsOnOuterRing(col, row) || Point(col, row).isRamp == changeToRamp) return false;
  // Can still be false: the heights around the point decide whether a ramp fits.
  return UpdateCtrlptTileAsRamp(col, row, changeToRamp);
}

// Takes the lowest and highest height among the point and its direct neighbours, and goes on only
// if they differ by at most 1. All changes come after that test, so a refusal leaves the map as it
// was.
bool TileMapEditing::UpdateCtrlptTileAsRamp(std::int32_t col, std::int32_t row, bool changeToRamp) {
  if (!IsPoint(col, row)) return false;
  float highest = Point(col, row).height, lowest = highest;
  static constexpr std::int32_t dx[4] = {-1, 1, 0, 0}, dz[4] = {0, 0, -1, 1};
  for (int k = 0; k < 4; ++k) {
    if (!IsPoint(col + dx[k], row + dz[k])) continue;
    const float h = Point(col + dx[k], row + dz[k]).height;
    highest = std::max(highest, h);
    lowest = std::min(lowest, h);
  }
  // Written so that a NaN height changes nothing.
  if (!(highest > lowest && highest - lowest <= 1.0f)) return false;
  // With the point at 1 and one neighbour at 0, the base is 0: the ramp gets 0.5, and clearing it
  // later gives 0. The floor keeps the base whole when the lowest point is itself a ramp at 0.5.
  const float base = std::floor(lowest);
  const float height = changeToRamp ? base + 0.5f : base;
  Point(col, row).isRamp = changeToRamp;
  UpdateCtrlPtTileType(col, row);
  // The new height is passed as an argument because the point still holds the old one here.
  UpdateCtrlPtNormalAsRamp(col, row, height, changeToRamp);
  UpdateCtrlPtEdgeAsRamp(col, row, changeToRamp);
  // Must come before the neighbours are updated, since their normals read this point's position.y.
  // The full update two lines on then rebuilds the mesh from finished data.
  OnlyUpdateCtrlPtHight(col, row, height);
  UpdateRampNeighboorPts(col, row);
  UpdateCtrlPtHight(col, row, height, false, -1);
  return true;
}

// Computes a ramp point's normal from the slopes to its direct neighbours, or resets it. `height`
// stands for the point's own height, which may not be stored yet.
void TileMapEditing::UpdateCtrlPtNormalAsRamp(std::int32_t col, std::int32_t row, float height, bool isRamp) {
  if (!IsPoint(col, row)) return;
  TileSystem::Vertex& vertex = Point(col, row).vertexData;
  if (!isRamp) {
    // (0, 0, 1) x (1, 0, 0) is (0, 1, 0), straight up. The two tangents are left as they are.
    vertex.normal = Normalized(Cross({0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}));
    return;
  }
  const float size = m_map.tileSize;
  const auto y = [this](std::int32_t c, std::int32_t r) { return Point(c, r).position.y; };
  Vector3 xTangent, zTangent;
  // Every neighbour used adds one unit slope, and both slopes point towards +x, so their sum is an
  // average direction. With size 1, height 0.5, left 0 and right 1, both are (1, 0.5, 0) scaled to
  // length 1.
  if (col < m_map.mapWidth - 2) xTangent = xTangent + Normalized({size, y(col + 1, row) - height, 0.0f});
  if (col > 0) xTangent = xTangent + Normalized({size, height - y(col - 1, row), 0.0f});
  if (row < m_map.mapHeight - 2) zTangent = zTangent + Normalized({0.0f, y(col, row + 1) - height, size});
  if (row > 0) zTangent = zTangent + Normalized({0.0f, height - y(col, row - 1), size});
  xTangent = Normalized(xTangent);
  zTangent = Normalized(zTangent);
  // The order of the factors matters: z before x points up, the reverse would point down. For the
  // slope above and a flat z, the normal is about (-0.45, 0.89, 0), leaning to the low side.
  vertex.normal = Normalized(Cross(zTangent, xTangent));
  vertex.t_xy = xTangent;
  vertex.t_zy = zTangent;
}

// Takes a signed 64-bit index so that a negative one can be recognised; an index outside the list
// is ignored.
void TileMapEditing::SetEdgeSpline(std::vector<TileSystem::EdgeData>& edges, std::int64_t index, std::int32_t splineId) {
  if (index >= 0 && static_cast<std::uint64_t>(index) < edges.size()) edges[static_cast<std::size_t>(index)].splineID = splineId;
}

// hEdges holds `h` edges per column step and vEdges h - 1 per column. With h = 3, point (1, 1)
// touches hEdges 1 and 4 and vEdges 2 and 3. Clearing a ramp gives these edges the outer spline.
void TileMapEditing::UpdateCtrlPtEdgeAsRamp(std::int32_t col, std::int32_t row, bool isRamp) {
  if (!IsPoint(col, row)) return;
  const std::int32_t splineId = isRamp ? m_map.rampSplineID : m_map.outerSplineID;
  const std::int64_t w = m_map.mapWidth, h = m_map.mapHeight;
  if (col > 0) SetEdgeSpline(m_map.hEdges, row + (col - 1) * h, splineId);
  if (col < w - 1) SetEdgeSpline(m_map.hEdges, row + col * h, splineId);
  if (row > 0) SetEdgeSpline(m_map.vEdges, row - 1 + col * (h - 1), splineId);
  if (row < h - 1) SetEdgeSpline(m_map.vEdges, row + col * (h - 1), splineId);
}

// Refreshes the direct neighbours after a point's height changed: ramps get a new slope, others
// are set upright. The point itself is not checked, so it must lie on the map.
void TileMapEditing::UpdateRampNeighboorPts(std::int32_t col, std::int32_t row) {
  const auto update = [this](std::int32_t c, std::int32_t r) {
    const TileSystem::ControlPoint& point = Point(c, r);
    UpdateCtrlPtNormalAsRamp(c, r, point.height, point.isRamp);
  };
  if (col > 0) update(col - 1, row);
  if (col < m_map.mapWidth - 1) update(col + 1, row);
  if (row > 0) update(col, row - 1);
  if (row < m_map.mapHeight - 1) update(col, row + 1);
}

// Derives tile types, normals and edge splines again for every ramp point, in the order a ramp
// edit uses. Heights stay and no mesh is rebuilt; that is left to the caller.
void TileMapEditing::ReGenerateRampData() {
  for (std::int32_t col = 0; col < m_map.mapWidth; ++col) {
    for (std::int32_t row = 0; row < m_map.mapHeight; ++row) {
      const TileSystem::ControlPoint& point = Point(col, row);
      if (!point.isRamp) continue;
      const float height = point.height;
      UpdateCtrlPtTileType(col, row);
      UpdateCtrlPtNormalAsRamp(col, row, height, true);
      UpdateCtrlPtEdgeAsRamp(col, row, true);
      // Brings both position copies in line with the stored height before the neighbours read
      // them.
      OnlyUpdateCtrlPtHight(col, row, height);
      UpdateRampNeighboorPts(col, row);
    }
  }
}

// ---- Paint ----

void TileMapEditing::PushPaint(std::int32_t col, std::int32_t row) {
  // A point without a paint entry is skipped, so heights can be edited on a map that has no paint.
  const auto index = static_cast<std::size_t>(m_map.ControlPointIndex(col, row));
  if (index < m_map.texCtrlPts.size()) TileSystem::UpdateAllTiles(m_map.texCtrlPts[index], m_map.tiles, Recolour);
}

bool TileMapEditing::ChangeCpTexture(std::int32_t col, std::int32_t row, std::int32_t textureValue,
                                     std::int32_t channel, bool /*alwaysUpdate*/) {
  if (!IsPoint(col, row) || channel < 0 || channel > 3) return false;
  const auto index = static_cast<std::size_t>(m_map.ControlPointIndex(col, row));
  if (index >= m_map.texCtrlPts.size()) return false;
  TileSystem::TextureControlPoint& paint = m_map.texCtrlPts[index];
  const auto layer = static_cast<std::size_t>(channel);
  paint.textureValue[layer] = textureValue;
  // An unlocked layer draws a variation from 0 to 6, for example 23 % 7 = 2. A locked one gets 0
  // and does not advance the random generator.
  paint.textureVariation[layer] = m_map.LockTextureVariation[layer] ? 0 : static_cast<std::int32_t>(m_random() % 7u);
  // The value 1 on a layer clears the layers above it: on channel 1 it zeroes 2 and 3 and leaves
  // 0. Other values clear nothing.
  if (textureValue == 1)
    for (std::size_t higher = layer + 1; higher < paint.textureValue.size(); ++higher) paint.textureValue[higher] = 0;
  PushPaint(col, row);
  return true;
}

bool TileMapEditing::ResetAllTileRotationLayer(std::int32_t layer) {
  if (layer < 0 || layer > 3) return false;
  // The variation is cleared at the paint points as well as in the tiles, so a later PushPaint
  // does not start from the old one.
  for (TileSystem::TextureControlPoint& paint : m_map.texCtrlPts) paint.textureVariation[static_cast<std::size_t>(layer)] = 0;
  for (std::size_t i = 0; i < m_map.tiles.size(); ++i) {
    TileSystem::ResetLayerRotation(m_map.tiles[i], layer);
    if (Recolour) Recolour(static_cast<std::int32_t>(i));
  }
  return true;
}

// ---- Tile choices ----

bool TileMapEditing::ChangeTileVariation(std::int32_t col, std::int32_t row, std::int32_t value) {
  if (!IsTile(col, row)) return false;
  const std::int32_t index = m_map.TileIndex(col, row);
  // The callbacks get only the tile's place, so the value has to be stored before they run.
  m_map.tiles[static_cast<std::size_t>(index)].MeshPatchVariation = value;
  if (RegenerateTile) RegenerateTile(col, row, m_map.innerSplineID, true);
  if (Recolour) Recolour(index);
  return true;
}

bool TileMapEditing::ModifyTileClamp(std::int32_t col, std::int32_t row) {
  if (!IsTile(col, row)) return false;
  const std::int32_t index = m_map.TileIndex(col, row);
  TileSystem::Tile& tile = m_map.tiles[static_cast<std::size_t>(index)];
  // A toggle, so a second call restores the first state.
  tile.Clamp = !tile.Clamp;
  if (RegenerateTile) RegenerateTile(col, row, m_map.innerSplineID, false);
  if (Recolour) Recolour(index);
  return true;
}

// ---- Rebuild ----

bool TileMapEditing::CheckAndPerformRegenerate(const std::function<void()>& Regenerate) {
  // Before the map is initialised the request is not dropped: the flag stays set and a later call
  // serves it.
  if (!isNeedRegenerate || !m_map.isInited) return false;
  // Ramp data goes first so that the rebuild finds it current. The flag is cleared last, so if
  // Regenerate throws, the request still stands.
  ReGenerateRampData();
  if (Regenerate) Regenerate();
  isNeedRegenerate = false;
  return true;
}

// ---- The bottom layer ----

void TileMapEditing::InitFIData() {
  // Replaces every bottom point, so earlier heights are lost. The grid has the same size and index
  // order as the main points.
  fi_ctrlPts.assign(m_map.ctrlPts.size(), TileSystem::ControlPoint());
  for (std::int32_t col = 0; col < m_map.mapWidth; ++col) {
    for (std::int32_t row = 0; row < m_map.mapHeight; ++row) {
      TileSystem::ControlPoint& point = fi_ctrlPts[static_cast<std::size_t>(m_map.ControlPointIndex(col, row))];
      point.position = {static_cast<float>(col) * m_map.tileSize, 0.0f, static_cast<float>(row) * m_map.tileSize};
      point.vertexData.position = point.position;
    }
  }
}

// Gives the bottom layer its depth by spreading from the border: border points get 0, the points
// around them -1, and further ones mostly -3, -5 and so on.
void TileMapEditing::GenerateAllFIHights() {
  if (fi_ctrlPts.size() != m_map.ctrlPts.size()) InitFIData();
  const std::int32_t w = m_map.mapWidth, h = m_map.mapHeight;
  const auto index = [this](std::int32_t col, std::int32_t row) {
    return static_cast<std::size_t>(m_map.ControlPointIndex(col, row));
  };
  // Reads the marks of the main layer, not the bottom one, and counts places outside the map as no
  // border.
  const auto mainBorder = [&](std::int32_t col, std::int32_t row) {
    return IsPoint(col, row) && m_map.ctrlPts[index(col, row)].isBorder;
  };
  // 1 marks a point no level has reached yet.
  constexpr float unassigned = 1.0f;
  for (std::int32_t col = 0; col < w; ++col)
    for (std::int32_t row = 0; row < h; ++row) {
      float& height = fi_ctrlPts[index(col, row)].height;
      height = unassigned;
      if (mainBorder(col, row)) {
        height = 0.0f;
        continue;
      }
      // This first ring includes diagonal neighbours, while the spreading below moves only along
      // rows and columns.
      for (std::int32_t dc = -1; dc <= 1; ++dc)
        for (std::int32_t dr = -1; dr <= 1; ++dr)
          if ((dc != 0 || dr != 0) && mainBorder(col + dc, row + dr)) height = -1.0f;
    }
  static constexpr std::int32_t dx[4] = {-1, 1, 0, 0}, dz[4] = {0, 0, -1, 1};
  // Level by level until a level reaches no new point: every point reachable from the border
  // through direct neighbours is then assigned, and the others stay at 1. A point that keeps its
  // giver's level gives in its turn at that level (the sweep repeats until none is added).
  for (float level = -1.0f, step = 0.0f;; level -= 2.0f, step += 1.0f) {
    // `again` repeats the sweep at the same level, `reachedLower` opens the next one. Each
    // assignment uses up an unassigned point, so both loops end. Without any border nothing starts
    // at -1, and the first level is also the last.
    bool reachedLower = false;
    for (bool again = true; again;) {
      again = false;
      for (std::int32_t col = 0; col < w; ++col)
        for (std::int32_t row = 0; row < h; ++row) {
          // Comparing floats exactly is sound here, as the levels are small whole numbers that
          // floats hold without rounding.
          if (fi_ctrlPts[index(col, row)].height != level) continue;
          // From the second level on, noise lets some points pass on their own level, which makes
          // flat stretches. The map is sampled over 0 to 10 whatever its size: column 5 of 20
          // reads at 2.5.
          const bool keepLevel =
              step >= 1.0f && Platform::Geometry::PerlinNoise(static_cast<float>(col) * 10.0f / static_cast<float>(w),
                                                              static_cast<float>(row) * 10.0f / static_cast<float>(h)) >= 0.75f;
          for (int k = 0; k < 4; ++k) {
            const std::int32_t c = col + dx[k], r = row + dz[k];
            if (!IsPoint(c, r) || fi_ctrlPts[index(c, r)].height != unassigned) continue;
            // From -3 a neighbour gets -5, or -3 again if the level is kept. A point that already
            // has a height is never overwritten.
            fi_ctrlPts[index(c, r)].height = keepLevel ? level : level - 2.0f;
            (keepLevel ? again : reachedLower) = true;
          }
        }
    }
    if (!reachedLower) break;
  }
  // Positions are filled in only now, because the spreading works on `height` alone.
  for (TileSystem::ControlPoint& point : fi_ctrlPts) {
    point.position.y = point.height;
    point.vertexData.position = point.position;
  }
}

// ---- Writing ----

TD::BezierPointData TileMapEditing::SerializeBezierPoint(const Platform::Geometry::BezierPoint& bPoint) {
  TD::BezierPointData data;
  data.LocalPosition = {bPoint.LocalPosition.x, bPoint.LocalPosition.y, bPoint.LocalPosition.z};
  data.LocalRotation = {bPoint.LocalRotation.x, bPoint.LocalRotation.y, bPoint.LocalRotation.z, bPoint.LocalRotation.w};
  data.LocalScale = {bPoint.LocalScale.x, bPoint.LocalScale.y, bPoint.LocalScale.z};
  // A cast by number, so both enums must keep the same values for the same modes.
  data.HandleMode = static_cast<TD::BezierControlPointMode>(bPoint.HandleMode);
  // The two handle positions come from methods of the point, yet they are stored too, as the
  // record has members for both.
  const Platform::Vector3 preceding = bPoint.PrecedingControlPointLocalPosition();
  const Platform::Vector3 following = bPoint.FollowingControlPointLocalPosition();
  data.PrecedingControlPointLocalPosition = {preceding.x, preceding.y, preceding.z};
  data.FollowingControlPointLocalPosition = {following.x, following.y, following.z};
  return data;
}

TD::BezierSplineData TileMapEditing::SerializeBezierSpline(const Platform::Geometry::BezierSpline& spline) {
  TD::BezierSplineData data;
  for (const Platform::Geometry::BezierPoint& point : spline.Points) data.EndPoints.push_back(SerializeBezierPoint(point));
  return data;
}


// Builds a fresh record from the live map and changes nothing. The order of points and tiles is
// kept, since the record identifies them by position in the list.
TD::TileMapDataContainer TileMapEditing::WrapData() const {
  TD::TileMapDataContainer data;
  data.MapHeight = m_map.mapHeight;
  data.MapWidth = m_map.mapWidth;
  data.TileSize = m_map.tileSize;
  data.SubdivLevel = m_map.subdivLevel;
  data.SpListData = spListData;
  data.CtrlPtsData.reserve(m_map.ctrlPts.size());
  for (std::size_t i = 0; i < m_map.ctrlPts.size(); ++i) {
    const TileSystem::ControlPoint& point = m_map.ctrlPts[i];
    TD::CtrlPtData& out = data.CtrlPtsData.emplace_back();
    // Y carries the height; the record gets no separate height, so position.y must be current.
    out.Position = {point.position.x, point.position.y, point.position.z};
    out.IsBorder = point.isBorder;
    out.IsRamp = point.isRamp;
    out.TileSetId = point.tileSetId;
    // Points beyond the paint list get four zero layers, as in a blank map.
    if (i < m_map.texCtrlPts.size()) {
      const TileSystem::TextureControlPoint& paint = m_map.texCtrlPts[i];
      out.TextureValue.assign(paint.textureValue.begin(), paint.textureValue.end());
      out.TextureVariation.assign(paint.textureVariation.begin(), paint.textureVariation.end());
    } else {
      out.TextureValue.assign(4, 0);
      out.TextureVariation.assign(4, 0);
    }
    // Clamping belongs to tiles, so it is written through ClampTileId below.
    out.IsClamped = false;
  }
  // Only tiles that differ from the default are listed. If tile 2 is clamped and tile 3 has
  // variation 2, the lists are [2] and [(3, 2)]; a variation of 0 or less is left out.
  for (std::size_t i = 0; i < m_map.tiles.size(); ++i) {
    if (m_map.tiles[i].Clamp) data.ClampTileId.push_back(static_cast<std::int32_t>(i));
    if (m_map.tiles[i].MeshPatchVariation > 0)
      data.SpecialTileVariations.push_back({static_cast<std::int32_t>(i), m_map.tiles[i].MeshPatchVariation});
  }
  return data;
}

}  // namespace VORN::TerrainEditor
