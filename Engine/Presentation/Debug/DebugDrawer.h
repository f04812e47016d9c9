#pragma once
// DebugDrawer: world-space wire shapes for debugging, drawn as unlit lines after the camera.
//
// A static facility: any code may call the drawing operations; they do nothing unless a drawing
// component is alive (constructed and woken by the level host, not yet destroyed). Each call
// builds a DebugMesh and queues it, in call order. Every rendered frame the component's Update
// runs the queued meshes' timers down and drops the expired ones; its post-render pass draws
// every queued mesh with the line material "Unlit/CameraLine" (made once per renderer; nothing is
// drawn while the renderer lacks that shader), then drops the one-frame meshes.
//
// Main thread only. Queued meshes and their segment storage are recycled, so a steady stream
// of shapes allocates nothing once the queue has reached its size.

#include <concepts>
#include <optional>
#include <ranges>
#include <span>
#include <vector>

#include "Engine/Presentation/Debug/DebugMesh.h"
#include "math/FVector.h"
#include "platform/host/Camera.h"
#include "platform/host/Renderer.h"

namespace VORN::Engine::Data {
class Waypoints;
}

namespace VORN::Engine::Presentation {

class DebugDrawer {
 public:
  static inline Color DebugDrawColor = Platform::Host::Colors::Red;  // shapes drawn for a duration
  static constexpr int DebugDrawLineCount = 40;
  static constexpr float DebugDrawLifeTime = 1.0f;

  // ---- The drawing component ----
  DebugDrawer() = default;
  ~DebugDrawer();  // the facility switches off with it
  DebugDrawer(const DebugDrawer&) = delete;
  DebugDrawer& operator=(const DebugDrawer&) = delete;

  // The engine's wake call: this becomes the live component with an empty queue.
  void Awake();
  // The camera whose forward direction one-frame spheres face; may be null (then +z).
  void SetMainCamera(const Platform::Host::Camera* camera) noexcept { m_mainCamera = camera; }
  // Per rendered frame: timers run down by the frame's duration; meshes at 0 or less go. While
  // `drawAllAreaSearch` (the debug toggle) is on, spin markers sweep one turn over their life.
  void Update(float deltaTime, bool drawAllAreaSearch);
  // After the camera has rendered: draws every queued mesh, then drops the one-frame meshes.
  void OnPostRender(Platform::Host::ImmediateLines& lines);

  static bool IsAlive() noexcept { return m_instance != nullptr; }
  // The queue, in call order.
  static std::span<const DebugMesh> Meshes() noexcept { return m_meshes; }

  // ---- Shapes for a duration (seconds), in DebugDrawColor ----
  static void DrawCircleWireFrame(Vector3 center, Vector3 orientation, float radius, bool seeThru = false,
                                  bool spin = true, int lineCount = DebugDrawLineCount,
                                  float duration = DebugDrawLifeTime);
  static void DrawRectangleWireFrame(Vector3 center, Vector3 orientation, float width, float length,
                                     float duration = DebugDrawLifeTime);
  static void DrawRectangleWireFrame(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 orientation,
                                     float duration = DebugDrawLifeTime);
  static void DrawCircleSectorWireFrame(Vector3 center, float innerRadius, float outerRadius, Vector3 orientation,
                                        float openAngleDeg, int lineCount = DebugDrawLineCount,
                                        float duration = DebugDrawLifeTime);
  // A route at the lateral fraction `dispersal` between its edges (0 the left, 1 the right):
  // red segments between its nodes and a small yellow circle at each.
  static void DrawWaypoint(const Data::Waypoints& waypoint, float dispersal, float duration);
  // A unit's path (its path buffer, corners in travel order): red segments, yellow circles.
  template <std::ranges::input_range Path>
    requires std::convertible_to<std::ranges::range_reference_t<Path>, Common::FixedPointMath::FVector>
  static void DrawWaypoint(const Path& path, float duration);

  // ---- Shapes for one frame ----
  static void DrawCircleWireFrameOneFrame(Vector3 center, Vector3 orientation, float radius, Color color,
                                          bool seeThru = false, int lineCount = DebugDrawLineCount,
                                          bool dotLine = false);
  static void DrawSphereWireFrameOneFrame(Vector3 center, float radius, Color color, int lineCount = DebugDrawLineCount,
                                          bool dotLine = false);
  static void DrawCubeWireFrameOneFrame(Vector3 center, Vector3 size, Quaternion rotation, Color color);
  // Segments between consecutive points, and from the last back to the first when `closed`.
  static void DrawPolylineOneFrame(std::span<const Vector3> points, bool closed, Color color);

  // Queues a mesh built elsewhere, with `lifeTime` as its life.
  static void AddMesh(DebugMesh mesh, float lifeTime);

 private:
  // A recycled mesh at the end of the queue, life `lifeTime`.
  static DebugMesh& QueueMesh(float lifeTime);
  static void DrawPath(std::span<const Vector3> points, float duration);
  // Moves the meshes `drop` selects to the pool, keeping the others in order.
  template <class Drop>
  static void RemoveMeshes(Drop drop);
  static std::vector<Vector3>& PathScratch();

  static inline DebugDrawer* m_instance = nullptr;
  static inline std::vector<DebugMesh> m_meshes;
  static inline std::vector<DebugMesh> m_pool;
  static inline std::optional<Platform::Host::LineMaterial> m_unlitMaterial;
  const Platform::Host::Camera* m_mainCamera = nullptr;
};

template <std::ranges::input_range Path>
  requires std::convertible_to<std::ranges::range_reference_t<Path>, Common::FixedPointMath::FVector>
void DebugDrawer::DrawWaypoint(const Path& path, float duration) {
  if (!IsAlive()) return;
  std::vector<Vector3>& points = PathScratch();
  points.clear();
  for (auto&& corner : path) {
    const Common::FixedPointMath::FVector p = corner;
    points.push_back({p.x.AsFloat(), p.y.AsFloat(), p.z.AsFloat()});
  }
  DrawPath(points, duration);
}

}  // namespace VORN::Engine::Presentation
