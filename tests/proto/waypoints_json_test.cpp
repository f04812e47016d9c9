// JSON text of the waypoint routes schema through the support layer: the text the route
// catalog reads by key.
#include <gtest/gtest.h>

#include <string>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/LevelDataExamples.h"

namespace {

using namespace VORN::Test::LevelData;

TEST(WaypointsJson, RoutesText) {
  // An empty route list leaves no key at all, not an empty "RoutesData" object.
  EXPECT_EQ(VORN::Proto::ToJson(pb::WayPointsData()), "{}");
  pb::WayPointsData routes;
  // Routes are held as repeated entries with a key and a value, yet the JSON shows them as one
  // object keyed by route name.
  auto* entry = routes.add_routesdata();
  entry->set_key("Lane");
  *entry->mutable_value()->add_pointpairs() = Pair(0, 0, 2);
  *entry->mutable_value()->add_pointpairs() = Pair(0, 1, 2);
  entry->mutable_value()->set_disablerally(true);
  const std::string json = VORN::Proto::ToJson(routes);
  // Coordinates that were set to 0 are still written. Pair(0, 1, 2) gives the left point (0, 0, 1)
  // and the right point (2, 0, 1).
  EXPECT_EQ(json,
            R"({"RoutesData":{"Lane":{"PointPairs":[)"
            R"({"LeftPoint":{"X":0,"Y":0,"Z":0},"RightPoint":{"X":2,"Y":0,"Z":0}},)"
            R"({"LeftPoint":{"X":0,"Y":0,"Z":1},"RightPoint":{"X":2,"Y":0,"Z":1}}],"DisableRally":true}}})");
  pb::WayPointsData back;
  ASSERT_TRUE(VORN::Proto::ParseJson(json, back));
  EXPECT_TRUE(VORN::Proto::Equals(routes, back));
}

TEST(WaypointsJson, ExampleRoundTripsAndKeepsOrder) {
  const auto routes = MakeRoutes();
  pb::WayPointsData back;
  ASSERT_TRUE(VORN::Proto::ParseBinary(VORN::Proto::ToBinary(routes), back));
  const std::string json = VORN::Proto::ToJson(back);
  // The prefix is 15 characters long, so finding "B" at 15 means it is the first route written,
  // after both the binary and the JSON step.
  EXPECT_EQ(json.find("\"B\""), std::string("{\"RoutesData\":{").size());
  EXPECT_NE(json.find("\"DisableRally\":false"), std::string::npos);
  pb::WayPointsData fromJson;
  ASSERT_TRUE(VORN::Proto::ParseJson(json, fromJson));
  EXPECT_TRUE(VORN::Proto::Equals(routes, fromJson));

  // Names are kept exactly; two routes whose names differ in case are two routes.
  pb::WayPointsData cased;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"RoutesData":{"lane":{},"Lane":{}}})", cased));
  EXPECT_EQ(cased.routesdata_size(), 2);
}

TEST(WaypointsJson, MergedRouteAppendsPairsAndMergesPoints) {
  pb::Route route, more;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"PointPairs":[{"LeftPoint":{"X":1}}]})", route));
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"PointPairs":[{"RightPoint":{"X":2}}],"DisableRally":false})", more));
  // Pairs are appended and not matched by index: the result is one pair with only a left point and
  // one with only a right point.
  VORN::Proto::Merge(route, more);
  ASSERT_EQ(route.pointpairs_size(), 2);
  EXPECT_TRUE(route.has_disablerally());

  pb::PointPair pair, other;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"LeftPoint":{"X":1,"Y":5}})", pair));
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"LeftPoint":{"Y":7,"Z":3}})", other));
  // Single points merge by component: X stays 1, Y goes from 5 to 7, and Z 3 is added.
  VORN::Proto::Merge(pair, other);
  EXPECT_EQ(VORN::Proto::ToJson(pair), R"({"LeftPoint":{"X":1,"Y":7,"Z":3}})");
}

}  // namespace
