#include "Terrain/Waypoints/WayPointGenerator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Terrain/Text/TerrainText.h"
#include "Terrain/Waypoints/WaypointReport.h"

namespace VORN::RoadSystem {
namespace {

namespace TD = ZQ::TerrainData;
using ::testing::HasSubstr;

constexpr float Cos45 = 0.70710678f;

NodePtr MakeNode(Vector3 position, float radius = 1.0f, float arcRadius = 0.5f) {
  auto node = std::make_shared<Node>();
  node->PtPos = position;
  node->Radius = radius;
  node->ArcRadius = arcRadius;
  return node;
}

void ExpectNear(Vector3 actual, Vector3 expected, const std::string& what, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

float Distance(Vector3 a, Vector3 b) { return Vec::Length(a - b); }

class PlainRoad final : public RoadNodeSource {
 public:
  std::vector<NodePtr> nodes;
  const std::vector<NodePtr>& NodeList() const override { return nodes; }
};

// Collects what the builder reports as skipped.
struct Problems {
  std::vector<std::string> lines;
  WayPointGenerator::ProblemSink Sink() {
    return [this](const std::string& where, const std::string& message) { lines.push_back(where + ": " + message); };
  }
};

TEST(WaypointSamplingTest, TwoNodesGiveTheStartExtensionAndTheLastNode) {
  WayPointGenerator generator;
  const Path path = generator.SamplePath({MakeNode({0, 0, 0}), MakeNode({10, 0, 0})}, 0.5f);
  // Straight pieces give no samples: the path starts ArcRadius before the first node.
  ASSERT_EQ(path.Locations.size(), 2u);
  EXPECT_EQ(path.Locations[0], (Vector3{-0.5f, 0, 0}));
  EXPECT_EQ(path.Locations[1], (Vector3{10, 0, 0}));
  EXPECT_EQ(path.Widths, (std::vector<float>{1.0f, 1.0f}));
  ASSERT_EQ(path.PtCount, 2);
  // The lane keeps 0.9 of the road's half-width on each side; left of +x travel is +z.
  EXPECT_EQ(path.LeftPts, (std::vector<Vector3>{{-0.5f, 0, 0.9f}, {10, 0, 0.9f}}));
  EXPECT_EQ(path.RightPts, (std::vector<Vector3>{{-0.5f, 0, -0.9f}, {10, 0, -0.9f}}));

  // Fewer than two nodes sample to nothing.
  EXPECT_EQ(generator.SamplePath({MakeNode({1, 0, 1})}, 0.5f).PtCount, 0);
  EXPECT_TRUE(generator.SamplePath({}, 0.5f).Locations.empty());
}

TEST(WaypointSamplingTest, RightAngleCornerReachesRadiusTimesCotAndFollowsACircle) {
  const std::vector<NodePtr> nodes{MakeNode({0, 0, 0}), MakeNode({4, 0, 0}), MakeNode({4, 0, 4})};
  // Between P and Q: the corner at Q starts 1 before it (Radius · cot 45° = 1 beats ArcRadius 0.5),
  // the one at P (the start) reaches ArcRadius; Q's weight is cos 45°.
  std::vector<Vector3> points, tangents;
  std::vector<float> widths, weights;
  WayPointGenerator::GetControlPts(*nodes[0], *nodes[1], {-0.5f, 0, 0}, nodes[2]->PtPos, points, tangents, widths,
                                   weights);
  ASSERT_EQ(points.size(), 3u);
  ExpectNear(points[0], {0.5f, 0, 0}, "A");
  ExpectNear(points[1], {1.75f, 0, 0}, "middle");
  ExpectNear(points[2], {3, 0, 0}, "B");
  ASSERT_EQ(weights.size(), 4u);
  EXPECT_NEAR(weights[3], Cos45, 1e-6f);

  const ControlPoints ctrl = WayPointGenerator::PrepareCtrlPts(nodes);
  // S, P, (A, mid, B), Q, (A', mid', B'), R, E: every list parallel.
  ASSERT_EQ(ctrl.Points.size(), 11u);
  ASSERT_EQ(ctrl.Weights.size(), 11u);
  ASSERT_EQ(ctrl.Tangents.size(), 11u);
  ASSERT_EQ(ctrl.Widths.size(), 11u);
  ExpectNear(ctrl.Points[6], {4, 0, 1}, "the corner ends 1 after Q");
  EXPECT_NEAR(ctrl.Weights[5], Cos45, 1e-6f);
  ExpectNear(ctrl.Tangents[5], {Cos45, 0, Cos45}, "Q's tangent halves the turn");
  ExpectNear(ctrl.Points[10], {4, 0, 4.5f}, "E");

  WayPointGenerator generator;
  const Path path = generator.SamplePath(nodes, 0.25f);
  // S, the corner's start, ceil(√2 / 0.25) = 6 samples to its end (steps measured on the chord),
  // and R.
  ASSERT_EQ(path.Locations.size(), 9u);
  ASSERT_EQ(path.PtCount, 9);
  ExpectNear(path.Locations.front(), {-0.5f, 0, 0}, "S");
  ExpectNear(path.Locations[1], {3, 0, 0}, "the corner's start");
  ExpectNear(path.Locations[path.Locations.size() - 2], {4, 0, 1}, "the corner's end");
  ExpectNear(path.Locations.back(), {4, 0, 4}, "R");
  // A weight of cos 45° makes the corner a quarter circle of radius 1 around (3, 0, 1); the lane's
  // sides are circles of radius 0.1 and 1.9.
  const Vector3 centre{3, 0, 1};
  for (std::size_t i = 1; i + 1 < path.Locations.size(); ++i) {
    EXPECT_NEAR(Distance(path.Locations[i], centre), 1.0f, 1e-5f) << i;
    EXPECT_NEAR(Distance(path.LeftPts[i], centre), 0.1f, 1e-5f) << i;
    EXPECT_NEAR(Distance(path.RightPts[i], centre), 1.9f, 1e-5f) << i;
  }
}

TEST(WaypointSamplingTest, CornersThatMeetShareOneMiddlePoint) {
  // Nodes 1 apart with ArcRadius 0.8 each: no straight part is left between the corners.
  std::vector<Vector3> points, tangents;
  std::vector<float> widths, weights;
  WayPointGenerator::GetControlPts(*MakeNode({0, 0, 0}, 1.0f, 0.8f), *MakeNode({1, 0, 0}, 3.0f, 0.8f),
                                   {-1, 0, 0}, {2, 0, 0}, points, tangents, widths, weights);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], (Vector3{0.5f, 0, 0}));
  EXPECT_EQ(widths, (std::vector<float>{2.0f}));
  // Straight on at the end node: the half-angle cosine of opposite directions is 0.
  EXPECT_EQ(weights, (std::vector<float>{1.0f, 0.0f}));
}

TEST(WaypointSamplingTest, SegmentSamplesSkipACornerPointAlreadyCloseAndStraightPieces) {
  const Vector3 p0{0, 0, 0}, p1{1, 0, 0}, p2{1, 0, 1};
  struct Case {
    const char* name;
    Vector3 last;
    float deltaL;
    std::size_t appended;  // samples after the last point
    bool startsAtP0;
  };
  const Case cases[] = {
      {"last point 0.3 away: p0 not appended twice", {-0.3f, 0, 0}, 0.5f, 3, false},
      {"last point exactly deltaL away", {-0.5f, 0, 0}, 0.5f, 4, true},
      {"coarse step: one sample, the piece's end", {-5, 0, 0}, 2.0f, 2, true},
      {"non-positive step", {-5, 0, 0}, 0.0f, 0, false},
      {"step that is not a number", {-5, 0, 0}, std::nanf(""), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vector3> pts{c.last}, tangents{{1, 0, 0}};
    std::vector<float> widths{1.0f};
    WayPointGenerator::GetSegmentPts(p0, p1, p2, 1.0f, 2.0f, c.deltaL, Cos45, pts, tangents, widths);
    ASSERT_EQ(pts.size(), 1 + c.appended);
    ASSERT_EQ(tangents.size(), pts.size());
    ASSERT_EQ(widths.size(), pts.size());
    if (c.appended == 0) continue;
    EXPECT_EQ(pts[1] == p0, c.startsAtP0);
    ExpectNear(pts.back(), p2, "the piece ends on p2");
    EXPECT_EQ(widths.back(), 2.0f);
  }
  // A straight piece appends nothing.
  std::vector<Vector3> pts{{-5, 0, 0}}, tangents{{1, 0, 0}};
  std::vector<float> widths{1.0f};
  WayPointGenerator::GetSegmentPts({0, 0, 0}, {1, 0, 0}, {3, 0, 0}, 1, 1, 0.1f, 1, pts, tangents, widths);
  EXPECT_EQ(pts.size(), 1u);
  // A step far below the piece's size is held at the cap instead of sampling without end.
  WayPointGenerator::GetSegmentPts(p0, p1, p2, 1, 1, 1e-30f, Cos45, pts, tangents, widths);
  EXPECT_EQ(pts.size(), 2u + WayPointGenerator::MaxSamplesPerCorner);
}

TEST(WaypointSamplingTest, MergingFoldsCrossingSidesAndDropsPairsThatBarelyMove) {
  // The second cross-section crosses the first: its side point takes the first one's.
  const std::vector<Vector3> centre{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  std::vector<Vector3> side{{0, 0, 1}, {-1, 0, 1}, {2, 0, 1}};
  WayPointGenerator::MergeInvalidPts(centre, side);
  EXPECT_EQ(side, (std::vector<Vector3>{{0, 0, 1}, {0, 0, 1}, {2, 0, 1}}));
  // Fewer than three side points are left alone.
  std::vector<Vector3> two{{0, 0, 1}, {-1, 0, 1}};
  WayPointGenerator::MergeInvalidPts(centre, two);
  EXPECT_EQ(two[1], (Vector3{-1, 0, 1}));

  // Each pair is compared with the last one kept: steps of 0.02 (0.0004 squared) are dropped
  // until the drift from the kept pair passes sqrt(0.001); moving one side alone keeps a pair.
  std::vector<Vector3> left{{0, 0, 0}, {0.02f, 0, 0}, {0.04f, 0, 0}, {0.04f, 0, 0}, {0.04f, 0, 0}};
  std::vector<Vector3> right{{0, 0, 1}, {0.02f, 0, 1}, {0.04f, 0, 1}, {0.04f, 0, 1}, {1, 0, 1}};
  WayPointGenerator::MergeClosePts(left, right, 0.001f);
  EXPECT_EQ(left, (std::vector<Vector3>{{0, 0, 0}, {0.04f, 0, 0}, {0.04f, 0, 0}}));
  EXPECT_EQ(right, (std::vector<Vector3>{{0, 0, 1}, {0.04f, 0, 1}, {1, 0, 1}}));
}

TEST(WaypointOutputTest, RoutesRoundToTwoDecimalsHalvesToEven) {
  WayPointGenerator generator;
  Path path;
  path.Name = "lane";
  path.DisableRally = true;
  // 1.005, 2.675 and 0.015 as floats lie just below them; 0.125 is exact and rounds to the even
  // 0.12, 0.375 to the even 0.38.
  path.LeftPts = {{1.005f, 0.125f, -0.125f}, {0.375f, 2.675f, 1.234f}, {9, 9, 9}};
  path.RightPts = {{-1.005f, 1e20f, 0.001f}, {0.005f, 0.015f, -0.0051f}, {9, 9, 9}};
  path.PtCount = 2;  // the third pair is past the merged count
  generator.Paths = {path};
  const WayPointsData data = generator.ConvertToOutputData();
  const Route* route = data.Find("lane");
  ASSERT_NE(route, nullptr);
  EXPECT_TRUE(route->DisableRally);
  ASSERT_EQ(route->PointPairs.size(), 2u);
  EXPECT_EQ(route->PointPairs[0].LeftPoint, (TD::FVector3{1.0f, 0.12f, -0.12f}));
  EXPECT_EQ(route->PointPairs[0].RightPoint, (TD::FVector3{-1.0f, 1e20f, 0.0f}));
  EXPECT_EQ(route->PointPairs[1].LeftPoint, (TD::FVector3{0.38f, 2.67f, 1.23f}));
  EXPECT_EQ(route->PointPairs[1].RightPoint, (TD::FVector3{0.0f, 0.01f, -0.01f}));

  // Two paths of one name fail the whole conversion.
  path.Name = "other";
  generator.Paths = {generator.Paths[0], path, generator.Paths[0]};
  try {
    (void)generator.ConvertToOutputData();
    ADD_FAILURE() << "expected a failure";
  } catch (const std::invalid_argument& error) {
    EXPECT_THAT(error.what(), HasSubstr("\"lane\""));
  }
}

TEST(WaypointEditingTest, AdditionalNodesAreSharedByThePathsThroughThem) {
  WayPointGenerator generator;
  generator.Init();
  generator.AddAdditionalNode({0, 0}, 0.5f);
  generator.AddAdditionalNode({10, 3}, 0.25f);
  ASSERT_EQ(generator.AdditionalNodes.size(), 2u);
  EXPECT_EQ(generator.AdditionalNodes[1]->PtPos, (Vector3{10, 0, 3}));
  EXPECT_EQ(generator.AdditionalNodes[1]->Radius, 1.0f);
  EXPECT_EQ(generator.AdditionalNodes[1]->ArcRadius, 0.25f);

  RawPath& path = generator.AddPath();
  EXPECT_EQ(path.Name, "newRoute");
  path.Nodes = generator.AdditionalNodes;
  generator.SamplePaths(1.0f);
  ASSERT_EQ(generator.Paths.size(), 1u);
  EXPECT_EQ(generator.Paths[0].Name, "newRoute");
  EXPECT_EQ(generator.Paths[0].Locations.back(), (Vector3{10, 0, 3}));

  // Moving a node moves the path through it; removing it from the list leaves the path intact.
  generator.MoveAdditionalNode(1, {20, 0});
  generator.MoveAdditionalNode(2, {99, 99});  // no such node
  generator.RemoveAdditionalNode(-1);
  generator.SamplePaths(1.0f);
  EXPECT_EQ(generator.Paths[0].Locations.back(), (Vector3{20, 0, 0}));
  generator.RemoveAdditionalNode(1);
  EXPECT_EQ(generator.AdditionalNodes.size(), 1u);
  EXPECT_EQ(generator.RawPaths[0].Nodes.size(), 2u);

  // A bad sampling distance is refused and the sampled paths stay.
  EXPECT_THROW(generator.SamplePaths(0.0f), std::invalid_argument);
  EXPECT_THROW(generator.SamplePaths(std::nanf("")), std::invalid_argument);
  EXPECT_EQ(generator.Paths.size(), 1u);
  // So is a path whose corners would sample to more points than a sampling allows: a zigzag of
  // corners a million units wide, sampled every unit.
  RawPath& zigzag = generator.AddPath();
  for (int i = 0; i < 24; ++i) zigzag.Nodes.push_back(MakeNode({i * 1e6f, 0, (i % 2) * 1e6f}, 1.0f, 1e7f));
  EXPECT_THROW(generator.SamplePaths(1.0f), std::length_error);
  EXPECT_EQ(generator.Paths.size(), 1u);
  generator.RawPaths.pop_back();

  // The debug drawing: five lines per sample after the first, raised by the height.
  EXPECT_TRUE(generator.BakedPathLines().empty());
  generator.ShowBakedPath = true;
  generator.BakedPathHeight = 0.5f;
  const auto lines = generator.BakedPathLines();
  ASSERT_EQ(lines.size(), 5u * (generator.Paths[0].LeftPts.size() - 1));
  EXPECT_EQ(lines[0].From, (Vector3{-0.5f, 0.5f, 0}));
  EXPECT_EQ(lines[3].Color, (Platform::Host::Color{0, 1, 1, 1}));

  generator.Init();
  EXPECT_TRUE(generator.RawPaths.empty());
  EXPECT_TRUE(generator.AdditionalNodes.empty());
  EXPECT_TRUE(generator.Paths.empty());
}

// ---- Import from the terrain text ----

// Three road nodes on a right angle, one additional node, and two raw paths written as nested
// arrays: "Corner" along the road; "Spur" from the place of the road's second node, but with
// another radius, to the additional node.
constexpr const char* kNestedPaths = R"({
  "RoadData": {"NodesData": [{"Radius": 1, "ArcRadius": 0.5}, {"Radius": 1, "ArcRadius": 0.5},
                             {"Radius": 1, "ArcRadius": 0.5}],
               "PtList": [{"X": 0, "Y": 0, "Z": 0}, {"X": 4, "Y": 0, "Z": 0}, {"X": 4, "Y": 0, "Z": 4}]},
  "WaypointsData": {
    "PathNameData": ["Corner", "Spur"],
    "RawPathesData": [[{"Radius": 1, "ArcRadius": 0.5}, {"Radius": 1, "ArcRadius": 0.5}, {"Radius": 1, "ArcRadius": 0.5}],
                      [{"Radius": 2, "ArcRadius": 0.5}, {"Radius": 1, "ArcRadius": 0.25, "IsCurveCenter": true}]],
    "RawPathesLocData": [[{"X": 0, "Y": 0, "Z": 0}, {"X": 4, "Y": 0, "Z": 0}, {"X": 4, "Y": 0, "Z": 4}],
                         [{"X": 4, "Y": 0, "Z": 0}, {"X": 9, "Y": 0, "Z": 0}]],
    "AdditionalNodesData": [{"Radius": 1, "ArcRadius": 0.25, "IsCurveCenter": true}],
    "AdditionalNodesLocData": [{"X": 9, "Y": 0, "Z": 0}],
    "DisableRallyStatus": [false, true]}})";

// The same paths in the schema's shape: each path an object with a member `values`.
constexpr const char* kSchemaPaths = R"({
  "RoadData": {"NodesData": [{"Radius": 1, "ArcRadius": 0.5}, {"Radius": 1, "ArcRadius": 0.5},
                             {"Radius": 1, "ArcRadius": 0.5}],
               "PtList": [{"X": 0, "Y": 0, "Z": 0}, {"X": 4, "Y": 0, "Z": 0}, {"X": 4, "Y": 0, "Z": 4}]},
  "WaypointsData": {
    "PathNameData": ["Corner", "Spur"],
    "RawPathesData": [{"values": [{"Radius": 1, "ArcRadius": 0.5}, {"Radius": 1, "ArcRadius": 0.5},
                                  {"Radius": 1, "ArcRadius": 0.5}]},
                      {"values": [{"Radius": 2, "ArcRadius": 0.5}, {"Radius": 1, "ArcRadius": 0.25, "IsCurveCenter": true}]}],
    "RawPathesLocData": [{"values": [{"X": 0, "Y": 0, "Z": 0}, {"X": 4, "Y": 0, "Z": 0}, {"X": 4, "Y": 0, "Z": 4}]},
                         {"values": [{"X": 4, "Y": 0, "Z": 0}, {"X": 9, "Y": 0, "Z": 0}]}],
    "AdditionalNodesData": [{"Radius": 1, "ArcRadius": 0.25, "IsCurveCenter": true}],
    "AdditionalNodesLocData": [{"X": 9, "Y": 0, "Z": 0}],
    "DisableRallyStatus": [false, true]}})";

struct Imported {
  TD::TerrainDataContainer root;
  std::string text;
  std::unique_ptr<RoadDataNodes> road;
  WayPointGenerator generator;
  Problems problems;

  explicit Imported(std::string terrain) : text(std::move(terrain)) {
    const TD::TerrainTextResult parsed = TD::ParseTerrainText(text, root);
    EXPECT_TRUE(parsed.ok()) << parsed.ToString();
    road = std::make_unique<RoadDataNodes>(root.RoadData ? &*root.RoadData : nullptr, problems.Sink());
    generator.FindRoadGenerator = [this]() -> const RoadNodeSource* { return road.get(); };
    generator.UnwrapAndApplyData(root.WaypointsData ? &*root.WaypointsData : nullptr, text, problems.Sink());
  }
};

TEST(WaypointImportTest, BothShapesLinkTheRoadsNodesAndMakeTheRest) {
  for (const char* text : {kNestedPaths, kSchemaPaths}) {
    SCOPED_TRACE(text == kNestedPaths ? "nested arrays" : "objects with values");
    Imported in(text);
    EXPECT_TRUE(in.problems.lines.empty()) << in.problems.lines.front();
    EXPECT_EQ(in.generator.RoadGenerator, in.road.get());
    const auto& road = in.road->NodeList();
    const auto& paths = in.generator.RawPaths;
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].Name, "Corner");
    EXPECT_FALSE(paths[0].DisableRally);
    EXPECT_EQ(paths[1].Name, "Spur");
    EXPECT_TRUE(paths[1].DisableRally);
    // "Corner" runs on the road's own nodes.
    ASSERT_EQ(paths[0].Nodes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(paths[0].Nodes[i], road[i]) << i;
    // "Spur" starts at a road node's place with another radius: a new additional node; it ends
    // on the additional node of the text.
    ASSERT_EQ(paths[1].Nodes.size(), 2u);
    ASSERT_EQ(in.generator.AdditionalNodes.size(), 2u);
    EXPECT_EQ(paths[1].Nodes[1], in.generator.AdditionalNodes[0]);
    EXPECT_EQ(paths[1].Nodes[0], in.generator.AdditionalNodes[1]);
    EXPECT_EQ(paths[1].Nodes[0]->Radius, 2.0f);
    EXPECT_EQ(paths[1].Nodes[0]->PtPos, (Vector3{4, 0, 0}));
    EXPECT_TRUE(paths[1].Nodes[1]->IsCurveCenter);

    // Written back, the raw paths read the same.
    const TD::WayPointDataContainer wrapped = in.generator.WrapData();
    EXPECT_EQ(wrapped.PathNameData, in.root.WaypointsData->PathNameData);
    EXPECT_EQ(wrapped.DisableRallyStatus, in.root.WaypointsData->DisableRallyStatus);
    ASSERT_EQ(wrapped.RawPathesLocData.size(), 2u);
    EXPECT_EQ(wrapped.RawPathesLocData[1], (std::vector<TD::FVector3>{{4, 0, 0}, {9, 0, 0}}));
    ASSERT_EQ(wrapped.RawPathesData[1].size(), 2u);
    EXPECT_EQ(wrapped.RawPathesData[1][0].Radius, 2.0f);
    EXPECT_EQ(wrapped.RawPathesData[1][1].ArcRadius, 0.25f);
    EXPECT_EQ(wrapped.AdditionalNodesLocData.size(), 2u);
  }
}

TEST(WaypointImportTest, PositionsMatchByTheEngineEqualityAndRadiiExactly) {
  Imported in(R"({"RoadData": {"NodesData": [{"Radius": 1}], "PtList": [{"X": 4, "Y": 0, "Z": 0}]},
    "WaypointsData": {"PathNameData": ["a"], "RawPathesData": [[{"Radius": 1}, {"Radius": 1}, {"Radius": 1.0000001}]],
      "RawPathesLocData": [[{"X": 4.000001, "Y": 0, "Z": 0}, {"X": 4.01, "Y": 0, "Z": 0}, {"X": 4, "Y": 0, "Z": 0}]]}})");
  const auto& nodes = in.generator.RawPaths.at(0).Nodes;
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0], in.road->NodeList().at(0));  // 1e-6 away: the same place
  EXPECT_NE(nodes[1], in.road->NodeList().at(0));  // 0.01 away: another place
  EXPECT_NE(nodes[2], in.road->NodeList().at(0));  // another radius, however close
  EXPECT_EQ(in.generator.AdditionalNodes.size(), 2u);
}

TEST(WaypointImportTest, LinksTheFirstMatchingNodeWhereverThePlacesLie) {
  // Road nodes and raw-path nodes on a fine lattice around cell edges, at negative and far
  // positions: each raw-path node is the first road node that the engine's equality and the
  // exact radius match, as a plain search finds it.
  PlainRoad road;
  const float steps[] = {-3e-5f, -1.9e-5f, -7e-6f, 0.0f, 6e-6f, 1.3e-5f, 2e-5f, 2.6e-5f};
  const float bases[] = {0.0f, -50.0f, 3e6f};
  TD::WayPointDataContainer data;
  data.PathNameData = {"lattice"};
  data.RawPathesData.emplace_back();
  data.RawPathesLocData.emplace_back();
  for (const float base : bases)
    for (const float a : steps)
      for (const float b : steps) {
        road.nodes.push_back(MakeNode({base + a, b, base - b}, a < 0 ? 1.0f : 2.0f));
        TD::NodeData entry;
        entry.Radius = b < 1e-5f ? 1.0f : 2.0f;
        data.RawPathesData[0].push_back(entry);
        data.RawPathesLocData[0].emplace_back(base + b * 0.5f, a, base - a - 4e-6f);
      }
  WayPointGenerator generator;
  generator.Init(&road);
  generator.UnwrapAndApplyData(&data, "");
  const auto& nodes = generator.RawPaths.at(0).Nodes;
  ASSERT_EQ(nodes.size(), data.RawPathesLocData[0].size());
  std::size_t linked = 0;
  for (std::size_t q = 0; q < nodes.size(); ++q) {
    const Vector3 place = data.RawPathesLocData[0][q].ToVector3();
    NodePtr expected;
    for (const NodePtr& node : road.nodes)
      if (Vec::Equals(node->PtPos, place) && node->Radius == data.RawPathesData[0][q].Radius) {
        expected = node;
        break;
      }
    if (expected) {
      ++linked;
      EXPECT_EQ(nodes[q], expected) << q;
    } else {
      EXPECT_EQ(std::count(road.nodes.begin(), road.nodes.end(), nodes[q]), 0) << q;
    }
  }
  EXPECT_GT(linked, 20u);
  EXPECT_LT(linked, nodes.size());
}

TEST(WaypointImportTest, LanesOfBothShapesAreTheSame) {
  const Imported nested(kNestedPaths), schema(kSchemaPaths);
  const WayPointsData a = GenerateLanes(nested.root, nested.text), b = GenerateLanes(schema.root, schema.text);
  ASSERT_EQ(a.RoutesData.size(), 2u);
  ASSERT_EQ(b.RoutesData.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(a.RoutesData[i].first, b.RoutesData[i].first);
    EXPECT_EQ(a.RoutesData[i].second.PointPairs, b.RoutesData[i].second.PointPairs);
  }
  EXPECT_EQ(DescribeLanes(a), DescribeLanes(b));
}

TEST(WaypointImportTest, DataThatCannotBeUsedIsReportedWhereItSitsAndSkipped) {
  struct Case {
    const char* name;
    const char* waypoints;
    std::size_t paths;
    std::vector<std::size_t> nodes;  // per path
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"fewer positions than nodes",
       R"({"PathNameData": ["a"], "RawPathesData": [[{"Radius": 1}, {"Radius": 1}, {"Radius": 1}]],
           "RawPathesLocData": [[{"X": 1, "Y": 0, "Z": 0}]]})",
       1, {1}, {"WaypointsData.RawPathesData[0][1..2]: no position in RawPathesLocData[0]; skipped"}},
      {"fewer names and position lists than paths",
       R"({"PathNameData": ["a"], "RawPathesData": [[{"Radius": 1}], [{"Radius": 1}], [{"Radius": 1}]],
           "RawPathesLocData": [[{"X": 1, "Y": 0, "Z": 0}], [{"X": 2, "Y": 0, "Z": 0}]]})",
       1, {1},
       {"WaypointsData.RawPathesData[1..2]: no name in PathNameData; skipped",
        "WaypointsData.RawPathesData[2]: no positions in RawPathesLocData; skipped"}},
      {"additional nodes without positions",
       R"({"AdditionalNodesData": [{"Radius": 1}, {"Radius": 1}], "AdditionalNodesLocData": [{"X": 1, "Y": 0, "Z": 0}]})",
       0, {}, {"WaypointsData.AdditionalNodesData[1]: no position in AdditionalNodesLocData; skipped"}},
      {"a first path with no nodes, the rest as lists",
       R"({"PathNameData": ["a", "b"], "RawPathesData": [[], [{"Radius": 1}]],
           "RawPathesLocData": [[], [{"X": 1, "Y": 0, "Z": 0}]]})",
       2, {0, 1},
       {"WaypointsData.RawPathesData[0]: raw paths not in the schema's shape (expected an object (a raw path's "
        "nodes), found an array); read as lists"}},
      {"schema shape with fewer positions",
       R"({"PathNameData": ["a"], "RawPathesData": [{"values": [{"Radius": 1}, {"Radius": 1}]}],
           "RawPathesLocData": [{"values": null}]})",
       1, {0}, {"WaypointsData.RawPathesData[0][0..1]: no position in RawPathesLocData[0]; skipped"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Imported in(std::string(R"({"WaypointsData": )") + c.waypoints + "}");
    EXPECT_EQ(in.problems.lines, c.problems);
    ASSERT_EQ(in.generator.RawPaths.size(), c.paths);
    for (std::size_t p = 0; p < c.paths; ++p) EXPECT_EQ(in.generator.RawPaths[p].Nodes.size(), c.nodes[p]) << p;
    // Missing rally flags are false, and what is left still samples.
    for (const RawPath& path : in.generator.RawPaths) EXPECT_FALSE(path.DisableRally);
    in.generator.SamplePaths(1.0f);
  }
  // Without a waypoint section the builder is only emptied.
  WayPointGenerator generator;
  generator.AddPath();
  generator.UnwrapAndApplyData(nullptr, "");
  EXPECT_TRUE(generator.RawPaths.empty());
  // Road nodes without positions are reported and left out.
  Problems problems;
  TD::RoadDataContainer road;
  road.NodesData.resize(3);
  road.PtList = {{1, 0, 0}};
  EXPECT_EQ(RoadDataNodes(&road, problems.Sink()).NodeList().size(), 1u);
  EXPECT_EQ(problems.lines, (std::vector<std::string>{"RoadData.NodesData[1..2]: no position in PtList; skipped"}));
}

TEST(WaypointImportTest, DescribesEachLaneAsABlock) {
  const Imported in(R"({"WaypointsData": {"PathNameData": ["Main\nLane", "Side"],
    "RawPathesData": [[{"Radius": 1, "ArcRadius": 0.5}, {"Radius": 1, "ArcRadius": 0.5}], []],
    "RawPathesLocData": [[{"X": 0, "Y": 0, "Z": 0}, {"X": 10, "Y": 0, "Z": 0}], []],
    "DisableRallyStatus": [false, true]}})");
  EXPECT_EQ(DescribeLanes(GenerateLanes(in.root, in.text)),
            "Main\\x0aLane: 2 point pairs\n"
            "  left (-0.5, 0, 0.9) right (-0.5, 0, -0.9)\n"
            "  left (10, 0, 0.9) right (10, 0, -0.9)\n"
            "\n"
            "Side: 0 point pairs, rally disabled\n");
  EXPECT_EQ(DescribeLanes({}), "");
}

}  // namespace
}  // namespace VORN::RoadSystem
