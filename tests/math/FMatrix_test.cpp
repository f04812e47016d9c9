/*
 * Checks the 3x3 fixed-point matrix, comparing bit for bit where both sides should round alike. A
 * tolerance is used where two routes to one answer round differently, such as an inverse
 * multiplied back or a matrix set against a quaternion. Worked examples use small whole numbers,
 * and the random ones come from generators with fixed seeds, so a failure can be repeated. Vectors
 * act as rows on the left of the matrix, so row 1 of a rotation is the image of the x axis; the
 * rotation, LookAt and transpose checks rest on that.
 */
#include "math/FMatrix.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "tests/math/VectorTestPrinters.h"

namespace {

using VORN::Engine::Common::FixedPointMath::FMatrix;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Engine::Common::FixedPointMath::FVector;
using VORN::Tests::Raw;

// Arguments run row by row. Each int is scaled by 2^32, so a 1 is stored as raw 4294967296, not as
// raw 1.
FMatrix Ints(int m11, int m12, int m13, int m21, int m22, int m23, int m31, int m32, int m33) {
  return FMatrix(FP(m11), FP(m12), FP(m13), FP(m21), FP(m22), FP(m23), FP(m31), FP(m32), FP(m33));
}

// The tolerance is in real units, not raws, and a failing component prints the whole vector.
void ExpectNear(const FVector& actual, const FVector& expected, double tolerance) {
  EXPECT_NEAR(actual.x.AsDouble(), expected.x.AsDouble(), tolerance) << testing::PrintToString(actual);
  EXPECT_NEAR(actual.y.AsDouble(), expected.y.AsDouble(), tolerance) << testing::PrintToString(actual);
  EXPECT_NEAR(actual.z.AsDouble(), expected.z.AsDouble(), tolerance) << testing::PrintToString(actual);
}

void ExpectNear(const FMatrix& actual, const FMatrix& expected, double tolerance) {
  // Pointers put the named fields in row order, so the printed index can be read back: element 5
  // is the third entry of the second row, M23.
  const FP* a[] = {&actual.M11, &actual.M12, &actual.M13, &actual.M21, &actual.M22,
                   &actual.M23, &actual.M31, &actual.M32, &actual.M33};
  const FP* e[] = {&expected.M11, &expected.M12, &expected.M13, &expected.M21, &expected.M22,
                   &expected.M23, &expected.M31, &expected.M32, &expected.M33};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i]->AsDouble(), e[i]->AsDouble(), tolerance) << "element " << i;
}

// The seed is fixed, so each new instance replays the same generator output.
struct RandomMatrices {
  std::mt19937_64 random{23};
  // Draws a raw in [-limit, limit] with both ends included: for limit 2, remainders 0..4 become
  // -2..2. The limit may be at most INT64_MAX / 2, where 2 * limit + 1 is exactly INT64_MAX; a
  // larger one would overflow.
  FP Element(int64_t limit) {
    return Raw(static_cast<int64_t>(random() % static_cast<uint64_t>(2 * limit + 1)) - limit);
  }
  // C++ does not fix the order in which these arguments are evaluated, so no check should depend
  // on which draw lands in which element.
  FMatrix Next(int64_t limit) {
    return FMatrix(Element(limit), Element(limit), Element(limit), Element(limit), Element(limit), Element(limit),
                   Element(limit), Element(limit), Element(limit));
  }
};

TEST(FMatrix, IdentityIsExactOnBothSides) {
  RandomMatrices random;
  EXPECT_EQ(FMatrix::Identity, Ints(1, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_EQ(FMatrix::InternalIdentity, FMatrix::Identity);
  EXPECT_EQ(FMatrix::Zero, Ints(0, 0, 0, 0, 0, 0, 0, 0, 0));
  for (int i = 0; i < 100; ++i) {
    // Elements reach almost 2^62 raw, yet equality is exact: multiplying by One shifts the raw up
    // and down by 32 bits without loss, and the other terms are zero.
    const FMatrix a = random.Next(INT64_MAX / 2);
    EXPECT_EQ(FMatrix::Identity * a, a);
    EXPECT_EQ(a * FMatrix::Identity, a);
  }
  FMatrix out;
  FMatrix::Inverse(FMatrix::Identity, out);
  EXPECT_EQ(out, FMatrix::Identity);
  FMatrix::Invert(FMatrix::Identity, out);
  EXPECT_EQ(out, FMatrix::Identity);
}

TEST(FMatrix, ProductAndDeterminantWorkedValues) {
  // The last element is 10 so that the matrix is not singular: 1 * (50 - 48) - 2 * (40 - 42) + 3 *
  // (32 - 35) = -3.
  const FMatrix a = Ints(1, 2, 3, 4, 5, 6, 7, 8, 10);
  // On the right, b swaps the first two columns and doubles the third, so row (1, 2, 3) becomes
  // (2, 1, 6). With the operands reversed, rows would be swapped instead, so the check also fixes
  // the order.
  const FMatrix b = Ints(0, 1, 0, 1, 0, 0, 0, 0, 2);
  EXPECT_EQ(a * b, Ints(2, 1, 6, 5, 4, 12, 8, 7, 20));
  FMatrix out;
  FMatrix::Multiply(a, b, out);
  EXPECT_EQ(out, a * b);
  EXPECT_EQ(a.Determinant(), FP(-3));
  EXPECT_EQ(Ints(2, 0, 0, 0, 3, 0, 0, 0, 4).Determinant(), FP(24));
  EXPECT_EQ(a.Trace(), FP(16));
  EXPECT_EQ(a + b, Ints(1, 3, 3, 5, 5, 6, 7, 8, 12));
  EXPECT_EQ(FMatrix::Multiply(a, FP(2)), Ints(2, 4, 6, 8, 10, 12, 14, 16, 20));
  EXPECT_EQ(FMatrix::Transpose(a), Ints(1, 4, 7, 2, 5, 8, 3, 6, 10));
}

TEST(FMatrix, InverseAndInvert) {
  // Powers of two have exact binary reciprocals, so the result can be compared without a
  // tolerance.
  EXPECT_EQ(FMatrix::Inverse(Ints(2, 0, 0, 0, 4, 0, 0, 0, 8)),
            FMatrix(FP::Half, FP(0), FP(0), FP(0), FP(0.25), FP(0), FP(0), FP(0), FP(0.125)));
  EXPECT_EQ(FMatrix::Inverse(Ints(1, 2, 0, 0, 1, 0, 0, 0, 1)), Ints(1, -2, 0, 0, 1, 0, 0, 0, 1));
  FMatrix inverted;
  FMatrix::Invert(Ints(1, 2, 0, 0, 1, 0, 0, 0, 1), inverted);
  EXPECT_EQ(inverted, Ints(1, -2, 0, 0, 1, 0, 0, 0, 1));

  // Singular: Inverse gives +infinity everywhere, Invert the cofactors times -1.
  const FMatrix zeroRow = Ints(0, 0, 0, 1, 2, 3, 4, 5, 7);
  const FP inf = FP::PositiveInfinity;
  EXPECT_EQ(FMatrix::Inverse(zeroRow), FMatrix(inf, inf, inf, inf, inf, inf, inf, inf, inf));
  FMatrix::Invert(zeroRow, inverted);
  // The cofactors of the zero row are -1, 5 and -3, and they land in the first column of the
  // adjugate. The others contain the zero row and vanish. The factor -1 matches what FP division
  // by zero returns, minus One.
  EXPECT_EQ(inverted, Ints(1, 0, 0, -5, 0, 0, 3, 0, 0));

  RandomMatrices random;
  for (int i = 0; i < 100; ++i) {
    // The limit is a raw, 2^33, so elements lie between -2 and 2. Draws with a small determinant
    // are skipped, so fewer than 100 matrices may be checked.
    FMatrix a = random.Next(2LL << 32);
    if (FP::Abs(a.Determinant()) < FP(1)) continue;  // keep to well-conditioned matrices
    ExpectNear(a * FMatrix::Inverse(a), FMatrix::Identity, 1e-4);
    FMatrix::Invert(a, inverted);
    ExpectNear(a * inverted, FMatrix::Identity, 1e-4);
  }
}

// Subtraction must not be written as adding the negated element: FP negation turns INT64_MIN into
// MaxValue, while 0 - INT64_MIN has to wrap back to INT64_MIN here.
TEST(FMatrix, DifferenceWrapsLikeRawSubtraction) {
  FMatrix a = FMatrix::Zero, b = FMatrix::Zero;
  a.M12 = Raw(5);
  b.M11 = Raw(INT64_MIN);
  b.M12 = Raw(INT64_MIN);
  b.M33 = Raw(-7);
  const FMatrix d = a - b;
  EXPECT_EQ(d.M11, Raw(INT64_MIN));
  EXPECT_EQ(d.M12, Raw(INT64_MIN + 5));
  EXPECT_EQ(d.M33, Raw(7));
}

TEST(FMatrix, AxisRotationsLayout) {
  const FP r = FP(0.5);
  // Expected elements come from the same FP::Cos and FP::Sin, because these differ slightly from
  // the real functions; even Cos(0) is not exactly One.
  const FP c = FP::Cos(r), s = FP::Sin(r), o = FP::One, z = FP::Zero;
  EXPECT_EQ(FMatrix::CreateRotationX(r), FMatrix(o, z, z, z, c, s, z, -s, c));
  EXPECT_EQ(FMatrix::CreateRotationY(r), FMatrix(c, z, -s, z, o, z, s, z, c));
  EXPECT_EQ(FMatrix::CreateRotationZ(r), FMatrix(c, s, z, -s, c, z, z, z, o));
  // About a unit axis the axis-angle formula gives exactly the same elements.
  EXPECT_EQ(FMatrix::AngleAxis(r, FVector::right()), FMatrix::CreateRotationX(r));
  EXPECT_EQ(FMatrix::AngleAxis(r, FVector::up()), FMatrix::CreateRotationY(r));
  EXPECT_EQ(FMatrix::AngleAxis(r, FVector::forward()), FMatrix::CreateRotationZ(r));
  FMatrix out;
  FMatrix::CreateRotationY(r, out);
  EXPECT_EQ(out, FMatrix::CreateRotationY(r));
  // The axis comes first here and second in AngleAxis. An axis that is not of unit length must be
  // treated alike by both.
  FMatrix::CreateFromAxisAngle(FVector(1, 2, 3), r, out);
  EXPECT_EQ(out, FMatrix::AngleAxis(r, FVector(1, 2, 3)));
  // Rows are the images of the axes: x turned about y by a positive angle goes toward -z.
  const FP degrees = FP(30);
  // The matrix takes radians but FQuaternion::AngleAxis takes degrees, hence the conversion on one
  // side. The image of x should be near (0.866, 0, -0.5).
  ExpectNear(FVector::Transform(FVector::right(), FMatrix::CreateRotationY(degrees * FP::Deg2Rad)),
             FQuaternion::AngleAxis(degrees, FVector::up()) * FVector::right(), 1e-3);
}

TEST(FMatrix, FromQuaternionRotatesLikeTheQuaternion) {
  EXPECT_EQ(FMatrix::CreateFromQuaternion(FQuaternion::identity), FMatrix::Identity);
  const FQuaternion q = FQuaternion::Euler(FP(10), FP(20), FP(30));
  FMatrix out;
  FMatrix::CreateFromQuaternion(q, out);
  EXPECT_EQ(out, FMatrix::CreateFromQuaternion(q));
  FQuaternion yawPitchRoll;
  FQuaternion::CreateFromYawPitchRoll(FP(1), FP(2), FP(3), yawPitchRoll);
  EXPECT_EQ(FMatrix::CreateFromYawPitchRoll(FP(1), FP(2), FP(3)), FMatrix::CreateFromQuaternion(yawPitchRoll));
  std::mt19937_64 random(29);
  for (int i = 0; i < 100; ++i) {
    const FVector v(FP(static_cast<int32_t>(random() % 200) - 100), FP(static_cast<int32_t>(random() % 200) - 100),
                    FP(static_cast<int32_t>(random() % 200) - 100));
    // The matrix built from q above is reused for vectors with whole components from -100 to 99,
    // compared with rotating by q directly.
    ExpectNear(FVector::Transform(v, out), q * v, 1e-5);
  }
}

// LookAt takes a direction and an up vector. Scaling the direction to unit length costs raw bits:
// for (0, 0, 5), One / 5 is raw 858993459, five times that is 4294967295, and its square shifted
// down 32 bits is 4294967294.
TEST(FMatrix, LookAt) {
  EXPECT_EQ(FMatrix::LookAt(FVector(0, 0, 1), FVector(0, 1, 0)), FMatrix::Identity);
  // 5 * (One / 5) floors one raw unit below One, and the up row is the product of two such rows.
  EXPECT_EQ(FMatrix::LookAt(FVector(0, 0, 5), FVector(0, 1, 0)),
            FMatrix(Raw(4294967295LL), FP(0), FP(0), FP(0), Raw(4294967294LL), FP(0), FP(0), FP(0), Raw(4294967295LL)));
  // A zero direction yields the zero matrix, so the result is not a rotation and a caller has to
  // expect that.
  EXPECT_EQ(FMatrix::LookAt(FVector::zero(), FVector::up()), FMatrix::Zero);
  // Forward parallel to up: the right row is zero, and so is the up row.
  const FMatrix parallel = FMatrix::LookAt(FVector::up(), FVector::up());
  EXPECT_EQ(parallel.Right(), FVector::zero());
  EXPECT_EQ(parallel.Up(), FVector::zero());
  EXPECT_EQ(parallel.Backward(), FVector::up());
  const FMatrix look = FMatrix::LookAt(FVector(1, 0, 0), FVector::up());
  // The third row holds the look direction, and the accessors call that row Backward and its
  // negation Forward.
  EXPECT_EQ(look.Backward(), FVector::right());  // the look direction
  EXPECT_EQ(look.Forward(), FVector::left());
  FMatrix out;
  FMatrix::LookAt(FVector(1, 2, 3), FVector::up(), out);
  EXPECT_EQ(out, FMatrix::LookAt(FVector(1, 2, 3), FVector::up()));
  // The direction is target minus position, (2, 3, 4) - (1, 1, 1) = (1, 2, 3).
  EXPECT_EQ(FMatrix::CreateFromLookAt(FVector(1, 1, 1), FVector(2, 3, 4)), FMatrix::LookAt(FVector(1, 2, 3), FVector::up()));
}

TEST(FMatrix, EulerAnglesOfAxisRotations) {
  EXPECT_EQ(FMatrix::Identity.eulerAngles(), FVector::zero());
  for (int degrees : {-45, 20, 70}) {
    SCOPED_TRACE(degrees);
    const FP radians = FP(degrees) * FP::Deg2Rad;
    const FP angle = FP(degrees);
    // Rotations are built from radians, but eulerAngles reports degrees, so the tolerance is half
    // a degree.
    ExpectNear(FMatrix::CreateRotationX(radians).eulerAngles(), FVector(angle, FP(0), FP(0)), 0.5);
    ExpectNear(FMatrix::CreateRotationY(radians).eulerAngles(), FVector(FP(0), angle, FP(0)), 0.5);
    ExpectNear(FMatrix::CreateRotationZ(radians).eulerAngles(), FVector(FP(0), FP(0), angle), 0.5);
  }
}

TEST(FMatrix, DirectionRows) {
  // Right, Up and Backward read rows 1 to 3 as stored, while Left, Down and Forward return them
  // negated.
  const FMatrix& id = FMatrix::Identity;
  EXPECT_EQ(id.Forward(), FVector(0, 0, -1));
  EXPECT_EQ(id.Backward(), FVector(0, 0, 1));
  EXPECT_EQ(id.Left(), FVector(-1, 0, 0));
  EXPECT_EQ(id.Right(), FVector(1, 0, 0));
  EXPECT_EQ(id.Down(), FVector(0, -1, 0));
  EXPECT_EQ(id.Up(), FVector(0, 1, 0));

  FMatrix m = FMatrix::Zero;
  m.Left(FVector(1, 2, 3));
  // The setter negates with the saturating FP minus, so INT64_MIN is stored as MaxValue.
  m.Down(FVector(FP::FromRaw(INT64_MIN), FP(0), FP(0)));
  m.Forward(FVector(7, 8, 9));
  EXPECT_EQ(m, FMatrix(FP(-1), FP(-2), FP(-3), FP::MaxValue, FP(0), FP(0), FP(-7), FP(-8), FP(-9)));
  // These three setters overwrite all nine elements, so nothing of the negated rows may remain.
  m.Right(FVector(1, 2, 3));
  m.Up(FVector(4, 5, 6));
  m.Backward(FVector(7, 8, 9));
  EXPECT_EQ(m, Ints(1, 2, 3, 4, 5, 6, 7, 8, 9));
}

TEST(FMatrix, TransposedTransformsAgree) {
  const FMatrix a = Ints(1, 2, 3, 4, 5, 6, 7, 8, 10);
  const FVector v(1, -1, 2);
  FVector transposed;
  // Each component is the dot product of v with a row of a, giving (5, 11, 19); whole numbers keep
  // the routes exactly equal.
  FVector::TransposedTransform(v, a, transposed);
  EXPECT_EQ(transposed, FMatrix::TransformTranspose(v, a));
  EXPECT_EQ(transposed, FVector::Transform(v, FMatrix::Transpose(a)));
  FVector out;
  FMatrix::TransformTranspose(v, a, out);
  EXPECT_EQ(out, transposed);
}

TEST(FMatrix, EqualityHashAndText) {
  EXPECT_EQ(FMatrix::Identity.ToString(), "4294967296|0|0|0|4294967296|0|0|0|4294967296");
  EXPECT_EQ(FMatrix(Raw(-1), Raw(2), Raw(INT64_MIN), FP(0), FP(0), FP(0), FP(0), FP(0), Raw(INT64_MAX)).ToString(),
            "-1|2|-9223372036854775808|0|0|0|0|0|9223372036854775807");
  // One hashes to 1 and Zero to 0, so the XOR over the elements leaves 1.
  EXPECT_EQ(FMatrix::Identity.GetHashCode(), 1 ^ 1 ^ 1);
  EXPECT_EQ(FMatrix::Zero.GetHashCode(), 0);
  EXPECT_TRUE(FMatrix::Identity.Equals(FMatrix::Identity));
  EXPECT_FALSE(FMatrix::Identity.Equals(FMatrix::Zero));
  EXPECT_FALSE(FMatrix::Identity.Equals(FQuaternion::identity));
  FMatrix almost = FMatrix::Identity;
  // One raw unit, 2^-32, is enough to break equality.
  almost.M33 = Raw(almost.M33.RawValue() + 1);
  EXPECT_TRUE(almost != FMatrix::Identity);
  EXPECT_FALSE(almost == FMatrix::Identity);
}

}  // namespace
