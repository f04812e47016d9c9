/*
 * Exercises fixed-point scalar functions and their extension helpers against exact expectations.
 * Apart from the thrown exceptions and one ordering check, results are compared for equality, so a
 * change of one raw unit in rounding, or in the order of operations, can fail a test. Where a
 * formula has several steps, the expected value is computed again here in the same grouping. Other
 * checks cover clamping, wrapping, swapped bounds, division by zero and arguments outside a
 * function's domain. The tests share no state.
 */
#include "math/FMath.h"
#include "tests/math/VectorTestPrinters.h"
#include "math/FixedMathExtensions.h"
#include "math/MathExceptions.h"

#include <gtest/gtest.h>

namespace {

using VORN::Engine::Common::FixedMathExtensions;
using VORN::Engine::Common::FixedPointMath::ArgumentOutOfRangeException;
using VORN::Engine::Common::FixedPointMath::FMath;
using VORN::Engine::Common::FixedPointMath::FP;

FP Raw(int64_t raw) { return FP::FromRaw(raw); }

TEST(FMath, ConstantsAndForwarders) {
  // Raw values carry 32 fraction bits, so One is 4294967296 and pi * 2^32, cut to a whole number,
  // is 13493037704.
  EXPECT_EQ(FMath::Pi.RawValue(), 13493037704LL);
  EXPECT_EQ(FMath::PiOver2.RawValue(), 6746518852LL);
  EXPECT_EQ(FMath::Epsilon.RawValue(), 4294967);
  EXPECT_EQ(FMath::Infinity.RawValue(), 9223372036854775806LL);
  EXPECT_EQ(FMath::Deg2Rad.RawValue(), 74961321);
  EXPECT_EQ(FMath::Rad2Deg.RawValue(), 246083499217LL);
  EXPECT_EQ(FMath::Sqrt(FP(2)), FP::Sqrt(FP(2)));
  EXPECT_EQ(FMath::Asin(FP::Half), FP::Asin(FP::Half));
  EXPECT_EQ(FMath::Atan2(FP(1), FP(1)), FP::Atan2(FP(1), FP(1)));
  EXPECT_EQ(FMath::Ceiling(FP(-0.5)), FP::Zero);  // rounds up like FP::Ceiling
  // A tie goes to 2 here, while ToNearestInteger below turns 2.5 into 3.
  EXPECT_EQ(FMath::Round(FP(2.5)), FP(2));
  EXPECT_EQ(FMath::Sign(FP(-3)), -1);
}

TEST(FMath, MinMaxClampAndDistance) {
  // The bounds are swapped: 5 is under the minimum 10 and gives 10, while 15 passes that test, is
  // over the maximum 0 and gives 0.
  EXPECT_EQ(FMath::Clamp(FP(5), FP(10), FP(0)), FP(10));  // min is tested first
  EXPECT_EQ(FMath::Clamp(FP(15), FP(10), FP(0)), FP(0));
  EXPECT_EQ(FMath::Clamp(FP(5), FP(0), FP(10)), FP(5));
  EXPECT_EQ(FMath::Clamp01(FP(-1)), FP::Zero);
  EXPECT_EQ(FMath::Clamp01(FP(2)), FP::One);
  EXPECT_EQ(FMath::Clamp01(FP::Half), FP::Half);
  EXPECT_EQ(FMath::Max(FP(1), FP(3), FP(2)), FP(3));
  EXPECT_EQ(FMath::Min(FP(1), FP(-3)), FP(-3));
  EXPECT_EQ(FMath::Max(FP(1), FP(-3)), FP(1));
  EXPECT_EQ(FMath::Distance(FP(-2), FP(3)), FP(5));
  EXPECT_EQ(FMath::Distance(FP::MaxValue, FP::MinValue).RawValue(), 4);  // the difference wraps
}

TEST(FMath, Interpolation) {
  EXPECT_EQ(FMath::Lerp(FP(0), FP(10), FP(1.5)), FP(10));
  EXPECT_EQ(FMath::Lerp(FP(0), FP(10), FP(-1)), FP(0));
  EXPECT_EQ(FMath::Lerp(FP(2), FP(4), FP::Half), FP(3));
  // Equal ends have no span to divide by, and the result is zero wherever x lies.
  for (int x : {-5, 3, 100}) EXPECT_EQ(FMath::InverseLerp(FP(3), FP(3), FP(x)), FP::Zero);
  EXPECT_EQ(FMath::InverseLerp(FP(2), FP(4), FP(3)), FP::Half);
  EXPECT_EQ(FMath::InverseLerp(FP(2), FP(4), FP(9)), FP::One);
  // 1 + (3 - 1) * 0.5 + (5 - 1) * 0.5 = 4.
  EXPECT_EQ(FMath::Barycentric(FP(1), FP(3), FP(5), FP::Half, FP::Half), FP(4));
}

TEST(FMath, CurvesFollowTheirOperationOrder) {
  // Hermite short-circuits at the end points (the polynomial would round differently).
  const FP v1 = Raw(12345678901LL), t1 = Raw(-987654321), v2 = Raw(-55555555555LL), t2 = Raw(31415926535LL);
  EXPECT_EQ(FMath::Hermite(v1, t1, v2, t2, FP::Zero), v1);
  EXPECT_EQ(FMath::Hermite(v1, t1, v2, t2, FP::One), v2);
  EXPECT_EQ(FMath::Hermite(FP(0), FP(0), FP(1), FP(0), FP::Half), FP::Half);
  EXPECT_EQ(FMath::SmoothStep(FP(0), FP(1), FP(2)), FP(1));
  EXPECT_EQ(FMath::SmoothStep(FP(0), FP(10), FP::Half), FP(5));

  // The sum is halved by flooring: pick points whose sum is odd and negative.
  const FP amount = Raw(1234567890);
  // Each FP product rounds, so the expected sum must keep this grouping.
  const FP s2 = amount * amount;
  const FP s3 = s2 * amount;
  const FP p0 = Raw(1), p1 = Raw(-3), p2 = Raw(8), p3 = Raw(-2);
  const FP sum = p1 * FP(2) + (p2 - p0) * amount + (p0 * FP(2) - p1 * FP(5) + p2 * FP(4) - p3) * s2 +
                 (p1 * FP(3) - p0 - p2 * FP(3) + p3) * s3;
  // These two conditions keep the case meaningful: only for an odd negative sum do a shift and a
  // division by 2 differ, as -3 >> 1 is -2 but -3 / 2 is -1.
  ASSERT_LT(sum.RawValue(), 0);
  ASSERT_NE(sum.RawValue() % 2, 0);
  EXPECT_EQ(FMath::CatmullRom(p0, p1, p2, p3, amount).RawValue(), sum.RawValue() >> 1);
  EXPECT_EQ(FMath::CatmullRom(FP(0), FP(1), FP(2), FP(3), FP::Half), FP(1.5));
}

TEST(FMath, MoveTowardsRepeatAndAngles) {
  EXPECT_EQ(FMath::MoveTowards(FP(0), FP(10), FP(10)), FP(10));
  EXPECT_EQ(FMath::MoveTowards(FP(0), FP(10), FP(3)), FP(3));
  EXPECT_EQ(FMath::MoveTowards(FP(0), FP(-10), FP(3)), FP(-3));
  EXPECT_EQ(FMath::Repeat(FP(370), FP(360)), FP(10));
  // -10 / 360 floors to -1, and -10 + 360 = 350, so a negative input also lands between 0 and 360.
  EXPECT_EQ(FMath::Repeat(FP(-10), FP(360)), FP(350));
  EXPECT_EQ(FMath::Repeat(FP(7.25), FP::Zero), FP(7.25));  // the division by zero gives -1
  // Differences end up above -180 and at most 180: 181 becomes 181 - 360 = -179, while 180 stays.
  EXPECT_EQ(FMath::DeltaAngle(FP(0), FP(181)), FP(-179));
  EXPECT_EQ(FMath::DeltaAngle(FP(0), FP(180)), FP(180));
  EXPECT_EQ(FMath::DeltaAngle(FP(10), FP(-350)), FP(0));
  EXPECT_EQ(FMath::DeltaAngle(FP(350), FP(10)), FP(20));
  EXPECT_EQ(FMath::MoveTowardsAngle(FP(350), FP(10), 5.0f), FP(355));
  // The target is taken as 350 + 20 = 370 and returned like that, not brought back to 10.
  EXPECT_EQ(FMath::MoveTowardsAngle(FP(350), FP(10), 50.0f), FP(370));
}

TEST(FMath, PowAndLogarithms) {
  EXPECT_EQ(FMath::Pow(FP::Zero, FP(-1)), FP::MaxValue);  // unlike FP::Pow, no error
  EXPECT_EQ(FMath::Pow(FP::Zero, FP(3)), FP::Zero);
  for (int e : {-7, 0, 1, 1000}) EXPECT_EQ(FMath::Pow(FP::One, FP(e)), FP::One);
  EXPECT_THROW(FMath::Pow(FP(-2), FP(2)), ArgumentOutOfRangeException);
  EXPECT_EQ(FMath::Pow(FP(2), FP(10)), FP::Pow(FP(2), FP(10)));
  // Pinned as the function's own approximation: the true square root of ten is about 13581879131
  // raw, 7 more.
  EXPECT_EQ(FMath::Pow(FP(10), FP::Half).RawValue(), 13581879124LL);
  EXPECT_EQ(FMath::Ln(FP(1)), FP::Zero);
  EXPECT_EQ(FMath::Ln(FP(10)), FP::Log2(FP(10)) * FP::Ln2);
  EXPECT_THROW(FMath::Ln(FP::Zero), ArgumentOutOfRangeException);
  EXPECT_EQ(FMath::Log2(FP(10)).RawValue(), 14267572527LL);
  EXPECT_EQ(FMath::Pow2(FP::Half).RawValue(), 6074000998LL);
}

TEST(FMath, SmoothDamp) {
  // deltaTime 0: x = 0 and k = One, so the result is current when current != target.
  FP velocity = FP(3);
  EXPECT_EQ(FMath::SmoothDamp(FP(5), FP(10), velocity, FP(1), FP(100), FP::Zero), FP(5));
  // current = target: the overshoot test fires; the velocity becomes 0 / 0 = -1.
  velocity = FP(3);
  EXPECT_EQ(FMath::SmoothDamp(FP(10), FP(10), velocity, FP(1), FP(100), FP::Zero), FP(10));
  EXPECT_EQ(velocity.RawValue(), static_cast<int64_t>(0xFFFFFFFF00000000ULL));

  // One ordinary step, recomputed here in the documented order.
  const FP current = FP(0), target = FP(10), smoothTime = FP::Half, maxSpeed = FP(100), dt = FP::EN2;
  FP v = FP(1);
  const FP st = smoothTime;
  // Here omega = 2 / 0.5 = 4, and x is then about 4 * 0.01 = 0.04.
  const FP omega = FP(2) / st;
  const FP x = omega * dt;
  const FP k = FP::One / (FP::One + x + (x * Raw(2061584302)) * x + ((x * Raw(1009317314)) * x) * x);
  const FP change = current - target;  // within +-maxSpeed * st
  const FP temp = (v + omega * change) * dt;
  const FP expectedVelocity = (v - omega * temp) * k;
  const FP expected = (current - change) + (change + temp) * k;
  // v goes in as the old velocity and comes out as the new one, so the expected values above must
  // be computed before this call.
  EXPECT_EQ(FMath::SmoothDamp(current, target, v, smoothTime, maxSpeed, dt), expected);
  EXPECT_EQ(v, expectedVelocity);

  // The five-argument form steps by 0.01; the change is limited to maxSpeed * smoothTime.
  FP v5 = FP::Zero, v6 = FP::Zero;
  EXPECT_EQ(FMath::SmoothDamp(FP(0), FP(1000), v5, FP(1), FP(2)),
            FMath::SmoothDamp(FP(0), FP(1000), v6, FP(1), FP(2), FP::EN2));
  EXPECT_EQ(v5, v6);
  FP limited = FP::Zero, free = FP::Zero;
  const FP slow = FMath::SmoothDamp(FP(0), FP(1000), limited, FP(1), FP(2));
  const FP fast = FMath::SmoothDamp(FP(0), FP(1000), free, FP(1));
  // The limited call works with a change of at most 2 * 1 = 2 instead of 1000.
  EXPECT_GT(fast, slow);
  // Without a limit the change is never clamped, also for smoothing times whose product with
  // FP::MaxValue would wrap: the same step as with a limit too large to matter.
  struct Case {
    int smoothTime, ampleSpeed;
  };
  // Each ample speed times its smoothing time exceeds the change of 1000. The last case uses 1
  // because 2000 * 2000000 = 4e9 would pass the FP range of about 2^31.
  for (const Case& c : {Case{1, 2000}, Case{3, 2000}, Case{1000, 2000}, Case{2000000, 1}}) {
    FP unlimitedVelocity = FP(1), ampleVelocity = FP(1);
    EXPECT_EQ(FMath::SmoothDamp(FP(0), FP(1000), unlimitedVelocity, FP(c.smoothTime)),
              FMath::SmoothDamp(FP(0), FP(1000), ampleVelocity, FP(c.smoothTime), FP(c.ampleSpeed)))
        << c.smoothTime;
    EXPECT_EQ(unlimitedVelocity, ampleVelocity) << c.smoothTime;
  }
}

TEST(FixedMathExtensions, ToNearestIntegerRoundsHalvesUp) {
  struct Case {
    double value;
    int32_t result;
  };
  // Adding a half and flooring gives these: -2.5 + 0.5 = -2, and -2.6 + 0.5 = -2.1 floors to -3.
  const Case cases[] = {{2.5, 3}, {-2.5, -2}, {-2.6, -3}, {-0.5, 0}, {0.49, 0}, {7, 7}, {-7, -7}};
  for (const Case& c : cases) EXPECT_EQ(FixedMathExtensions::ToNearestInteger(FP(c.value)), c.result) << c.value;
  // 2147483647.5 rounds up to 2^31, one past INT32_MAX.
  EXPECT_EQ(FixedMathExtensions::ToNearestInteger(FP(2147483647.5)), INT32_MIN);  // wraps
}

TEST(FixedMathExtensions, IntegerPowerBySquaring) {
  EXPECT_EQ(FixedMathExtensions::Pow(FP(2), 10), FP(1024));
  EXPECT_EQ(FixedMathExtensions::Pow(FP(7), 0), FP::One);
  EXPECT_EQ(FixedMathExtensions::Pow(FP(7), 1), FP(7));
  EXPECT_EQ(FixedMathExtensions::Pow(FP(3), 5), FP(243));
  // A negative exponent gives the power of its absolute value (no reciprocal).
  EXPECT_EQ(FixedMathExtensions::Pow(FP(2), -3), FP(8));
  EXPECT_EQ(FixedMathExtensions::Pow(FP(5), -1), FP(5));
  // Every product is an FP multiply: 1.1^3 rounds at each step, (h * b) * h for odd powers.
  const FP b = FP(1.1);
  EXPECT_EQ(FixedMathExtensions::Pow(b, 3), (b * b) * b);
  const FP h = FixedMathExtensions::Pow(b, 2);
  EXPECT_EQ(FixedMathExtensions::Pow(b, 5), (h * b) * h);
  // The absolute value of INT32_MIN does not fit in an int32_t. With a base of One the result is
  // One however many squarings are done.
  EXPECT_EQ(FixedMathExtensions::Pow(FP::One, INT32_MIN), FP::One);
}

}  // namespace
