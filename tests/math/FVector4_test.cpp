/*
 * Checks FVector4 against worked values, then compares its output-parameter forms with its
 * returning forms on random input. Several cases mark where it departs from the smaller vectors:
 * Lerp does not clamp as FVector2 does, and the nearly-zero threshold is larger than that of
 * FVector. The swizzle and in-place tests reuse one vector from step to step, so their statements
 * depend on the order they are in. Comparisons are exact to the raw bit.
 */
#include "math/FVector4.h"

#include <gtest/gtest.h>

#include <random>

#include "math/FVector.h"
#include "math/FVector2.h"
#include "math/MathExceptions.h"
#include "tests/math/VectorTestPrinters.h"

namespace {

using VORN::Engine::Common::FixedPointMath::ArgumentOutOfRangeException;
using VORN::Engine::Common::FixedPointMath::FMath;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FVector;
using VORN::Engine::Common::FixedPointMath::FVector2;
using VORN::Engine::Common::FixedPointMath::FVector4;
using VORN::Tests::Raw;

// Whole numbers are converted to FP, a single FP fills all four components, and a smaller vector
// supplies the leading ones. The named values are static data members here, not functions as in
// FVector and FVector2.
TEST(FVector4, ConstructionAndStaticValues) {
  EXPECT_EQ(FVector4(1, -2, 3, 4), FVector4(FP(1), FP(-2), FP(3), FP(4)));
  EXPECT_EQ(FVector4(FP(2)), FVector4(2, 2, 2, 2));
  EXPECT_EQ(FVector4(FVector2(FP(1), FP(2)), FP(3), FP(4)), FVector4(1, 2, 3, 4));
  EXPECT_EQ(FVector4(FVector(1, 2, 3), FP(4)), FVector4(1, 2, 3, 4));
  EXPECT_EQ(FVector4::zero, FVector4(0, 0, 0, 0));
  EXPECT_EQ(FVector4::InternalZero, FVector4::zero);
  EXPECT_EQ(FVector4::one, FVector4(1, 1, 1, 1));
  EXPECT_EQ(FVector4::MinValue, FVector4(FP::MinValue));
  EXPECT_EQ(FVector4::MaxValue, FVector4(FP::MaxValue));
  EXPECT_EQ(FVector4::ZeroEpsilonSq, FMath::Epsilon);
}

// IsNearlyZero compares the squared length with its threshold. 0.03 squares to 0.0009 and passes,
// while 0.04 squares to 0.0016 and does not, so the limit lies between the two.
TEST(FVector4, NearlyZeroUsesTheLargerThreshold) {
  const FVector4 v(FP(0.03), FP(0), FP(0), FP(0));
  EXPECT_TRUE(v.IsNearlyZero());
  EXPECT_FALSE(v.IsZero());
  EXPECT_FALSE(v.ToTSVector().IsNearlyZero());  // FVector compares with EN6
  EXPECT_FALSE(FVector4(FP(0.04), FP(0), FP(0), FP(0)).IsNearlyZero());
  // IsZero looks at the squared length too: each 65535 squares to less than one raw unit and
  // floors to 0, so four non-zero components still count as zero.
  EXPECT_TRUE(FVector4(Raw(65535), Raw(-65535), Raw(65535), Raw(-65535)).IsZero());
}

TEST(FVector4, ArithmeticWorkedValues) {
  EXPECT_EQ(FVector4::Abs(FVector4(-1, -2, 3, -4)), FVector4(1, 2, 3, 4));
  // The raw minimum has no positive counterpart, so Abs gives MaxValue.
  EXPECT_EQ(FVector4::Abs(FVector4(Raw(INT64_MIN), FP(0), FP(0), FP(0))).x, FP::MaxValue);
  // No clamping: 0 + (1 - 0) * -1 is -1, beyond the start point.
  EXPECT_EQ(FVector4::Lerp(FVector4::zero, FVector4::one, FP(-1)), FVector4(-1, -1, -1, -1));
  // Each component is divided directly, and division by zero gives -1 whatever the numerator. A
  // shared reciprocal would give (-1, -2, -3, -4) instead.
  EXPECT_EQ(FVector4(1, 2, 3, 4) / FP(0), FVector4(-1, -1, -1, -1));
  EXPECT_EQ(FVector4(2, 2, 2, 2) / FP(3), FVector4(FP(2) / FP(3)));
  // operator* between two vectors is the dot product: 5 + 12 + 21 + 32 = 70. Scale is the
  // component-wise product.
  EXPECT_EQ(FVector4(1, 2, 3, 4) * FVector4(5, 6, 7, 8), FP(70));
  EXPECT_EQ(FVector4::Distance(FVector4(1, 1, 1, 1), FVector4(2, 2, 2, 2)), FP(2));
  EXPECT_EQ(FVector4::Normalize(FVector4(1, 1, 1, 1)), FVector4(FP::Half));
  // The square of raw 1 floors to 0, and the reciprocal of 0 is -1, so Normalize negates such a
  // short vector.
  EXPECT_EQ(FVector4::Normalize(FVector4(Raw(1), FP(0), FP(0), FP(0))), FVector4(Raw(-1), FP(0), FP(0), FP(0)));
  // The length is exactly 4, which does not exceed the limit, so the vector is returned as it is.
  // With limit 2 it is normalised to 0.5 per component and then doubled.
  EXPECT_EQ(FVector4::ClampMagnitude(FVector4(2, 2, 2, 2), FP(4)), FVector4(2, 2, 2, 2));
  EXPECT_EQ(FVector4::ClampMagnitude(FVector4(2, 2, 2, 2), FP(2)), FVector4(1, 1, 1, 1));
  EXPECT_EQ(FVector4::Scale(FVector4(1, 2, 3, 4), FVector4(2, 2, -1, 0)), FVector4(2, 4, -3, 0));
  EXPECT_EQ(FVector4::Min(FVector4(1, 5, 3, -8), FVector4(2, 4, 3, 8)), FVector4(1, 4, 3, -8));
  EXPECT_EQ(FVector4::Max(FVector4(1, 5, 3, -8), FVector4(2, 4, 3, 8)), FVector4(2, 5, 3, 8));
}

TEST(FVector4, SwizzlesReadAndWriteTheNamedComponents) {
  const FVector4 v(1, 2, 3, 4);
  EXPECT_EQ(v.ToTSVector(), FVector(1, 2, 3));
  EXPECT_EQ(v.ToTSVector2(), FVector2(FP(1), FP(2)));
  EXPECT_EQ(v.xy(), FVector2(FP(1), FP(2)));
  EXPECT_EQ(v.xz(), FVector2(FP(1), FP(3)));
  EXPECT_EQ(v.yz(), FVector2(FP(2), FP(3)));
  EXPECT_EQ(v.xyz(), FVector(1, 2, 3));

  // Each setter writes only the components in its name, and each step starts from the result
  // before it: xz(5, 6) turns (7, 8, 9, 4) into (5, 8, 6, 4). The last component stays 4
  // throughout.
  FVector4 w = v;
  w.xyz(FVector(7, 8, 9));
  EXPECT_EQ(w, FVector4(7, 8, 9, 4));
  w.xz(FVector2(FP(5), FP(6)));
  EXPECT_EQ(w, FVector4(5, 8, 6, 4));
  w.yz(FVector2(FP(1), FP(2)));
  EXPECT_EQ(w, FVector4(5, 1, 2, 4));
  w.xy(FVector2(FP(0), FP(0)));
  EXPECT_EQ(w, FVector4(0, 0, 2, 4));
}

TEST(FVector4, IndexerRejectsBadIndexes) {
  FVector4 v(1, 2, 3, 4);
  EXPECT_EQ(v[3], FP(4));
  v[3] = FP(5);
  EXPECT_EQ(v, FVector4(1, 2, 3, 5));
  for (int32_t index : {4, -1}) {
    try {
      v[index] = FP(0);
      ADD_FAILURE() << "no error for " << index;
    } catch (const ArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.ParamName(), "index");
      EXPECT_STREQ(e.what(), "The index is out of range. Allowed values are 0, 1, 2 or 3.");
    }
    EXPECT_THROW(static_cast<void>(std::as_const(v)[index]), ArgumentOutOfRangeException);
  }
  // Only the valid write of 5 is left; the rejected ones changed nothing.
  EXPECT_EQ(v, FVector4(1, 2, 3, 5));
}

TEST(FVector4, HashEqualityTextAndInPlaceMembers) {
  // Component hashes are combined with exclusive or. 1, 2, 4 and 8 give 15, which a sum would give
  // as well, but the two equal values on the next line cancel to 0, which a sum would not.
  EXPECT_EQ(FVector4(Raw(1), Raw(2), Raw(4), Raw(8)).GetHashCode(), 15);
  EXPECT_EQ(FVector4(Raw(1), Raw(1), Raw(0), Raw(0)).GetHashCode(), 0);
  // Equals is strict about type: a missing fourth component is not treated as 0.
  EXPECT_FALSE(FVector4(1, 2, 3, 0).Equals(FVector(1, 2, 3)));
  EXPECT_TRUE(FVector4(1, 2, 3, 0).Equals(FVector4(1, 2, 3, 0)));
  EXPECT_EQ(FVector4(FP(1.5), FP(-3), FP(0), FP(10)).ToString(), "(1.5, -3.0, 0.0, 10.0)");

  // After the swap b holds (1, 2, 3, 4), so negating a must make the two equal. The later calls go
  // on from that value of a.
  FVector4 a(1, 2, 3, 4), b(-1, -2, -3, -4);
  FVector4::Swap(a, b);
  EXPECT_EQ(a, FVector4(-1, -2, -3, -4));
  a.Negate();
  EXPECT_EQ(a, b);
  a.Scale(FVector4(2, 2, 2, 2));
  EXPECT_EQ(a, FVector4(2, 4, 6, 8));
  a.Normalize();
  EXPECT_EQ(a, FVector4(2, 4, 6, 8).normalized());
  a.MakeZero();
  EXPECT_TRUE(a.IsZero());
}

TEST(FVector4, OutputFormsMatchReturningForms) {
  std::mt19937_64 random(13);
  auto next = [&] { return Raw(static_cast<int64_t>(random()) >> (random() % 40)); };
  for (int i = 0; i < 200; ++i) {
    // The order in which the next() calls are evaluated is unspecified, so the vectors can differ
    // between compilers. That does no harm, because both sides of each check use the same stored
    // a, b and s.
    const FVector4 a(next(), next(), next(), next()), b(next(), next(), next(), next());
    const FP s = next();
    FVector4 out;
    FVector4::Add(a, b, out);
    EXPECT_EQ(out, a + b);
    FVector4::Subtract(a, b, out);
    EXPECT_EQ(out, a - b);
    FVector4::Multiply(a, s, out);
    EXPECT_EQ(out, a * s);
    EXPECT_EQ(out, s * a);
    FVector4::Divide(a, s, out);
    EXPECT_EQ(out, a / s);
    FVector4::Negate(a, out);
    EXPECT_EQ(out, FVector4::Negate(a));
    FVector4::Min(a, b, out);
    EXPECT_EQ(out, FVector4::Min(a, b));
    FVector4::Max(a, b, out);
    EXPECT_EQ(out, FVector4::Max(a, b));
    FVector4::Normalize(a, out);
    EXPECT_EQ(out, FVector4::Normalize(a));
  }
}

}  // namespace
