#pragma once
// DebugMesh: one queued debug shape, a list of coloured line segments in world coordinates
// (single precision), with its life and its optional spin marker.
//
// Angles are degrees. A point at heading h on a circle of radius r around c is
// (c.x + sin(h) r, c.y, c.z + cos(h) r): circles lie in the horizontal plane through their
// centre, heading 0 along +z and 90 along +x. In a polyline of n points segment i joins points
// i and i + 1; a dotted polyline keeps only the odd segments, which gives dashes.

#include <vector>

#include "platform/host/HostMath.h"

namespace VORN::Engine::Presentation {

using Platform::Quaternion;
using Platform::Vector3;
using Platform::Host::Color;

class DebugMesh {
 public:
  struct Line {
    Vector3 Start;
    Vector3 End;
    Platform::Host::Color Color;
  };

  // The life the mesh was queued with, seconds; setting it also sets LifeTimer.
  float LifeTime() const noexcept { return m_lifeTime; }
  void SetLifeTime(float seconds) noexcept { m_lifeTime = LifeTimer = seconds; }

  float LifeTimer = 0.0f;          // seconds left
  bool RemoveAfterDrawing = false;  // dropped after its next draw
  bool Spin = false;                // draw the spin marker, yellow from Center to SpinPoint
  bool SeeThru = false;             // recorded; the draw pass does not use it
  Vector3 Center;
  float SpinRadius = 0.0f;
  Vector3 SpinPoint;
  std::vector<Line> Mesh;  // in the order added

  // ---- Builders (each appends segments) ----
  void AddLine(Vector3 start, Vector3 end, Color color);
  // A horizontal circle of `lineCount` segments, then the orientation marker from
  // center + normalised orientation x radius back to the centre; sets SeeThru, Spin, Center,
  // SpinRadius and SpinPoint.
  void CreateCircleWireFrame(Vector3 center, Vector3 orientation, float radius, Color color, bool spin, bool seeThru,
                             int lineCount, bool dotLine = false);
  // Sides a-b, b-c, c-d, d-a, then a marker along `orientation` from the middle of the
  // diagonal, half the longer side long.
  void CreateRectangleWireFrame(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 orientation, Color color);
  // A ring sector centred on the heading of `orientation`, `openAngleDeg` wide: the outer and
  // inner arcs, the two radial edges and the marker along the orientation.
  void CreateCircleSectorWireFrame(Vector3 center, float innerRadius, float outerRadius, Vector3 orientation,
                                   float openAngleDeg, Color color, int lineCount);
  // Three circles as one polyline: horizontal, vertical in the plane x = center.x, and facing
  // `look`.
  void CreateSphereWireFrame(Vector3 center, Vector3 look, float radius, Color color, int lineCount, bool dotLine = false);
  // The twelve edges of a box of `size` turned by `rotation`.
  void CreateCubeWireFrame(Vector3 center, Vector3 size, Quaternion rotation, Color color);

  // Back to a new mesh, keeping the segment storage.
  void Reset() noexcept;

 private:
  // Segments between consecutive points of a polyline (the odd ones only when dotted).
  template <class PointAt>
  void AddPolyline(int count, bool dotLine, Color color, PointAt pointAt);

  float m_lifeTime = 0.0f;
};

}  // namespace VORN::Engine::Presentation
