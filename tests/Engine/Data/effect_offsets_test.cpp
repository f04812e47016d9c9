// Offset helpers: what counts as no offset, and the conversion of old launch offsets.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Data/EffectOffsets.h"
#include "proto/support/Binary.h"
#include "proto/support/Message.h"
#include "tests/proto/SchemaTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using VORN::Test::FromText;

TEST(IsZeroOffset, AbsentAndAllZeroCountAsNoOffset) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"forward: 0 right: 0 up: 0", true},
      {"up: -0", true},
      {"right: 1e-300", false},
      {"forward: -2", false},
      {"up: nan", false},
  };
  for (const auto& [text, zero] : cases) EXPECT_EQ(IsZeroOffset(FromText<pb::EffectOffset>(text)), zero) << text;
  // An absent offset field reads as the empty record.
  EXPECT_TRUE(IsZeroOffset(pb::EffectLaunchMissile().impact_offset()));
}

TEST(EffectOffsetToVector, RightUpForwardBecomeXYZ) {
  using Common::FixedPointMath::FP;
  using Common::FixedPointMath::FVector;
  const auto vector = ToVector(FromText<pb::EffectOffset>("forward: 3 right: -1.5 up: 0.25"));
  EXPECT_EQ(vector.x.RawValue(), -(int64_t{3} << 31));
  EXPECT_EQ(vector.y.RawValue(), int64_t{1} << 30);
  EXPECT_EQ(vector.z.RawValue(), int64_t{3} << 32);
  // Components convert from the double itself, never through single precision.
  EXPECT_EQ(ToVector(FromText<pb::EffectOffset>("up: 0.1")).y, FP(0.1));
  EXPECT_NE(ToVector(FromText<pb::EffectOffset>("up: 0.1")).y, FP::FromFloat(0.1f));
  EXPECT_EQ(ToVector(pb::EffectOffset()), FVector::zero());
  EXPECT_EQ(ToVector(FromText<pb::EffectOffset>("right: 2")), FVector(FP(2.0), FP(0.0), FP(0.0)));
}

TEST(ConvertImpactLocationOffset, CopiesByNameAndSetsAllThree) {
  struct Case {
    const char* old;
    const char* expected;
  };
  const Case cases[] = {
      {"direction: CASTER_TO_TARGET right: 1.5", "forward: 0 right: 1.5 up: 0"},
      {"right: 1 up: 2 forward: 3", "forward: 3 right: 1 up: 2"},
      {"", "forward: 0 right: 0 up: 0"},
  };
  for (const Case& c : cases) {
    const auto converted = ConvertImpactLocationOffset(FromText<pb::EffectLaunchMissile::ImpactLocationOffset>(c.old));
    EXPECT_TRUE(Proto::Equals(converted, FromText<pb::EffectOffset>(c.expected))) << c.old;
    // Three fields of nine bytes each, zeros included.
    EXPECT_EQ(Proto::ToBinary(converted).size(), 27u) << c.old;
  }
}

}  // namespace
}  // namespace VORN::Engine::Data
