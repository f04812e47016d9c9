/*
 * Checks Bezier points and splines against answers reached another way. The handle tests set one
 * control point and read back the other, in local or transformed positions. The evaluation tests
 * build splines with Point, then compare GetPoint with the Bernstein form and GetTangent with a
 * numeric derivative, and go on to loops, out-of-range parameters and splines with too little
 * shape to evaluate normally.
 */
#include "platform/geometry/BezierSpline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/host/HostMath.h"

namespace VORN::Platform::Geometry {
namespace {

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Closed form of one cubic segment, written independently of the spline's own evaluation.
Vector3 Bernstein(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, double t) {
  // The weights sum to 1: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8. Staying in double until the
  // cast keeps rounding here well below the tolerance.
  const double r = 1.0 - t;
  const double b0 = r * r * r, b1 = 3 * r * r * t, b2 = 3 * r * t * t, b3 = t * t * t;
  return {static_cast<float>(b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x),
          static_cast<float>(b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y),
          static_cast<float>(b0 * p0.z + b1 * p1.z + b2 * p2.z + b3 * p3.z)};
}

BezierPoint Point(Vector3 position, Vector3 following, BezierHandleMode mode = BezierHandleMode::Mirrored) {
  BezierPoint point;
  // The mode must be set before the handle, because the setter applies it: in Mirrored mode a
  // following handle of (1, 1, 0) also makes the preceding one (-1, -1, 0).
  point.HandleMode = mode;
  point.LocalPosition = position;
  point.SetFollowingControlPointLocalPosition(following);
  return point;
}

TEST(BezierSplineHandles, ModesKeepTheOtherHandleInStep) {
  struct Case {
    BezierHandleMode mode;
    Vector3 expectedPreceding;
  } cases[] = {
      {BezierHandleMode::Free, {-2.0f, 0.0f, 0.0f}},      // untouched
      {BezierHandleMode::Aligned, {0.0f, -2.0f, 0.0f}},   // opposite direction, own length 2
      {BezierHandleMode::Mirrored, {0.0f, -3.0f, 0.0f}},  // exact opposite
  };
  for (const Case& c : cases) {
    BezierPoint point;
    // Free places the preceding handle alone, so each case starts from the same state before its
    // own mode is set.
    point.HandleMode = BezierHandleMode::Free;
    point.SetPrecedingControlPointLocalPosition({-2.0f, 0.0f, 0.0f});
    point.HandleMode = c.mode;
    EXPECT_EQ(point.PrecedingControlPointLocalPosition(), (Vector3{-2.0f, 0.0f, 0.0f})) << "a mode change moves nothing";
    point.SetFollowingControlPointLocalPosition({0.0f, 3.0f, 0.0f});
    ExpectNear(point.PrecedingControlPointLocalPosition(), c.expectedPreceding);
    EXPECT_EQ(point.FollowingControlPointLocalPosition(), (Vector3{0.0f, 3.0f, 0.0f}));
  }
}

TEST(BezierSplineHandles, AlignedWithAZeroHandleKeepsTheOther) {
  BezierPoint point;
  point.HandleMode = BezierHandleMode::Aligned;
  point.SetFollowingControlPointLocalPosition({1.0f, 0.0f, 0.0f});
  // A zero handle has no direction to align the other one with, so the other must stay as it was.
  point.SetPrecedingControlPointLocalPosition({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(point.FollowingControlPointLocalPosition(), (Vector3{1.0f, 0.0f, 0.0f}));
}

TEST(BezierSplineHandles, HandlesFollowThePointsRotationAndScale) {
  BezierPoint point;
  point.LocalPosition = {1.0f, 2.0f, 3.0f};
  point.LocalScale = {2.0f, 2.0f, 2.0f};
  point.LocalRotation = Host::AngleAxis(90.0f, {0.0f, 1.0f, 0.0f});  // +x turns to -z
  // Scale turns the handle into (2, 0, 0), rotation into (0, 0, -2), and adding the position gives
  // (1, 2, 1). No mode is set, so the second expectation relies on a new point's default mode.
  point.SetFollowingControlPointLocalPosition({1.0f, 0.0f, 0.0f});
  ExpectNear(point.FollowingControlPointPosition(), {1.0f, 2.0f, 1.0f});
  ExpectNear(point.PrecedingControlPointPosition(), {1.0f, 2.0f, 5.0f});
}

TEST(BezierSplineEvaluation, SegmentsShareTheParameterEqually) {
  BezierSpline spline;
  spline.Points = {Point({0, 0, 0}, {1, 1, 0}), Point({3, 0, 0}, {1, -1, 0}), Point({6, 0, 2}, {0, 0, 1})};
  ASSERT_EQ(spline.SegmentCount(), 2);
  const BezierPoint& a = spline.Points[0];
  const BezierPoint& b = spline.Points[1];
  const BezierPoint& c = spline.Points[2];
  for (double u : {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0}) {
    const bool first = u < 0.5;
    // Each segment takes half of u: u = 0.25 is t = 0.5 on the first, at (1.5, 0.75, 0). At u =
    // 0.5 either segment would give point b.
    const double t = first ? u * 2.0 : u * 2.0 - 1.0;
    const Vector3 expected = first ? Bernstein(a.LocalPosition, a.FollowingControlPointPosition(),
                                               b.PrecedingControlPointPosition(), b.LocalPosition, t)
                                   : Bernstein(b.LocalPosition, b.FollowingControlPointPosition(),
                                               c.PrecedingControlPointPosition(), c.LocalPosition, t);
    ExpectNear(spline.GetPoint(static_cast<float>(u)), expected);
  }
  ExpectNear(spline.GetPoint(-3.0f), {0, 0, 0});
  ExpectNear(spline.GetPoint(7.0f), {6, 0, 2});
  // NaN compares false with both bounds, so a plain clamp would let it through; it must give the
  // start.
  ExpectNear(spline.GetPoint(std::nanf("")), {0, 0, 0});
}

TEST(BezierSplineEvaluation, TangentIsTheUnitDerivative) {
  BezierSpline spline;
  spline.Points = {Point({0, 0, 0}, {1, 1, 0}), Point({3, 0, 0}, {1, -1, 0})};
  // A numeric derivative of GetPoint is the oracle.
  for (float u : {0.1f, 0.3f, 0.5f, 0.8f}) {
    const float h = 1e-3f;
    // Normalizing makes the division by 2h unnecessary. The chosen u keep both samples inside 0 to
    // 1, where clamping cannot shorten the step.
    const Vector3 d = spline.GetPoint(u + h) - spline.GetPoint(u - h);
    const Vector3 expected = Normalized(d);
    ExpectNear(spline.GetTangent(u), expected, 1e-3f);
  }
  // At u = 0 the curve leaves along the first handle.
  ExpectNear(spline.GetTangent(0.0f), Normalized(Vector3{1, 1, 0}));
}

TEST(BezierSplineEvaluation, LoopedSplineReturnsToTheStart) {
  BezierSpline spline;
  spline.Loop = true;
  spline.Points = {Point({0, 0, 0}, {0, 0, 1}), Point({4, 0, 0}, {0, 0, -1}), Point({2, 0, 4}, {-1, 0, 0})};
  EXPECT_EQ(spline.SegmentCount(), 3);
  ExpectNear(spline.GetPoint(1.0f), {0, 0, 0});
  // 1/3 is inexact in float and may fall just beside the joint, hence the looser tolerance.
  ExpectNear(spline.GetPoint(1.0f / 3.0f), {4, 0, 0}, 1e-4f);
}

TEST(BezierSplineEvaluation, DegenerateSplines) {
  BezierSpline spline;
  EXPECT_EQ(spline.GetPoint(0.5f), Vector3{});
  EXPECT_EQ(spline.GetTangent(0.5f), Vector3{});
  spline.Points = {Point({1, 2, 3}, {1, 0, 0})};
  // Even with Loop set, a lone point forms no segment to itself.
  spline.Loop = true;
  EXPECT_EQ(spline.SegmentCount(), 0);
  EXPECT_EQ(spline.GetPoint(0.7f), (Vector3{1, 2, 3}));
  EXPECT_EQ(spline.GetTangent(0.7f), Vector3{});
  // Handles on top of their points: the tangent falls back to the chord, not to zero.
  spline.Loop = false;
  spline.Points = {Point({0, 0, 0}, {0, 0, 0}), Point({0, 0, 5}, {0, 0, 0})};
  ExpectNear(spline.GetTangent(0.0f), {0, 0, 1});
  ExpectNear(spline.GetTangent(1.0f), {0, 0, 1});
}

}  // namespace
}  // namespace VORN::Platform::Geometry
