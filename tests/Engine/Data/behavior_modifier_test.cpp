// Stat modifiers: conversion, combining several modifiers and stacks, and applying the result.
#include <gtest/gtest.h>

#include "Engine/Data/Catalogs/BehaviorModifier.h"

namespace VORN::Engine::Data {
namespace {

using Common::FixedPointMath::FP;
namespace pb = vorn::engine::proto;

// Checks the arithmetic of stat modifiers in fixed point: a proto becomes a modifier, several are
// accumulated into one total, and the total is applied to a stat value. Each kind of term combines
// by its own rule: scaled, unscaled and additive amounts add up per stack, multipliers compound,
// and unified factors keep only the strongest bonus and the strongest penalty. Most inputs are
// exact binary fractions, so results can be compared for equality.
BehaviorModifier Multiplier(double factor) {
  BehaviorModifier m;
  m.MultiplierFactor = FP(factor);
  return m;
}

TEST(BehaviorModifier, ApplyStepsInOrder) {
  // An empty modifier must return its input bit for bit, even at the largest value and at the
  // smallest raw step, where a stray overflow or rounding would show.
  for (const FP v : {FP::Zero, FP(100), FP(-7.5), FP::MaxValue, FP::FromRaw(1)}) EXPECT_EQ(BehaviorModifier{}.Apply(v), v);
  BehaviorModifier m;
  m.Scaled = FP(10);
  m.AdditiveFactor = FP(0.5);
  m.PositiveUnifiedFactor = FP(0.25);
  m.MultiplierFactor = FP(1);
  m.Unscaled = FP(5);
  // 100 + 10 = 110, times 1.5 is 165, times 1.25 is 206.25, times 2 is 412.5, plus 5 is 417.5. The
  // unscaled amount comes last, so no factor touches it.
  EXPECT_EQ(m.Apply(FP(100)), FP(417.5));
  // 0.2 is rounded down in fixed point, and every product rounds down again.
  m.PositiveUnifiedFactor = FP(0.2);
  // Exact arithmetic would give 165 * 1.2 * 2 + 5 = 401; the rounding leaves the result just below
  // that.
  EXPECT_LT(m.Apply(FP(100)), FP(401));
  EXPECT_GT(m.Apply(FP(100)), FP(400.99999));
}

TEST(BehaviorModifier, Accumulate) {
  BehaviorModifier total;
  for (double unified : {0.2, 0.5, -0.3}) {
    pb::BehaviorModifier proto;
    proto.set_unified_factor(unified);
    proto.set_scaled(1);
    total.Accumulate(BehaviorModifier::FromProto(proto));
  }
  // Of 0.2 and 0.5 the larger wins, they don't add up to 0.7. The penalty of -0.3 is tracked apart
  // and only meets the bonus in UnifiedFactor().
  EXPECT_EQ(total.PositiveUnifiedFactor, FP(0.5));
  EXPECT_EQ(total.NegativeUnifiedFactor, FP(-0.3));
  EXPECT_EQ(total.UnifiedFactor(), FP(0.5) + FP(-0.3));
  EXPECT_EQ(total.Scaled, FP(3));

  BehaviorModifier twice;
  twice.Accumulate(Multiplier(1));
  twice.Accumulate(Multiplier(1));
  // Factors are stored as the amount above 1, so two of them give (1 + 1) * (1 + 1) - 1 = 3.
  EXPECT_EQ(twice.MultiplierFactor, FP(3));

  BehaviorModifier stacks;
  stacks.Accumulate(Multiplier(1), 3);
  // Three stacks compound the same way: 2^3 - 1 = 7.
  EXPECT_EQ(stacks.MultiplierFactor, FP(7));

  for (int cnt : {1, 2, 5}) {
    BehaviorModifier negative;
    negative.Accumulate(Multiplier(-2), cnt);
    // 1 - 2 would be a negative base, and an even count would turn it positive again: (-1)^2 - 1 =
    // 0.
    EXPECT_EQ(negative.MultiplierFactor, FP(-1)) << cnt;  // the base is taken as 0
  }

  BehaviorModifier none = Multiplier(0.5);
  none.Scaled = FP(2);
  BehaviorModifier m = Multiplier(1);
  m.Scaled = FP(4);
  m.AdditiveFactor = FP(0.5);
  m.Unscaled = FP(1);
  m.PositiveUnifiedFactor = FP(0.75);
  m.NegativeUnifiedFactor = FP(-0.25);
  // With a count of 0 the amounts and the multiplier stay as they were, but the unified factors
  // are still taken over, because they ignore the count.
  none.Accumulate(m, 0);
  EXPECT_EQ(none.Scaled, FP(2));
  EXPECT_EQ(none.Unscaled, FP::Zero);
  EXPECT_EQ(none.AdditiveFactor, FP::Zero);
  EXPECT_EQ(none.MultiplierFactor, FP(0.5));
  EXPECT_EQ(none.PositiveUnifiedFactor, FP(0.75));
  EXPECT_EQ(none.NegativeUnifiedFactor, FP(-0.25));

  BehaviorModifier stacked;
  stacked.Accumulate(m, 4);
  EXPECT_EQ(stacked.Scaled, FP(16));
  EXPECT_EQ(stacked.Unscaled, FP(4));
  EXPECT_EQ(stacked.AdditiveFactor, FP(2));
  // (1 + 1)^4 - 1 = 15, while the amounts above are just four times their single value.
  EXPECT_EQ(stacked.MultiplierFactor, FP(15));
  EXPECT_EQ(stacked.PositiveUnifiedFactor, FP(0.75));  // once, whatever the count
}

TEST(BehaviorModifier, ConversionAndEmptiness) {
  pb::BehaviorModifier proto;
  proto.set_unified_factor(-0.25);
  proto.set_multiplier_factor(2);
  const BehaviorModifier m = BehaviorProtoExtensions::ToFixedPoint(proto);
  EXPECT_EQ(m.NegativeUnifiedFactor, FP(-0.25));
  // The proto has one unified factor; its sign decides which of the two fields receives it, and
  // zero leaves both at zero.
  EXPECT_EQ(m.PositiveUnifiedFactor, FP::Zero);
  EXPECT_EQ(m.MultiplierFactor, FP(2));
  proto.set_unified_factor(0);
  EXPECT_EQ(BehaviorModifier::FromProto(proto).NegativeUnifiedFactor, FP::Zero);
  EXPECT_EQ(BehaviorModifier::FromProto(proto).PositiveUnifiedFactor, FP::Zero);

  EXPECT_TRUE(BehaviorProtoExtensions::IsEmpty(nullptr));
  EXPECT_FALSE(BehaviorProtoExtensions::IsEmpty(&proto));
  EXPECT_TRUE(BehaviorProtoExtensions::IsEmpty(&pb::BehaviorModifier::default_instance()));

  EXPECT_TRUE(BehaviorModifier{}.IsEmpty());
  BehaviorModifier cancelled;
  cancelled.PositiveUnifiedFactor = FP(0.5);
  cancelled.NegativeUnifiedFactor = FP(-0.5);
  // Emptiness looks at the sum of the unified factors, so 0.5 and -0.5 cancel out although both
  // fields are set.
  EXPECT_TRUE(cancelled.IsEmpty());
  EXPECT_FALSE(Multiplier(0.5).IsEmpty());

  const BehaviorModifierOrNull absent;
  EXPECT_FALSE(absent.HasValue);
  // A plain modifier converts implicitly and marks the value as present.
  const BehaviorModifierOrNull present = Multiplier(1);
  EXPECT_TRUE(present.HasValue);
  EXPECT_EQ(present.Value, Multiplier(1));
}

}  // namespace
}  // namespace VORN::Engine::Data
