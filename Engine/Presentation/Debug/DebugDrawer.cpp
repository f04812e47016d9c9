/*
 * Keeps one static queue of wire shapes, ages it in Update and draws it in OnPostRender. The
 * drawing calls take a mesh from QueueMesh and fill it in place; RemoveMeshes moves finished
 * meshes to a pool, from which QueueMesh takes them back. Queue, pool and line material are static
 * and outlast a component, while the camera pointer belongs to the component. Shapes are accepted
 * only after Awake has made a component live.
 */
#include "Engine/Presentation/Debug/DebugDrawer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Engine/Data/Catalogs/WaypointsData.h"
#include "math/FVector2.h"

namespace VORN::Engine::Presentation {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector2;
using Platform::Host::Colors::Yellow;

namespace {

constexpr float RouteCircleRadius = 0.1f;
constexpr float TwoPi = 6.2831855f;

Vector3 Lift(const FVector2& point) { return {point.x.AsFloat(), 0.0f, point.y.AsFloat()}; }

}  // namespace

DebugDrawer::~DebugDrawer() {
  // If another component has woken since, it holds m_instance, and destroying this older one must
  // not switch it off.
  if (m_instance == this) m_instance = nullptr;
}

void DebugDrawer::Awake() {
  m_instance = this;
  // The static queue may still hold shapes queued under an earlier component; they go to the pool
  // rather than being freed.
  RemoveMeshes([](const DebugMesh&) { return true; });
}

template <class Drop>
void DebugDrawer::RemoveMeshes(Drop drop) {
  // A stable partition by swaps: the kept meshes move forward in order and the dropped ones
  // gather at the end with their segment storage intact, to be reused.
  std::size_t kept = 0;
  // With meshes A B C D and B dropped, C swaps into slot 1 and D into slot 2, leaving A C D B with
  // kept = 3; the loop below then pools B.
  for (std::size_t i = 0; i < m_meshes.size(); ++i) {
    if (drop(m_meshes[i])) continue;
    if (i != kept) std::swap(m_meshes[kept], m_meshes[i]);
    ++kept;
  }
  while (m_meshes.size() > kept) {
    m_pool.push_back(std::move(m_meshes.back()));
    m_meshes.pop_back();
  }
}

DebugMesh& DebugDrawer::QueueMesh(float lifeTime) {
  if (m_pool.empty()) {
    m_meshes.emplace_back();
  } else {
    m_meshes.push_back(std::move(m_pool.back()));
    m_pool.pop_back();
    // A pooled mesh still carries its old segments and flags, and the builders append. Reset also
    // zeroes the life, so SetLifeTime has to follow it.
    m_meshes.back().Reset();
  }
  // The reference lasts only until the queue changes, so callers finish filling this mesh before
  // queueing another.
  DebugMesh& mesh = m_meshes.back();
  mesh.SetLifeTime(lifeTime);
  return mesh;
}

std::vector<Vector3>& DebugDrawer::PathScratch() {
  static std::vector<Vector3> points;
  return points;
}

void DebugDrawer::AddMesh(DebugMesh mesh, float lifeTime) {
  if (!IsAlive()) return;
  mesh.SetLifeTime(lifeTime);
  m_meshes.push_back(std::move(mesh));
}

void DebugDrawer::Update(float deltaTime, bool drawAllAreaSearch) {
  // The queue is shared, so a second component updating it too would run the timers down twice per
  // frame.
  if (m_instance != this) return;
  for (DebugMesh& mesh : m_meshes) {
    mesh.LifeTimer -= deltaTime;
    if (mesh.Spin && drawAllAreaSearch) {
      // A clock hand showing the life left. A mesh queued with no life keeps its hand at 0.
      const float turn = mesh.LifeTime() != 0.0f ? mesh.LifeTimer / mesh.LifeTime() : 0.0f;
      // The hand starts along +x and its angle falls to 0 as life runs out: with 0.25 of a 1
      // second life left it is a quarter turn, pointing along +z. Only x and z are rewritten, so
      // SpinPoint keeps its height.
      const float angle = turn * TwoPi;
      mesh.SpinPoint.x = mesh.Center.x + mesh.SpinRadius * std::cos(angle);
      mesh.SpinPoint.z = mesh.Center.z + mesh.SpinRadius * std::sin(angle);
    }
  }
  // A mesh queued with a life of 0 goes at the next Update, and is seen only if a draw comes
  // first.
  RemoveMeshes([](const DebugMesh& mesh) { return mesh.LifeTimer <= 0.0f; });
}

void DebugDrawer::OnPostRender(Platform::Host::ImmediateLines& lines) {
  if (m_instance != this) return;
  // Made once per renderer: a new window or context (a new level host's) needs its own.
  if (!m_unlitMaterial || !lines.Accepts(*m_unlitMaterial)) {
    m_unlitMaterial = lines.CreateMaterial(Platform::Host::CameraLineShader);
  }
  if (m_unlitMaterial) {
    for (const DebugMesh& mesh : m_meshes) {
      lines.Begin(*m_unlitMaterial);
      for (const DebugMesh::Line& line : mesh.Mesh) lines.Segment(line.Start, line.End, line.Color);
      if (mesh.Spin) lines.Segment(mesh.Center, mesh.SpinPoint, Yellow);
      lines.End();
    }
  }
  // Runs even when there is no material, so one-frame shapes do not pile up while nothing can be
  // drawn.
  RemoveMeshes([](const DebugMesh& mesh) { return mesh.RemoveAfterDrawing; });
}

void DebugDrawer::DrawCircleWireFrame(Vector3 center, Vector3 orientation, float radius, bool seeThru, bool spin,
                                      int lineCount, float duration) {
  if (!IsAlive()) return;
  QueueMesh(duration).CreateCircleWireFrame(center, orientation, radius, DebugDrawColor, spin, seeThru, lineCount);
}

void DebugDrawer::DrawRectangleWireFrame(Vector3 center, Vector3 orientation, float width, float length,
                                         float duration) {
  if (!IsAlive()) return;
  // Length runs along the orientation and width across it: width 2 and length 4 put the corners 2
  // ahead or behind and 1 to either side. The orientation should be horizontal, since r has unit
  // length only when o is perpendicular to Up.
  const Vector3 o = Normalized(orientation);
  const Vector3 r = Cross(Platform::Host::Up, o);
  const Vector3 along = o * (length / 2.0f);
  const Vector3 across = r * (width / 2.0f);
  DrawRectangleWireFrame(center + along - across, center + along + across, center - along + across,
                         center - along - across, o, duration);
}

void DebugDrawer::DrawRectangleWireFrame(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 orientation,
                                         float duration) {
  if (!IsAlive()) return;
  QueueMesh(duration).CreateRectangleWireFrame(a, b, c, d, orientation, DebugDrawColor);
}

void DebugDrawer::DrawCircleSectorWireFrame(Vector3 center, float innerRadius, float outerRadius, Vector3 orientation,
                                            float openAngleDeg, int lineCount, float duration) {
  if (!IsAlive()) return;
  QueueMesh(duration).CreateCircleSectorWireFrame(center, innerRadius, outerRadius, orientation, openAngleDeg,
                                                  DebugDrawColor, lineCount);
}

void DebugDrawer::DrawWaypoint(const Data::Waypoints& waypoint, float dispersal, float duration) {
  if (!IsAlive() || !waypoint.RouteLeftEdge || !waypoint.RouteRightEdge) return;
  const std::vector<FVector2>& left = *waypoint.RouteLeftEdge;
  const std::vector<FVector2>& right = *waypoint.RouteRightEdge;
  // Edges of 5 and 4 points give 4 nodes, so each index is valid in both. The check for 0 also
  // keeps n - 1 below from wrapping around.
  const std::size_t n = std::min(left.size(), right.size());
  if (n == 0) return;
  const FP f = FP::FromFloat(dispersal);
  const auto point = [&](std::size_t i) { return Lift(FVector2::Lerp(left[i], right[i], f)); };
  // A route too short to have walking directions gets circles without a heading marker.
  const auto orientation = [&](std::size_t i) {
    return i < waypoint.Orientations.size() ? Lift(waypoint.Orientations[i]) : Vector3{};
  };
  DebugMesh& mesh = QueueMesh(duration);
  // The whole route is one mesh, and each circle overwrites the spin fields, so the moving hand
  // ends up at the last node. A single node skips the loop and gets just its circle.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    mesh.AddLine(point(i), point(i + 1), Platform::Host::Colors::Red);
    mesh.CreateCircleWireFrame(point(i), orientation(i), RouteCircleRadius, Yellow, true, false, DebugDrawLineCount);
  }
  mesh.CreateCircleWireFrame(point(n - 1), orientation(n - 1), RouteCircleRadius, Yellow, true, false,
                             DebugDrawLineCount);
}

void DebugDrawer::DrawPath(std::span<const Vector3> points, float duration) {
  // Keeps points.back() valid below. Whether a component is alive has already been checked by the
  // calling template.
  if (points.empty()) return;
  DebugMesh& mesh = QueueMesh(duration);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    mesh.AddLine(points[i], points[i + 1], Platform::Host::Colors::Red);
    mesh.CreateCircleWireFrame(points[i], points[i + 1] - points[i], RouteCircleRadius, Yellow, true, false,
                               DebugDrawLineCount);
  }
  // The last corner has no next one to point at, so its marker stands upright.
  mesh.CreateCircleWireFrame(points.back(), Platform::Host::Up, RouteCircleRadius, Yellow, true, false,
                             DebugDrawLineCount);
}

void DebugDrawer::DrawCircleWireFrameOneFrame(Vector3 center, Vector3 orientation, float radius, Color color,
                                              bool seeThru, int lineCount, bool dotLine) {
  if (!IsAlive()) return;
  // The one second is only an upper limit: the flag set below drops the mesh after its first draw,
  // and the timer removes it if no draw happens.
  DebugMesh& mesh = QueueMesh(1.0f);
  mesh.CreateCircleWireFrame(center, orientation, radius, color, true, seeThru, lineCount, dotLine);
  mesh.RemoveAfterDrawing = true;
}

void DebugDrawer::DrawPolylineOneFrame(std::span<const Vector3> points, bool closed, Color color) {
  if (!IsAlive() || points.size() < 2) return;
  DebugMesh& mesh = QueueMesh(1.0f);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) mesh.AddLine(points[i], points[i + 1], color);
  // With two points the closing segment would only retrace the first.
  if (closed && points.size() > 2) mesh.AddLine(points.back(), points.front(), color);
  mesh.RemoveAfterDrawing = true;
}

void DebugDrawer::DrawSphereWireFrameOneFrame(Vector3 center, float radius, Color color, int lineCount, bool dotLine) {
  if (!IsAlive()) return;
  // Reads m_instance, so it has to stay after the IsAlive check.
  const Vector3 look = m_instance->m_mainCamera ? m_instance->m_mainCamera->Forward() : Platform::Host::Forward;
  DebugMesh& mesh = QueueMesh(1.0f);
  mesh.CreateSphereWireFrame(center, look, radius, color, lineCount, dotLine);
  mesh.RemoveAfterDrawing = true;
}

void DebugDrawer::DrawCubeWireFrameOneFrame(Vector3 center, Vector3 size, Quaternion rotation, Color color) {
  if (!IsAlive()) return;
  DebugMesh& mesh = QueueMesh(1.0f);
  mesh.CreateCubeWireFrame(center, size, rotation, color);
  mesh.RemoveAfterDrawing = true;
}

}  // namespace VORN::Engine::Presentation
