// Binary form of the region schema, checked against protoc's reading of the schema file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/LevelDataProtoc.h"

namespace {

using namespace VORN::Test::LevelData;
const char* const kFile = "vorn/engine/region.proto";

TEST(RegionSchema, ExampleSetsEveryFieldAndRoundTrips) {
  const auto region = MakeRegion();
  EXPECT_THAT(FieldsNotCovered(pb::Region::descriptor()->file(), {&region}), testing::IsEmpty());
  ExpectBinaryRoundTrip(region);
  ExpectProtocRoundTrip(region, kFile);
}

TEST(RegionSchema, EmptyComponentIsPresent) {
  pb::Region region;
  region.mutable_region();
  EXPECT_EQ(Hex(region.SerializeAsString()), "0A 00");
  EXPECT_EQ(Hex(ProtocEncode(kFile, "vorn.engine.proto.Region", "region {}")), "0A 00");
  pb::Region back;
  ASSERT_TRUE(back.ParseFromString(region.SerializeAsString()));
  EXPECT_TRUE(back.has_region());
  EXPECT_FALSE(pb::Region().has_region());
  EXPECT_EQ(pb::Region().SerializeAsString(), "");
}

}  // namespace
