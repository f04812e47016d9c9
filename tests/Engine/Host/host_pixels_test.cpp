// The sample played through the level host headless (EGL on Mesa), its units drawn by the debug
// view (its developer switch on): the picture, decoded from PNG, has the clear colour at its corners and each unit's
// circle, in its player's colour, where the fixed camera projects the circle's rim (within 1 px),
// and the wider ring of a unit whose actor plays an attack or cast clip exactly around those units.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Host/ActorPresentation.h"
#include "Engine/Host/FrameLoopPlatform.h"
#include "Engine/Host/LevelDebugView.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/egl/EglBackend.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace Sim = Simulation;
using Platform::Host::Color;
using Platform::Vector3;

std::uint8_t Channel(float value) { return static_cast<std::uint8_t>(std::lround(value * 255.0f)); }

bool ColourNear(const Texture2D& image, float x, float y, Color colour) {
  const int cx = static_cast<int>(std::floor(x));
  const int cy = static_cast<int>(std::floor(y));
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int px = cx + dx;
      const int row = image.Height - 1 - (cy + dy);
      if (px < 0 || row < 0 || px >= image.Width || row >= image.Height) continue;
      const std::uint8_t* p = &image.Pixels[(static_cast<std::size_t>(row) * image.Width + px) * 4];
      if (std::abs(p[0] - Channel(colour.r)) <= 2 && std::abs(p[1] - Channel(colour.g)) <= 2 && std::abs(p[2] - Channel(colour.b)) <= 2)
        return true;
    }
  }
  return false;
}

class Scene final : public Platform::Host::FrameHandler {
 public:
  Scene() { Sim::DebugToggle::DrawDebugView = true; }
  ~Scene() override { Sim::DebugToggle::DrawDebugView = false; }
  VORNPlayer* host = nullptr;
  Presentation::DebugDrawer drawer;
  const Platform::Host::FrameTime* time = nullptr;
  void OnFixedStep() override { host->OnFixedStep(); }
  void OnUpdate() override {
    host->OnPresentationUpdate();
    drawer.Update(time->DeltaTime, false);
    if (host->IsRunning()) LevelDebugView::Draw(*host->Game(), host->Actors() != nullptr ? host->Actors()->Dispatch() : nullptr);
  }
  void OnPump() override {
    Platform::AssetCatalog::Current().Pump();
    host->PumpRoutines();
  }
  void OnPostRender(Platform::Host::ImmediateLines& lines) override { drawer.OnPostRender(lines); }
};

TEST(HostPixels, EachUnitIsACircleInItsPlayersColourWhereTheCameraProjectsIt) {
  constexpr int Width = 640, Height = 360;
  auto backend = Platform::Host::EglBackend::Create({Platform::Host::ScreenSize{Width, Height}, {}, std::nullopt});
  Platform::Host::FakeClock clock;
  Scene scene;
  Platform::Host::FrameLoop loop(*backend, clock, scene);
  const Color clear{0.1f, 0.1f, 0.1f, 1.0f};
  loop.SetClearColor(clear);
  loop.MainCamera().PixelWidth = Width;
  loop.MainCamera().PixelHeight = Height;
  FrameLoopPlatform platform(loop);
  FixedCameraRig rig(loop.MainCamera());
  scene.drawer.Awake();
  Platform::ScopedDataFolder data;
  VORNPlayer::OverridingLevelSource =
      StandAloneSource(std::string(VORN_SAMPLE_LEVELS) + "/sample", std::string(VORN_PACKAGES), LevelOrigin::Bundled);
  HostScene pieces;
  pieces.Time = &loop.Time();
  pieces.Platform = &platform;
  pieces.Camera = &rig;
  VORNPlayer host(pieces);
  host.RandomSeed = 0;
  host.CallWaves = true;
  scene.host = &host;
  scene.time = &loop.Time();
  host.Start();
  int frames = 0;
  while (frames < 5000 && (!host.IsRunning() || host.Game()->Input().FrameCount() < 400)) {
    ASSERT_FALSE(host.LoadFailed()) << host.LoadError;
    loop.RunFrame();
    clock.Advance(1.0 / 60.0);
    ++frames;
  }
  ASSERT_TRUE(host.IsRunning());
  ASSERT_TRUE(rig.Loaded());
  Platform::Host::Image frame;
  loop.RequestCapture([&frame](const Platform::Host::Image& captured) { frame = captured; });
  loop.RunFrame();  // no fixed step: the clock stands still, so the units stand where they are read
  const std::string png = Platform::Host::EncodePng(Platform::Host::View(frame));
  Platform::Host::WritePng(VORN_DEMO_PNG, Platform::Host::View(frame));
  const std::shared_ptr<Texture2D> image = DecodeImage(png);
  ASSERT_EQ(image->Width, Width);
  for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {Width - 1.0f, 0.0f}, {0.0f, Height - 1.0f}, {Width - 1.0f, Height - 1.0f}})
    EXPECT_TRUE(ColourNear(*image, x, y, clear)) << x << "," << y;

  Sim::HeadlessGame& game = *host.Game();
  const auto& manager = game.World().SimulationWorld().EntityManager();
  const Platform::Host::Camera& camera = loop.MainCamera();
  ASSERT_NE(host.Actors(), nullptr);
  const Presentation::ActorDispatch& actors = *host.Actors()->Dispatch();
  int units = 0, matched = 0, ringed = 0, ringsDrawn = 0, bareWithRing = 0;
  for (const auto unit : game.Actions().GetUnitComponentGroup().ToEntityArray()) {
    const auto stats = manager.GetComponentData<Sim::Components::UnitStatsComponent>(unit);
    if (!stats.Alive()) continue;
    const auto p = manager.GetComponentData<Sim::Components::PositionComponent>(unit).Value;
    const float radius = stats.Radius().AsFloat() > 0.05f ? stats.Radius().AsFloat() : 0.5f;
    const Color colour = LevelDebugView::PlayerColor(manager.GetComponentData<Sim::Components::UnitComponent>(unit).PlayerId);
    int hits = 0, onScreen = 0;
    for (const Vector3 offset : {Vector3{radius, 0, 0}, Vector3{-radius, 0, 0}, Vector3{0, 0, radius}, Vector3{0, 0, -radius}}) {
      const Vector3 screen = camera.WorldToScreenPoint(Vector3{p.x.AsFloat(), p.y.AsFloat(), p.z.AsFloat()} + offset);
      if (screen.x < 1 || screen.y < 1 || screen.x > Width - 2 || screen.y > Height - 2) continue;
      ++onScreen;
      if (ColourNear(*image, screen.x, screen.y, colour)) ++hits;
    }
    if (onScreen < 4) continue;  // a unit at the edge of the view
    ++units;
    // The ring's rim: all four points for a unit in an attack or a cast, hardly any for another.
    const float ring = radius + LevelDebugView::ActionRingGap;
    int ringHits = 0;
    for (const Vector3 offset : {Vector3{ring, 0, 0}, Vector3{-ring, 0, 0}, Vector3{0, 0, ring}, Vector3{0, 0, -ring}}) {
      const Vector3 screen = camera.WorldToScreenPoint(Vector3{p.x.AsFloat(), p.y.AsFloat(), p.z.AsFloat()} + offset);
      if (ColourNear(*image, screen.x, screen.y, LevelDebugView::ActionRingColor)) ++ringHits;
    }
    if (LevelDebugView::RunsAttackOrCast(actors, unit)) {
      ++ringed;
      if (ringHits >= 2) ++ringsDrawn;
    } else if (ringHits >= 3) {
      ++bareWithRing;  // only where other units' rings cross it
    }
    if (hits < 2) ADD_FAILURE() << "unit at " << p.x.AsFloat() << "," << p.z.AsFloat() << " radius " << radius << ": " << hits << " of 4";
    // Another unit's circle or a lane may cover a point of the rim, never most of them.
    if (hits >= 2) ++matched;
  }
  EXPECT_GT(units, 5);
  EXPECT_GE(matched * 10, units * 9) << matched << " of " << units << " units drawn where projected";
  EXPECT_GT(ringed, 0);  // towers and troops are fighting by now
  EXPECT_GE(ringsDrawn * 10, ringed * 9) << ringsDrawn << " of " << ringed << " rings drawn";
  EXPECT_LE(bareWithRing * 10, units - ringed) << bareWithRing << " units without an attack look ringed";
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
