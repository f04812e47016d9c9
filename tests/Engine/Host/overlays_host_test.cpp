// The scene overlays in the level host, on the bundled sample: a drawn game hands world creation
// the script lines, the region quads and the minimap dots, the region system fills the quads
// with the sample's watched square every tick and the host draws them every rendered frame,
// while the game's hashes stay those of a game without them; they are emptied when the host
// goes. A headless host has none of them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Animation/Lines/DotRenderingManager.h"
#include "Animation/Lines/LineRenderingManager.h"
#include "Animation/Regions/RegionRenderingManager.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/device/Device.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Host/HostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using Testing::FramePlay;
using Testing::SampleSource;

constexpr std::int32_t Ticks = 60;

struct Overlays {
  Overlays() {
    lines.Init();
    regions.Init();
    dots.Init();
  }
  HostScene Scene() {
    HostScene scene;
    scene.Lines = &lines;
    scene.Regions = &regions;
    scene.Dots = &dots;
    return scene;
  }
  // The overlays draw on a renderer of their own, so that their draws can be told apart.
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::FrameTime time;
  Presentation::LineRenderingManager lines{renderer, &time};
  Presentation::RegionRenderingManager regions{renderer};
  Presentation::DotRenderingManager dots{renderer};
};

class OverlaysHost : public ::testing::Test {
 protected:
  void SetUp() override { VORNPlayer::OverridingLevelSource = SampleSource(); }
  void TearDown() override { VORNPlayer::OverridingLevelSource.reset(); }
  Platform::ScopedDataFolder m_folder;
  Testing::CapturedLog m_log;
};

// Plays the sample in the frame loop until tick Ticks.
void PlayToTicks(FramePlay& play) {
  play.host->RandomSeed = 5;
  play.host->WriteLoadingTimeFile = false;
  play.host->Start();
  play.RunUntilTicks(Ticks);
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  ASSERT_EQ(play.host->Game()->Input().FrameCount(), Ticks);
}

TEST_F(OverlaysHost, TheSamplesWatchedSquareIsDrawnAndTheHashesStayThoseOfAGameWithoutOverlays) {
  std::uint64_t withoutOverlays = 0;
  {
    FramePlay play(60);
    PlayToTicks(play);
    if (HasFatalFailure()) return;
    withoutOverlays = Simulation::StateHash(*play.host->Game());
  }

  Overlays overlays;
  FramePlay play(60, overlays.Scene());
  PlayToTicks(play);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Simulation::StateHash(*play.host->Game()), withoutOverlays);

  // The world holds the three managers.
  const auto* shared = play.host->Game()->World().GetExistingSimulationSystem<Simulation::SharedDataSystem>();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Services().LineRenderingManager, &overlays.lines);
  EXPECT_EQ(shared->Services().RegionRenderingManager, &overlays.regions);
  EXPECT_EQ(shared->Services().DotRenderingManager, &overlays.dots);

  // The script's watched square (4 x 4 at (30, 21.5)) is the one region drawn, every tick anew.
  ASSERT_EQ(overlays.regions.RenderingMatrices().size(), 1u);
  const Platform::Host::Matrix4& quad = overlays.regions.RenderingMatrices()[0];
  const Platform::Vector3 corner = Platform::Host::MultiplyPoint(quad, {0.5f, 0.0f, 0.5f});
  EXPECT_FLOAT_EQ(corner.x, 32.0f);
  EXPECT_FLOAT_EQ(corner.z, 23.5f);
  // Each rendered frame draws it once, with the region shader.
  overlays.renderer.DiscardModelDraws();
  play.loop.RunFrame();
  const auto draws = overlays.renderer.QueuedModelDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Material.Shader(), Presentation::RegionShader);
  EXPECT_EQ(draws[0].InstanceCount, 1);

  // The level's overlays go with its host: the next level starts without them.
  overlays.lines.CreateLine({0, 0, 0}, {1, 0, 0}, 0.1f, {1, 1, 1, 1}, false, nullptr, 1);
  overlays.dots.CreateSimpleDot({1, 1}, 1.0, {0, 0}, {1, 1, 1, 1}, 0);
  play.host.reset();
  EXPECT_TRUE(overlays.regions.RenderingMatrices().empty());
  EXPECT_TRUE(overlays.lines.LineCollection().empty());
  EXPECT_TRUE(overlays.dots.DotCollection().empty());
}

TEST_F(OverlaysHost, AHeadlessHostHandsOverNone) {
  VORNPlayer host;
  host.RandomSeed = 5;
  host.WriteLoadingTimeFile = false;
  host.Start();
  Testing::PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  host.StepHeadless();
  const auto& services = host.Game()->World().GetExistingSimulationSystem<Simulation::SharedDataSystem>()->Services();
  EXPECT_EQ(services.LineRenderingManager, nullptr);
  EXPECT_EQ(services.RegionRenderingManager, nullptr);
  EXPECT_EQ(services.DotRenderingManager, nullptr);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
