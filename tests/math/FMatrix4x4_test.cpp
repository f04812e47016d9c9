/*
 * Checks a fixed-point 4x4 matrix, from products, inverse and builders to aliasing, hash and text.
 * Random matrices come from generators with fixed seeds, so a failure repeats. Results are
 * compared exactly where rounding must agree, and within a tolerance where the two sides round
 * along different ways. Two layouts meet here: Translate and Rotate(q) are made for column
 * vectors, with the offset in the fourth column, while the axis rotations and the builders with a
 * centre are made for row vectors, with the offset in the fourth row.
 */
#include "math/FMatrix4x4.h"

#include <gtest/gtest.h>

#include <random>

#include "math/FMatrix.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "tests/math/VectorTestPrinters.h"

namespace {

using VORN::Engine::Common::FixedPointMath::FMatrix;
using VORN::Engine::Common::FixedPointMath::FMatrix4x4;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Engine::Common::FixedPointMath::FVector;
using VORN::Tests::Raw;

// Pointers to the elements row by row, M11 to M44, for i from 0 to 15. They point into m, so m
// must outlive their use.
const FP* Elements(const FMatrix4x4& m, int i) {
  const FP* all[] = {&m.M11, &m.M12, &m.M13, &m.M14, &m.M21, &m.M22, &m.M23, &m.M24,
                     &m.M31, &m.M32, &m.M33, &m.M34, &m.M41, &m.M42, &m.M43, &m.M44};
  return all[i];
}

void ExpectNear(const FMatrix4x4& actual, const FMatrix4x4& expected, double tolerance) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(Elements(actual, i)->AsDouble(), Elements(expected, i)->AsDouble(), tolerance) << "element " << i;
  }
}

// Elements in [-limit, limit] raw (limit INT64_MAX: any raw).
FMatrix4x4 RandomMatrix(std::mt19937_64& random, int64_t limit) {
  // The full range needs its own branch, since 2 * limit + 1 would overflow for INT64_MAX. For
  // INT64_MAX / 2 it is 2^63 - 1 and still fits.
  auto next = [&] {
    if (limit == INT64_MAX) return Raw(static_cast<int64_t>(random()));
    return Raw(static_cast<int64_t>(random() % static_cast<uint64_t>(2 * limit + 1)) - limit);
  };
  FMatrix4x4 m;
  FP* all[] = {&m.M11, &m.M12, &m.M13, &m.M14, &m.M21, &m.M22, &m.M23, &m.M24,
               &m.M31, &m.M32, &m.M33, &m.M34, &m.M41, &m.M42, &m.M43, &m.M44};
  // The order of the list fixes which draw lands in which element, so changing it changes the
  // matrices a seed gives.
  for (FP* element : all) *element = next();
  return m;
}

FMatrix4x4 AllOf(FP value) {
  const FP v = value;
  return FMatrix4x4(v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v);
}

TEST(FMatrix4x4, IdentityAndInverse) {
  std::mt19937_64 random(31);
  EXPECT_EQ(FMatrix4x4::Identity, FMatrix4x4::InternalIdentity);
  EXPECT_EQ(FMatrix4x4::Identity.Trace(), FP(4));
  EXPECT_EQ(FMatrix4x4::Zero, AllOf(FP(0)));
  EXPECT_EQ(FMatrix4x4::Inverse(FMatrix4x4::Identity), FMatrix4x4::Identity);
  for (int i = 0; i < 100; ++i) {
    const FMatrix4x4 a = RandomMatrix(random, INT64_MAX / 2);
    // Factors of One and Zero lose nothing, so these are exact even for large elements.
    EXPECT_EQ(FMatrix4x4::Identity * a, a);
    EXPECT_EQ(a * FMatrix4x4::Identity, a);
    // 2 << 32 is 2.0 in raw form, so elements lie in [-2, 2].
    const FMatrix4x4 small = RandomMatrix(random, 2LL << 32);
    // A small determinant makes the inverse large and its rounding errors with it, which could
    // pass the tolerance below.
    if (FP::Abs(small.determinant()) < FP(1)) continue;
    ExpectNear(small * FMatrix4x4::Inverse(small), FMatrix4x4::Identity, 1e-3);
  }
  // A zero determinant (all zero, or any zero row) gives +infinity everywhere.
  FMatrix4x4 zeroRow = FMatrix4x4::Identity;
  zeroRow.M33 = FP::Zero;
  for (const FMatrix4x4& singular : {FMatrix4x4::Zero, zeroRow}) {
    // A singular matrix throws nothing; the result itself is the sign, in both the returning and
    // the output form.
    EXPECT_EQ(FMatrix4x4::Inverse(singular), AllOf(FP::PositiveInfinity));
    FMatrix4x4 out;
    FMatrix4x4::Inverse(singular, out);
    EXPECT_EQ(out, AllOf(FP::PositiveInfinity));
  }
}

TEST(FMatrix4x4, DeterminantAndInverseWorkedValues) {
  EXPECT_EQ(FMatrix4x4::Scale(FP(2), FP(3), FP(4)).determinant(), FP(24));
  EXPECT_EQ(FMatrix4x4::Translate(FP(5), FP(6), FP(7)).determinant(), FP(1));
  const FMatrix4x4 inverse = FMatrix4x4::Inverse(FMatrix4x4::Translate(FP(5), FP(6), FP(7)));
  EXPECT_EQ(inverse, FMatrix4x4::Translate(FP(-5), FP(-6), FP(-7)));
  // Powers of two have exact reciprocals in binary, so no tolerance is needed.
  EXPECT_EQ(FMatrix4x4::Inverse(FMatrix4x4::Scale(FP(2), FP(4), FP(8))),
            FMatrix4x4::Scale(FP::Half, FP(0.25), FP(0.125)));
  // A permutation matrix: the inverse is the transpose, exactly.
  const FP o = FP::One, z = FP::Zero;
  const FMatrix4x4 p(z, o, z, z, z, z, o, z, z, z, z, o, o, z, z, z);
  // The rows are the unit rows 2, 3, 4, 1, a cycle of four, which takes three swaps, hence the
  // sign.
  EXPECT_EQ(p.determinant(), FP(-1));
  EXPECT_EQ(FMatrix4x4::Inverse(p), FMatrix4x4::Transpose(p));
}

TEST(FMatrix4x4, BuildersLayout) {
  const FMatrix4x4 t = FMatrix4x4::Translate(FP(1), FP(2), FP(3));
  EXPECT_EQ(t, FMatrix4x4(FP(1), FP(0), FP(0), FP(1), FP(0), FP(1), FP(0), FP(2), FP(0), FP(0), FP(1), FP(3),  //
                          FP(0), FP(0), FP(0), FP(1)));
  EXPECT_EQ(FMatrix4x4::Translate(FVector(1, 2, 3)), t);

  const FMatrix4x4 s = FMatrix4x4::Scale(FP(2), FP(2), FP(2), FVector(1, 1, 1));
  EXPECT_EQ(s.M11, FP(2));
  EXPECT_EQ(s.M44, FP(1));
  // The fourth row holds centre * (1 - scale) = 1 * (1 - 2) = -1, which leaves the centre where it
  // is for row vectors: 1 * 2 - 1 = 1.
  EXPECT_EQ(s.M41, FP(-1));
  EXPECT_EQ(s.M42, FP(-1));
  EXPECT_EQ(s.M43, FP(-1));
  EXPECT_EQ(FMatrix4x4::Scale(FP(2), FVector(1, 1, 1)), s);
  EXPECT_EQ(FMatrix4x4::Scale(FVector(2, 2, 2), FVector(1, 1, 1)), s);
  EXPECT_EQ(FMatrix4x4::Scale(FP(3)), FMatrix4x4::Scale(FVector(3, 3, 3)));
  EXPECT_EQ(FMatrix4x4::Scale(FP(3)).M41, FP(0));

  // The row-layout rotations hold the 3x3 rotations of FMatrix.
  const FP r = FP(0.7);
  EXPECT_EQ(FMatrix4x4::RotateX(r), FMatrix::ToMatrix4X4(FMatrix::CreateRotationX(r)));
  EXPECT_EQ(FMatrix4x4::RotateY(r), FMatrix::ToMatrix4X4(FMatrix::CreateRotationY(r)));
  EXPECT_EQ(FMatrix4x4::RotateZ(r), FMatrix::ToMatrix4X4(FMatrix::CreateRotationZ(r)));
  FMatrix4x4 axisAngle;
  // AxisAngle takes the axis first and AngleAxis the angle first; both must agree with FMatrix.
  FMatrix4x4::AxisAngle(FVector(1, 2, 3), r, axisAngle);
  EXPECT_EQ(axisAngle, FMatrix::ToMatrix4X4(FMatrix::AngleAxis(r, FVector(1, 2, 3))));
  EXPECT_EQ(FMatrix4x4::AngleAxis(r, FVector(1, 2, 3)), axisAngle);
}

TEST(FMatrix4x4, RotationsAboutACentreKeepItFixed) {
  const FVector centre(3, -2, 5);
  const FP r = FP(1.1);
  for (const FMatrix4x4& m : {FMatrix4x4::RotateX(r, centre), FMatrix4x4::RotateY(r, centre),
                              FMatrix4x4::RotateZ(r, centre)}) {
    FVector moved;
    FVector::Transform(centre, m, moved);  // row vector (x, y, z, 1)
    EXPECT_NEAR(moved.x.AsDouble(), 3.0, 1e-3);
    EXPECT_NEAR(moved.y.AsDouble(), -2.0, 1e-3);
    EXPECT_NEAR(moved.z.AsDouble(), 5.0, 1e-3);
  }
  // The rotation part is the plain rotation.
  FMatrix4x4 m = FMatrix4x4::RotateY(r, centre);
  // A turn about Y moves nothing along y, so M42 must already be zero and is left for the
  // comparison to check.
  m.M41 = m.M43 = FP::Zero;
  EXPECT_EQ(m, FMatrix4x4::RotateY(r));
}

TEST(FMatrix4x4, RotateAndTRS) {
  const FQuaternion q = FQuaternion::Euler(FP(10), FP(20), FP(30));
  const FMatrix4x4 rotation = FMatrix4x4::Rotate(q);
  FMatrix4x4 out;
  FMatrix4x4::Rotate(q, out);
  EXPECT_EQ(out, rotation);
  EXPECT_EQ(FMatrix4x4::Rotate(FQuaternion::identity), FMatrix4x4::Identity);
  // Column layout: the transpose of FMatrix's row-layout matrix, up to rounding.
  ExpectNear(rotation, FMatrix::ToMatrix4X4(FMatrix::Transpose(FMatrix::CreateFromQuaternion(q))), 1e-8);
  // ... and, as columns, the same products as the quaternion's own vector rotation.
  const FVector v(4, -5, 6);
  const FVector rotated = q * v;
  // Each row of the matrix times the vector as a column. The comparison below is exact, so a
  // change in how either side rounds its products can show.
  const auto column = FVector(v.x * rotation.M11 + v.y * rotation.M12 + v.z * rotation.M13,
                              v.x * rotation.M21 + v.y * rotation.M22 + v.z * rotation.M23,
                              v.x * rotation.M31 + v.y * rotation.M32 + v.z * rotation.M33);
  EXPECT_EQ(column, rotated);

  const FVector t(1, 2, 3);
  EXPECT_EQ(FMatrix4x4::TRS(t, FQuaternion::identity, FVector::one()), FMatrix4x4::Translate(t));
  const FVector scale(2, 3, 4);
  const FMatrix4x4 trs = FMatrix4x4::TRS(t, q, scale);
  // Each product rounds, so the grouping (T * R) * S is part of the result. Scale acts first on a
  // column vector.
  EXPECT_EQ(trs, (FMatrix4x4::Translate(t) * FMatrix4x4::Rotate(q)) * FMatrix4x4::Scale(scale));
  FMatrix4x4::TRS(t, q, scale, out);
  EXPECT_EQ(out, trs);
}

TEST(FMatrix4x4, ArithmeticAndNegation) {
  std::mt19937_64 random(37);
  const FMatrix4x4 a = RandomMatrix(random, INT64_MAX), b = RandomMatrix(random, INT64_MAX);
  const FMatrix4x4 sum = a + b, difference = a - b;
  for (int i = 0; i < 16; ++i) {
    // Unsigned addition wraps modulo 2^64 without undefined behaviour, so it gives the expected
    // raw value also where the signed sum overflows.
    const uint64_t x = static_cast<uint64_t>(Elements(a, i)->RawValue());
    const uint64_t y = static_cast<uint64_t>(Elements(b, i)->RawValue());
    EXPECT_EQ(Elements(sum, i)->RawValue(), static_cast<int64_t>(x + y));
    EXPECT_EQ(Elements(difference, i)->RawValue(), static_cast<int64_t>(x - y));
  }
  FMatrix4x4 out;
  FMatrix4x4::Add(a, b, out);
  EXPECT_EQ(out, sum);
  FMatrix4x4::Multiply(a, b, out);
  EXPECT_EQ(out, a * b);
  FMatrix4x4::Multiply(a, FP(3), out);
  EXPECT_EQ(out, FMatrix4x4::Multiply(a, FP(3)));
  EXPECT_EQ(out.M23, a.M23 * FP(3));
  FMatrix4x4::Transpose(a, out);
  EXPECT_EQ(out, FMatrix4x4::Transpose(a));
  EXPECT_EQ(out.M12, a.M21);

  // Unary minus saturates the raw minimum; the two-operand form wraps.
  const FMatrix4x4 minimum = AllOf(Raw(INT64_MIN));
  EXPECT_EQ(-minimum, AllOf(FP::MaxValue));
  // 0 - (-2^63) = 2^63 wraps back to -2^63.
  EXPECT_EQ((FMatrix4x4::Zero - minimum).M11, Raw(INT64_MIN));
  EXPECT_EQ(-FMatrix4x4::Identity, FMatrix4x4::Multiply(FMatrix4x4::Identity, FP(-1)));
}

// Every output-parameter form gives the same result when the output is one of its inputs.
TEST(FMatrix4x4, OutputArgumentsMayAliasTheirInputs) {
  std::mt19937_64 random(43);
  int inverted = 0;
  for (int round = 0; round < 20; ++round) {
    const FMatrix4x4 a = RandomMatrix(random, 4LL << 32), b = RandomMatrix(random, 4LL << 32);
    using Form = void (*)(FMatrix4x4& x, const FMatrix4x4& y);  // x is both an input and the output
    struct Case {
      const char* name;
      Form aliased;
      FMatrix4x4 expected;
    };
    // The expected values come from a and b, which no case changes. A form that wrote an output
    // element before it had read all the inputs that later elements need would feed new values
    // into them and miss the expected result.
    const Case cases[] = {
        {"Multiply(x, y, x)", [](FMatrix4x4& x, const FMatrix4x4& y) { FMatrix4x4::Multiply(x, y, x); }, a * b},
        {"Multiply(y, x, x)", [](FMatrix4x4& x, const FMatrix4x4& y) { FMatrix4x4::Multiply(y, x, x); }, b * a},
        {"Multiply(x, x, x)", [](FMatrix4x4& x, const FMatrix4x4&) { FMatrix4x4::Multiply(x, x, x); }, a * a},
        {"Multiply(x, 3, x)", [](FMatrix4x4& x, const FMatrix4x4&) { FMatrix4x4::Multiply(x, FP(3), x); },
         FMatrix4x4::Multiply(a, FP(3))},
        {"Add(x, y, x)", [](FMatrix4x4& x, const FMatrix4x4& y) { FMatrix4x4::Add(x, y, x); }, a + b},
        {"Transpose(x, x)", [](FMatrix4x4& x, const FMatrix4x4&) { FMatrix4x4::Transpose(x, x); },
         FMatrix4x4::Transpose(a)},
        {"Inverse(x, x)", [](FMatrix4x4& x, const FMatrix4x4&) { FMatrix4x4::Inverse(x, x); }, FMatrix4x4::Inverse(a)},
    };
    for (const Case& c : cases) {
      // Each case needs a fresh copy, since the call overwrites x.
      FMatrix4x4 x = a;
      c.aliased(x, b);
      EXPECT_EQ(x, c.expected) << c.name << " round " << round;
    }
    // A singular matrix gives the same fixed result whatever its elements, so the others are
    // counted to make sure that enough of them ran.
    if (FMatrix4x4::Inverse(a) != AllOf(FP::PositiveInfinity)) ++inverted;
  }
  EXPECT_GT(inverted, 10);  // the inverse case ran on invertible matrices
  // A singular matrix aliased with its output becomes all +infinity as well.
  FMatrix4x4 singular = FMatrix4x4::Zero;
  FMatrix4x4::Inverse(singular, singular);
  EXPECT_EQ(singular, AllOf(FP::PositiveInfinity));
}

TEST(FMatrix4x4, EqualityHashAndText) {
  std::mt19937_64 random(41);
  for (int i = 0; i < 20; ++i) {
    const FMatrix4x4 a = RandomMatrix(random, INT64_MAX);
    const FMatrix4x4 copy = a;
    EXPECT_TRUE(a.Equals(copy));
    // Equal matrices must have equal hashes; the reverse is not required.
    EXPECT_EQ(a.GetHashCode(), copy.GetHashCode());
  }
  // An FMatrix is not equal even when both are identities.
  EXPECT_FALSE(FMatrix4x4::Identity.Equals(FMatrix::Identity));
  EXPECT_FALSE(FMatrix4x4::Identity == FMatrix4x4::Zero);
  EXPECT_TRUE(FMatrix4x4::Identity != FMatrix4x4::Zero);
  EXPECT_EQ(FMatrix4x4::Identity.GetHashCode(), 0);  // four equal hashes cancel
  // The text lists raw values row by row, so One shows as 4294967296.
  EXPECT_EQ(FMatrix4x4::Identity.ToString(),
            "4294967296|0|0|0|0|4294967296|0|0|0|0|4294967296|0|0|0|0|4294967296");
}

}  // namespace
