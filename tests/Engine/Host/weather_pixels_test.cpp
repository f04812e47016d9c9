// The weather's particles drawn for real (EGL on Mesa): a rain or snow effect of the host's
// weather scene, its particles standing where they were emitted, shows each drop or flake of the
// generator's mesh where the main camera projects it (within 1 px), in the particle's colour,
// leaves the rest of the frame to the clear colour, and draws nothing once deactivated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Engine/Host/HostWeatherScene.h"
#include "platform/assets/Asset.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/egl/EglBackend.h"

namespace VORN::Engine::QVBridge {
namespace {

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
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace VORN::Engine::QVBridge
