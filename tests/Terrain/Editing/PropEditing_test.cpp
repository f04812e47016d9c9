// Prop editing: placing with and without a brush, brush selections and removal, moving a group,
// categories, the prop records read back equal, mesh section contours, and modular runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Terrain/Editing/PropCollections.h"
#include "Terrain/Editing/PropEditing.h"
#include "Terrain/Text/TerrainMatrix.h"
#include "tests/Terrain/Editing/EditingTesting.h"

namespace TD = VORN::ZQ::TerrainData;
namespace Edit = VORN::TerrainEditor;
using VORN::Platform::Vector2;
using VORN::Platform::Vector3;
using VORN::Platform::Host::Matrix4;

namespace {

Edit::PropItem Template(const std::string& prefab, std::int32_t layer = 0, std::string tag = {}) {
  Edit::PropItem item;
  item.SourcePrefab = prefab;
  item.Layer = layer;
  item.Tag = std::move(tag);
  return item;
}

Matrix4 At(Vector3 position, float yaw = 0.0f, float scale = 1.0f) {
  return Edit::TrsMatrix(position, VORN::Platform::Host::AngleAxis(yaw, VORN::Platform::Host::Up), {scale, scale, scale});
}

void ExpectNear(Vector3 a, Vector3 b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The editor's props through WrapData, the text and the strict reader, imported again.
Edit::PropEditing ReadBack(const Edit::PropEditing& props) {
  TD::TerrainDataContainer root;
  root.PropsData = props.WrapData();
  const TD::TerrainDataContainer back = Edit::Testing::ReadBack(root);
  Edit::PropEditing again;
  std::vector<std::string> problems;
  again.ImportData(&*back.PropsData, [&](const std::string& w, const std::string& m) { problems.push_back(w + m); });
  EXPECT_TRUE(problems.empty()) << problems.front();
  return again;
}

void ExpectSameProps(const Edit::PropEditing& a, const Edit::PropEditing& b) {
  EXPECT_EQ(a.Prefabs, b.Prefabs);
  ASSERT_EQ(a.Props.size(), b.Props.size());
  for (std::size_t i = 0; i < a.Props.size(); ++i) {
    EXPECT_EQ(a.Props[i]->PropsId, b.Props[i]->PropsId) << i;
    EXPECT_EQ(a.Props[i]->SourcePrefab, b.Props[i]->SourcePrefab) << i;
    for (int k = 0; k < 16; ++k) EXPECT_EQ(a.Props[i]->Matrix.m[k], b.Props[i]->Matrix.m[k]) << i;
    EXPECT_EQ(a.Props[i]->BoxSize, b.Props[i]->BoxSize) << i;
    EXPECT_EQ(a.Props[i]->Layer, b.Props[i]->Layer) << i;
    EXPECT_EQ(a.Props[i]->Tag, b.Props[i]->Tag) << i;
  }
}

TEST(PropEditing, PlaceAppendsNewTemplatesAndFollowsTheBrush) {
  Edit::PropEditing props;
  props.Prefabs = {"Props/Rock"};
  const auto tree = props.Place(Template("Props/Tree", 2, "oak"), nullptr, {0.5f, 0.25f}, 7, At({3, 0, 4}, 90.0f, 2.0f));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->PropsId, 1);  // appended after the rock
  EXPECT_EQ(props.Prefabs, (std::vector<std::string>{"Props/Rock", "Props/Tree"}));
  ExpectNear(tree->Position, {3, 0, 4});
  ExpectNear(tree->Scale, {2, 2, 2});
  // Turned 90 degrees about up: forward (+z) now points along +x.
  ExpectNear(tree->Rotation * Vector3{0, 0, 1}, {1, 0, 0});
  EXPECT_EQ(tree->Layer, 2);
  EXPECT_EQ(tree->Tag, "oak");

  const auto rock = props.Place(Template("Props/Rock"), nullptr, {0.5f, 0.5f}, 0, At({1, 0, 1}));
  EXPECT_EQ(rock->PropsId, 0);  // an existing template keeps its index

  Edit::BrushSetting brush;
  brush.LocalToWorld = At({10, 1, 10}, 90.0f);
  const auto brushed = props.Place(Template("Props/Rock"), &brush, {0.5f, 0.5f}, 0, At({0, 0, 2}));
  ExpectNear(brushed->Position, {12, 1, 10});  // the offset turned with the brush

  EXPECT_EQ(props.Place(Template(""), nullptr, {1, 1}, 0, At({0, 0, 0})), nullptr);
  EXPECT_EQ(props.Props.size(), 3u);
  ExpectSameProps(props, ReadBack(props));
}

TEST(PropEditing, BrushSelectsByFootprintCentreAndRemovesWhatItSelects) {
  Edit::PropEditing props;
  for (const Vector3 p : {Vector3{1, 0, 1}, Vector3{1.4f, 0, 1.2f}, Vector3{3, 0, 3}, Vector3{1, 0, 1.6f}})
    props.Place(Template("Props/Rock"), nullptr, {0.3f, 0.3f}, 0, At(p));
  Edit::BrushSetting brush;
  brush.Position = {1, 0, 1};
  brush.Radius = 0.5f;
  std::vector<Edit::PropNode> selection;
  props.CheckAabbSelection(brush, selection);
  EXPECT_EQ(selection.size(), 2u);  // (1.0, 1.6) is outside the brush's square though its footprint reaches in
  EXPECT_EQ(props.GetSelectionOnPoint({3.2f, 5, 2.8f})->Value, props.Props[2]);
  EXPECT_EQ(props.GetSelectionOnPoint({6, 0, 6}), nullptr);

  props.RemoveSelections(brush, selection);
  ASSERT_EQ(props.Props.size(), 2u);
  ExpectNear(props.Props[0]->Position, {3, 0, 3});
  ExpectNear(props.Props[1]->Position, {1, 0, 1.6f});
  // A removed element is out of the tree: removing it again does nothing.
  props.RemoveItem(selection.front());
  props.RemoveItem(nullptr);
  EXPECT_EQ(props.Props.size(), 2u);
  EXPECT_FALSE(props.CheckQuadTree(VORN::GraphicUtils::AABB({0.8f, 0.8f}, {1.2f, 1.2f})));
  ExpectSameProps(props, ReadBack(props));

  // The multi-selection goes whole and is emptied.
  Edit::PropCollection group;
  group.PropNodes = {props.FindNode(props.Props[0].get())};
  brush.MultiSelection = &group;
  props.RemoveAllSelections(brush);
  EXPECT_EQ(props.Props.size(), 1u);
  EXPECT_TRUE(group.PropNodes.empty());
}

TEST(PropEditing, GroupMovesAndTurnsAboutItsPivotWithFootprintsFollowing) {
  Edit::PropEditing props;
  props.Place(Template("Props/Rock"), nullptr, {0.5f, 0.5f}, 0, At({2, 0, 2}));
  props.Place(Template("Props/Tree"), nullptr, {0.5f, 0.5f}, 0, At({4, 0, 2}));
  Edit::PropCollection group;
  group.PropNodes = {props.FindNode(props.Props[0].get()), props.FindNode(props.Props[1].get())};
  group.CalculatePivot();
  ExpectNear(group.Position, {3, 0, 2});
  EXPECT_EQ(group.BoundingSize, 3.0f);
  group.CalPropsMatrix();
  group.Position = group.Position + Vector3{0, 0, 5};
  group.Rotation = VORN::Platform::Host::AngleAxis(90.0f, VORN::Platform::Host::Up);
  group.UpdatePropsTransform(props);
  // Turned a quarter about (3, 0, 7): the rock at -1 along x goes to +1 along z.
  ExpectNear(props.Props[0]->Position, {3, 0, 8});
  ExpectNear(props.Props[1]->Position, {3, 0, 6});
  ExpectNear(Edit::MatrixColumn(props.Props[0]->Matrix, 3), {3, 0, 8});
  EXPECT_EQ(props.GetSelectionOnPoint({3, 0, 8})->Value, props.Props[0]);
  EXPECT_EQ(props.GetSelectionOnPoint({2, 0, 2}), nullptr);

  // Scaling a prop scales its footprint with it.
  props.Props[1]->Scale = {2, 2, 2};
  props.UpdateProp(props.FindNode(props.Props[1].get()));
  EXPECT_NEAR(props.Props[1]->BoxSize.x, 1.0f, 1e-5f);
  EXPECT_NEAR(props.Props[1]->BoxSize.y, 1.0f, 1e-5f);
  ExpectSameProps(props, ReadBack(props));
}

TEST(PropEditing, CategoriesWrapAndFindTheirItems) {
  Edit::PropEditing props;
  Edit::Category trees{"Trees", {}};
  for (int i = 0; i < 3; ++i) {
    Edit::PropItem item = Template("Props/Tree" + std::to_string(i));
    item.SourceCategory = "Trees";
    item.IdInCatogory = i;
    trees.SourceItems.push_back(item);
  }
  props.Categories = {trees, {"Empty", {}}};
  EXPECT_EQ(props.GetNextPropInCategory(trees.SourceItems[2]).SourcePrefab, "Props/Tree0");
  EXPECT_EQ(props.GetNextPropInCategory(trees.SourceItems[0]).SourcePrefab, "Props/Tree1");
  Edit::PropItem loose = Template("Props/Tree2");
  EXPECT_EQ(props.GetNextPropInCategory(loose).SourcePrefab, "Props/Tree2");  // no category
  props.FindPropItemCategory(loose);
  EXPECT_EQ(loose.SourceCategory, "Trees");
  EXPECT_EQ(loose.IdInCatogory, 2);
  Edit::PropItem strayId = trees.SourceItems[0];
  strayId.IdInCatogory = -7;  // from outside data: still lands on an item
  EXPECT_FALSE(props.GetNextPropInCategory(strayId).SourcePrefab.empty());
}

TEST(PropEditing, ImportChecksEveryListAgainstThePropCount) {
  TD::PropsDataContainer data;
  data.PrefabsPath = {"Props/Rock"};
  data.PrefabIds = {0, 5, 0};
  data.MatrixData.resize(2);
  data.MatrixData[0] = TD::ToFMatrix(At({1, 0, 1}));
  data.MatrixData[1] = TD::ToFMatrix(At({2, 0, 2}));
  data.BoxesSizeData = {{0.5f, 0.5f}};
  data.PropTags = {"a", "b", "c", "d"};
  std::vector<std::string> problems;
  Edit::PropEditing props;
  props.ImportData(&data, [&](const std::string& where, const std::string& message) { problems.push_back(where + ": " + message); });
  // Prop 2 has no matrix and goes; prop 1's template is not listed but the prop is kept as written.
  ASSERT_EQ(props.Props.size(), 2u);
  EXPECT_EQ(props.Props[1]->PropsId, 5);
  EXPECT_EQ(props.Props[1]->BoxSize, (Vector2{0.0f, 0.0f}));
  const auto has = [&](const std::string& text) {
    return std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has("PropsData.PrefabIds[1]: template 5 is not in PrefabsPath"));
  EXPECT_TRUE(has("PropsData.PrefabIds[1]: the prop has no entry in BoxesSizeData"));
  EXPECT_TRUE(has("PropsData.PrefabIds[2]: the prop has no entry in MatrixData"));
  EXPECT_TRUE(has("PropsData.PropTags: holds 4 entries for 3 props"));
  const TD::PropsDataContainer written = props.WrapData();
  EXPECT_EQ(written.PrefabIds, (std::vector<std::int32_t>{0, 5}));
  EXPECT_EQ(written.PropTags, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(written.PropLayers.empty());  // the text had none and no prop has a layer
}

TEST(PropEditing, MeshSectionsGiveOneHullPerSubMeshBetweenTheHeights) {
  // A unit cube from y 0 to 1 as two sub-meshes: its side faces, and a floor lying below the cut.
  Edit::SectionMesh mesh;
  mesh.Vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
  mesh.SubMeshes.push_back({0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7});
  mesh.SubMeshes.push_back({0, 1, 2, 0, 2, 3});
  mesh.SubMeshes.push_back({0, 1, 99});  // an index past the vertices is skipped
  const auto hulls = Edit::PropEditing::MeshSectionContour(mesh, 0.25f, 0.75f, At({10, 0, 20}));
  ASSERT_EQ(hulls.size(), 1u);
  // The square of the cube's sides, moved by the matrix: its four corners, and nothing off its
  // outline (the hull's scan may keep a point along a side).
  for (const Vector2 corner : {Vector2{10, 20}, Vector2{11, 20}, Vector2{11, 21}, Vector2{10, 21}})
    EXPECT_TRUE(std::any_of(hulls[0].begin(), hulls[0].end(),
                            [&](Vector2 p) { return std::fabs(p.x - corner.x) < 1e-5f && std::fabs(p.y - corner.y) < 1e-5f; }))
        << corner.x << ", " << corner.y;
  for (const Vector2 p : hulls[0]) {
    const bool onSide = std::fabs(p.x - 10.0f) < 1e-5f || std::fabs(p.x - 11.0f) < 1e-5f ||
                        std::fabs(p.y - 20.0f) < 1e-5f || std::fabs(p.y - 21.0f) < 1e-5f;
    EXPECT_TRUE(onSide && p.x > 9.99f && p.x < 11.01f && p.y > 19.99f && p.y < 21.01f) << p.x << ", " << p.y;
  }

  // An edge lying in the cutting plane gives both its ends; an edge wholly above gives nothing.
  const std::vector<Vector3> verts = {{0, 1, 0}, {2, 1, 3}, {0, 2, 0}, {0, 3, 0}};
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> edges = {{0, 1}, {2, 3}, {0, 2}};
  const auto points = Edit::PropEditing::GetMeshIntersectionPts(edges, verts, 1.0f);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0], (Vector2{0, 0}));
  EXPECT_EQ(points[1], (Vector2{2, 3}));
  EXPECT_EQ(points[2], (Vector2{0, 0}));
}

TEST(ModularPropCollection, RunsFitWholeMiddlePiecesBetweenTheEnds) {
  struct Case {
    const char* name;
    Vector3 end;
    float endSize, depth;
    std::int32_t pieces;
    float zScale;
  };
  const Case cases[] = {
      {"10 units, ends of 1, pieces 1.5 deep", {10, 0, 0}, 1.0f, 1.5f, 5, 1.0666667f},
      {"exactly whole pieces", {0, 0, 6}, 0.0f, 2.0f, 3, 1.0f},
      {"shorter than one piece", {0, 0, 2.5f}, 1.0f, 1.5f, 0, 1.0f},
      {"shorter than its two ends", {1, 0, 0}, 1.0f, 1.5f, 0, 1.0f},
      {"pieces of no depth", {10, 0, 0}, 1.0f, 0.0f, 0, 1.0f},
      {"far more pieces than a run takes", {1e7f, 0, 0}, 0.0f, 1e-3f, Edit::ModularPropCollection::MaxUnitCount,
       1e7f / Edit::ModularPropCollection::MaxUnitCount / 1e-3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit::ModularPropCollection run;
    run.PropPrefabEnd.SourcePrefabPath = "Props/FenceEnd";
    run.PropPrefabMiddle.SourcePrefabPath = "Props/Fence";
    run.StartPos = {0, 0, 0};
    run.EndPos = c.end;
    run.EndPropSize = c.endSize;
    run.SpaceDistance = c.depth;
    run.EndPropYOffset = 0.25f;
    run.UpdatePropsList();
    EXPECT_EQ(run.UnitCount, c.pieces);
    EXPECT_EQ(run.MiddlePropPositions.size(), static_cast<std::size_t>(c.pieces));
    EXPECT_NEAR(run.MiddlePropZScale, c.zScale, c.zScale * 1e-5f);
    ASSERT_EQ(run.EndPropPositions.size(), 2u);
    ExpectNear(run.EndPropPositions[1], c.end + Vector3{0, 0.25f, 0});
  }

  // The fence of the first row: pieces of 1.6 centred 1.8, 3.4, ..., facing along the run, the far
  // end piece facing back.
  Edit::ModularPropCollection fence;
  fence.PropPrefabEnd.SourcePrefabPath = "Props/FenceEnd";
  fence.PropPrefabMiddle.SourcePrefabPath = "Props/Fence";
  fence.EndPos = {10, 0, 0};
  fence.EndPropSize = 1.0f;
  fence.SpaceDistance = 1.5f;
  fence.UpdatePropsList();
  for (int i = 0; i < 5; ++i) ExpectNear(fence.MiddlePropPositions[static_cast<std::size_t>(i)], {1.8f + 1.6f * i, 0, 0});
  ExpectNear(fence.MiddlePropRotations[0] * Vector3{0, 0, 1}, {1, 0, 0});
  ExpectNear(fence.EndPropRotations[1] * Vector3{0, 0, 1}, {-1, 0, 0});

  // Dimensions from meshes: the middle piece's depth and the end piece's reach along z.
  VORN::Platform::Geometry::MeshData end, middle;
  end.Vertices = {{0, 0, -0.2f}, {0, 1, 0.8f}};
  middle.Vertices = {{0, 0, -0.75f}, {0, 1, 0.75f}};
  fence.UpdateMeshes(&end, &middle);
  fence.UpdatePropsList();
  EXPECT_FLOAT_EQ(fence.SpaceDistance, 1.5f);
  EXPECT_FLOAT_EQ(fence.EndPropSize, 0.8f);
  EXPECT_EQ(fence.UnitCount, 5);  // 8.4 / 1.5

  // Without both templates nothing is laid out.
  Edit::ModularPropCollection bare;
  bare.EndPos = {10, 0, 0};
  bare.SpaceDistance = 1.0f;
  bare.UpdatePropsList();
  EXPECT_TRUE(bare.EndPropPositions.empty());
}

}  // namespace
