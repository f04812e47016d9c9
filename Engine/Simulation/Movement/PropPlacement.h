#pragma once
// The level's placed props as the path-finding system reads them, and the navmesh cuts it makes
// from them. The terrain's prop controller maps a prop tag to the placed instance and the prop's
// template; the terrain fills it when it places a level's props, and a level without props has
// no controller. The scene values are single-precision floats, as the scene keeps them.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/pathfinding/Geometry.h"

namespace VORN::Engine::Simulation::Movement {

// Where a scene object stands: position, rotation (unit quaternion x, y, z, w) and local scale.
struct SceneTransform {
  Platform::Pathfinding::Vec3f Position;
  std::array<float, 4> Rotation{0.0f, 0.0f, 0.0f, 1.0f};
  Platform::Pathfinding::Vec3f LocalScale{1.0f, 1.0f, 1.0f};

  // A point of the object's own space in the scene: scaled, rotated, then moved.
  Platform::Pathfinding::Vec3f Apply(Platform::Pathfinding::Vec3f local) const noexcept;
};

// A placed prop: where it stands and whether it shows.
struct PropInstance {
  SceneTransform Transform;
  bool Active = true;
};

// A prop's template: the vertices (in its own space) of the first mesh found in it or its
// children; empty when it has none.
struct PropTemplate {
  std::vector<Platform::Pathfinding::Vec3f> MeshVertices;
};

class PropPlacementControl {
 public:
  // Prop tag -> (placed instance, template).
  std::map<std::string, std::pair<std::shared_ptr<PropInstance>, std::shared_ptr<const PropTemplate>>> m_propTagInstanceDic;
};

// A navmesh cut shaped like a prop's mesh: on or off, where it stands and the mesh it cuts.
struct NavmeshCut {
  bool Active = true;
  SceneTransform Transform;
  std::vector<Platform::Pathfinding::Vec3f> Mesh;

  // The ground-plane (x, z) points of the mesh as the transform places it.
  std::vector<Platform::Pathfinding::Vec2f> Footprint() const;
};

}  // namespace VORN::Engine::Simulation::Movement
