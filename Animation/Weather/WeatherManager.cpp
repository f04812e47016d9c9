/*
 * Moves a scene between weathers and times of day by tracking the current state of each and
 * running coroutines that fade particles and colours towards a preset. LoadDataAndInit creates the
 * effects; until then the rain and snow switches return without doing anything. A weather switch
 * stops the running routines before starting its own, and changes colours only at noon, since
 * night and void have one palette for every weather. Ambient, background and blur fades each keep
 * a stop flag, which is pulled before a successor starts so that two fades do not write the same
 * value.
 */
#include "Animation/Weather/WeatherManager.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "math/Utilities/VivideUtil.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/log/Log.h"

namespace VORN::ZQ_WeatherSystem {

using Platform::NextFrame;
using Platform::ObjectTemplate;
using Platform::Routine;

namespace {

// Component-wise; the fraction is clamped to 0..1 as the engine's colour interpolation does.
Color Lerp(Color a, Color b, float t) {
  // Written as a negation so that NaN also becomes 0. Example: from 0.2 to 0.6 at t = 0.25 gives
  // 0.3.
  if (!(t > 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

// Weighted brightness; the weights add up to 1, so white gives 1. Alpha is ignored. AmbientFade
// uses it to decide whether there is anything to fade.
float Grayscale(Color color) { return 0.299f * color.r + 0.587f * color.g + 0.114f * color.b; }

WeatherManager::WeatherManager(IWeatherScene& scene, const Platform::Host::FrameTime& time)
    : m_scene(scene), m_time(time) {}

WeatherManager::~WeatherManager() = default;

// Adds a quad only if the scene has none, so a repeated call changes nothing.
// SetBlurredScreenAsBackground has no effect until a quad exists.
void WeatherManager::Start() {
  if (m_scene.BackgroundQuad() == nullptr) m_scene.AddBackgroundQuad();
}

// Creates the flag first and shares it between the routine and the caller, who can later set it to
// end the routine at its next resume. The lambdas passed in capture by reference, which works
// because make runs before this returns and the fades take their arguments by value into their own
// coroutine frame.
template <class Make>
WeatherManager::StopFlag WeatherManager::StartStoppable(Make make) {
  StopFlag flag = std::make_shared<bool>(false);
  m_routines.Start(make(flag));
  return flag;
}

void WeatherManager::StopAllRoutines() { m_routines.StopAll(); }

// ---- Loading ----

Routine WeatherManager::LoadTemplate(std::string_view address, std::shared_ptr<ObjectTemplate>& into) {
  // The caller reuses one variable for several loads. Without this reset, a failed ripple load
  // would leave the rain template in place and instantiate it a second time.
  into = nullptr;
  co_await VivideUtil::LoadAsset<ObjectTemplate>(
      std::string(address), [&into](std::shared_ptr<ObjectTemplate> loaded) { into = std::move(loaded); });
}

// Returns nullptr when the load failed or the scene made no effect. A new effect is switched off
// at once and stays so until FadeIn activates it.
std::shared_ptr<IWeatherParticleEffect> WeatherManager::InstantiateEffect(
    const std::shared_ptr<ObjectTemplate>& loaded) {
  if (!loaded) return nullptr;
  std::shared_ptr<IWeatherParticleEffect> effect = m_scene.InstantiateParticleEffect(*loaded);
  if (effect) effect->SetActive(false);
  return effect;
}

// Clouds and stars, unlike rain and snow, run from the moment they are made. They are simulated
// ahead by CloudPrewarmTime before playing, so that they do not begin empty.
std::shared_ptr<IWeatherParticleSystem> WeatherManager::InstantiateSystem(
    const std::shared_ptr<ObjectTemplate>& loaded) {
  if (!loaded) return nullptr;
  std::shared_ptr<IWeatherParticleSystem> system = m_scene.InstantiateParticleSystem(*loaded);
  if (system) {
    system->SetActive(true);
    system->Simulate(CloudPrewarmTime);
    system->Play();
  }
  return system;
}

// Brings the effects in line with the four flags, then applies the time of day and starts the
// weather. Effects that already exist are reused, so a second call loads only what is missing. Any
// wait added here needs the same life check before a member is touched again.
Routine WeatherManager::LoadDataAndInit(std::int32_t timeOfDay, std::int32_t weather, bool hasRain, bool hasSnow,
                                        bool hasCloud, bool hasStar) {
  // The caller runs this routine: after each wait, go on only while the manager exists.
  const std::weak_ptr<int> life = m_life;
  HasRain = hasRain;
  HasSnow = hasSnow;
  HasCloud = hasCloud;
  HasStar = hasStar;

  std::shared_ptr<ObjectTemplate> loaded;
  // A rain, ripple or snow effect that is no longer wanted is kept and merely stopped below,
  // whereas cloud and star are destroyed.
  if (!m_rainController && HasRain) {
    co_await LoadTemplate(RainPrefabPath, loaded);
    if (life.expired()) co_return;
    m_rainController = InstantiateEffect(loaded);
  }
  if (!m_rippleController && HasRain) {
    co_await LoadTemplate(RipplePrefabPath, loaded);
    if (life.expired()) co_return;
    m_rippleController = InstantiateEffect(loaded);
  }
  if (!m_snowController && HasSnow) {
    co_await LoadTemplate(SnowPrefabPath, loaded);
    if (life.expired()) co_return;
    m_snowController = InstantiateEffect(loaded);
  }

  // Each call does nothing unless its weather is the current one. They stop the routines in
  // m_routines, which does not include this load, as the caller runs it.
  if (!HasRain) StopRaining(DefaultDayNightChangeTime);
  if (!HasSnow) StopSnowing(DefaultDayNightChangeTime);
  co_await NextFrame{};
  if (life.expired()) co_return;

  if (!m_cloudParticle && HasCloud) {
    co_await LoadTemplate(CloudPrefabPath, loaded);
    if (life.expired()) co_return;
    m_cloudParticle = InstantiateSystem(loaded);
  }
  if (!HasCloud && m_cloudParticle) {
    // Dropping the pointer would not be enough, because a scene may hold its own share, as the
    // recording scene does.
    m_cloudParticle->DestroyObject();
    m_cloudParticle = nullptr;
  }
  if (!m_starParticle && HasStar) {
    co_await LoadTemplate(StarPrefabPath, loaded);
    if (life.expired()) co_return;
    m_starParticle = InstantiateSystem(loaded);
  }
  if (!HasStar && m_starParticle) {
    m_starParticle->DestroyObject();
    m_starParticle = nullptr;
  }

  // Must come before the colours are applied, since the background is written only when a camera
  // is present.
  if (!m_scene.HasCamera() || !m_scene.IsCameraActiveAndEnabled()) m_scene.UseMainCamera();

  // Comes before the weather starts: StartSnowing and StartRaining read CurrentTimeOfTheDay to
  // decide on a colour fade, and this call would stop a fade they had already begun.
  ApplyTimeOfDayAtOnce(timeOfDay);
  if (weather == static_cast<std::int32_t>(WeatherState::Snow)) {
    StartSnowing(DefaultDayNightChangeTime);
  } else if (weather == static_cast<std::int32_t>(WeatherState::Rain)) {
    StartRaining(DefaultDayNightChangeTime);
  }
}

// Sets the colours without a fade. An unknown id logs a warning and leaves state, colours and
// running fades as they are.
void WeatherManager::ApplyTimeOfDayAtOnce(std::int32_t timeOfDay) {
  Preset preset;
  // The enum has a fixed underlying type, so casting any integer is well defined and unknown ids
  // reach the default case.
  switch (static_cast<TimeOfTheDay>(timeOfDay)) {
    case TimeOfTheDay::Noon:
      preset = {AmbientNoon, BackgroundNoon, CloudNoon};
      break;
    case TimeOfTheDay::Night:
      preset = {AmbientNight, BackgroundNight, CloudNight};
      break;
    case TimeOfTheDay::Void:
      preset = {AmbientVoid, BackgroundVoid, CloudVoid};
      break;
    default:
      Platform::Log::Warning(fmt::format("Unknown time of day {0}, keeping {1}", timeOfDay, GetCurrentTimeOfTheDay()));
      return;
  }
  const auto value = static_cast<TimeOfTheDay>(timeOfDay);
  // Colour fades still running (a preset of the rain or snow this load stopped, a script's fade
  // from the level before) would pull the colours set here back towards their own destinations.
  Stop(m_lastChangeAmbientCorotine);
  Stop(m_lastChangeBackgourndCoroutine);
  Stop(m_cloudFadesStop);
  m_scene.SetAmbientColor(preset.ambient);
  if (m_scene.HasCamera()) m_scene.SetCameraBackgroundColor(preset.background);
  // At noon the cloud keeps the colour of its template.
  if (value != TimeOfTheDay::Noon && HasCloud && m_cloudParticle) m_cloudParticle->SetAllColorKeys(preset.cloud);
  // Stored even without a camera, because ResetToWeatherBackgroundColor fades to it later.
  m_weatherBackgroundColor = preset.background;
  CurrentTimeOfTheDay = value;
}

// ---- Weather switches ----

bool WeatherManager::SetWeather(std::int32_t weatherStateId, float duration) {
  // The result tells whether the id was a different, supported weather, not whether an effect
  // started: with no rain controller StartRaining returns early and this still gives true.
  // HeadWave and unknown ids give false.
  if (weatherStateId == GetCurrentWeather()) return false;
  switch (static_cast<WeatherState>(weatherStateId)) {
    case WeatherState::Snow:
      StartSnowing(duration);
      return true;
    case WeatherState::Rain:
      StartRaining(duration);
      return true;
    case WeatherState::Normal:
      // Both are called because each checks the current weather itself, so at most one of them
      // acts.
      StopSnowing(duration);
      StopRaining(duration);
      return true;
    default:
      return false;
  }
}

void WeatherManager::FadeIn(const std::shared_ptr<IWeatherParticleEffect>& effect, float time) {
  // An effect may be missing on its own, for example the ripple when only its template failed to
  // load, and the rest of the switch must still go on.
  if (!effect) return;
  effect->SetActive(true);
  m_routines.Start(effect->GraduallyStart(time));
}

void WeatherManager::FadeOut(const std::shared_ptr<IWeatherParticleEffect>& effect, float time) {
  if (!effect) return;
  // No extra wait is requested between the end of the fade and deactivation.
  m_routines.Start(effect->GraduallyStop(time, 0.0f));
}

// From normal weather, rain fades in over the given duration. From snow the duration is not used:
// snow leaves over WeatherCrossFadeTime while rain arrives over its own GradulTime. Rain that is
// already on is not restarted.
void WeatherManager::StartRaining(float duration) {
  if (!m_rainController) return;
  const WeatherState from = CurrentWeatherState;
  if (from != WeatherState::Normal && from != WeatherState::Snow) return;
  CurrentWeatherState = WeatherState::Rain;
  // Has to precede the fades below, or it would stop them as well.
  StopAllRoutines();
  if (from == WeatherState::Normal) {
    FadeIn(m_rainController, duration);
    FadeIn(m_rippleController, duration);
    if (CurrentTimeOfTheDay == TimeOfTheDay::Noon) ChangeToDayRainColorSetting(duration);
  } else {
    FadeOut(m_snowController, WeatherCrossFadeTime);
    // The ripple takes the rain's time rather than its own, so both reach full strength together.
    const float fadeIn = m_rainController->GradulTime();
    FadeIn(m_rainController, fadeIn);
    FadeIn(m_rippleController, fadeIn);
    if (CurrentTimeOfTheDay == TimeOfTheDay::Noon) ChangeToDayRainColorSetting(DefaultDayNightChangeTime);
  }
}

// Mirrors StartRaining: the duration counts only when coming from normal weather. Leaving rain
// fades out both the rain and its ripple.
void WeatherManager::StartSnowing(float duration) {
  if (!m_snowController) return;
  const WeatherState from = CurrentWeatherState;
  if (from != WeatherState::Normal && from != WeatherState::Rain) return;
  CurrentWeatherState = WeatherState::Snow;
  StopAllRoutines();
  if (from == WeatherState::Normal) {
    FadeIn(m_snowController, duration);
    if (CurrentTimeOfTheDay == TimeOfTheDay::Noon) ChangeToDaySnowColorSetting(duration);
  } else {
    FadeOut(m_rainController, WeatherCrossFadeTime);
    FadeOut(m_rippleController, WeatherCrossFadeTime);
    FadeIn(m_snowController, m_snowController->GradulTime());
    if (CurrentTimeOfTheDay == TimeOfTheDay::Noon) ChangeToDaySnowColorSetting(DefaultDayNightChangeTime);
  }
}

void WeatherManager::StopRaining(float duration) {
  // Acts only while it rains, which lets callers such as LoadDataAndInit and SetWeather call it
  // without checking first.
  if (!m_rainController || CurrentWeatherState != WeatherState::Rain) return;
  CurrentWeatherState = WeatherState::Normal;
  StopAllRoutines();
  FadeOut(m_rainController, duration);
  FadeOut(m_rippleController, duration);
  // The colours take the standard change time whatever the particles' duration.
  if (CurrentTimeOfTheDay == TimeOfTheDay::Noon) ChangeToDayNormalColorSetting(DefaultDayNightChangeTime);
}

// Unlike StopRaining, the colours here follow the same duration as the particles.
void WeatherManager::StopSnowing(float duration) {
  if (!m_snowController || CurrentWeatherState != WeatherState::Snow) return;
  CurrentWeatherState = WeatherState::Normal;
  StopAllRoutines();
  FadeOut(m_snowController, duration);
  if (CurrentTimeOfTheDay == TimeOfTheDay::Noon) ChangeToDayNormalColorSetting(duration);
}

// ---- Time of day ----

bool WeatherManager::SetTimeOfTheDay(std::int32_t timeOfTheDayId, float duration) {
  // Returns true only for a known time that differs from the current one; then the matching change
  // starts its fades.
  if (timeOfTheDayId == GetCurrentTimeOfTheDay()) return false;
  switch (static_cast<TimeOfTheDay>(timeOfTheDayId)) {
    case TimeOfTheDay::Noon:
      ChangeToDay(duration);
      return true;
    case TimeOfTheDay::Night:
      ChangeToNight(duration);
      return true;
    case TimeOfTheDay::Void:
      ChangeToVoid(duration);
      return true;
    default:
      return false;
  }
}

// Day is the only time whose palette depends on the weather, so the current weather picks the
// preset.
void WeatherManager::ChangeToDay(float duration) {
  if (CurrentTimeOfTheDay == TimeOfTheDay::Noon) return;
  CurrentTimeOfTheDay = TimeOfTheDay::Noon;
  switch (CurrentWeatherState) {
    case WeatherState::Normal:
      ChangeToDayNormalColorSetting(duration);
      break;
    case WeatherState::Rain:
      ChangeToDayRainColorSetting(duration);
      break;
    case WeatherState::Snow:
      ChangeToDaySnowColorSetting(duration);
      break;
    // Has no day palette, so the colours stay while the time of day still becomes noon.
    case WeatherState::HeadWave:
      break;
  }
}

// Uses one palette for every weather; the weather switches leave it alone because they change
// colours only at noon.
void WeatherManager::ChangeToNight(float duration) {
  if (CurrentTimeOfTheDay == TimeOfTheDay::Night) return;
  CurrentTimeOfTheDay = TimeOfTheDay::Night;
  ChangeToNightColorSetting(duration);
}

void WeatherManager::ChangeToVoid(float duration) {
  if (CurrentTimeOfTheDay == TimeOfTheDay::Void) return;
  CurrentTimeOfTheDay = TimeOfTheDay::Void;
  ChangeToVoidColorSetting(duration);
}

// ---- Presets ----

void WeatherManager::ChangeToDayNormalColorSetting(float duration) {
  ApplyPreset({AmbientNoon, BackgroundNoon, CloudNoon}, duration);
}
void WeatherManager::ChangeToNightColorSetting(float duration) {
  ApplyPreset({AmbientNight, BackgroundNight, CloudNight}, duration);
}
void WeatherManager::ChangeToDayRainColorSetting(float duration) {
  ApplyPreset({AmbientRain, BackgroundRain, CloudRain}, duration);
}
void WeatherManager::ChangeToDaySnowColorSetting(float duration) {
  ApplyPreset({AmbientSnow, BackgroundSnow, CloudSnow}, duration);
}
void WeatherManager::ChangeToVoidColorSetting(float duration) {
  ApplyPreset({AmbientVoid, BackgroundVoid, CloudVoid}, duration);
}

// Starts up to three independent fades: ambient, camera background and cloud. The ambient fade
// also replaces one begun by SetOverrideLightColor.
void WeatherManager::ApplyPreset(const Preset& preset, float duration) {
  Stop(m_lastChangeAmbientCorotine);
  m_lastChangeAmbientCorotine =
      StartStoppable([&](StopFlag flag) { return AmbientFade(preset.ambient, duration, std::move(flag)); });
  // Remembered even while a script overrides the background. If day comes during an override set
  // at night, a later reset fades to the day colour, not the night one.
  m_weatherBackgroundColor = preset.background;
  if (!m_useOverrideBackgroundColor) {
    Stop(m_lastChangeBackgourndCoroutine);
    m_lastChangeBackgourndCoroutine =
        StartStoppable([&](StopFlag flag) { return BackgroundFade(preset.background, duration, std::move(flag)); });
  }
  // An earlier cloud fade runs on to its own end. Cloud fades share one stop switch, which only
  // the time of day at once pulls.
  if (HasCloud) {
    // A switch that was already pulled cannot be reused: the new fade would see it and end at its
    // first resume.
    if (!m_cloudFadesStop || *m_cloudFadesStop) m_cloudFadesStop = std::make_shared<bool>(false);
    m_routines.Start(CloudFade(preset.cloud, duration, m_cloudFadesStop));
  }
}

// ---- Script overrides ----

void WeatherManager::SetOverrideLightColor(Color ambientColor, float duration) {
  // No override is remembered for the ambient light, so the next preset simply takes over. The
  // background override lasts until it is reset.
  Stop(m_lastChangeAmbientCorotine);
  m_lastChangeAmbientCorotine =
      StartStoppable([&](StopFlag flag) { return AmbientFade(ambientColor, duration, std::move(flag)); });
}

void WeatherManager::SetOverrideBackgroundColor(Color destColor, float totalTime) {
  m_overrideBackgroundColor = destColor;
  // Makes ApplyPreset leave the background alone until ResetToWeatherBackgroundColor clears the
  // flag.
  m_useOverrideBackgroundColor = true;
  Stop(m_lastChangeBackgourndCoroutine);
  m_lastChangeBackgourndCoroutine =
      StartStoppable([&](StopFlag flag) { return BackgroundFade(destColor, totalTime, std::move(flag)); });
}

void WeatherManager::ResetToWeatherBackgroundColor(float totalTime) {
  m_useOverrideBackgroundColor = false;
  Stop(m_lastChangeBackgourndCoroutine);
  const Color destination = m_weatherBackgroundColor;
  m_lastChangeBackgourndCoroutine =
      StartStoppable([&](StopFlag flag) { return BackgroundFade(destination, totalTime, std::move(flag)); });
}

void WeatherManager::SetBlurredScreenAsBackground(bool set, float duration) {
  if (m_scene.BackgroundQuad() == nullptr) return;
  // Ends an earlier blur fade, in either direction, so that only one routine drives the blend.
  Stop(m_lastSetBlurredScreenCoroutine);
  m_lastSetBlurredScreenCoroutine =
      StartStoppable([&](StopFlag flag) { return BlurredBackground(set, duration, std::move(flag)); });
}

// ---- Fades ----
// Each step sets the value for the time elapsed so far, then adds this frame's scaled time;
// once the elapsed time reaches the total the destination is set exactly. A duration of 0 (or
// less) sets the destination at the first step.

Routine WeatherManager::AmbientFade(Color destination, float totalTime, StopFlag stopped) {
  const Color start = m_scene.AmbientColor();
  // Compares brightness, not channels, so colours of equal brightness switch at once even if their
  // hue differs: (0.587, 0, 0) and (0, 0.299, 0) both give about 0.1755.
  if (Grayscale(destination) == Grayscale(start)) {
    m_scene.SetAmbientColor(destination);
    co_await NextFrame{};
    co_return;
  }
  // With a total of 1 and frames of 0.4 the fractions are 0, 0.4 and 0.8; then elapsed is 1.2 and
  // the loop ends. While the frame time is 0 the fade holds its place. A total of 0 never reaches
  // the division.
  for (float elapsed = 0.0f; elapsed < totalTime;) {
    m_scene.SetAmbientColor(Lerp(start, destination, elapsed / totalTime));
    elapsed += m_time.DeltaTime;
    co_await NextFrame{};
    // Checked right after the wait and before the next write, so a stopped fade cannot overwrite
    // the colour set by its successor.
    if (*stopped) co_return;
  }
  m_scene.SetAmbientColor(destination);
  co_await NextFrame{};
}

Routine WeatherManager::BackgroundFade(Color destination, float totalTime, StopFlag stopped) {
  // With no camera there is no start colour to read, so the routine ends after one frame.
  if (!m_scene.HasCamera()) {
    co_await NextFrame{};
    co_return;
  }
  const Color start = m_scene.CameraBackgroundColor();
  for (float elapsed = 0.0f; elapsed < totalTime;) {
    m_scene.SetCameraBackgroundColor(Lerp(start, destination, elapsed / totalTime));
    elapsed += m_time.DeltaTime;
    co_await NextFrame{};
    if (*stopped) co_return;
  }
  m_scene.SetCameraBackgroundColor(destination);
  co_await NextFrame{};
}

Routine WeatherManager::CloudFade(Color destination, float totalTime, StopFlag stopped) {
  if (!m_cloudParticle) {
    co_await NextFrame{};
    co_return;
  }
  // One key stands for the whole gradient: from the first step all keys share the same
  // interpolated colour, and differences between them are lost.
  const Color start = m_cloudParticle->FirstColorKey();
  for (float elapsed = 0.0f; elapsed < totalTime;) {
    // The effect is read each step: a loading routine may destroy it in between.
    if (m_cloudParticle) m_cloudParticle->SetAllColorKeys(Lerp(start, destination, elapsed / totalTime));
    elapsed += m_time.DeltaTime;
    co_await NextFrame{};
    if (*stopped) co_return;
  }
  if (m_cloudParticle) m_cloudParticle->SetAllColorKeys(destination);
}

Routine WeatherManager::BlurredBackground(bool set, float totalTime, StopFlag stopped) {
  IWeatherBackgroundQuad* quad = m_scene.BackgroundQuad();
  // Nothing to do if the quad is already in the wanted state, so a repeated request does not
  // capture the screen again.
  if (quad == nullptr || quad->IsEnabled() == set) co_return;
  if (set) {
    // Blend and texture are set while the quad is still disabled, so that it does not appear with
    // the previous ones.
    quad->SetBlend(0.0f);
    quad->SetBlurScreenAsTexture();
    quad->SetEnabled(true);
    // The blend is set before the time is added: with a total of 1 and frames of 0.25 it takes 0,
    // 0.25, 0.5 and 0.75.
    for (float elapsed = 0.0f; elapsed < totalTime;) {
      quad->SetBlend(elapsed / totalTime);
      elapsed += m_time.DeltaTime;
      co_await NextFrame{};
      if (*stopped) co_return;
      // Fetched again after each wait because AddBackgroundQuad may have replaced the quad, which
      // would leave the old pointer dangling.
      quad = m_scene.BackgroundQuad();
      if (quad == nullptr) co_return;
    }
    co_return;  // the blend keeps its last value
  }
  quad->SetBlend(1.0f);
  for (float elapsed = 0.0f; elapsed < totalTime;) {
    quad->SetBlend(1.0f - elapsed / totalTime);
    elapsed += m_time.DeltaTime;
    co_await NextFrame{};
    if (*stopped) co_return;
    quad = m_scene.BackgroundQuad();
    if (quad == nullptr) co_return;
  }
  // Switched off only once the ramp has run out, so the quad stays visible while it fades.
  quad->SetEnabled(false);
}

}  // namespace VORN::ZQ_WeatherSystem
