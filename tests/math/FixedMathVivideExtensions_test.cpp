/*
 * Pins the conversions between the platform's float vectors and quaternions and the 32.32
 * fixed-point types, in both directions, together with the two perpendicular helpers. Most
 * float-to-fixed expectations are exact raw integers, so a result that is off by one raw unit
 * fails. Going to fixed point truncates toward zero and saturates, while going to float rounds to
 * the nearest single, so only raws that fit a float's 24-bit significand return unchanged.
 */
#include "math/FixedMathVivideExtensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/math/VectorTestPrinters.h"

namespace {

using VORN::Engine::Common::FixedPointMath::FixedMathVivideExtensions;
using VORN::Engine::Common::FixedPointMath::FMatrix;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Engine::Common::FixedPointMath::FVector;
using VORN::Engine::Common::FixedPointMath::FVector2;
using VORN::Platform::Quaternion;
using VORN::Platform::Vector2;
using VORN::Platform::Vector3;
using VORN::Tests::Raw;
using X = FixedMathVivideExtensions;

TEST(FixedMathVivideExtensions, FloatToFixedTruncatesTowardZero) {
  struct Case {
    float value;
    int64_t raw;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The expected raw is the value times 2^32 with the fraction cut: 1.5 gives 6442450944, and 3 *
  // 2^-33 is 1.5 raw units, which become 1. Finite values beyond 2^31, such as 3e9, saturate.
  const std::vector<Case> cases = {
      {1.5f, 6442450944LL},
      {-0.25f, -1073741824LL},
      {0.0f, 0},
      {0.1f, 429496736LL},  // 13421773 * 2^-27 exactly
      {-0.1f, -429496736LL},
      {std::ldexp(1.0f, -33), 0},
      {-std::ldexp(1.0f, -33), 0},  // toward zero, not toward minus infinity
      {std::ldexp(3.0f, -33), 1},
      {-std::ldexp(3.0f, -33), -1},
      {inf, INT64_MIN},  // +infinity is read as -infinity
      {-inf, INT64_MIN},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {3e9f, INT64_MAX},
      {-3e9f, INT64_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const FVector v = X::ToFVector(Vector3(c.value, -c.value, c.value));
    EXPECT_EQ(v.x, Raw(c.raw));
    EXPECT_EQ(v.z, Raw(c.raw));
    // The y component carries the negated input and is checked against FP's own float constructor.
    // The table's raw cannot simply be negated here, because both infinities map to INT64_MIN,
    // which has no positive counterpart.
    EXPECT_EQ(v.y, FP(-c.value));
  }
}

TEST(FixedMathVivideExtensions, ComponentsLandInPlace) {
  EXPECT_EQ(X::ToFVector(Vector3(1.5f, -0.25f, 0.0f)), FVector(Raw(6442450944LL), Raw(-1073741824LL), Raw(0)));
  EXPECT_EQ(X::ToFVector(Vector2(1.0f, 2.0f)), FVector(1, 2, 0));
  EXPECT_EQ(X::ToFVector2(Vector3(1.0f, 2.0f, 3.0f)), FVector2(FP(1), FP(2)));  // z dropped, not y
  EXPECT_EQ(X::ToFVector2(Vector2(-1.0f, 4.0f)), FVector2(FP(-1), FP(4)));
  // Quaternions are stored as given, never normalised.
  EXPECT_EQ(X::ToFQuaternion(Quaternion(1.0f, 2.0f, 3.0f, 4.0f)), FQuaternion(FP(1), FP(2), FP(3), FP(4)));
  // The squared length of this quaternion is 0.5, not 1. Its halves convert exactly, so the two
  // matrices can be compared for equality.
  EXPECT_EQ(X::ToFMatrix(Quaternion(0.0f, 0.5f, 0.0f, 0.5f)),
            FMatrix::CreateFromQuaternion(FQuaternion(FP(0), FP::Half, FP(0), FP::Half)));

  EXPECT_EQ(X::ToVector(FVector(1, -2, 3)), Vector3(1.0f, -2.0f, 3.0f));
  EXPECT_EQ(X::ToVector2(FVector2(FP(1.5), FP(-3))), Vector2(1.5f, -3.0f));
  const auto float3 = X::ToFloat3(FVector(FP(0.5), FP(0), FP(-8)));
  EXPECT_EQ(float3.x, 0.5f);
  EXPECT_EQ(float3.y, 0.0f);
  EXPECT_EQ(float3.z, -8.0f);
  EXPECT_EQ(X::ToQuaternion(FQuaternion(FP(1), FP(2), FP(3), FP(4))), Quaternion(1.0f, 2.0f, 3.0f, 4.0f));
  const auto mathQuaternion = X::ToVivideMathQuaternion(FQuaternion(FP(1), FP(2), FP(3), FP(4)));
  EXPECT_EQ(mathQuaternion.x, 1.0f);
  EXPECT_EQ(mathQuaternion.w, 4.0f);
  EXPECT_EQ(X::ToQuaternion(FMatrix::Identity), Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
  const FMatrix look = FMatrix::LookAt(FVector(1, 0, 0), FVector::up());
  // The matrix overload must agree with going through FQuaternion first.
  EXPECT_EQ(X::ToQuaternion(look), X::ToQuaternion(FQuaternion::CreateFromMatrix(look)));

  FVector target(1, 2, 3);
  X::Set(target, FVector(7, 8, 9));
  EXPECT_EQ(target, FVector(7, 8, 9));
}

TEST(FixedMathVivideExtensions, FixedToFloatRoundsTheRaw) {
  EXPECT_EQ(X::ToVector(FVector(Raw(1), Raw(0), Raw(0))).x, std::ldexp(1.0f, -32));
  // 2^53 + 1 needs 54 bits, so the float rounds to 2^53, and 2^53 * 2^-32 is 2^21.
  EXPECT_EQ(X::ToVector(FVector(Raw((1LL << 53) + 1), Raw(0), Raw(0))).x, std::ldexp(1.0f, 21));
  // Raws of up to 24 significant bits survive the round trip; more lose their low bits.
  for (int64_t raw : {int64_t{0xFFFFFF}, int64_t{-0xFFFFFF} << 20, int64_t{0xABCDEF} << 30, int64_t{1} << 62}) {
    // No raw in the list is INT64_MIN, so the negation cannot overflow, and the shift by 3 still
    // leaves at most 24 significant bits.
    const FVector v(Raw(raw), Raw(-raw), Raw(raw >> 3));
    EXPECT_EQ(X::ToFVector(X::ToVector(v)), v) << raw;
  }
  // 2^24 + 1 needs 25 bits and lies halfway between two floats; the tie goes to the even one,
  // 2^24.
  const FVector lossy(Raw(0x1000001), Raw(0), Raw(0));
  EXPECT_EQ(X::ToFVector(X::ToVector(lossy)).x, Raw(0x1000000));
}

TEST(FixedMathVivideExtensions, Perpendiculars) {
  EXPECT_EQ(X::PerpendicularClockwise(FVector2(FP(1), FP(2))), FVector2(FP(2), FP(-1)));
  EXPECT_EQ(X::PerpendicularCounterClockwise(FVector2(FP(1), FP(2))), FVector2(FP(-2), FP(1)));
  // Negating INT64_MIN would overflow, so the negated component is expected to saturate at
  // FP::MaxValue.
  EXPECT_EQ(X::PerpendicularClockwise(FVector2(Raw(INT64_MIN), FP(0))), FVector2(FP(0), FP::MaxValue));
  EXPECT_EQ(X::PerpendicularCounterClockwise(FVector2(FP(0), Raw(INT64_MIN))), FVector2(FP::MaxValue, FP(0)));
}

}  // namespace
