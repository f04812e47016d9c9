// Out-of-line members of FQuaternion: angles, construction from directions and matrices, the
// blends and text. Each formula keeps its grouping of products; see FQuaternion.h.

#include "math/FQuaternion.h"

#include "math/FMatrix.h"
#include "math/NumberText.h"

namespace VORN::Engine::Common::FixedPointMath {

namespace {

constexpr FP kHalfTurnDegrees = FP(180);
constexpr FP kFullTurnDegrees = FP(360);
// Dot products at or above this (about 0.99949998) blend linearly in Slerp.
constexpr FP kSlerpLinearThreshold = FP::FromRaw(0xFFDF3B01LL);

// r scaled by One / Sin(theta): the sine-weighted tail of Slerp and RotateTowards.
FQuaternion SineBlend(const FQuaternion& from, const FQuaternion& to, FP fromAngle, FP toAngle, FP theta) noexcept {
  // Both callers split theta so that fromAngle and toAngle add up to it, apart from rounding. For
  // unit inputs theta apart this gives unit length, so nothing is normalised afterwards.
  const FQuaternion r = FQuaternion::Multiply(from, FP::Sin(fromAngle)) + FQuaternion::Multiply(to, FP::Sin(toAngle));
  const FP k = FP::One / FP::Sin(theta);
  return FQuaternion::Multiply(r, k);
}

}  // namespace

// ---- Angles ----
FVector FQuaternion::eulerAngles() const noexcept {
  // Signs are inverted here and undone by the final negation: 90 degrees about x (x = w = 0.7071)
  // gives Atan2(-1, 0) = -90, returned as +90.
  const FP x0 = FP::Atan2(Detail::Twice(y * z - x * w), FP::One - Detail::Twice(x * x + y * y));
  // -2 * (x*z + y*w) as a raw wrapping product, then clamped to [-1, 1].
  const FP sum = x * z + y * w;
  // Rounding can push the value just past one, outside the domain of Acos, hence the clamp.
  // PiOver2 - Acos(s) is then the arcsine: 30 degrees about y gives s = -0.5 and y0 = -30 degrees.
  const FP s = FMath::Clamp(
      FP::FromRaw(static_cast<int64_t>(static_cast<uint64_t>(sum.RawValue()) * static_cast<uint64_t>(-2LL))), -FP::One,
      FP::One);
  const FP y0 = FP::PiOver2 - FP::Acos(s);
  const FP z0 = FP::Atan2(Detail::Twice(x * y - z * w), FP::One - Detail::Twice(y * y + z * z));
  return FVector(x0 * FP::Rad2Deg, y0 * FP::Rad2Deg, z0 * FP::Rad2Deg) * -FP::One;
}

FP FQuaternion::Angle(const FQuaternion& a, const FQuaternion& b) noexcept {
  // q turns a into b, and its w is the cosine of half the angle between them. Doubling the Acos
  // can give up to 360, so larger results are folded: w = -0.5 gives 240, returned as 120.
  const FQuaternion q = b * Inverse(a);
  const FP r = Detail::Twice(FP::Acos(q.w)) * FP::Rad2Deg;
  return r <= kHalfTurnDegrees ? r : kFullTurnDegrees - r;
}

FQuaternion FQuaternion::Euler(FP x, FP y, FP z) noexcept {
  FQuaternion result;
  CreateFromYawPitchRoll(y * FP::Deg2Rad, x * FP::Deg2Rad, z * FP::Deg2Rad, result);
  return result;
}

void FQuaternion::CreateFromYawPitchRoll(FP yaw, FP pitch, FP roll, FQuaternion& result) noexcept {
  const FP halfRoll = roll * FP::Half;
  const FP sr = FP::Sin(halfRoll), cr = FP::Cos(halfRoll);
  const FP halfPitch = pitch * FP::Half;
  const FP sp = FP::Sin(halfPitch), cp = FP::Cos(halfPitch);
  const FP halfYaw = yaw * FP::Half;
  const FP sy = FP::Sin(halfYaw), cy = FP::Cos(halfYaw);
  // a, b, c and d are the terms of yaw times pitch; the next line multiplies roll in on the right.
  // A vector is therefore rolled first, then pitched, then yawed.
  const FP a = cy * sp, b = sy * cp, c = cy * cp, d = sy * sp;
  result = FQuaternion(a * cr + b * sr, b * cr - a * sr, c * sr - d * cr, c * cr + d * sr);
}

FQuaternion FQuaternion::AngleAxis(FP angle, FVector axis) noexcept {
  axis = axis * FP::Deg2Rad;
  axis.Normalize();
  const FP h = (angle * FP::Deg2Rad) * FP::Half;
  const FP s = FP::Sin(h);
  return FQuaternion(axis.x * s, axis.y * s, axis.z * s, FP::Cos(h));
}

// ---- Construction from directions and matrices ----
FQuaternion FQuaternion::FromToRotation(const FVector& fromVector, const FVector& toVector) noexcept {
  const FVector c = FVector::Cross(fromVector, toVector);
  // With w = |from||to|(1 + cos) and a vector part of length |from||to| sin, normalising yields
  // the half-angle quaternion without trigonometry. Inputs need not be unit length: x to y gives
  // (0, 0, 1, 1), which becomes 90 degrees about z. The product of the squared lengths must stay
  // below 2^31, the range of FP.
  const FP w = FVector::Dot(fromVector, toVector) + FP::Sqrt(fromVector.sqrMagnitude() * toVector.sqrMagnitude());
  FQuaternion result(c.x, c.y, c.z, w);
  result.Normalize();
  return result;
}

FQuaternion FQuaternion::LookRotation(const FVector& forward) noexcept {
  return CreateFromMatrix(FMatrix::LookAt(forward, FVector::up()));
}

FQuaternion FQuaternion::LookRotation(const FVector& forward, const FVector& upwards) noexcept {
  return CreateFromMatrix(FMatrix::LookAt(forward, upwards));
}

void FQuaternion::CreateFromMatrix(const FMatrix& matrix, FQuaternion& result) noexcept {
  const FMatrix& m = matrix;
  // For a rotation matrix the trace is 4w*w - 1, so a positive trace means |w| > 0.5 and s = 2|w|
  // > 1. Otherwise the largest diagonal element selects the largest of x, y and z, which keeps the
  // divisor s at about 1 or more.
  const FP trace = m.M11 + m.M22 + m.M33;
  if (trace > FP::Zero) {
    const FP s = FP::Sqrt(trace + FP::One);
    const FP d = FP::Half / s;
    result = FQuaternion((m.M23 - m.M32) * d, (m.M31 - m.M13) * d, (m.M12 - m.M21) * d, s * FP::Half);
  } else if (m.M11 >= m.M22 && m.M11 >= m.M33) {
    const FP s = FP::Sqrt(FP::One + m.M11 - m.M22 - m.M33);
    const FP d = FP::Half / s;
    result = FQuaternion(s * FP::Half, (m.M12 + m.M21) * d, (m.M13 + m.M31) * d, (m.M23 - m.M32) * d);
  } else if (m.M22 > m.M33) {
    // A half turn about y has the diagonal (-1, 1, -1) and lands here: s = 2, d = 0.25, result (0,
    // 1, 0, 0).
    const FP s = FP::Sqrt(FP::One + m.M22 - m.M11 - m.M33);
    const FP d = FP::Half / s;
    result = FQuaternion((m.M21 + m.M12) * d, s * FP::Half, (m.M32 + m.M23) * d, (m.M31 - m.M13) * d);
  } else {
    const FP s = FP::Sqrt(FP::One + m.M33 - m.M11 - m.M22);
    const FP d = FP::Half / s;
    result = FQuaternion((m.M31 + m.M13) * d, (m.M32 + m.M23) * d, s * FP::Half, (m.M12 - m.M21) * d);
  }
}

FQuaternion FQuaternion::CreateFromMatrix(const FMatrix& matrix) noexcept {
  FQuaternion result;
  CreateFromMatrix(matrix, result);
  return result;
}

// ---- Interpolation ----
FQuaternion FQuaternion::LerpUnclamped(const FQuaternion& a, const FQuaternion& b, FP t) noexcept {
  // Callers flip one input when the dot product is negative. Without that, opposite quaternions at
  // t = 0.5 would cancel to zero, which Normalize cannot rescale.
  FQuaternion r = Multiply(a, FP::One - t) + Multiply(b, t);
  r.Normalize();
  return r;
}

FQuaternion FQuaternion::Lerp(const FQuaternion& a, const FQuaternion& b, FP t) noexcept {
  t = FMath::Clamp(t, FP::Zero, FP::One);
  const FQuaternion target = Dot(a, b) < FP::Zero ? Multiply(b, -FP::One) : b;
  return LerpUnclamped(a, target, t);
}

FQuaternion FQuaternion::Slerp(const FQuaternion& from, FQuaternion to, FP t) noexcept {
  t = FMath::Clamp(t, FP::Zero, FP::One);
  FP d = Dot(from, to);
  if (d < FP::Zero) {
    to = Multiply(to, -FP::One);
    d = -d;
  }
  // Theta is half the angle between the rotations. Past the threshold they are less than about 3.6
  // degrees apart and Sin(theta) becomes a tiny divisor; a dot product rounded above One also
  // takes the linear path, so it never reaches Acos.
  if (d < kSlerpLinearThreshold) {
    const FP theta = FP::Acos(d);
    return SineBlend(from, to, theta * (FP::One - t), theta * t, theta);
  }
  return LerpUnclamped(from, to, t);
}

FQuaternion FQuaternion::RotateTowards(const FQuaternion& from, FQuaternion to, FP maxDegreesDelta) noexcept {
  FP d = Dot(from, to);
  if (d < FP::Zero) {
    to = Multiply(to, -FP::One);
    d = -d;
  }
  const FP theta = FP::Acos(d);
  const FP m = maxDegreesDelta * FP::Deg2Rad;
  const FP twoTheta = Detail::Twice(theta);
  // This also catches a zero angle with a non-negative step before the division below. The
  // returned target may be the negated one: the same rotation with different components.
  if (m >= twoTheta) return to;
  // For rotations 90 degrees apart and a 30 degree step, f = 1/3 and theta = 45, so the blend
  // angles are 30 and 15.
  const FP f = m / twoTheta;
  return SineBlend(from, to, (FP::One - f) * theta, f * theta, theta);
}

std::string FQuaternion::ToString() const {
  return "(" + FormatSingle(x.AsFloat(), "f1") + ", " + FormatSingle(y.AsFloat(), "f1") + ", " +
         FormatSingle(z.AsFloat(), "f1") + ", " + FormatSingle(w.AsFloat(), "f1") + ")";
}

}  // namespace VORN::Engine::Common::FixedPointMath
