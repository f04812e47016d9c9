// The tile-map edits: heights, border and ramp points, paint, tile choices, each written back
// with WrapData and read back equal through the strict reader and the tile map.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Terrain/Editing/TileMapEditing.h"
#include "Terrain/MeshBuilding/TileMapMeshes.h"
#include "tests/Terrain/Editing/EditingTesting.h"

namespace TD = VORN::ZQ::TerrainData;
namespace Edit = VORN::TerrainEditor;
using VORN::TileSystem::TileMapGenerator;
using VORN::TileSystem::TileType;

namespace {

// A blank 6 x 6 map (border ring at -1, inside at 0) with its editor; the hooks record what
// they are asked to rebuild.
struct Fixture {
  TileMapGenerator map;
  // Holds a reference to the map above, so `map` must stay declared first: members are constructed
  // in declaration order.
  Edit::TileMapEditing editing{map};
  // Calls are appended in order, so `back()` is the latest rebuild. The hook's bool argument is
  // not recorded.
  std::vector<std::tuple<int, int, int>> rebuilt;  // (col, row, spline id)
  std::vector<int> recoloured;

  // The hooks capture `this`, so a fixture has to stay where it was built; a copied or moved one
  // would still record into the old object.
  Fixture() {
    std::string error;
    EXPECT_TRUE(editing.Init(6, 6, 1.0f, error)) << error;
    // Tile set ids up to and including 3 are accepted with this count; the heights case below
    // paints 3 and keeps it, while 7 turns into 0.
    editing.tileSetCount = 3;
    editing.RegenerateAround = [this](int col, int row, int spline, bool) { rebuilt.emplace_back(col, row, spline); };
    editing.Recolour = [this](int tile) { recoloured.push_back(tile); };
  }
  // Goes through the map's own index function, so callers need not know how points are laid out.
  // The cast only changes signedness, and there is no range check: pass points that exist.
  const VORN::TileSystem::ControlPoint& Point(int col, int row) const {
    return map.ctrlPts[static_cast<std::size_t>(map.ControlPointIndex(col, row))];
  }
  const VORN::TileSystem::TextureControlPoint& Paint(int col, int row) const {
    return map.texCtrlPts[static_cast<std::size_t>(map.ControlPointIndex(col, row))];
  }
  // WrapData, through the text and the strict reader, into a second tile map.
  TileMapGenerator ReadBack() const {
    // The trip is WrapData, text, strict reader, second map. Going through text means that a value
    // lost or rounded in writing shows up as a difference in ExpectSameMap.
    TD::TerrainDataContainer root;
    root.TileMapData = editing.WrapData();
    const TD::TerrainDataContainer back = Edit::Testing::ReadBack(root);
    TileMapGenerator again;
    std::string error;
    std::vector<std::string> problems;
    // Both the return value and the reported problems are checked, because a load can succeed and
    // still report something.
    EXPECT_TRUE(again.UnWrapAndApplyData(&*back.TileMapData,
                                         [&](const std::string& w, const std::string& m) { problems.push_back(w + ": " + m); },
                                         error))
        << error;
    // The streamed message is evaluated only when the expectation fails, so `front()` is not
    // called on an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    return again;
  }
};

// The state that WrapData writes, point by point, compared between two maps.
void ExpectSameMap(const TileMapGenerator& a, const TileMapGenerator& b) {
  // The size check is fatal because the loop indexes both maps with the same i. A fatal assertion
  // leaves only this function, and the calling test goes on.
  ASSERT_EQ(a.ctrlPts.size(), b.ctrlPts.size());
  for (std::size_t i = 0; i < a.ctrlPts.size(); ++i) {
    EXPECT_EQ(a.ctrlPts[i].height, b.ctrlPts[i].height) << i;
    EXPECT_EQ(a.ctrlPts[i].position, b.ctrlPts[i].position) << i;
    EXPECT_EQ(a.ctrlPts[i].isBorder, b.ctrlPts[i].isBorder) << i;
    EXPECT_EQ(a.ctrlPts[i].isRamp, b.ctrlPts[i].isRamp) << i;
    EXPECT_EQ(a.ctrlPts[i].tileSetId, b.ctrlPts[i].tileSetId) << i;
    // Not a comparison: the map that was read back must have no clamped point, whatever the first
    // map holds.
    EXPECT_FALSE(b.ctrlPts[i].isClamped) << i;
    EXPECT_EQ(a.texCtrlPts[i].textureValue, b.texCtrlPts[i].textureValue) << i;
    EXPECT_EQ(a.texCtrlPts[i].textureVariation, b.texCtrlPts[i].textureVariation) << i;
  }
  ASSERT_EQ(a.tiles.size(), b.tiles.size());
  for (std::size_t i = 0; i < a.tiles.size(); ++i) {
    EXPECT_EQ(a.tiles[i].Clamp, b.tiles[i].Clamp) << i;
    EXPECT_EQ(a.tiles[i].MeshPatchVariation, b.tiles[i].MeshPatchVariation) << i;
    EXPECT_EQ(a.tiles[i].type, b.tiles[i].type) << i;
  }
}

TEST(TileMapEditing, BlankMapHasABorderRingAndNoPaint) {
  Fixture f;
  // 6 x 6 points enclose 5 x 5 tiles, hence 36 and 25.
  EXPECT_EQ(f.map.ctrlPts.size(), 36u);
  EXPECT_EQ(f.map.tiles.size(), 25u);
  EXPECT_TRUE(f.Point(0, 3).isBorder);
  EXPECT_EQ(f.Point(5, 5).height, -1.0f);
  EXPECT_FALSE(f.Point(1, 1).isBorder);
  EXPECT_EQ(f.Point(1, 1).height, 0.0f);
  EXPECT_EQ(f.Point(1, 1).tileSetId, 0);
  // Tile (0, 0) has corners on the ring and is a Border tile. The corners of tile (2, 2) are the
  // points 2 to 3 in both directions, all inside, so it is General.
  EXPECT_EQ(f.map.tiles[static_cast<std::size_t>(f.map.TileIndex(0, 0))].type, TileType::Border);
  EXPECT_EQ(f.map.tiles[static_cast<std::size_t>(f.map.TileIndex(2, 2))].type, TileType::General);
  std::string error;
  // 2^20 x 2^20 would be 2^40 points. The refusal has to come before the existing map is touched,
  // which the size check below confirms.
  EXPECT_FALSE(f.editing.Init(1 << 20, 1 << 20, 1.0f, error));
  EXPECT_NE(error.find("cannot be built"), std::string::npos);
  EXPECT_EQ(f.map.ctrlPts.size(), 36u);  // unchanged
}

// One edit per row, on a fresh blank map: what it does, then the map written and read back.
struct EditCase {
  // Shown through SCOPED_TRACE when an expectation in this row fails.
  const char* name;
  std::function<void(Fixture&)> edit;
  // Takes the fixture as const, so a check can only look at the result and the read-back compares
  // exactly what the edit left.
  std::function<void(const Fixture&)> check;
};

TEST(TileMapEditing, EditsChangeThePointsAndReadBackEqual) {
  const EditCase cases[] = {
      {"ramp between heights 1 and 2 gives 1.5 on the ramp curve",
       [](Fixture& f) {
         // ModifyCpHeight sets the height rather than adding to it. Around (2, 2) this leaves 1 at
         // the left and lower neighbours and 2 at the other two, so the ramp lands at (1 + 2) / 2
         // = 1.5.
         f.editing.ModifyCpHeight(1, 2, 1.0f, -1);
         f.editing.ModifyCpHeight(2, 1, 1.0f, -1);
         f.editing.ModifyCpHeight(2, 2, 2.0f, -1);
         f.editing.ModifyCpHeight(3, 2, 2.0f, -1);
         f.editing.ModifyCpHeight(2, 3, 2.0f, -1);
         // Drops the rebuilds caused by the height edits, so that what is recorded afterwards
         // comes from the ramp call alone.
         f.rebuilt.clear();
         EXPECT_TRUE(f.editing.ChangeCpAsRamp(2, 2, true));
       },
       [](const Fixture& f) {
         EXPECT_EQ(f.Point(2, 2).height, 1.5f);
         EXPECT_TRUE(f.Point(2, 2).isRamp);
         // The four edges meeting at the point take the ramp curve; the mesh follows with it.
         const int h = f.map.mapHeight;
         // Horizontal edges are indexed row + col * h, vertical ones row + col * (h - 1), since a
         // column has one vertical edge fewer than points. With h = 6 the edges left and right of
         // (2, 2) are 8 and 14, those below and above it 11 and 12.
         for (const auto& edge : {f.map.hEdges[2 + 1 * h], f.map.hEdges[2 + 2 * h], f.map.vEdges[1 + 2 * (h - 1)],
                                  f.map.vEdges[2 + 2 * (h - 1)]})
           EXPECT_EQ(edge.splineID, f.map.rampSplineID);
         // Fatal, because `back()` on an empty vector is undefined.
         ASSERT_FALSE(f.rebuilt.empty());
         EXPECT_EQ(f.rebuilt.back(), std::make_tuple(2, 2, f.map.rampSplineID));
         // Point (2, 2) is the far corner of tile (1, 1), so a ramp point changes the type of
         // tiles that start at a lower column and row too.
         EXPECT_EQ(f.map.tiles[static_cast<std::size_t>(f.map.TileIndex(1, 1))].type, TileType::Ramp);
         // The slope rises towards +x and +z: the normal leans back against both.
         const auto& normal = f.Point(2, 2).vertexData.normal;
         EXPECT_LT(normal.x, 0.0f);
         EXPECT_LT(normal.z, 0.0f);
         EXPECT_GT(normal.y, 0.0f);
         EXPECT_NEAR(std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z), 1.0f, 1e-6f);
       }},
      {"ramp taken back lands on the lower whole height",
       [](Fixture& f) {
         f.editing.ModifyCpHeight(2, 2, 1.0f, -1);
         f.editing.ModifyCpHeight(3, 2, 1.0f, -1);
         // The neighbours are now 0 and 1, which gives 0.5. A fatal assertion here ends only this
         // lambda; the check and the read-back still run.
         ASSERT_TRUE(f.editing.ChangeCpAsRamp(2, 2, true));
         ASSERT_EQ(f.Point(2, 2).height, 0.5f);
         EXPECT_TRUE(f.editing.ChangeCpAsRamp(2, 2, false));
       },
       [](const Fixture& f) {
         // The point had height 1 before it became a ramp. Taking the ramp back does not restore
         // that: 0.5 goes down to 0.
         EXPECT_EQ(f.Point(2, 2).height, 0.0f);
         EXPECT_FALSE(f.Point(2, 2).isRamp);
         // The edge from (2, 2) to (3, 2) gives up the ramp curve again, and the normal returns to
         // straight up.
         EXPECT_EQ(f.map.hEdges[2 + 2 * f.map.mapHeight].splineID, f.map.outerSplineID);
         EXPECT_EQ(f.Point(2, 2).vertexData.normal, (VORN::Platform::Vector3{0.0f, 1.0f, 0.0f}));
       }},
      {"ramp on level ground, across more than 1, on the ring, or asked twice changes nothing",
       [](Fixture& f) {
         EXPECT_FALSE(f.editing.ChangeCpAsRamp(2, 2, true));  // all level
         // Point (3, 3) is a direct neighbour of (3, 2), whose surroundings now span 0 to 2. That
         // is more than the one step a ramp may bridge.
         f.editing.ModifyCpHeight(3, 3, 2.0f, -1);
         EXPECT_FALSE(f.editing.ChangeCpAsRamp(3, 2, true));  // 0 and 2 around
         EXPECT_FALSE(f.editing.ChangeCpAsRamp(0, 2, true));  // outer ring
         EXPECT_FALSE(f.editing.ChangeCpAsRamp(2, 2, false)); // already not a ramp
         EXPECT_FALSE(f.editing.ChangeCpAsRamp(-1, 9, true)); // off the map
       },
       [](const Fixture& f) {
         // A refused call must leave both the height and the flag alone, not merely return false.
         EXPECT_EQ(f.Point(2, 2).height, 0.0f);
         EXPECT_FALSE(f.Point(2, 2).isRamp);
         EXPECT_EQ(f.Point(3, 2).height, 0.0f);
         EXPECT_FALSE(f.Point(3, 2).isRamp);
       }},
      {"border point lowers its raised neighbours and sinks to -1",
       [](Fixture& f) {
         // (3, 3) and (1, 1) touch (2, 2) only diagonally, so this shows that diagonal neighbours
         // are lowered as well.
         f.editing.ModifyCpHeight(3, 3, 2.0f, -1);
         f.editing.ModifyCpHeight(1, 1, 1.0f, -1);
         f.editing.ModifyCpHeight(2, 3, -0.5f, -1);
         // Raised neighbours drop to 0, the point itself to -1. The neighbour at -0.5 is already
         // below 0 and must not be pulled up.
         EXPECT_TRUE(f.editing.ChangeCpAsBorder(2, 2, true));
         EXPECT_FALSE(f.editing.ChangeCpAsBorder(2, 2, true));   // already a border point
         EXPECT_FALSE(f.editing.ChangeCpAsBorder(0, 0, false));  // outer ring
       },
       [](const Fixture& f) {
         EXPECT_TRUE(f.Point(2, 2).isBorder);
         EXPECT_EQ(f.Point(2, 2).height, -1.0f);
         EXPECT_EQ(f.Point(3, 3).height, 0.0f);
         EXPECT_EQ(f.Point(1, 1).height, 0.0f);
         EXPECT_EQ(f.Point(2, 3).height, -0.5f);  // below 0: kept
         EXPECT_TRUE(f.Point(0, 0).isBorder);
         // These are the four tiles with (2, 2) as a corner. Their corners run from 1 to 3 and so
         // stay off the ring, which leaves the new border point as the sole reason for their type.
         for (const auto& [col, row] : {std::pair{2, 2}, std::pair{1, 2}, std::pair{2, 1}, std::pair{1, 1}})
           EXPECT_EQ(f.map.tiles[static_cast<std::size_t>(f.map.TileIndex(col, row))].type, TileType::Border);
       }},
      {"heights: tile sets beyond the loaded ones become 0, -1 keeps, border points refuse",
       [](Fixture& f) {
         // An unknown tile set does not refuse the edit: the height is still applied and the id
         // becomes 0.
         EXPECT_TRUE(f.editing.ModifyCpHeight(1, 1, 1.0f, 7));
         EXPECT_TRUE(f.editing.ModifyCpHeight(2, 2, 1.0f, 3));
         // Changes the height alone; -1 leaves the id at the 3 set just before.
         EXPECT_TRUE(f.editing.ModifyCpHeight(2, 2, 2.0f, -1));
         // Height 2 and tile set 3 are already in place, and an edit without effect reports false.
         EXPECT_FALSE(f.editing.ModifyCpHeight(2, 2, 2.0f, 3));  // nothing changes
         EXPECT_FALSE(f.editing.ModifyCpHeight(0, 1, 5.0f, 1));  // border point
         f.editing.tileSetCount = -1;                            // no tile-set list
         // Id 2 would have been accepted with the count of 3, but without a list it becomes 0.
         EXPECT_TRUE(f.editing.ModifyCpHeight(3, 3, 1.0f, 2));
       },
       [](const Fixture& f) {
         EXPECT_EQ(f.Point(1, 1).tileSetId, 0);
         EXPECT_EQ(f.Point(2, 2).tileSetId, 3);
         EXPECT_EQ(f.Point(2, 2).height, 2.0f);
         // The height is stored twice, in `height` and in the position, and an edit has to keep
         // the two in step.
         EXPECT_EQ(f.Point(2, 2).position.y, 2.0f);
         EXPECT_EQ(f.Point(0, 1).height, -1.0f);
         EXPECT_EQ(f.Point(3, 3).tileSetId, 0);
       }},
      {"painting a layer clears the layers above it; painting 0 clears only that layer",
       [](Fixture& f) {
         // The arguments are column, row, value and layer. Layer 2 has to be painted before layer
         // 3, since painting 2 afterwards would clear 3 and leave nothing above to test with.
         f.editing.ChangeCpTexture(2, 2, 1, 2, false);
         f.editing.ChangeCpTexture(2, 2, 1, 3, false);
         f.editing.ChangeCpTexture(2, 2, 1, 0, false);
         f.editing.ChangeCpTexture(2, 2, 1, 1, false);  // clears 2 and 3
         f.editing.ChangeCpTexture(3, 3, 1, 2, false);
         f.editing.ChangeCpTexture(3, 3, 1, 3, false);
         // Value 0 erases. Layers 2 and 3 lie above layer 1 and would be lost if erasing cleared
         // upwards as painting does; they stay, giving {0, 0, 1, 1}.
         f.editing.ChangeCpTexture(3, 3, 0, 1, false);  // clears only 1
         // Layers run from 0 to 3, so 4 is refused.
         EXPECT_FALSE(f.editing.ChangeCpTexture(3, 3, 1, 4, false));
       },
       [](const Fixture& f) {
         EXPECT_EQ(f.Paint(2, 2).textureValue, (std::array<std::int32_t, 4>{1, 1, 0, 0}));
         EXPECT_EQ(f.Paint(3, 3).textureValue, (std::array<std::int32_t, 4>{0, 0, 1, 1}));
         EXPECT_EQ(f.map.GetTerrainTypeAtPoint(2.0f, 2.0f), 2);
         // The point's paint reached the four tiles around it.
         for (const auto& [col, row] : {std::pair{2, 2}, std::pair{1, 2}, std::pair{2, 1}, std::pair{1, 1}})
           EXPECT_NE(f.map.tiles[static_cast<std::size_t>(f.map.TileIndex(col, row))].textureMasks[0], 0);
       }},
      {"locked layers paint variation 0",
       [](Fixture& f) {
         // The lock has to be set before painting, because the variation is chosen when a point is
         // painted.
         f.map.LockTextureVariation[1] = true;
         // Four points rather than one: an unlocked layer draws from 0 to 6 and could give a
         // single 0 by chance.
         for (int col = 1; col <= 4; ++col) f.editing.ChangeCpTexture(col, 1, 1, 1, false);
       },
       [](const Fixture& f) {
         for (int col = 1; col <= 4; ++col) EXPECT_EQ(f.Paint(col, 1).textureVariation[1], 0);
       }},
      {"tile clamps and variations",
       [](Fixture& f) {
         EXPECT_TRUE(f.editing.ModifyTileClamp(1, 1));
         EXPECT_TRUE(f.editing.ModifyTileClamp(3, 2));
         // Clamping is a toggle, so the second call on (3, 2) undoes the first and the tile must
         // be missing from the written list.
         EXPECT_TRUE(f.editing.ModifyTileClamp(3, 2));  // toggled back
         EXPECT_TRUE(f.editing.ChangeTileVariation(2, 3, 2));
         EXPECT_FALSE(f.editing.ChangeTileVariation(5, 0, 1));  // tiles end at column 4
         EXPECT_FALSE(f.editing.ModifyTileClamp(0, -1));
       },
       [](const Fixture& f) {
         const TD::TileMapDataContainer data = f.editing.WrapData();
         // WrapData lists only the clamped tiles, by index, rather than a flag for each tile.
         // Variations likewise appear just for the changed tile, as a pair of tile index and
         // variation.
         EXPECT_EQ(data.ClampTileId, std::vector<std::int32_t>{f.map.TileIndex(1, 1)});
         ASSERT_EQ(data.SpecialTileVariations.size(), 1u);
         EXPECT_EQ(data.SpecialTileVariations[0].Item1, f.map.TileIndex(2, 3));
         EXPECT_EQ(data.SpecialTileVariations[0].Item2, 2);
         // WrapData leaves the drawing scale out.
         EXPECT_EQ(data.MapYScale, 0.0f);
       }},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row keeps the edits of one case out of the next.
    Fixture f;
    c.edit(f);
    c.check(f);
    // The read-back follows the check, so each case, including those whose edits are refused, also
    // proves that the resulting map survives writing and strict reading.
    const TileMapGenerator back = f.ReadBack();
    ExpectSameMap(f.map, back);
  }
}

TEST(TileMapEditing, UnlockedPaintVariationsRepeatForTheSameSeed) {
  std::vector<std::int32_t> first, second;
  // Each pass builds its own fixture and paints the same points in the same order. Equal results
  // therefore mean that the random sequence starts afresh with each editor and is not shared
  // between them.
  for (auto* out : {&first, &second}) {
    Fixture f;
    for (int col = 1; col <= 4; ++col)
      for (int row = 1; row <= 4; ++row) {
        f.editing.ChangeCpTexture(col, row, 1, 0, false);
        out->push_back(f.Paint(col, row).textureVariation[0]);
      }
  }
  EXPECT_EQ(first, second);
  for (const std::int32_t v : first) EXPECT_TRUE(v >= 0 && v <= 6) << v;
  // Without this, a constant variation would satisfy both checks above. At least one of the 16
  // values has to differ from the first.
  EXPECT_NE(std::count(first.begin(), first.end(), first.front()), static_cast<long>(first.size()));
}

TEST(TileMapEditing, ResetLayerVariationClearsItEverywhereAndRecolours) {
  Fixture f;
  for (int col = 1; col <= 4; ++col) f.editing.ChangeCpTexture(col, 2, 1, 2, false);
  // Painting recolours tiles too; clearing the list leaves only the calls made by the reset.
  f.recoloured.clear();
  EXPECT_TRUE(f.editing.ResetAllTileRotationLayer(2));
  for (const auto& paint : f.map.texCtrlPts) EXPECT_EQ(paint.textureVariation[2], 0);
  // Tiles carry variations of their own besides those of the points, and both have to be cleared.
  for (const auto& tile : f.map.tiles) EXPECT_EQ(tile.textureVariation[2], 0);
  // One recolour call for each of the 25 tiles, painted or not.
  EXPECT_EQ(f.recoloured.size(), f.map.tiles.size());
  EXPECT_FALSE(f.editing.ResetAllTileRotationLayer(4));
}

}  // namespace

namespace {

TEST(TileMapEditing, BottomLayerFallsAwayFromTheBorder) {
  // A 6 x 6 blank map: under the border ring 0, next to it -1, the four points inside -3.
  Fixture f;
  // A point n steps from the nearest border lies at 1 - 2n here: -1 at one step, -3 at two. Border
  // points themselves are at 0.
  f.editing.GenerateAllFIHights();
  ASSERT_EQ(f.editing.fi_ctrlPts.size(), f.map.ctrlPts.size());
  const auto bottom = [&f](int col, int row) {
    return f.editing.fi_ctrlPts[static_cast<std::size_t>(f.map.ControlPointIndex(col, row))];
  };
  EXPECT_EQ(bottom(0, 3).height, 0.0f);
  EXPECT_EQ(bottom(1, 1).height, -1.0f);
  EXPECT_EQ(bottom(4, 2).height, -1.0f);
  for (const auto& [col, row] : {std::pair{2, 2}, std::pair{3, 2}, std::pair{2, 3}, std::pair{3, 3}})
    EXPECT_EQ(bottom(col, row).height, -3.0f);
  // The bottom point keeps the x and z of its column and row and takes its height as y.
  EXPECT_EQ(bottom(3, 3).position, (VORN::Platform::Vector3{3.0f, -3.0f, 3.0f}));

  // One border point in a 12 x 12 map without a ring: every point is reached (none stays at 1),
  // on odd levels below the ring of -1 around it.
  TileMapGenerator open;
  TD::TileMapDataContainer data;
  data.MapWidth = data.MapHeight = 12;
  data.TileSize = 1.0f;
  // 12 x 12 points, stored column by column as row + col * 12.
  data.CtrlPtsData.resize(144);
  for (int col = 0; col < 12; ++col)
    for (int row = 0; row < 12; ++row) data.CtrlPtsData[static_cast<std::size_t>(row + col * 12)].Position = {float(col), 0, float(row)};
  // Index 65, the point at column 5 and row 5.
  data.CtrlPtsData[5 + 5 * 12].IsBorder = true;
  std::string error;
  ASSERT_TRUE(open.UnWrapAndApplyData(&data, {}, error)) << error;
  // Init is not called here: the editor works on a map that was loaded beforehand.
  Edit::TileMapEditing editing(open);
  editing.GenerateAllFIHights();
  for (int col = 0; col < 12; ++col)
    for (int row = 0; row < 12; ++row) {
      const float height = editing.fi_ctrlPts[static_cast<std::size_t>(open.ControlPointIndex(col, row))].height;
      if (col == 5 && row == 5) {
        EXPECT_EQ(height, 0.0f);
      } else if (std::abs(col - 5) <= 1 && std::abs(row - 5) <= 1) {
        EXPECT_EQ(height, -1.0f) << col << ", " << row;
      } else {
        EXPECT_LE(height, -3.0f) << col << ", " << row;  // reached (1 would mean never)
        // fmod keeps the sign of its first argument, so -3, -5 and -7 all give -1. An even level
        // such as -4 would give zero, and the unreached 1 would give 1.
        EXPECT_EQ(std::fmod(height, 2.0f), -1.0f) << col << ", " << row;
      }
    }
}

TEST(TileMapEditing, RegenerateWhenDueRebuildsTheRampsOnce) {
  Fixture f;
  f.editing.ModifyCpHeight(2, 2, 1.0f, -1);
  ASSERT_TRUE(f.editing.ChangeCpAsRamp(3, 2, true));
  // A copy, not a reference, since the stored normal is overwritten below.
  const auto normal = f.Point(3, 2).vertexData.normal;
  int rebuilds = 0;
  const auto rebuild = [&rebuilds] { ++rebuilds; };
  // The height and ramp edits above do not by themselves make a regeneration due; OnFieldChanged
  // does.
  EXPECT_FALSE(f.editing.CheckAndPerformRegenerate(rebuild));  // nothing changed yet
  // Spoils the normal on purpose. Only a real recalculation of the ramp can bring the saved value
  // back.
  f.map.ctrlPts[static_cast<std::size_t>(f.map.ControlPointIndex(3, 2))].vertexData.normal = {0, -1, 0};
  f.editing.OnFieldChanged();
  EXPECT_TRUE(f.editing.CheckAndPerformRegenerate(rebuild));
  // The first call uses up the request, so the callback runs once for one change.
  EXPECT_FALSE(f.editing.CheckAndPerformRegenerate(rebuild));
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(f.Point(3, 2).vertexData.normal, normal);
}

TEST(TileMapEditing, ProfileCurvesSerialiseToTheDataTheMeshBuilderReads) {
  VORN::Platform::Geometry::BezierSpline spline;
  for (int i = 0; i < 3; ++i) {
    VORN::Platform::Geometry::BezierPoint point;
    point.LocalPosition = {float(i), 0.5f * float(i), -1.0f};
    point.LocalRotation = {0.0f, 0.38268343f, 0.0f, 0.9238795f};
    point.LocalScale = {1.0f, 2.0f, 1.0f};
    // Free has to be set before the two handles. In Mirrored mode, setting one handle also moves
    // the other, and the unequal pair below could not be stored.
    point.HandleMode = VORN::Platform::Geometry::BezierHandleMode::Free;
    point.SetPrecedingControlPointLocalPosition({-0.25f, 0.1f * float(i), 0.0f});
    point.SetFollowingControlPointLocalPosition({0.75f, 0.0f, 0.3f});
    spline.Points.push_back(point);
  }
  spline.Points[1].HandleMode = VORN::Platform::Geometry::BezierHandleMode::Mirrored;
  // Mirrored mode writes the negated offset (-0.5, -0.5, 0) to the preceding handle, replacing the
  // one set in the loop. The check on EndPoints[1] below relies on this.
  spline.Points[1].SetFollowingControlPointLocalPosition({0.5f, 0.5f, 0.0f});
  const TD::BezierSplineData data = Edit::TileMapEditing::SerializeBezierSpline(spline);
  ASSERT_EQ(data.EndPoints.size(), 3u);
  EXPECT_EQ(data.EndPoints[1].HandleMode, TD::BezierControlPointMode::Mirrored);
  EXPECT_EQ(data.EndPoints[1].PrecedingControlPointLocalPosition, (TD::FVector3{-0.5f, -0.5f, 0.0f}));
  // Read back by the mesh builder and written again: the same data.
  const TD::BezierSplineData again =
      Edit::TileMapEditing::SerializeBezierSpline(VORN::TileSystem::DeSerializeBezierSpline(data));
  // Two containers that differ in nothing but the curve, so unequal text can only come from the
  // curve data.
  TD::TerrainDataContainer a, b;
  a.TileMapData.emplace().SpListData = {data};
  b.TileMapData.emplace().SpListData = {again};
  EXPECT_EQ(Edit::Testing::TextOf(a), Edit::Testing::TextOf(b));
}

}  // namespace
