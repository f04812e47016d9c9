// Binary form of the waypoint routes schema, checked against protoc's reading of the schema
// file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;
const char* const kFile = "vorn/engine/waypoints.proto";

TEST(WaypointsSchema, ExampleSetsEveryFieldAndRoundTrips) {
  const auto routes = MakeRoutes();
  EXPECT_THAT(UnsetFields(pb::WayPointsData::descriptor()->file(), {&routes}), testing::IsEmpty());
  ExpectProtocRoundTripMapsByKey(routes);
}

TEST(WaypointsSchema, NoRoutesIsZeroBytes) { EXPECT_EQ(pb::WayPointsData().SerializeAsString(), ""); }

// The flag is written after the pairs even when false, and protoc writes the same bytes.
TEST(WaypointsSchema, FalseFlagFollowsThePairs) {
  pb::Route route;
  *route.add_pointpairs() = Pair(0, 0, 2);
  *route.add_pointpairs() = Pair(0, 1, 2);
  route.set_disablerally(false);
  const std::string bytes = route.SerializeAsString();
  EXPECT_EQ(ToHex(bytes.substr(bytes.size() - 2)), "10 00");
  const std::string text = ProtocDecode(kFile, "vorn.engine.proto.Route", bytes);
  EXPECT_NE(text.find("DisableRally: false"), std::string::npos) << text;
  EXPECT_EQ(ProtocEncode(kFile, "vorn.engine.proto.Route", text), bytes);
}

TEST(WaypointsSchema, AbsentPointIsNoValue) {
  pb::PointPair pair;
  *pair.mutable_rightpoint() = V3(2, 0, 0);
  pb::PointPair back;
  ASSERT_TRUE(back.ParseFromString(pair.SerializeAsString()));
  EXPECT_FALSE(back.has_leftpoint());
  EXPECT_TRUE(back.has_rightpoint());
}

// A left point met twice is merged: components of the second win, the others stay.
TEST(WaypointsSchema, RepeatedPointMerges) {
  pb::PointPair first, second;
  *first.mutable_leftpoint() = V3(1, 2, 3);
  second.mutable_leftpoint()->set_x(9);
  pb::PointPair merged;
  ASSERT_TRUE(merged.ParseFromString(first.SerializeAsString() + second.SerializeAsString()));
  EXPECT_EQ(merged.leftpoint().x(), 9);
  EXPECT_EQ(merged.leftpoint().y(), 2);
  EXPECT_EQ(merged.leftpoint().z(), 3);
}

// Entry order is carried as read; route names are kept exactly, case included.
TEST(WaypointsSchema, RouteNamesAndOrderAreKept) {
  pb::WayPointsData routes;
  for (const char* name : {"b", "B", "A"}) routes.add_routesdata()->set_key(name);
  pb::WayPointsData back;
  ASSERT_TRUE(back.ParseFromString(routes.SerializeAsString()));
  ASSERT_EQ(back.routesdata_size(), 3);
  EXPECT_EQ(back.routesdata(0).key(), "b");
  EXPECT_EQ(back.routesdata(1).key(), "B");
  EXPECT_EQ(back.routesdata(2).key(), "A");
}

}  // namespace
