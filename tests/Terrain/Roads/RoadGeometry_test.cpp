#include "Terrain/Roads/RoadGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace VORN::RoadSystem {
namespace {

using Platform::Host::Color;

constexpr float Pi = 3.14159265f;
constexpr float Cos45 = 0.70710678f;
constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST(RoadVectorTest, EngineConventions) {
  // Normalise divides, and gives zero at or below 1e-5.
  EXPECT_EQ(Vec::Normalize({3.0f, 0.0f, 4.0f}), (Vector3{0.6f, 0.0f, 0.8f}));
  EXPECT_EQ(Vec::Normalize({1e-5f, 0.0f, 0.0f}), Vector3{});
  EXPECT_EQ(Vec::Normalize({Nan, 0.0f, 0.0f}), Vector3{});
  EXPECT_NE(Vec::Normalize({2e-5f, 0.0f, 0.0f}), Vector3{});
  // Equality is a squared distance below 1e-10.
  EXPECT_TRUE(Vec::Equals({1.0f, 2.0f, 3.0f}, {1.0f + 5e-6f, 2.0f, 3.0f}));
  EXPECT_FALSE(Vec::Equals({0.0f, 0.0f, 0.0f}, {2e-5f, 0.0f, 0.0f}));
  // Lerp always clamps its fraction.
  EXPECT_EQ(Vec::Lerp(1.0f, 3.0f, 2.0f), 3.0f);
  EXPECT_EQ(Vec::Lerp(1.0f, 3.0f, -1.0f), 1.0f);
  EXPECT_EQ(Vec::Lerp(Vector3{}, Vector3{2.0f, 4.0f, 6.0f}, 0.5f), (Vector3{1.0f, 2.0f, 3.0f}));
  // The ground-plane turn of a direction by the cross product with up.
  EXPECT_EQ(Platform::Cross({2.0f, 0.0f, 3.0f}, Vec::Up), (Vector3{-3.0f, 0.0f, 2.0f}));
}

TEST(RoadGeometryTest, EdgeAngleRunsFromTheIncomingEdgeBackwards) {
  // e_0 runs from node 0 to node 1 along +x; e_1 leaves node 1 towards each other node.
  std::vector<Node> nodes(6);
  nodes[0].PtPos = {0.0f, 0.0f, 0.0f};
  nodes[1].PtPos = {1.0f, 5.0f, 0.0f};  // heights play no part
  nodes[2].PtPos = {1.0f, 0.0f, -1.0f};
  nodes[3].PtPos = {2.0f, -3.0f, 0.0f};
  nodes[4].PtPos = {1.0f, 0.0f, 1.0f};
  nodes[5].PtPos = {2.0f, 0.0f, -1.0f};
  const Edge e0{0, 0, 1, 0, 1};
  struct Case {
    std::int32_t end;
    float angle;
    const char* what;
  };
  const Case cases[] = {
      {2, Pi / 2.0f, "along -z"},
      {3, Pi, "straight on along +x"},
      {4, 3.0f * Pi / 2.0f, "along +z"},
      {0, Util::TwoPi, "the twin, straight back"},
      {5, 3.0f * Pi / 4.0f, "half right"},
  };
  for (const Case& c : cases) {
    const Edge e1{1, 1, c.end, 0, 0};
    EXPECT_NEAR(Util::CalcEdgeAngle(e0, e1, nodes), c.angle, 1e-6f) << c.what;
  }
  EXPECT_EQ(Util::CalcEdgeAngle(e0, Edge{1, 1, 0, 0, 0}, nodes), 6.2831855f);

  const Edge outside{1, 1, 6, 0, 0};
  const Edge negative{1, -1, 2, 0, 0};
  EXPECT_THROW(Util::CalcEdgeAngle(e0, outside, nodes), std::out_of_range);
  EXPECT_THROW(Util::CalcEdgeAngle(negative, e0, nodes), std::out_of_range);
}

TEST(RoadGeometryTest, HalfAngles) {
  const Vector3 x{1.0f, 0.0f, 0.0f};
  const Vector3 minusX{-1.0f, 0.0f, 0.0f};
  const Vector3 z{0.0f, 0.0f, 1.0f};
  const Vector3 zero{};
  struct Case {
    Vector3 v0, v1;
    float sin, cos, cot;
    const char* what;
  };
  const Case cases[] = {
      {x, minusX, 1.0f, 0.0f, 0.0f, "opposite directions"},
      {x, z, Cos45, Cos45, 1.0f, "right angle"},
      {x, zero, 1.0f, 1.0f, 1.0f, "a zero vector"},
      {zero, zero, 1.0f, 1.0f, 1.0f, "two zero vectors"},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Util::HalfAngleSin(c.v0, c.v1), c.sin, 1e-6f) << c.what;
    EXPECT_NEAR(Util::HalfAngleCos(c.v0, c.v1), c.cos, 1e-6f) << c.what;
    EXPECT_NEAR(Util::HalfAngleCot(c.v0, c.v1), c.cot, 1e-6f) << c.what;
  }
  // Equal directions: the sine's zero is replaced by 1, the cotangent is unbounded.
  EXPECT_EQ(Util::HalfAngleSin(x, x), 1.0f);
  EXPECT_EQ(Util::HalfAngleCos(x, x), 1.0f);
  EXPECT_EQ(Util::HalfAngleCot(x, x), Inf);
  // A degenerate pair by the product of the lengths, not by either length alone.
  EXPECT_EQ(Util::HalfAngleSin({0.005f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.01f}), 1.0f);

  // Nearly equal directions whose half-angle cosine rounds above 1: unbounded, never NaN.
  const Vector3 a{0.99999553f, 0.0f, 0.0029999956f};
  const Vector3 b{0.99999553f, 0.0f, 0.00300099584f};
  ASSERT_GT(Util::HalfAngleCos(a, b), 1.0f);
  EXPECT_EQ(Util::HalfAngleCot(a, b), Inf);

  ExpectNear(Util::CalcNormal(x, z), {Cos45, 0.0f, -Cos45}, 1e-6f, "normal of a right angle");
  EXPECT_EQ(Util::CalcNormal(x, minusX), Vector3{});
  EXPECT_NEAR(Util::VectorAngle({0.0f, 7.0f, -2.0f}), -Pi / 2.0f, 1e-6f);
}

TEST(RoadGeometryTest, ProjectionOntoSegments) {
  const Vector3 a{1.0f, 0.0f, 1.0f};
  const Vector3 b{5.0f, 0.0f, 1.0f};
  struct Case {
    Vector3 point;
    bool onSegment;
    Vector3 projection;
    std::int32_t side;  // of the projected foot
    const char* what;
  };
  const Case cases[] = {
      {{3.0f, 2.0f, 4.0f}, true, {3.0f, 0.0f, 1.0f}, 0, "foot inside"},
      {{-2.0f, 0.0f, 3.0f}, false, a, 1, "foot before the first end"},
      {{1.0f, 0.0f, 9.0f}, false, a, 1, "foot exactly at the first end"},
      {{5.0f, 0.0f, -3.0f}, true, b, 0, "foot exactly at the second end"},
      {{8.0f, 1.0f, 1.0f}, false, b, 2, "foot beyond the second end"},
  };
  for (const Case& c : cases) {
    const Vector3 foot = Util::ProjectPointOnLine(a, Vec::Normalize(b - a), c.point);
    EXPECT_EQ(Util::PointOnWhichSideOfLineSegment(a, b, foot), c.side) << c.what;
    Vector3 projection{9.0f, 9.0f, 9.0f};
    EXPECT_EQ(Util::ProjectPointOnLineSegment(a, b, c.point, projection), c.onSegment) << c.what;
    ExpectNear(projection, c.projection, 1e-6f, c.what);
  }
  // A segment of no length projects everything onto its point.
  Vector3 projection;
  EXPECT_FALSE(Util::ProjectPointOnLineSegment(a, a, {7.0f, 7.0f, 7.0f}, projection));
  EXPECT_EQ(projection, a);
}

TEST(RoadGeometryTest, LineIntersections) {
  struct Case {
    Vector3 point1, vec1, point2, vec2;
    bool hit;
    Vector3 intersection;
    const char* what;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {3, 0, -2}, {0, 0, 1}, true, {3, 0, 0}, "crossing in the ground plane"},
      {{0, 0, 0}, {2, 0, 2}, {4, 0, 0}, {-1, 0, 1}, true, {2, 0, 2}, "directions of any length"},
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0, 0}, false, {}, "parallel"},
      {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {-1, 0, 0}, false, {}, "the same line"},
      {{0, 0, 0}, {1, 0, 0}, {3, 1, -2}, {0, 0, 1}, false, {}, "skew: one unit above"},
      {{0, 0, 0}, {0, 0, 0}, {3, 0, -2}, {0, 0, 1}, false, {}, "a zero direction"},
      {{0, 0, 0}, {1, 0, 0}, {Nan, 0, 0}, {0, 0, 1}, false, {}, "a NaN point"},
      {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 0, Inf}, false, {}, "an infinite direction"},
  };
  for (const Case& c : cases) {
    Vector3 intersection{9.0f, 9.0f, 9.0f};
    EXPECT_EQ(Util::LineLineIntersection(intersection, c.point1, c.vec1, c.point2, c.vec2), c.hit) << c.what;
    ExpectNear(intersection, c.intersection, 1e-5f, c.what);
  }

  const Vector3 p0{0, 0, 0};
  const Vector3 p1{4, 0, 0};
  EXPECT_TRUE(Util::LineSegmentsIntersection(p0, p1, {2, 0, -1}, {2, 0, 1}));
  EXPECT_FALSE(Util::LineSegmentsIntersection(p0, p1, {2, 0, 1}, {2, 0, 3})) << "lines cross outside the second";
  EXPECT_FALSE(Util::LineSegmentsIntersection(p0, p1, {6, 0, -1}, {6, 0, 1})) << "lines cross outside the first";
  EXPECT_FALSE(Util::LineSegmentsIntersection(p0, p1, {0, 0, 1}, {4, 0, 1})) << "parallel";
}

TEST(RoadGeometryTest, QuadraticCurves) {
  const Vector3 p0{0, 0, 0};
  const Vector3 p1{2, 0, 2};
  const Vector3 p2{4, 0, 0};
  EXPECT_EQ(Util::QuadSpline(2.0f, p0, p1, p2, false), p2);
  EXPECT_EQ(Util::QuadSpline(-1.0f, p0, p1, p2, false), p0);
  // t is not clamped on the curve: (1-2)²·p0 + 2(1-2)2·p1 + 4·p2.
  EXPECT_EQ(Util::QuadSpline(2.0f, p0, p1, p2, true), (Vector3{8.0f, 0.0f, -8.0f}));
  EXPECT_EQ(Util::QuadSpline(0.5f, p0, p1, p2, true), (Vector3{2.0f, 0.0f, 1.0f}));
  EXPECT_EQ(Util::QuadTangent(0.0f, p0, p1, p2), (Vector3{4.0f, 0.0f, 4.0f}));
  EXPECT_EQ(Util::QuadTangent(0.5f, p0, p1, p2), (Vector3{4.0f, 0.0f, 0.0f}));
  EXPECT_EQ(Util::QuadSplineWithWeights(3.0f, p0, p1, p2, 0.3f, false), p2);

  for (float t = 0.0f; t <= 1.0f; t += 0.125f) {
    const std::string at = "t = " + std::to_string(t);
    // Weight 1 is the plain curve, weight 0 the straight line from p0 to p2.
    ExpectNear(Util::QuadSplineWithWeights(t, p0, p1, p2, 1.0f, true), Util::QuadSpline(t, p0, p1, p2, true), 1e-6f,
               at);
    const Vector3 flat = Util::QuadSplineWithWeights(t, p0, p1, p2, 0.0f, true);
    EXPECT_EQ(flat.z, 0.0f) << at;
    // The weighted tangent is the direction of the weighted curve's derivative (central
    // differences in double as the oracle).
    for (const float weight : {0.0f, Cos45, 1.0f, 2.5f}) {
      const double h = 1e-3;
      const Vector3 ahead = Util::QuadSplineWithWeights(static_cast<float>(t + h), p0, p1, p2, weight, true);
      const Vector3 behind = Util::QuadSplineWithWeights(static_cast<float>(t - h), p0, p1, p2, weight, true);
      const Vector3 tangent = Util::QuadTangentWithWeights(t, p0, p1, p2, weight, false);
      if (weight == 0.0f && (t == 0.0f || t == 1.0f)) {
        // The flat curve stands still at its ends: no direction.
        EXPECT_EQ(tangent, Vector3{}) << at;
        continue;
      }
      EXPECT_NEAR(Vec::Length(tangent), 1.0f, 1e-6f) << at;
      ExpectNear(tangent, Vec::Normalize(ahead - behind), 2e-3f, at + " weight " + std::to_string(weight));
    }
  }
}

// One contour segment from p1 to p2 along +x, arriving along +z and leaving along -z, with the
// road edge one unit to its left (+z), and the lists it fills.
struct Segment {
  float deltaLength = 1.0f;
  std::int32_t segCount = 4;
  Vector3 p1{0, 0, 0}, p2{10, 0, 0};
  Vector3 p1_o{0, 0, 1}, p2_o{10, 0, 1};
  Vector3 p1_post{2, 0, 0}, p2_pre{8, 0, 0};
  Vector3 p1_post_o{2, 0, 1}, p2_pre_o{8, 0, 1};
  Vector3 p1_pre{0, 0, -2}, p2_post{10, 0, -2};
  Vector3 p1_pre_o{-1, 0, -2}, p2_post_o{11, 0, -2};
  bool isCrvCenter1 = true, isCrvCenter2 = true;
  float texBlend1 = 0.0f, texBlend2 = 1.0f;

  std::vector<Vector3> innerVerts, borderVerts, borderNormals;
  std::vector<Vector2> innerUVs, borderUVs;
  std::vector<Color> colors;

  // Runs it along the mirror image through the x = 0 plane as well.
  void Mirror() {
    for (Vector3* v : {&p1, &p2, &p1_o, &p2_o, &p1_post, &p2_pre, &p1_post_o, &p2_pre_o, &p1_pre, &p2_post,
                       &p1_pre_o, &p2_post_o}) {
      v->x = -v->x;
    }
  }
  void Generate() {
    Util::GenerateSegmentData(deltaLength, segCount, p1, p2, p1_o, p2_o, p1_post, p2_pre, p1_post_o, p2_pre_o, p1_pre,
                              p2_post, p1_pre_o, p2_post_o, isCrvCenter1, isCrvCenter2, innerVerts, borderVerts,
                              innerUVs, borderUVs, borderNormals, texBlend1, texBlend2, colors);
  }
  std::size_t Count() const { return innerVerts.size(); }
};

TEST(RoadSegmentTest, SamplesBothHalfCornersAndTheMiddle) {
  Segment segment;
  segment.Generate();
  // Step 1 over 10 units; corner reach 2 with 4 samples a half-corner, so steps of 0.5:
  // 4 samples of the corner at p1, 6 of the middle (σ = 2 … 7), 4 of the corner at p2
  // (ν = 8 … 9.5) and the closing one.
  ASSERT_EQ(segment.Count(), 15u);
  ASSERT_EQ(segment.borderVerts.size(), 15u);
  ASSERT_EQ(segment.borderNormals.size(), 15u);
  ASSERT_EQ(segment.innerUVs.size(), 15u);
  ASSERT_EQ(segment.borderUVs.size(), 15u);
  ASSERT_EQ(segment.colors.size(), 15u);

  // The first and the closing sample sit at the middle of their corner curves.
  EXPECT_EQ(segment.innerVerts.front(), Util::QuadSpline(0.5f, segment.p1_pre, segment.p1, segment.p1_post, true));
  EXPECT_EQ(segment.borderVerts.front(),
            Util::QuadSpline(0.5f, segment.p1_pre_o, segment.p1_o, segment.p1_post_o, true));
  EXPECT_EQ(segment.innerVerts.back(), Util::QuadSpline(0.5f, segment.p2_pre, segment.p2, segment.p2_post, true));
  EXPECT_EQ(segment.borderVerts.back(),
            Util::QuadSpline(0.5f, segment.p2_pre_o, segment.p2_o, segment.p2_post_o, true));
  ExpectNear(segment.borderNormals.front(), {-Cos45, 0, Cos45}, 1e-6f, "first normal, out of the corner");
  ExpectNear(segment.borderNormals.back(), {Cos45, 0, Cos45}, 1e-6f, "closing normal, out of the corner");
  // The middle runs straight from p1_post, its normal turned off the edge line.
  EXPECT_EQ(segment.innerVerts[4], segment.p1_post);
  EXPECT_EQ(segment.borderVerts[4], segment.p1_post_o);
  EXPECT_EQ(segment.borderNormals[4], (Vector3{0, 0, 1}));
  EXPECT_EQ(segment.innerVerts[9], (Vector3{7, 0, 0}));

  // Along +x, u is measured from p2: 10 at p1, 0 at the closing sample; v is 0 inside, 1 at the edge.
  EXPECT_EQ(segment.innerUVs.front(), (Vector2{10.0f, 0.0f}));
  EXPECT_EQ(segment.borderUVs.front(), (Vector2{10.0f, 1.0f}));
  EXPECT_EQ(segment.innerUVs[4], (Vector2{8.0f, 0.0f}));
  EXPECT_EQ(segment.innerUVs.back(), (Vector2{0.0f, 0.0f}));
  // The blend follows the straight-line point from p1; the closing sample takes texBlend2.
  EXPECT_EQ(segment.colors.front(), (Color{0, 0, 0, 0.0f}));
  EXPECT_EQ(segment.colors[4], (Color{0, 0, 0, 0.2f}));
  EXPECT_EQ(segment.colors.back(), (Color{0, 0, 0, 1.0f}));
  for (std::size_t i = 0; i < segment.Count(); ++i) {
    EXPECT_NEAR(Vec::Length(segment.borderNormals[i]), 1.0f, 1e-6f) << i;
    EXPECT_EQ(segment.borderNormals[i].y, 0.0f) << i;
  }

  // Mirrored, the segment runs along -x and u is measured from p1: 0 at p1, L at the closing one.
  Segment mirrored;
  mirrored.Mirror();
  mirrored.Generate();
  ASSERT_EQ(mirrored.Count(), 15u);
  EXPECT_EQ(mirrored.innerUVs.front().x, 0.0f);
  EXPECT_EQ(mirrored.innerUVs[4].x, 2.0f);
  EXPECT_EQ(mirrored.innerUVs.back().x, 10.0f);
}

TEST(RoadSegmentTest, StraightCentreLineAndShortCorners) {
  // Without the centre following the curves, the inner vertices stay on the straight line.
  Segment straight;
  straight.isCrvCenter1 = false;
  straight.isCrvCenter2 = false;
  straight.Generate();
  ASSERT_EQ(straight.Count(), 15u);
  EXPECT_EQ(straight.innerVerts.front(), straight.p1);
  EXPECT_EQ(straight.innerVerts.back(), straight.p2);
  for (const Vector3& v : straight.innerVerts) EXPECT_EQ(v.z, 0.0f);

  // A half-corner shorter than the step is sampled segCount times whatever its length.
  for (const float reach : {0.01f, 0.5f, 0.99f}) {
    for (const std::int32_t segCount : {1, 4, 7}) {
      Segment segment;
      segment.isCrvCenter1 = false;
      segment.segCount = segCount;
      segment.p1_post = {reach, 0, 0};
      segment.p1_post_o = {reach, 0, 1};
      segment.Generate();
      std::size_t inCorner = 0;
      for (const Vector3& v : segment.innerVerts) inCorner += v.x < reach ? 1 : 0;
      EXPECT_EQ(inCorner, static_cast<std::size_t>(segCount)) << "reach " << reach << " segCount " << segCount;
    }
  }
}

TEST(RoadSegmentTest, ShortSegmentsHaveNoTextureRun) {
  Segment segment;
  segment.p2 = {0.8f, 0, 0};
  segment.p2_o = {0.8f, 0, 1};
  segment.p1_post = {0.2f, 0, 0};
  segment.p2_pre = {0.6f, 0, 0};
  segment.p1_post_o = {0.2f, 0, 1};
  segment.p2_pre_o = {0.6f, 0, 1};
  segment.p2_post = {0.8f, 0, -2};
  segment.p2_post_o = {1.8f, 0, -2};
  segment.Generate();
  ASSERT_GT(segment.Count(), 1u);
  for (std::size_t i = 0; i < segment.Count(); ++i) {
    EXPECT_EQ(segment.innerUVs[i].x, 0.0f) << i;
    EXPECT_EQ(segment.borderUVs[i].x, 0.0f) << i;
  }
}

TEST(RoadSegmentTest, DegenerateInputAppendsNothing) {
  struct Case {
    const char* what;
    void (*change)(Segment&);
  };
  const Case cases[] = {
      {"p1 equal to p2", [](Segment& s) { s.p2 = s.p1; }},
      {"p2 within the equality bound", [](Segment& s) { s.p2 = {5e-6f, 0, 0}; }},
      {"a step of 0", [](Segment& s) { s.deltaLength = 0.0f; }},
      {"a negative step", [](Segment& s) { s.deltaLength = -1.0f; }},
      {"a NaN step", [](Segment& s) { s.deltaLength = Nan; }},
      {"an infinite step", [](Segment& s) { s.deltaLength = Inf; }},
      {"a NaN point", [](Segment& s) { s.p2.z = Nan; }},
      {"an infinite control point", [](Segment& s) { s.p1_pre_o.x = -Inf; }},
      {"a segment too long for a float", [](Segment& s) {
         s.p1.x = -3e38f;
         s.p2.x = 3e38f;
       }},
  };
  for (const Case& c : cases) {
    Segment segment;
    c.change(segment);
    // What the lists already hold stays and nothing is added, colours included.
    segment.innerVerts.push_back({1, 2, 3});
    segment.colors.push_back({});
    segment.Generate();
    EXPECT_EQ(segment.Count(), 1u) << c.what;
    EXPECT_TRUE(segment.borderVerts.empty()) << c.what;
    EXPECT_TRUE(segment.innerUVs.empty()) << c.what;
    EXPECT_EQ(segment.colors.size(), 1u) << c.what;
  }
}

TEST(RoadSegmentTest, NoSegmentCountStillGivesFiniteSamples) {
  // Corners of no length and no samples for short corners: no division leaks NaN or infinity.
  for (const std::int32_t segCount : {0, -3}) {
    Segment segment;
    segment.segCount = segCount;
    segment.p1_post = segment.p1;
    segment.p1_post_o = segment.p1_o;
    segment.p2_pre = segment.p2;
    segment.p2_pre_o = segment.p2_o;
    segment.Generate();
    ASSERT_GE(segment.Count(), 1u) << segCount;
    for (std::size_t i = 0; i < segment.Count(); ++i) {
      for (const Vector3& v : {segment.innerVerts[i], segment.borderVerts[i], segment.borderNormals[i]}) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << segCount << " sample " << i;
      }
      EXPECT_TRUE(std::isfinite(segment.innerUVs[i].x)) << segCount << " sample " << i;
      EXPECT_TRUE(std::isfinite(segment.colors[i].a)) << segCount << " sample " << i;
    }
  }
}

TEST(RoadSegmentTest, ListsMayBeTheSameObject) {
  Segment separate;
  separate.Generate();

  Segment shared;
  std::vector<Vector3> points;
  std::vector<Vector2> uvs;
  Util::GenerateSegmentData(shared.deltaLength, shared.segCount, shared.p1, shared.p2, shared.p1_o, shared.p2_o,
                            shared.p1_post, shared.p2_pre, shared.p1_post_o, shared.p2_pre_o, shared.p1_pre,
                            shared.p2_post, shared.p1_pre_o, shared.p2_post_o, true, true, points, points, uvs, uvs,
                            points, 0.0f, 1.0f, shared.colors);
  ASSERT_EQ(points.size(), 3 * separate.Count());
  ASSERT_EQ(uvs.size(), 2 * separate.Count());
  for (std::size_t i = 0; i < separate.Count(); ++i) {
    EXPECT_EQ(points[3 * i], separate.innerVerts[i]) << i;
    EXPECT_EQ(points[3 * i + 1], separate.borderVerts[i]) << i;
    EXPECT_EQ(points[3 * i + 2], separate.borderNormals[i]) << i;
    EXPECT_EQ(uvs[2 * i], separate.innerUVs[i]) << i;
    EXPECT_EQ(uvs[2 * i + 1], separate.borderUVs[i]) << i;
  }
}

}  // namespace
}  // namespace VORN::RoadSystem
