// JSON form of the spawn-pattern schema through the support layer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;

// Fixes the exact JSON text of a spawn pattern and a spawn group, then reads it back to equal
// messages, zeros and unset fields included.
TEST(SpawnPatternJson, ExamplesRoundTrip) {
  const auto pattern = MakeSpawnPattern();
  EXPECT_EQ(VORN::Proto::ToJson(pattern), R"({"interval":{"min":0.5,"max":1.25},"dispersal":{"min":0,"max":1}})");
  ExpectJsonRoundTrip(pattern);

  const auto group = MakeSpawnGroup();
  EXPECT_EQ(VORN::Proto::ToJson(group),
            R"({"spawnGroupPattern":[{"unit":"Goblin","delay":0,"offset":-0.25},{"unit":"Ogre"}]})");
  pb::SpawnGroup groupBack;
  // The field name works as a key as well as the JSON name, and a quoted "0" reads as a number.
  // Ogre has no delay or offset, and Equals would notice if they came back as zeros.
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"spawn_group_pattern":[{"unit":"Goblin","delay":"0","offset":-0.25},{"unit":"Ogre"}]})",
                                     groupBack));
  EXPECT_TRUE(VORN::Proto::Equals(group, groupBack));
}

}  // namespace
