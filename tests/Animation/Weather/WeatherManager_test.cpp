#include "Animation/Weather/WeatherManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Animation/Weather/RecordingWeatherScene.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::ZQ_WeatherSystem {
namespace {

using Platform::LogLevel;

constexpr Color White{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float Frame = 0.25f;  // seconds per test frame

// The five presets as the level designers set them.
struct PresetColors {
  Color ambient, background, cloud;
};
constexpr PresetColors DayNormal{{0.45f, 0.45f, 0.45f, 1}, {0.17f, 0.67f, 1, 1}, {1, 1, 1, 1}};
constexpr PresetColors Night{{0.2f, 0.25f, 0.55f, 1}, {0.16f, 0.17f, 0.27f, 1}, {0.3f, 0.3f, 0.4f, 1}};
constexpr PresetColors DayRain{{0.31f, 0.31f, 0.31f, 0.31f}, {0.6f, 0.66f, 0.7f, 1}, {0.69f, 0.69f, 0.745f, 1}};
constexpr PresetColors DaySnow{{0.28f, 0.48f, 0.62f, 1}, {0.64f, 0.94f, 1, 1}, {1, 1, 1, 1}};
constexpr PresetColors Void{{0.29f, 0.25f, 0.34f, 1}, {0.16f, 0.11f, 0.17f, 1}, {0.34f, 0.12f, 0.27f, 1}};

std::string Describe(Color c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
         std::to_string(c.a) + ")";
}

// A level's weather: the effect templates in an asset catalogue, a recording scene, the manager
// and the host's runner for the loading routine, stepped frame by frame by hand.
class WeatherTest : public ::testing::Test {
 protected:
  WeatherTest() : m_catalog(m_folder.Path()) {
    VivideUtil::Reinitialize();
    AddTemplate(WeatherManager::RainPrefabPath, "rain", R"({"WeatherParticleMeshGenerator": {"GradulTime": 6}})");
    AddTemplate(WeatherManager::RipplePrefabPath, "ripple", R"({"WeatherParticleMeshGenerator": {}})");
    AddTemplate(WeatherManager::SnowPrefabPath, "snow", R"({"WeatherParticleMeshGenerator": {"GradulTime": 8}})");
    AddTemplate(WeatherManager::CloudPrefabPath, "cloud",
                R"({"ParticleSystem": {"colorKeys": [[0.9, 0.8, 0.7, 1], [0.5, 0.5, 0.5, 1]]}})");
    AddTemplate(WeatherManager::StarPrefabPath, "star", R"({"ParticleSystem": {}})");
    m_time.DeltaTime = Frame;
    m_manager = std::make_unique<WeatherManager>(m_scene, m_time);
    m_manager->Start();
  }
  ~WeatherTest() override {
    m_manager.reset();
    VivideUtil::Reinitialize();
  }

  void AddTemplate(std::string_view address, const std::string& name, const std::string& components) {
    const std::string file = name + ".template";
    std::ofstream(m_folder.Path() / file, std::ios::binary)
        << R"({"name": ")" << name << R"(", "components": )" << components << "}";
    m_catalog.AddFromJson(R"({"assets": [{"address": ")" + std::string(address) +
                          R"(", "type": "ObjectTemplate", "file": ")" + file + R"("}]})");
  }

  // One rendered frame: the asset system, the host's routines, then the manager's.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      m_catalog.Pump();
      m_host.Pump();
      m_manager->PumpRoutines();
    }
  }
  void Load(std::int32_t timeOfDay, std::int32_t weather, bool hasRain = true, bool hasSnow = true,
            bool hasCloud = true, bool hasStar = true) {
    m_host.Start(m_manager->LoadDataAndInit(timeOfDay, weather, hasRain, hasSnow, hasCloud, hasStar));
    for (int i = 0; i < 50 && m_host.RunningCount() > 0; ++i) Step();
    ASSERT_EQ(m_host.RunningCount(), 0u) << "the loading routine did not end";
  }
  // Frames until the ambient light shows `target`; -1 when it does not within `limit`.
  int FramesUntilAmbient(Color target, int limit = 80) {
    for (int frames = 0; frames <= limit; ++frames) {
      if (m_scene.Ambient == target) return frames;
      Step();
    }
    return -1;
  }
  int FramesUntilBackground(Color target, int limit = 80) {
    for (int frames = 0; frames <= limit; ++frames) {
      if (m_scene.Background == target) return frames;
      Step();
    }
    return -1;
  }
  void Settle() { Step(80); }
  bool HasEvent(const std::string& event) const {
    return std::find(m_scene.Events.begin(), m_scene.Events.end(), event) != m_scene.Events.end();
  }
  std::vector<std::string> EventsSince(std::size_t from) const {
    return {m_scene.Events.begin() + static_cast<std::ptrdiff_t>(from), m_scene.Events.end()};
  }
  std::shared_ptr<RecordingWeatherParticleEffect> Effect(const std::string& name) const {
    return m_scene.ParticleEffect(name);
  }
  std::vector<Color> CloudKeys() const { return m_scene.ParticleSystem("cloud")->ColorKeys(); }

  Platform::ScopedDataFolder m_folder;
  Platform::AssetCatalog m_catalog;
  Platform::ScopedAssetCatalog m_current{m_catalog};
  Platform::CapturingLogSink m_log;
  Platform::Host::FrameTime m_time;
  RecordingWeatherScene m_scene{m_time};
  std::unique_ptr<WeatherManager> m_manager;
  Platform::RoutineRunner m_host;
};

TEST(WeatherGrayscaleTest, Rec601Luma) {
  EXPECT_FLOAT_EQ(Grayscale({1, 0, 0, 1}), 0.299f);
  EXPECT_FLOAT_EQ(Grayscale({0, 1, 0, 1}), 0.587f);
  EXPECT_FLOAT_EQ(Grayscale({0, 0, 1, 1}), 0.114f);
  EXPECT_FLOAT_EQ(Grayscale({1, 1, 1, 0}), 1.0f);  // alpha plays no part
}

TEST_F(WeatherTest, PresetsHaveTheirExactColours) {
  struct Case {
    const char* what;
    void (WeatherManager::*apply)(float);
    PresetColors colors;
  };
  const Case cases[] = {
      {"night", &WeatherManager::ChangeToNightColorSetting, Night},
      {"day with rain", &WeatherManager::ChangeToDayRainColorSetting, DayRain},
      {"day with snow", &WeatherManager::ChangeToDaySnowColorSetting, DaySnow},
      {"void", &WeatherManager::ChangeToVoidColorSetting, Void},
      {"day without weather", &WeatherManager::ChangeToDayNormalColorSetting, DayNormal},
  };
  Load(0, 0);
  for (const Case& c : cases) {
    // Over 0 s the destination is set at the first step.
    (m_manager.get()->*c.apply)(0.0f);
    EXPECT_EQ(m_scene.Ambient, c.colors.ambient) << c.what << ": " << Describe(m_scene.Ambient);
    EXPECT_EQ(m_scene.Background, c.colors.background) << c.what << ": " << Describe(m_scene.Background);
    for (const Color& key : CloudKeys()) EXPECT_EQ(key, c.colors.cloud) << c.what;
    EXPECT_EQ(m_manager->WeatherBackgroundColor(), c.colors.background) << c.what;
    Settle();
  }
  EXPECT_EQ(WeatherManager::DefaultDayNightChangeTime, 4.0f);
}

TEST_F(WeatherTest, FadesStepByTheScaledFrameTime) {
  Load(0, 0);
  m_scene.Ambient = {0, 0, 0, 1};
  m_scene.Background = {0, 0, 0, 1};
  m_manager->ChangeToNightColorSetting(2.0f);
  // Elapsed 0 at the first step, then a quarter second per frame.
  EXPECT_EQ(m_scene.Ambient, (Color{0, 0, 0, 1}));
  Step(4);  // 1 s: half way
  EXPECT_FLOAT_EQ(m_scene.Ambient.r, 0.1f);
  EXPECT_FLOAT_EQ(m_scene.Ambient.b, 0.275f);
  EXPECT_FLOAT_EQ(m_scene.Background.b, 0.135f);
  Step(3);  // 1.75 s
  EXPECT_NE(m_scene.Ambient, Night.ambient);
  Step(1);  // 2 s: exactly the preset
  EXPECT_EQ(m_scene.Ambient, Night.ambient);
  EXPECT_EQ(m_scene.Background, Night.background);
  for (const Color& key : CloudKeys()) EXPECT_EQ(key, Night.cloud);

  // A frame time of 0 (a paused game) holds a fade where it is.
  m_time.DeltaTime = 0.0f;
  m_manager->ChangeToVoidColorSetting(1.0f);
  Step(10);
  EXPECT_EQ(m_scene.Ambient, Night.ambient);
  m_time.DeltaTime = Frame;
  EXPECT_EQ(FramesUntilAmbient(Void.ambient), 5);  // the first step added nothing
}

TEST_F(WeatherTest, AmbientFadeJumpsBetweenColoursOfTheSameGrayscale) {
  Load(0, 0);
  struct Case {
    const char* what;
    Color start, destination;
    int frames;  // until the destination shows, over a 4 s fade
  };
  const Case cases[] = {
      {"a different hue of the same luma", {0.587f, 0, 0, 1}, {0, 0.299f, 0, 1}, 0},
      {"alpha alone differs", {0.45f, 0.45f, 0.45f, 0.2f}, {0.45f, 0.45f, 0.45f, 1}, 0},
      {"the same mean, another luma", {0.6f, 0.45f, 0.3f, 1}, {0.45f, 0.45f, 0.45f, 1}, 16},
  };
  for (const Case& c : cases) {
    Settle();
    m_scene.Ambient = c.start;
    m_manager->SetOverrideLightColor(c.destination, 4.0f);
    EXPECT_EQ(FramesUntilAmbient(c.destination), c.frames) << c.what;
  }
  // The background fade has no such shortcut.
  m_scene.Background = {0.587f, 0, 0, 1};
  m_manager->SetOverrideBackgroundColor({0, 0.299f, 0, 1}, 4.0f);
  EXPECT_EQ(FramesUntilBackground({0, 0.299f, 0, 1}), 16);
}

TEST_F(WeatherTest, WeatherSwitchTable) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> before;  // weathers switched to first, at once
    std::int32_t weather;
    float duration;
    std::vector<std::string> particles;  // the particle calls of the switch, in order
    PresetColors colors;
    int colourFrames;  // frames of 0.25 s until the colours show
  };
  const Case cases[] = {
      {"rain from normal", {}, 1, 2.0f, {"rain active 1", "rain start 2", "ripple active 1", "ripple start 2"},
       DayRain, 8},
      {"rain from snow", {2}, 1, 2.0f,
       {"snow stop 1 0", "rain active 1", "rain start 6", "ripple active 1", "ripple start 6"}, DayRain, 16},
      {"snow from normal", {}, 2, 3.0f, {"snow active 1", "snow start 3"}, DaySnow, 12},
      {"snow from rain", {1}, 2, 3.0f, {"rain stop 1 0", "ripple stop 1 0", "snow active 1", "snow start 8"}, DaySnow,
       16},
      {"normal from rain: the colours take 4 s", {1}, 0, 1.0f, {"rain stop 1 0", "ripple stop 1 0"}, DayNormal, 16},
      {"normal from snow", {2}, 0, 1.0f, {"snow stop 1 0"}, DayNormal, 4},
  };
  Load(0, 0);
  for (const Case& c : cases) {
    m_manager->SetWeather(0, 0.0f);
    Settle();
    for (const std::int32_t weather : c.before) {
      ASSERT_TRUE(m_manager->SetWeather(weather, 0.0f)) << c.what;
      Settle();
    }
    const std::size_t mark = m_scene.Events.size();
    ASSERT_TRUE(m_manager->SetWeather(c.weather, c.duration)) << c.what;
    EXPECT_EQ(m_manager->GetCurrentWeather(), c.weather) << c.what;
    EXPECT_EQ(EventsSince(mark), c.particles) << c.what;
    EXPECT_EQ(FramesUntilAmbient(c.colors.ambient), c.colourFrames) << c.what;
    EXPECT_EQ(m_scene.Background, c.colors.background) << c.what;
    Settle();
  }
}

TEST_F(WeatherTest, ParticlesFadeOverTheirOwnTimes) {
  Load(0, 1);  // raining at noon
  Settle();
  ASSERT_TRUE(Effect("rain")->IsActive());
  ASSERT_EQ(Effect("rain")->Strength(), 1.0f);
  // Rain, then snow: rain and ripple are gone after 1 s while snow fades in over 8 s.
  ASSERT_TRUE(m_manager->SetWeather(2, 5.0f));
  Step(4);
  EXPECT_EQ(Effect("rain")->Strength(), 0.0f);
  EXPECT_EQ(Effect("ripple")->Strength(), 0.0f);
  EXPECT_FLOAT_EQ(Effect("snow")->Strength(), 1.25f / 8.0f);
  Step(1);
  EXPECT_FALSE(Effect("rain")->IsActive());
  EXPECT_FALSE(Effect("ripple")->IsActive());
  EXPECT_TRUE(Effect("snow")->IsActive());
  Step(11);  // 4 s: the colours are there, the snow is still fading in
  EXPECT_EQ(m_scene.Ambient, DaySnow.ambient);
  EXPECT_LT(Effect("snow")->Strength(), 1.0f);
}

TEST_F(WeatherTest, SwitchesThatChangeNothing) {
  Load(0, 0);
  m_scene.Ambient = {0, 0, 0, 1};
  m_manager->SetOverrideLightColor(White, 4.0f);
  const std::size_t running = m_manager->RunningRoutineCount();
  const std::size_t mark = m_scene.Events.size();
  // The current weather, HeadWave and other ids are refused and stop no running fade.
  for (const std::int32_t id : {0, 3, -1, 4, 1000}) {
    EXPECT_FALSE(m_manager->SetWeather(id, 1.0f)) << id;
  }
  for (const std::int32_t id : {0, 3, -1}) {
    EXPECT_FALSE(m_manager->SetTimeOfTheDay(id, 1.0f)) << id;
  }
  EXPECT_EQ(m_manager->RunningRoutineCount(), running);
  EXPECT_EQ(m_manager->GetCurrentWeather(), 0);
  EXPECT_EQ(m_manager->GetCurrentTimeOfTheDay(), 0);
  EXPECT_EQ(EventsSince(mark), std::vector<std::string>{});
  EXPECT_EQ(FramesUntilAmbient(White), 16);

  // A switch from a weather it does not start from does nothing.
  m_manager->StopRaining(1.0f);
  m_manager->StopSnowing(1.0f);
  EXPECT_EQ(EventsSince(mark), std::vector<std::string>{});
}

TEST_F(WeatherTest, TimeOfDaySwitches) {
  Load(0, 0);
  ASSERT_TRUE(m_manager->SetTimeOfTheDay(1, 2.0f));
  EXPECT_EQ(m_manager->GetCurrentTimeOfTheDay(), 1);
  EXPECT_EQ(FramesUntilAmbient(Night.ambient), 8);
  EXPECT_FALSE(m_manager->SetTimeOfTheDay(1, 2.0f));

  // At night, rain changes the particles alone; back at noon the day-with-rain preset applies.
  const Color before = m_scene.Ambient;
  ASSERT_TRUE(m_manager->SetWeather(1, 1.0f));
  Settle();
  EXPECT_EQ(m_scene.Ambient, before);
  EXPECT_EQ(m_scene.Background, Night.background);
  EXPECT_TRUE(Effect("rain")->IsActive());
  ASSERT_TRUE(m_manager->SetTimeOfTheDay(0, 1.0f));
  EXPECT_EQ(FramesUntilAmbient(DayRain.ambient), 4);
  EXPECT_EQ(m_scene.Background, DayRain.background);

  ASSERT_TRUE(m_manager->SetTimeOfTheDay(2, 0.0f));
  EXPECT_EQ(m_scene.Ambient, Void.ambient);
  EXPECT_EQ(m_manager->WeatherBackgroundColor(), Void.background);
  // The single switches do nothing when their time of day is already current.
  m_scene.Ambient = White;
  m_manager->ChangeToVoid(0.0f);
  EXPECT_EQ(m_scene.Ambient, White);
}

TEST_F(WeatherTest, BackgroundOverrideHoldsUntilReset) {
  Load(0, 0);
  const Color scripted{0.9f, 0.1f, 0.2f, 1.0f};
  m_manager->SetOverrideBackgroundColor(scripted, 1.0f);
  EXPECT_TRUE(m_manager->UsesOverrideBackgroundColor());
  EXPECT_EQ(FramesUntilBackground(scripted), 4);
  ASSERT_TRUE(m_manager->SetTimeOfTheDay(1, 1.0f));
  Settle();
  EXPECT_EQ(m_scene.Background, scripted);
  EXPECT_EQ(m_scene.Ambient, Night.ambient);
  m_manager->ResetToWeatherBackgroundColor(2.0f);
  EXPECT_FALSE(m_manager->UsesOverrideBackgroundColor());
  EXPECT_EQ(FramesUntilBackground(Night.background), 8);

  // The light override is not remembered: the next preset fades to its own colour.
  m_manager->SetOverrideLightColor(scripted, 0.0f);
  EXPECT_EQ(m_scene.Ambient, scripted);
  ASSERT_TRUE(m_manager->SetTimeOfTheDay(2, 1.0f));
  EXPECT_EQ(FramesUntilAmbient(Void.ambient), 4);

  // A preset stops the previous ambient fade: an override over 4 s does not pull the light back.
  m_manager->SetOverrideLightColor(scripted, 4.0f);
  Step(2);
  m_manager->ChangeToNightColorSetting(0.0f);
  Step(20);
  EXPECT_EQ(m_scene.Ambient, Night.ambient);
}

TEST_F(WeatherTest, LoadingInstantiatesEachEffectOnce) {
  Load(1, 0);
  EXPECT_EQ(m_scene.Events, (std::vector<std::string>{
                                "add quad", "instantiate rain", "rain active 0", "instantiate ripple",
                                "ripple active 0", "instantiate snow", "snow active 0", "instantiate cloud",
                                "cloud active 1", "cloud simulate 12", "cloud play", "instantiate star",
                                "star active 1", "star simulate 12", "star play"}));
  // Night at once, the cloud's colour keys included; a reset returns to the night background.
  EXPECT_EQ(m_scene.Ambient, Night.ambient);
  EXPECT_EQ(m_scene.Background, Night.background);
  EXPECT_EQ(CloudKeys(), (std::vector<Color>{Night.cloud, Night.cloud}));
  EXPECT_EQ(m_manager->GetCurrentTimeOfTheDay(), 1);
  m_scene.Background = White;
  m_manager->ResetToWeatherBackgroundColor(1.0f);
  EXPECT_EQ(FramesUntilBackground(Night.background), 4);

  // Raining at noon: the effects are reused and the rain starts over 4 s.
  const std::size_t mark = m_scene.Events.size();
  Load(0, 1);
  EXPECT_EQ(EventsSince(mark), (std::vector<std::string>{"rain active 1", "rain start 4", "ripple active 1",
                                                         "ripple start 4"}));
  EXPECT_EQ(m_scene.ParticleEffects().size(), 3u);
  // The fade started in the load's last frame and took one step of that frame.
  EXPECT_EQ(FramesUntilAmbient(DayRain.ambient), 15);

  // A level without rain stops the rain left from the first, without destroying it.
  const std::size_t mark2 = m_scene.Events.size();
  Load(0, 0, false, true, true, true);
  Settle();
  EXPECT_EQ(EventsSince(mark2),
            (std::vector<std::string>{"rain stop 4 0", "ripple stop 4 0", "rain active 0", "ripple active 0"}));
  EXPECT_EQ(m_manager->GetCurrentWeather(), 0);
  EXPECT_NE(m_manager->RainController(), nullptr);
}

TEST_F(WeatherTest, TimeOfDayAtLoadingOutlastsTheFadesBeforeIt) {
  // Raining at noon; the next level is at night without rain. Stopping the rain starts a fade to
  // the day colours, and the night set at once must not be pulled back to them.
  Load(0, 1);
  Settle();
  m_manager->ChangeToDayRainColorSetting(20.0f);  // and a long fade of the level before
  Step(2);
  Load(1, 0, false, true, true, true);
  Settle();
  EXPECT_EQ(m_scene.Ambient, Night.ambient) << Describe(m_scene.Ambient);
  EXPECT_EQ(m_scene.Background, Night.background) << Describe(m_scene.Background);
  EXPECT_EQ(CloudKeys(), (std::vector<Color>{Night.cloud, Night.cloud}));
  EXPECT_FALSE(Effect("rain")->IsActive());
  // Later presets fade the clouds again.
  ASSERT_TRUE(m_manager->SetTimeOfTheDay(2, 0.0f));
  EXPECT_EQ(CloudKeys().front(), Void.cloud);
}

TEST_F(WeatherTest, LoadingAtNoonKeepsTheTemplateCloudColour) {
  m_scene.CameraActiveAndEnabled = false;
  Load(0, 0);
  EXPECT_TRUE(HasEvent("use main camera"));
  EXPECT_EQ(m_scene.Ambient, DayNormal.ambient);
  EXPECT_EQ(m_scene.Background, DayNormal.background);
  EXPECT_EQ(CloudKeys(), (std::vector<Color>{{0.9f, 0.8f, 0.7f, 1}, {0.5f, 0.5f, 0.5f, 1}}));
  // A cloud fade starts from the first key and gives every key the same colour.
  m_manager->ChangeToNightColorSetting(1.0f);
  Step(2);
  EXPECT_FLOAT_EQ(CloudKeys()[1].r, 0.9f + (0.3f - 0.9f) * 0.5f);
  EXPECT_EQ(CloudKeys()[0], CloudKeys()[1]);
}

TEST_F(WeatherTest, UnwantedCloudAndStarAreDestroyedAndLoadedAgainLater) {
  Load(1, 0);
  const auto firstCloud = m_scene.ParticleSystem("cloud");
  Load(1, 0, true, true, false, false);
  EXPECT_TRUE(firstCloud->IsDestroyed());
  EXPECT_TRUE(m_scene.ParticleSystem("star")->IsDestroyed());
  EXPECT_EQ(m_manager->CloudParticle(), nullptr);
  EXPECT_EQ(m_manager->StarParticle(), nullptr);
  EXPECT_FALSE(m_manager->HasCloud);
  // Without clouds the presets start no cloud fade.
  m_manager->ChangeToVoidColorSetting(0.0f);
  EXPECT_EQ(firstCloud->ColorKeys().front(), Night.cloud);

  Load(2, 0);
  EXPECT_EQ(m_scene.ParticleSystems().size(), 4u);
  EXPECT_EQ(m_manager->CloudParticle()->FirstColorKey(), Void.cloud);
}

TEST_F(WeatherTest, MissingTemplatesLeaveTheirEffectsAbsent) {
  // A catalogue without the ripple and the cloud, and a snow template without a generator.
  VivideUtil::Reinitialize();
  Platform::ScopedDataFolder folder;
  Platform::AssetCatalog catalog(folder.Path());
  Platform::ScopedAssetCatalog current{catalog};
  {
    std::ofstream(folder.Path() / "rain.template") << R"({"name": "rain", "components": {
        "WeatherParticleMeshGenerator": {}}})";
    std::ofstream(folder.Path() / "snow.template") << R"({"name": "snow", "components": {}})";
    catalog.AddFromJson(R"({"assets": [
        {"address": "Assets/BakedAssets/Weather/rain.prefab", "type": "ObjectTemplate", "file": "rain.template"},
        {"address": "Assets/BakedAssets/Weather/snow.prefab", "type": "ObjectTemplate", "file": "snow.template"}]})");
  }
  m_host.Start(m_manager->LoadDataAndInit(0, 0, true, true, true, false));
  for (int i = 0; i < 50 && m_host.RunningCount() > 0; ++i) {
    catalog.Pump();
    Step();
  }
  ASSERT_EQ(m_host.RunningCount(), 0u);
  EXPECT_NE(m_manager->RainController(), nullptr);
  EXPECT_EQ(m_manager->RippleController(), nullptr);
  EXPECT_EQ(m_manager->SnowController(), nullptr);
  EXPECT_EQ(m_manager->CloudParticle(), nullptr);

  // Rain works without ripples; snow does nothing, but the call is not refused.
  const std::size_t mark = m_scene.Events.size();
  ASSERT_TRUE(m_manager->SetWeather(1, 1.0f));
  EXPECT_EQ(EventsSince(mark), (std::vector<std::string>{"rain active 1", "rain start 1"}));
  EXPECT_EQ(FramesUntilAmbient(DayRain.ambient), 4);
  EXPECT_TRUE(m_manager->SetWeather(2, 1.0f));
  EXPECT_EQ(m_manager->GetCurrentWeather(), 1);
}

TEST_F(WeatherTest, LoadingRoutineOutlivingTheManagerStops) {
  m_host.Start(m_manager->LoadDataAndInit(1, 1, true, true, true, true));
  m_manager.reset();
  for (int i = 0; i < 20; ++i) {
    m_catalog.Pump();
    m_host.Pump();
  }
  EXPECT_EQ(m_host.RunningCount(), 0u);
  EXPECT_TRUE(m_scene.ParticleEffects().empty());
  m_manager = std::make_unique<WeatherManager>(m_scene, m_time);
}

TEST_F(WeatherTest, UnknownTimeOfDayFromTheLevelIsLoggedAndKept) {
  Load(1, 0);
  Load(7, 9);
  EXPECT_EQ(m_manager->GetCurrentTimeOfTheDay(), 1);
  EXPECT_EQ(m_manager->GetCurrentWeather(), 0);
  EXPECT_EQ(m_scene.Ambient, Night.ambient);
  EXPECT_EQ(m_log.Messages(LogLevel::Warning), std::vector<std::string>{"Unknown time of day 7, keeping 1"});
}

TEST_F(WeatherTest, BlurredBackgroundFadesInAndOut) {
  RecordingBackgroundQuad& quad = *m_scene.Quad();
  EXPECT_FALSE(quad.IsEnabled());
  m_manager->SetBlurredScreenAsBackground(true, 1.0f);
  EXPECT_TRUE(quad.IsEnabled());
  EXPECT_EQ(quad.Captures(), 1);
  EXPECT_EQ(quad.Blend(), 0.0f);
  Step(2);
  EXPECT_EQ(quad.Blend(), 0.5f);
  // Shown again while fading in: the running fade stops and the blend stays where it was.
  m_manager->SetBlurredScreenAsBackground(true, 1.0f);
  Step(10);
  EXPECT_EQ(quad.Blend(), 0.5f);
  EXPECT_EQ(quad.Captures(), 1);

  m_manager->SetBlurredScreenAsBackground(false, 1.0f);
  EXPECT_EQ(quad.Blend(), 1.0f);
  Step(3);
  EXPECT_EQ(quad.Blend(), 0.25f);
  EXPECT_TRUE(quad.IsEnabled());
  Step(1);
  EXPECT_FALSE(quad.IsEnabled());
  EXPECT_EQ(m_manager->RunningRoutineCount(), 0u);

  // A second start adds no second quad.
  m_manager->Start();
  EXPECT_EQ(m_scene.Quad(), &quad);
}

TEST(WeatherWithoutSceneObjectsTest, NoCameraNoQuadChangesNothing) {
  Platform::Host::FrameTime time;
  time.DeltaTime = Frame;
  RecordingWeatherScene scene{time};
  scene.CameraPresent = false;
  scene.Background = White;
  WeatherManager manager(scene, time);
  // Not started: no background quad.
  manager.SetBlurredScreenAsBackground(true, 1.0f);
  EXPECT_EQ(manager.RunningRoutineCount(), 0u);
  manager.ChangeToNightColorSetting(1.0f);
  for (int i = 0; i < 10; ++i) manager.PumpRoutines();
  EXPECT_EQ(scene.Background, White);
  EXPECT_EQ(scene.Ambient, Night.ambient);
  EXPECT_EQ(manager.RunningRoutineCount(), 0u);
  // Without a controller the weather stays.
  EXPECT_TRUE(manager.SetWeather(2, 1.0f));
  EXPECT_EQ(manager.GetCurrentWeather(), 0);
}

}  // namespace
}  // namespace VORN::ZQ_WeatherSystem
