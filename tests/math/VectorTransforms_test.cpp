// Operations that apply matrices to vectors and widen one type into another.

#include <gtest/gtest.h>

#include <random>

#include "math/FMath.h"
#include "math/FMatrix.h"
#include "math/FMatrix4x4.h"
#include "math/FVector.h"
#include "math/FVector4.h"
#include "tests/math/VectorTestPrinters.h"

namespace {

using VORN::Engine::Common::FixedPointMath::FMath;
using VORN::Engine::Common::FixedPointMath::FMatrix;
using VORN::Engine::Common::FixedPointMath::FMatrix4x4;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FVector;
using VORN::Engine::Common::FixedPointMath::FVector4;
using VORN::Tests::Raw;

// Diagonal ones, M14 = 10 in the fourth column and M42 = 20 in the fourth row.
FMatrix4x4 TranslationBothWays() {
  FMatrix4x4 m = FMatrix4x4::Identity;
  m.M14 = FP(10);
  m.M42 = FP(20);
  return m;
}

TEST(VectorTransforms, ColumnAndRowConventionsDiffer) {
  const FVector v(1, 2, 3);
  const FMatrix4x4 m = TranslationBothWays();
  // FVector4 treats the vector as the column (x, y, z, 1): the fourth column is added, and the
  // fourth row only makes w (x*M41 + y*M42 + z*M43 + M44 = 41).
  EXPECT_EQ(FVector4::Transform(v, m), FVector4(11, 2, 3, 41));
  FVector4 out4;
  FVector4::Transform(v, m, out4);
  EXPECT_EQ(out4, FVector4(11, 2, 3, 41));
  EXPECT_EQ(FVector4::Transform(FVector4(1, 2, 3, 1), m), FVector4(11, 2, 3, 41));
  EXPECT_EQ(FVector4::Transform(FVector4(1, 2, 3, 2), m), FVector4(21, 2, 3, 42));  // w scales the column
  FVector4::Transform(FVector4(1, 2, 3, 2), m, out4);
  EXPECT_EQ(out4, FVector4(21, 2, 3, 42));

  // FVector treats it as a row: the fourth row is added unscaled.
  FVector out3;
  FVector::Transform(v, m, out3);
  EXPECT_EQ(out3, FVector(1, 22, 3));
  FVector::Transform(v, m, out4);
  EXPECT_EQ(out4, FVector4(1, 22, 3, 11));  // w = x*M14 + ... + M44
  EXPECT_EQ(FVector::Transform4x4(v, m), out4);
}

TEST(VectorTransforms, ThreeByThreeTransforms) {
  const FMatrix a(FP(1), FP(2), FP(3), FP(4), FP(5), FP(6), FP(7), FP(8), FP(10));
  const FVector v(1, -1, 2);
  EXPECT_EQ(FVector::Transform(v, a), FVector(11, 13, 17));  // v * A
  FVector out;
  FVector::Transform(v, a, out);
  EXPECT_EQ(out, FVector(11, 13, 17));
  FVector::TransposedTransform(v, a, out);
  EXPECT_EQ(out, FVector(5, 11, 19));  // A * v
  // A symmetric matrix gives the same both ways.
  const FMatrix s(FP(1), FP(2), FP(3), FP(2), FP(5), FP(6), FP(3), FP(6), FP(9));
  FVector::TransposedTransform(v, s, out);
  EXPECT_EQ(out, FVector::Transform(v, s));
  // The 3x3 transform and its 4x4 widening agree.
  FVector widened;
  FVector::Transform(v, FMatrix::ToMatrix4X4(a), widened);
  EXPECT_EQ(widened, FVector::Transform(v, a));
}

TEST(VectorTransforms, WideningAndAbsolute) {
  const FMatrix a(FP(1), FP(2), FP(3), FP(4), FP(5), FP(6), FP(7), FP(8), FP(9));
  const FP o = FP::One, z = FP::Zero;
  const FMatrix4x4 expected(FP(1), FP(2), FP(3), z, FP(4), FP(5), FP(6), z, FP(7), FP(8), FP(9), z, z, z, z, o);
  EXPECT_EQ(FMatrix::ToMatrix4X4(a), expected);
  FMatrix4x4 out;
  FMatrix::ToMatrix4X4(a, out);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(FVector(1, 2, 3).ToFVector4(), FVector4(1, 2, 3, 1));

  const FMatrix negative(Raw(INT64_MIN), FP(-2), FP(3), FP(-4), FP(0), Raw(-1), FP(7), FP(-8), FP(9));
  FMatrix absolute;
  FMath::Absolute(negative, absolute);
  EXPECT_EQ(absolute, FMatrix(FP::MaxValue, FP(2), FP(3), FP(4), FP(0), Raw(1), FP(7), FP(8), FP(9)));
}

TEST(VectorTransforms, EachProductIsRoundedOnItsOwn) {
  // Three products of raw -1 by 0.5 floor to raw -1 each.
  const FMatrix half(FP::Half, FP(0), FP(0), FP::Half, FP(0), FP(0), FP::Half, FP(0), FP(0));
  EXPECT_EQ(FVector::Transform(FVector(Raw(-1), Raw(-1), Raw(-1)), half).x, Raw(-3));
}

}  // namespace
