// The weather's particles drawn for real (EGL on Mesa): a rain or snow effect of the host's
// weather scene, its particles standing where they were emitted, shows each drop or flake of the
// generator's mesh where the main camera projects it (within 1 px), in the particle's colour,
// leaves the rest of the frame to the clear colour, and draws nothing once deactivated; the
// weather's blurred background, captured from the level camera's post effects, fades in over the
// whole screen from the sharp capture to its blurred copy and goes again. The cloud and star
// effects are the sky: each live particle a disc on its backdrop plane in front of the camera,
// where its position moves it, in its colour (the cloud fade's included), behind the scene and
// the nearer backdrop in front of the farther.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Animation/PostEffects/PostEffects.h"
#include "Animation/Weather/WeatherManager.h"
#include "Engine/Host/HostWeatherScene.h"
#include "Engine/Host/LevelTerrainScene.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/device/Device.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "platform/assets/Asset.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/egl/EglBackend.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace Anim = ZQ_AnimationSystem;
using Platform::Host::Color;
using Platform::Vector3;

constexpr int Width = 480, Height = 320;
const Color Clear{0.0f, 0.0f, 0.0f, 1.0f};

std::uint8_t Channel(float value) { return static_cast<std::uint8_t>(std::lround(value * 255.0f)); }

bool Matches(const Platform::Host::Image& image, int x, int row, Color colour) {
  const std::uint8_t* p = &image.Pixels[(static_cast<std::size_t>(row) * static_cast<std::size_t>(image.Width) + static_cast<std::size_t>(x)) * 4];
  return std::abs(p[0] - Channel(colour.r)) <= 2 && std::abs(p[1] - Channel(colour.g)) <= 2 && std::abs(p[2] - Channel(colour.b)) <= 2;
}

// Whether `colour` is within 1 px of the screen point (pixels from the bottom-left corner).
bool ColourNear(const Platform::Host::Image& image, Vector3 screen, Color colour) {
  const int cx = static_cast<int>(std::floor(screen.x));
  const int cy = static_cast<int>(std::floor(screen.y));
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int x = cx + dx;
      const int row = image.Height - 1 - (cy + dy);
      if (x < 0 || row < 0 || x >= image.Width || row >= image.Height) continue;
      if (Matches(image, x, row, colour)) return true;
    }
  }
  return false;
}

struct WeatherFrames final : Platform::Host::FrameHandler {
  WeatherFrames() {
    loop.SetClearColor(Clear);
    Platform::Host::Camera& camera = loop.MainCamera();
    camera.PixelWidth = Width;
    camera.PixelHeight = Height;
    camera.Position = {0.0f, 12.0f, -12.0f};
    camera.Rotation = Platform::Host::Euler(45.0f, 0.0f, 0.0f);
  }
  void OnUpdate() override { weather.Update(); }
  void OnRender(Platform::Host::Renderer&) override {
    if (drawScene) drawScene();
  }
  Platform::Host::Image Capture() {
    Platform::Host::Image frame;
    loop.RequestCapture([&frame](const Platform::Host::Image& captured) { frame = captured; });
    loop.RunFrame();
    return frame;
  }

  std::unique_ptr<Platform::Host::HostBackend> backend =
      Platform::Host::EglBackend::Create({Platform::Host::ScreenSize{Width, Height}, {}, std::nullopt});
  Platform::Host::FakeClock clock;
  Platform::Host::FrameLoop loop{*backend, clock, *this};
  HostWeatherScene weather{loop};
  std::function<void()> drawScene;
};

struct Case {
  const char* name;
  int meshType;
  // Where a drop or flake is surely covered, from its scattered position, for a height H.
  float coveredHeight;  // times H, straight up
};

class WeatherPixels : public ::testing::TestWithParam<Case> {};

TEST_P(WeatherPixels, EachDropIsDrawnWhereTheGeneratorPutItInTheParticlesColour) {
  const Case& c = GetParam();
  WeatherFrames frames;
  ASSERT_LT(frames.loop.MainCamera().Forward().y, 0.0f) << "the camera looks down on the ground";
  Platform::ObjectTemplate effect;
  effect.Name = c.name;
  effect.Components = nlohmann::ordered_json::parse(R"({"WeatherParticleMeshGenerator": {"RegionSize": 4,
      "RainDropHight": 1, "RainDropWidth": 0.2, "RainDropCount": 12},
      "ParticleSystem": {"startSpeed": 0, "startLifetime": 1000, "startColor": [1, 0.5, 0.25, 1]}})");
  effect.Components["WeatherParticleMeshGenerator"]["MeshType"] = c.meshType;
  const auto made = std::dynamic_pointer_cast<HostWeatherEffect>(frames.weather.InstantiateParticleEffect(effect));
  ASSERT_NE(made, nullptr);
  made->Generator.Init();
  // One particle, at the ground point the camera looks at.
  made->Particles.Main.EmissionRate = 30.0f;
  for (int i = 0; i < 10 && made->Particles.Particles().Size() == 0; ++i) {
    frames.loop.RunFrame();
    frames.clock.Advance(1.0 / 30.0);
  }
  made->Particles.Main.EmissionRate = 0.0f;
  ASSERT_GE(made->Particles.Particles().Size(), 1u);
  const Vector3 origin = made->Particles.Particles().Position[0];
  EXPECT_NEAR(origin.x, 0.0f, 1e-3f);
  EXPECT_NEAR(origin.z, 0.0f, 1e-3f);

  const Platform::Host::Image image = frames.Capture();
  ASSERT_EQ(image.Width, Width);
  ASSERT_EQ(image.Height, Height);
  const Color drop{1.0f, 0.5f, 0.25f, 1.0f};
  const Platform::Host::Camera& camera = frames.loop.MainCamera();
  ASSERT_EQ(made->Generator.m_rainDropLocations.size(), 12u);
  for (const Vector3& at : made->Generator.m_rainDropLocations) {
    const Vector3 covered = origin + at + Vector3{0.0f, c.coveredHeight * made->Generator.RainDropHight, 0.0f};
    EXPECT_TRUE(ColourNear(image, camera.WorldToScreenPoint(covered), drop)) << c.name << " at " << at.x << "," << at.z;
  }
  // Away from the scatter the frame keeps its clear colour.
  for (const Vector3 far : {Vector3{-9.0f, 0.0f, -4.0f}, Vector3{9.0f, 0.0f, -4.0f}, Vector3{0.0f, 0.0f, 10.0f}})
    EXPECT_TRUE(ColourNear(image, camera.WorldToScreenPoint(far), Clear)) << far.x << "," << far.z;

  // Deactivated, the effect draws nothing.
  made->SetActive(false);
  const Platform::Host::Image after = frames.Capture();
  for (const Vector3& at : made->Generator.m_rainDropLocations) {
    const Vector3 covered = origin + at + Vector3{0.0f, c.coveredHeight * made->Generator.RainDropHight, 0.0f};
    EXPECT_FALSE(ColourNear(after, camera.WorldToScreenPoint(covered), drop)) << c.name << " at " << at.x << "," << at.z;
  }
}

// A drop's centroid is a third of its height up; a flake's centre half its side.
INSTANTIATE_TEST_SUITE_P(RainAndSnow, WeatherPixels,
                         ::testing::Values(Case{"rain", 0, 1.0f / 3.0f}, Case{"snow", 1, 0.5f}),
                         [](const auto& row) { return std::string(row.param.name); });

Platform::ObjectTemplate SkyTemplate(const char* name, const char* components) {
  Platform::ObjectTemplate sky;
  sky.Name = name;
  sky.Components = nlohmann::ordered_json::parse(components);
  return sky;
}

// Where a point of a backdrop plane `depth` ahead of the camera, (x, y) off its axis, shows:
// the screen's centre moved by the focal length over the depth.
Vector3 OnBackdrop(const Platform::Host::Camera& camera, float x, float y, float depth) {
  const float focal = 0.5f * static_cast<float>(camera.PixelHeight) / std::tan(camera.FieldOfView * 0.5f * 3.14159265f / 180.0f);
  return {0.5f * static_cast<float>(camera.PixelWidth) + x * focal / depth,
          0.5f * static_cast<float>(camera.PixelHeight) + y * focal / depth, depth};
}

TEST(WeatherSkyPixels, EachCloudOrStarParticleIsADiscOnItsBackdropWhereItsPositionPutsIt) {
  WeatherFrames frames;
  const auto made = std::dynamic_pointer_cast<HostWeatherParticles>(frames.weather.InstantiateParticleSystem(SkyTemplate(
      "stars", R"({"ParticleSystem": {"emissionRate": 4, "startLifetime": 1000, "startSpeed": 1.5, "startSize": 0.8,
                   "startColor": [1, 1, 1, 1], "colorKeys": [[1, 0.5, 0.25]], "maxParticles": 50},
                  "Background": {"offset": [1, 2, 30]}})")));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->BackgroundOffset().z, 30.0f);
  // As the manager starts it: active, prewarmed, playing.
  made->SetActive(true);
  made->Simulate(3.0f);
  made->Play();
  const Platform::Host::Camera& camera = frames.loop.MainCamera();
  const auto expectDiscs = [&](const Platform::Host::Image& image, Color colour, bool shown) {
    const Anim::ParticleArrays& live = made->Particles.Particles();
    ASSERT_GE(live.Size(), 8u);
    std::size_t seen = 0;
    for (std::size_t i = 0; i < live.Size(); ++i) {
      const Vector3 screen = OnBackdrop(camera, 1.0f + live.Position[i].x, 2.0f + live.Position[i].y, 30.0f);
      if (screen.x < 2 || screen.y < 2 || screen.x > Width - 3 || screen.y > Height - 3) continue;
      ++seen;
      EXPECT_EQ(ColourNear(image, screen, colour), shown) << "particle " << i << " at " << screen.x << "," << screen.y;
    }
    EXPECT_GE(seen, 4u) << "particles on the screen";
  };
  expectDiscs(frames.Capture(), {1.0f, 0.5f, 0.25f, 1.0f}, true);
  // Away from every disc, the clear colour: the plane's far corner is empty.
  EXPECT_TRUE(ColourNear(frames.Capture(), {2.0f, 2.0f, 0.0f}, Clear));

  // The cloud fade recolours the keys: the next frame's discs take the new colour.
  made->SetAllColorKeys({0.25f, 1.0f, 0.5f, 1.0f});
  frames.clock.Advance(1.0 / 1000.0);
  expectDiscs(frames.Capture(), {0.25f, 1.0f, 0.5f, 1.0f}, true);

  // Inactive, the sky shows nothing.
  made->SetActive(false);
  expectDiscs(frames.Capture(), {0.25f, 1.0f, 0.5f, 1.0f}, false);
}

TEST(WeatherSkyPixels, TheSkyIsBehindTheSceneAndTheNearerBackdropInFront) {
  WeatherFrames frames;
  // Motionless particles, all at the middle of their backdrops, straight ahead of the camera:
  // the nearer cloud is made first and drawn last.
  const char* still = R"({"ParticleSystem": {"emissionRate": 5, "startLifetime": 1000, "startSpeed": 0, "startSize": 4,
                          "colorKeys": [[%s]]}, "Background": {"offset": [0, 0, %s]}})";
  const auto make = [&](const char* name, const char* colour, const char* depth) {
    std::string components(still);
    components.replace(components.find("%s"), 2, colour);
    components.replace(components.find("%s"), 2, depth);
    auto made = frames.weather.InstantiateParticleSystem(SkyTemplate(name, components.c_str()));
    if (made) {
      made->SetActive(true);
      made->Simulate(1.0f);
      made->Play();
    }
    return made;
  };
  const auto cloud = make("cloud", "1, 1, 1", "40");
  const auto stars = make("stars", "1, 1, 0", "80");
  ASSERT_NE(cloud, nullptr);
  ASSERT_NE(stars, nullptr);
  const Vector3 middle{Width / 2.0f, Height / 2.0f, 0.0f};
  EXPECT_TRUE(ColourNear(frames.Capture(), middle, {1.0f, 1.0f, 1.0f, 1.0f})) << "the cloud before the stars";
  cloud->SetActive(false);
  EXPECT_TRUE(ColourNear(frames.Capture(), middle, {1.0f, 1.0f, 0.0f, 1.0f})) << "the stars behind";

  // An opaque quad of the scene, far beyond both backdrops, still covers them.
  Platform::Host::Renderer& renderer = frames.backend->GetRenderer();
  Platform::Host::MeshData far;
  far.Positions = {{-500.0f, -500.0f, 0.0f}, {500.0f, -500.0f, 0.0f}, {-500.0f, 500.0f, 0.0f}, {500.0f, 500.0f, 0.0f}};
  far.Indices = {0, 2, 1, 3, 1, 2};
  const Platform::Host::MeshId mesh = renderer.CreateMesh(far);
  Platform::Host::Material red{"Sprites/SpritesMobile"};
  Platform::Host::PropertyBlock values;
  values.SetVector("tintColor", {1.0f, 0.0f, 0.0f, 1.0f});
  values.SetVector("uvRect", {0.0f, 0.0f, 1.0f, 1.0f});
  // Facing the camera, 300 units along its view.
  const Platform::Host::Camera& camera = frames.loop.MainCamera();
  Platform::Host::Matrix4 place;
  const Vector3 columns[] = {camera.Rotation * Vector3{1, 0, 0}, camera.Rotation * Vector3{0, 1, 0},
                             camera.Rotation * Vector3{0, 0, 1}, camera.Position + camera.Forward() * 300.0f};
  for (int c = 0; c < 4; ++c) {
    place.At(0, c) = columns[c].x;
    place.At(1, c) = columns[c].y;
    place.At(2, c) = columns[c].z;
  }
  frames.drawScene = [&] { renderer.DrawMesh(mesh, red, Platform::Host::DrawPass::Main, place, values); };
  EXPECT_TRUE(ColourNear(frames.Capture(), middle, {1.0f, 0.0f, 0.0f, 1.0f})) << "the scene over the sky";
  frames.drawScene = nullptr;
  renderer.DestroyMesh(mesh);
}

// The scene of the blurred-background frames: the level camera's post effects around the
// camera's render, the weather pumped and drawn every frame, and a scene drawn while asked.
struct BackgroundFrames final : Platform::Host::FrameHandler {
  ZQ_AnimationSystem::PostEffects* effects = nullptr;
  LevelTerrainScene* scene = nullptr;  // set: its frame-loop callbacks drive the post effects
  Platform::Host::ScreenSize screen;
  HostWeatherScene* weather = nullptr;
  ZQ_WeatherSystem::WeatherManager* manager = nullptr;
  std::function<void()> drawScene;
  void OnUpdate() override {
    manager->PumpRoutines();
    weather->Update();
  }
  void OnPreCameraRender(Platform::Host::Renderer&) override {
    if (scene != nullptr) scene->OnPreCameraRender(screen, 0);
    else effects->OnPreRender();
  }
  void OnRender(Platform::Host::Renderer&) override {
    if (drawScene) drawScene();
  }
  void OnPostCameraRender(Platform::Host::Renderer&) override {
    if (scene != nullptr) scene->OnPostCameraRender();
    else effects->OnPostRender();
  }
};

// The post effects alone, or as the level's terrain scene drives them around the camera's
// render, which lets the camera draw straight to the screen while nothing needs the target:
// the screen here is no larger than the target's resolution, so the target has the screen's
// size (as at the default 1280 x 720).
class WeatherBackgroundPixels : public ::testing::TestWithParam<bool> {};

TEST_P(WeatherBackgroundPixels, TheBlurredCaptureFadesInOverTheScreenFromSharpToBlurredAndGoes) {
  constexpr int W = 64, H = 32;
  Platform::DeviceFacts capable;
  capable.SystemMemorySizeMb = 4096;
  Platform::ScopedDeviceFacts facts{capable};
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
  auto backend = Platform::Host::EglBackend::Create({Platform::Host::ScreenSize{W, H}, {}, std::nullopt});
  Platform::Host::Renderer& renderer = backend->GetRenderer();
  BackgroundFrames handler;
  handler.screen = {W, H};
  std::optional<ZQ_AnimationSystem::PostEffects> own;
  std::optional<LevelTerrainScene> terrainScene;
  ZQ_AnimationSystem::PostEffects* postEffects = nullptr;
  if (GetParam()) {
    terrainScene.emplace(renderer, nullptr);
    terrainScene->SetUpPostEffects(nullptr);
    postEffects = terrainScene->PostEffects();
    ASSERT_NE(postEffects, nullptr);
    handler.scene = &*terrainScene;
  } else {
    own.emplace(renderer, preferences);
    own->Start({W, H});
    ASSERT_TRUE(own->UseTempRt());
    ASSERT_NE(own->OutputTexture(), 0u);
    postEffects = &*own;
  }
  ZQ_AnimationSystem::PostEffects& effects = *postEffects;

  Platform::Host::FakeClock clock;
  Platform::Host::FrameLoop loop(*backend, clock, handler);
  loop.SetClearColor({0.0f, 0.0f, 1.0f, 1.0f});
  loop.MainCamera().Position = {0.0f, 0.0f, -10.0f};
  loop.MainCamera().PixelWidth = W;
  loop.MainCamera().PixelHeight = H;
  HostWeatherScene weather(loop);
  weather.FindPostEffects = [&effects] { return &effects; };
  weather.UseMainCamera();
  ZQ_WeatherSystem::WeatherManager manager(weather, loop.Time());
  manager.Start();
  ASSERT_NE(weather.Quad(), nullptr);
  handler.effects = &effects;
  handler.weather = &weather;
  handler.manager = &manager;

  // The scene: red over the left half, the clear blue on the right.
  Platform::Host::MeshData left;
  left.Positions = {{-100.0f, -100.0f, 0.0f}, {0.0f, -100.0f, 0.0f}, {-100.0f, 100.0f, 0.0f}, {0.0f, 100.0f, 0.0f}};
  left.Indices = {0, 2, 1, 3, 1, 2};
  const Platform::Host::MeshId mesh = renderer.CreateMesh(left);
  Platform::Host::Material red{"Sprites/SpritesMobile"};
  Platform::Host::PropertyBlock values;
  values.SetVector("tintColor", {1.0f, 0.0f, 0.0f, 1.0f});
  values.SetVector("uvRect", {0.0f, 0.0f, 1.0f, 1.0f});
  handler.drawScene = [&] { EXPECT_TRUE(renderer.DrawMesh(mesh, red, Platform::Host::DrawPass::Main, Platform::Host::Matrix4{}, values)); };
  const auto frame = [&] {
    Platform::Host::Image image;
    loop.RequestCapture([&image](const Platform::Host::Image& captured) { image = captured; });
    loop.RunFrame();
    clock.Advance(1.0 / 60.0);
    return image;
  };
  const Platform::Host::Image scene = frame();
  ASSERT_EQ(scene.Width, W);
  ASSERT_EQ(effects.RtWidth(), W) << "the target has the screen's size";
  ASSERT_EQ(scene.At(W / 2 - 2, H / 2).r, 255);
  ASSERT_EQ(scene.At(W / 2 + 1, H / 2).b, 255);

  // The blurred background fades in over a second, and the scene goes after one more frame:
  // the capture is of the scene of the frame before the request, or, when the camera drew that
  // one straight to the screen, of the frame after it.
  manager.SetBlurredScreenAsBackground(true, 1.0f);
  std::vector<int> nearEdge;  // the red just left of the edge, frame by frame
  for (int i = 0; i < 70; ++i) {
    const Platform::Host::Image image = frame();
    handler.drawScene = nullptr;
    nearEdge.push_back(image.At(W / 2 - 2, H / 2).r);
    EXPECT_EQ(image.At(1, H / 2).r, 255) << "the capture covers the screen, frame " << i;
    EXPECT_EQ(image.At(1, H / 2).b, 0) << "no clear colour shows, frame " << i;
    EXPECT_EQ(image.At(W - 2, H / 2).b, 255) << "frame " << i;
  }
  EXPECT_TRUE(weather.Quad()->IsEnabled());
  EXPECT_EQ(weather.Quad()->Captures(), 1);
  EXPECT_GE(nearEdge.front(), 253) << "blend 0: the sharp capture";
  EXPECT_LT(nearEdge.back(), 240) << "blend 1: the blurred copy";
  for (std::size_t i = 1; i < nearEdge.size(); ++i) EXPECT_LE(nearEdge[i], nearEdge[i - 1] + 1) << "a ramp, frame " << i;
  const int middle = nearEdge[30];
  EXPECT_LT(middle, nearEdge.front() - 2);
  EXPECT_GT(middle, nearEdge.back() + 2);

  // Hidden, the quad fades out and the clear colour is back.
  manager.SetBlurredScreenAsBackground(false, 0.5f);
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_FALSE(weather.Quad()->IsEnabled());
  const Platform::Host::Image after = frame();
  EXPECT_EQ(after.At(W / 2 - 2, H / 2).r, 0);
  EXPECT_EQ(after.At(W / 2 - 2, H / 2).b, 255);
  renderer.DestroyMesh(mesh);
}

INSTANTIATE_TEST_SUITE_P(AloneOrThroughTheLevelScene, WeatherBackgroundPixels, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "LevelScene" : "Alone"; });

}  // namespace
}  // namespace VORN::Engine::QVBridge
