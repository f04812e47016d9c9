/*
 * Builds the grid of control points, tiles, texture points and edges from the map data, or a
 * default map without it, and answers height and terrain queries from the stored arrays. The build
 * checks size and tile edge before it changes a member, then works in a fixed order: control
 * points first, since the tile values are derived from their corners, then the data's per-tile
 * overrides, texture points and edges. Bad entries are reported through the optional sink and
 * replaced or skipped. The index helpers all read mapHeight, so it has to be set before the first
 * of them is called.
 */
#include "Terrain/TileMap/TileMap.h"

#include <algorithm>
#include <cmath>

namespace VORN::TileSystem {

namespace TD = ZQ::TerrainData;

namespace {

// `value` rounded to the nearest integer with halves to even, whatever the rounding mode; NaN
// and values beyond +-2^31 come back as themselves (outside every map).
double RoundHalfToEven(float value) {
  const double wide = value;
  // The negated test also catches NaN, for which every comparison is false.
  if (!(std::fabs(wide) < 2147483648.0)) return wide;
  double rounded = std::floor(wide);
  const double fraction = wide - rounded;
  // Halves go to the even neighbour: 2.5 floors to 2, which is even and stays, while 3.5 floors to
  // 3 and moves up to 4. For -0.5 the floor is -1, which is odd, so the result is 0 and the point
  // still counts as on the map.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) rounded += 1.0;
  return rounded;
}

std::string Indexed(const char* member, std::size_t index) { return std::string(member) + "[" + std::to_string(index) + "]"; }

// The first four entries of a per-layer array; a shorter one is reported and padded with zeros.
std::array<std::int32_t, 4> LayerValues(const std::vector<std::int32_t>& values, std::size_t point, const char* member,
                                        const TileMapGenerator::ProblemSink& problems) {
  std::array<std::int32_t, 4> result{};
  if (values.size() < result.size() && problems)
    problems(Indexed("CtrlPtsData", point) + "." + member,
             "holds " + std::to_string(values.size()) + " entries, four are needed; the missing ones are 0");
  // Entries past the fourth are dropped without a report; only a short list is reported.
  std::copy_n(values.begin(), std::min(values.size(), result.size()), result.begin());
  return result;
}

}  // namespace

bool TileMapGenerator::UnWrapAndApplyData(const TD::TileMapDataContainer* data, const ProblemSink& problems,
                                          std::string& error) {
  // 1. The size and settings.
  std::int32_t width = 32, height = 32;
  if (data != nullptr) {
    width = data->MapWidth;
    height = data->MapHeight;
    // The product is taken in 64 bits because two large 32-bit sides would overflow before the
    // comparison. Both refusals return before any member is written, which is what leaves the
    // previous map usable.
    if (width < 0 || height < 0 || static_cast<std::int64_t>(width) * height > MaxControlPoints) {
      error = "TileMapData: a map of " + std::to_string(width) + " x " + std::to_string(height) +
              " control points cannot be built (no side below 0, at most " + std::to_string(MaxControlPoints) +
              " points)";
      return false;
    }
    // Every texture coordinate and placement divides or multiplies by the tile's edge; a map
    // without control points (a text that only sets a switch) has nothing to place.
    if (width > 0 && height > 0 && !(data->TileSize > 0.0f && data->TileSize <= MaxTileSize)) {
      error = "TileMapData.TileSize: " + std::to_string(data->TileSize) + " is no tile edge: it must be above 0 and at most " +
              std::to_string(static_cast<int>(MaxTileSize)) + " world units (MaxTileSize)";
      return false;
    }
  }
  // Nothing below returns false. From here on the old map is being replaced, and the sizes are
  // stored first because ControlPointIndex and TileIndex depend on them.
  isInited = true;
  mapWidth = width;
  mapHeight = height;
  tileSize = data != nullptr ? data->TileSize : 1.0f;
  subdivLevel = data != nullptr ? data->SubdivLevel : 3;
  UseGridGraph = data != nullptr && data->useGridGraph;
  // A side of 0 makes an empty map: no points, no tiles, every query outside.
  const auto across = static_cast<std::size_t>(width), along = static_cast<std::size_t>(height);
  // These are unsigned, so 0 - 1 would wrap to a huge count; a side of 0 or 1 therefore gives no
  // tiles in that direction.
  const std::size_t tilesAcross = across > 0 ? across - 1 : 0, tilesAlong = along > 0 ? along - 1 : 0;
  const std::size_t pointCount = across * along;

  // 2. The control points, column by column. Entries beyond the data's list are built as a map
  // without data builds them.
  const std::vector<TD::CtrlPtData>* points = data != nullptr && !data->CtrlPtsData.empty() ? &data->CtrlPtsData : nullptr;
  // An empty list counts as no list at all: the default points are built and no mismatch is
  // reported.
  if (points != nullptr && points->size() != pointCount && problems)
    problems("CtrlPtsData", "holds " + std::to_string(points->size()) + " control points, the map has " +
                                std::to_string(pointCount) + "; " +
                                (points->size() < pointCount ? "the missing ones are built without data"
                                                             : "the extra ones are ignored"));
  ctrlPts.assign(pointCount, ControlPoint());
  for (std::int32_t col = 0; col < width; ++col) {
    for (std::int32_t row = 0; row < height; ++row) {
      const auto index = static_cast<std::size_t>(ControlPointIndex(col, row));
      ControlPoint& point = ctrlPts[index];
      const TD::CtrlPtData* source = points != nullptr && index < points->size() ? &(*points)[index] : nullptr;
      // A position beyond the float range (1e39 in the text) or not a number would carry into
      // every mesh around the point: the point is built as one without data.
      if (source != nullptr && !(std::isfinite(source->Position.X) && std::isfinite(source->Position.Y) &&
                                 std::isfinite(source->Position.Z))) {
        if (problems) problems(Indexed("CtrlPtsData", index) + ".Position", "is not a finite position; the point is built without data");
        source = nullptr;
      }
      if (source != nullptr) {
        const TD::CtrlPtData& given = *source;
        point.isBorder = given.IsBorder;
        point.isRamp = given.IsRamp;
        point.tileSetId = given.TileSetId;
        point.height = given.Position.Y;
        // X and Z are taken from the data as given, not recomputed from the column, row and tile
        // size, whereas the tile centres further down do come from the grid.
        point.position = given.Position.ToVector3();
        point.isClamped = given.IsClamped;
      } else {
        // Without data the outermost points form a border one unit lower than the rest. With
        // tileSize 2, point (3, 0) is on that ring and sits at (6, -1, 0).
        const bool ring = col == 0 || row == 0 || col == width - 1 || row == height - 1;
        point.isBorder = ring;
        point.isRamp = false;
        point.tileSetId = 1;
        point.height = ring ? -1.0f : 0.0f;
        point.position = {static_cast<float>(col) * tileSize, point.height, static_cast<float>(row) * tileSize};
        point.isClamped = false;
      }
      point.vertexData = Vertex();
      // The vertex keeps its own copy of the position, so code that moves a point later has to
      // update both.
      point.vertexData.position = point.position;
    }
  }

  // 3. The tiles and their per-tile values.
  const std::size_t tileCount = tilesAcross * tilesAlong;
  tiles.assign(tileCount, Tile());
  for (std::int32_t col = 0; col + 1 < width; ++col) {
    for (std::int32_t row = 0; row + 1 < height; ++row) {
      Tile& tile = tiles[static_cast<std::size_t>(TileIndex(col, row))];
      tile.tileSize = tileSize;
      // The half step puts the position at the tile's centre at height 0: tile (0, 0) with
      // tileSize 2 is at (1, 0, 1).
      tile.position = {(static_cast<float>(col) + 0.5f) * tileSize, 0.0f, (static_cast<float>(row) + 0.5f) * tileSize};
      // These three read the four corner points, so the loop above must have filled every control
      // point before this one starts.
      UpdateTileType(col, row);
      UpdateTileSet(col, row);
      UpdateTileClampStatus(col, row);
    }
  }
  if (data != nullptr) {
    // The explicit ids come after the corner pass because UpdateTileClampStatus assigns the flag
    // rather than adding to it, and would wipe them. The list can only switch clamping on; a tile
    // clamped through a corner stays clamped.
    for (std::size_t i = 0; i < data->ClampTileId.size(); ++i) {
      const std::int32_t id = data->ClampTileId[i];
      if (id < 0 || static_cast<std::size_t>(id) >= tileCount) {
        if (problems) problems(Indexed("ClampTileId", i), "tile " + std::to_string(id) + " is not on the map; skipped");
        continue;
      }
      tiles[static_cast<std::size_t>(id)].Clamp = true;
    }
    for (std::size_t i = 0; i < data->SpecialTileVariations.size(); ++i) {
      const TD::IntPair& pair = data->SpecialTileVariations[i];
      if (pair.Item1 < 0 || static_cast<std::size_t>(pair.Item1) >= tileCount) {
        if (problems)
          problems(Indexed("SpecialTileVariations", i) + ".Item1",
                   "tile " + std::to_string(pair.Item1) + " is not on the map; skipped");
        continue;
      }
      // When a tile is listed more than once, the last pair wins.
      tiles[static_cast<std::size_t>(pair.Item1)].MeshPatchVariation = pair.Item2;
    }
  }

  // 4. The texture control points and their tiles.
  texCtrlPts.assign(pointCount, TextureControlPoint());
  for (std::int32_t col = 0; col < width; ++col) {
    for (std::int32_t row = 0; row < height; ++row) {
      const auto index = static_cast<std::size_t>(ControlPointIndex(col, row));
      // Points without an entry keep zeros in every layer, so their terrain type is 0. A point
      // whose position was rejected above still gets its texture values from here.
      if (points != nullptr && index < points->size()) {
        TextureControlPoint& paint = texCtrlPts[index];
        paint.textureValue = LayerValues((*points)[index].TextureValue, index, "TextureValue", problems);
        paint.textureVariation = LayerValues((*points)[index].TextureVariation, index, "TextureVariation", problems);
      }
      // The links depend only on the grid, so they are made for points without data too.
      ReRefTile(col, row);
    }
  }

  // 5. The edges between neighbouring points (their profile points come with the meshes).
  hEdges.assign(along * tilesAcross, EdgeData());
  // On a 3 x 4 map there are 4 * 2 = 8 horizontal and 3 * 3 = 9 vertical edges. The last ones
  // filled are 3 + 1 * 4 = 7 and 2 + 2 * 3 = 8, so both index rules fit their lists exactly.
  vEdges.assign(across * tilesAlong, EdgeData());
  for (std::int32_t col = 0; col < width; ++col) {
    for (std::int32_t row = 0; row < height; ++row) {
      if (col + 1 < width) {
        EdgeData& edge = hEdges[static_cast<std::size_t>(row + col * height)];
        edge.startPoint = ControlPointIndex(col, row);
        edge.endPoint = ControlPointIndex(col + 1, row);
      }
      if (row + 1 < height) {
        EdgeData& edge = vEdges[static_cast<std::size_t>(row + col * (height - 1))];
        edge.startPoint = ControlPointIndex(col, row);
        edge.endPoint = ControlPointIndex(col, row + 1);
      }
    }
  }
  mapYScale = data != nullptr ? data->MapYScale : 1.0f;
  if (!std::isfinite(mapYScale)) {
    if (problems) problems("MapYScale", "is not a finite number; 1 is used");
    mapYScale = 1.0f;
  }
  return true;
}

// ---- Queries ----

std::int64_t TileMapGenerator::NearestPoint(float x, float y) const {
  // Here x picks the column and y the row.
  const double col = RoundHalfToEven(x), row = RoundHalfToEven(y);
  // Written so that NaN fails every test and lands outside.
  if (!(col >= 0.0 && col <= static_cast<double>(mapWidth) - 1.0 && row >= 0.0 &&
        row <= static_cast<double>(mapHeight) - 1.0))
    return -1;
  return static_cast<std::int64_t>(row) + static_cast<std::int64_t>(col) * mapHeight;
}

float TileMapGenerator::GetTerrainHeightAtPoint(float x, float y) const {
  const std::int64_t index = NearestPoint(x, y);
  // The size test matters before any data is applied: the map sides already start at 32, so
  // NearestPoint can return an index while the list is still empty.
  if (index < 0 || static_cast<std::uint64_t>(index) >= ctrlPts.size()) return 0.0f;
  return ctrlPts[static_cast<std::size_t>(index)].height;
}

std::int32_t TileMapGenerator::GetTerrainTypeAtPoint(float x, float y) const {
  const std::int64_t index = NearestPoint(x, y);
  if (index < 0 || static_cast<std::uint64_t>(index) >= texCtrlPts.size()) return 0;
  const auto& values = texCtrlPts[static_cast<std::size_t>(index)].textureValue;
  // Going down from 4 lets the highest layer win: values 1, 0, 1, 0 give 3. A value other than 1,
  // such as 2, does not count as painted.
  for (std::int32_t k = 4; k >= 1; --k)
    if (values[static_cast<std::size_t>(k - 1)] == 1) return k;
  return 0;
}

Platform::Vector2 TileMapGenerator::GetMapSize() const {
  return {static_cast<float>(mapWidth - 1), static_cast<float>(mapHeight - 1)};
}

Platform::Vector2 TileMapGenerator::GetMapCenter() const {
  // The middle of the index range, not of the point count: 32 points run from 0 to 31, so the
  // centre is 15.5.
  return {static_cast<float>(mapWidth) * 0.5f - 0.5f, static_cast<float>(mapHeight) * 0.5f - 0.5f};
}

// ---- Per-tile values ----

std::int32_t TileMapGenerator::CornerIndex(std::int32_t col, std::int32_t row, std::int32_t corner) const {
  // The offsets walk round the tile in its corner order. The mask wraps the corner number, so
  // corner 4 is corner 0 again.
  static constexpr std::int32_t dx[4] = {0, 1, 1, 0}, dz[4] = {0, 0, 1, 1};
  return ControlPointIndex(col + dx[corner & 3], row + dz[corner & 3]);
}

std::int32_t TileMapGenerator::TileEdgeIndex(std::int32_t col, std::int32_t row, std::int32_t edge) const {
  // Opposite edges belong to the neighbouring row or column of the same list. With mapHeight 5,
  // tile (1, 2) has horizontal edges 7 and 8 and vertical edges 10 (edge 1) and 6 (edge 3).
  // Adjacent tiles thus get the same index for the edge they share.
  switch (edge & 3) {
    case 0: return row + col * mapHeight;
    case 1: return row + (col + 1) * (mapHeight - 1);
    case 2: return row + 1 + col * mapHeight;
    default: return row + col * (mapHeight - 1);
  }
}

void TileMapGenerator::UpdateTileType(std::int32_t col, std::int32_t row) {
  bool border = false, ramp = false;
  for (std::int32_t corner = 0; corner < 4; ++corner) {
    const ControlPoint& point = ctrlPts[static_cast<std::size_t>(CornerIndex(col, row, corner))];
    border = border || point.isBorder;
    ramp = ramp || point.isRamp;
  }
  // One flagged corner is enough, and border takes precedence over ramp when a tile has both.
  tiles[static_cast<std::size_t>(TileIndex(col, row))].type =
      border ? TileType::Border : ramp ? TileType::Ramp : TileType::General;
}

void TileMapGenerator::UpdateTileSet(std::int32_t col, std::int32_t row) {
  // Starting at 0 means negative corner ids never reach the tile.
  std::int32_t id = 0;
  for (std::int32_t corner = 0; corner < 4; ++corner)
    id = std::max(id, ctrlPts[static_cast<std::size_t>(CornerIndex(col, row, corner))].tileSetId);
  tiles[static_cast<std::size_t>(TileIndex(col, row))].tileSetId = id;
}

void TileMapGenerator::UpdateTileClampStatus(std::int32_t col, std::int32_t row) {
  bool clamped = false;
  for (std::int32_t corner = 0; corner < 4; ++corner)
    clamped = clamped || ctrlPts[static_cast<std::size_t>(CornerIndex(col, row, corner))].isClamped;
  // This overwrites the flag, so calling it again after the build drops a clamp that came only
  // from the data's id list.
  tiles[static_cast<std::size_t>(TileIndex(col, row))].Clamp = clamped;
}

void TileMapGenerator::ReRefTile(std::int32_t col, std::int32_t row) {
  TextureControlPoint& paint = texCtrlPts[static_cast<std::size_t>(ControlPointIndex(col, row))];
  // A tile exists on a side only if there is a neighbouring point there, so corner point (0, 0)
  // has just its ne tile, and a map one point wide has no links at all. The -1 written for a
  // missing tile also clears any older link.
  const bool right = col < mapWidth - 1, left = col > 0, up = row < mapHeight - 1, down = row > 0;
  paint.has_tile_ne = right && up;
  paint.tile_ne = paint.has_tile_ne ? TileIndex(col, row) : -1;
  paint.has_tile_nw = left && up;
  paint.tile_nw = paint.has_tile_nw ? TileIndex(col - 1, row) : -1;
  paint.has_tile_se = down && right;
  paint.tile_se = paint.has_tile_se ? TileIndex(col, row - 1) : -1;
  paint.has_tile_sw = left && down;
  paint.tile_sw = paint.has_tile_sw ? TileIndex(col - 1, row - 1) : -1;
}

}  // namespace VORN::TileSystem
