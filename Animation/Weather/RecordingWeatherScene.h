#pragma once
// A weather scene without a renderer: it keeps the colours, camera and effects the weather
// manager sets and records its discrete calls in order, for tests and tools.
//
// Templates are object templates: one with a "WeatherParticleMeshGenerator" component (its
// "GradulTime", default 10) becomes a rain, ripple or snow effect, one with a "ParticleSystem"
// component a cloud or star effect whose gradient has one colour key per entry of "colorKeys"
// (RGBA arrays; white when absent). Effects are named after their template. The emission of a
// particle effect is a strength 0..1 ramped by its fades over the scaled frame time of the
// FrameTime given.

#include <memory>
#include <string>
#include <vector>

#include "Animation/Weather/WeatherScene.h"
#include "platform/host/FrameLoop.h"

namespace VORN::ZQ_WeatherSystem {

class RecordingWeatherScene;

class RecordingWeatherParticleEffect final : public IWeatherParticleEffect {
 public:
  RecordingWeatherParticleEffect(RecordingWeatherScene& scene, std::string name, float gradulTime);

  float GradulTime() const override { return m_gradulTime; }
  void SetActive(bool active) override;
  bool IsActive() const override { return m_active; }
  Platform::Routine GraduallyStart(float time) override;
  Platform::Routine GraduallyStop(float time, float waitTimeToDeactive) override;

  const std::string& Name() const noexcept { return m_name; }
  float Strength() const noexcept { return m_strength; }  // 0 none, 1 full emission

 private:
  RecordingWeatherScene& m_scene;
  std::string m_name;
  float m_gradulTime;
  bool m_active = true;
  float m_strength = 1.0f;
};

class RecordingWeatherParticleSystem final : public IWeatherParticleSystem {
 public:
  RecordingWeatherParticleSystem(RecordingWeatherScene& scene, std::string name, std::vector<Color> colorKeys);

  void SetActive(bool active) override;
  void Simulate(float seconds) override;
  void Play() override;
  Color FirstColorKey() const override;
  void SetAllColorKeys(Color color) override;
  void DestroyObject() override;

  const std::string& Name() const noexcept { return m_name; }
  const std::vector<Color>& ColorKeys() const noexcept { return m_colorKeys; }
  bool IsActive() const noexcept { return m_active; }
  bool IsDestroyed() const noexcept { return m_destroyed; }

 private:
  RecordingWeatherScene& m_scene;
  std::string m_name;
  std::vector<Color> m_colorKeys;
  bool m_active = false;
  bool m_destroyed = false;
};

class RecordingBackgroundQuad final : public IWeatherBackgroundQuad {
 public:
  explicit RecordingBackgroundQuad(RecordingWeatherScene& scene) : m_scene(scene) {}
  bool IsEnabled() const override { return m_enabled; }
  void SetEnabled(bool enabled) override;
  void SetBlend(float blendValue) override { m_blend = blendValue; }
  void SetBlurScreenAsTexture() override;
  float Blend() const noexcept { return m_blend; }
  int Captures() const noexcept { return m_captures; }

 private:
  RecordingWeatherScene& m_scene;
  bool m_enabled = false;
  float m_blend = 0.0f;
  int m_captures = 0;
};

class RecordingWeatherScene final : public IWeatherScene {
 public:
  // `time` must outlive the scene.
  explicit RecordingWeatherScene(const Platform::Host::FrameTime& time) : m_time(time) {}

  Color AmbientColor() const override { return Ambient; }
  void SetAmbientColor(Color color) override { Ambient = color; }
  bool HasCamera() const override { return CameraPresent; }
  bool IsCameraActiveAndEnabled() const override { return CameraPresent && CameraActiveAndEnabled; }
  void UseMainCamera() override;
  Color CameraBackgroundColor() const override { return Background; }
  void SetCameraBackgroundColor(Color color) override;
  std::shared_ptr<IWeatherParticleEffect> InstantiateParticleEffect(
      const Platform::ObjectTemplate& effectTemplate) override;
  std::shared_ptr<IWeatherParticleSystem> InstantiateParticleSystem(
      const Platform::ObjectTemplate& effectTemplate) override;
  IWeatherBackgroundQuad* BackgroundQuad() override { return m_quad.get(); }
  void AddBackgroundQuad() override;

  // The effects made so far, by template name (nullptr when none).
  std::shared_ptr<RecordingWeatherParticleEffect> ParticleEffect(const std::string& name) const;
  std::shared_ptr<RecordingWeatherParticleSystem> ParticleSystem(const std::string& name) const;
  const std::vector<std::shared_ptr<RecordingWeatherParticleEffect>>& ParticleEffects() const { return m_effects; }
  const std::vector<std::shared_ptr<RecordingWeatherParticleSystem>>& ParticleSystems() const { return m_systems; }
  RecordingBackgroundQuad* Quad() const noexcept { return m_quad.get(); }
  const Platform::Host::FrameTime& Time() const noexcept { return m_time; }

  // Discrete calls in order, e.g. "instantiate rain", "rain active 0", "cloud simulate 12".
  std::vector<std::string> Events;
  void Record(std::string event) { Events.push_back(std::move(event)); }

  Color Ambient{0.0f, 0.0f, 0.0f, 1.0f};
  Color Background{0.0f, 0.0f, 0.0f, 1.0f};
  bool CameraPresent = true;
  bool CameraActiveAndEnabled = true;
  bool MainCameraExists = true;  // what UseMainCamera finds

 private:
  const Platform::Host::FrameTime& m_time;
  std::vector<std::shared_ptr<RecordingWeatherParticleEffect>> m_effects;
  std::vector<std::shared_ptr<RecordingWeatherParticleSystem>> m_systems;
  std::unique_ptr<RecordingBackgroundQuad> m_quad;
};

}  // namespace VORN::ZQ_WeatherSystem
