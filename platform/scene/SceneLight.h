#pragma once
// SceneLight: a light on a scene object of the shell's scenes, which the scripts find (the home
// page's sun) to read or change. Its direction is the object's forward axis; nothing here draws.

#include "platform/host/HostMath.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::Platform {

class SceneLight final : public SceneComponent {
 public:
  enum class Kind { Directional, Point, Spot };

  SceneLight() = default;
  SceneLight(Kind kind, Host::Color color, float intensity) : LightKind(kind), LightColor(color), Intensity(intensity) {}

  Kind LightKind = Kind::Directional;
  Host::Color LightColor{1.0f, 1.0f, 1.0f, 1.0f};
  float Intensity = 1.0f;
  bool Enabled = true;

  // The first light (in the order added) that is enabled and whose object is active in the
  // hierarchy, or null.
  static SceneLight* FindActive(const SceneWorld& world) {
    SceneLight* first = nullptr;
    world.ForEachComponent<SceneLight>([&first, &world](SceneLight& light) {
      if (first == nullptr && light.Enabled && !light.IsDestroyed() && world.IsActiveInHierarchy(light.Object())) first = &light;
    });
    return first;
  }
};

}  // namespace VORN::Platform
