#pragma once
// WeatherManager: a level's weather (normal, rain, snow) and time of day (noon, night, void).
// Each switch fades the scene's ambient light, the camera background and the cloud colour to one
// of five colour presets and fades the rain (with its ground ripples) or snow effect in or out;
// scripts may override the ambient and background colours and show a blurred capture of the
// screen behind the scene. Presentation only: nothing here reaches the simulation.
//
// The manager drives the scene through the IWeatherScene it is given, which must outlive it.
// Every fade runs on the manager's own runner (so none outlives the manager), which the host
// pumps once per rendered frame with PumpRoutines; fades advance by the scaled frame time of the
// FrameTime the manager was given. The loading routine is the caller's to run, on a runner of its
// own (it stops the manager's routines); it ends at its next step once the manager is gone.
//
// Stopping: a weather switch stops every routine of the manager; a preset stops only the previous
// ambient and background fades; SetOverrideLightColor only the previous ambient fade; the
// background override and its reset only the previous background fade; the blurred background
// only its previous routine; the time of day at once of the loading routine stops every colour
// fade, so that the colours it sets stay. A stopped routine does nothing more. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "Animation/Weather/Fwd.h"
#include "Animation/Weather/WeatherScene.h"
#include "platform/host/FrameLoop.h"
#include "platform/routines/Routine.h"

namespace VORN::ZQ_WeatherSystem {

enum class WeatherState : std::int32_t { Normal = 0, Rain = 1, Snow = 2, HeadWave = 3 };
enum class TimeOfTheDay : std::int32_t { Noon = 0, Night = 1, Void = 2 };

// The perceptual grayscale of a colour that the ambient fade compares: Rec. 601 luma.
float Grayscale(Color color);

class WeatherManager {
 public:
  // ---- Colour presets (RGBA, 0..1) ----
  static constexpr Color AmbientNoon{0.45f, 0.45f, 0.45f, 1.0f};
  static constexpr Color BackgroundNoon{0.17f, 0.67f, 1.0f, 1.0f};
  static constexpr Color CloudNoon{1.0f, 1.0f, 1.0f, 1.0f};
  static constexpr Color AmbientNight{0.2f, 0.25f, 0.55f, 1.0f};
  static constexpr Color BackgroundNight{0.16f, 0.17f, 0.27f, 1.0f};
  static constexpr Color CloudNight{0.3f, 0.3f, 0.4f, 1.0f};
  static constexpr Color AmbientRain{0.31f, 0.31f, 0.31f, 0.31f};  // alpha 0.31, not 1
  static constexpr Color BackgroundRain{0.6f, 0.66f, 0.7f, 1.0f};
  static constexpr Color CloudRain{0.69f, 0.69f, 0.745f, 1.0f};
  static constexpr Color AmbientSnow{0.28f, 0.48f, 0.62f, 1.0f};
  static constexpr Color BackgroundSnow{0.64f, 0.94f, 1.0f, 1.0f};
  static constexpr Color CloudSnow{1.0f, 1.0f, 1.0f, 1.0f};
  static constexpr Color AmbientVoid{0.29f, 0.25f, 0.34f, 1.0f};
  static constexpr Color BackgroundVoid{0.16f, 0.11f, 0.17f, 1.0f};
  static constexpr Color CloudVoid{0.34f, 0.12f, 0.27f, 1.0f};

  static constexpr float DefaultDayNightChangeTime = 4.0f;  // seconds
  static constexpr float WeatherCrossFadeTime = 1.0f;       // seconds: the fade-out when one weather replaces another
  static constexpr float CloudPrewarmTime = 12.0f;          // seconds a cloud or star effect starts developed

  // ---- Effect templates (asset addresses) ----
  static constexpr std::string_view RainPrefabPath = "Assets/BakedAssets/Weather/rain.prefab";
  static constexpr std::string_view RipplePrefabPath = "Assets/BakedAssets/Weather/ripple.prefab";
  static constexpr std::string_view SnowPrefabPath = "Assets/BakedAssets/Weather/snow.prefab";
  static constexpr std::string_view CloudPrefabPath =
      "Assets/Bundles/Terrain/Prefabs/Effect/vfx_cloud_In_background.prefab";
  static constexpr std::string_view StarPrefabPath =
      "Assets/Bundles/Terrain/Prefabs/Effect/vfx_voidstars_In_background.prefab";

  // `scene` and `time` must outlive the manager.
  WeatherManager(IWeatherScene& scene, const Platform::Host::FrameTime& time);
  ~WeatherManager();
  WeatherManager(const WeatherManager&) = delete;
  WeatherManager& operator=(const WeatherManager&) = delete;

  // The engine's start: adds a disabled background quad when the scene object has none.
  void Start();
  // One rendered frame of the manager's routines.
  void PumpRoutines() { m_routines.Pump(); }
  std::size_t RunningRoutineCount() const noexcept { return m_routines.RunningCount(); }

  // ---- Loading ----
  // Stores the four flags, loads the wanted effects that are missing, stops rain or snow that
  // the level does not want, destroys an unwanted cloud or star effect, takes the main camera
  // when the manager has no usable one, and applies the time of day at once and the weather.
  // Effects from an earlier level are reused. An unknown time of day is logged and leaves the
  // current one; an unknown weather leaves the weather as it is.
  Platform::Routine LoadDataAndInit(std::int32_t timeOfDay, std::int32_t weather, bool hasRain, bool hasSnow,
                                    bool hasCloud, bool hasStar);

  // ---- Switches ----
  // False, changing nothing, for the current weather or an id other than 0, 1 and 2.
  bool SetWeather(std::int32_t weatherStateId, float duration);
  // False, changing nothing, for the current time of day or an id other than 0, 1 and 2.
  bool SetTimeOfTheDay(std::int32_t timeOfTheDayId, float duration);
  void ChangeToDay(float duration);
  void ChangeToNight(float duration);
  void ChangeToVoid(float duration);
  // Each does nothing without its controller or from a weather it does not start from.
  void StartRaining(float duration);
  void StartSnowing(float duration);
  void StopRaining(float duration);
  void StopSnowing(float duration);

  // ---- Presets over a duration ----
  void ChangeToDayNormalColorSetting(float duration);
  void ChangeToNightColorSetting(float duration);
  void ChangeToDayRainColorSetting(float duration);
  void ChangeToDaySnowColorSetting(float duration);
  void ChangeToVoidColorSetting(float duration);

  // ---- Reading ----
  std::int32_t GetCurrentWeather() const noexcept { return static_cast<std::int32_t>(CurrentWeatherState); }
  std::int32_t GetCurrentTimeOfTheDay() const noexcept { return static_cast<std::int32_t>(CurrentTimeOfTheDay); }
  // The ambient colour now, in the middle of a fade included.
  Color GetCurrentAmbientColor() const { return m_scene.AmbientColor(); }

  // ---- Script overrides ----
  // Fades the ambient light to `ambientColor`; the next preset fades it to its own colour again.
  void SetOverrideLightColor(Color ambientColor, float duration);
  // Fades the camera background to `destColor` and keeps it there: presets leave it alone until
  // ResetToWeatherBackgroundColor fades back to the last preset's background.
  void SetOverrideBackgroundColor(Color destColor, float totalTime);
  void ResetToWeatherBackgroundColor(float totalTime);
  // Fades the blurred capture in (true) or out; nothing without a background quad.
  void SetBlurredScreenAsBackground(bool set, float duration);

  // ---- State ----
  TimeOfTheDay CurrentTimeOfTheDay = TimeOfTheDay::Noon;
  WeatherState CurrentWeatherState = WeatherState::Normal;
  bool HasRain = true;
  bool HasSnow = true;
  bool HasCloud = true;
  bool HasStar = true;
  // Absent until loaded (or when a template failed to load).
  const std::shared_ptr<IWeatherParticleEffect>& RainController() const noexcept { return m_rainController; }
  const std::shared_ptr<IWeatherParticleEffect>& RippleController() const noexcept { return m_rippleController; }
  const std::shared_ptr<IWeatherParticleEffect>& SnowController() const noexcept { return m_snowController; }
  const std::shared_ptr<IWeatherParticleSystem>& CloudParticle() const noexcept { return m_cloudParticle; }
  const std::shared_ptr<IWeatherParticleSystem>& StarParticle() const noexcept { return m_starParticle; }
  Color WeatherBackgroundColor() const noexcept { return m_weatherBackgroundColor; }
  bool UsesOverrideBackgroundColor() const noexcept { return m_useOverrideBackgroundColor; }

 private:
  // A started routine's stop switch: a stopped routine ends at its next step without acting.
  using StopFlag = std::shared_ptr<bool>;
  struct Preset {
    Color ambient;
    Color background;
    Color cloud;
  };

  static void Stop(const StopFlag& flag) {
    if (flag) *flag = true;
  }
  // Starts a routine made by `make(flag)` on the manager's runner and returns its stop switch.
  template <class Make>
  StopFlag StartStoppable(Make make);
  void StopAllRoutines();

  void ApplyPreset(const Preset& preset, float duration);
  void ApplyTimeOfDayAtOnce(std::int32_t timeOfDay);
  void FadeOut(const std::shared_ptr<IWeatherParticleEffect>& effect, float time);
  void FadeIn(const std::shared_ptr<IWeatherParticleEffect>& effect, float time);

  Platform::Routine AmbientFade(Color destination, float totalTime, StopFlag stopped);
  Platform::Routine BackgroundFade(Color destination, float totalTime, StopFlag stopped);
  Platform::Routine CloudFade(Color destination, float totalTime, StopFlag stopped);
  Platform::Routine BlurredBackground(bool set, float totalTime, StopFlag stopped);
  // Loads a template through the engine's asset loader into `into` (nullptr when it fails).
  static Platform::Routine LoadTemplate(std::string_view address, std::shared_ptr<Platform::ObjectTemplate>& into);
  // Instantiate a loaded template: a rain, ripple or snow effect starts inactive; a cloud or star
  // effect starts active, developed and playing. nullptr for no template or none on it.
  std::shared_ptr<IWeatherParticleEffect> InstantiateEffect(const std::shared_ptr<Platform::ObjectTemplate>& loaded);
  std::shared_ptr<IWeatherParticleSystem> InstantiateSystem(const std::shared_ptr<Platform::ObjectTemplate>& loaded);

  IWeatherScene& m_scene;
  const Platform::Host::FrameTime& m_time;
  std::shared_ptr<IWeatherParticleEffect> m_rainController;
  std::shared_ptr<IWeatherParticleEffect> m_rippleController;
  std::shared_ptr<IWeatherParticleEffect> m_snowController;
  std::shared_ptr<IWeatherParticleSystem> m_cloudParticle;
  std::shared_ptr<IWeatherParticleSystem> m_starParticle;
  StopFlag m_lastChangeAmbientCorotine;
  StopFlag m_lastChangeBackgourndCoroutine;
  StopFlag m_lastSetBlurredScreenCoroutine;
  StopFlag m_cloudFadesStop;  // shared by the cloud fades started since it was last pulled
  Color m_overrideBackgroundColor;
  bool m_useOverrideBackgroundColor = false;
  Color m_weatherBackgroundColor = BackgroundNoon;
  std::shared_ptr<int> m_life = std::make_shared<int>(0);  // the loading routine's view of the manager
  Platform::RoutineRunner m_routines;                      // last: its routines go first
};

}  // namespace VORN::ZQ_WeatherSystem
