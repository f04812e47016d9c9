/*
 * Pins FVector2 results down to single raw units of its FP components. Most expected values are
 * worked out by hand from how products floor, reciprocals truncate and sums wrap, so a rewrite
 * that is equal in algebra but rounds elsewhere fails here. The random tests instead compare one
 * form of an operation with another, or with the scalar FMath function applied to x and y
 * separately. Inputs, outputs and generators are local to each test, so the tests can run in any
 * order.
 */
#include "math/FVector2.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "math/FVector.h"
#include "math/MathExceptions.h"
#include "tests/math/VectorTestPrinters.h"

namespace {

using VORN::Engine::Common::FixedPointMath::ArgumentOutOfRangeException;
using VORN::Engine::Common::FixedPointMath::FMath;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FVector;
using VORN::Engine::Common::FixedPointMath::FVector2;
using VORN::Tests::Raw;

// Raw value of 1.0: an FP counts in steps of 1/4294967296, so FP(2) is raw 8589934592.
constexpr int64_t kOne = 4294967296LL;

// Takes raw bits, not numbers: RawVector(1, 0) has an x of one smallest step, while
// FVector2(FP(1), FP(0)) has an x of 1.0.
FVector2 RawVector(int64_t x, int64_t y) { return FVector2(Raw(x), Raw(y)); }

// Normalize scales by f, the reciprocal of the root of the squared length s, and has no special
// case for short input. The reciprocal of 0 is -1, so whenever s comes out as 0 the vector is
// negated. That happens below raw 65536, since 65535 * 65535 is less than 4294967296 and floors to
// 0. For (3, 4), s is 25 and f is raw 858993459, which gives 3 * 858993459 = 2576980377 for x.
TEST(FVector2, NormalizeHasNoThreshold) {
  struct Case {
    FVector2 input;
    FVector2 expected;
  };
  const std::vector<Case> cases = {
      {RawVector(0, 0), RawVector(0, 0)},
      {RawVector(1, 0), RawVector(-1, 0)},                   // s floors to 0: f = -1 negates
      {RawVector(65535, -65535), RawVector(-65535, 65535)},  // still below the squaring threshold
      {RawVector(65536, 0), FVector2(FP(1), FP(0))},         // s = raw 1
      {FVector2(FP(1 << 30), FP(0)), FVector2(FP(-(1 << 30)), FP(0))},  // s wraps to 0
      {FVector2(FP(3), FP(4)), RawVector(2576980377LL, 3435973836LL)},  // f = raw 858993459
      {FVector2(FP(1), FP(1)), RawVector(3037000500LL, 3037000500LL)},
  };
  // The returning, output-parameter, property and in-place forms must agree on the same bits, edge
  // cases included.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(FVector2::Normalize(c.input), c.expected);
    FVector2 out;
    FVector2::Normalize(c.input, out);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(c.input.normalized(), c.expected);
    FVector2 inPlace = c.input;
    inPlace.Normalize();
    EXPECT_EQ(inPlace, c.expected);
  }
}

// A scalar divisor is inverted once and then multiplied in, which loses a bit against direct
// division. 1/3 is raw 1431655765, and doubling it gives 2863311530, while 2/3 divided directly
// gives 2863311531. Replacing one path with the other changes results.
TEST(FVector2, DivisionByScalarGoesThroughTheReciprocal) {
  const FVector2 two(FP(2), FP(2));
  EXPECT_EQ(two / FP(3), RawVector(2863311530LL, 2863311530LL));
  EXPECT_EQ(two / FVector2(FP(3), FP(3)), RawVector(2863311531LL, 2863311531LL));
  EXPECT_EQ(FVector2(FP(5), FP(-7)) / FP(0), FVector2(FP(-5), FP(7)));  // reciprocal -1 negates
  // Direct division by zero gives -1 whatever the numerator, so 5 and -7 end up equal here, unlike
  // on the scalar path.
  EXPECT_EQ(FVector2(FP(5), FP(-7)) / FVector2(FP(0), FP(0)), FVector2(FP(-1), FP(-1)));
}

// Only a length above the limit is rescaled. At limit 5 the vector (3, 4) must come back
// untouched: passing it through normalisation would give x = 5 * 2576980377 = 12884901885, three
// raw units short of 3. At limit 4 that path is taken, and x is 4 * 2576980377 = 10307921508.
TEST(FVector2, ClampMagnitudeIsStrict) {
  const FVector2 v(FP(3), FP(4));
  EXPECT_EQ(FVector2::ClampMagnitude(v, FP(5)), v);
  EXPECT_EQ(FVector2::ClampMagnitude(v, FP(4)), RawVector(10307921508LL, 13743895344LL));
  EXPECT_EQ(FVector2::ClampMagnitude(v, FP(6)), v);
}

// Amounts outside 0 to 1 land on the end points in both functions: 2 gives to and -1 gives from.
TEST(FVector2, LerpAndLerpUnclampedBothClamp) {
  const FVector2 from(FP(0), FP(0)), to(FP(10), FP(10));
  for (const auto& [amount, expected] : std::vector<std::pair<FP, FVector2>>{
           {FP(2), to}, {FP(-1), from}, {FP::Half, FVector2(FP(5), FP(5))}}) {
    EXPECT_EQ(FVector2::Lerp(from, to, amount), expected);
    EXPECT_EQ(FVector2::LerpUnclamped(from, to, amount), expected);
  }
}

// Computes v - 2 * dot(v, n) * n without normalising n, so a normal of length 2 scales the
// correction by four: y moves by 8 instead of 2.
TEST(FVector2, ReflectUsesTheNormalAsGiven) {
  EXPECT_EQ(FVector2::Reflect(FVector2(FP(1), FP(-1)), FVector2(FP(0), FP(1))), FVector2(FP(1), FP(1)));
  // d = -2, t = -4: (1, -1 + 8).
  EXPECT_EQ(FVector2::Reflect(FVector2(FP(1), FP(-1)), FVector2(FP(0), FP(2))), FVector2(FP(1), FP(7)));
}

// Angle normalises both inputs, takes the arc cosine of their dot product and converts it to
// degrees, so rounding in Normalize shows up in the angle.
TEST(FVector2, AngleWorkedValues) {
  const FP rad2deg = FP::Rad2Deg;
  // (3, 4) normalises slightly short: the dot is three raw units below One.
  EXPECT_EQ(FVector2::Angle(FVector2(FP(3), FP(4)), FVector2(FP(3), FP(4))), FP::Acos(Raw(kOne - 3)) * rad2deg);
  // Guards the check above: the angle of (3, 4) with itself is really not zero, so that check
  // cannot pass by comparing zero with zero.
  EXPECT_NE(FP::Acos(Raw(kOne - 3)), FP::Zero);
  // Here each component squares to exactly raw 2147483648, the two add up to 1, and the angle is
  // exactly zero.
  EXPECT_EQ(FVector2::Angle(FVector2(FP(1), FP(1)), FVector2(FP(1), FP(1))), FP::Zero);
  // A zero vector stays zero when normalised, so the dot product is 0 and the result is the arc
  // cosine of 0, not an error.
  EXPECT_EQ(FVector2::Angle(FVector2(FP(1), FP(2)), FVector2::zero()), FP::Acos(FP::Zero) * rad2deg);
  EXPECT_EQ(FVector2::Angle(FVector2::right(), FVector2::left()).RawValue(), 773094113279LL);  // 180 - raw 1
}

TEST(FVector2, DotRoundsEachProductDown) {
  EXPECT_EQ(FVector2::Dot(RawVector(-1, 0), FVector2(FP::Half, FP(0))), Raw(-1));
  EXPECT_EQ(RawVector(-1, 0) * FVector2(FP::Half, FP(0)), Raw(-1));  // operator* is the dot product
  // Each product is floored on its own: two -0.5 raw products give -2, not -1.
  EXPECT_EQ(FVector2::Dot(RawVector(-1, -1), FVector2(FP::Half, FP::Half)), Raw(-2));
  EXPECT_EQ(FVector2::DistanceSquared(FVector2(FP(1), FP(2)), FVector2(FP(4), FP(6))), FP(25));
  EXPECT_EQ(FVector2::Distance(FVector2(FP(1), FP(2)), FVector2(FP(4), FP(6))), FP(5));
}

// The sum is floored, not truncated toward zero: -0.5 hashes to -1, where truncation would give 0.
TEST(FVector2, HashIsTheFloorOfTheSum) {
  EXPECT_EQ(FVector2(FP::Half, FP(0.25)).GetHashCode(), 0);
  EXPECT_EQ(FVector2(-FP::Half, FP(0)).GetHashCode(), -1);
  EXPECT_EQ(FVector2(FP(1), FP(2)).GetHashCode(), 3);
}

// One raw unit of difference is enough to be unequal. An FVector with the same x and y and a z of
// 0 is still another type, so Equals rejects it.
TEST(FVector2, EqualityIsRawAndTypeStrict) {
  const FVector2 v(FP(1), FP(2));
  EXPECT_TRUE(v.Equals(FVector2(FP(1), FP(2))));
  EXPECT_FALSE(v.Equals(FVector2(FP(1), Raw(2 * kOne + 1))));
  EXPECT_FALSE(v.Equals(FVector(FP(1), FP(2), FP(0))));
  EXPECT_FALSE(v.Equals(nullptr));
  EXPECT_TRUE(v == FVector2(FP(1), FP(2)));
  EXPECT_TRUE(v != FVector2(FP(2), FP(1)));
}

TEST(FVector2, IndexerReadsWritesAndRejectsBadIndexes) {
  FVector2 v(FP(1), FP(2));
  EXPECT_EQ(static_cast<FP>(v[0]), FP(1));
  EXPECT_EQ(std::as_const(v)[1], FP(2));
  v[0] = FP(7);
  // Assigning one indexed element to another must copy the value 7 into y, not just rebind
  // whatever v[0] returns.
  v[1] = v[0];
  EXPECT_EQ(v, FVector2(FP(7), FP(7)));

  for (int32_t index : {2, -1}) {
    SCOPED_TRACE(index);
    try {
      static_cast<void>(std::as_const(v)[index]);
      ADD_FAILURE() << "read did not throw";
    } catch (const ArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.ParamName(), "index");
      EXPECT_STREQ(e.what(), "The index is out of range. Allowed values are 0 or 1.");
    }
    // On a non-const vector, operator[] cannot know whether a read or a write follows, yet the two
    // carry different messages. The index error therefore has to be raised by the conversion to FP
    // or by the assignment.
    try {
      static_cast<void>(static_cast<FP>(v[index]));  // a read through the writable indexer
      ADD_FAILURE() << "read did not throw";
    } catch (const ArgumentOutOfRangeException& e) {
      EXPECT_STREQ(e.what(), "The index is out of range. Allowed values are 0 or 1.");
    }
    try {
      v[index] = FP(9);
      ADD_FAILURE() << "write did not throw";
    } catch (const ArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.ParamName(), "index");
      EXPECT_STREQ(e.what(), "The index is out of range. Allowed values are 0 or 1");  // no full stop
    }
    // A rejected write must leave both components as they were.
    EXPECT_EQ(v, FVector2(FP(7), FP(7)));
  }
}

// x0y puts y into the z slot with 0 between, and xz takes it back out. ToTSVector instead keeps y
// in place and sets z to 0.
TEST(FVector2, LiftsToTheGroundPlane) {
  const FVector2 v(FP(1), FP(2));
  EXPECT_EQ(v.x0y(), FVector(FP(1), FP(0), FP(2)));
  EXPECT_EQ(v.ToTSVector(), FVector(FP(1), FP(2), FP(0)));
  EXPECT_EQ(v.x0y().xz(), v);
}

TEST(FVector2, TextHasOneDecimal) {
  EXPECT_EQ(FVector2(FP(1.5), FP(-3)).ToString(), "(1.5, -3.0)");
  EXPECT_EQ(FVector2::zero().ToString(), "(0.0, 0.0)");
}

TEST(FVector2, NamedConstants) {
  EXPECT_EQ(FVector2::zero(), FVector2(FP(0), FP(0)));
  EXPECT_EQ(FVector2::one(), FVector2(FP(1)));
  EXPECT_EQ(FVector2::right(), FVector2(FP(1), FP(0)));
  EXPECT_EQ(FVector2::left(), FVector2(FP(-1), FP(0)));
  EXPECT_EQ(FVector2::up(), FVector2(FP(0), FP(1)));
  EXPECT_EQ(FVector2::down(), FVector2(FP(0), FP(-1)));
}

// The raw minimum has no positive counterpart in 64 bits, so negating it gives MaxValue. Addition
// has no such guard and wraps around.
TEST(FVector2, NegationSaturatesTheRawMinimum) {
  EXPECT_EQ(-RawVector(INT64_MIN, 5), FVector2(FP::MaxValue, Raw(-5)));
  EXPECT_EQ(FVector2::Negate(RawVector(INT64_MIN, 5)), FVector2(FP::MaxValue, Raw(-5)));
  // Sums wrap.
  EXPECT_EQ(RawVector(INT64_MAX, 0) + RawVector(1, 0), RawVector(INT64_MIN, 0));
}

// Per-component helpers: x only ever meets x and y only y.
TEST(FVector2, CurvesWorkPerComponent) {
  std::mt19937_64 random(7);
  // Shifting by 20 keeps values within about 2048 of zero.
  auto next = [&] { return Raw(static_cast<int64_t>(random()) >> 20); };
  for (int i = 0; i < 200; ++i) {
    const FVector2 a(next(), next()), b(next(), next()), c(next(), next()), d(next(), next());
    // t runs from -1 up to just below 2, so amounts on both sides of the 0 to 1 range are covered.
    const FP t = Raw(static_cast<int64_t>(random() % (3 * kOne)) - kOne), t2 = next();
    const FVector2 catmull = FVector2::CatmullRom(a, b, c, d, t);
    EXPECT_EQ(catmull, FVector2(FMath::CatmullRom(a.x, b.x, c.x, d.x, t), FMath::CatmullRom(a.y, b.y, c.y, d.y, t)));
    const FVector2 hermite = FVector2::Hermite(a, b, c, d, t);
    EXPECT_EQ(hermite, FVector2(FMath::Hermite(a.x, b.x, c.x, d.x, t), FMath::Hermite(a.y, b.y, c.y, d.y, t)));
    EXPECT_EQ(FVector2::SmoothStep(a, b, t), FVector2(FMath::SmoothStep(a.x, b.x, t), FMath::SmoothStep(a.y, b.y, t)));
    EXPECT_EQ(FVector2::Barycentric(a, b, c, t, t2),
              FVector2(FMath::Barycentric(a.x, b.x, c.x, t, t2), FMath::Barycentric(a.y, b.y, c.y, t, t2)));
    // b and c are random, so the lower bound may exceed the upper one; the result must still match
    // FMath::Clamp.
    EXPECT_EQ(FVector2::Clamp(a, b, c), FVector2(FMath::Clamp(a.x, b.x, c.x), FMath::Clamp(a.y, b.y, c.y)));
    EXPECT_EQ(FVector2::Min(a, b), FVector2(FMath::Min(a.x, b.x), FMath::Min(a.y, b.y)));
    EXPECT_EQ(FVector2::Max(a, b), FVector2(FMath::Max(a.x, b.x), FMath::Max(a.y, b.y)));
    FVector2 scaled = a;
    scaled.Scale(b);
    EXPECT_EQ(scaled, FVector2(a.x * b.x, a.y * b.y));
    EXPECT_EQ(FVector2::Scale(a, b), scaled);
  }
}

// The output-parameter forms give the bits of the returning forms.
TEST(FVector2, OutputFormsMatchReturningForms) {
  std::mt19937_64 random(11);
  // The random shift mixes magnitudes, from components around two thousand million down to
  // fractions below 1/256. Large ones make sums and products wrap, and both forms must wrap alike.
  auto next = [&] { return Raw(static_cast<int64_t>(random()) >> (random() % 40)); };
  for (int i = 0; i < 200; ++i) {
    const FVector2 a(next(), next()), b(next(), next()), c(next(), next()), d(next(), next());
    const FP s = next(), t = next();
    FVector2 out;
    FP scalar;
    FVector2::Add(a, b, out);
    EXPECT_EQ(out, a + b);
    FVector2::Subtract(a, b, out);
    EXPECT_EQ(out, a - b);
    FVector2::Multiply(a, b, out);
    EXPECT_EQ(out, FVector2::Multiply(a, b));
    FVector2::Multiply(a, s, out);
    EXPECT_EQ(out, a * s);
    EXPECT_EQ(out, s * a);
    FVector2::Divide(a, b, out);
    EXPECT_EQ(out, a / b);
    FVector2::Divide(a, s, out);
    EXPECT_EQ(out, a / s);
    FVector2::Negate(a, out);
    EXPECT_EQ(out, -a);
    FVector2::Dot(a, b, scalar);
    EXPECT_EQ(scalar, a * b);
    FVector2::DistanceSquared(a, b, scalar);
    EXPECT_EQ(scalar, FVector2::DistanceSquared(a, b));
    FVector2::Distance(a, b, scalar);
    // Distance is the root of the squared distance, so a squared distance that has wrapped goes
    // into Sqrt in the same way on both sides.
    EXPECT_EQ(scalar, FP::Sqrt(FVector2::DistanceSquared(a, b)));
    FVector2::Min(a, b, out);
    EXPECT_EQ(out, FVector2::Min(a, b));
    FVector2::Max(a, b, out);
    EXPECT_EQ(out, FVector2::Max(a, b));
    FVector2::Clamp(a, b, c, out);
    EXPECT_EQ(out, FVector2::Clamp(a, b, c));
    FVector2::LerpUnclamped(a, b, t, out);
    EXPECT_EQ(out, FVector2::LerpUnclamped(a, b, t));
    FVector2::SmoothStep(a, b, t, out);
    EXPECT_EQ(out, FVector2::SmoothStep(a, b, t));
    FVector2::Barycentric(a, b, c, s, t, out);
    EXPECT_EQ(out, FVector2::Barycentric(a, b, c, s, t));
    FVector2::CatmullRom(a, b, c, d, t, out);
    EXPECT_EQ(out, FVector2::CatmullRom(a, b, c, d, t));
    FVector2::Hermite(a, b, c, d, t, out);
    EXPECT_EQ(out, FVector2::Hermite(a, b, c, d, t));
    FVector2::Reflect(a, b, out);
    EXPECT_EQ(out, FVector2::Reflect(a, b));
    EXPECT_EQ(a.sqrMagnitude(), a.LengthSquared());
    EXPECT_EQ(a.magnitude(), FP::Sqrt(a.LengthSquared()));
  }
}

}  // namespace
