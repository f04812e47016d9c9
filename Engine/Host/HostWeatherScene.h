#pragma once
// The weather and time of day of a drawn game.
//
// HostWeatherScene is what the weather manager drives in the frame loop's scene: the ambient
// light is the renderer's (the lit model shaders add it to their light from above), the level
// camera is the loop's main camera and its background colour is the loop's clear colour. The
// rain, ripple and snow effects are particle mesh generators with a CPU particle system beside
// them; the cloud and star effects are CPU particle systems whose colour over lifetime the
// manager fades. Each rendered frame the live particles of an active rain, ripple or snow effect
// are drawn with the loop's renderer: every particle shows the effect's whole mesh at its
// position, in its colour, with the "Weather/Particle" shader (instanced, alpha blended, after
// the opaque scene). The particles are emitted around the point of the ground (y = 0) the main
// camera looks at, so the weather surrounds what is seen. The cloud and star effects are the sky
// behind the scene: each sits on a backdrop plane that follows the main camera, at the camera-
// space point its template's "Background" component names ("offset": right, up and ahead of the
// camera; (0, 0, 50) when absent), and its live particles lie on that plane (a particle's x and y
// move it across the plane, its depth is the plane's). Each particle is drawn as a round soft
// disc of the system's start size facing the camera, in the particle's colour (so the cloud
// fades show), with the "Weather/Particle" shader before the opaque scene and without writing
// depth, so whatever the scene draws covers it: the sky shows only where the clear colour would.
// Farther backdrops draw first, so the clouds pass in front of the stars. The blurred background is the background quad, spread over the screen
// behind the scene; it captures from the level camera's post effects when the host gives them
// (FindPostEffects), and shows nothing without.
//
// Effect templates are object templates (platform/assets/Asset.h). A rain, ripple or snow
// template carries a "WeatherParticleMeshGenerator" component with any of the generator's
// settings under their own names ("MeshType" 0 rain, 1 snow, 2 ripple; "MaxParticleRate",
// "RegionSize", "RainDropHight", "RainDropWidth", "RainDropCount", "GradulTime") and may carry a
// "ParticleSystem" component; a cloud or star template carries a "ParticleSystem" component:
// "colorKeys" (RGBA arrays, evenly spread over a particle's life; one white key when absent),
// "startColor" (RGBA), "emissionRate", "startLifetime", "startSize", "startSpeed",
// "maxParticles"; and may carry a "Background" component ("offset": an array of three numbers).
// Values of the wrong kind keep their defaults; counts are capped (MaxDrops, MaxParticles).
//
// LevelWeather is the level host's side: it takes the scene's weather manager or makes one over
// the scene's HostWeatherScene (a drawn game only: headless there is none), runs its loading
// routine with the level's weather settings during the level load, pumps it every rendered
// frame, and answers the scripts' weather functions through it. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Animation/Blur/BackgroundQuad.h"
#include "Animation/Effects/ParticleSimulation.h"
#include "Animation/Weather/WeatherManager.h"
#include "Animation/Weather/WeatherParticleMeshGenerator.h"
#include "Animation/Weather/WeatherScene.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "platform/host/Camera.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Material.h"
#include "platform/host/RenderTargetPool.h"
#include "platform/host/Renderer.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::Simulation {
class SharedData;
}

namespace VORN::Engine::QVBridge {

struct HostScene;
class WeatherSetup;
class HostWeatherScene;

// A rain, ripple or snow effect: the generator on its root and the particle system beside it.
class HostWeatherEffect final : public ZQ_WeatherSystem::IWeatherParticleEffect,
                                public ZQ_WeatherSystem::IWeatherMeshParticleSystem {
 public:
  HostWeatherEffect(std::string name, const Platform::Host::FrameTime& time);
  ~HostWeatherEffect() override;
  HostWeatherEffect(const HostWeatherEffect&) = delete;
  HostWeatherEffect& operator=(const HostWeatherEffect&) = delete;

  // ---- The weather manager's side
  float GradulTime() const override { return Generator.GradulTime; }
  void SetActive(bool active) override { m_active = active; }
  bool IsActive() const override { return m_active; }
  Platform::Routine GraduallyStart(float time) override { return Generator.GraduallyStart(time); }
  Platform::Routine GraduallyStop(float time, float waitTimeToDeactive) override {
    return Generator.GraduallyStop(time, waitTimeToDeactive);
  }
  // ---- The generator's side
  void SetParticleMesh(const Platform::Geometry::MeshData& mesh) override { m_mesh = &mesh; }
  void SetEmissionRateOverTime(float rate) override { Particles.Main.EmissionRate = rate; }

  const std::string& Name() const noexcept { return m_name; }
  // The mesh each particle shows (null before the first fade-in built it).
  const Platform::Geometry::MeshData* ParticleMesh() const noexcept { return m_mesh; }
  // Advances the particles while the effect is active; new ones start at `origin`.
  void Update(float deltaTime, float unscaledDeltaTime, Platform::Vector3 origin = {});
  // Queues the draws of the live particles while the effect is active and has a mesh (its GPU
  // copy is made on the first draw with `renderer`, which must outlive the effect).
  void Draw(Platform::Host::Renderer& renderer);
  // The renderer's copy of the particle mesh (0 before the first draw).
  Platform::Host::MeshId GpuMesh() const noexcept { return m_gpuMesh; }
  // What each particle is drawn with.
  const Platform::Host::Material& ParticleMaterial() const noexcept { return m_material; }

  ZQ_WeatherSystem::WeatherParticleMeshGenerator Generator;
  ZQ_AnimationSystem::ParticleSystem Particles;

 private:
  std::string m_name;
  const Platform::Geometry::MeshData* m_mesh = nullptr;
  bool m_active = true;
  Platform::Host::Renderer* m_renderer = nullptr;  // the one that holds m_gpuMesh
  Platform::Host::MeshId m_gpuMesh = 0;
  Platform::Host::Material m_material;
  std::vector<Platform::Host::Matrix4> m_matrices;  // one package of instances, kept between frames
  std::vector<Platform::Vector4> m_tints;
  Platform::Host::PropertyBlock m_block;
};

// A cloud or star effect.
class HostWeatherParticles final : public ZQ_WeatherSystem::IWeatherParticleSystem {
 public:
  // The backdrop's camera-space point when the template names none.
  static constexpr Platform::Vector3 DefaultBackgroundOffset{0.0f, 0.0f, 50.0f};
  // The sky draws before the opaque scene (the background render queue).
  static constexpr int SkyRenderQueue = 1000;

  HostWeatherParticles(std::string name, ZQ_AnimationSystem::ParticleSystemSettings settings,
                       Platform::Vector3 backgroundOffset = DefaultBackgroundOffset);
  ~HostWeatherParticles() override;
  HostWeatherParticles(const HostWeatherParticles&) = delete;
  HostWeatherParticles& operator=(const HostWeatherParticles&) = delete;

  void SetActive(bool active) override { m_active = active; }
  void Simulate(float seconds) override;
  void Play() override { Particles.Play(); }
  ZQ_WeatherSystem::Color FirstColorKey() const override;
  void SetAllColorKeys(ZQ_WeatherSystem::Color color) override;
  void DestroyObject() override;

  const std::string& Name() const noexcept { return m_name; }
  bool IsActive() const noexcept { return m_active; }
  bool IsDestroyed() const noexcept { return m_destroyed; }
  // Advances the particles while the effect is active.
  void Update(float deltaTime, float unscaledDeltaTime);
  // Where a particle at `position` (the particle system's own space) is drawn for `camera`: on
  // the backdrop plane in front of it.
  Platform::Vector3 SkyPoint(const Platform::Host::Camera& camera, Platform::Vector3 position) const;
  // Queues the discs of the live particles while the effect is active (the disc's GPU mesh is
  // made on the first draw with `renderer`, which must outlive the effect).
  void Draw(Platform::Host::Renderer& renderer, const Platform::Host::Camera& camera);
  Platform::Vector3 BackgroundOffset() const noexcept { return m_offset; }

  ZQ_AnimationSystem::ParticleSystem Particles;

 private:
  std::string m_name;
  Platform::Vector3 m_offset;
  bool m_active = false;
  bool m_destroyed = false;
  Platform::Host::Renderer* m_renderer = nullptr;  // the one that holds m_gpuMesh
  Platform::Host::MeshId m_gpuMesh = 0;
  Platform::Host::Material m_material;
  std::vector<Platform::Host::Matrix4> m_matrices;
  std::vector<Platform::Vector4> m_tints;
  Platform::Host::PropertyBlock m_block;
};

// The quad behind the scene that shows a blurred capture of the screen: the background quad
// over the loop's renderer, main camera and screen, capturing from the level camera's post
// effects (HostWeatherScene::FindPostEffects). It keeps the blend last set and counts the
// captures asked for.
class HostBackgroundQuad final : public ZQ_WeatherSystem::IWeatherBackgroundQuad {
 public:
  explicit HostBackgroundQuad(ZQ_AnimationSystem::BlurServices services) : m_quad(std::move(services)) {}
  bool IsEnabled() const override { return m_quad.IsEnabled(); }
  void SetEnabled(bool enabled) override { m_quad.SetEnabled(enabled); }
  void SetBlend(float blendValue) override {
    m_blend = blendValue;
    m_quad.SetBlend(blendValue);
  }
  void SetBlurScreenAsTexture() override {
    ++m_captures;
    m_quad.SetBlurScreenAsTexture();
  }
  float Blend() const noexcept { return m_blend; }
  int Captures() const noexcept { return m_captures; }
  // The quad drawn each rendered frame while it is enabled and has a capture.
  ZQ_AnimationSystem::BackgroundQuad& Quad() noexcept { return m_quad; }

 private:
  ZQ_AnimationSystem::BackgroundQuad m_quad;
  float m_blend = 0.0f;
  int m_captures = 0;
};

class HostWeatherScene final : public ZQ_WeatherSystem::IWeatherScene {
 public:
  // The most drops, flakes or ripples a template may ask for, and particles a system may hold.
  static constexpr std::int32_t MaxDrops = 100000;
  static constexpr std::int32_t MaxParticles = 100000;

  // `loop` must outlive the scene. The scene starts without a camera: the host hands it the
  // level camera (UseMainCamera).
  explicit HostWeatherScene(Platform::Host::FrameLoop& loop);

  ZQ_WeatherSystem::Color AmbientColor() const override;
  void SetAmbientColor(ZQ_WeatherSystem::Color color) override;
  bool HasCamera() const override { return m_hasCamera; }
  bool IsCameraActiveAndEnabled() const override { return m_hasCamera; }
  void UseMainCamera() override { m_hasCamera = true; }
  ZQ_WeatherSystem::Color CameraBackgroundColor() const override;
  void SetCameraBackgroundColor(ZQ_WeatherSystem::Color color) override;
  std::shared_ptr<ZQ_WeatherSystem::IWeatherParticleEffect> InstantiateParticleEffect(
      const Platform::ObjectTemplate& effectTemplate) override;
  std::shared_ptr<ZQ_WeatherSystem::IWeatherParticleSystem> InstantiateParticleSystem(
      const Platform::ObjectTemplate& effectTemplate) override;
  ZQ_WeatherSystem::IWeatherBackgroundQuad* BackgroundQuad() override { return m_quad.get(); }
  void AddBackgroundQuad() override;

  // The level camera's post effects, whose off-screen target the blurred background captures;
  // unset or null: no capture, so the quad draws nothing.
  std::function<ZQ_AnimationSystem::PostEffects*()> FindPostEffects;

  // One rendered frame of the effects' particles (by the loop's frame time), then their draws
  // (the sky's included) and the background quad's.
  void Update();
  // Where new weather particles start: the ground point (y = 0) along the main camera's view,
  // or the point below the camera when it looks level or up.
  Platform::Vector3 EmissionOrigin() const;
  // Forgets the effects and the quad (the manager that made them is gone); the colours stay.
  void Clear();

  const std::vector<std::shared_ptr<HostWeatherEffect>>& Effects() const noexcept { return m_effects; }
  // The cloud and star effects not destroyed.
  const std::vector<std::shared_ptr<HostWeatherParticles>>& Systems() const noexcept { return m_systems; }
  HostBackgroundQuad* Quad() const noexcept { return m_quad.get(); }

 private:
  Platform::Host::FrameLoop& m_loop;
  Platform::Host::RenderTargetPool m_pool;  // the blur's temporary targets
  bool m_hasCamera = false;
  std::vector<std::shared_ptr<HostWeatherEffect>> m_effects;
  std::vector<std::shared_ptr<HostWeatherParticles>> m_systems;
  std::vector<std::shared_ptr<HostWeatherParticles>> m_skyOrder;  // this frame's drawing order
  std::unique_ptr<HostBackgroundQuad> m_quad;
};

class LevelWeather final : public Scripting::ScriptWeather {
 public:
  // The scene's weather manager, else one of the host's own over the scene's weather scene when
  // the game is drawn (scene.Time), else none.
  explicit LevelWeather(const HostScene& scene);
  ~LevelWeather() override;
  LevelWeather(const LevelWeather&) = delete;
  LevelWeather& operator=(const LevelWeather&) = delete;

  ZQ_WeatherSystem::WeatherManager* Manager() const noexcept { return m_manager; }
  // The scripts' way to the weather; null without a manager.
  Scripting::ScriptWeather* Script() noexcept { return m_manager != nullptr ? this : nullptr; }

  // The level load's weather step: the level's weather settings (or, without them, the defaults
  // with the information "Not find weather setting, use default") go to `setup` when there is
  // one, and the manager's loading routine runs to its end.
  Platform::Routine Load(const Simulation::SharedData& data, WeatherSetup* setup);
  // One rendered frame: the manager's fades, then the effects' particles.
  void Update();

  // ---- Scripting::ScriptWeather
  std::int32_t GetCurrentWeather() const override { return m_manager->GetCurrentWeather(); }
  bool SetWeather(std::int32_t weatherStateId, float duration) override { return m_manager->SetWeather(weatherStateId, duration); }
  std::int32_t GetCurrentTimeOfTheDay() const override { return m_manager->GetCurrentTimeOfTheDay(); }
  bool SetTimeOfTheDay(std::int32_t timeOfTheDayId, float duration) override {
    return m_manager->SetTimeOfTheDay(timeOfTheDayId, duration);
  }
  Color GetCurrentAmbientColor() const override;
  void SetOverrideLightColor(Color ambientColor, float duration) override;
  void SetOverrideBackgroundColor(Color destColor, float totalTime) override;
  void ResetToWeatherBackgroundColor(float totalTime) override { m_manager->ResetToWeatherBackgroundColor(totalTime); }
  void SetBlurredScreenAsBackground(bool set, float duration) override {
    m_manager->SetBlurredScreenAsBackground(set, duration);
  }

 private:
  HostWeatherScene* m_scene = nullptr;  // the scene the host's own manager draws in
  std::unique_ptr<ZQ_WeatherSystem::WeatherManager> m_own;
  ZQ_WeatherSystem::WeatherManager* m_manager = nullptr;
};

}  // namespace VORN::Engine::QVBridge
