/*
 * Measures turns between road half-edges, evaluates corner curves and cuts one contour segment
 * into vertex, UV, normal and colour lists. The Vec helpers set the tolerances the rest leans on,
 * above all a Normalize that yields the zero vector for very short input, which callers use as a
 * signal. The segment sampler walks from p1 to p2 in three stretches, with each sample passing
 * through one append step that keeps the lists in parallel. The functions share no state, so
 * results depend on the arguments alone.
 */
#include "Terrain/Roads/RoadGeometry.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace VORN::RoadSystem {

using Platform::Cross;
using Platform::Dot;
using Platform::Host::Color;

namespace Vec {

float Length(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Vector3 Normalize(Vector3 v) {
  const float length = Length(v);
  // Dividing by a near-zero length would blow up rounding noise. A NaN length also fails this test
  // and gives the zero vector.
  if (length > 1e-5f) return {v.x / length, v.y / length, v.z / length};
  return {};
}

bool Equals(Vector3 a, Vector3 b) {
  const Vector3 d = a - b;
  // Compares squared lengths, so the tolerance is a distance of about 1e-5.
  return Dot(d, d) < EqualsEpsilon;
}

float Distance(Vector3 a, Vector3 b) { return Length(a - b); }

float Clamp01(float x) {
  if (x < 0.0f) return 0.0f;
  if (x > 1.0f) return 1.0f;
  return x;
}

float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }

Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * Clamp01(t); }

float Max(float a, float b) { return a > b ? a : b; }

}  // namespace Vec

namespace {

bool IsFinite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Repeated addition of a step, as the sampling loops advance. A step too small to change the
// value in single precision would never reach the loop's bound; such a loop ends instead.
bool Advance(float& value, float step) {
  const float next = value + step;
  // At 16777216 a step of 1 rounds back to the same float, so this returns false. The negated test
  // also stops on NaN.
  if (!(next > value)) return false;
  value = next;
  return true;
}

}  // namespace

float Util::CalcEdgeAngle(const Edge& e_0, const Edge& e_1, const std::vector<Node>& nodeList) {
  const auto at = [&](std::int32_t index) -> const Vector3& {
    // The sign is tested first because a negative index cast to size_t would become a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= nodeList.size()) {
      throw std::out_of_range("road edge names node " + std::to_string(index) + " of " +
                              std::to_string(nodeList.size()));
    }
    return nodeList[static_cast<std::size_t>(index)].PtPos;
  };
  const Vector3 start0 = at(e_0.StartNodeIndex);
  const Vector3 end0 = at(e_0.EndNodeIndex);
  const Vector3 start1 = at(e_1.StartNodeIndex);
  const Vector3 end1 = at(e_1.EndNodeIndex);
  const float ax = start0.x - end0.x;
  const float az = start0.z - end0.z;
  const float bx = end1.x - start1.x;
  const float bz = end1.z - start1.z;
  // With e_0 running along +x, a is (-1, 0). An e_1 towards -z gives atan2(1, 0) = π/2, and one
  // towards +z gives -π/2, which the next line lifts to 3π/2.
  float angle = std::atan2(ax * bz - az * bx, ax * bx + az * bz);
  if (!(angle > 0.0f)) angle += TwoPi;
  return angle;
}

float Util::HalfAngleSin(Vector3 v_0, Vector3 v_1) {
  if (Vec::Length(v_0) * Vec::Length(v_1) <= 0.0001f) return 1.0f;
  // Uses 1 - cos θ = 2 sin²(θ/2): perpendicular directions have dot 0 and give sqrt(0.5), about
  // 0.707. The absolute value keeps the root real when rounding lifts the dot product above 1.
  const float s = std::sqrt(std::fabs(1.0f - Dot(v_0, v_1)) * 0.5f);
  return s == 0.0f ? 1.0f : s;
}

float Util::HalfAngleCos(Vector3 v_0, Vector3 v_1) {
  if (Vec::Length(v_0) * Vec::Length(v_1) == 0.0f) return 1.0f;
  // The normalised sum is the bisector, so its dot with v_0 is the cosine of half the angle.
  // Opposite directions sum to zero, which Normalize keeps as zero.
  return Dot(Vec::Normalize(v_0 + v_1), v_0);
}

float Util::HalfAngleCot(Vector3 v_0, Vector3 v_1) {
  if (Vec::Length(v_0) * Vec::Length(v_1) == 0.0f) return 1.0f;
  const float c = Dot(Vec::Normalize(v_0 + v_1), v_0);
  // Rounding can put c a hair above 1 for nearly equal directions; the cotangent is then
  // unbounded, not undefined.
  const float rest = 1.0f - c * c;
  return c / std::sqrt(rest > 0.0f ? rest : 0.0f);
}

Vector3 Util::CalcNormal(Vector3 v_0, Vector3 v_1) {
  const Vector3 n = Vec::Normalize(v_0 + v_1);
  return {n.z, 0.0f, -n.x};
}

float Util::VectorAngle(Vector3 edgeDir) { return std::atan2(edgeDir.z, edgeDir.x); }

Vector3 Util::ProjectPointOnLine(Vector3 linePoint, Vector3 lineVec, Vector3 point) {
  // There is no division by the squared length of lineVec, so a vector of length 2 would move the
  // foot four times as far.
  return linePoint + lineVec * Dot(point - linePoint, lineVec);
}

bool Util::ProjectPointOnLineSegment(Vector3 linePoint1, Vector3 linePoint2, Vector3 point, Vector3& projection) {
  // Coincident ends make the direction zero, so the foot is linePoint1 and the call returns false.
  // On a segment from x = 0 to x = 10, a point at x = 12 is classed 2 and snaps to 10.
  projection = ProjectPointOnLine(linePoint1, Vec::Normalize(linePoint2 - linePoint1), point);
  switch (PointOnWhichSideOfLineSegment(linePoint1, linePoint2, projection)) {
    case 0:
      return true;
    case 1:
      projection = linePoint1;
      return false;
    default:
      projection = linePoint2;
      return false;
  }
}

std::int32_t Util::PointOnWhichSideOfLineSegment(Vector3 linePoint1, Vector3 linePoint2, Vector3 point) {
  const Vector3 s = linePoint2 - linePoint1;
  const Vector3 p = point - linePoint1;
  // Comparing lengths is a test along the segment only for points on its line, so callers pass a
  // projected foot or an intersection.
  if (Dot(p, s) > 0.0f) return Vec::Length(p) <= Vec::Length(s) ? 0 : 2;
  return 1;
}

bool Util::LineLineIntersection(Vector3& intersection, Vector3 linePoint1, Vector3 lineVec1, Vector3 linePoint2,
                                Vector3 lineVec2) {
  const Vector3 d = linePoint2 - linePoint1;
  const Vector3 c = Cross(lineVec1, lineVec2);
  const Vector3 e = Cross(d, lineVec2);
  const float squared = Dot(c, c);
  // Dot(d, c) vanishes when both lines share a plane, and c vanishes when they are parallel.
  // Neither vector is normalised here, so both limits scale with the lengths passed in.
  if (std::fabs(Dot(d, c)) < 0.0001f && squared > 0.0001f) {
    // From the origin along +x against a line through (2, 0, -1) along +z, Dot(e, c) is 2 and
    // squared is 1, so the lines meet at x = 2.
    intersection = linePoint1 + lineVec1 * (Dot(e, c) / squared);
    return true;
  }
  intersection = {};
  return false;
}

bool Util::LineSegmentsIntersection(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3) {
  Vector3 x;
  if (!LineLineIntersection(x, p0, p1 - p0, p2, p3 - p2)) return false;
  // Only side 0 counts, so a crossing exactly at p0 or p2 is rejected while one exactly at p1 or
  // p3 is accepted.
  return PointOnWhichSideOfLineSegment(p0, p1, x) == 0 && PointOnWhichSideOfLineSegment(p2, p3, x) == 0;
}

Vector3 Util::QuadSpline(float t, Vector3 p0, Vector3 p1, Vector3 p2, bool valid) {
  if (!valid) return Vec::Lerp(p0, p2, t);
  const float u = 1.0f - t;
  return p0 * (u * u) + p1 * (2.0f * u * t) + p2 * (t * t);
}

Vector3 Util::QuadTangent(float t, Vector3 p0, Vector3 p1, Vector3 p2) {
  // At t = 0.5 this reduces to p2 - p0, the chord.
  return (p1 - p0) * (2.0f * (1.0f - t)) + (p2 - p1) * (2.0f * t);
}

Vector3 Util::QuadSplineWithWeights(float t, Vector3 p0, Vector3 p1, Vector3 p2, float weight, bool valid) {
  if (!valid) return Vec::Lerp(p0, p2, t);
  const float u = 1.0f - t;
  const float b0 = u * u;
  const float b1 = 2.0f * u * t * weight;
  const float b2 = t * t;
  const Vector3 sum = p0 * b0 + p1 * b1 + p2 * b2;
  // For t in [0, 1] and a weight of at least 0 this sum stays at 0.5 or more. A weight of -1 would
  // make it 0 at t = 0.5. A weight of 1 gives the plain curve.
  const float w = b0 + b1 + b2;
  return {sum.x / w, sum.y / w, sum.z / w};
}

Vector3 Util::QuadTangentWithWeights(float t, Vector3 p0, Vector3 p1, Vector3 p2, float weight, bool valid) {
  const float w = weight;
  // Half the numerator of the quotient rule. The squared denominator is left out because it
  // changes only the length, which Normalize removes.
  const Vector3 derivative =
      (p1 - p0) * w + (p2 - p0 + (p0 - p1) * (2.0f * w)) * t + (p0 - p2 + (p2 - p0) * w) * (t * t);
  return Vec::Normalize(derivative * 2.0f);
}

void Util::GenerateSegmentData(float deltaLength, std::int32_t segCount, Vector3 p1, Vector3 p2, Vector3 p1_o,
                               Vector3 p2_o, Vector3 p1_post, Vector3 p2_pre, Vector3 p1_post_o, Vector3 p2_pre_o,
                               Vector3 p1_pre, Vector3 p2_post, Vector3 p1_pre_o, Vector3 p2_post_o,
                               bool isCrvCenter1, bool isCrvCenter2, std::vector<Vector3>& innerVerts,
                               std::vector<Vector3>& borderVerts, std::vector<Vector2>& innerUVs,
                               std::vector<Vector2>& borderUVs, std::vector<Vector3>& borderNormals,
                               float texBlend1, float texBlend2, std::vector<Color>& innderColors) {
  const Vector3 dir = Vec::Normalize(p2 - p1);
  // Ends closer than about 1e-5 stop here, so the divisions by L below have a nonzero divisor.
  if (Vec::Equals(dir, Vector3{})) return;
  for (const Vector3& point : {p1, p2, p1_o, p2_o, p1_post, p2_pre, p1_post_o, p2_pre_o, p1_pre, p2_post, p1_pre_o,
                               p2_post_o}) {
    if (!IsFinite(point)) return;
  }
  if (!std::isfinite(deltaLength) || !(deltaLength > 0.0f)) return;

  // Picks the end to measure u from by direction, so the same ground segment sampled with p1 and
  // p2 swapped gets its u from the same point.
  const bool uFromP2 = dir.x > 0.0f || (dir.x == 0.0f && dir.z > 0.0f);
  const float L = Vec::Distance(p1, p2);
  if (!std::isfinite(L)) return;
  // Scales u to end on a whole number: for L = 10.4 it runs from 0 to 10. Below a length of 1 the
  // factor is 0 and so is u.
  const float uFactor = std::floor(L) / L;
  // Shrinks the step so that a whole number of them fills L: 10.4 with a deltaLength of 1 gives 11
  // steps of about 0.945.
  const float step = L / std::ceil(L / deltaLength);
  const float Lmid = Vec::Distance(p1_post, p2_pre);
  const float d1 = Vec::Distance(p1, p1_post);
  const float d2 = Vec::Distance(p2, p2_pre);
  const float S = static_cast<float>(segCount);

  // A half-corner shorter than the step is sampled segCount times whatever its length.
  const auto curveSteps = [&](float distance, float& reach, float& curveStep) {
    const float f = std::floor(distance / deltaLength);
    if (f < S) {
      if (f == 0.0f) {
        // With less than one step of length, the loop variable becomes a plain fraction from 0 to
        // 1.
        reach = 1.0f;
        curveStep = 1.0f / S;
      } else {
        reach = distance;
        // With deltaLength and step 1, distance 2.5 and segCount 5, f is 2 and the step becomes
        // 1/3, giving 8 samples.
        curveStep = step / std::ceil(S / f);
      }
    } else {
      reach = distance;
      curveStep = step;
    }
  };
  float d1Reach = 0.0f;
  float step1 = 0.0f;
  float d2Reach = 0.0f;
  float step3 = 0.0f;
  curveSteps(d1, d1Reach, step1);
  curveSteps(d2, d2Reach, step3);

  std::vector<float> blends;
  const auto append = [&](Vector3 q, Vector3 inner, Vector3 edge, Vector3 normal) {
    // Measured at q on the straight line, not at inner, so u and the blend ignore any bend of the
    // centre.
    const float u = uFactor * (uFromP2 ? Vec::Distance(q, p2) : Vec::Distance(q, p1));
    innerVerts.push_back(inner);
    borderVerts.push_back(edge);
    borderNormals.push_back(normal);
    innerUVs.push_back({u, 0.0f});
    borderUVs.push_back({u, 1.0f});
    blends.push_back(Vec::Lerp(texBlend1, texBlend2, Vec::Distance(q, p1) / L));
  };

  // A sample of a corner curve at t: the centre on the curve or on the straight line (q), the
  // edge on the edge's curve, its normal off the edge curve's tangent.
  const auto appendCorner = [&](float t, Vector3 q, Vector3 pre, Vector3 mid, Vector3 post, Vector3 pre_o,
                                Vector3 mid_o, Vector3 post_o, bool followsCurve) {
    const Vector3 inner = followsCurve ? QuadSpline(t, pre, mid, post, true) : q;
    const Vector3 edge = QuadSpline(t, pre_o, mid_o, post_o, true);
    const Vector3 normal = Vec::Normalize(Cross(QuadTangent(t, pre_o, mid_o, post_o), Vec::Up));
    append(q, inner, edge, normal);
  };

  // Second half of the corner at p1.
  if (d1Reach > 0.0f) {
    float F = 0.0f;
    do {
      const float s = F / d1Reach;
      // Covers t from 0.5 up to but not including 1; the range below 0.5 belongs to the corner at
      // p2.
      const float t = 0.5f + 0.5f * s;
      appendCorner(t, p1 + (p1_post - p1) * Vec::Clamp01(s), p1_pre, p1, p1_post, p1_pre_o, p1_o, p1_post_o,
                   isCrvCenter1);
    } while (Advance(F, step1) && F < d1Reach);
  }

  if (L > 0.0f) {
    // Straight middle, between the two corners' control points.
    const Vector3 middleNormal = Vec::Normalize(Cross(Vec::Normalize(p2_o - p1_o), Vec::Up));
    float sigma = 0.0f;
    do {
      // sigma walks the whole segment and samples outside the middle are dropped. With L = 10,
      // step 1, d1 = 2 and Lmid = 6, sigma 2 to 7 are kept. If Lmid is 0, g is infinite or NaN and
      // nothing passes.
      const float g = (sigma - d1) / Lmid;
      if (g >= 0.0f && g < 1.0f) {
        const Vector3 q = p1_post + (p2_pre - p1_post) * Vec::Clamp01(g);
        const Vector3 edge = p1_post_o + (p2_pre_o - p1_post_o) * Vec::Clamp01(g);
        append(q, q, edge, middleNormal);
      }
    } while (Advance(sigma, step) && sigma < L);

    // First half of the corner at p2.
    float nu = 0.0f;
    do {
      // Maps the last d2Reach of the segment onto 0 to 1: with L = 10 and a reach of 2, nu = 8
      // gives 0 and nu = 9 gives 0.5.
      const float o = (nu - (L - d2Reach)) / d2Reach;
      if (o >= 0.0f && o <= 1.0f) {
        const float t = 0.5f * o;
        appendCorner(t, p2_pre + (p2 - p2_pre) * Vec::Clamp01(o), p2_pre, p2, p2_post, p2_pre_o, p2_o, p2_post_o,
                     isCrvCenter2);
      }
    } while (Advance(nu, step3) && nu < L);
  }

  // Closing sample at the middle of the corner at p2.
  innerVerts.push_back(isCrvCenter2 ? QuadSpline(0.5f, p2_pre, p2, p2_post, true) : p2);
  borderVerts.push_back(QuadSpline(0.5f, p2_pre_o, p2_o, p2_post_o, true));
  // The chord is the tangent direction at t = 0.5, so this matches what appendCorner would compute
  // there.
  borderNormals.push_back(Vec::Normalize(Cross(p2_post_o - p2_pre_o, Vec::Up)));
  // The closing q would be p2, at distance 0 from p2 and L from p1.
  const float closingU = uFromP2 ? 0.0f : uFactor * L;
  innerUVs.push_back({closingU, 0.0f});
  borderUVs.push_back({closingU, 1.0f});
  blends.push_back(texBlend2);

  for (const float blend : blends) innderColors.push_back(Color{0.0f, 0.0f, 0.0f, blend});
}

}  // namespace VORN::RoadSystem
