// The tile map: building the grid from the tile-map section (with and without data, and from bad
// data), the height and terrain-type queries with their rounding and bounds, size and centre,
// the per-tile values, the tile links and the mesh-cache key.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_map>

#include "Terrain/TileMap/TileInfo.h"
#include "Terrain/TileMap/TileMap.h"

namespace TD = VORN::ZQ::TerrainData;
using VORN::TileSystem::Edge;
using VORN::TileSystem::TileInfo;
using VORN::TileSystem::TileMapGenerator;
using VORN::TileSystem::TileType;

namespace {

// One report received through the callback of UnWrapAndApplyData: where is the path of the
// offending field, such as CtrlPtsData[5].TextureValue, and message is its text.
struct Problem {
  std::string where;
  std::string message;
};

// A map of width x height points whose point (col, row) has height col * 100 + row + 1, so every
// point answers a value of its own.
TD::TileMapDataContainer NumberedMap(std::int32_t width, std::int32_t height) {
  // Points are stored column by column, at row + col * height, so in a 4 x 4 map point (1, 2) is
  // entry 6. The + 1 in the height keeps point (0, 0) at 1, which tells it apart from the 0 that a
  // query outside the map answers. Heights stay distinct as long as a column has no more than 100
  // rows. Both sides must be non-negative, because they are cast to size_t before they are
  // multiplied.
  TD::TileMapDataContainer data;
  data.MapWidth = width;
  data.MapHeight = height;
  data.TileSize = 1.0f;
  data.MapYScale = 1.0f;
  data.CtrlPtsData.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::int32_t col = 0; col < width; ++col) {
    for (std::int32_t row = 0; row < height; ++row) {
      TD::CtrlPtData& point = data.CtrlPtsData[static_cast<std::size_t>(row + col * height)];
      point.Position = TD::FVector3(static_cast<float>(col), static_cast<float>(col * 100 + row + 1), static_cast<float>(row));
      // Four entries in each list, one per layer: shorter lists are reported as problems, and
      // tests that expect an empty problem list would then fail.
      point.TextureValue = {0, 0, 0, 0};
      point.TextureVariation = {0, 0, 0, 0};
    }
  }
  return data;
}

// Everything one build produces, kept together so that a test can check the map, the reports in
// their order and the error text after the call.
struct Built {
  TileMapGenerator map;
  std::vector<Problem> problems;
  std::string error;
  bool ok = false;
};

// Runs the build on a heap object, so the map and the problem list that the callback holds by
// reference keep their address when the result is handed to the test. A null data pointer asks for
// the map without data. A failed build still returns an object: callers check ok before they rely
// on the map.
std::unique_ptr<Built> Build(const TD::TileMapDataContainer* data) {
  auto built = std::make_unique<Built>();
  built->ok = built->map.UnWrapAndApplyData(
      data, [&problems = built->problems](const std::string& where, const std::string& message) {
        problems.push_back({where, message});
      },
      built->error);
  return built;
}

TEST(TileMap, BeforeDataTheQueriesAnswerZeroAndTheDefaultSize) {
  const TileMapGenerator map;
  EXPECT_EQ(map.GetTerrainHeightAtPoint(3.0f, 4.0f), 0.0f);
  EXPECT_EQ(map.GetTerrainTypeAtPoint(3.0f, 4.0f), 0);
  // The size counts steps between points, not points: 31 is what a map of 32 x 32 points answers,
  // and the centre is half of that.
  EXPECT_EQ(map.GetMapSize(), VORN::Platform::Vector2(31.0f, 31.0f));
  EXPECT_EQ(map.GetMapCenter(), VORN::Platform::Vector2(15.5f, 15.5f));
}

// The height of each point encodes its column and row, so a wrong rounding or swapped axes shows
// up as a wrong number: (2.5, 3.5) rounds to point (2, 4) and must answer 205.
TEST(TileMap, PointQueriesTakeTheNearestPointHalvesToEvenAndZeroOutside) {
  const TD::TileMapDataContainer data = NumberedMap(32, 32);
  const auto built = Build(&data);
  ASSERT_TRUE(built->ok) << built->error;
  EXPECT_TRUE(built->problems.empty());
  const TileMapGenerator& map = built->map;
  EXPECT_EQ(map.GetMapSize(), VORN::Platform::Vector2(31.0f, 31.0f));
  EXPECT_EQ(map.GetMapCenter(), VORN::Platform::Vector2(15.5f, 15.5f));

  constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y;
    int col, row;  // -1: outside, answers 0
  };
  // Halves go to the even neighbour: 30.5 gives 30 and is inside, 31.5 gives 32 and is outside,
  // -0.5 gives 0 and is inside. The last rows need the range check to come before any conversion
  // to an integer: NaN, infinities and 1e30 have no int value, and 4294967296 is 2^32, which would
  // wrap to column 0 in 32 bits.
  const Case cases[] = {
      {31.4f, 0.0f, 31, 0}, {31.5f, 0.0f, -1, 0}, {30.5f, 0.0f, 30, 0}, {-0.5f, 0.0f, 0, 0}, {-0.51f, 0.0f, -1, 0},
      {2.5f, 3.5f, 2, 4},   {1.5f, 0.49f, 2, 0},  {0.0f, 31.4f, 0, 31}, {0.0f, 31.5f, -1, 0}, {0.0f, -0.51f, -1, 0},
      {-0.0f, -0.0f, 0, 0}, {nan, 0.0f, -1, 0},   {0.0f, nan, -1, 0},   {inf, 0.0f, -1, 0},   {-inf, 0.0f, -1, 0},
      {1e30f, 0.0f, -1, 0}, {-1e30f, 3.0f, -1, 0}, {4294967296.0f, 0.0f, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    const float expected = c.col < 0 ? 0.0f : static_cast<float>(c.col * 100 + c.row + 1);
    EXPECT_EQ(map.GetTerrainHeightAtPoint(c.x, c.y), expected);
  }
}

TEST(TileMap, TerrainTypeIsTheHighestLayerPaintedExactlyOne) {
  struct Case {
    std::vector<std::int32_t> values;
    std::int32_t type;
  };
  // The answer is the layer's index plus one, with 0 for no paint. Only the value 1 counts, so 2
  // and -1 are passed over: {0, 0, 1, -1} gives 3, from layer 2. A fifth entry is no layer, so a 1
  // there gives 0.
  const Case cases[] = {{{1, 1, 0, 0}, 2}, {{0, 0, 0, 2}, 0}, {{1, 0, 0, 1}, 4}, {{0, 0, 0, 0}, 0},
                        {{1, 0, 0, 0}, 1}, {{0, 0, 1, -1}, 3}, {{0, 0, 0, 0, 1}, 0}};
  for (const Case& c : cases) {
    TD::TileMapDataContainer data = NumberedMap(4, 4);
    // Entry 2 + 1 * 4 is point (1, 2). The queries below also check that its neighbour (1, 1)
    // stays unpainted and that a column of -1 answers 0.
    data.CtrlPtsData[static_cast<std::size_t>(2 + 1 * 4)].TextureValue = c.values;
    const auto built = Build(&data);
    ASSERT_TRUE(built->ok);
    EXPECT_EQ(built->map.GetTerrainTypeAtPoint(1.0f, 2.0f), c.type) << testing::PrintToString(c.values);
    EXPECT_EQ(built->map.GetTerrainTypeAtPoint(1.0f, 1.0f), 0);
    EXPECT_EQ(built->map.GetTerrainTypeAtPoint(-1.0f, 2.0f), 0);
  }
}

TEST(TileMap, QueriesIgnoreTheYScaleAndTheTileSize) {
  TD::TileMapDataContainer data = NumberedMap(8, 8);
  data.MapYScale = 2.0f;
  data.TileSize = 2.0f;
  // Entry 3 + 2 * 8 is point (2, 3), the one queried below.
  data.CtrlPtsData[static_cast<std::size_t>(3 + 2 * 8)].Position.Y = 1.0f;
  const auto built = Build(&data);
  ASSERT_TRUE(built->ok);
  EXPECT_EQ(built->map.mapYScale, 2.0f);
  // The drawn ground lies at 2 and at world x = 4, but the query reads the stored height by grid step.
  EXPECT_EQ(built->map.GetTerrainHeightAtPoint(2.0f, 3.0f), 1.0f);
  // Eight points make seven steps, and the tile size of 2 does not turn this into 14.
  EXPECT_EQ(built->map.GetMapSize(), VORN::Platform::Vector2(7.0f, 7.0f));
}

TEST(TileMap, WithoutDataTheMapIsFlatWithABorderRingOneStepDown) {
  const auto built = Build(nullptr);
  ASSERT_TRUE(built->ok);
  const TileMapGenerator& map = built->map;
  EXPECT_EQ(map.ctrlPts.size(), 32u * 32u);
  EXPECT_EQ(map.tiles.size(), 31u * 31u);
  EXPECT_EQ(map.subdivLevel, 3);
  // The ring is exactly one point wide: columns and rows 0 and 31 lie at -1, while (1, 30), one
  // step in from two sides, is already at 0.
  EXPECT_EQ(map.GetTerrainHeightAtPoint(0.0f, 5.0f), -1.0f);
  EXPECT_EQ(map.GetTerrainHeightAtPoint(31.0f, 31.0f), -1.0f);
  EXPECT_EQ(map.GetTerrainHeightAtPoint(1.0f, 30.0f), 0.0f);
  const auto& inner = map.ctrlPts[static_cast<std::size_t>(map.ControlPointIndex(4, 5))];
  EXPECT_FALSE(inner.isBorder);
  EXPECT_EQ(inner.tileSetId, 1);
  EXPECT_EQ(inner.position, VORN::Platform::Vector3(4.0f, 0.0f, 5.0f));
  EXPECT_EQ(inner.vertexData.position, inner.position);
  EXPECT_EQ(inner.vertexData.normal, VORN::Platform::Vector3(0.0f, 1.0f, 0.0f));
  // Tile (0, 3) has two corners in column 0, on the ring, which makes it a border tile; the
  // corners of tile (3, 3) are all inner points.
  EXPECT_EQ(map.tiles[static_cast<std::size_t>(map.TileIndex(0, 3))].type, TileType::Border);
  EXPECT_EQ(map.tiles[static_cast<std::size_t>(map.TileIndex(3, 3))].type, TileType::General);
}

TEST(TileMap, TilesTakeTheirTypeSetAndClampFromTheirCorners) {
  TD::TileMapDataContainer data = NumberedMap(3, 3);
  // Gives access to a point by column and row; the factor 3 is the height of this map and has to
  // change with it.
  auto point = [&data](int col, int row) -> TD::CtrlPtData& { return data.CtrlPtsData[static_cast<std::size_t>(row + col * 3)]; };
  // Tile (0, 0): one border corner and one ramp corner, sets 0, 0, 5, -2.
  point(1, 0).IsBorder = true;
  point(0, 1).IsRamp = true;
  point(1, 1).TileSetId = 5;
  point(0, 0).TileSetId = -2;
  // Tile (1, 1): a ramp and a clamped corner. Tile (1, 0) shares (1, 0) and (1, 1).
  point(2, 2).IsRamp = true;
  point(2, 1).IsClamped = true;
  // Tile indices also run column by column, but with one row fewer than the points: row + col * 2
  // here, so 2 is tile (1, 0) and 1 is tile (0, 1).
  data.ClampTileId = {2};
  data.SpecialTileVariations = {{1, 7}};
  const auto built = Build(&data);
  ASSERT_TRUE(built->ok);
  const auto& tiles = built->map.tiles;
  ASSERT_EQ(tiles.size(), 4u);
  const auto& tile00 = tiles[static_cast<std::size_t>(built->map.TileIndex(0, 0))];
  // Border outranks ramp when a tile has a corner of each kind, and the set is the largest among
  // the corners: 5 out of -2, 0, 5 and 0.
  EXPECT_EQ(tile00.type, TileType::Border);
  EXPECT_EQ(tile00.tileSetId, 5);
  EXPECT_FALSE(tile00.Clamp);
  const auto& tile11 = tiles[static_cast<std::size_t>(built->map.TileIndex(1, 1))];
  EXPECT_EQ(tile11.type, TileType::Ramp);
  // A single clamped corner, (2, 1), is enough to clamp the tile, and it leaves the ramp type as
  // it is.
  EXPECT_TRUE(tile11.Clamp);
  EXPECT_EQ(tile11.tileSetId, 5);
  EXPECT_EQ(tiles[1].MeshPatchVariation, 7) << "tile index 1 is tile (0, 1)";
  EXPECT_TRUE(tiles[2].Clamp) << "tile index 2 is tile (1, 0), clamped by its id";
  // The position is the middle of the tile on the ground plane. Its y stays 0 although the corners
  // of this tile have heights from 2 to 103.
  EXPECT_EQ(tiles[1].position, VORN::Platform::Vector3(0.5f, 0.0f, 1.5f));
}

TEST(TileMap, TextureControlPointsLinkTheTilesAroundThem) {
  const TD::TileMapDataContainer data = NumberedMap(3, 4);
  const auto built = Build(&data);
  ASSERT_TRUE(built->ok);
  const TileMapGenerator& map = built->map;
  struct Case {
    int col, row;
    int ne, nw, se, sw;  // tile indices, -1 none
  };
  // Tiles: (col, row) at row + col * 3.
  const Case cases[] = {{0, 0, 0, -1, -1, -1}, {2, 3, -1, -1, -1, 5}, {1, 1, 4, 1, 3, 0}, {2, 0, -1, 3, -1, -1},
                        {0, 3, -1, -1, 2, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "point (" << c.col << ", " << c.row << ")");
    const auto& paint = map.texCtrlPts[static_cast<std::size_t>(map.ControlPointIndex(c.col, c.row))];
    EXPECT_EQ(paint.tile_ne, c.ne);
    EXPECT_EQ(paint.tile_nw, c.nw);
    EXPECT_EQ(paint.tile_se, c.se);
    EXPECT_EQ(paint.tile_sw, c.sw);
    // The flag has to agree with the index, and 0 is a real tile: point (0, 0) links tile 0 to its
    // north-east.
    EXPECT_EQ(paint.has_tile_ne, c.ne >= 0);
    EXPECT_EQ(paint.has_tile_nw, c.nw >= 0);
    EXPECT_EQ(paint.has_tile_se, c.se >= 0);
    EXPECT_EQ(paint.has_tile_sw, c.sw >= 0);
  }
}

TEST(TileMap, TileEdgesJoinTheTilesCorners) {
  const TD::TileMapDataContainer data = NumberedMap(4, 3);
  const auto built = Build(&data);
  ASSERT_TRUE(built->ok);
  const TileMapGenerator& map = built->map;
  // Horizontal edges number (width - 1) * height, here 3 * 3, and vertical ones width * (height -
  // 1), here 4 * 2.
  EXPECT_EQ(map.hEdges.size(), 3u * 3u);
  EXPECT_EQ(map.vEdges.size(), 4u * 2u);
  for (int col = 0; col + 1 < 4; ++col) {
    for (int row = 0; row + 1 < 3; ++row) {
      for (int edge = 0; edge < 4; ++edge) {
        // Edges 0 and 2 of a tile are horizontal and 1 and 3 vertical, each list having its own
        // numbering. Using at() turns an index past the end into a test failure instead of a stray
        // read.
        const auto& list = edge % 2 == 0 ? map.hEdges : map.vEdges;
        const auto& e = list.at(static_cast<std::size_t>(map.TileEdgeIndex(col, row, edge)));
        const int a = map.CornerIndex(col, row, edge), b = map.CornerIndex(col, row, (edge + 1) % 4);
        // Edge n runs from corner n to corner (n + 1) % 4, so edge 3 closes the loop back to
        // corner 0. Neighbouring tiles share an edge and walk it in opposite directions, so the
        // ends are compared as a sorted pair.
        EXPECT_EQ(std::minmax(e.startPoint, e.endPoint), std::minmax(a, b)) << col << "," << row << " edge " << edge;
      }
    }
  }
}

TEST(TileMap, BadIndicesAndCountsAreReportedAndSkipped) {
  TD::TileMapDataContainer data = NumberedMap(4, 4);
  data.CtrlPtsData.pop_back();                                 // point (3, 3) missing
  data.CtrlPtsData[5].TextureValue = {1, 1};                   // too short
  data.CtrlPtsData[6].TextureVariation.clear();                // none at all
  data.CtrlPtsData[7].TextureValue = {0, 0, 0, 1, 1, 1};       // longer: the first four count
  data.ClampTileId = {-1, 9, 8, 2147483647};                   // 9 tiles: only 8 is on the map
  data.SpecialTileVariations = {{9, 3}, {-5, 1}, {0, 4}};
  const auto built = Build(&data);
  ASSERT_TRUE(built->ok);
  const TileMapGenerator& map = built->map;
  std::vector<std::string> places;
  for (const Problem& p : built->problems) places.push_back(p.where);
  // The comparison covers the order of the reports too: the point count first, then the clamp ids,
  // the tile variations and last the texture lists of the points. The longer list of entry 7 is
  // accepted without a report.
  EXPECT_EQ(places, (std::vector<std::string>{"CtrlPtsData", "ClampTileId[0]", "ClampTileId[1]", "ClampTileId[3]",
                                              "SpecialTileVariations[0].Item1", "SpecialTileVariations[1].Item1",
                                              "CtrlPtsData[5].TextureValue", "CtrlPtsData[6].TextureVariation"}));
  // Point (3, 3) lies on the outer ring, so without data it gets the ring's height of -1.
  EXPECT_EQ(map.GetTerrainHeightAtPoint(3.0f, 3.0f), -1.0f) << "a missing point is built as without data";
  EXPECT_EQ(map.GetTerrainHeightAtPoint(3.0f, 2.0f), 303.0f);
  EXPECT_EQ(map.GetTerrainTypeAtPoint(1.0f, 1.0f), 2) << "the entries present are kept";
  EXPECT_EQ(map.GetTerrainTypeAtPoint(1.0f, 3.0f), 4);
  EXPECT_TRUE(map.tiles[8].Clamp);
  EXPECT_EQ(map.tiles[0].MeshPatchVariation, 4);

  // More points than the map has: the extra ones are ignored.
  data = NumberedMap(2, 2);
  // Five points more than the 2 x 2 map holds, which give one report for the whole list, not one
  // for each extra point.
  data.CtrlPtsData.resize(9);
  const auto extra = Build(&data);
  ASSERT_TRUE(extra->ok);
  ASSERT_EQ(extra->problems.size(), 1u);
  EXPECT_EQ(extra->problems[0].where, "CtrlPtsData");
  EXPECT_EQ(extra->map.GetTerrainHeightAtPoint(1.0f, 1.0f), 102.0f);
}

TEST(TileMap, SizesThatCannotBeBuiltAreRefusedBeforeAllocating) {
  // Several of these pass a careless check of the product: 65536 * 65536 and -65536 * -65536 are
  // 2^32, which wraps to 0 in 32 bits, and 2147483647 * 2 wraps to -2. So the sides need checking
  // as well, in arithmetic wide enough for the product. 513 x 512 is one column above the largest
  // map that builds.
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{-1, 10},       {10, -1},        {-3, 5},
                                                         {65536, 65536}, {2147483647, 2}, {513, 512},
                                                         {-65536, -65536}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    TD::TileMapDataContainer data;
    data.MapWidth = width;
    data.MapHeight = height;
    data.TileSize = 1.0f;
    const auto built = Build(&data);
    EXPECT_FALSE(built->ok);
    EXPECT_NE(built->error.find("cannot be built"), std::string::npos);
    // A refusal leaves the map as it was before data: no points, not initialised, and queries that
    // answer 0.
    EXPECT_TRUE(built->map.ctrlPts.empty());
    EXPECT_FALSE(built->map.isInited);
    EXPECT_EQ(built->map.GetTerrainHeightAtPoint(0.0f, 0.0f), 0.0f);
  }
  // The largest allowed, and the thinnest maps, build; a side of 0 is an empty map.
  struct Size {
    std::int32_t width, height;
    std::size_t points, tiles, hEdges, vEdges;
    float atOrigin;
  };
  // No points are supplied, so the origin, which is on the ring, answers -1 wherever it exists,
  // and 0 when a side is 0 and there is no point. With a side of 0, the edge count (width - 1) *
  // height or width * (height - 1) can turn negative, as in 9 * -1 for the 9 x 0 map, and has to
  // come out as 0.
  const Size built[] = {{512, 512, 512u * 512u, 511u * 511u, 512u * 511u, 512u * 511u, -1.0f},
                        {1, 1, 1, 0, 0, 0, -1.0f},
                        {1, 7, 7, 0, 0, 6, -1.0f},
                        {0, 0, 0, 0, 0, 0, 0.0f},
                        {0, 9, 0, 0, 0, 0, 0.0f},
                        {9, 0, 0, 0, 0, 0, 0.0f}};
  for (const Size& size : built) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    TD::TileMapDataContainer data;
    data.MapWidth = size.width;
    data.MapHeight = size.height;
    data.TileSize = 1.0f;
    const auto map = Build(&data);
    ASSERT_TRUE(map->ok) << map->error;
    EXPECT_EQ(map->map.ctrlPts.size(), size.points);
    EXPECT_EQ(map->map.texCtrlPts.size(), size.points);
    EXPECT_EQ(map->map.tiles.size(), size.tiles);
    EXPECT_EQ(map->map.hEdges.size(), size.hEdges);
    EXPECT_EQ(map->map.vEdges.size(), size.vEdges);
    EXPECT_EQ(map->map.GetTerrainHeightAtPoint(0.0f, 0.0f), size.atOrigin);
    EXPECT_EQ(map->map.GetTerrainTypeAtPoint(0.0f, 0.0f), 0);
  }
}

// Rotation(n) puts entry (i + n) % 4 in place i, for the first four values and the next four
// alike, and leaves the last two arguments alone. A count outside 0 to 3 gives a default key
// instead of wrapping, so 4 is not the same as 0.
TEST(TileInfo, RotationShiftsCornersAndEdgesAndCheckRotationFindsIt) {
  const TileInfo key(1.0f, 2.0f, 3.0f, 4.0f, 10, 11, 12, 13, 7, true);
  const TileInfo once = key.Rotation(1);
  EXPECT_EQ(once, TileInfo(2.0f, 3.0f, 4.0f, 1.0f, 11, 12, 13, 10, 7, true));
  EXPECT_EQ(key.Rotation(3), TileInfo(4.0f, 1.0f, 2.0f, 3.0f, 13, 10, 11, 12, 7, true));
  EXPECT_EQ(key.Rotation(0), key);
  EXPECT_EQ(key.Rotation(4), TileInfo());
  EXPECT_EQ(key.Rotation(-1), TileInfo());
  EXPECT_EQ(key.CheckRotation(once), 1);
  EXPECT_EQ(key.CheckRotation(key.Rotation(2)), 2);
  // The four corners and edges match after one step, but the last flag differs, and no turn can
  // make up for that.
  EXPECT_EQ(key.CheckRotation(TileInfo(2.0f, 3.0f, 4.0f, 1.0f, 11, 12, 13, 10, 7, false)), -1);
  // A symmetric key matches itself first.
  EXPECT_EQ(TileInfo(1.0f, 1.0f, 0.0f, 0.0f).CheckRotation(TileInfo(1.0f, 1.0f, 0.0f, 0.0f)), 0);
  EXPECT_EQ(TileInfo(1.0f, 1.0f, 0.0f, 0.0f).CheckRotation(TileInfo(0.0f, 0.0f, 1.0f, 1.0f)), 2);
}

TEST(TileInfo, EqualKeysHashAlikeAndServeAsACacheKey) {
  // 0.0 and -0.0 compare equal but have different bits, so a hash over the raw bits would break
  // the rule of unordered_map that equal keys hash alike, and the cache would hold the same tile
  // twice.
  const TileInfo zero(0.0f, 0.0f, 1.0f, 0.0f), negativeZero(-0.0f, 0.0f, 1.0f, -0.0f);
  EXPECT_EQ(zero, negativeZero);
  EXPECT_EQ(zero.Hash(), negativeZero.Hash());
  EXPECT_NE(zero, TileInfo(0.0f, 0.0f, 1.0f, 0.0f, 0, 0, 0, 0, 0, true));
  std::unordered_map<TileInfo, int, VORN::TileSystem::TileInfoHash> cache;
  cache[zero] = 1;
  cache[negativeZero] = 2;
  cache[TileInfo(0.0f, 0.0f, 1.0f, 0.0f, 0, 0, 0, 0, 1, false)] = 3;
  // The second write replaced the first under the same key; only the entry with a different ninth
  // argument was added.
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.at(zero), 2);
}

TEST(TileInfo, EdgeHashShiftsTheLargerEndByTheSmaller) {
  // The shift is the smaller end plus 16, taken modulo 32: 3 + 16 = 19, 16 + 16 = 32 becomes 0,
  // and -16 + 16 is 0. Wrapping it matters because C++ leaves a shift of a 32-bit value by 32
  // undefined. Both orders of the ends give the same hash.
  EXPECT_EQ((Edge{3, 5}.Hash()), 5u << 19);
  EXPECT_EQ((Edge{5, 3}.Hash()), 5u << 19);
  EXPECT_EQ((Edge{16, 17}.Hash()), 17u) << "a shift of 32 counts as 0";
  EXPECT_EQ((Edge{-16, 1}.Hash()), 1u);
}

}  // namespace

// Every placement and texture coordinate scales by the tile's edge: a map of control points
// whose edge is no positive number (0 when the member is left out) is refused; one without
// points places nothing and loads. A control point whose position is not
// finite (1e39 in the text reads as infinite) is reported and built as one without data.
TEST(TileMap, ATileSizeOfNothingIsRefusedAndNonFinitePositionsAreReported) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // NaN fails every ordered comparison, so a check for values of 0 or less alone would let it
  // through. 1e30 is positive and finite and is refused by the upper limit that the message names.
  for (const float tileSize : {0.0f, -1.0f, inf, nan, 1e30f}) {
    TD::TileMapDataContainer data = NumberedMap(3, 3);
    data.TileSize = tileSize;
    const auto built = Build(&data);
    EXPECT_FALSE(built->ok) << tileSize;
    EXPECT_NE(built->error.find("TileMapData.TileSize"), std::string::npos) << built->error;
    EXPECT_NE(built->error.find("(MaxTileSize)"), std::string::npos) << built->error;
    EXPECT_FALSE(built->map.isInited) << tileSize;
  }
  {
    TD::TileMapDataContainer empty;  // no control points: nothing is placed by the tile's edge
    EXPECT_TRUE(Build(&empty)->ok);
  }
  TD::TileMapDataContainer data = NumberedMap(3, 3);
  data.CtrlPtsData[4].Position.Y = inf;   // (1, 1)
  data.CtrlPtsData[5].Position.X = nan;   // (1, 2)
  data.MapYScale = inf;
  const auto built = Build(&data);
  ASSERT_TRUE(built->ok) << built->error;
  ASSERT_EQ(built->problems.size(), 3u);
  EXPECT_EQ(built->problems[0].where, "CtrlPtsData[4].Position");
  EXPECT_EQ(built->problems[1].where, "CtrlPtsData[5].Position");
  EXPECT_EQ(built->problems[2].where, "MapYScale");
  // A scale that is not finite falls back to 1, and the build still succeeds.
  EXPECT_EQ(built->map.mapYScale, 1.0f);
  for (const auto& point : built->map.ctrlPts) {
    EXPECT_TRUE(std::isfinite(point.height));
    EXPECT_TRUE(std::isfinite(point.position.x) && std::isfinite(point.position.y) && std::isfinite(point.position.z));
  }
  // Point (1, 1) is the one inner point of a 3 x 3 map, so its replacement height is 0 and not the
  // -1 of the ring. Point (2, 2) is on the ring but has valid data, and keeps 203.
  EXPECT_EQ(built->map.GetTerrainHeightAtPoint(1.0f, 1.0f), 0.0f) << "built as an inner point without data";
  EXPECT_EQ(built->map.GetTerrainHeightAtPoint(2.0f, 2.0f), 203.0f) << "the others keep their data";
}
