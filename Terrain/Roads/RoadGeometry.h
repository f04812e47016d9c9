#pragma once
// Geometry helpers of the road network: the angle between two half-edges, half-angle sine,
// cosine and cotangent of two directions, projections, intersections, plain and weighted
// quadratic curves, and the sampling of one contour segment into the road surface mesh.
//
// Single precision throughout; y is up and the road graph lies in the ground plane (x, z). The
// vector rules below are the engine's and the results depend on them bit for bit:
//   Length(v)      square root of the sum of the squared components;
//   Normalize(v)   v / Length(v) when Length(v) > 1e-5, else the zero vector;
//   Equals(a, b)   the squared length of a - b is below 1e-10;
//   Clamp01(x)     0 below 0, 1 above 1, else x (NaN passes through);
//   Lerp(a, b, t)  a + (b - a) * Clamp01(t): the fraction is always clamped.
// Nothing here keeps state; only the result lists are allocated. Presentation only: none of it
// reaches the simulation.

#include <cstdint>
#include <vector>

#include "Terrain/Roads/RoadGraph.h"
#include "platform/host/HostMath.h"
#include "platform/types/Vector.h"

namespace VORN::RoadSystem {

using Platform::Vector2;
using Platform::Vector3;

namespace Vec {

inline constexpr Vector3 Up{0.0f, 1.0f, 0.0f};
inline constexpr float EqualsEpsilon = 9.99999944e-11f;

float Length(Vector3 v);
Vector3 Normalize(Vector3 v);
bool Equals(Vector3 a, Vector3 b);
float Distance(Vector3 a, Vector3 b);
float Clamp01(float x);
float Lerp(float a, float b, float t);
Vector3 Lerp(Vector3 a, Vector3 b, float t);
float Max(float a, float b);  // a when a > b, else b

}  // namespace Vec

class Util {
 public:
  static constexpr float TwoPi = 6.2831855f;

  // The turn from half-edge e_0 into half-edge e_1 that follows it, in (0, 2π]; x and z only.
  // With a pointing back along e_0 and b along e_1: atan2(a × b, a · b), plus 2π when not above
  // 0, so that running straight back along e_0 (the twin) scores 2π, the largest value.
  // Throws std::out_of_range when an edge names a node outside `nodeList`.
  static float CalcEdgeAngle(const Edge& e_0, const Edge& e_1, const std::vector<Node>& nodeList);

  // Half-angle functions of two unit directions. Sin is 1 for a degenerate pair (product of the
  // lengths ≤ 0.0001) and where it would be exactly 0; Cos and Cot are 1 when a direction is
  // the zero vector and 0 for opposite directions. Cot grows without bound as the directions
  // meet (infinite for equal ones).
  static float HalfAngleSin(Vector3 v_0, Vector3 v_1);
  static float HalfAngleCos(Vector3 v_0, Vector3 v_1);
  static float HalfAngleCot(Vector3 v_0, Vector3 v_1);
  // The averaged direction of the two, turned a quarter turn in the ground plane.
  static Vector3 CalcNormal(Vector3 v_0, Vector3 v_1);
  static float VectorAngle(Vector3 edgeDir);  // atan2(z, x)

  // `lineVec` is expected to be a unit vector.
  static Vector3 ProjectPointOnLine(Vector3 linePoint, Vector3 lineVec, Vector3 point);
  // True with the foot of `point` on the segment; otherwise false with the nearer end (a foot
  // exactly at linePoint1 counts as before it).
  static bool ProjectPointOnLineSegment(Vector3 linePoint1, Vector3 linePoint2, Vector3 point,
                                        Vector3& projection);
  // 0 on the segment, 1 at or before linePoint1, 2 beyond linePoint2.
  static std::int32_t PointOnWhichSideOfLineSegment(Vector3 linePoint1, Vector3 linePoint2, Vector3 point);
  // False with the zero vector for parallel lines and for lines that are not coplanar within
  // 0.0001 (and for non-finite input, which compares as neither).
  static bool LineLineIntersection(Vector3& intersection, Vector3 linePoint1, Vector3 lineVec1,
                                   Vector3 linePoint2, Vector3 lineVec2);
  // Whether segment p0-p1 crosses segment p2-p3.
  static bool LineSegmentsIntersection(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3);

  // The quadratic curve through p0 and p2 with control point p1 (t not clamped) when `valid`,
  // else the straight line p0-p2 at Clamp01(t).
  static Vector3 QuadSpline(float t, Vector3 p0, Vector3 p1, Vector3 p2, bool valid);
  static Vector3 QuadTangent(float t, Vector3 p0, Vector3 p1, Vector3 p2);  // not normalised
  // The rational quadratic curve with weights 1, `weight`, 1 when `valid`, else the straight line.
  static Vector3 QuadSplineWithWeights(float t, Vector3 p0, Vector3 p1, Vector3 p2, float weight, bool valid);
  // The unit direction of the weighted curve's derivative; `valid` is not used.
  static Vector3 QuadTangentWithWeights(float t, Vector3 p0, Vector3 p1, Vector3 p2, float weight, bool valid);

  // Samples the contour segment p1 → p2 into the road surface lists: the second half of the
  // corner at p1, the straight middle, the first half of the corner at p2 and a closing sample at
  // the middle of the corner at p2. Each sample appends one entry to innerVerts, borderVerts,
  // borderNormals, innerUVs and borderUVs, and one colour (0, 0, 0, blend) per sample goes to
  // innderColors after all samples. The lists may be the same object.
  // Appends nothing when p1 equals p2, when a point or the step is not finite, or when the step
  // `deltaLength` is not positive. A sampling loop also stops where its parameter no longer
  // grows in single precision (a step far below the segment's scale), instead of running on.
  static void GenerateSegmentData(float deltaLength, std::int32_t segCount, Vector3 p1, Vector3 p2,
                                  Vector3 p1_o, Vector3 p2_o, Vector3 p1_post, Vector3 p2_pre,
                                  Vector3 p1_post_o, Vector3 p2_pre_o, Vector3 p1_pre, Vector3 p2_post,
                                  Vector3 p1_pre_o, Vector3 p2_post_o, bool isCrvCenter1, bool isCrvCenter2,
                                  std::vector<Vector3>& innerVerts, std::vector<Vector3>& borderVerts,
                                  std::vector<Vector2>& innerUVs, std::vector<Vector2>& borderUVs,
                                  std::vector<Vector3>& borderNormals, float texBlend1, float texBlend2,
                                  std::vector<Platform::Host::Color>& innderColors);
};

}  // namespace VORN::RoadSystem
