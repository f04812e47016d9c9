#pragma once
// The fixed-point stat modifier of behaviours: how the modifiers of several behaviours (and
// stacks) combine, and how the combined modifier changes a base value. Plain fixed-size values
// (no allocation), fit for components, action records and blobs.

#include <cstdint>

#include "math/FP.h"
#include "math/Utilities/Blittable/Bool.h"

namespace vorn::engine::proto {
class BehaviorModifier;
}  // namespace vorn::engine::proto

namespace VORN::Engine::Data {

struct BehaviorModifier {
  using FP = Common::FixedPointMath::FP;

  FP Scaled;                 // added before the factors
  FP Unscaled;               // added after the factors
  FP AdditiveFactor;         // summed; the value is multiplied by 1 + it
  FP PositiveUnifiedFactor;  // the strongest bonus (0 when none)
  FP NegativeUnifiedFactor;  // the strongest penalty (0 when none)
  FP MultiplierFactor;       // combined multiplicatively; the value is multiplied by 1 + it

  FP UnifiedFactor() const { return PositiveUnifiedFactor + NegativeUnifiedFactor; }

  static BehaviorModifier FromProto(const vorn::engine::proto::BehaviorModifier& proto);
  void Accumulate(const BehaviorModifier& modifier);
  // `modifier` folded in `cnt` times (a behaviour with `cnt` stacks).
  void Accumulate(const BehaviorModifier& modifier, std::int32_t cnt);
  // ((value + Scaled) x (1 + Additive)) x (1 + Unified), then x (1 + Multiplier) + Unscaled:
  // one fixed-point product per step, in this order. An empty modifier gives `value` itself,
  // which is what those steps compute for it (adding 0 and multiplying by 1 are exact), without
  // the products.
  FP Apply(FP value) const { return IsEmpty() ? value : ApplyFactors(value); }
  bool IsEmpty() const {
    return Scaled == FP::Zero && Unscaled == FP::Zero && AdditiveFactor == FP::Zero && UnifiedFactor() == FP::Zero &&
           MultiplierFactor == FP::Zero;
  }

  friend bool operator==(const BehaviorModifier&, const BehaviorModifier&) = default;

 private:
  FP ApplyFactors(FP value) const;
};

// An optional modifier inside plain records; all zero means none.
struct BehaviorModifierOrNull {
  Common::Bool HasValue;
  BehaviorModifier Value;

  BehaviorModifierOrNull() = default;
  BehaviorModifierOrNull(const BehaviorModifier& value) : HasValue(true), Value(value) {}  // NOLINT(google-explicit-constructor)
};

struct BehaviorProtoExtensions {
  static BehaviorModifier ToFixedPoint(const vorn::engine::proto::BehaviorModifier& modifier) {
    return BehaviorModifier::FromProto(modifier);
  }
  // True for an absent message (null) and for one whose five numbers are all 0.
  static bool IsEmpty(const vorn::engine::proto::BehaviorModifier* modifier);
};

}  // namespace VORN::Engine::Data
