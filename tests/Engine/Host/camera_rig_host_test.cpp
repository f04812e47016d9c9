// The camera rig in a drawn level: the host loads the level's camera settings into it and
// marks the load finished, the game's shared data holds it for the scripts, the actors' camera
// shakes reach it, and a rig updated every rendered frame leaves the game's hashes those of a
// game without one.
#include <gtest/gtest.h>

#include <cstdint>

#include "Engine/Host/ActorPresentation.h"
#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "tests/Engine/Host/HostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

TEST(CameraRigInALevel, TheHostSetsTheRigUpAndHandsItToScriptsAndActors) {
  VORNPlayer::OverridingLevelSource = Testing::SampleSource();
  Platform::Host::Camera camera;
  camera.PixelWidth = 1280;
  camera.PixelHeight = 720;
  Platform::Host::FrameTime time;
  time.DeltaTime = 1.0f / 60.0f;
  Host::CameraController rig(&camera, &time);
  Testing::FramePlay play(60, HostScene{.Camera = &rig});
  play.host->RandomSeed = 5;
  play.host->CallWaves = true;
  play.host->Start();
  constexpr std::int32_t Ticks = 120;
  // The rig's frame after each rendered frame of the loop.
  int frames = 0;
  while (frames < 20000 && !play.host->LoadFailed() && (!play.host->IsRunning() || play.host->Game()->Input().FrameCount() < Ticks)) {
    play.loop.RunFrame();
    play.clock.Advance(1.0 / 60.0);
    rig.Update();
    ++frames;
  }
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  EXPECT_TRUE(rig.GetLoadFinished());
  EXPECT_EQ(rig.MaxDistance, rig.Distance + Host::CameraController::EPSILON);
  Simulation::Bootstrap::GameWorld& world = play.host->Game()->World();
  auto* shared = world.GetExistingSimulationSystem<Simulation::SharedDataSystem>();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Services().CameraController, &rig);
  ASSERT_NE(play.host->Actors(), nullptr);
  ASSERT_NE(play.host->Actors()->Dispatch(), nullptr);
  EXPECT_EQ(play.host->Actors()->Dispatch()->ActionServices.Camera, &rig);
  const auto hashes = std::make_pair(Simulation::UnitCheckPointHash(*play.host->Game()), Simulation::StateHash(*play.host->Game()));
  EXPECT_TRUE(rig.HasGameClock());
  play.host.reset();
  EXPECT_FALSE(rig.HasGameClock());  // the clock went with the worlds
  VORNPlayer::OverridingLevelSource.reset();

  // The same ticks without a rig.
  VORNPlayer::OverridingLevelSource = Testing::SampleSource();
  Testing::FramePlay plain(60);
  plain.host->RandomSeed = 5;
  plain.host->CallWaves = true;
  plain.host->Start();
  plain.RunUntilTicks(Ticks);
  ASSERT_TRUE(plain.host->IsRunning());
  EXPECT_EQ(std::make_pair(Simulation::UnitCheckPointHash(*plain.host->Game()), Simulation::StateHash(*plain.host->Game())), hashes);
  plain.host.reset();
  VORNPlayer::OverridingLevelSource.reset();
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
