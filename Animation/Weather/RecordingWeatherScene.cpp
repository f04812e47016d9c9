/*
 * Runs the scene interface on plain memory: the effects, particle systems and quad each hold a
 * reference to the scene and append a line to its one event list, so the list shows the order of
 * calls across all objects. The scene shares ownership of the effects and systems it makes, which
 * keeps them available for lookup after the caller drops them. They must not be used once the
 * scene is gone, because their reference would dangle. Fades take their step from the scene's
 * frame time. Colour changes alter state but leave no event.
 */
#include "Animation/Weather/RecordingWeatherScene.h"

#include "platform/assets/ObjectTemplate.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace VORN::ZQ_WeatherSystem {

using Platform::NextFrame;
using Platform::Routine;

namespace {

// Returns the first match in creation order, so if one template was instantiated twice the older
// object is found.
template <class T>
std::shared_ptr<T> FindByName(const std::vector<std::shared_ptr<T>>& list, const std::string& name) {
  for (const auto& item : list) {
    if (item->Name() == name) return item;
  }
  return nullptr;
}

// Reads up to four channels in r, g, b, a order. Missing or non-numeric entries keep the default
// of Color, and extra ones are ignored: [0.5, "x", 1] sets r and b and leaves g and a alone.
Color ColorFromJson(const nlohmann::ordered_json& value) {
  Color color;
  if (!value.is_array()) return color;
  float* channels[] = {&color.r, &color.g, &color.b, &color.a};
  for (std::size_t i = 0; i < 4 && i < value.size(); ++i) {
    if (value[i].is_number()) *channels[i] = value[i].get<float>();
  }
  return color;
}

}  // namespace

// ---- Particle effects ----

RecordingWeatherParticleEffect::RecordingWeatherParticleEffect(RecordingWeatherScene& scene, std::string name,
                                                               float gradulTime)
    : m_scene(scene), m_name(std::move(name)), m_gradulTime(gradulTime) {}

void RecordingWeatherParticleEffect::SetActive(bool active) {
  m_active = active;
  m_scene.Record(fmt::format("{} active {}", m_name, active ? 1 : 0));
}

// Ramps the strength linearly from the start, whatever it was before. With a time of 2 and frames
// of 0.5 it goes 0.25, 0.5, 0.75, 1. With a time of 0 or less no step runs and the strength keeps
// its value.
Routine RecordingWeatherParticleEffect::GraduallyStart(float time) {
  m_scene.Record(fmt::format("{} start {}", m_name, time));
  for (float elapsed = 0.0f; elapsed < time;) {
    elapsed += m_scene.Time().DeltaTime;
    // The last frame usually overshoots, so the ratio is capped: 1.2 of 1 second gives 1.
    m_strength = std::min(1.0f, elapsed / time);
    co_await NextFrame{};
  }
}

// Ramps down from full strength, not from the current one, then waits and deactivates. The effect
// therefore stays active during the fade and the wait.
Routine RecordingWeatherParticleEffect::GraduallyStop(float time, float waitTimeToDeactive) {
  m_scene.Record(fmt::format("{} stop {} {}", m_name, time, waitTimeToDeactive));
  for (float elapsed = 0.0f; elapsed < time;) {
    elapsed += m_scene.Time().DeltaTime;
    m_strength = std::max(0.0f, 1.0f - elapsed / time);
    co_await NextFrame{};
  }
  for (float waited = 0.0f; waited < waitTimeToDeactive;) {
    waited += m_scene.Time().DeltaTime;
    co_await NextFrame{};
  }
  SetActive(false);
  co_await NextFrame{};
}

// ---- Particle systems ----

RecordingWeatherParticleSystem::RecordingWeatherParticleSystem(RecordingWeatherScene& scene, std::string name,
                                                               std::vector<Color> colorKeys)
    : m_scene(scene), m_name(std::move(name)), m_colorKeys(std::move(colorKeys)) {}

void RecordingWeatherParticleSystem::SetActive(bool active) {
  m_active = active;
  m_scene.Record(fmt::format("{} active {}", m_name, active ? 1 : 0));
}

// Only leaves an event; no particle state is advanced.
void RecordingWeatherParticleSystem::Simulate(float seconds) {
  m_scene.Record(fmt::format("{} simulate {}", m_name, seconds));
}

void RecordingWeatherParticleSystem::Play() { m_scene.Record(m_name + " play"); }

Color RecordingWeatherParticleSystem::FirstColorKey() const {
  return m_colorKeys.empty() ? Color{} : m_colorKeys.front();
}

// Recolours every key but keeps their number, so a gradient becomes a single colour.
void RecordingWeatherParticleSystem::SetAllColorKeys(Color color) {
  for (Color& key : m_colorKeys) key = color;
}

// Only marks the object. It stays in the scene's list, so a lookup by name still finds it and can
// check IsDestroyed.
void RecordingWeatherParticleSystem::DestroyObject() {
  m_destroyed = true;
  m_active = false;
  m_scene.Record(m_name + " destroy");
}

// ---- Background quad ----

void RecordingBackgroundQuad::SetEnabled(bool enabled) {
  m_enabled = enabled;
  m_scene.Record(fmt::format("quad enabled {}", enabled ? 1 : 0));
}

void RecordingBackgroundQuad::SetBlurScreenAsTexture() {
  ++m_captures;
  m_scene.Record("quad capture");
}

// ---- Scene ----

void RecordingWeatherScene::UseMainCamera() {
  // Both flags follow MainCameraExists, so when that is false the scene ends up without a camera
  // even if it had one.
  CameraPresent = MainCameraExists;
  CameraActiveAndEnabled = MainCameraExists;
  Record("use main camera");
}

void RecordingWeatherScene::SetCameraBackgroundColor(Color color) {
  // Without a camera the call is dropped and the old background stays.
  if (CameraPresent) Background = color;
}

std::shared_ptr<IWeatherParticleEffect> RecordingWeatherScene::InstantiateParticleEffect(
    const Platform::ObjectTemplate& effectTemplate) {
  // Recorded before the component check, so the event appears even when nullptr is returned.
  Record("instantiate " + effectTemplate.Name);
  const auto component = effectTemplate.Components.find("WeatherParticleMeshGenerator");
  if (component == effectTemplate.Components.end()) return nullptr;
  float gradulTime = 10.0f;
  // The key must be known to exist before the const operator[] is used, and get<float> would throw
  // on a value that is not a number.
  if (component->is_object() && component->contains("GradulTime") && (*component)["GradulTime"].is_number()) {
    gradulTime = (*component)["GradulTime"].get<float>();
  }
  auto effect = std::make_shared<RecordingWeatherParticleEffect>(*this, effectTemplate.Name, gradulTime);
  m_effects.push_back(effect);
  return effect;
}

std::shared_ptr<IWeatherParticleSystem> RecordingWeatherScene::InstantiateParticleSystem(
    const Platform::ObjectTemplate& effectTemplate) {
  Record("instantiate " + effectTemplate.Name);
  const auto component = effectTemplate.Components.find("ParticleSystem");
  if (component == effectTemplate.Components.end()) return nullptr;
  std::vector<Color> keys;
  if (component->is_object() && component->contains("colorKeys") && (*component)["colorKeys"].is_array()) {
    for (const auto& key : (*component)["colorKeys"]) keys.push_back(ColorFromJson(key));
  }
  // An empty array also ends up here, so every system made by the scene has at least one key for
  // FirstColorKey to return.
  if (keys.empty()) keys.push_back(Color{1.0f, 1.0f, 1.0f, 1.0f});
  auto system = std::make_shared<RecordingWeatherParticleSystem>(*this, effectTemplate.Name, std::move(keys));
  m_systems.push_back(system);
  return system;
}

void RecordingWeatherScene::AddBackgroundQuad() {
  // Replaces and frees any earlier quad, along with its capture count; pointers obtained from
  // BackgroundQuad before this call become invalid.
  m_quad = std::make_unique<RecordingBackgroundQuad>(*this);
  Record("add quad");
}

std::shared_ptr<RecordingWeatherParticleEffect> RecordingWeatherScene::ParticleEffect(const std::string& name) const {
  return FindByName(m_effects, name);
}

std::shared_ptr<RecordingWeatherParticleSystem> RecordingWeatherScene::ParticleSystem(const std::string& name) const {
  return FindByName(m_systems, name);
}

}  // namespace VORN::ZQ_WeatherSystem
