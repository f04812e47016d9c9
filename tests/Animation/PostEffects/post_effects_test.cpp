// The level camera's off-screen drawing: its size per resolution level and device, the frame's
// order of callbacks, copies and captures, over the recording renderer.
#include "Animation/PostEffects/PostEffects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/Device.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using Host::ScreenSize;

// Lets a size be written inside EXPECT_EQ, where the comma of a bare braced pair would split the
// macro's arguments.
ScreenSize Size(int width, int height) { return {width, height}; }

// Sets just the two facts these tests vary. The cases use 4096 for a device that draws off screen
// and 1024 for one that does not.
Platform::DeviceFacts Facts(int memoryMb, bool instancing = true) {
  Platform::DeviceFacts facts;
  facts.SystemMemorySizeMb = memoryMb;
  facts.SupportsInstancing = instancing;
  return facts;
}

// Member order matters: the folder must exist before the preferences take their path from it.
// Tests declare the fixture before their PostEffects, so the renderer and preferences outlive the
// object that refers to them.
struct Fixture {
  explicit Fixture(Platform::DeviceFacts facts = Facts(4096)) : deviceFacts(std::move(facts)) {}

  Platform::ScopedDeviceFacts deviceFacts;
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
  Host::RecordingRenderer renderer;
};

// The larger of the two side ratios wins, so the target covers the level's size on both sides and
// keeps the screen's shape. For 1920x1080 at level 0 the ratios are 0.417 and 0.444; 0.444 gives
// 853.3 by 480, expected as 853x480. A level out of range yields the full screen size plus a
// message, while an empty screen yields zero without one.
TEST(PostEffectsTargetSize, FollowsTheResolutionLevelAndTheScreensShape) {
  struct Case {
    ScreenSize screen;
    int level;
    ScreenSize expected;
    bool error;
  };
  const Case cases[] = {
      {{1920, 1080}, 2, {1280, 720}, false},
      {{1920, 1080}, 0, {853, 480}, false},  // scale = max(800 / 1920, 480 / 1080)
      {{2400, 1080}, 2, {1600, 720}, false},  // a wide screen covers 720 rows
      {{1080, 1920}, 1, {540, 960}, false},   // portrait swaps the level's sides
      {{1024, 768}, 2, {1024, 768}, false},   // never larger than the screen
      {{1920, 1080}, 5, {1920, 1080}, true},
      {{1920, 1080}, -1, {1920, 1080}, true},
      {{0, 1080}, 2, {0, 0}, false},  // no screen, nothing to size
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that a message from one case cannot count for the next.
    std::string error;
    const ScreenSize size = PostEffects::TargetSize(c.screen, c.level, &error);
    EXPECT_EQ(size, c.expected) << c.screen.Width << "x" << c.screen.Height << " level " << c.level;
    EXPECT_EQ(!error.empty(), c.error) << error;
  }
}

// A stored preference overrides the level derived from the device. Low memory does more than lower
// the level to 1: it also turns the off-screen target off. An out-of-range preference is kept as
// the current level, logged once, and drawn at full screen size.
TEST(PostEffectsStart, TakesTheLevelFromThePreferenceOrTheDevice) {
  struct Case {
    const char* name;
    Platform::DeviceFacts facts;
    std::optional<int> preference;
    int level;
    ScreenSize target;  // {0, 0}: none made
    bool error;
  };
  const Case cases[] = {
      {"a capable device", Facts(4096), std::nullopt, 2, {1280, 720}, false},
      {"no instanced drawing", Facts(4096, false), std::nullopt, 1, {960, 540}, false},
      {"low memory: no off-screen target", Facts(1024), std::nullopt, 1, {0, 0}, false},
      {"the player's level 0", Facts(4096), 0, 0, {853, 480}, false},
      {"a level out of range", Facts(4096), 5, 5, {1920, 1080}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.facts);
    // Stored before the component is built, so the value is in place by the time Start picks the
    // level.
    if (c.preference) f.preferences.SetInt(PostEffects::ResolutionLevelKey, *c.preference);
    Platform::CapturingLogSink log;
    PostEffects effects(f.renderer, f.preferences);
    effects.Start({1920, 1080});
    EXPECT_EQ(effects.CurrentResolutionLevel(), c.level);
    EXPECT_EQ(log.Messages(Platform::LogLevel::Error).size(), c.error ? 1u : 0u);
    EXPECT_EQ(effects.UseTempRt(), c.target.Width != 0);
    // Also asked for id 0 when no target was made; the result is read only in the branch that
    // first asserts it holds something.
    const auto desc = f.renderer.RenderTargetDescription(effects.OutputTexture());
    if (c.target.Width == 0) {
      EXPECT_EQ(effects.OutputTexture(), 0u);
      EXPECT_TRUE(f.renderer.RenderTargets().empty());
    } else {
      ASSERT_TRUE(desc);
      EXPECT_EQ(Size(desc->Width, desc->Height), c.target);
      EXPECT_EQ(desc->DepthBits, 24);
      EXPECT_EQ(desc->Format, Host::RenderTargetFormat::Rgba8);
    }
  }
}

// Follows one frame in its required order: OnPreRender runs the callbacks and then points the
// camera at the target, the models are drawn, and OnPostRender gives the camera back to the screen
// and copies the target there. Target id 0 stands for the screen throughout.
TEST(PostEffectsFrame, DrawsOffScreenThenCopiesThroughTheMaterial) {
  Fixture f;
  const Host::Material* pending = nullptr;
  std::function<void(const Host::Material*)> complete;
  // The loader only keeps the completion function, so the load stays pending until the test calls
  // it. The first frame therefore has to use the material assigned by hand.
  PostEffects effects(f.renderer, f.preferences, [&](std::string_view address, auto done) {
    EXPECT_EQ(address, "Assets/Bundles/Terrain/Materials/PostEffect.mat");
    complete = std::move(done);
  });
  effects.postEffectMat.emplace("Assigned/ByTheLoader");
  effects.Start({1920, 1080});
  const Host::RenderTargetId target = effects.OutputTexture();
  ASSERT_NE(target, 0u);

  int calls = 0;
  effects.OnPreRenderCalled.push_back([&] {
    ++calls;
    EXPECT_EQ(effects.CameraTarget(), 0u) << "callbacks see the screen as the camera's target";
  });
  f.renderer.BeginFrame(1920, 1080, Host::Colors::Black);
  effects.OnPreRender();
  EXPECT_EQ(calls, 1);
  // The list is emptied once run, so a callback wanted in every frame has to be queued again each
  // time.
  EXPECT_TRUE(effects.OnPreRenderCalled.empty());
  EXPECT_EQ(effects.CameraTarget(), target);
  EXPECT_EQ(f.renderer.CameraTarget(), target);
  f.renderer.RenderModels(Host::Matrix4{});
  EXPECT_EQ(f.renderer.LastModelTarget(), target) << "the scene is drawn off screen";
  effects.OnPostRender();
  EXPECT_EQ(effects.CameraTarget(), 0u);
  EXPECT_EQ(f.renderer.CameraTarget(), 0u);
  ASSERT_EQ(f.renderer.Blits().size(), 1u);
  EXPECT_EQ(f.renderer.Blits()[0].Source, target);
  EXPECT_EQ(f.renderer.Blits()[0].Destination, 0u);
  EXPECT_EQ(f.renderer.Blits()[0].Shader, "Assigned/ByTheLoader");

  // The next frame runs no callback again; the loaded material replaces the assigned one, and a
  // failed load leaves a plain copy.
  const Host::Material loaded("Effect/PostEffect");
  pending = &loaded;
  // Finishing the load between frames changes the material of the next copy, with no new call to
  // Start.
  complete(pending);
  effects.OnPreRender();
  effects.OnPostRender();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.renderer.Blits().back().Shader, "Effect/PostEffect");
  complete(nullptr);
  effects.OnPreRender();
  effects.OnPostRender();
  EXPECT_EQ(f.renderer.Blits().back().Shader, "");
}

// With 1024 MB no target exists, and both render hooks then do nothing: the queued callback is not
// run, and nothing is copied. The new size passed to LateUpdate must not create a target either.
TEST(PostEffectsFrame, LowMemoryDrawsStraightToTheScreen) {
  Fixture f(Facts(1024));
  PostEffects effects(f.renderer, f.preferences);
  effects.Start({1920, 1080});
  bool called = false;
  effects.OnPreRenderCalled.push_back([&] { called = true; });
  effects.OnPreRender();
  effects.OnPostRender();
  effects.LateUpdate({1280, 720});
  EXPECT_FALSE(called);
  EXPECT_EQ(effects.CameraTarget(), 0u);
  EXPECT_TRUE(f.renderer.Blits().empty());
  EXPECT_TRUE(f.renderer.RenderTargets().empty());
}

// Level 1 is stored because this device would pick level 2 by itself. A remade target of 540x960
// thus shows that the player's level still applies after the turn, with its sides swapped for
// portrait.
TEST(PostEffectsFrame, AScreenSizeChangeRemakesTheTargetAtThePlayersLevel) {
  Fixture f;
  f.preferences.SetInt(PostEffects::ResolutionLevelKey, 1);
  PostEffects effects(f.renderer, f.preferences);
  effects.Start({1920, 1080});
  const Host::RenderTargetId first = effects.OutputTexture();
  effects.LateUpdate({1920, 1080});
  EXPECT_EQ(effects.OutputTexture(), first) << "an unchanged screen keeps its target";

  effects.LateUpdate({1080, 1920});  // turned to portrait
  const Host::RenderTargetId second = effects.OutputTexture();
  EXPECT_NE(second, first);
  // The old target is released when its replacement is made; otherwise every turn of the screen
  // would leave one behind.
  EXPECT_FALSE(f.renderer.RenderTargetDescription(first));
  const auto desc = f.renderer.RenderTargetDescription(second);
  ASSERT_TRUE(desc);
  EXPECT_EQ(Size(desc->Width, desc->Height), Size(540, 960));
  EXPECT_EQ(desc->DepthBits, 24);

  effects.LateUpdate({0, 0});  // minimised: the target stays
  EXPECT_EQ(effects.OutputTexture(), second);
}

// UpdateCamTexture captures nothing when called. It returns a callback that does the copy once
// OnPreRender runs it, while the camera's target is still the screen; that is why the source is id
// 0 and the picture includes the UI.
TEST(PostEffectsCapture, CopiesTheScreenWithItsUiBeforeTheNextRender) {
  Fixture f;
  PostEffects effects(f.renderer, f.preferences);
  effects.Start({1920, 1080});
  f.renderer.BeginFrame(1920, 1080, Host::Colors::Black);
  Host::RenderTargetId handed = 0;
  effects.OnPreRenderCalled.push_back(effects.UpdateCamTexture([&](Host::RenderTargetId t) { handed = t; }));
  EXPECT_EQ(effects.OutputTextureWithUI(), 0u);
  effects.OnPreRender();
  ASSERT_NE(handed, 0u);
  EXPECT_EQ(handed, effects.OutputTextureWithUI());
  const auto desc = f.renderer.RenderTargetDescription(handed);
  ASSERT_TRUE(desc);
  // The capture has the screen's full size, not the 1280x720 of the off-screen target, and needs
  // no depth because it only receives a copy.
  EXPECT_EQ(Size(desc->Width, desc->Height), Size(1920, 1080));
  EXPECT_EQ(desc->DepthBits, 0);
  ASSERT_EQ(f.renderer.Blits().size(), 1u);
  EXPECT_EQ(f.renderer.Blits()[0].Source, 0u) << "from the screen as last presented";
  EXPECT_EQ(f.renderer.Blits()[0].Destination, handed);

  // After the screen turns, the next capture is of the new size.
  effects.LateUpdate({1080, 1920});
  // Queued anew because the first render emptied the list. No new BeginFrame is issued, so the
  // turned size can only come from LateUpdate.
  effects.OnPreRenderCalled.push_back(effects.UpdateCamTexture([&](Host::RenderTargetId t) { handed = t; }));
  effects.OnPreRender();
  const auto turned = f.renderer.RenderTargetDescription(handed);
  ASSERT_TRUE(turned);
  EXPECT_EQ(Size(turned->Width, turned->Height), Size(1080, 1920));
}

// The inner block ends the component's life while the renderer and the stored completion function
// live on, so both can be checked afterwards.
TEST(PostEffectsLifetime, DestructionReleasesBothTargetsAndALateLoadIsHarmless) {
  Fixture f;
  std::function<void(const Host::Material*)> complete;
  {
    PostEffects effects(f.renderer, f.preferences, [&](std::string_view, auto done) { complete = std::move(done); });
    effects.Start({1280, 720});
    // A null handler is allowed: the capture target is still made, which brings the count to two
    // with the off-screen one.
    effects.OnPreRenderCalled.push_back(effects.UpdateCamTexture(nullptr));
    effects.OnPreRender();
    EXPECT_EQ(f.renderer.RenderTargets().size(), 2u);
  }
  EXPECT_TRUE(f.renderer.RenderTargets().empty());
  const Host::Material late("Effect/PostEffect");
  complete(&late);  // the component is gone: nothing to write to
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
