/*
 * Converts behaviour modifiers to fixed point, merges several modifiers or stacks into one, and
 * applies the result to a base value. FromProto creates a modifier, Accumulate folds others into
 * it, and Apply reaches ApplyFactors only when the result is not empty.
 */
#include "Engine/Data/Catalogs/BehaviorModifier.h"

#include "math/FMath.h"
#include "math/FixedMathExtensions.h"
#include "vorn/engine/behavior.pb.h"

namespace VORN::Engine::Data {

using Common::FixedMathExtensions;
using Common::FixedPointMath::FMath;
using Common::FixedPointMath::FP;

BehaviorModifier BehaviorModifier::FromProto(const vorn::engine::proto::BehaviorModifier& proto) {
  BehaviorModifier m;
  m.Scaled = FP(proto.scaled());
  m.Unscaled = FP(proto.unscaled());
  m.AdditiveFactor = FP(proto.additive_factor());
  m.MultiplierFactor = FP(proto.multiplier_factor());
  const FP unified = FP(proto.unified_factor());
  // Split by sign so that bonuses and penalties can be merged separately: -0.3 fills only the
  // negative field.
  if (unified >= FP::Zero) {
    m.PositiveUnifiedFactor = unified;
  } else {
    m.NegativeUnifiedFactor = unified;
  }
  return m;
}

void BehaviorModifier::Accumulate(const BehaviorModifier& m) {
  Scaled += m.Scaled;
  Unscaled += m.Unscaled;
  AdditiveFactor += m.AdditiveFactor;
  // Unified factors do not add up within a sign: 0.2, 0.5 and -0.3 combine to 0.5 - 0.3 = 0.2.
  PositiveUnifiedFactor = FMath::Max(PositiveUnifiedFactor, m.PositiveUnifiedFactor);
  NegativeUnifiedFactor = FMath::Min(NegativeUnifiedFactor, m.NegativeUnifiedFactor);
  // Two factors of 0.5 give 1.5 x 1.5 - 1 = 1.25.
  MultiplierFactor = (FP::One + MultiplierFactor) * (FP::One + m.MultiplierFactor) - FP::One;
}

void BehaviorModifier::Accumulate(const BehaviorModifier& m, std::int32_t cnt) {
  const FP times = FP(cnt);  // an integer: each product is an exact multiple of the raw value
  Scaled += m.Scaled * times;
  Unscaled += m.Unscaled * times;
  AdditiveFactor += m.AdditiveFactor * times;
  PositiveUnifiedFactor = FMath::Max(PositiveUnifiedFactor, m.PositiveUnifiedFactor);
  NegativeUnifiedFactor = FMath::Min(NegativeUnifiedFactor, m.NegativeUnifiedFactor);
  FP base = FP::One + m.MultiplierFactor;
  // A factor below -1 would make the sign flip with each stack; held at 0, one or more stacks give
  // -1.
  if (base < FP::Zero) base = FP::Zero;
  MultiplierFactor = (FP::One + MultiplierFactor) * FixedMathExtensions::Pow(base, cnt) - FP::One;
}

FP BehaviorModifier::ApplyFactors(FP value) const {
  // With value 100, Scaled 10, additive 0.5, unified 0.2, multiplier 1 and Unscaled 5: 110, 165,
  // 198, then 396 + 5 = 401.
  const FP a = value + Scaled;
  const FP b = a * (FP::One + AdditiveFactor);
  const FP c = b * (FP::One + UnifiedFactor());
  return Unscaled + c * (FP::One + MultiplierFactor);
}

bool BehaviorProtoExtensions::IsEmpty(const vorn::engine::proto::BehaviorModifier* modifier) {
  return modifier == nullptr || (modifier->scaled() == 0 && modifier->unscaled() == 0 && modifier->additive_factor() == 0 &&
                                 modifier->unified_factor() == 0 && modifier->multiplier_factor() == 0);
}

}  // namespace VORN::Engine::Data
