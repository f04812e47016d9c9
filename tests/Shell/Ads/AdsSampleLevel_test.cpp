// The rewarded-ads service as a level reaches it: the sample level played by the level host, its
// game controller holding the service as its ads, the level's own ad hooks asking for an ad over
// the local SDK. A watched ad answers true once; a skipped one false.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/GameController/LevelGameController.h"
#include "Engine/Host/SceneManager.h"
#include "Shell/Services/AdvertisementManager.h"
#include "platform/services/AdsCalls.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Shell/ShellTesting.h"

namespace VORN::BrackMoor {
namespace {

using Engine::QVBridge::VORNPlayer;

struct RoutineHost final : Platform::SceneComponent {};

TEST(AdsSampleLevelTest, TheLevelsAdRequestReachesTheServiceAndHearsTheResultOnce) {
  for (const Platform::AdResult result : {Platform::AdResult::Finished, Platform::AdResult::Skipped}) {
    SCOPED_TRACE(std::string(Platform::AdResultName(result)));
    Testing::ShellFixture shell;
    Application::SetPlatformForTests(RuntimePlatform::Android);
    Platform::RecordingServices recording;
    Platform::AdsCalls::Settings settings;
    settings.Result = result;
    Platform::AdsCalls sdk(&recording, settings);
    const Platform::ScopedRewardedAds installed(sdk);
    // The shell's side: the service started in its world.
    Platform::SceneWorld world;
    auto& host = world.AddComponent<RoutineHost>(world.CreateObject("Host"));
    AdvertisementManager* ads = AdvertisementManager::Create(world);
    host.StartRoutine(ads->Initialize({}));
    world.Frame();

    // The level's side: the sample played by the level host, its controller holding the service.
    VORNPlayer::OverridingLevelSource = Engine::QVBridge::Testing::SampleSource();
    {
      Engine::QVBridge::Testing::FramePlay play(60);
      Engine::QVBridge::SceneManager scenes;
      Scenes::LevelPlayer::AppShell app;
      app.Ads = ads;
      Scenes::LevelPlayer::GameController controller(scenes, app);
      controller.Start(nullptr, play.host.get());
      play.host->Start();
      play.RunUntilTicks(5);
      ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
      const Engine::Simulation::SharedData& level = play.host->Game()->Level();
      ASSERT_TRUE(level.IsAdsReady && level.ShowAds);
      EXPECT_TRUE(level.IsAdsReady());
      std::vector<bool> answers;
      level.ShowAds([&answers](bool watched) { answers.push_back(watched); }, false);
      level.ShowAds([&answers](bool watched) { answers.push_back(watched); }, false);  // busy
      EXPECT_EQ(answers, std::vector<bool>{false});
      for (int i = 0; i < 3; ++i) {
        world.Frame();
        play.RunUntilTicks(play.host->Game()->Input().FrameCount() + 1);
      }
      EXPECT_EQ(answers, (std::vector<bool>{false, result == Platform::AdResult::Finished}));
      play.host->CleanUpWorld();
    }
    VORNPlayer::OverridingLevelSource.reset();
    Application::SetPlatformForTests(std::nullopt);
  }
}

}  // namespace
}  // namespace VORN::BrackMoor
