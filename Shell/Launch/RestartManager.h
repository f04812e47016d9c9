#pragma once
// RestartManager: the soft restart. It takes the app back to the launch scene behind a cloud
// transition without ending the process: clouds in, the "Loading" scene, the app-level UI root,
// the kernel (with its services) and the language data removed, the "Launch" scene (whose launch
// flow starts again), clouds out. It lives on a scene object "RestartManager", marked to survive
// scene loads, that exists only while a restart runs; a Restart while one runs does nothing.
//
// The cloud canvas comes from CloudCanvasLoader; when it cannot be loaded the restart goes on
// without the transition and still ends in "Launch" with its object removed. The clouds move by
// the frame clock (Device::DeltaTime). Main thread only.

#include <cstdint>
#include <functional>
#include <random>
#include <string_view>
#include <vector>

#include "platform/routines/Routine.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

class RestartManager final : public Platform::SceneComponent {
 public:
  static constexpr std::string_view ObjectName = "RestartManager";
  static constexpr std::string_view LoadingScene = "Loading";
  static constexpr std::string_view LaunchScene = "Launch";
  static constexpr std::string_view CloudContainerName = "LoadingCloud";
  static constexpr float CloudOffset = 2000.0f;
  static constexpr float PortraitScale = 2.5f;

  // Instantiates the loading-cloud canvas under `parent` and returns its top object (carrying a
  // UiCanvas, with a child "LoadingCloud" whose children are the clouds, each with a UiImage),
  // or none when the canvas cannot be loaded.
  using CloudCanvasLoader = std::function<Platform::SceneObjectId(Platform::SceneWorld&, Platform::SceneObjectId parent)>;
  static CloudCanvasLoader& CloudCanvas();

  // Starts a soft restart unless one is under way.
  static void Restart(Platform::SceneWorld& world);
  // Runs the restart routine on this component.
  void StartRestart();

  Platform::Routine ShowClouds(Platform::SceneObjectId container);
  Platform::Routine HideClouds(Platform::SceneObjectId container);

 private:
  enum class Ease { Linear, SineIn, SineOut };
  enum class Property { LocalX, Alpha };
  struct Tween {
    Platform::SceneObjectId target;
    Property property = Property::LocalX;
    float from = 0.0f;
    float to = 0.0f;
    float delay = 0.0f;
    float duration = 0.0f;
    Ease ease = Ease::Linear;
    float elapsed = 0.0f;
    bool done = false;
  };

  Platform::Routine Run();
  // Advances every tween by the last frame's duration, once per frame, while the component lives.
  Platform::Routine AnimateTweens();
  // Index of the added tween in m_tweens.
  std::size_t AddTween(Tween tween);
  void Apply(const Tween& tween, float progress);
  Platform::Routine WaitForTween(std::size_t index);
  float Random(float low, float high);

  std::vector<Tween> m_tweens;
  std::mt19937 m_random{0x5eedu};
};

}  // namespace VORN::BrackMoor
