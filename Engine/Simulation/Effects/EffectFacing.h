#pragma once
// The facing rule shared by the kinds that place something between two points: the horizontal
// direction from one point to the other, when it is long enough to give a direction.

#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"

namespace VORN::Engine::Simulation {

// LookRotation of (to - from) with its height dropped, when its squared length exceeds
// FP::Epsilon (0.001); false, with `rotation` untouched, otherwise.
inline bool HorizontalLookRotation(Common::FixedPointMath::FVector from, Common::FixedPointMath::FVector to,
                                   Common::FixedPointMath::FQuaternion& rotation) {
  using Common::FixedPointMath::FP;
  using Common::FixedPointMath::FQuaternion;
  using Common::FixedPointMath::FVector;
  FVector d = to - from;
  d.y = FP::Zero;
  if (d.sqrMagnitude() <= FP::Epsilon) return false;
  rotation = FQuaternion::LookRotation(d, FVector::up());
  return true;
}

}  // namespace VORN::Engine::Simulation
