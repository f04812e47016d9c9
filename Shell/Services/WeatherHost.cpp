/*
 * Builds a weather scene and its manager over one shared frame time and steps them once a frame.
 * Awake starts the manager and then the routine that refreshes the time before it pumps the
 * manager's routines, so these work with the current frame's values.
 */
#include "Shell/Services/WeatherHost.h"

#include "Animation/Weather/RecordingWeatherScene.h"
#include "Shell/Services/ComponentLoad.h"
#include "platform/device/Device.h"

namespace VORN::BrackMoor {

WeatherHost::SceneFactory& WeatherHost::Factory() {
  static SceneFactory factory;
  return factory;
}

WeatherHost::WeatherHost() {
  if (Factory()) m_scene = Factory()(m_time);
  // Also covers a factory that returns null, because the manager needs a scene to be built on.
  if (!m_scene) m_scene = std::make_unique<ZQ_WeatherSystem::RecordingWeatherScene>(m_time);
  m_manager = std::make_unique<ZQ_WeatherSystem::WeatherManager>(*m_scene, m_time);
}

// The manager goes first: its effects belong to the scene.
WeatherHost::~WeatherHost() { m_manager.reset(); }

void WeatherHost::Awake() {
  m_manager->Start();
  StartRoutine(FrameStep());
}

Platform::Routine WeatherHost::FrameStep() {
  for (;;) {
    co_await Platform::NextFrame{};
    const float delta = Platform::Device::DeltaTime();
    m_time.FrameCount = Platform::Device::FrameCount();
    m_time.RealtimeSinceStartup = Platform::Device::RealtimeSinceStartup();
    m_time.UnscaledDeltaTime = delta;
    // With a TimeScale of 0.5, a frame of 0.02 s adds 0.01 to TimeSeconds while UnscaledDeltaTime
    // stays 0.02.
    m_time.DeltaTime = delta * m_time.TimeScale;
    m_time.TimeSeconds += m_time.DeltaTime;
    m_manager->PumpRoutines();
  }
}

Platform::Routine WeatherHost::Load(std::int32_t timeOfDay, std::int32_t weather, bool hasRain, bool hasSnow, bool hasCloud) {
  return StartComponentLoad(*this, m_manager->LoadDataAndInit(timeOfDay, weather, hasRain, hasSnow, hasCloud, false), "LoadWeather");
}

}  // namespace VORN::BrackMoor
