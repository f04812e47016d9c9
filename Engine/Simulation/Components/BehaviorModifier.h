#pragma once
// BehaviorModifier: the fixed-point modification that passive behaviours accumulate on a stat.
// Apply(v) = ((v + Scaled) x (1 + AdditiveFactor) x (1 + UnifiedFactor) x (1 + MultiplierFactor))
// + Unscaled, the products taken left to right in FP, so the all-zero modifier changes nothing.

#include "math/FP.h"
#include "math/Utilities/Blittable/Bool.h"

namespace VORN::Engine::Simulation {

using Common::FixedPointMath::FP;

struct BehaviorModifier {
  FP Scaled;
  FP Unscaled;
  FP AdditiveFactor;
  FP PositiveUnifiedFactor;
  FP NegativeUnifiedFactor;
  FP MultiplierFactor;

  FP UnifiedFactor() const noexcept { return PositiveUnifiedFactor + NegativeUnifiedFactor; }

  FP Apply(FP value) const noexcept {
    const FP one = FP::One;
    return (value + Scaled) * (one + AdditiveFactor) * (one + UnifiedFactor()) * (one + MultiplierFactor) + Unscaled;
  }

  bool IsEmpty() const noexcept {
    return Scaled == FP::Zero && Unscaled == FP::Zero && AdditiveFactor == FP::Zero && UnifiedFactor() == FP::Zero &&
           MultiplierFactor == FP::Zero;
  }

  friend bool operator==(const BehaviorModifier&, const BehaviorModifier&) = default;
};

// An optional modifier (for example the one a caster hands to the damage it deals).
struct BehaviorModifierOrNull {
  Common::Bool HasValue;
  BehaviorModifier Value;
};

}  // namespace VORN::Engine::Simulation
