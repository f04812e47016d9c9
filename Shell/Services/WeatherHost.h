#pragma once
// WeatherHost: the scene component of the shell's scenes that owns a weather manager
// (Animation/Weather/WeatherManager.h) and the weather scene it drives. A host that draws the
// shell's scenes gives its own weather scene through SceneFactory; without one the manager drives
// a scene without a renderer, which keeps the colours, camera and effects it is given. The
// manager's fades follow the device's frame time; its routines, and any load, run on the
// component, so they end with it. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "Animation/Weather/WeatherManager.h"
#include "Animation/Weather/WeatherScene.h"
#include "platform/host/FrameLoop.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

class WeatherHost final : public Platform::SceneComponent {
 public:
  static constexpr const char* ObjectName = "Weather";
  // Makes the weather scene for a new host over the frame time the host keeps (which outlives
  // the scene); unset or giving none: the scene without a renderer.
  using SceneFactory = std::function<std::unique_ptr<ZQ_WeatherSystem::IWeatherScene>(const Platform::Host::FrameTime&)>;
  static SceneFactory& Factory();

  WeatherHost();
  ~WeatherHost() override;

  ZQ_WeatherSystem::WeatherManager& Manager() noexcept { return *m_manager; }
  ZQ_WeatherSystem::IWeatherScene& Scene() noexcept { return *m_scene; }

  // Starts the manager's loading (no star effect) on this component and returns a routine that
  // ends when it has (a failure is logged) or the component is gone.
  Platform::Routine Load(std::int32_t timeOfDay, std::int32_t weather, bool hasRain, bool hasSnow, bool hasCloud);

 protected:
  void Awake() override;

 private:
  Platform::Routine FrameStep();

  Platform::Host::FrameTime m_time;
  std::unique_ptr<ZQ_WeatherSystem::IWeatherScene> m_scene;
  std::unique_ptr<ZQ_WeatherSystem::WeatherManager> m_manager;
};

}  // namespace VORN::BrackMoor
