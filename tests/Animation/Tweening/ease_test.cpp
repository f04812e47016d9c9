// The eases against their textbook formulas written out independently, their pinned ends and
// their clamping of times outside [0, 1].

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "Animation/Tweening/Ease.h"

namespace VORN::Animation::Tweening {
namespace {

// Checks Evaluate in three ways: against formulas recomputed in double by Reference, against
// single points worked out by hand, and against bounds, pinned ends and clamped times. Reference
// knows just the nine eases listed in AllEases, and the two must stay in step, because an ease
// added to the array without a case here would be compared with the 0.0 fallback. The remaining
// eases are covered by the tables of points. AllEases also feeds the clamping test, so a new entry
// is checked there too.
double Reference(Ease ease, double t) {
  const double pi = std::numbers::pi;
  const double s = 1.70158;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1.0 - std::cos(t * pi / 2.0);
    case Ease::OutSine: return std::sin(t * pi / 2.0);
    case Ease::InOutSine: return 0.5 * (1.0 - std::cos(pi * t));
    // The formula alone gives 2^-10, about 0.00098, at t = 0, so the start has to be pinned;
    // OutExpo has the same gap at t = 1.
    case Ease::InExpo: return t == 0.0 ? 0.0 : std::exp2(10.0 * (t - 1.0));
    case Ease::OutExpo: return t == 1.0 ? 1.0 : 1.0 - std::exp2(-10.0 * t);
    case Ease::InBack: return t * t * t * (s + 1.0) - s * t * t;
    // OutBack is InBack turned half a circle. At t = 0.7 it is 1 - InBack(0.3) = 1 + 0.080, which
    // is the overshoot tested further down.
    case Ease::OutBack: return 1.0 - Reference(Ease::InBack, 1.0 - t);
    case Ease::OutBounce: {
      // Four parabolas landing at 1/2.75, 2/2.75, 2.5/2.75 and 1, each peaking lower.
      const double d = 2.75;
      // 7.5625 is 2.75 squared, so n * (x / d)^2 is simply x^2. The pieces therefore meet at 1:
      // 0.5^2 + 0.75, 0.25^2 + 0.9375 and 0.125^2 + 0.984375 are all 1.
      const double n = 7.5625;
      if (t < 1.0 / d) return n * t * t;
      if (t < 2.0 / d) return n * (t - 1.5 / d) * (t - 1.5 / d) + 0.75;
      if (t < 2.5 / d) return n * (t - 2.25 / d) * (t - 2.25 / d) + 0.9375;
      return n * (t - 2.625 / d) * (t - 2.625 / d) + 0.984375;
    }
    default: break;  // an ease without a reference formula here
  }
  return 0.0;
}

constexpr Ease AllEases[] = {Ease::Linear, Ease::InSine,  Ease::OutSine, Ease::InOutSine, Ease::InExpo,
                             Ease::OutExpo, Ease::InBack, Ease::OutBack, Ease::OutBounce};

TEST(EaseTest, EveryCurveFollowsItsFormulaAndKeepsItsEnds) {
  for (const Ease ease : AllEases) {
    // The start must be exactly 0, while the end may be off by a few float rounding steps.
    EXPECT_EQ(Evaluate(ease, 0.0f), 0.0f) << static_cast<int>(ease);
    EXPECT_FLOAT_EQ(Evaluate(ease, 1.0f), 1.0f) << static_cast<int>(ease);
    // The samples run from 0.025 to 0.975; both ends are left to the checks above.
    for (int i = 1; i < 40; ++i) {
      const float t = static_cast<float>(i) / 40.0f;
      // Both sides get the same float t, widened to double for the reference, so the difference
      // measures the curve and not the rounding of the time.
      EXPECT_NEAR(Evaluate(ease, t), Reference(ease, t), 1e-6) << static_cast<int>(ease) << " at " << t;
    }
  }
}

TEST(EaseTest, TheRestOfTheStandardSetAtKnownPoints) {
  struct Case {
    Ease ease;
    float t;
    double expected;
  };
  // Points with short exact results. InOutExpo at 0.25 is half of 2^-5 = 0.015625; InBounce at 0.5
  // is 1 - 0.765625 = 0.234375, and InOutBounce at 0.25 is half of that.
  const Case cases[] = {
      {Ease::InQuad, 0.5f, 0.25},          {Ease::OutQuad, 0.5f, 0.75},       {Ease::InOutQuad, 0.25f, 0.125},
      {Ease::InOutQuad, 0.75f, 0.875},     {Ease::InCubic, 0.5f, 0.125},      {Ease::OutCubic, 0.5f, 0.875},
      {Ease::InOutCubic, 0.25f, 0.0625},   {Ease::InQuart, 0.5f, 0.0625},     {Ease::OutQuart, 0.5f, 0.9375},
      {Ease::InOutQuart, 0.25f, 0.03125},  {Ease::InQuint, 0.5f, 0.03125},    {Ease::OutQuint, 0.5f, 0.96875},
      {Ease::InOutQuint, 0.75f, 0.984375}, {Ease::InOutExpo, 0.5f, 0.5},      {Ease::InOutExpo, 0.25f, 0.015625},
      {Ease::InCirc, 0.5f, 1.0 - std::sqrt(0.75)}, {Ease::OutCirc, 0.5f, std::sqrt(0.75)},
      {Ease::InOutCirc, 0.5f, 0.5},        {Ease::OutElastic, 0.5f, 1.015625}, {Ease::InElastic, 0.5f, -0.015625},
      {Ease::InOutElastic, 0.5f, 0.5},     {Ease::InOutBack, 0.5f, 0.5},      {Ease::InBounce, 0.5f, 0.234375},
      {Ease::InOutBounce, 0.25f, 0.1171875}, {Ease::InOutBounce, 0.75f, 0.8828125},
  };
  for (const Case& c : cases) EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-6) << static_cast<int>(c.ease) << " at " << c.t;
  // The midpoint in the table is 0.5 with or without an overshoot, so the dip below 0 needs a
  // point of its own.
  EXPECT_LT(Evaluate(Ease::InOutBack, 0.1f), 0.0f);
  EXPECT_EQ(Evaluate(Ease::InOutBounce, 0.0f), 0.0f);
  EXPECT_EQ(Evaluate(Ease::InOutElastic, 1.0f), 1.0f);
}

// Three flashes of a third each: up, down, up; the shape of each flash is its own ease.
TEST(EaseTest, FlashesBlinkBetweenTheEndsAndLandOnTheEnd) {
  struct Case {
    Ease ease;
    float t;
    double expected;
  };
  // Time is scaled by three and split into flash and fraction. Flash at 0.6 gives 1.8: the second
  // flash, falling, 0.8 done, so 0.2. InFlash at 0.5 is half way down the second flash: 1 - 0.5^2
  // = 0.75.
  const Case cases[] = {
      {Ease::Flash, 1.0f / 6.0f, 0.5},        {Ease::Flash, 0.25f, 0.75},          {Ease::Flash, 0.5f, 0.5},
      {Ease::Flash, 0.6f, 0.2},               {Ease::Flash, 0.75f, 0.25},          {Ease::Flash, 0.9f, 0.7},
      {Ease::InFlash, 1.0f / 6.0f, 0.25},     {Ease::InFlash, 0.5f, 0.75},         {Ease::InFlash, 5.0f / 6.0f, 0.25},
      {Ease::OutFlash, 1.0f / 6.0f, 0.75},    {Ease::OutFlash, 0.5f, 0.25},        {Ease::OutFlash, 5.0f / 6.0f, 0.75},
      {Ease::InOutFlash, 1.0f / 12.0f, 0.125}, {Ease::InOutFlash, 0.25f, 0.875},   {Ease::InOutFlash, 0.5f, 0.5},
      {Ease::InOutFlash, 7.0f / 12.0f, 0.125},
  };
  for (const Case& c : cases) EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5) << static_cast<int>(c.ease) << " at " << c.t;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Ease ease : {Ease::Flash, Ease::InFlash, Ease::OutFlash, Ease::InOutFlash}) {
    EXPECT_EQ(Evaluate(ease, 0.0f), 0.0f);
    EXPECT_EQ(Evaluate(ease, 1.0f), 1.0f);
    // A time that is not a number counts as the start.
    EXPECT_EQ(Evaluate(ease, nan), 0.0f);
    // At the turns between flashes the value touches an end: the top after the first, the
    // bottom after the second.
    EXPECT_NEAR(Evaluate(ease, 1.0f / 3.0f), 1.0, 1e-5) << static_cast<int>(ease);
    EXPECT_NEAR(Evaluate(ease, 2.0f / 3.0f), 0.0, 1e-5) << static_cast<int>(ease);
    // 300 is a multiple of three, so samples 100 and 200 fall on the turns, where rounding is most
    // likely to push a value past an end.
    for (int i = 0; i <= 300; ++i) {
      const float v = Evaluate(ease, static_cast<float>(i) / 300.0f);
      // The bounds have no tolerance here, unlike the bounce check in the next test.
      EXPECT_GE(v, 0.0f);
      EXPECT_LE(v, 1.0f);
    }
  }
}

TEST(EaseTest, BackCurvesOvershootAndBounceStaysInside) {
  // InBack(0.3) is 0.027 * 2.70158 - 0.09 * 1.70158, about -0.080.
  EXPECT_LT(Evaluate(Ease::InBack, 0.3f), 0.0f);
  EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1.0f);
  for (int i = 0; i <= 100; ++i) {
    const float v = Evaluate(Ease::OutBounce, static_cast<float>(i) / 100.0f);
    EXPECT_GE(v, 0.0f);
    // The bounce reaches 1 at each landing, and rounding may put it a hair above; below 0 nothing
    // is allowed.
    EXPECT_LE(v, 1.0f + 1e-6f);
  }
}

TEST(EaseTest, TimesOutsideTheTweenAreClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Ease ease : AllEases) {
    EXPECT_EQ(Evaluate(ease, -3.0f), 0.0f);
    EXPECT_FLOAT_EQ(Evaluate(ease, 7.0f), 1.0f);
    // NaN fails every ordered comparison, so a clamp built from plain < and > tests can let it
    // through. It must end up at the start, whereas infinity goes to the end.
    EXPECT_EQ(Evaluate(ease, nan), 0.0f);
    EXPECT_FLOAT_EQ(Evaluate(ease, std::numeric_limits<float>::infinity()), 1.0f);
  }
}

}  // namespace
}  // namespace VORN::Animation::Tweening
