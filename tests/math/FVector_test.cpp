/*
 * Checks FVector's arithmetic, geometry and conversions to the raw bit, with FVector2 and FVector4
 * used for swizzles and for contrast. Much of it rests on the squared length, which floors to 0
 * for tiny vectors and wraps for huge ones; Normalize, IsZero, IsNearlyZero and Project all depend
 * on that value. Thresholds are tested just below and just above, or exactly at, the limit. A
 * final random test holds the output-parameter forms to the results of the returning forms and
 * operators.
 */
#include "math/FVector.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "math/FVector2.h"
#include "math/FVector4.h"
#include "math/MathExceptions.h"
#include "math/NumberText.h"
#include "tests/math/VectorTestPrinters.h"

namespace {

using VORN::Engine::Common::FixedPointMath::ArgumentOutOfRangeException;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FVector;
using VORN::Engine::Common::FixedPointMath::FVector2;
using VORN::Engine::Common::FixedPointMath::FVector4;
using VORN::Tests::Raw;


// Takes raw units, where 4294967296 stands for 1.0, so that values next to a rounding or threshold
// limit can be written exactly.
FVector RawVector(int64_t x, int64_t y, int64_t z) { return FVector(Raw(x), Raw(y), Raw(z)); }

// The first check fixes the scale for the rest: 2 is raw 8589934592. The named values are
// functions here, while FVector4 has them as data members.
TEST(FVector, ConstructionAndConstants) {
  EXPECT_EQ(FVector(2, -3, 0), RawVector(8589934592LL, -12884901888LL, 0));
  EXPECT_EQ(FVector(FP(1.5f), 2, 3), FVector(FP::One + FP::Half, FP(2), FP(3)));  // floats never become ints
  EXPECT_EQ(FVector(FP(4)), FVector(4, 4, 4));
  EXPECT_EQ(FVector(FVector2(FP(1), FP(2)), FP(3)), FVector(1, 2, 3));
  EXPECT_EQ(FVector::zero(), FVector(0, 0, 0));
  EXPECT_EQ(FVector::InternalZero(), FVector::zero());
  EXPECT_EQ(FVector::one(), FVector(1, 1, 1));
  EXPECT_EQ(FVector::Arbitrary(), FVector::one());
  EXPECT_EQ(FVector::left(), FVector(-1, 0, 0));
  EXPECT_EQ(FVector::right(), FVector(1, 0, 0));
  EXPECT_EQ(FVector::up(), FVector(0, 1, 0));
  EXPECT_EQ(FVector::down(), FVector(0, -1, 0));
  EXPECT_EQ(FVector::back(), FVector(0, 0, -1));
  EXPECT_EQ(FVector::forward(), FVector(0, 0, 1));
  EXPECT_EQ(FVector::MinValue(), FVector(FP::MinValue));
  EXPECT_EQ(FVector::MaxValue(), FVector(FP::MaxValue));
  EXPECT_EQ(FVector::ZeroEpsilonSq(), FP::EN6);
}

// The vector is multiplied by the reciprocal f of its length, with no test for short input. For
// (1, 2, 2) the length is 3 and f is raw 1431655765, so y is 2 * 1431655765 = 2863311530. When the
// squared length comes out as 0, by flooring or by wrapping, the reciprocal is -1 and the vector
// is negated.
TEST(FVector, NormalizeHasNoThreshold) {
  struct Case {
    FVector input;
    FVector expected;
  };
  const std::vector<Case> cases = {
      {FVector(0, 0, 0), FVector(0, 0, 0)},
      {RawVector(1, 0, 0), RawVector(-1, 0, 0)},
      {FVector(1, 2, 2), RawVector(1431655765LL, 2863311530LL, 2863311530LL)},  // f = raw 1431655765
      {FVector(FP(1 << 30), FP(0), FP(0)), FVector(FP(-(1 << 30)), FP(0), FP(0))},  // s wraps to 0
  };
  // All four ways of normalising must give the same bits, including for the inputs that end up
  // negated.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(FVector::Normalize(c.input), c.expected);
    FVector out;
    FVector::Normalize(c.input, out);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(c.input.normalized(), c.expected);
    FVector inPlace = c.input;
    inPlace.Normalize();
    EXPECT_EQ(inPlace, c.expected);
  }
}

// Each component is divided directly by the scalar. 2/3 gives raw 2863311531, one unit more than
// FVector2 gets by multiplying with the reciprocal.
TEST(FVector, DivisionIsPerComponent) {
  EXPECT_EQ(FVector(2, 2, 2) / FP(3), RawVector(2863311531LL, 2863311531LL, 2863311531LL));
  EXPECT_EQ(FVector::Divide(FVector(2, 2, 2), FP(3)), FVector(2, 2, 2) / FP(3));
  // A zero divisor gives -1 everywhere, whatever the component (FVector2 negates instead).
  EXPECT_EQ(FVector(5, -7, 0) / FP(0), FVector(-1, -1, -1));
}

// Both predicates look only at the squared length after flooring. Raw 4294983 squares to raw 4294
// and is nearly zero, while 4294984 squares to raw 4295 and is not. A component of 1 << 30 passes
// as zero because its square wraps to 0, so a true result does not prove that the vector is short.
TEST(FVector, ZeroTests) {
  struct Case {
    FVector v;
    bool isZero;
    bool isNearlyZero;
  };
  const std::vector<Case> cases = {
      {FVector(0, 0, 0), true, true},
      {RawVector(65535, 0, 0), true, true},  // the square floors to 0
      {RawVector(65536, 0, 0), false, true},
      {FVector(FP::EN3, FP(0), FP(0)), false, true},  // squared length raw 4294
      {RawVector(4294983, 0, 0), false, true},
      {RawVector(4294984, 0, 0), false, false},  // the shortest x that is not nearly zero
      {FVector(FP(0.03), FP(0), FP(0)), false, false},
      {FVector(FP(1 << 30), FP(0), FP(0)), true, true},  // the square wraps to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.v));
    EXPECT_EQ(c.v.IsZero(), c.isZero);
    EXPECT_EQ(c.v.IsNearlyZero(), c.isNearlyZero);
  }
  FVector v(1, 2, 3);
  v.MakeZero();
  EXPECT_EQ(v, FVector::zero());
}

// Project returns zero when the squared length of the normal is below Epsilon, and ProjectOnPlane
// then returns v unchanged. Otherwise the normal need not be of unit length: for (0, 2, 0) the dot
// product 4 is divided by the squared length 4, giving (0, 2, 0), and the plane part is what
// remains, (1, 0, 3).
TEST(FVector, ProjectHasAThresholdOnTheNormal) {
  const FVector v(1, 2, 3);
  const FVector shortNormal(FP(0), FP(0.01), FP(0));
  // An ASSERT, because the checks that follow mean nothing unless this normal is really below the
  // threshold of raw 4294967.
  ASSERT_EQ(FVector::Dot(shortNormal, shortNormal), Raw(429496));
  EXPECT_EQ(FVector::Project(v, shortNormal), FVector::zero());
  EXPECT_EQ(FVector::ProjectOnPlane(v, shortNormal), v);
  EXPECT_EQ(FVector::Project(v, FVector(0, 2, 0)), FVector(0, 2, 0));
  EXPECT_EQ(FVector::ProjectOnPlane(v, FVector(0, 2, 0)), FVector(1, 0, 3));
  // Just at the threshold the projection is taken: s == Epsilon is not below it.
  const FVector atThreshold(Raw(0), Raw(135818787), Raw(0));  // squares to raw 4294967 (One / 1000)
  ASSERT_EQ(FVector::Dot(atThreshold, atThreshold), FP::Epsilon);
  EXPECT_NE(FVector::Project(v, atThreshold), FVector::zero());
}

// SignedAngle takes its sign from the cross product of the two vectors, measured along the axis.
// Parallel and opposite vectors have a zero cross product, so opposite vectors give 0, not 180.
TEST(FVector, AnglesAndSignedAngles) {
  const FVector right = FVector::right(), up = FVector::up();
  EXPECT_EQ(FVector::SignedAngle(right, FVector::left(), up), FP::Zero);  // opposite: sign 0
  EXPECT_EQ(FVector::SignedAngle(right, right, up), FP::Zero);
  // Cross(right, forward) points down, so the angle about up is negative.
  const FP angle = FVector::Angle(right, FVector::forward());
  // These bounds only bracket a right angle. The signed checks below compare with angle itself, so
  // they do not depend on its exact bits.
  EXPECT_GT(angle, FP(89));
  EXPECT_LT(angle, FP(91));
  EXPECT_EQ(FVector::SignedAngle(right, FVector::forward(), up), -angle);
  EXPECT_EQ(FVector::SignedAngle(right, FVector::forward(), FVector(0, -5, 0)), angle);  // axis length is irrelevant
  // The cross product is perpendicular to this axis, so the sign is 0 and the angle drops out.
  EXPECT_EQ(FVector::SignedAngle(right, FVector::forward(), FVector::forward()), FP::Zero);
  // 180 is raw 773094113280, so opposite directions come out one raw unit short of it.
  EXPECT_EQ(FVector::Angle(right, FVector::left()).RawValue(), 773094113279LL);

  // The same bits as FVector2::Angle on the same components.
  std::mt19937_64 random(3);
  for (int i = 0; i < 200; ++i) {
    // The shift by 28 keeps components between -8 and 8, so the squared lengths cannot wrap. With
    // z at 0, the third product adds nothing.
    const FVector a(Raw(static_cast<int64_t>(random()) >> 28), Raw(static_cast<int64_t>(random()) >> 28), FP(0));
    const FVector b(Raw(static_cast<int64_t>(random()) >> 28), Raw(static_cast<int64_t>(random()) >> 28), FP(0));
    EXPECT_EQ(FVector::Angle(a, b), FVector2::Angle(a.ToFVector2(), b.ToFVector2()));
  }
}

// The amount is not limited to 0 to 1 as it is in FVector2: 2 goes as far past the end point
// again, to 20.
TEST(FVector, LerpExtrapolates) {
  EXPECT_EQ(FVector::Lerp(FVector::zero(), FVector(10, 10, 10), FP(2)), FVector(20, 20, 20));
  EXPECT_EQ(FVector::Lerp(FVector(2, 4, 6), FVector(4, 8, 12), FP::Half), FVector(3, 6, 9));
}

// The length is 5. A limit of 5 must return the exact input; only a smaller limit goes through
// normalisation, which rounds.
TEST(FVector, ClampMagnitude) {
  const FVector v(0, 3, 4);
  EXPECT_EQ(FVector::ClampMagnitude(v, FP(5)), v);
  EXPECT_EQ(FVector::ClampMagnitude(v, FP(4)), v.normalized() * FP(4));
}

TEST(FVector, SwizzlesReadAndWriteTheNamedComponents) {
  const FVector v(1, 2, 3);
  EXPECT_EQ(v.ToFVector2(), FVector2(FP(1), FP(2)));
  EXPECT_EQ(v.xy(), FVector2(FP(1), FP(2)));
  EXPECT_EQ(v.xz(), FVector2(FP(1), FP(3)));
  EXPECT_EQ(v.yz(), FVector2(FP(2), FP(3)));
  EXPECT_EQ(v.x0z(), FVector(1, 0, 3));
  // The fourth component is filled with 1, not 0.
  EXPECT_EQ(v.ToFVector4(), FVector4(1, 2, 3, 1));

  FVector w(1, 2, 3);
  // The x0z setter clears y whatever its argument holds, so the 8 is dropped. The setters after it
  // leave the unnamed component alone, and each builds on the previous result.
  w.x0z(FVector(7, 8, 9));
  EXPECT_EQ(w, FVector(7, 0, 9));
  w.xy(FVector2(FP(4), FP(5)));
  EXPECT_EQ(w, FVector(4, 5, 9));
  w.xz(FVector2(FP(6), FP(7)));
  EXPECT_EQ(w, FVector(6, 5, 7));
  w.yz(FVector2(FP(8), FP(9)));
  EXPECT_EQ(w, FVector(6, 8, 9));
}

// Order matters: right, up and forward follow one another in a cycle, and swapping two operands
// would flip the sign. For the last case x is 2 * 6 - 3 * 5 = -3.
TEST(FVector, CrossProduct) {
  EXPECT_EQ(FVector::Cross(FVector::right(), FVector::up()), FVector::forward());
  EXPECT_EQ(FVector::right() % FVector::up(), FVector::forward());
  EXPECT_EQ(FVector::up() % FVector::forward(), FVector::right());
  EXPECT_EQ(FVector::forward() % FVector::right(), FVector::up());
  EXPECT_EQ(FVector(1, 2, 3) % FVector(4, 5, 6), FVector(-3, 6, -3));
}

TEST(FVector, HashEqualityAndText) {
  EXPECT_EQ(FVector(0, 0, 0).GetHashCode(), 0);
  EXPECT_EQ(RawVector(1, 1, 0).GetHashCode(), 0);  // equal hashes cancel
  EXPECT_EQ(RawVector(1, 2, 4).GetHashCode(), 7);
  // -1 has all ones in its upper 32 raw bits and zeros in the lower ones. The expected hash is the
  // exclusive or of the two halves, so the upper half does count.
  EXPECT_EQ(FVector(-1, 0, 0).GetHashCode(), static_cast<int32_t>(0xFFFFFFFFu ^ 0u));
  EXPECT_TRUE(FVector(1, 2, 3).Equals(FVector(1, 2, 3)));
  EXPECT_FALSE(FVector(1, 2, 3).Equals(FVector(1, 2, 4)));
  EXPECT_FALSE(FVector(1, 2, 0).Equals(FVector2(FP(1), FP(2))));
  EXPECT_FALSE(FVector(1, 2, 3).Equals(FVector4(1, 2, 3, 0)));
  // With one decimal, 0.25 prints as 0.2, not 0.3; the F2 format shows both digits.
  EXPECT_EQ(FVector(FP(1.5), FP(-3), FP(0.25)).ToString(), "(1.5, -3.0, 0.2)");
  EXPECT_EQ(FVector(FP(1.5), FP(-3), FP(0.25)).ToString("F2"), "(1.50, -3.00, 0.25)");
}

TEST(FVector, IndexerRejectsBadIndexes) {
  FVector v(1, 2, 3);
  EXPECT_EQ(v[0], FP(1));
  EXPECT_EQ(v[2], FP(3));
  v[1] = FP(9);
  EXPECT_EQ(v, FVector(1, 9, 3));
  for (int32_t index : {3, -1}) {
    SCOPED_TRACE(index);
    // The first pass reads through the const indexer and the second writes. Both must report the
    // same parameter name and text, unlike FVector2, whose write message differs from its read
    // message.
    for (int write = 0; write < 2; ++write) {
      try {
        if (write != 0) {
          v[index] = FP(5);
        } else {
          static_cast<void>(std::as_const(v)[index]);
        }
        ADD_FAILURE() << "no error";
      } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), "index");
        EXPECT_STREQ(e.what(), "The index is out of range. Allowed values are 0, 1, or 2.");
      }
    }
  }
  // Only the valid write of 9 remains after the rejected ones.
  EXPECT_EQ(v, FVector(1, 9, 3));
}

// After the swap b holds (1, -2, 3), and the in-place calls below change it step by step, so their
// order matters.
TEST(FVector, InPlaceMembersAndSwap) {
  FVector a(1, -2, 3), b(4, 5, 6);
  FVector::Swap(a, b);
  EXPECT_EQ(a, FVector(4, 5, 6));
  EXPECT_EQ(b, FVector(1, -2, 3));
  b.Negate();
  EXPECT_EQ(b, FVector(-1, 2, -3));
  b.Scale(FVector(2, 3, 4));
  EXPECT_EQ(b, FVector(-2, 6, -12));
  // Abs and Negate both turn the raw minimum into MaxValue, as its positive counterpart does not
  // fit in 64 bits.
  EXPECT_EQ(FVector::Abs(FVector(FP::FromRaw(INT64_MIN), FP(-2), FP(3))), FVector(FP::MaxValue, FP(2), FP(3)));
  EXPECT_EQ(FVector::Negate(FVector(FP::FromRaw(INT64_MIN), FP(-2), FP(3))), FVector(FP::MaxValue, FP(2), FP(-3)));
  EXPECT_EQ(FVector::Distance(FVector(1, 2, 3), FVector(1, 5, 7)), FP(5));
  EXPECT_EQ(FVector::DistanceSquared(FVector(1, 2, 3), FVector(1, 5, 7)), FP(25));
  EXPECT_EQ(FVector(0, 3, 4).magnitude(), FP(5));
  EXPECT_EQ(FVector::Min(FVector(1, 5, -3), FVector(2, 4, -4)), FVector(1, 4, -4));
  EXPECT_EQ(FVector::Max(FVector(1, 5, -3), FVector(2, 4, -4)), FVector(2, 5, -3));
}

TEST(FVector, OutputFormsMatchReturningForms) {
  std::mt19937_64 random(5);
  // Shifts of 0 to 39 bits mix huge and tiny components, so the checks also cover sums and
  // products that wrap.
  auto next = [&] { return Raw(static_cast<int64_t>(random()) >> (random() % 40)); };
  for (int i = 0; i < 200; ++i) {
    const FVector a(next(), next(), next()), b(next(), next(), next());
    const FP s = next();
    FVector out;
    FP scalar;
    FVector::Add(a, b, out);
    EXPECT_EQ(out, a + b);
    FVector::Subtract(a, b, out);
    EXPECT_EQ(out, a - b);
    FVector::Multiply(a, s, out);
    EXPECT_EQ(out, a * s);
    EXPECT_EQ(out, s * a);
    FVector::Divide(a, s, out);
    EXPECT_EQ(out, a / s);
    FVector::Negate(a, out);
    EXPECT_EQ(out, FVector::Negate(a));
    FVector::Dot(a, b, scalar);
    // Between two vectors * is the dot product and % the cross product, so these checks tie the
    // operators to the named functions.
    EXPECT_EQ(scalar, a * b);
    FVector::Cross(a, b, out);
    EXPECT_EQ(out, a % b);
    FVector::Min(a, b, out);
    EXPECT_EQ(out, FVector::Min(a, b));
    FVector::Max(a, b, out);
    EXPECT_EQ(out, FVector::Max(a, b));
  }
}

}  // namespace
