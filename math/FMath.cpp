#include "math/FMath.h"

namespace VORN::Engine::Common::FixedPointMath {

namespace {
constexpr FP SmoothDampC48 = FP::FromRaw(2061584302);   // 0.48
constexpr FP SmoothDampC235 = FP::FromRaw(1009317314);  // 0.235
}  // namespace

FP FMath::SmoothDamp(FP current, FP target, FP& currentVelocity, FP smoothTime, FP maxSpeed, FP deltaTime) noexcept {
  const FP st = Max(FP::EN4, smoothTime);
  const FP omega = FP(2) / st;
  const FP x = omega * deltaTime;
  const FP k = FP::One / (FP::One + x + (x * SmoothDampC48) * x + ((x * SmoothDampC235) * x) * x);
  FP change = current - target;
  const FP savedTarget = target;
  const FP maxChange = maxSpeed * st;
  change = Clamp(change, -maxChange, maxChange);
  const FP shiftedTarget = current - change;
  const FP temp = (currentVelocity + omega * change) * deltaTime;
  currentVelocity = (currentVelocity - omega * temp) * k;
  FP output = shiftedTarget + (change + temp) * k;
  if ((savedTarget - current > FP::Zero) == (output > savedTarget)) {
    output = savedTarget;
    currentVelocity = (output - savedTarget) / deltaTime;
  }
  return output;
}

FP FMath::SmoothDamp(FP current, FP target, FP& currentVelocity, FP smoothTime) noexcept {
  // maxSpeed * st must not wrap: the largest raw s with floor(s * st / 2^32) <= MaxValue.
  const FP st = Max(FP::EN4, smoothTime);
  const unsigned __int128 limit =
      (static_cast<unsigned __int128>(FP::MaxValue.RawValue()) << 32) / static_cast<uint64_t>(st.RawValue());
  const FP maxSpeed = limit >= static_cast<unsigned __int128>(FP::MaxValue.RawValue())
                          ? FP::MaxValue
                          : FP::FromRaw(static_cast<int64_t>(limit));
  return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, FP::EN2);
}

}  // namespace VORN::Engine::Common::FixedPointMath
