/*
 * Turns shape descriptions into world-space segments appended to a mesh. Circles and spheres read
 * their points from a table of sines and cosines shared between meshes, sectors compute theirs
 * heading by heading, and rectangles and boxes join corners directly. The round shapes pass a
 * point function to AddPolyline, which calls it in rising index order. Because builders append,
 * several shapes can share one mesh, and a reused mesh needs Reset first.
 */
#include "Engine/Presentation/Debug/DebugMesh.h"

#include <algorithm>
#include <cmath>

namespace VORN::Engine::Presentation {

using Platform::Host::AngleAxis;
using Platform::Host::Deg2Rad;

namespace {

Vector3 OnCircle(Vector3 center, float headingDegrees, float radius) {
  const float angle = headingDegrees * Deg2Rad;
  return {center.x + std::sin(angle) * radius, center.y, center.z + std::cos(angle) * radius};
}

// The sines and cosines of the headings 0, step, step + step, ... (accumulated in single
// precision) of a circle of `lineCount` segments. Every circle of that count has the same
// headings, so they are computed once: the points are bit for bit what computing them each
// time gives, at a fraction of the cost. A few counts are kept; others are computed anew.
const std::vector<Platform::Vector2>& UnitCircle(int lineCount) {
  constexpr std::size_t MaxKept = 8;
  static std::vector<std::pair<int, std::vector<Platform::Vector2>>> kept;
  for (const auto& [count, table] : kept) {
    if (count == lineCount) return table;
  }
  // Once eight counts are kept, each new count overwrites this one table, and adding a kept table
  // may move the others. A returned reference must therefore be used up before the next call.
  static std::vector<Platform::Vector2> scratch;
  std::vector<Platform::Vector2>* table = &scratch;
  if (kept.size() < MaxKept) {
    kept.emplace_back(lineCount, std::vector<Platform::Vector2>{});
    table = &kept.back().second;
  }
  table->clear();
  // Callers make sure lineCount is above 0. A count of 40 gives steps of 9 degrees and 41 entries,
  // the last at heading 360 to close the circle.
  const float step = 360.0f / static_cast<float>(lineCount);
  float heading = 0.0f;
  for (int k = 0; k <= lineCount; ++k) {
    const float angle = heading * Deg2Rad;
    table->push_back({std::sin(angle), std::cos(angle)});
    heading += step;
  }
  return *table;
}

}  // namespace

void DebugMesh::AddLine(Vector3 start, Vector3 end, Color color) { Mesh.push_back({start, end, color}); }

template <class PointAt>
void DebugMesh::AddPolyline(int count, bool dotLine, Color color, PointAt pointAt) {
  if (count < 2) return;
  Vector3 previous = pointAt(0);
  // Each point is computed once, even when its segment is skipped. Five dotted points draw
  // segments 1 and 3, joining points 1-2 and 3-4.
  for (int i = 0; i + 1 < count; ++i) {
    const Vector3 next = pointAt(i + 1);
    if (!dotLine || i % 2 == 1) AddLine(previous, next, color);
    previous = next;
  }
}

void DebugMesh::CreateCircleWireFrame(Vector3 center, Vector3 orientation, float radius, Color color, bool spin,
                                      bool seeThru, int lineCount, bool dotLine) {
  const Vector3 o = Normalized(orientation);
  // Without segments the outline is left out, but the marker and the spin fields are still set.
  if (lineCount > 0) {
    const std::vector<Platform::Vector2>& unit = UnitCircle(lineCount);
    AddPolyline(lineCount + 1, dotLine, color, [&](int k) {
      const Platform::Vector2 sc = unit[static_cast<std::size_t>(k)];
      return Vector3{center.x + sc.x * radius, center.y, center.z + sc.y * radius};
    });
  }
  SeeThru = seeThru;
  Spin = spin;
  Center = center;
  SpinRadius = radius;
  SpinPoint = center + o * radius;
  AddLine(SpinPoint, center, color);
}

void DebugMesh::CreateRectangleWireFrame(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 orientation, Color color) {
  AddLine(a, b, color);
  AddLine(b, c, color);
  AddLine(c, d, color);
  AddLine(d, a, color);
  const Vector3 middle = a + (c - a) * 0.5f;
  const Vector3 ab = a - b;
  const Vector3 ad = a - d;
  // Takes one root of the larger squared side: sides 3 and 4 give max(9, 16) = 16, so half is 2.
  // The orientation is used as given, so the marker has this length only for a unit vector.
  const float half = 0.5f * std::sqrt(std::max(Dot(ab, ab), Dot(ad, ad)));
  AddLine(middle + orientation * half, middle, color);
}

void DebugMesh::CreateCircleSectorWireFrame(Vector3 center, float innerRadius, float outerRadius, Vector3 orientation,
                                            float openAngleDeg, Color color, int lineCount) {
  const Vector3 o = Normalized(orientation);
  float heading = Platform::Host::AngleDegrees(Platform::Host::Forward, o);
  // The measured angle carries no side, so the sign of x supplies it: a direction along -x
  // measures 90 and becomes -90.
  if (o.x < 0.0f) heading = -heading;
  if (lineCount > 0) {
    // Heading 90, an opening of 60 and 4 segments give first = 60 and step = 15, so the points run
    // from 60 to 120.
    const float first = heading - openAngleDeg / 2.0f;
    const float step = openAngleDeg / static_cast<float>(lineCount);
    const int points = lineCount + 1;
    const auto headingAt = [&](int k) { return first + step * static_cast<float>(k); };
    AddPolyline(points, false, color, [&](int k) { return OnCircle(center, headingAt(k), outerRadius); });
    AddPolyline(points, false, color, [&](int k) { return OnCircle(center, headingAt(k), innerRadius); });
    // Uses the same headingAt calls as the arcs, so the radial edges meet the arc ends exactly.
    AddLine(OnCircle(center, headingAt(0), innerRadius), OnCircle(center, headingAt(0), outerRadius), color);
    AddLine(OnCircle(center, headingAt(lineCount), innerRadius), OnCircle(center, headingAt(lineCount), outerRadius),
            color);
  }
  AddLine(center + o * outerRadius, center, color);
}

void DebugMesh::CreateSphereWireFrame(Vector3 center, Vector3 look, float radius, Color color, int lineCount,
                                      bool dotLine) {
  Center = center;
  if (lineCount <= 0) return;
  const int n = lineCount + 1;
  const std::vector<Platform::Vector2>& unit = UnitCircle(lineCount);
  const Vector3 lookDirection = Normalized(look);
  const Quaternion turn = AngleAxis(360.0f / static_cast<float>(lineCount), lookDirection);
  // The third circle's spoke turns by the step after each of its points; points come in order.
  Vector3 spoke = Normalized(Cross(lookDirection, Platform::Host::Up));
  // Starts at the third circle's first index, so that point uses the spoke unturned. For 40
  // segments n is 41 and the circle covers k = 82 to 122; k = 83 turns the spoke once.
  int spokePoint = 2 * n;
  // As this is one polyline, a segment also joins the end of each circle to the start of the next.
  AddPolyline(3 * n, dotLine, color, [&](int k) {
    if (k < n) {
      const Platform::Vector2 sc = unit[static_cast<std::size_t>(k)];
      return Vector3{center.x + sc.x * radius, center.y, center.z + sc.y * radius};
    }
    if (k < 2 * n) {
      const Platform::Vector2 sc = unit[static_cast<std::size_t>(k - n)];
      return Vector3{center.x, center.y + sc.x * radius, center.z + sc.y * radius};
    }
    // The spoke only turns forward, so this depends on AddPolyline asking for points in rising
    // order.
    while (spokePoint < k) {
      spoke = turn * spoke;
      ++spokePoint;
    }
    return center + spoke * radius;
  });
}

void DebugMesh::CreateCubeWireFrame(Vector3 center, Vector3 size, Quaternion rotation, Color color) {
  const float hx = size.x * 0.5f, hy = size.y * 0.5f, hz = size.z * 0.5f;
  // Rotating before adding the centre turns the box about its own middle.
  const auto corner = [&](float x, float y, float z) { return center + rotation * Vector3{x, y, z}; };
  const Vector3 p[8] = {corner(hx, hy, -hz), corner(-hx, hy, -hz), corner(-hx, -hy, -hz), corner(hx, -hy, -hz),
                        corner(hx, hy, hz),  corner(-hx, hy, hz),  corner(-hx, -hy, hz),  corner(hx, -hy, hz)};
  // Corners 0 to 3 form the -hz face and 4 to 7 the +hz face in the same order, so corner i pairs
  // with i + 4 across the depth.
  constexpr int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                                {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
  for (const auto& edge : edges) AddLine(p[edge[0]], p[edge[1]], color);
}

void DebugMesh::Reset() noexcept {
  // Clearing keeps the vector's capacity, which lets a pooled mesh be refilled without allocating.
  Mesh.clear();
  m_lifeTime = LifeTimer = 0.0f;
  // A leftover RemoveAfterDrawing would end a timed shape after one draw, and a leftover Spin
  // would draw a hand on shapes without one.
  RemoveAfterDrawing = Spin = SeeThru = false;
  Center = SpinPoint = {};
  SpinRadius = 0.0f;
}

}  // namespace VORN::Engine::Presentation
