/*
 * Tests effect offsets for zero and converts them to a fixed-point vector or from the old launch
 * record, each function reading nothing but its argument.
 */
#include "Engine/Data/EffectOffsets.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;

bool IsZeroOffset(const pb::EffectOffset& offset) {
  // Negative zero counts as zero; a NaN component gives false.
  return offset.forward() == 0.0 && offset.right() == 0.0 && offset.up() == 0.0;
}

Common::FixedPointMath::FVector ToVector(const pb::EffectOffset& offset) {
  using Common::FixedPointMath::FP;
  return {FP(offset.right()), FP(offset.up()), FP(offset.forward())};
}

pb::EffectOffset ConvertImpactLocationOffset(const pb::EffectLaunchMissile::ImpactLocationOffset& old) {
  pb::EffectOffset offset;
  offset.set_forward(old.forward());
  offset.set_right(old.right());
  offset.set_up(old.up());
  return offset;
}

}  // namespace VORN::Engine::Data
