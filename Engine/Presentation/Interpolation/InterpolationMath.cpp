/*
 * Turns the time left until the next tick into a smooth presentation clock, and that clock into a
 * displayed position and rotation. AdvancePresentationClock runs first in a frame and changes only
 * the clock it is given; BlendSamples then takes the resulting game time for each twin. Both work
 * in float seconds, while the positions and rotations they blend are fixed-point values.
 */
#include "Engine/Presentation/Interpolation/InterpolationMath.h"

#include <algorithm>
#include <cmath>

#include "math/FP.h"
#include "math/FixedMathVivideExtensions.h"

namespace VORN::Engine::Presentation {

using Common::FixedPointMath::FixedMathVivideExtensions;
using Common::FixedPointMath::FP;

void AdvancePresentationClock(PresentationClock& clock, const ClockInputs& inputs) noexcept {
  const float s = inputs.SimulationGameTime;
  if (clock.GameTime >= s) {
    clock.ScaledDeltaTime = 0.0f;
    clock.AnimationTimeScale = 0.0f;
    return;
  }
  const float due = inputs.VivideTime + inputs.NextDeltaTime;
  const float now = inputs.Now;
  const float dt = inputs.FrameDuration;
  if (now > due) {
    // The step has to be taken from the old GameTime, before the next line overwrites it.
    // ScaledGameTime is copied rather than added to, which drops any drift from earlier float
    // steps.
    clock.ScaledDeltaTime = (s - clock.GameTime) * inputs.SpeedFactor;
    clock.GameTime = s;
    clock.ScaledGameTime = inputs.SimulationScaledGameTime;
  } else {
    // (due - now) >= 0 here, so the step is at most the gap; a zero denominator (no frame time
    // and the tick due right now) leaves the clock where it is.
    const float denominator = (due - now) + dt;
    // With a gap of 0.1, 0.075 left and a frame of 0.025, the step is 0.025 * 0.1 / 0.1 = 0.025.
    // The next frame has a gap of 0.075 and 0.05 left, and steps 0.025 again, so even frames give
    // even motion.
    const float step = denominator > 0.0f ? dt * (s - clock.GameTime) / denominator : 0.0f;
    clock.GameTime += step;
    clock.ScaledDeltaTime = step * inputs.SpeedFactor;
    clock.ScaledGameTime += step * inputs.SpeedFactor;
  }
  clock.AnimationTimeScale = inputs.AnimationTimeScale;
}

namespace {

Platform::Quaternion Nlerp(Platform::Quaternion from, Platform::Quaternion to, float t) noexcept {
  t = std::clamp(t, 0.0f, 1.0f);
  const float dot = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
  if (dot < 0.0f) to = Platform::Quaternion(-to.x, -to.y, -to.z, -to.w);
  const float u = 1.0f - t;
  Platform::Quaternion r(from.x * u + to.x * t, from.y * u + to.y * t, from.z * u + to.z * t, from.w * u + to.w * t);
  const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
  // A zero-length sum is returned as it is, since dividing by it would give NaN.
  if (length > 0.0f) r = Platform::Quaternion(r.x / length, r.y / length, r.z / length, r.w / length);
  return r;
}

bool SameRaw(const FQuaternion& a, const FQuaternion& b) noexcept {
  return a.x.RawValue() == b.x.RawValue() && a.y.RawValue() == b.y.RawValue() && a.z.RawValue() == b.z.RawValue() &&
         a.w.RawValue() == b.w.RawValue();
}

}  // namespace

void BlendSamples(InterpolatedPosition& position, InterpolatedRotation& rotation, float presentationGameTime) noexcept {
  if (position.GameTime1 >= position.GameTime2) {
    position.Value = position.Position2;
    rotation.Value = rotation.Rotation2;
    return;
  }
  // The early return keeps the divisor from being zero. For samples at 1.0 and 1.1 and a clock at
  // 1.025, t is 0.75: three quarters of the older sample.
  const float t = (position.GameTime2 - presentationGameTime) / (position.GameTime2 - position.GameTime1);
  position.Value = position.Position2 + (position.Position1 - position.Position2) * FP(t);
  // Comparing raw values lets an entity that did not turn skip the float round trip and keep its
  // exact rotation.
  if (t > 0.0f && !SameRaw(rotation.Rotation1, rotation.Rotation2)) {
    rotation.Value = FixedMathVivideExtensions::ToFQuaternion(Nlerp(FixedMathVivideExtensions::ToQuaternion(rotation.Rotation2),
                                                                    FixedMathVivideExtensions::ToQuaternion(rotation.Rotation1), t));
  } else {
    rotation.Value = rotation.Rotation2;
  }
}

}  // namespace VORN::Engine::Presentation
