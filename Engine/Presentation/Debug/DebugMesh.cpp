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

}  // namespace

void DebugMesh::AddLine(Vector3 start, Vector3 end, Color color) { Mesh.push_back({start, end, color}); }

template <class PointAt>
void DebugMesh::AddPolyline(int count, bool dotLine, Color color, PointAt pointAt) {
  if (count < 2) return;
  Vector3 previous = pointAt(0);
  for (int i = 0; i + 1 < count; ++i) {
    const Vector3 next = pointAt(i + 1);
    if (!dotLine || i % 2 == 1) AddLine(previous, next, color);
    previous = next;
  }
}

void DebugMesh::CreateCircleWireFrame(Vector3 center, Vector3 orientation, float radius, Color color, bool spin,
                                      bool seeThru, int lineCount, bool dotLine) {
  const Vector3 o = Normalized(orientation);
  if (lineCount > 0) {
    // Headings accumulate in single precision, as the points are made one after another.
    const float step = 360.0f / static_cast<float>(lineCount);
    float heading = 0.0f;
    int made = 0;
    AddPolyline(lineCount + 1, dotLine, color, [&](int k) {
      while (made < k) {
        heading += step;
        ++made;
      }
      return OnCircle(center, heading, radius);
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
  const float half = 0.5f * std::sqrt(std::max(Dot(ab, ab), Dot(ad, ad)));
  AddLine(middle + orientation * half, middle, color);
}

void DebugMesh::CreateCircleSectorWireFrame(Vector3 center, float innerRadius, float outerRadius, Vector3 orientation,
                                            float openAngleDeg, Color color, int lineCount) {
  const Vector3 o = Normalized(orientation);
  float heading = Platform::Host::AngleDegrees(Platform::Host::Forward, o);
  if (o.x < 0.0f) heading = -heading;
  if (lineCount > 0) {
    const float first = heading - openAngleDeg / 2.0f;
    const float step = openAngleDeg / static_cast<float>(lineCount);
    const int points = lineCount + 1;
    const auto headingAt = [&](int k) { return first + step * static_cast<float>(k); };
    AddPolyline(points, false, color, [&](int k) { return OnCircle(center, headingAt(k), outerRadius); });
    AddPolyline(points, false, color, [&](int k) { return OnCircle(center, headingAt(k), innerRadius); });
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
  const float step = 360.0f / static_cast<float>(lineCount);
  const Vector3 lookDirection = Normalized(look);
  const Quaternion turn = AngleAxis(step, lookDirection);
  Vector3 spoke = Normalized(Cross(lookDirection, Platform::Host::Up));
  // Points are asked for in order: the headings and the third circle's spoke advance with them.
  float heading = 0.0f;
  int made = 0;
  AddPolyline(3 * n, dotLine, color, [&](int k) {
    while (made < k) {
      ++made;
      if (made % n == 0) {
        heading = 0.0f;  // a new circle starts at heading 0
      } else if (made / n < 2) {
        heading += step;
      } else {
        spoke = turn * spoke;
      }
    }
    const float angle = heading * Deg2Rad;
    switch (k / n) {
      case 0:
        return OnCircle(center, heading, radius);
      case 1:
        return Vector3{center.x, center.y + std::sin(angle) * radius, center.z + std::cos(angle) * radius};
      default:
        return center + spoke * radius;
    }
  });
}

void DebugMesh::CreateCubeWireFrame(Vector3 center, Vector3 size, Quaternion rotation, Color color) {
  const float hx = size.x * 0.5f, hy = size.y * 0.5f, hz = size.z * 0.5f;
  const auto corner = [&](float x, float y, float z) { return center + rotation * Vector3{x, y, z}; };
  const Vector3 p[8] = {corner(hx, hy, -hz), corner(-hx, hy, -hz), corner(-hx, -hy, -hz), corner(hx, -hy, -hz),
                        corner(hx, hy, hz),  corner(-hx, hy, hz),  corner(-hx, -hy, hz),  corner(hx, -hy, hz)};
  constexpr int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                                {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
  for (const auto& edge : edges) AddLine(p[edge[0]], p[edge[1]], color);
}

void DebugMesh::Reset() noexcept {
  Mesh.clear();
  m_lifeTime = LifeTimer = 0.0f;
  RemoveAfterDrawing = Spin = SeeThru = false;
  Center = SpinPoint = {};
  SpinRadius = 0.0f;
}

}  // namespace VORN::Engine::Presentation
