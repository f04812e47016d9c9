// The level host's weather on the sample level, drawn in a frame loop on the recording backend:
// the host makes a weather manager over the frame loop's scene in a drawn game only, hands it to
// the world's services and the scripts, loads it with the level's weather settings, and its
// colours light the renderer and clear the frame; a rainy level fades to the rain preset over
// the standard 4 s; the scripts' weather, light and sky calls reach the scene.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "Animation/Weather/RecordingWeatherScene.h"
#include "Animation/Weather/WeatherManager.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/HostWeatherScene.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Scripting/ScriptEvaluation.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace fs = std::filesystem;
using Testing::SampleSource;
using ZQ_WeatherSystem::WeatherManager;
using Color = Platform::Host::Color;

void ExpectColor(Color actual, Color expected, const char* what) {
  EXPECT_EQ(actual.r, expected.r) << what;
  EXPECT_EQ(actual.g, expected.g) << what;
  EXPECT_EQ(actual.b, expected.b) << what;
  EXPECT_EQ(actual.a, expected.a) << what;
}

// A catalogue of weather effect templates only, in a folder of its own.
class WeatherCatalog {
 public:
  WeatherCatalog() {
    m_folder = fs::temp_directory_path() / ("vorn-weather-" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
    Write("rain.json", R"({"name": "rain", "components": {"WeatherParticleMeshGenerator":
        {"MeshType": 0, "MaxParticleRate": 12, "RainDropCount": 50, "GradulTime": 3}}})");
    Write("ripple.json", R"({"name": "ripple", "components": {"WeatherParticleMeshGenerator":
        {"MeshType": 2, "MaxParticleRate": 6, "RainDropCount": 20}}})");
    Write("catalog.json", R"({"assets": [
        {"address": "Assets/BakedAssets/Weather/rain.prefab", "type": "ObjectTemplate", "file": "rain.json"},
        {"address": "Assets/BakedAssets/Weather/ripple.prefab", "type": "ObjectTemplate", "file": "ripple.json"}]})");
    m_catalog = Platform::AssetCatalog::FromFolder(m_folder);
  }
  ~WeatherCatalog() {
    std::error_code ec;
    fs::remove_all(m_folder, ec);
  }
  Platform::AssetCatalog& Catalog() { return *m_catalog; }

 private:
  void Write(const char* name, const char* text) { std::ofstream(m_folder / name) << text; }
  fs::path m_folder;
  std::unique_ptr<Platform::AssetCatalog> m_catalog;
};

// The sample drawn in a frame loop on the recording backend at 60 frames a second, with the
// frame loop's weather scene.
struct WeatherPlay final : Platform::Host::FrameHandler {
  explicit WeatherPlay(Platform::AssetCatalog& catalog, HostScene extra = {}) : current(catalog) {
    extra.Time = &loop.Time();
    extra.Platform = &platform;
    extra.Device = &device;
    extra.Camera = &camera;
    if (extra.WeatherManager == nullptr) extra.WeatherScene = &weather;
    scene = extra;
    NewHost();
  }
  void NewHost() {
    host.reset();
    host = std::make_unique<VORNPlayer>(scene);
    host->RandomSeed = 5;
  }
  void OnFixedStep() override { host->OnFixedStep(); }
  void OnUpdate() override { host->OnPresentationUpdate(); }
  void OnPump() override {
    Platform::AssetCatalog::Current().Pump();
    host->PumpRoutines();
  }
  void Frame() {
    loop.RunFrame();
    clock.Advance(1.0 / 60.0);
  }
  void RunUntilRunning() {
    for (int frames = 0; frames < 20000 && !host->LoadFailed() && !host->IsRunning(); ++frames) Frame();
  }
  // Frames until `seconds` of frame time have passed.
  void RunFor(double seconds) {
    const double end = loop.Time().TimeSeconds + seconds;
    while (loop.Time().TimeSeconds < end) Frame();
  }
  std::string Eval(const std::string& expression) {
    auto* engine = dynamic_cast<Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine*>(
        host->Scripts()->Runtime().GetScriptingEngine());
    if (engine == nullptr) return "(no engine)";
    return Scripting::Testing::EvaluateAsText(*engine, host->Game()->EndGame(), expression);
  }
  Color Ambient() { return backend.GetRenderer().AmbientColor(); }

  Platform::ScopedAssetCatalog current;
  Platform::Host::RecordingBackend backend;
  Platform::Host::FakeClock clock;
  Platform::Host::FrameLoop loop{backend, clock, *this};
  FrameLoopPlatform platform{loop};
  BackendDevice device{backend};
  HostWeatherScene weather{loop};
  Testing::StillCameraRig camera;
  HostScene scene;
  std::unique_ptr<VORNPlayer> host;
};

class WeatherHost : public ::testing::Test {
 protected:
  void SetUp() override { VORNPlayer::OverridingLevelSource = SampleSource(); }
  void TearDown() override { VORNPlayer::OverridingLevelSource.reset(); }
  // The sample with other weather settings.
  static void UseWeather(std::shared_ptr<vorn::engine::proto::WeatherSettings> settings) {
    LevelSource source = SampleSource();
    source.OnAfterDataLoad = [settings](const std::string&, Simulation::SharedData& data) { data.WeatherSettings = settings.get(); };
    VORNPlayer::OverridingLevelSource = source;
  }
  // The sample with rain.
  static void UseRain() {
    auto settings = std::make_shared<vorn::engine::proto::WeatherSettings>();
    settings->set_has_rain(true);
    settings->set_weather(vorn::engine::proto::WeatherSettings::RAIN);
    UseWeather(settings);
  }
  Platform::ScopedDataFolder m_folder;
  Testing::CapturedLog m_log;
  Platform::AssetCatalog m_empty;
};

const Simulation::HostServices& Services(VORNPlayer& host) {
  return host.Game()->World().GetExistingSimulationSystem<Simulation::SharedDataSystem>()->Services();
}

TEST_F(WeatherHost, ADrawnGameGetsTheWeatherOfItsLevelAndAHeadlessOneNone) {
  // The sample: noon without weather, with a cloud (whose template the catalogue lacks).
  WeatherPlay play(m_empty);
  play.loop.SetClearColor({0.0f, 0.0f, 0.0f, 1.0f});
  play.host->Start();
  play.RunUntilRunning();
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  WeatherManager* manager = play.host->Weather();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(Services(*play.host).WeatherManager, manager);
  EXPECT_EQ(manager->GetCurrentTimeOfTheDay(), 0);
  EXPECT_EQ(manager->GetCurrentWeather(), 0);
  EXPECT_TRUE(manager->HasCloud);
  EXPECT_EQ(manager->CloudParticle(), nullptr) << "a template that is not there leaves the effect absent";
  EXPECT_NE(play.weather.Quad(), nullptr) << "the manager's start adds the background quad";
  // The noon preset lights the models and clears the frame.
  play.Frame();
  ExpectColor(play.Ambient(), WeatherManager::AmbientNoon, "ambient");
  ExpectColor(play.loop.ClearColor(), WeatherManager::BackgroundNoon, "background");
  ExpectColor(play.backend.Recorder().LastClear(), WeatherManager::BackgroundNoon, "the frame's clear colour");
  EXPECT_EQ(play.Eval("math.abs(VORN.GetCurrentLightColor().x - 0.45 * 255) < 0.001"), "true") << "read back ×255";

  // Headless: no manager anywhere, and the scripts' weather calls are quiet no-ops.
  play.host.reset();
  VORNPlayer headless;
  headless.RandomSeed = 5;
  headless.Start();
  Testing::PumpLoad(headless);
  ASSERT_TRUE(headless.IsRunning()) << headless.LoadError;
  EXPECT_EQ(headless.Weather(), nullptr);
  EXPECT_EQ(Services(headless).WeatherManager, nullptr);
  auto* engine = dynamic_cast<Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine*>(
      headless.Scripts()->Runtime().GetScriptingEngine());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(Scripting::Testing::EvaluateAsText(*engine, headless.Game()->EndGame(), "(VORN.SetWeather(1, 1) or 0) + VORN.GetWeather()"), "0");
  EXPECT_EQ(Scripting::Testing::EvaluateAsText(*engine, headless.Game()->EndGame(), "VORN.GetCurrentLightColor().y == 0"), "true");
}

TEST_F(WeatherHost, TheScenesOwnWeatherManagerIsTakenAndLoadedWithoutSettingsByTheDefaults) {
  // A level without weather settings: the defaults (noon, normal, no effect) with a notice.
  UseWeather(nullptr);
  Platform::Host::FrameTime time;
  ZQ_WeatherSystem::RecordingWeatherScene scene(time);
  WeatherManager given(scene, time);
  WeatherPlay play(m_empty, HostScene{.WeatherManager = &given});
  play.host->Start();
  play.RunUntilRunning();
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  EXPECT_EQ(play.host->Weather(), &given);
  EXPECT_EQ(Services(*play.host).WeatherManager, &given);
  EXPECT_TRUE(m_log.Has("Info: Not find weather setting, use default"));
  EXPECT_FALSE(given.HasRain || given.HasSnow || given.HasCloud || given.HasStar);
  ExpectColor(scene.Ambient, WeatherManager::AmbientNoon, "the given scene's ambient");
  ExpectColor(play.Ambient(), Platform::Host::Renderer::DefaultAmbientColor, "the frame loop's scene is not the manager's");
  // The scripts reach the given manager too.
  EXPECT_EQ(play.Eval("VORN.SetTimeOfTheDay(2, 0) or VORN.GetTimeOfTheDay()"), "2");
  play.Frame();
  ExpectColor(scene.Ambient, WeatherManager::AmbientVoid, "void");
}

TEST_F(WeatherHost, ARainyLevelFadesToTheRainPresetOverTheStandardChange) {
  UseRain();
  WeatherCatalog catalog;
  WeatherPlay play(catalog.Catalog());
  play.host->Start();
  // The rain starts at the end of the weather step, early in the load.
  for (int frames = 0; frames < 20000 && !play.host->LoadFailed(); ++frames) {
    play.Frame();
    if (play.host->Weather()->GetCurrentWeather() == 1) break;
  }
  ASSERT_EQ(play.host->Weather()->GetCurrentWeather(), 1) << play.host->LoadError;
  ASSERT_EQ(play.weather.Effects().size(), 2u) << "rain and ripples";
  const std::shared_ptr<HostWeatherEffect> rain = play.weather.Effects()[0];
  EXPECT_EQ(rain->Name(), "rain");
  EXPECT_TRUE(rain->IsActive());

  // Half-way the ambient light is between noon and rain; after 4 s it is the rain preset exactly.
  play.RunFor(2.0);
  const float halfway = play.Ambient().r;
  EXPECT_LT(halfway, WeatherManager::AmbientNoon.r);
  EXPECT_GT(halfway, WeatherManager::AmbientRain.r);
  EXPECT_NEAR(halfway, (WeatherManager::AmbientNoon.r + WeatherManager::AmbientRain.r) / 2, 0.01f);
  play.RunFor(2.1);
  ExpectColor(play.Ambient(), WeatherManager::AmbientRain, "ambient");
  ExpectColor(play.loop.ClearColor(), WeatherManager::BackgroundRain, "background");
  // The drops faded in over the same 4 s: full emission, with their mesh (3 vertices a drop).
  EXPECT_EQ(rain->Particles.Main.EmissionRate, 12.0f);
  ASSERT_NE(rain->ParticleMesh(), nullptr);
  EXPECT_EQ(rain->ParticleMesh()->Vertices.size(), 150u);

  // The script stops the rain: the drops fade out and go inactive, the colours return to noon.
  play.RunUntilRunning();
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  EXPECT_EQ(play.Eval("VORN.SetWeather(0, 1) or VORN.GetWeather()"), "0");
  play.RunFor(4.1);
  EXPECT_FALSE(rain->IsActive());
  EXPECT_EQ(rain->Particles.Main.EmissionRate, 0.0f);
  ExpectColor(play.Ambient(), WeatherManager::AmbientNoon, "ambient after the rain");
  ExpectColor(play.loop.ClearColor(), WeatherManager::BackgroundNoon, "background after the rain");

  // The next level's host makes its effects afresh: none are left from the last one's.
  play.host.reset();
  EXPECT_TRUE(play.weather.Effects().empty());
  play.NewHost();
  play.host->Start();
  play.RunUntilRunning();
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  EXPECT_EQ(play.weather.Effects().size(), 2u);
  EXPECT_EQ(play.host->Weather()->GetCurrentWeather(), 1);
}

// The rain's draws of the frame rendered last: one instance per live drop particle, at the
// particle's position, in its colour.
std::vector<const Platform::Host::ModelDraw*> WeatherDraws(Platform::Host::RecordingBackend& backend) {
  std::vector<const Platform::Host::ModelDraw*> draws;
  for (const Platform::Host::ModelDraw& draw : backend.Recorder().RenderedModelDraws())
    if (draw.Material.Shader() == Platform::Host::WeatherParticleShader) draws.push_back(&draw);
  return draws;
}

TEST_F(WeatherHost, ARainyLevelDrawsEachLiveDropParticleWithTheRainMeshAfterTheScene) {
  UseRain();
  WeatherCatalog catalog;
  WeatherPlay play(catalog.Catalog());
  play.host->Start();
  play.RunUntilRunning();
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  play.RunFor(4.1);
  ASSERT_EQ(play.weather.Effects().size(), 2u);
  const std::shared_ptr<HostWeatherEffect> rain = play.weather.Effects()[0];
  const std::shared_ptr<HostWeatherEffect> ripple = play.weather.Effects()[1];
  play.Frame();
  const std::size_t drops = rain->Particles.Particles().Size();
  ASSERT_GT(drops, 0u);
  ASSERT_NE(rain->GpuMesh(), 0u);
  EXPECT_EQ(play.backend.Recorder().Meshes().at(rain->GpuMesh()).Positions.size(), 150u) << "the generator's 50 drops";
  std::size_t rainInstances = 0, rippleInstances = 0;
  for (const Platform::Host::ModelDraw* draw : WeatherDraws(play.backend)) {
    EXPECT_TRUE(draw->Instanced);
    EXPECT_GE(draw->RenderQueue(), 3000) << "after the opaque scene";
    ASSERT_NE(draw->Material.Find("_MeshType"), nullptr);
    if (draw->Mesh == rain->GpuMesh()) {
      for (int i = 0; i < draw->InstanceCount; ++i) {
        const Platform::Vector3& at = rain->Particles.Particles().Position[rainInstances + static_cast<std::size_t>(i)];
        EXPECT_EQ(draw->Matrices[static_cast<std::size_t>(i)].At(0, 3), at.x);
        EXPECT_EQ(draw->Matrices[static_cast<std::size_t>(i)].At(2, 3), at.z);
      }
      rainInstances += static_cast<std::size_t>(draw->InstanceCount);
    } else if (draw->Mesh == ripple->GpuMesh()) {
      rippleInstances += static_cast<std::size_t>(draw->InstanceCount);
    }
  }
  EXPECT_EQ(rainInstances, drops);
  EXPECT_EQ(rippleInstances, ripple->Particles.Particles().Size());

  // Stopped, the drops live out their lives and then nothing of the weather is drawn.
  EXPECT_EQ(play.Eval("VORN.SetWeather(0, 1) or VORN.GetWeather()"), "0");
  play.RunFor(4.1);
  play.Frame();
  EXPECT_TRUE(WeatherDraws(play.backend).empty());
  // The simulation is untouched by the drawing: the game goes on.
  EXPECT_TRUE(play.host->IsRunning());
}

TEST_F(WeatherHost, TheScriptsTimeOfDayLightAndSkyCallsReachTheScene) {
  WeatherPlay play(m_empty);
  play.host->Start();
  play.RunUntilRunning();
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;

  // Night over 4 s; the same time of day again and an unknown one change nothing.
  EXPECT_EQ(play.Eval("VORN.SetTimeOfTheDay(1, 4) or VORN.GetTimeOfTheDay()"), "1");
  EXPECT_EQ(play.Eval("VORN.SetTimeOfTheDay(1, 4) or VORN.SetTimeOfTheDay(7, 4) or VORN.GetTimeOfTheDay()"), "1");
  play.RunFor(4.1);
  ExpectColor(play.Ambient(), WeatherManager::AmbientNight, "night ambient");
  ExpectColor(play.loop.ClearColor(), WeatherManager::BackgroundNight, "night background");

  // The sky override holds through a change of the time of day until it is reset; a duration
  // of 0 still blends over a frame.
  play.Eval("VORN.SetSkyboxColor(1, 0, 0.5, 0)");
  play.Frame();
  play.Frame();
  ExpectColor(play.loop.ClearColor(), {1.0f, 0.0f, 0.5f, 1.0f}, "the override");
  play.Eval("VORN.SetTimeOfTheDay(0, 0)");
  play.RunFor(0.1);
  ExpectColor(play.loop.ClearColor(), {1.0f, 0.0f, 0.5f, 1.0f}, "the override holds");
  ExpectColor(play.Ambient(), WeatherManager::AmbientNoon, "noon ambient");
  play.Eval("VORN.ResetSkyboxColor(0)");
  play.RunFor(0.1);
  ExpectColor(play.loop.ClearColor(), WeatherManager::BackgroundNoon, "back to the weather's background");

  // The light override: components 0..255 in, alpha 1; read back ×255.
  // A duration of 0 still blends over 0.015 s: the first step keeps the colour it starts from.
  play.Eval("VORN.SetOverrideLightColor({x = 51, y = 102, z = 255}, 0)");
  ExpectColor(play.Ambient(), WeatherManager::AmbientNoon, "the blend's first step");
  play.RunFor(0.1);
  ExpectColor(play.Ambient(), {51.0f / 255.0f, 102.0f / 255.0f, 1.0f, 1.0f}, "the light override");
  EXPECT_EQ(play.Eval("VORN.GetCurrentLightColor().z == 255"), "true");

  // The blurred background fades in on the quad and out again.
  play.Eval("VORN.SetBlurredScreenCaptureAsBackground(true, 0.5)");
  play.RunFor(0.6);
  ASSERT_NE(play.weather.Quad(), nullptr);
  EXPECT_TRUE(play.weather.Quad()->IsEnabled());
  EXPECT_EQ(play.weather.Quad()->Captures(), 1);
  EXPECT_GT(play.weather.Quad()->Blend(), 0.9f);
  play.Eval("VORN.SetBlurredScreenCaptureAsBackground(false, 0.5)");
  play.RunFor(0.6);
  EXPECT_FALSE(play.weather.Quad()->IsEnabled());
}

// ---- The weather scene alone

Platform::ObjectTemplate Template(const char* name, const char* components) {
  Platform::ObjectTemplate made;
  made.Name = name;
  made.Components = nlohmann::ordered_json::parse(components);
  return made;
}

TEST_F(WeatherHost, TheSceneReadsItsTemplatesRefusingWhatIsMissingAndCappingWhatIsTooMuch) {
  Platform::Host::RecordingBackend backend;
  Platform::Host::FakeClock clock;
  Platform::Host::FrameHandler nothing;
  Platform::Host::FrameLoop loop(backend, clock, nothing);
  HostWeatherScene scene(loop);

  // A template without its component makes no effect, and says so.
  EXPECT_EQ(scene.InstantiateParticleEffect(Template("bare", R"({"ParticleSystem": {}})")), nullptr);
  EXPECT_EQ(scene.InstantiateParticleSystem(Template("bare", R"({"WeatherParticleMeshGenerator": {}})")), nullptr);
  EXPECT_TRUE(m_log.Has("Warning: The weather effect \"bare\" has no WeatherParticleMeshGenerator"));
  EXPECT_TRUE(m_log.Has("Warning: The weather effect \"bare\" has no ParticleSystem"));
  EXPECT_TRUE(scene.Effects().empty());

  // Counts beyond the caps are cut to them; values of the wrong kind keep the defaults.
  auto flood = scene.InstantiateParticleEffect(Template("flood", R"({"WeatherParticleMeshGenerator":
      {"RainDropCount": 1e12, "GradulTime": "soon", "MeshType": 1, "MaxParticleRate": 1e300},
       "ParticleSystem": {"maxParticles": -5, "startSize": -1e300}})"));
  ASSERT_NE(flood, nullptr);
  auto* effect = static_cast<HostWeatherEffect*>(flood.get());
  EXPECT_EQ(effect->Generator.RainDropCount, HostWeatherScene::MaxDrops);
  EXPECT_EQ(effect->Generator.GradulTime, 10.0f);
  EXPECT_EQ(effect->Generator.MeshType, ZQ_WeatherSystem::MeshType::Snow);
  EXPECT_EQ(effect->Generator.MaxParticleRate, 10) << "out of range";
  EXPECT_EQ(effect->Particles.Main.StartSize, 0.25f) << "out of range";
  EXPECT_EQ(effect->Particles.Main.MaxParticles, 0);
  EXPECT_EQ(effect->Particles.Main.EmissionRate, 0.0f) << "no emission before the first fade-in";
  EXPECT_TRUE(m_log.Has("Warning: The weather effect \"flood\" asks for 1000000000000 RainDropCount: 100000 are made"));

  // A cloud: its colour keys spread over a life, faded as one, prewarmed into particles; once
  // destroyed it leaves the scene.
  auto cloud = scene.InstantiateParticleSystem(Template("cloud", R"({"ParticleSystem":
      {"colorKeys": [[1, 0, 0, 1], [0, 1, 0], "x"], "emissionRate": 20, "startLifetime": 30}})"));
  ASSERT_NE(cloud, nullptr);
  auto* particles = static_cast<HostWeatherParticles*>(cloud.get());
  const auto& keys = particles->Particles.Main.ColorOverLifetime.ColorKeys;
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].Time, 0.5f);
  ExpectColor(cloud->FirstColorKey(), {1.0f, 0.0f, 0.0f, 1.0f}, "first key");
  ExpectColor(keys[1].Color, {0.0f, 1.0f, 0.0f, 1.0f}, "a key without alpha");
  ExpectColor(keys[2].Color, {1.0f, 1.0f, 1.0f, 1.0f}, "a key that is no colour");
  cloud->SetAllColorKeys(WeatherManager::CloudNight);
  for (const auto& key : keys) ExpectColor(key.Color, WeatherManager::CloudNight, "faded key");
  EXPECT_EQ(keys[2].Time, 1.0f) << "the key times stay";
  cloud->SetActive(true);
  cloud->Simulate(WeatherManager::CloudPrewarmTime);
  cloud->Play();
  EXPECT_GT(particles->Particles.Particles().Size(), 200u) << "12 s of 20 a second";
  ASSERT_EQ(scene.Systems().size(), 1u);
  cloud->DestroyObject();
  scene.Update();
  EXPECT_TRUE(scene.Systems().empty());
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
