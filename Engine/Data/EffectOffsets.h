// Helpers over the effect offset records.
#pragma once

#include "math/FVector.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Data {

// True when all three components read 0. An absent offset reads as all zero, so
// `IsZeroOffset(launch.impact_offset())` is true for an absent offset too; the persistent
// and missile readers skip such offsets.
bool IsZeroOffset(const vorn::engine::proto::EffectOffset& offset);

// The offset as a fixed-point vector: x = right, y = up, z = forward, each component
// converted from its double as FP converts a double. An absent offset gives the zero vector.
Common::FixedPointMath::FVector ToVector(const vorn::engine::proto::EffectOffset& offset);

// The current offset record for an old launch offset, copied component by component by
// name (the two records number their fields differently). All three components are set,
// 0 where the old one was absent; the old `direction` is dropped.
vorn::engine::proto::EffectOffset ConvertImpactLocationOffset(
    const vorn::engine::proto::EffectLaunchMissile::ImpactLocationOffset& old);

}  // namespace VORN::Engine::Data
