#pragma once
// SceneCollider: a box or a sphere on a scene object, for picking objects of the shell's scenes
// with a ray (taps on 3D buttons); there is no physics. Shapes are given in the object's local
// space and follow its world placement (position, rotation, lossy scale).
//
// Raycast finds the nearest collider a ray enters, among colliders whose object is active in
// the hierarchy and that are enabled. A ray that starts inside a collider does not hit that
// collider (the host engine's rule). Equal distances go to the collider added first. Main
// thread only.

#include <limits>
#include <optional>

#include "platform/host/HostMath.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::Platform {

class SceneCollider final : public SceneComponent {
 public:
  enum class Shape { Box, Sphere };

  SceneCollider() = default;
  // A box of `size` about `center`.
  SceneCollider(Vector3 center, Vector3 size) : Center(center), Size(size) {}
  // A sphere of `radius` about `center`.
  SceneCollider(Vector3 center, float radius) : ColliderShape(Shape::Sphere), Center(center), Radius(radius) {}

  Shape ColliderShape = Shape::Box;
  Vector3 Center{};
  Vector3 Size{1.0f, 1.0f, 1.0f};  // box: full extents along the local axes
  float Radius = 0.5f;              // sphere: scaled by the largest axis of the lossy scale
  bool Enabled = true;

  // The distance along `ray` (unit direction) at which it enters this collider, or none.
  std::optional<float> Intersect(const Host::Ray& ray) const;
};

struct RaycastHit {
  SceneCollider* Collider = nullptr;
  SceneObjectId Object;  // the collider's object (its transform)
  float Distance = 0.0f;
  Vector3 Point{};
};

// The nearest hit within `maxDistance`, or none.
std::optional<RaycastHit> Raycast(const SceneWorld& world, const Host::Ray& ray,
                                  float maxDistance = std::numeric_limits<float>::infinity());

}  // namespace VORN::Platform
