#include "platform/scene/SceneCollider.h"

#include <algorithm>
#include <cmath>

namespace VORN::Platform {

namespace {

constexpr float Epsilon = 1e-12f;

// The entry parameter of the line o + d t into the box [lo, hi], t >= 0, or none; a line
// starting inside gives none.
std::optional<float> EnterBox(Vector3 o, Vector3 d, Vector3 lo, Vector3 hi) {
  float enter = -std::numeric_limits<float>::infinity();
  float leave = std::numeric_limits<float>::infinity();
  const float origin[3] = {o.x, o.y, o.z};
  const float direction[3] = {d.x, d.y, d.z};
  const float low[3] = {lo.x, lo.y, lo.z};
  const float high[3] = {hi.x, hi.y, hi.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (std::fabs(direction[axis]) < Epsilon) {
      if (origin[axis] < low[axis] || origin[axis] > high[axis]) return std::nullopt;
      continue;
    }
    float t0 = (low[axis] - origin[axis]) / direction[axis];
    float t1 = (high[axis] - origin[axis]) / direction[axis];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return std::nullopt;
  }
  if (enter < 0.0f) return std::nullopt;  // behind, or starting inside
  return enter;
}

}  // namespace

std::optional<float> SceneCollider::Intersect(const Host::Ray& ray) const {
  const SceneGraph& graph = World().Graph();
  const SceneObjectId object = Object();
  const Vector3 scale = graph.LossyScale(object);
  if (ColliderShape == Shape::Sphere) {
    const Vector3 center = MultiplyPoint(graph.LocalToWorld(object), Center);
    const float radius = Radius * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    const Vector3 toOrigin = ray.Origin - center;
    const float b = Dot(toOrigin, ray.Direction);
    const float c = Dot(toOrigin, toOrigin) - radius * radius;
    if (c <= 0.0f) return std::nullopt;  // starting inside
    const float discriminant = b * b - c;
    if (discriminant < 0.0f || b > 0.0f) return std::nullopt;
    return -b - std::sqrt(discriminant);
  }
  // The ray in the object's local space, where the box is axis-aligned. The parameter along the
  // line is the same in both spaces, so it is the world distance for a unit direction.
  if (std::fabs(scale.x) < Epsilon || std::fabs(scale.y) < Epsilon || std::fabs(scale.z) < Epsilon) return std::nullopt;
  const Quaternion inverse = Host::Inverse(graph.WorldRotation(object));
  const Vector3 o = inverse * (ray.Origin - graph.WorldPosition(object));
  const Vector3 d = inverse * ray.Direction;
  const Vector3 localOrigin{o.x / scale.x, o.y / scale.y, o.z / scale.z};
  const Vector3 localDirection{d.x / scale.x, d.y / scale.y, d.z / scale.z};
  const Vector3 half = Size * 0.5f;
  const Vector3 extent{std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)};
  return EnterBox(localOrigin, localDirection, Center - extent, Center + extent);
}

std::optional<RaycastHit> Raycast(const SceneWorld& world, const Host::Ray& ray, float maxDistance) {
  std::optional<RaycastHit> nearest;
  world.ForEachComponent<SceneCollider>([&](SceneCollider& collider) {
    if (!collider.Enabled || !world.IsActiveInHierarchy(collider.Object())) return;
    const std::optional<float> distance = collider.Intersect(ray);
    if (!distance || *distance > maxDistance) return;
    if (nearest && nearest->Distance <= *distance) return;
    nearest = RaycastHit{&collider, collider.Object(), *distance, ray.GetPoint(*distance)};
  });
  return nearest;
}

}  // namespace VORN::Platform
