// The static shadow map in a drawn game of the sample (the level host in a frame loop on the
// recording backend, the scene terrain loaded from the bundled catalogue as `vorn play` does):
// the load draws it once; a script's prop visibility switch draws it once more, in the frame
// after the switch reached the drawn props, without the hidden prop; a switch that changes
// nothing draws nothing. The terrain is drawn with the layer shader the sample's tile material
// names, and the level camera draws off-screen at the player's resolution level and is copied to
// the screen each frame.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Host/LevelTerrainIo.h"
#include "Terrain/Texturing/TerrainLayerShading.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Host/HostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

// The sample with its host's scene terrain, each frame drawn after the host's presentation as
// `vorn play` draws it.
struct TerrainPlay final : Platform::Host::FrameHandler {
  explicit TerrainPlay(Platform::AssetCatalog& catalog) : terrain(catalog, backend.GetRenderer()) {
    HostScene scene;
    scene.Time = &loop.Time();
    scene.Platform = &platform;
    scene.Device = &device;
    scene.Camera = &camera;
    scene.Terrain = &terrain.Loader();
    scene.TerrainIo = &terrain.Io();
    host = std::make_unique<VORNPlayer>(scene);
    host->PropTemplates = terrain.PropTemplates();
    terrain.Scene().UseGameProps(&host->Props());
  }
  ~TerrainPlay() override { host.reset(); }
  TerrainPlay(const TerrainPlay&) = delete;
  TerrainPlay& operator=(const TerrainPlay&) = delete;

  void OnFixedStep() override { host->OnFixedStep(); }
  void OnUpdate() override {
    host->OnPresentationUpdate();
    terrain.Draw();
  }
  void OnPump() override {
    Platform::AssetCatalog::Current().Pump();
    host->PumpRoutines();
  }
  void OnPreCameraRender(Platform::Host::Renderer&) override { terrain.Scene().OnPreCameraRender(backend.Size(), frames); }
  void OnPostCameraRender(Platform::Host::Renderer&) override { terrain.Scene().OnPostCameraRender(); }
  void Frame() {
    ++frames;
    loop.RunFrame();
    clock.Advance(1.0 / 60.0);
  }
  int Renders() {
    const auto* shadow = terrain.Scene().Shadow();
    return shadow != nullptr ? shadow->RenderCount() : 0;
  }

  Platform::Host::RecordingBackend backend;
  Platform::Host::FakeClock clock;
  Platform::Host::FrameLoop loop{backend, clock, *this};
  FrameLoopPlatform platform{loop};
  BackendDevice device{backend};
  Testing::StillCameraRig camera;
  SceneTerrain terrain;
  std::unique_ptr<VORNPlayer> host;
  std::int32_t frames = 0;
};

TEST(TerrainShadowHost, AScriptsPropSwitchDrawsTheShadowMapOnceInTheNextFrame) {
  auto catalog = Platform::AssetCatalog::FromFolder(VORN_ASSETS_FOLDER);
  ASSERT_NE(catalog, nullptr);
  const Platform::ScopedAssetCatalog useCatalog(*catalog);
  Platform::ScopedDataFolder folder;
  LevelSource source = Testing::SampleSource();
  // One second in, the script hides a tree, then hides it again (no change); at two seconds it
  // shows it.
  source.OnAfterDataLoad = [](const std::string&, Simulation::SharedData& data) {
    ASSERT_FALSE(data.ScriptData.empty());
    data.ScriptData.back().second +=
        "\nVORN.TriggerAddTimerEventPeriodic(function() VORN.SetPropVisibility('tree_1', false) end, 1, 1)\n"
        "VORN.TriggerAddTimerEventPeriodic(function() VORN.SetPropVisibility('tree_1', false) end, 1.5, 1)\n"
        "VORN.TriggerAddTimerEventPeriodic(function() VORN.SetPropVisibility('tree_1', true) end, 2, 1)\n";
  };
  VORNPlayer::OverridingLevelSource = source;
  TerrainPlay play(*catalog);
  play.host->RandomSeed = 3;
  play.host->WriteLoadingTimeFile = false;
  play.host->Start();
  for (int frame = 0; frame < 2000 && !play.host->IsRunning() && !play.host->LoadFailed(); ++frame) play.Frame();
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  ASSERT_NE(play.terrain.Scene().Shadow(), nullptr);
  // The terrain is drawn with the layer shader of the sample's tile material.
  EXPECT_TRUE(play.terrain.Drawing().UsesLayerShader());
  EXPECT_EQ(play.terrain.Drawing().DrawnMaterial().Shader(), TileSystem::LayerShaderName);

  // The load's refresh: one render, then none while nothing changes.
  for (int frame = 0; frame < 10; ++frame) play.Frame();
  EXPECT_EQ(play.Renders(), 1);
  const auto& passes = play.backend.Recorder().DepthPasses();
  ASSERT_EQ(passes.size(), 1u);
  const std::size_t allCasters = passes.back().CasterCount;
  EXPECT_GT(allCasters, 1u) << "the tile mesh and the props cast";

  // The post effects: an off-screen target at the player's level, copied to the screen once a
  // frame.
  ZQ_AnimationSystem::PostEffects* effects = play.terrain.Scene().PostEffects();
  ASSERT_NE(effects, nullptr);
  ASSERT_NE(effects->OutputTexture(), 0u);
  const Platform::Host::ScreenSize target =
      ZQ_AnimationSystem::PostEffects::TargetSize(play.backend.Size(), effects->CurrentResolutionLevel());
  EXPECT_EQ(effects->RtWidth(), target.Width);
  EXPECT_EQ(effects->RtHeight(), target.Height);
  // At the recording screen's 640 x 360 the target is the screen's size: a plain copy would
  // change nothing, so the camera draws straight to the screen.
  const auto& blits = play.backend.Recorder().Blits();
  ASSERT_EQ(target.Width, play.backend.Size().Width);
  std::size_t blitsBefore = blits.size();
  play.Frame();
  EXPECT_EQ(blits.size(), blitsBefore);
  EXPECT_EQ(effects->CameraTarget(), 0u);
  // On a screen larger than the player's level the frame is drawn off screen and copied once.
  play.backend.SetSize({1920, 1080});
  play.Frame();
  const Platform::Host::ScreenSize large = ZQ_AnimationSystem::PostEffects::TargetSize({1920, 1080}, effects->CurrentResolutionLevel());
  ASSERT_LT(large.Width, 1920);
  EXPECT_EQ(effects->RtWidth(), large.Width);
  EXPECT_EQ(effects->RtHeight(), large.Height);
  blitsBefore = blits.size();
  play.Frame();
  ASSERT_EQ(blits.size(), blitsBefore + 1);
  EXPECT_EQ(blits.back().Source, effects->OutputTexture());
  EXPECT_EQ(blits.back().Destination, 0u);
  EXPECT_EQ(effects->CameraTarget(), 0u) << "back on the screen after the render";
  play.backend.SetSize({640, 360});
  play.Frame();


  const Platform::SceneObjectId tree = play.host->Props().TaggedObject("tree_1");
  ASSERT_FALSE(tree.IsNone());
  const Platform::SceneGraph& scene = play.host->Props().Scene();
  // Frame by frame until the switch reaches the drawn tree: no render in that frame, one in the
  // next, none after.
  std::vector<int> switchFrames;
  std::vector<int> renderFrames;
  bool shown = true;
  for (int frame = 0; frame < 600; ++frame) {
    const int before = play.Renders();
    play.Frame();
    if (scene.ActiveInHierarchy(tree) != shown) {
      shown = !shown;
      switchFrames.push_back(frame);
    }
    if (play.Renders() != before) {
      EXPECT_EQ(play.Renders(), before + 1) << "frame " << frame;
      renderFrames.push_back(frame);
    }
  }
  ASSERT_EQ(switchFrames.size(), 2u) << "hidden at one second, shown at two; ticks " << play.host->Game()->Input().FrameCount();
  ASSERT_EQ(renderFrames.size(), 2u) << "the second hide changes nothing and draws nothing";
  EXPECT_EQ(renderFrames[0], switchFrames[0] + 1);
  EXPECT_EQ(renderFrames[1], switchFrames[1] + 1);
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(passes[1].CasterCount, allCasters - 1) << "the hidden tree casts no shadow";
  EXPECT_EQ(passes[2].CasterCount, allCasters);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
