// JSON form of the region schema through the support layer.
#include <gtest/gtest.h>

#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/LevelDataExamples.h"

namespace {

using namespace VORN::Test::LevelData;

// Checks the region's JSON text, the sign of a zero size and the difference between an empty
// component and none, by writing regions out and comparing parsed ones with the shared example.
TEST(RegionJson, TextFormAndPresence) {
  EXPECT_EQ(VORN::Proto::ToJson(MakeRegion()), R"({"region":{"sizeX":4,"sizeY":-0}})");
  // Mixes a schema name with a JSON name, and -0.0 must keep its sign for the result to equal the
  // example.
  pb::Region back;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"region":{"size_x":4,"sizeY":-0.0}})", back));
  EXPECT_TRUE(VORN::Proto::Equals(back, MakeRegion()));
  pb::Region positiveZero;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"region":{"sizeX":4,"sizeY":0}})", positiveZero));
  EXPECT_FALSE(VORN::Proto::Equals(positiveZero, MakeRegion()));  // 0.0 and -0.0 differ

  pb::Region empty;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"region":{}})", empty));
  EXPECT_TRUE(empty.has_region());
  EXPECT_EQ(VORN::Proto::ToJson(empty), R"({"region":{}})");
  EXPECT_EQ(VORN::Proto::ToJson(pb::Region()), "{}");
}

}  // namespace
