#include "Animation/Splines/SplineManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "platform/host/Renderer.h"
#include "platform/host/recording/RecordingBackend.h"

namespace VORN {
namespace {

using Platform::Vector3;
using HandleType = SplinePoint::HandleType;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(SplineWeights, BinomialAndFactorial) {
  EXPECT_EQ(SplineManager::BinomialCoefficient(2, 4), 6);
  // Against Pascal's triangle, built by additions only, up to the largest row that fits.
  std::vector<std::int64_t> row{1};
  for (int n = 0; n <= 33; ++n) {
    for (int i = 0; i <= n; ++i) ASSERT_EQ(SplineManager::BinomialCoefficient(i, n), row[static_cast<std::size_t>(i)]) << i << " of " << n;
    std::vector<std::int64_t> next(row.size() + 1, 1);
    for (std::size_t i = 1; i < row.size(); ++i) next[i] = row[i - 1] + row[i];
    row = next;
  }
  EXPECT_EQ(SplineManager::BinomialCoefficient(5, 4), 0);
  EXPECT_EQ(SplineManager::BinomialCoefficient(-1, 4), 0);
  EXPECT_EQ(SplineManager::BinomialCoefficient(0, 40), 1);
  // C(34, 17) does not fit 32 bits: refused rather than wrapped.
  EXPECT_THROW(SplineManager::BinomialCoefficient(17, 34), std::overflow_error);
  EXPECT_EQ(SplineManager::Factoral(0), 1);
  EXPECT_EQ(SplineManager::Factoral(-3), 1);
  EXPECT_EQ(SplineManager::Factoral(5), 120);
  EXPECT_EQ(SplineManager::Factoral(12), 479001600);
  EXPECT_EQ(SplineManager::Factoral(13), 1932053504);  // 13! in 32 bits, wrapped
}

TEST(SplineCurves, ClosedFormsAndClamping) {
  const Vector3 a{0, 0, 0}, b{2, 4, 0}, c{4, 0, 8}, d{8, 2, 2};
  const Vector3 three[] = {a, b, c};
  ExpectNear(SplineManager::GetPoint(0.5f, three), (a + b * 2.0f + c) * 0.25f);
  ExpectNear(SplineManager::GetPoint(0.5f, three), SplineManager::GetQuadraticCurvePoint(a, b, c, 0.5f));
  const Vector3 four[] = {a, b, c, d};
  for (float t : {0.0f, 0.2f, 0.7f, 1.0f}) {
    ExpectNear(SplineManager::GetPoint(t, four), SplineManager::GetCubicCurvePoint(a, b, c, d, t), 1e-4f);
  }
  EXPECT_EQ(SplineManager::GetPoint(0.5f, {}), Vector3{});
  // The curve forms clamp t; the linear one extrapolates.
  ExpectNear(SplineManager::GetPoint(2.0f, three), c);
  ExpectNear(SplineManager::GetQuadraticCurvePoint(a, b, c, -1.0f), a);
  ExpectNear(SplineManager::GetCubicCurvePoint(a, b, c, d, 3.0f), d);
  ExpectNear(SplineManager::GetLinearPoint(a, b, 2.0f), {4, 8, 0});
  std::vector<Vector3> many(35, Vector3{1, 1, 1});
  EXPECT_THROW(SplineManager::GetPoint(0.5f, many), std::overflow_error);
  many.resize(34);
  ExpectNear(SplineManager::GetPoint(0.5f, many), {1, 1, 1}, 1e-3f);
}

TEST(SplineHandles, StylesAndUnchangedWrites) {
  struct Case {
    HandleType style;
    Vector3 handle2After;
    HandleType styleAfter;
  } cases[] = {
      {HandleType::Connected, {-1, 0, 0}, HandleType::Connected},
      {HandleType::Broken, {0, 0, 5}, HandleType::Broken},
      {HandleType::None, {0, 0, 5}, HandleType::Broken},
  };
  for (const Case& c : cases) {
    auto point = SplinePoint::Create();
    point->HandleStyle = HandleType::Broken;
    point->SetHandle2({0, 0, 5});
    point->HandleStyle = c.style;
    point->SetHandle1({1, 0, 0});
    EXPECT_EQ(point->Handle1(), (Vector3{1, 0, 0}));
    EXPECT_EQ(point->Handle2(), c.handle2After);
    EXPECT_EQ(point->HandleStyle, c.styleAfter);
  }
  // Writing the current value changes neither the other handle nor the style.
  auto point = SplinePoint::Create();
  point->HandleStyle = HandleType::Broken;
  point->SetHandle1({1, 0, 0});
  point->SetHandle2({0, 3, 0});
  point->HandleStyle = HandleType::Connected;
  point->SetHandle1({1, 0, 0});
  EXPECT_EQ(point->Handle2(), (Vector3{0, 3, 0}));
  point->HandleStyle = HandleType::None;
  point->SetHandle2({0, 3, 0});
  EXPECT_EQ(point->HandleStyle, HandleType::None);
  // Handle2 is the mirror image.
  point->HandleStyle = HandleType::Connected;
  point->SetHandle2({0, 0, 2});
  EXPECT_EQ(point->Handle1(), (Vector3{0, 0, -2}));
}

TEST(SplineHandles, GlobalHandlesGoThroughThePathTransform) {
  SplineManager path;
  path.LocalToWorld.At(0, 3) = 10.0f;  // moved by (10, 0, 0), scaled by 2 on y
  path.LocalToWorld.At(1, 1) = 2.0f;
  auto point = path.AddPointAt({0, 0, 0});
  point->HandleStyle = HandleType::Broken;
  point->SetHandle1({1, 1, 0});
  EXPECT_EQ(point->GlobalHandle1(), (Vector3{11, 2, 0}));
  point->SetGlobalHandle2({12, 4, 0});
  EXPECT_EQ(point->Handle2(), (Vector3{2, 2, 0}));
  // Without a path the handles are their own world points.
  auto loose = SplinePoint::Create();
  loose->SetHandle1({1, 2, 3});
  EXPECT_EQ(loose->GlobalHandle1(), (Vector3{1, 2, 3}));
  // A transform without an inverse is refused, the handle kept.
  path.LocalToWorld.At(1, 1) = 0.0f;
  EXPECT_THROW(point->SetGlobalHandle1({0, 0, 0}), std::domain_error);
  EXPECT_EQ(point->Handle1(), (Vector3{1, 1, 0}));
}

TEST(SplinePath, TwoAnchorsWithoutHandles) {
  SplineManager path;
  path.AddPointAt({0, 0, 0});
  path.AddPointAt({6, 8, 0});
  EXPECT_NEAR(path.Length(), 10.0f, 1e-4f);
  ExpectNear(path.GetPointAt(0.5f), {3, 4, 0}, 1e-4f);
  ExpectNear(path.GetPointAt(-1.0f), {0, 0, 0});
  ExpectNear(path.GetPointAt(1.0f), {6, 8, 0});
}

TEST(SplinePath, SegmentKindsFollowTheHandlesPresent) {
  SplineManager path;
  auto p1 = path.AddPointAt({0, 0, 0});
  auto p2 = path.AddPointAt({4, 0, 0});
  p1->HandleStyle = HandleType::Broken;
  p2->HandleStyle = HandleType::Broken;
  ExpectNear(path.GetPoint(*p1, *p2, 0.25f), {1, 0, 0});
  p1->SetHandle2({0, 4, 0});  // outgoing only: quadratic through it
  ExpectNear(path.GetPoint(*p1, *p2, 0.5f), {1, 2, 0});
  p1->SetHandle2({0, 0, 0});
  p2->SetHandle1({4, 4, 0});  // incoming only
  ExpectNear(path.GetPoint(*p1, *p2, 0.5f), {3, 2, 0});
  p1->SetHandle2({0, 4, 0});  // both: cubic
  ExpectNear(path.GetPoint(*p1, *p2, 0.5f), {2, 3, 0});
  // The linear form is not clamped, the curves are.
  p1->SetHandle2({0, 0, 0});
  p2->SetHandle1({0, 0, 0});
  ExpectNear(path.GetPoint(*p1, *p2, 1.5f), {6, 0, 0});
}

TEST(SplinePath, ClosedPathLengthAndWholePathEvaluation) {
  SplineManager path;
  path.AddPointAt({0, 0, 0});
  path.AddPointAt({3, 0, 0});
  path.AddPointAt({3, 4, 0});
  EXPECT_NEAR(path.Length(), 7.0f, 1e-4f);
  path.SetClose(true);
  EXPECT_NEAR(path.Length(), 12.0f, 1e-4f);
  // 0.5 of 12 is 6: 3 along the first side, 3 up the second.
  ExpectNear(path.GetPointAt(0.5f), {3, 3, 0}, 1e-4f);
  // Past both open shares: the closing segment, from (3, 4) back towards the start.
  ExpectNear(path.GetPointAt(0.875f), {0.9f, 1.2f, 0}, 1e-4f);  // 3.5 of its 5
  // Drawn: every side, the closing one too, Resulution lines each, in blue.
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::ImmediateLines lines(&renderer);
  path.Resulution = 4;
  lines.Begin(*lines.CreateMaterial(Platform::Host::CameraLineShader));
  path.DrawGizmos(lines);
  lines.End();
  ASSERT_EQ(lines.Vertices().size(), 3u * 4u * 2u);
  EXPECT_EQ(lines.Vertices().front().Position, (Vector3{0, 0, 0}));
  EXPECT_EQ(lines.Vertices().back().Position, (Vector3{0, 0, 0}));
  EXPECT_EQ(lines.Vertices().front().Tint, Platform::Host::Colors::Blue);
  path.SetClose(false);
  lines.Clear();
  lines.Begin(*lines.CreateMaterial(Platform::Host::CameraLineShader));
  path.DrawGizmos(lines);
  lines.End();
  EXPECT_EQ(lines.Vertices().size(), 2u * 4u * 2u);
}

TEST(SplinePath, RefusesAPathWithoutAnchorsAndAnswersDegeneratePaths) {
  SplineManager path;
  for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f}) EXPECT_THROW(path.GetPointAt(t), std::out_of_range) << t;
  EXPECT_EQ(path.Length(), 0.0f);
  path.SetClose(true);
  EXPECT_EQ(path.Length(), 0.0f);
  // One anchor: that anchor everywhere.
  path.AddPointAt({1, 2, 3});
  EXPECT_EQ(path.GetPointAt(0.5f), (Vector3{1, 2, 3}));
  // Anchors that coincide have no length to share out: no NaN, the first anchor.
  path.AddPointAt({1, 2, 3});
  const Vector3 p = path.GetPointAt(0.3f);
  EXPECT_EQ(p, (Vector3{1, 2, 3}));
}

TEST(SplinePath, LengthsAndDrawingOfResolutions) {
  SplineManager path;
  auto p1 = path.AddPointAt({0, 0, 0});
  auto p2 = path.AddPointAt({2, 0, 0});
  p1->HandleStyle = HandleType::Broken;
  p1->SetHandle2({1, 2, 0});
  // A quarter circle-like quadratic: sampled length grows towards the true arc length.
  const float coarse = path.ApproximateLength(*p1, *p2, 2);
  const float fine = path.ApproximateLength(*p1, *p2, 200);
  EXPECT_GT(coarse, 2.0f);
  EXPECT_GT(fine, coarse);
  EXPECT_NEAR(fine, 2.9578857f, 1e-3f);  // arc length of (0,0)-(1,2)-(2,0), closed form
  EXPECT_EQ(path.ApproximateLength(*p1, *p2, 0), 0.0f);
  EXPECT_EQ(path.ApproximateLength(*p1, *p2, -5), 0.0f);
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::ImmediateLines lines(&renderer);
  lines.Begin(*lines.CreateMaterial(Platform::Host::CameraLineShader));
  path.DrawCurve(*p1, *p2, 0, lines);
  EXPECT_TRUE(lines.Vertices().empty());
  path.DrawCurve(*p1, *p2, 3, lines);
  lines.End();
  ASSERT_EQ(lines.Vertices().size(), 6u);
  EXPECT_EQ(lines.Vertices()[0].Position, p1->WorldPosition);
  EXPECT_EQ(lines.Vertices()[1].Position, lines.Vertices()[2].Position);
  ExpectNear(lines.Vertices()[5].Position, p2->WorldPosition);
}

TEST(SplineAnchors, MembershipAndLifetime) {
  SplineManager a;
  SplineManager b;
  auto p = a.AddPointAt({1, 0, 0});
  auto q = a.AddPointAt({2, 0, 0});
  EXPECT_EQ(p->Curve(), &a);
  EXPECT_EQ(p->HandleStyle, HandleType::Connected);
  EXPECT_EQ(p->Handle1(), Vector3{});
  EXPECT_EQ(a.GetPointIndex(q.get()), 1);
  // Moving an anchor leaves its old path and joins the new one at the end.
  q->SetCurve(&b);
  EXPECT_EQ(a.GetPointIndex(q.get()), -1);
  EXPECT_EQ(b.GetPointIndex(q.get()), 0);
  EXPECT_EQ(q->Curve(), &b);
  // The copy of the anchors is a copy.
  auto anchors = a.GetAnchorPoints();
  anchors.clear();
  EXPECT_EQ(a.ControlPts.size(), 1u);
  a.RemovePoint(q.get());  // not there: nothing
  a.RemovePoint(p.get());
  EXPECT_TRUE(a.ControlPts.empty());
  EXPECT_THROW(a.AddPoint(nullptr), std::invalid_argument);
  // An anchor whose path is gone sees no path, and can join another.
  auto survivor = [] {
    SplineManager temporary;
    return temporary.AddPointAt({5, 5, 5});
  }();
  EXPECT_EQ(survivor->Curve(), nullptr);
  EXPECT_EQ(survivor->GlobalHandle1(), Vector3{});
  survivor->SetCurve(&b);
  EXPECT_EQ(b.GetPointIndex(survivor.get()), 1);
  // The last reference to an anchor may be its path's: moving it keeps it alive.
  SplinePoint* raw = nullptr;
  {
    auto only = b.AddPointAt({9, 9, 9});
    raw = only.get();
  }
  raw->SetCurve(&a);
  EXPECT_EQ(a.GetPointIndex(raw), 0);
  EXPECT_EQ(a.ControlPts[0]->WorldPosition, (Vector3{9, 9, 9}));
}

}  // namespace
}  // namespace VORN
