/*
 * Places mesh vertices in the scene and flattens them onto the ground plane: Footprint runs each
 * vertex through SceneTransform::Apply and keeps only its ground part.
 */
#include "Engine/Simulation/Movement/PropPlacement.h"

namespace VORN::Engine::Simulation::Movement {

namespace Pf = Platform::Pathfinding;

Pf::Vec3f SceneTransform::Apply(Pf::Vec3f local) const noexcept {
  // Scale goes first, along the object's own axes; applied after the rotation it would stretch
  // along the scene's axes.
  const Pf::Vec3f v{local.x * LocalScale.x, local.y * LocalScale.y, local.z * LocalScale.z};
  const auto [qx, qy, qz, qw] = Rotation;
  // v + 2w (q x v) + 2 q x (q x v), q the quaternion's vector part.
  const Pf::Vec3f t{2.0f * (qy * v.z - qz * v.y), 2.0f * (qz * v.x - qx * v.z), 2.0f * (qx * v.y - qy * v.x)};
  const Pf::Vec3f r{v.x + qw * t.x + (qy * t.z - qz * t.y), v.y + qw * t.y + (qz * t.x - qx * t.z),
                    v.z + qw * t.z + (qx * t.y - qy * t.x)};
  return {r.x + Position.x, r.y + Position.y, r.z + Position.z};
}

std::vector<Pf::Vec2f> NavmeshCut::Footprint() const {
  std::vector<Pf::Vec2f> points;
  points.reserve(Mesh.size());
  // One point per vertex, in mesh order, repeats included.
  for (const Pf::Vec3f& vertex : Mesh) points.push_back(Transform.Apply(vertex).Ground());
  return points;
}

}  // namespace VORN::Engine::Simulation::Movement
