// The level host's reduced and preview worlds, the start hold, and a published project's media
// and scripts reaching the level.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "Engine/Data/Loading/PublishedMedia.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Regions/RegionSystem.h"
#include "Engine/Simulation/Replay/Base64.h"
#include "math/Utilities/TypeName.h"
#include "platform/log/Log.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Scripting/SampleGame.h"
#include "tests/Engine/Host/LevelHostTesting.h"
#include "vorn/engine/publish.pb.h"

namespace VORN::Engine::QVBridge {
namespace {

using ::testing::HasSubstr;
using Testing::CallLog;
using Testing::CapturedLog;
using Testing::FramePlay;
using Testing::InOrder;
using Testing::LevelHost;
using Testing::OggBytes;
using Testing::PumpLoad;
using Testing::Recorder;
using Testing::SampleSource;

// ---- The simple world

std::vector<std::string> GroupNames(const Platform::Ecs::ComponentSystemGroup* group) {
  std::vector<std::string> names;
  if (group == nullptr) return names;
  for (auto* system : group->Systems()) names.push_back(Common::ReadableTypeName(typeid(*system)));
  return names;
}

TEST_F(LevelHost, TheSimpleWorldLoadsOnlyDataAndArtAndRunsTheReducedLists) {
  CallLog log;
  Recorder recorder;
  recorder.log = &log.calls;
  Platform::Host::RecordingBackend soundBackend;
  Platform::Host::FrameTime soundTime;
  Presentation::SoundManager sound(soundBackend.GetMixer(), soundTime, Platform::Preferences::Shared());
  sound.Init({"Battle1"}, {"Music/Battle1"});
  VORNPlayer::OverridingLevelSource = SampleSource();
  FramePlay play(60, HostScene{.Sound = &sound, .Camera = &recorder, .Terrain = &recorder, .Weather = &recorder,
                               .Input = &recorder, .Hud = &recorder});
  VORNPlayer& host = *play.host;
  host.RandomSeed = 0;
  host.CreateWorldOnStart = false;
  host.Start();
  EXPECT_FALSE(host.IsLoading());
  host.LoadAndCreateSimpleWorld({"Footman"}, true);
  play.RunUntilTicks(30);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  EXPECT_TRUE(host.LoadComplete);
  EXPECT_TRUE(Simulation::DebugToggle::IsEditorMode);

  Simulation::HeadlessGame& game = *host.Game();
  EXPECT_TRUE(game.IsSimple());
  EXPECT_EQ(GroupNames(game.World().SimulationWorld().GetExistingSystem<Simulation::Bootstrap::SimulationGroup>()),
            (std::vector<std::string>{"SharedDataSystem", "InputSystem", "ActionSystem", "ActionSystemBarrier",
                                      "InterpolationInitializationSystem", "GridPartitionSystem"}));
  const std::vector<std::string> presentation =
      GroupNames(game.World().PresentationWorld().GetExistingSystem<Simulation::Bootstrap::PresentationGroup>());
  ASSERT_EQ(presentation.size(), 9u);
  EXPECT_EQ(presentation[0], "InterpolationSystem");
  EXPECT_EQ(presentation[1], "UiStateSystem");
  EXPECT_THROW(game.EndGame(), std::logic_error);
  EXPECT_THROW(game.Spawn(), std::logic_error);
  // It plays: ticks pass with the presentation updated every frame (no wave is called: there are
  // none).
  EXPECT_GE(game.Input().FrameCount(), 30);
  // The region functions work without a region system: the regions are made, found, read,
  // drawn, moved and removed, and their units come from the grid (the sample's map start made
  // its arrow tower at (6, 18)). Nothing evaluates them, so no unit enters one.
  {
    auto* engine = dynamic_cast<Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine*>(
        host.Scripts()->Runtime().GetScriptingEngine());
    ASSERT_NE(engine, nullptr);
    const auto lua = [engine](const std::string& code) {
      const Scripting::ScriptObject result = engine->Evaluate(
          "local ok, v = pcall(function() " + code + " end) return {ok and tostring(v) or 'error: ' .. tostring(v)}", "test");
      const auto list = engine->LuaTableToStringList(result);
      engine->Dispose(result);
      return list && list->size() == 1 ? list->front() : std::string("<none>");
    };
    EXPECT_EQ(lua("watch = VORN.CreateRegion(6, 18, 4, 4) VORN.HideRegion(watch) return #VORN.GetUnitsInRegion(watch)"), "1");
    EXPECT_EQ(lua("local c = VORN.GetCenterOfRegion(VORN.FindRegion('')) local s = VORN.GetSizeOfRegion(watch) "
                  "return c.x .. ',' .. c.y .. ',' .. s.x .. ',' .. VORN.RegionName(watch)"),
              "6.0,18.0,4.0,");
    EXPECT_EQ(lua("VORN.MoveRegion(watch, 30, 30) return #VORN.GetUnitsInRegion(watch) .. ',' .. "
                  "tostring(VORN.CheckPointInRegion(watch, 32, 28))"),
              "0,true");
    auto& manager = game.World().SimulationWorld().EntityManager();
    auto query = manager.CreateEntityQuery({Platform::Ecs::ComponentType::ReadOnly<Simulation::RegionComponent>()});
    ASSERT_EQ(query.ToEntityArray().size(), 1u);
    EXPECT_TRUE(manager.GetComponentData<Simulation::RegionComponent>(query.ToEntityArray()[0]).Rendering) << "HideRegion draws it";
    // The queued removal runs in the next tick's action drain; the immediate one at once.
    EXPECT_EQ(lua("VORN.RemoveRegion(watch) return VORN.RegionExists('')"), "true");
    play.RunUntilTicks(game.Input().FrameCount() + 2);
    EXPECT_EQ(query.ToEntityArray().size(), 0u);
    EXPECT_EQ(lua("local r = VORN.CreateRegion(0, 0, 1, 1) VORN.RemoveRegionSync(r) return VORN.RegionExists('')"), "false");
  }
  EXPECT_EQ(host.LevelData()->CurrentPlayerId, 1);
  EXPECT_EQ(host.LevelData()->PlayerCount, 1);
  ASSERT_NE(host.Scripts(), nullptr);

  // None of the scene's terrain, weather, camera, input controller or UI hub is called, and no
  // music starts.
  for (const std::string& call : log.calls) {
    for (const char* piece : {"terrain.", "weather.", "camera.", "input.", "hud."}) EXPECT_FALSE(call.starts_with(piece)) << call;
    EXPECT_NE(call, "timing ====> Load terrain");
    EXPECT_NE(call, "timing ====> Load ECS world");
  }
  EXPECT_TRUE(InOrder(log.calls, {"timing Begin construct SharedData", "timing ====> Loading gpu animations 0/0",
                                  "timing Finish loading sound assets"}));
  EXPECT_FALSE(sound.IsPlayMusicCalled());
  EXPECT_FALSE(sound.SuppressSound);

  // Over data loaded elsewhere, replacing the world that runs: the old one is cleaned up first.
  const std::int32_t ticksBefore = host.Game()->Input().FrameCount();
  host.CreateSimpleWorld(Scripting::Testing::SampleLevel(),
                         std::make_unique<Simulation::LocalInputProxy>(false), 1, 1);
  play.RunUntilTicks(5);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  // A new game (the old one's memory may hold it, so its address proves nothing): it starts again.
  EXPECT_LT(host.Game()->Input().FrameCount(), ticksBefore);
  EXPECT_TRUE(host.Game()->IsSimple());
  EXPECT_LE(host.Game()->Input().FrameCount(), 6) << "a new game from tick 0";

  // Without data or a proxy the load stops with the reason, and nothing stays.
  for (bool withData : {false, true}) {
    host.CreateSimpleWorld(withData ? Scripting::Testing::SampleLevel() : nullptr, nullptr, 1, 1);
    PumpLoad(host);
    EXPECT_TRUE(host.LoadFailed());
    EXPECT_THAT(host.LoadError, HasSubstr(withData ? "needs an input proxy" : "needs loaded level data"));
    EXPECT_FALSE(host.IsRunning());
  }
}

// A preview is the level's full world with one more used unit: the unit is among the trigger
// settings' used units before the host's own data-file hook sees the data, and it is loaded with
// the level's units. Asked again over the running preview, the old world goes first. A drawn host
// without a camera rig stops the preview at its set-up, after the frame the managers let go in.
TEST_F(LevelHost, APreviewWorldLoadsTheLevelWithItsUnitAndStopsWithoutACameraRig) {
  VORNPlayer::OverridingLevelSource = SampleSource();
  {
    FramePlay play(60);
    VORNPlayer& host = *play.host;
    host.RandomSeed = 0;
    host.CreateWorldOnStart = false;
    std::vector<bool> hookSawUnit;
    host.OnDataFileLoaded = [&hookSawUnit](DataFile& data) {
      const auto& units = data.trigger_settings().used_units();
      hookSawUnit.push_back(std::find(units.begin(), units.end(), "Footman") != units.end());
    };
    host.Start();
    EXPECT_FALSE(host.IsLoading());
    // The level's trigger settings as the game has them name the preview's unit or not.
    const auto namesFootman = [&host] {
      const auto& units = host.LevelData()->TriggerSettings->used_units();
      return std::find(units.begin(), units.end(), "Footman") != units.end();
    };
    host.CreatePreviewWorld("Footman");
    play.RunUntilTicks(10);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    EXPECT_FALSE(host.Game()->IsSimple());
    EXPECT_EQ(hookSawUnit, std::vector<bool>{true});
    ASSERT_NE(host.LevelData()->TriggerSettings, nullptr);
    EXPECT_TRUE(namesFootman());
    EXPECT_EQ(host.LevelData()->UsedUnits().count("Footman"), 1u);
    EXPECT_EQ(host.LevelData()->CurrentPlayerId, 1);
    EXPECT_EQ(host.LevelData()->PlayerCount, 1);

    const std::int32_t ticksBefore = host.Game()->Input().FrameCount();
    host.CreatePreviewWorld(std::nullopt);
    play.RunUntilTicks(2);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    EXPECT_LT(host.Game()->Input().FrameCount(), ticksBefore) << "a new game";
    EXPECT_EQ(hookSawUnit, (std::vector<bool>{true, false}));
    EXPECT_FALSE(namesFootman());
  }
  CapturedLog log;
  FramePlay play(60);
  HostScene scene;
  scene.Time = &play.loop.Time();
  scene.Platform = &play.platform;
  play.host.reset();
  VORNPlayer host(scene);
  host.CreateWorldOnStart = false;
  host.Start();
  host.CreatePreviewWorld("Footman");
  EXPECT_TRUE(host.IsLoading()) << "it waits a frame first";
  host.PumpRoutines();
  const std::string why = "Cannot find CameraController. It's required for VORNPlayer to take user inputs.";
  EXPECT_EQ(host.LoadError, why);
  EXPECT_TRUE(log.Has("Error: " + why));
  EXPECT_FALSE(host.IsLoading());
  EXPECT_EQ(host.Game(), nullptr);
}

TEST_F(LevelHost, BlockLoadingHoldsTheStartAfterTheLoadIsComplete) {
  VORNPlayer::OverridingLevelSource = SampleSource();
  VORNPlayer host;
  host.BlockLoading = true;
  host.Start();
  PumpLoad(host, 200);
  EXPECT_TRUE(host.LoadComplete);
  EXPECT_FALSE(host.IsRunning());
  for (int i = 0; i < 5; ++i) host.PumpRoutines();
  EXPECT_FALSE(host.IsRunning());
  host.BlockLoading = false;
  host.PumpRoutines();
  EXPECT_TRUE(host.IsRunning());
}

// ---- A published project

// A published project's media reach the level's sprites and sounds: the module's own and those
// of the module it depends on (the module's own winning a shared name), decoded from Base64 by
// the loader, named by their stems, sounds decoded by their extensions; its scripts go to the
// level's additional scripts.
TEST_F(LevelHost, APublishedProjectsImagesSoundsAndScriptsReachTheLevel) {
  const std::string ogg = OggBytes(m_folder.Path());
  const auto png = [](int side) {
    Platform::Host::Image image{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side * side * 4), 90)};
    return Simulation::EncodeBase64(Platform::Host::EncodePng(Platform::Host::View(image)));
  };
  vorn::engine::proto::PublishedBundle bundle;
  auto* level = bundle.add_modules();
  level->set_name("sample");
  level->mutable_data()->mutable_settings()->add_dependencies("Art");
  auto* banner = level->mutable_image_data()->add_images();
  banner->set_name("banner.png");
  banner->set_data(png(2));
  auto* horn = level->mutable_audio_data()->add_audios();
  horn->set_name("horn.ogg");
  horn->set_data(Simulation::EncodeBase64(ogg));
  auto* script = level->mutable_additional_scripts_data()->add_additional_scripts();
  script->set_name("Extra.lua.txt");
  script->set_data("local extra = 1");
  auto* art = bundle.add_modules();
  art->set_name("Art");
  auto* shared = art->mutable_image_data()->add_images();
  shared->set_name("banner.png");
  shared->set_data(png(4));
  auto* drum = art->mutable_audio_data()->add_audios();
  drum->set_name("drum.ogg");
  drum->set_data(Simulation::EncodeBase64(ogg));

  const PublishedMedia media = CollectPublishedMedia(bundle, "sample");
  LevelSource source = SampleSource();
  source.CustomAssetsRawData = media.CustomAssetsRawData;
  source.AdditionalScriptData = media.AdditionalScripts;
  VORNPlayer::OverridingLevelSource = source;
  VORNPlayer host;
  host.RandomSeed = 0;
  host.WriteLoadingTimeFile = false;
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  const LevelResources& resources = host.LoadedResources();
  ASSERT_TRUE(resources.LoadedSprites.contains("banner"));
  EXPECT_EQ(resources.LoadedSprites.at("banner")->Texture->Width, 2) << "the module's own image wins";
  for (const char* clip : {"horn", "drum"}) {
    ASSERT_TRUE(resources.UsedSoundClips.contains(clip)) << clip;
    EXPECT_EQ(resources.UsedSoundClips.at(clip)->Type, AudioType::OggVorbis);
  }
  const auto& scripts = host.LevelData()->AdditionalScriptData;
  ASSERT_TRUE(scripts.contains("sample"));
  ASSERT_EQ(scripts.at("sample").size(), 1u);
  EXPECT_EQ(scripts.at("sample")[0].first, "Extra");
  EXPECT_EQ(scripts.at("sample")[0].second, "local extra = 1");
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
