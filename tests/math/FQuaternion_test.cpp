/*
 * Checks fixed-point quaternion arithmetic against two kinds of expectation. Where the result is
 * fully determined, tests compare raw 32.32 values bit for bit, so a change in rounding, operation
 * order or branch choice shows up as a failure. Where sine, cosine, arc functions or normalisation
 * add error, ExpectNear compares as doubles within a stated tolerance. Property loops draw their
 * inputs from RandomQuaternions, which each such test creates afresh with the same seed, so tests
 * share no state and may run in any order.
 */
#include "math/FQuaternion.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "math/FMatrix.h"
#include "math/FVector.h"
#include "tests/math/VectorTestPrinters.h"

namespace {

using VORN::Engine::Common::FixedPointMath::FMatrix;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Engine::Common::FixedPointMath::FVector;
using VORN::Tests::Raw;

// Raw value of 1.0: the format keeps 32 fraction bits, so one is 2^32.
constexpr int64_t kOne = 4294967296LL;
constexpr int64_t kHalfSqrt2 = 3037000500LL;  // One / Sqrt(2), rounded

// Takes raw units rather than numbers, so expected values are stated to the last bit with no
// conversion rounding.
FQuaternion RawQ(int64_t x, int64_t y, int64_t z, int64_t w) { return FQuaternion(Raw(x), Raw(y), Raw(z), Raw(w)); }

// Within tolerance (in FP units) per component: for results built on the polynomial sine.
void ExpectNear(const FQuaternion& actual, const FQuaternion& expected, double tolerance) {
  // EXPECT rather than ASSERT lets the remaining components report too, and the whole value is
  // printed because one component alone says little about a wrong rotation.
  EXPECT_NEAR(actual.x.AsDouble(), expected.x.AsDouble(), tolerance) << testing::PrintToString(actual);
  EXPECT_NEAR(actual.y.AsDouble(), expected.y.AsDouble(), tolerance) << testing::PrintToString(actual);
  EXPECT_NEAR(actual.z.AsDouble(), expected.z.AsDouble(), tolerance) << testing::PrintToString(actual);
  EXPECT_NEAR(actual.w.AsDouble(), expected.w.AsDouble(), tolerance) << testing::PrintToString(actual);
}
void ExpectNear(const FVector& actual, const FVector& expected, double tolerance) {
  EXPECT_NEAR(actual.x.AsDouble(), expected.x.AsDouble(), tolerance) << testing::PrintToString(actual);
  EXPECT_NEAR(actual.y.AsDouble(), expected.y.AsDouble(), tolerance) << testing::PrintToString(actual);
  EXPECT_NEAR(actual.z.AsDouble(), expected.z.AsDouble(), tolerance) << testing::PrintToString(actual);
}

// The fixed seed makes a failing draw reproducible: a new instance starts the same sequence again.
struct RandomQuaternions {
  std::mt19937_64 random{17};
  // The modulus is 2 * kOne + 1, so the remainder runs from 0 to 2^33 and the result covers -1 to
  // 1 with both ends included. The cast to signed must come before the subtraction, or the lower
  // half would wrap around as unsigned.
  FP Component() { return Raw(static_cast<int64_t>(random() % (2 * kOne + 1)) - kOne); }
  // Not normalised: the squared length can reach 4. Tests that need a rotation must use NextUnit.
  FQuaternion Next() { return FQuaternion(Component(), Component(), Component(), Component()); }
  FQuaternion NextUnit() {
    FQuaternion q = Next();
    q.Normalize();
    return q;
  }
};

TEST(FQuaternion, IdentityIsExactOnBothSides) {
  RandomQuaternions random;
  const FQuaternion& id = FQuaternion::identity;
  EXPECT_EQ(id, RawQ(0, 0, 0, kOne));
  // Exact equality holds even for these non-unit inputs, so multiplying by one and adding zero
  // products must not lose a bit.
  for (int i = 0; i < 200; ++i) {
    const FQuaternion q = random.Next();
    EXPECT_EQ(id * q, q);
    EXPECT_EQ(q * id, q);
    const FVector v(q.x, q.y, q.z);
    EXPECT_EQ(id * v, v);
  }
}

// Pins the multiplication order: i * j is k but j * i is -k, so swapped operands or a flipped sign
// in the cross terms cannot pass. The forms with an out parameter must agree with the operators.
TEST(FQuaternion, ProductFollowsHamilton) {
  const FQuaternion i = RawQ(kOne, 0, 0, 0), j = RawQ(0, kOne, 0, 0), k = RawQ(0, 0, kOne, 0);
  EXPECT_EQ(i * j, k);
  EXPECT_EQ(j * i, RawQ(0, 0, -kOne, 0));
  EXPECT_EQ(j * k, i);
  EXPECT_EQ(k * i, j);
  EXPECT_EQ(i * i, RawQ(0, 0, 0, -kOne));
  FQuaternion out;
  FQuaternion::Multiply(i, j, out);
  EXPECT_EQ(out, k);
  // The scalar overload scales the components, here 1 to 3, and leaves the zeros at zero.
  FQuaternion::Multiply(i, FP(3), out);
  EXPECT_EQ(out, RawQ(3 * kOne, 0, 0, 0));
  FQuaternion::Add(i, j, out);
  EXPECT_EQ(out, i + j);
  EXPECT_EQ(i + j, RawQ(kOne, kOne, 0, 0));
  FQuaternion::Subtract(i, j, out);
  EXPECT_EQ(out, RawQ(kOne, -kOne, 0, 0));
  EXPECT_EQ(i - j, out);
}

// None of these inputs is a usable rotation. The expected values fix what callers get back instead
// of an error, down to the sign.
TEST(FQuaternion, NormalizeInverseAndConjugateOfDegenerateValues) {
  FQuaternion zero;
  zero.Normalize();
  EXPECT_EQ(zero, RawQ(0, 0, 0, 0));
  FQuaternion tiny = RawQ(5, 0, 0, 0);
  tiny.Normalize();  // the squares floor to 0, so the factor is -1
  EXPECT_EQ(tiny, RawQ(-5, 0, 0, 0));
  EXPECT_EQ(FQuaternion::Inverse(RawQ(0, 0, 0, 0)), RawQ(0, 0, 0, 0));
  // Same effect as for tiny above: the squares floor to 0 and the factor is -1. The conjugate (-5,
  // -6, -7, 8) times -1 gives (5, 6, 7, -8).
  EXPECT_EQ(FQuaternion::Inverse(RawQ(5, 6, 7, 8)), RawQ(5, 6, 7, -8));
  // INT64_MIN has no positive counterpart in 64 bits, so negating it saturates to MaxValue instead
  // of wrapping. Conjugate leaves w alone.
  EXPECT_EQ(FQuaternion::Conjugate(RawQ(INT64_MIN, 1, -2, 3)), FQuaternion(FP::MaxValue, Raw(-1), Raw(2), Raw(3)));
}

TEST(FQuaternion, InverseUndoesAUnitRotation) {
  RandomQuaternions random;
  for (int i = 0; i < 100; ++i) {
    const FQuaternion q = random.NextUnit();
    ExpectNear(q * FQuaternion::Inverse(q), FQuaternion::identity, 1e-6);
    EXPECT_NEAR(FQuaternion::Dot(q, q).AsDouble(), 1.0, 1e-6);
  }
}

TEST(FQuaternion, RotationDoublesBeforeMultiplying) {
  // x * (2x) floors to raw 3 while 2 * (x * x) is raw 2: the vector rotation and the matrix
  // built from the same quaternion differ in the last bits.
  const FQuaternion q = RawQ(80300, 0, 0, 0);
  // 80300 squared is about 1.50 * 2^32. Doubled first it is 3.00 and floors to 3; squared first it
  // floors to 1 and doubles to 2. Reordering either formula breaks one of these two lines.
  EXPECT_EQ((q * FVector::up()).y, Raw(kOne - 3));
  EXPECT_EQ(FMatrix::CreateFromQuaternion(q).M22, Raw(kOne - 2));
}

TEST(FQuaternion, FromToRotation) {
  struct Case {
    FVector from, to;
    FQuaternion expected;
  };
  // The last row is a quarter turn about z, so z and w are the sine and cosine of 45 degrees, both
  // 0.7071. Opposite or zero directions yield the all-zero quaternion, which callers cannot use as
  // a rotation.
  const std::vector<Case> cases = {
      {FVector(1, 0, 0), FVector(-1, 0, 0), RawQ(0, 0, 0, 0)},  // opposite: no special case
      {FVector(0, 0, 0), FVector(1, 0, 0), RawQ(0, 0, 0, 0)},
      {FVector(1, 0, 0), FVector(1, 0, 0), FQuaternion::identity},
      {FVector(1, 0, 0), FVector(0, 1, 0), RawQ(0, 0, kHalfSqrt2, kHalfSqrt2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.from) + " to " + testing::PrintToString(c.to));
    EXPECT_EQ(FQuaternion::FromToRotation(c.from, c.to), c.expected);
    FQuaternion q;
    q.SetFromToRotation(c.from, c.to);
    EXPECT_EQ(q, c.expected);
  }
  // Unnormalised inputs still give a unit rotation that maps one direction onto the other.
  const FQuaternion q = FQuaternion::FromToRotation(FVector(3, 0, 0), FVector(0, 0, 5));
  ExpectNear(q * FVector::right(), FVector::forward(), 1e-6);
}

TEST(FQuaternion, LookRotationWithWorldUp) {
  struct Case {
    FVector forward;
    FQuaternion expected;
  };
  // Looking along x is a quarter turn about y, and looking along -z is a half turn, hence y = 1
  // and w = 0. The last three rows have no direction at all or one parallel to world up, which
  // leaves the sideways axis undefined.
  const std::vector<Case> cases = {
      {FVector(0, 0, 1), FQuaternion::identity},
      {FVector(1, 0, 0), RawQ(0, kHalfSqrt2, 0, kHalfSqrt2)},
      {FVector(0, 0, -1), RawQ(0, kOne, 0, 0)},
      // Degenerate directions give the non-unit results of the plain formulas.
      {FVector(0, 0, 0), FQuaternion(FP::Half, FP(0), FP(0), FP(0))},
      {FVector(0, 1, 0), FQuaternion(FP::Half, FP(0), FP(0), -FP::Half)},
      {FVector(0, -1, 0), FQuaternion(FP::Half, FP(0), FP(0), FP::Half)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.forward));
    EXPECT_EQ(FQuaternion::LookRotation(c.forward), c.expected);
    // The overload without an up vector must equal passing world up explicitly.
    EXPECT_EQ(FQuaternion::LookRotation(c.forward, FVector::up()), c.expected);
  }
  // The rotation turns forward onto the look direction.
  const FVector direction(3, 4, 5);
  ExpectNear(FQuaternion::LookRotation(direction) * FVector::forward(), direction.normalized(), 1e-6);
  // With the look direction already at z, an up hint of x can only roll the result, so up has to
  // land on right.
  ExpectNear(FQuaternion::LookRotation(FVector(0, 0, 1), FVector(1, 0, 0)) * FVector::up(), FVector::right(), 1e-6);
}

TEST(FQuaternion, CreateFromMatrixBranchesAndTies) {
  struct Case {
    const char* name;
    FMatrix m;
    FQuaternion expected;
  };
  const FP one = FP::One, zero = FP::Zero, minus = -FP::One;
  // The half turns have trace -1, so the largest diagonal entry picks the component to solve for.
  // About x: Sqrt(1 + 1 + 1 + 1) * Half = 1. The zero matrix has trace 0 and an all-equal
  // diagonal, and its result of Half in x shows that this tie goes to the first branch, unlike the
  // tie of M22 and M33.
  const std::vector<Case> cases = {
      {"half turn about x", FMatrix(one, zero, zero, zero, minus, zero, zero, zero, minus), RawQ(kOne, 0, 0, 0)},
      {"half turn about y", FMatrix(minus, zero, zero, zero, one, zero, zero, zero, minus), RawQ(0, kOne, 0, 0)},
      {"half turn about z", FMatrix(minus, zero, zero, zero, minus, zero, zero, zero, one), RawQ(0, 0, kOne, 0)},
      // M22 == M33 and both above M11: the tie takes the last branch (z).
      {"tie of M22 and M33", FMatrix(minus, zero, zero, zero, zero, zero, zero, zero, zero),
       FQuaternion(zero, zero, FP::Sqrt(FP(2)) * FP::Half, zero)},
      {"zero matrix", FMatrix::Zero, FQuaternion(FP::Half, zero, zero, zero)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FQuaternion::CreateFromMatrix(c.m), c.expected);
    FQuaternion out;
    FQuaternion::CreateFromMatrix(c.m, out);
    EXPECT_EQ(out, c.expected);
  }
  // Round trip through the matrix for ordinary rotations (the positive-trace branch included).
  RandomQuaternions random;
  for (int i = 0; i < 100; ++i) {
    FQuaternion q = random.NextUnit();
    // q and -q are the same rotation, and the matrix cannot tell them apart. The absolute dot
    // below accepts either sign as well.
    if (q.w < FP::Zero) q = FQuaternion::Multiply(q, -FP::One);
    const FQuaternion back = FQuaternion::CreateFromMatrix(FMatrix::CreateFromQuaternion(q));
    const FP dot = FQuaternion::Dot(back, q);
    EXPECT_NEAR(FP::Abs(dot).AsDouble(), 1.0, 1e-5) << testing::PrintToString(q);
  }
}

TEST(FQuaternion, EulerAndAngleAxisAgreePerAxis) {
  // The polynomial sine and cosine are good to a few 1e-4 (Cos(0) is not exactly One).
  const FP angle = FP(50);
  ExpectNear(FQuaternion::Euler(angle, FP(0), FP(0)), FQuaternion::AngleAxis(angle, FVector::right()), 1e-3);
  ExpectNear(FQuaternion::Euler(FP(0), angle, FP(0)), FQuaternion::AngleAxis(angle, FVector::up()), 1e-3);
  ExpectNear(FQuaternion::Euler(FP(0), FP(0), angle), FQuaternion::AngleAxis(angle, FVector::forward()), 1e-3);
  ExpectNear(FQuaternion::AngleAxis(FP(90), FVector::up()), FQuaternion(FP(0), FP(0.70710678), FP(0), FP(0.70710678)),
             1e-3);
  // The axis length does not matter (it is normalised).
  ExpectNear(FQuaternion::AngleAxis(FP(90), FVector(0, 7, 0)), FQuaternion::AngleAxis(FP(90), FVector::up()), 1e-6);
  EXPECT_EQ(FQuaternion::Euler(FVector(10, 20, 30)), FQuaternion::Euler(FP(10), FP(20), FP(30)));
  FQuaternion radians;
  // Yaw, pitch and roll are the turns about y, x and z in radians, so Euler(10, 20, 30)
  // corresponds to the order 20, 10, 30 here. The exact comparison needs the same Deg2Rad product
  // on both paths.
  FQuaternion::CreateFromYawPitchRoll(FP(20) * FP::Deg2Rad, FP(10) * FP::Deg2Rad, FP(30) * FP::Deg2Rad, radians);
  EXPECT_EQ(radians, FQuaternion::Euler(FP(10), FP(20), FP(30)));
  // Rotating x by +90 degrees about y gives -z.
  ExpectNear(FQuaternion::AngleAxis(FP(90), FVector::up()) * FVector::right(), FVector::back(), 1e-3);
}

// The arc tangent approximation is good to about a quarter of a degree.
TEST(FQuaternion, EulerAnglesOfSingleAxisRotations) {
  ExpectNear(FQuaternion::identity.eulerAngles(), FVector::zero(), 1e-6);
  // Negative angles must come back negative, -60 and not 300. The values stay within 90 degrees of
  // zero.
  for (int degrees : {-60, -10, 15, 30, 75}) {
    SCOPED_TRACE(degrees);
    const FP angle = FP(degrees);
    ExpectNear(FQuaternion::AngleAxis(angle, FVector::right()).eulerAngles(), FVector(angle, FP(0), FP(0)), 0.5);
    ExpectNear(FQuaternion::AngleAxis(angle, FVector::up()).eulerAngles(), FVector(FP(0), angle, FP(0)), 0.5);
    ExpectNear(FQuaternion::AngleAxis(angle, FVector::forward()).eulerAngles(), FVector(FP(0), FP(0), angle), 0.5);
  }
}

TEST(FQuaternion, AngleIsAtMostAHalfTurn) {
  EXPECT_EQ(FQuaternion::Angle(FQuaternion::identity, FQuaternion::identity), FP::Zero);
  EXPECT_NEAR(FQuaternion::Angle(FQuaternion::identity, FQuaternion::AngleAxis(FP(90), FVector::up())).AsDouble(), 90.0,
              0.05);
  RandomQuaternions random;
  for (int i = 0; i < 500; ++i) {
    const FP angle = FQuaternion::Angle(random.Next(), random.Next());
    // 0xB4 is 180, so this is 180 degrees in raw units. The inputs are not normalised and their
    // dot can leave the range -1 to 1, yet the angle must stay within the bound.
    EXPECT_LE(angle.RawValue(), 0xB400000000LL);
  }
}

TEST(FQuaternion, LerpAndSlerpClampTheirParameter) {
  const FQuaternion a = FQuaternion::identity;
  const FQuaternion b = FQuaternion::AngleAxis(FP(120), FVector::up());
  EXPECT_EQ(FQuaternion::Slerp(a, b, FP(-3)), FQuaternion::Slerp(a, b, FP(0)));
  EXPECT_EQ(FQuaternion::Slerp(a, b, FP(4)), FQuaternion::Slerp(a, b, FP(1)));
  EXPECT_EQ(FQuaternion::Lerp(a, b, FP(-3)), FQuaternion::Lerp(a, b, FP(0)));
  EXPECT_EQ(FQuaternion::Lerp(a, b, FP(4)), FQuaternion::Lerp(a, b, FP(1)));
  ExpectNear(FQuaternion::Slerp(a, b, FP::Half), FQuaternion::AngleAxis(FP(60), FVector::up()), 1e-3);
  // A negative dot takes the short way round: b and -b blend to the same rotation.
  const FQuaternion negB = FQuaternion::Multiply(b, -FP::One);
  EXPECT_EQ(FQuaternion::Slerp(a, negB, FP::Half), FQuaternion::Slerp(a, b, FP::Half));
  EXPECT_EQ(FQuaternion::Lerp(a, negB, FP(0.3)), FQuaternion::Lerp(a, b, FP(0.3)));
}

TEST(FQuaternion, SlerpBlendsLinearlyAtTheThreshold) {
  // About 0.9995 in raw units, an angle of roughly 1.8 degrees. The loop tests the value itself,
  // one above it and the one just below, so moving the limit by a single raw unit fails.
  const int64_t threshold = 0xFFDF3B01LL;
  const FQuaternion from = FQuaternion::identity;
  const FP t = FP(0.3);
  for (int64_t w : {threshold, threshold + 1000, threshold - 1}) {
    SCOPED_TRACE(w);
    // Dot(identity, to) is exactly to.w.
    const FQuaternion to(FP::Sqrt(FP::One - Raw(w) * Raw(w)), FP(0), FP(0), Raw(w));
    // Stops here if the dot is off, since the branch expected below would then be chosen from the
    // wrong number.
    ASSERT_EQ(FQuaternion::Dot(from, to), Raw(w));
    const FQuaternion slerp = FQuaternion::Slerp(from, to, t);
    if (w >= threshold) {
      EXPECT_EQ(slerp, FQuaternion::Lerp(from, to, t));
    } else {
      const FP theta = FP::Acos(Raw(w));
      // Follows the spherical formula step by step: weight both ends by sines, add, then scale by
      // 1 / Sin(theta). Dividing the weights first would round differently and miss exact
      // equality.
      const FQuaternion sum =
          FQuaternion::Multiply(from, FP::Sin(theta * (FP::One - t))) + FQuaternion::Multiply(to, FP::Sin(theta * t));
      EXPECT_EQ(slerp, FQuaternion::Multiply(sum, FP::One / FP::Sin(theta)));
      // Shows that the two branches really differ at this angle; otherwise the equality checks
      // could not tell which one ran.
      EXPECT_NE(slerp, FQuaternion::Lerp(from, to, t));
    }
  }
}

TEST(FQuaternion, RotateTowards) {
  const FQuaternion from = FQuaternion::identity;
  const FQuaternion to = FQuaternion::AngleAxis(FP(90), FVector::up());
  const FQuaternion negTo = FQuaternion::Multiply(to, -FP::One);
  // A step of 100 exceeds the 90 degrees between the two, so the target comes back exactly,
  // without overshoot.
  EXPECT_EQ(FQuaternion::RotateTowards(from, to, FP(100)), to);
  // A negative dot flips the target; reaching it returns the flipped (original) value.
  EXPECT_EQ(FQuaternion::RotateTowards(from, negTo, FP(100)), to);
  const FQuaternion step = FQuaternion::RotateTowards(from, to, FP(10));
  EXPECT_NEAR(FQuaternion::Angle(from, step).AsDouble(), 10.0, 0.1);
  EXPECT_NEAR(FQuaternion::Angle(step, to).AsDouble(), 80.0, 0.1);
  // A negative step moves away.
  EXPECT_NEAR(FQuaternion::Angle(FQuaternion::RotateTowards(from, to, FP(-10)), to).AsDouble(), 100.0, 0.2);
}

TEST(FQuaternion, SetAndText) {
  FQuaternion q;
  q.Set(FP(1.5), FP(-3), FP(0), FP::One);
  EXPECT_EQ(q, FQuaternion(FP(1.5), FP(-3), FP(0), FP(1)));
  EXPECT_NE(q, FQuaternion::identity);
  // Whole numbers keep one decimal, so -3 prints as -3.0.
  EXPECT_EQ(q.ToString(), "(1.5, -3.0, 0.0, 1.0)");
}

}  // namespace
