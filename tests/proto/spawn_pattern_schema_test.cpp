// Binary form of the spawn-pattern schema, checked against protoc's reading of the schema file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;

// Sends a full pattern and group through protoc and back, and checks separately that a bound set
// to zero survives the generated classes' own bytes.
TEST(SpawnPatternSchema, ExamplesSetEveryFieldAndRoundTrip) {
  const auto pattern = MakeSpawnPattern();
  const auto group = MakeSpawnGroup();
  EXPECT_THAT(UnsetFields(pb::SpawnPattern::descriptor()->file(), {&pattern, &group}), testing::IsEmpty());
  for (const google::protobuf::Message* example : std::initializer_list<const google::protobuf::Message*>{&pattern, &group}) {
    SCOPED_TRACE(example->GetTypeName());
    ExpectProtocRoundTripMapsByKey(*example);
  }
}

TEST(SpawnPatternSchema, ZeroBoundsStayPresent) {
  pb::SpawnPattern pattern;
  // Only one bound of one range is set, so the parse must bring back exactly that: min present at
  // 0, max and the whole interval absent.
  pattern.mutable_dispersal()->set_min(0);
  pb::SpawnPattern back;
  ASSERT_TRUE(back.ParseFromString(pattern.SerializeAsString()));
  EXPECT_FALSE(back.has_interval());
  ASSERT_TRUE(back.has_dispersal());
  EXPECT_TRUE(back.dispersal().has_min());
  EXPECT_FALSE(back.dispersal().has_max());
}

}  // namespace
