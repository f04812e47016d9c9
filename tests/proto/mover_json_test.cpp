// JSON form and merge of vorn/engine/mover.proto through the support layer.
#include <gtest/gtest.h>

#include <string>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/EffectExamples.h"
#include "tests/proto/SchemaJsonTesting.h"
#include "vorn/engine/mover.pb.h"

namespace VORN::Test {
namespace {

namespace pb = vorn::engine::proto;
using Proto::Equals;
using Proto::ToJson;

TEST(MoverJson, ExamplesRoundTrip) {
  for (const auto& [name, text] : MoverExamples()) {
    SCOPED_TRACE(name);
    ExpectJsonRoundTrip(FromText<pb::Mover>(text));
  }
}

TEST(MoverJson, KeysAndChoices) {
  EXPECT_EQ(ToJson(FromText<pb::Mover>(R"(comment: "c" stay_on_nav_mesh: false
      sine_wave { peak_count: 0 speed_expressions { named_expression { name: "n" } } })")),
            R"({"sineWave":{"peakCount":0,"speedExpressions":[{"namedExpression":{"name":"n"}}]},)"
            R"("stayOnNavMesh":false,"comment":"c"})");
  EXPECT_EQ(ToJson(FromText<pb::Mover>("orbiting { degree_per_second: 90 bind_to_owner: false axis { } }")),
            R"({"orbiting":{"bindToOwner":false,"axis":{},"degreePerSecond":90}})");
  EXPECT_TRUE(Equals(FromJson<pb::Mover>(R"({"ballistic":{"flight_time_range":0.5,"flightTime":1}})"),
                     FromText<pb::Mover>("ballistic { flight_time: 1 flight_time_range: 0.5 }")));

  const char* rejected[] = {
      R"({"guidance":{},"ballistic":{}})",
      R"({"orbiting":{"speed":1,"degreePerSecond":2}})",
      R"({"orbiting":{"degreePerSecond":1,"degree_per_second":2}})",
      R"({"noRotation":true,"no_rotation":false})",
  };
  for (const char* json : rejected) {
    pb::Mover mover;
    EXPECT_EQ(Proto::ParseJson(json, mover).error, Proto::JsonError::Schema) << json;
  }
}

TEST(MoverMerge, ModulesMergeLaterDefinitionsIntoEarlierOnes) {
  struct Case {
    const char* what;
    const char* earlier;
    const char* later;
    const char* expected;
  };
  const Case cases[] = {
      {"another kind replaces with a copy", "guidance { speed: 3 } upright: true", "orbiting { radius: 2 }",
       "orbiting { radius: 2 } upright: true"},
      {"the same kind merges, lists join",
       R"(guidance { speed: 3 max_speed: 9 speed_expressions { named_expression { name: "a" } } })",
       R"(guidance { speed: 4 speed_expressions { named_expression { name: "b" } } } no_rotation: true)",
       R"(guidance { speed: 4 max_speed: 9 speed_expressions { named_expression { name: "a" } }
          speed_expressions { named_expression { name: "b" } } } no_rotation: true)"},
      {"an orbit speed replaces either speed", "orbiting { speed: 5 radius: 1 }", "orbiting { degree_per_second: 45 }",
       "orbiting { degree_per_second: 45 radius: 1 }"},
      {"the axis merges field by field", "orbiting { axis { up: 1 } }", "orbiting { axis { right: 0 } }",
       "orbiting { axis { up: 1 right: 0 } }"},
  };
  for (const Case& c : cases) {
    auto merged = FromText<pb::Mover>(c.earlier);
    Proto::Merge(merged, FromText<pb::Mover>(c.later));
    EXPECT_TRUE(Equals(merged, FromText<pb::Mover>(c.expected))) << c.what << ": " << ToJson(merged);
  }
}

}  // namespace
}  // namespace VORN::Test
