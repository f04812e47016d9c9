// Waypoint routes: both file forms, rejected routes, orientations, positions on a route, the
// closest point on a road and the on-lane test.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Common::FixedPointMath::FVector2;
using Json = nlohmann::ordered_json;
using Test::Errors;

// Needs VORN_DATA_TESTDATA set by the build to the test data folder. If the file cannot be opened,
// the parse throws, so a wrong path fails the test instead of giving an empty catalog.
Json Fixture(const char* name) {
  std::ifstream in(std::string(VORN_DATA_TESTDATA) + "/catalogs/" + name);
  return Json::parse(in);
}

// One straight route along +z, left edge x = 0, right edge x = 4, nodes at z = 0, 10, 20.
const char* kStraight = R"({"RoutesData": {"Lane": {"PointPairs": [
    {"LeftPoint": {"X": 0, "Z": 0}, "RightPoint": {"X": 4, "Z": 0}},
    {"LeftPoint": {"X": 0, "Z": 10}, "RightPoint": {"X": 4, "Z": 10}},
    {"LeftPoint": {"X": 0, "Z": 20}, "RightPoint": {"X": 4, "Z": 20}}]}}})";

// (0, 1) up to the fixed-point rounding of a normalisation (a few raw units).
bool IsUp(const FVector2& v) {
  // x has to be exactly zero, since these routes run straight along z; only y goes through a
  // rounded division and gets the tolerance.
  return v.x == FP::Zero && Common::FixedPointMath::FP::Abs(v.y - FP::One) < FP::FromRaw(16);
}

TEST(WaypointsData, CurrentFormGetsIdsInNameOrder) {
  WaypointsData routes;
  routes.Load(Fixture("waypoints.json"));
  // Slot 0 plus the routes a and b.
  ASSERT_EQ(routes.Count(), 3);
  EXPECT_EQ(routes.GetWaypointsId("a"), 1);
  EXPECT_EQ(routes.GetWaypointsId("b"), 2);
  EXPECT_TRUE(routes.GetWaypoints(1)->DisableRally);
  EXPECT_FALSE(routes.GetWaypoints(2)->DisableRally);
  EXPECT_EQ(routes.GetWaypoints(1)->RouteLeftEdge->size(), 3u);
  const Waypoints* empty = routes.GetWaypoints(0);
  EXPECT_EQ(empty->Id, 0);
  // Slot 0 can be fetched but has no edges at all, so callers must test the optional before
  // reading points. Its empty name does not count as valid either.
  EXPECT_FALSE(empty->RouteLeftEdge.has_value());
  EXPECT_FALSE(routes.IsNameValid(""));
  EXPECT_TRUE(routes.Validate(CatalogSet{}));
}

TEST(WaypointsData, FormsAndRejectedRoutes) {
  // The form is chosen from the top level: a lone "RoutesData" member means the current form,
  // anything more means the old one, where every member is a route. That is why "RoutesData"
  // itself is reported in the first case. Errors come in name order, a before b, although the JSON
  // lists them the other way round.
  const struct {
    const char* what;
    const char* json;
    std::vector<std::string> names;  // accepted, in id order
    std::vector<std::string> errors;
  } cases[] = {
      {"a second member makes the old form", R"({"RoutesData": {}, "Lane1": {"Route": [[[0,0,0],[4,0,0]],[[0,0,5],[4,0,5]]]}})",
       {"Lane1"},
       {"Waypoint Data Error: Waypoint with name <RoutesData> must have <Route> defined."}},
      {"one old-form route", R"({"Lane1": {"Route": [[[0,7,0],[4,7,0]],[[0,7,5],[4,7,5]]]}})", {"Lane1"}, {}},
      {"too short and missing keys",
       R"({"RoutesData": {
           "c": {"PointPairs": [{"LeftPoint": {"X": 0, "Z": 0}, "RightPoint": {"X": 1, "Z": 0}},
                                {"LeftPoint": {"X": 0, "Z": 1}, "RightPoint": {"X": 1, "Z": 1}}]},
           "b": {"PointPairs": [{"LeftPoint": {"X": 0, "Z": 0}}, {"LeftPoint": {"X": 0, "Z": 1}}]},
           "a": {"PointPairs": [{"LeftPoint": {"X": 0, "Z": 0}, "RightPoint": {"X": 1, "Z": 0}}]}}})",
       {"c"},
       {"Invalid route \"a\" has less than 2 points.",
        "Waypoint Data Error: Waypoint with name <b> must have <Route> defined."}},
      {"values of the wrong kind reject the route",
       R"({"x": {"Route": 5}, "y": {"Route": [1, 2]}, "z": "lane", "w": {"Route": [[[0,0,0],[1,0,0]],[[0,0,1],[1,0,1]]]}})",
       {"w"},
       {"Waypoint Data Error: Waypoint with name <x> must have <Route> defined.",
        "Waypoint Data Error: Waypoint with name <y> must have <Route> defined.",
        "Waypoint Data Error: Waypoint with name <z> must have <Route> defined."}},
      {"an empty object", "{}", {}, {}},
      {"not an object", "[1]", {}, {"Waypoint Data Error: the route file does not hold a JSON object."}},
  };
  for (const auto& c : cases) {
    WaypointsData routes;
    Platform::CapturingLogSink log;
    routes.Load(Json::parse(c.json));
    std::vector<std::string> names;
    // With false the list leaves out slot 0, so the empty object yields no names at all.
    for (const Waypoints* route : routes.GetCopyAsList(false)) names.push_back(route->Name);
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(Errors(log), c.errors) << c.what;
    // Rejected routes are dropped during the load, so validation passes in every case, even when
    // no route is left.
    EXPECT_TRUE(routes.Validate(CatalogSet{})) << c.what;
  }
}

TEST(WaypointsData, LoadFromTheDataFileIsNotSupported) {
  WaypointsData routes;
  // Routes come from their own JSON file through the other Load overload. The protobuf overload
  // throws, so a caller that loads all catalogs in the same way has to leave this one out.
  EXPECT_THROW(routes.Load(vorn::engine::proto::DataFile()), std::logic_error);
}

TEST(WaypointsData, OrientationsAndWidth) {
  WaypointsData routes;
  routes.Load(Json::parse(kStraight));
  const Waypoints& lane = *routes.GetWaypoints(1);
  // Three nodes make only two segments, yet each node has a direction, the last one included.
  ASSERT_EQ(lane.Orientations.size(), 3u);
  for (const FVector2& o : lane.Orientations) EXPECT_TRUE(IsUp(o));
  EXPECT_EQ(lane.RoadWidth, FP(4));
  // The factor runs from the left edge to the right one at the given node: 0 + 0.5 * 4 = 2. The y
  // of the 2D vector is the world z, here 10.
  EXPECT_EQ(CalculateWaypointLerpPosition(lane, 1, FP(0.5)), FVector2(FP(2), FP(10)));
  EXPECT_EQ(CalculateWaypointLerpPosition(lane, 1, FP(1.5)), FVector2(FP(4), FP(10)));  // clamped

  // Node 0's left edge does not move: its direction comes from the right edge.
  WaypointsData bent;
  bent.Load(Json::parse(R"({"L": {"Route": [[[0,0,0],[4,0,0]],[[0,0,0],[4,0,3]],[[0,0,5],[4,0,5]]]}})"));
  // The left edge stays at (0, 0) while the right one goes from (4, 0) to (4, 3); the difference
  // (0, 3) normalises to up. Taking the left edge alone would mean normalising a zero vector.
  EXPECT_TRUE(IsUp(bent.GetWaypoints(1)->Orientations[0]));
  EXPECT_TRUE(IsUp(bent.GetWaypoints(1)->Orientations[1]));

  // Both edges stand still: logged, direction up.
  Platform::CapturingLogSink log;
  WaypointsData stuck;
  stuck.Load(Json::parse(R"({"S": {"Route": [[[1,0,1],[2,0,1]],[[1,0,1],[2,0,1]]]}})"));
  // There are two nodes but one line: only node 0 is reported, and both still end up with a usable
  // direction.
  ASSERT_EQ(Errors(log).size(), 1u);
  EXPECT_EQ(Errors(log)[0],
            "Could not calculate orientation of waypoint <S>. Node index is <0>. Left edge length is <0> and right "
            "edge length is <0>. Please re-bake the entire lane to avoid potential bugs.");
  EXPECT_EQ(stuck.GetWaypoints(1)->Orientations, (std::vector<FVector2>(2, FVector2::up())));
}

// Points on the border count as inside, even the corner (4, 20), while x = -0.001 is already
// outside. The second value of each point is the world z.
TEST(WaypointsData, OnLaneTest) {
  WaypointsData routes;
  routes.Load(Json::parse(kStraight));
  const struct {
    FVector2 point;
    bool inside;
  } cases[] = {
      {{FP(2), FP(5)}, true},   {{FP(5), FP(5)}, false}, {{FP(0), FP(10)}, true},  {{FP(4), FP(20)}, true},
      {{FP(2), FP(-1)}, false}, {{FP(2), FP(21)}, false}, {{FP(-0.001), FP(5)}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(routes.IsInWaypoint(c.point, false), c.inside) << c.point.x.ToString() << "," << c.point.y.ToString();
  }
  WaypointsData rally;
  rally.Load(Fixture("waypoints.json"));
  // The second argument leaves out routes with DisableRally set, so the same point can be on a
  // lane for one caller and off it for another.
  EXPECT_TRUE(rally.IsInWaypoint({FP(2), FP(15)}, false));  // only route a reaches z = 15
  EXPECT_FALSE(rally.IsInWaypoint({FP(2), FP(15)}, true));  // and it is rally-disabled
}

TEST(WaypointsData, ClosestPointOnRoad) {
  WaypointsData routes;
  routes.Load(Json::parse(kStraight));
  // Starts from -1, which is no valid id or index, so a call that leaves them unwritten cannot
  // pass by chance.
  std::int32_t id = -1, index = -1;
  FVector found;
  // The point is projected along the road, z = 5 on the first segment, and then placed across it
  // by the factor: half of the width 4 gives x = 2. The distance to the side (x = 10) has no
  // influence, and the height 3 is replaced by 0.
  EXPECT_TRUE(routes.FindClosestPointOnRoad(FVector(FP(10), FP(3), FP(5)), FP::Half, nullptr, id, index, found, false));
  EXPECT_EQ(found, FVector(FP(2), FP::Zero, FP(5)));
  EXPECT_EQ(index, 0);
  // The short overload uses the middle of the road. z = -3 lies before the first node and is
  // clamped to 0.
  EXPECT_EQ(routes.FindClosestPointOnRoad(FVector(FP(2), FP(7), FP(-3)), false), FVector(FP(2), FP::Zero, FP::Zero));
  EXPECT_TRUE(routes.FindClosestPointOnRoad(FVector(FP(3), FP(1), FP(15)), FP::One, nullptr, id, index, found, false));
  EXPECT_EQ(found, FVector(FP(4), FP::Zero, FP(15)));
  // The index is that of the node where the segment starts: z = 15 lies between nodes 1 and 2.
  EXPECT_EQ(index, 1);

  // Two routes at the same distance: the first keeps it. An allowed set narrows the search.
  WaypointsData two;
  two.Load(Fixture("waypoints.json"));  // a and b share the segment z = 0..10
  EXPECT_TRUE(two.FindClosestPointOnRoad(FVector(FP(9), FP::Zero, FP(5)), FP::Half, nullptr, id, index, found, false));
  EXPECT_EQ(id, 1);
  const std::set<std::int32_t> none;
  // An empty set means no restriction, just like a null pointer, and not "no route allowed". A
  // caller whose filter ends up empty therefore still gets a result.
  EXPECT_TRUE(two.FindClosestPointOnRoad(FVector(FP(9), FP::Zero, FP(5)), FP::Half, &none, id, index, found, false));
  EXPECT_EQ(id, 1);
  const std::set<std::int32_t> onlyB = {2};
  EXPECT_TRUE(two.FindClosestPointOnRoad(FVector(FP(9), FP::Zero, FP(5)), FP::Half, &onlyB, id, index, found, false));
  EXPECT_EQ(id, 2);
  EXPECT_TRUE(two.FindClosestPointOnRoad(FVector(FP(9), FP::Zero, FP(5)), FP::Half, nullptr, id, index, found, true));
  EXPECT_EQ(id, 2);  // a is rally-disabled
  const std::set<std::int32_t> missing = {7};
  const FVector from(FP(9), FP(1), FP(5));
  EXPECT_FALSE(two.FindClosestPointOnRoad(from, FP::Half, &missing, id, index, found, false));
  // On failure the search point comes back unchanged, its height 1 included, and the id is 0.
  // Callers must check the result, as found looks like an ordinary position.
  EXPECT_EQ(found, from);
  EXPECT_EQ(id, 0);
}

TEST(WaypointsData, LookupByName) {
  WaypointsData routes;
  routes.Load(Json::parse(kStraight));
  Platform::CapturingLogSink log;
  // Names are case-sensitive: "lane" does not find "Lane", and the failure is logged and answered
  // with 0.
  EXPECT_EQ(routes.GetWaypointsId("lane"), 0);
  EXPECT_EQ(Errors(log), (std::vector<std::string>{"Waypoints Data Error: Invalid name <lane> to get waypoints id."}));
  // The first id past the end gives null and no exception, unlike in the validator catalog.
  EXPECT_EQ(routes.GetWaypoints(2), nullptr);
}

}  // namespace
}  // namespace VORN::Engine::Data
