// Binary form of the region schema, checked against protoc's reading of the schema file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;
// Checks that the region example fills its schema file and survives a round trip through protoc,
// and that an empty component is written and read back as present.
const char* const kFile = "vorn/engine/region.proto";

TEST(RegionSchema, ExampleSetsEveryFieldAndRoundTrips) {
  const auto region = MakeRegion();
  EXPECT_THAT(UnsetFields(pb::Region::descriptor()->file(), {&region}), testing::IsEmpty());
  ExpectProtocRoundTripMapsByKey(region);
}

TEST(RegionSchema, EmptyComponentIsPresent) {
  pb::Region region;
  // Nothing is set inside, yet the component becomes present and is written as 0a 00: field 1 with
  // length 0. A region without it writes no bytes.
  region.mutable_region();
  ExpectWrittenAsProtocWrites(kFile, "vorn.engine.proto.Region", "region {}", region.SerializeAsString(), "0a 00");
  pb::Region back;
  ASSERT_TRUE(back.ParseFromString(region.SerializeAsString()));
  EXPECT_TRUE(back.has_region());
  EXPECT_FALSE(pb::Region().has_region());
  EXPECT_EQ(pb::Region().SerializeAsString(), "");
}

}  // namespace
