/*
 * Checks a unit placement's import, add, select, remove, rename, export and preview calls by
 * comparing the resulting unit list with literal values. The import test parses terrain text into
 * a container, hands its units member to the placement and gathers reported problems through a
 * callback. The other tests fill the list with AddUnit, and the last one carries the same units on
 * through renaming, export and previews. Each test builds its own placement, so none depends on
 * another, but the steps within a test build on one another.
 */
#include "Terrain/Import/UnitPlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Terrain/Text/TerrainText.h"

namespace VORN::QVEditor {
namespace {

namespace TD = ZQ::TerrainData;

// Reduces the placement to its ids in list order, so one comparison checks count, order and names
// together.
std::vector<std::string> Ids(const UnitPlacement& placement) {
  std::vector<std::string> ids;
  for (const Unit& unit : placement.UnitList) ids.push_back(unit.UnitId);
  return ids;
}

TEST(UnitPlacementTest, ImportRenamesTowerSlotsNormalisesRotationsAndSkipsShortArrays) {
  TD::TerrainDataContainer root;
  // Entries 0, 1 and 4 have enough values and become units 0, 1 and 2; entries 2, 3 and 5 fall
  // short. Both misspelt names come out as "Tower Slot".
  const auto parsed = TD::ParseTerrainText(R"({"UnitsData": {"UnitsData": [
      {"UnitName": "Towersolot", "Position": [1, 2, 3], "Rotation": [0, 0, 0, 2]},
      {"UnitName": "TowerSlot", "Position": [1, 2, 3], "Rotation": [0, 3, 0, 4]},
      {"UnitName": "Tower Slot", "Position": [1, 2], "Rotation": [0, 0, 0, 1]},
      {"UnitName": "Tower Slot", "Position": [4, 5, 6, 7], "Rotation": [0, 0, 0]},
      {"UnitName": "Tower Slot", "Position": [4, 5, 6, 7], "Rotation": [0, 0, 0, 0, 9]},
      {"UnitName": "Ship"}]}})",
                                           root);
  ASSERT_TRUE(parsed.ok()) << parsed.ToString();
  UnitPlacement placement;
  // This unit has to be gone after the import, which replaces the list instead of adding to it.
  placement.AddUnit("old", {50, 0, 50}, Platform::Host::Identity);
  std::vector<std::string> problems;
  placement.UnwrapAndApplyData(&*root.UnitsData, [&](const std::string& where, const std::string& message) {
    problems.push_back(where + ": " + message);
  });
  // Units at the same place are all kept; extra array entries are not read.
  EXPECT_EQ(Ids(placement), (std::vector<std::string>{"Tower Slot", "Tower Slot", "Tower Slot"}));
  EXPECT_EQ(placement.UnitList[0].Position, (Vector3{1, 2, 3}));
  EXPECT_EQ(placement.UnitList[0].Rotation, Platform::Host::Identity);
  // The source rotation (0, 3, 0, 4) has length 5, so normalising gives 3/5 = 0.6 and 4/5 = 0.8.
  EXPECT_EQ(placement.UnitList[1].Rotation, (Quaternion{0, 0.6f, 0, 0.8f}));
  // A zero rotation is the identity.
  EXPECT_EQ(placement.UnitList[2].Rotation, Platform::Host::Identity);
  // The index in each message counts entries of the source text, not units kept. Entry 5 lacks
  // both arrays but is reported once, for its position.
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "UnitsData.UnitsData[2].Position: 3 values needed, found 2; the unit is skipped",
                          "UnitsData.UnitsData[3].Rotation: 4 values needed, found 3; the unit is skipped",
                          "UnitsData.UnitsData[5].Position: 3 values needed, found 0; the unit is skipped",
                      }));

  placement.UnwrapAndApplyData(nullptr);
  EXPECT_TRUE(placement.UnitList.empty());
}

TEST(UnitPlacementTest, SelectionOnTheGroundPlaneDecidesAddAndRemove) {
  UnitPlacement placement;
  placement.AddUnit("a", {0, 0, 0}, Platform::Host::Identity);
  struct Case {
    Vector3 at;
    bool added;
  };
  const Case cases[] = {
      {{0.3f, 0, 0}, false},  // within 0.4
      {{0.5f, 0, 0}, true},
      {{0, 5, 0.2f}, false},  // a height difference alone never separates units
  };
  // The cases share one placement, so the unit accepted at x = 0.5 is still there for the third
  // case; the size is therefore read afresh each time.
  for (const Case& c : cases) {
    const std::size_t before = placement.UnitList.size();
    placement.AddUnit("b", c.at, Platform::Host::Identity);
    EXPECT_EQ(placement.UnitList.size(), before + (c.added ? 1 : 0)) << c.at.x;
  }
  ASSERT_EQ(Ids(placement), (std::vector<std::string>{"a", "b"}));
  // The last unit within range is the one selected and removed.
  EXPECT_EQ(placement.SelectUnit({0.25f, 0, 0}, 0.4f), 1);
  // The units stand at x = 0 and x = 0.5. From x = 0.1 they are 0.1 and 0.4 away, so a range of
  // 0.3 reaches index 0 alone.
  EXPECT_EQ(placement.SelectUnit({0.1f, 0, 0}, 0.3f), 0);
  EXPECT_EQ(placement.SelectUnit({9, 0, 9}, 0.4f), -1);
  // Both units are 0.25 away here, so the later one, "b", goes and "a" stays.
  placement.RemoveUnit({0.25f, 0, 0});
  EXPECT_EQ(Ids(placement), (std::vector<std::string>{"a"}));
  placement.RemoveUnit({9, 0, 9});
  EXPECT_EQ(placement.UnitList.size(), 1u);
}

TEST(UnitPlacementTest, WrapRoundsToTwoDecimalsAndReplaceAllRenames) {
  UnitPlacement placement;
  placement.AddUnit("Tower Slot", {1.234f, 0.125f, -2.675f}, {0, 0.70710678f, 0, 0.70710678f});
  placement.AddUnit("Ship", {5, 0, 5}, Platform::Host::Identity);
  placement.AddUnit("Tower Slot", {9, 0, 9}, Platform::Host::Identity);
  placement.ReplaceAll("Tower Slot", "Enhanced Tower");
  EXPECT_EQ(Ids(placement), (std::vector<std::string>{"Enhanced Tower", "Ship", "Enhanced Tower"}));
  const TD::UnitsDataContainer data = placement.WrapData();
  ASSERT_EQ(data.UnitsData.size(), 3u);
  EXPECT_EQ(data.UnitsData[0].UnitName, "Enhanced Tower");
  // 0.125 is exactly halfway and comes out as 0.12, not 0.13.
  EXPECT_EQ(data.UnitsData[0].Position, (std::vector<float>{1.23f, 0.12f, -2.67f}));
  EXPECT_EQ(data.UnitsData[0].Rotation, (std::vector<float>{0, 0.71f, 0, 0.71f}));

  // Previews only in edit mode, for ids with a cached mesh; "Enhanced" ones in red.
  auto mesh = std::make_shared<const Platform::Host::MeshData>();
  // The meshes are looked up by the id after renaming, so one entry serves both renamed units and
  // two entries give three previews.
  placement.CachedUnitMeshes["Enhanced Tower"] = {"tower", mesh};
  placement.CachedUnitMeshes["Ship"] = {"ship", mesh};
  EXPECT_TRUE(placement.EditorPreviews(false).empty());
  const auto previews = placement.EditorPreviews(true);
  ASSERT_EQ(previews.size(), 3u);
  EXPECT_EQ(previews[0].Color, Platform::Host::Colors::Red);
  EXPECT_EQ(previews[1].Color, Platform::Host::Colors::White);
  EXPECT_EQ(previews[2].Position, (Vector3{9, 0, 9}));
}

}  // namespace
}  // namespace VORN::QVEditor
