// The weather, light and sky functions: the level's weather and time of day, the ambient light
// and the camera's background colour, and the blurred screen capture behind the scene. Each
// reaches the level's weather through the level host; without one (headless commands, replays)
// the getters answer 0 and the setters change nothing. Nothing here records an input or changes
// the simulation; the getters' values go through the replay log.
#include <algorithm>
#include <cstdint>

#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"

namespace VORN::Engine::Scripting {

namespace {
using Api = ScriptingSystem::ScriptingApi;
using Float3 = ScriptingSystem::Float3;

// The shortest blend of the light and sky overrides, seconds.
constexpr float MinimumBlendSeconds = 0.015f;

ScriptWeather* Weather() {
  ScriptingSystem* owner = Api::m_owner;
  ScriptSimulation* simulation = owner != nullptr ? owner->GetWorld().Simulation : nullptr;
  return simulation != nullptr ? simulation->Weather : nullptr;
}

float Blend(float duration) { return std::max(duration, MinimumBlendSeconds); }

// The weather and the light are read through the replay log: a drawn game has them and a
// replay may not, and both change while a blend runs.
std::int32_t GetWeather() {
  return GetLoggedTriggerValue<std::int32_t>(LoggedReadKeys::GetWeather, [] {
    ScriptWeather* weather = Weather();
    return weather != nullptr ? weather->GetCurrentWeather() : 0;
  });
}

void SetWeather(std::int32_t weatherStatus, float duration) {
  if (ScriptWeather* weather = Weather()) weather->SetWeather(weatherStatus, duration);
}

std::int32_t GetTimeOfTheDay() {
  return GetLoggedTriggerValue<std::int32_t>(LoggedReadKeys::GetTimeOfTheDay, [] {
    ScriptWeather* weather = Weather();
    return weather != nullptr ? weather->GetCurrentTimeOfTheDay() : 0;
  });
}

void SetTimeOfTheDay(std::int32_t timeOfTheDay, float duration) {
  if (ScriptWeather* weather = Weather()) weather->SetTimeOfTheDay(timeOfTheDay, duration);
}

Float3 GetCurrentLightColor() {
  return GetLoggedTriggerValue<Float3>(LoggedReadKeys::GetCurrentLightColor, []() -> Float3 {
    ScriptWeather* weather = Weather();
    if (weather == nullptr) return {};
    const ScriptWeather::Color color = weather->GetCurrentAmbientColor();
    return {color.r * 255.0f, color.g * 255.0f, color.b * 255.0f};
  });
}

void SetOverrideLightColor(Float3 rgbColor, float duration) {
  if (ScriptWeather* weather = Weather())
    weather->SetOverrideLightColor({rgbColor.x / 255.0f, rgbColor.y / 255.0f, rgbColor.z / 255.0f, 1.0f}, Blend(duration));
}

void SetSkyboxColor(float r, float g, float b, float duration) {
  if (ScriptWeather* weather = Weather()) weather->SetOverrideBackgroundColor({r, g, b, 1.0f}, Blend(duration));
}

void ResetSkyboxColor(float duration) {
  if (ScriptWeather* weather = Weather()) weather->ResetToWeatherBackgroundColor(Blend(duration));
}

void SetBlurredScreenCaptureAsBackground(bool set, float duration) {
  if (ScriptWeather* weather = Weather()) weather->SetBlurredScreenAsBackground(set, duration);
}

}  // namespace

void RegisterWeatherFunctions(ScriptingApiRegistry& r) {
  r.Add("GetWeather", {}, &GetWeather, "The current weather: 0 normal, 1 rain, 2 snow, 3 heatwave.");
  r.Add("SetWeather", {"weatherStatus", "duration"}, &SetWeather,
        "1 starts rain, 2 starts snow, 0 stops snow and rain, each over duration seconds; the current state and other values do nothing.");
  r.Add("GetTimeOfTheDay", {}, &GetTimeOfTheDay, "The current time of day: 0 noon, 1 night, 2 void.");
  r.Add("SetTimeOfTheDay", {"timeOfTheDay", "duration"}, &SetTimeOfTheDay,
        "0 changes to day, 1 to night, 2 to the void colours, over duration seconds; the current value and other values do nothing.");
  r.Add("GetCurrentLightColor", {}, &GetCurrentLightColor, "The scene's ambient light, each component 0..255.");
  r.Add("SetOverrideLightColor", {"rgbColor", "duration"}, &SetOverrideLightColor,
        "Blends the ambient light to rgbColor (components 0..255) over at least 0.015 seconds.");
  r.Add("SetSkyboxColor", {"r", "g", "b", "duration"}, &SetSkyboxColor,
        "Makes (r, g, b) (components 0..1) the background colour, blended over at least 0.015 seconds, until ResetSkyboxColor.");
  r.Add("ResetSkyboxColor", {"duration"}, &ResetSkyboxColor,
        "Blends the background back to the weather's colour over at least 0.015 seconds.");
  r.Add("SetBlurredScreenCaptureAsBackground", {"set", "duration"}, &SetBlurredScreenCaptureAsBackground,
        "Shows (true) or hides a blurred capture of the screen behind the scene, blended over duration seconds.");
}

}  // namespace VORN::Engine::Scripting
