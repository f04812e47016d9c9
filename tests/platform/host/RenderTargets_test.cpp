// Render targets on a renderer: which descriptions are refused, which blit pairs, and the pool of
// temporary targets. Built once over the recording renderer and, where GL is present, once over
// the headless GL renderer (VORN_RENDER_TARGETS_GLES), so both backends agree.
#include <gtest/gtest.h>

#include <memory>

#include "platform/host/RenderTargetPool.h"
#include "platform/host/recording/RecordingBackend.h"
#ifdef VORN_RENDER_TARGETS_GLES
#include "platform/host/egl/EglBackend.h"
#include "platform/host/gles/GlesRenderer.h"
#endif

namespace VORN::Platform::Host {
namespace {

// Each backend's tests carry a suite name of their own, so that no two tests of the build share
// a name (a test's properties, its label among them, are set by name).
#ifdef VORN_RENDER_TARGETS_GLES
#define RENDER_TARGETS RenderTargetsOnGles
#else
#define RENDER_TARGETS RenderTargets
#endif

class RENDER_TARGETS : public ::testing::Test {
 protected:
#ifdef VORN_RENDER_TARGETS_GLES
  std::unique_ptr<EglBackend> backend = EglBackend::Create({ScreenSize{32, 32}, {}, std::nullopt});
  Renderer& renderer = backend->Gles();
#else
  RecordingRenderer recorder;
  Renderer& renderer = recorder;
#endif
};

TEST_F(RENDER_TARGETS, RefusesSizesAndDepthsItCannotMake) {
  struct Case {
    RenderTargetDesc desc;
    bool made;
  };
  const int max = renderer.MaxTextureSize();
  const Case cases[] = {
      {{16, 8}, true},
      {{16, 8, RenderTargetFormat::R8, 16, TextureFilter::Point}, true},
      {{16, 8, RenderTargetFormat::Rgba8, 24}, true},
      {{0, 8}, false},
      {{16, -1}, false},
      {{max + 1, 8}, false},
      {{16, 8, RenderTargetFormat::Rgba8, 8}, false},
      {{16, 8, RenderTargetFormat::Rgba8, 32}, false},
  };
  for (const Case& c : cases) {
    const RenderTargetId target = renderer.CreateRenderTarget(c.desc);
    EXPECT_EQ(target != 0, c.made) << c.desc.Width << "x" << c.desc.Height << " depth " << c.desc.DepthBits;
    if (target == 0) continue;
    EXPECT_EQ(renderer.RenderTargetDescription(target), c.desc);
    EXPECT_NE(renderer.RenderTargetTexture(target), 0u);
    renderer.DestroyRenderTarget(target);
    EXPECT_FALSE(renderer.RenderTargetDescription(target));
    EXPECT_EQ(renderer.RenderTargetTexture(target), 0u);
  }
}

TEST_F(RENDER_TARGETS, BlitsOnlyBetweenTwoDifferentKnownEnds) {
  renderer.BeginFrame(32, 32, Colors::Black);
  const RenderTargetId a = renderer.CreateRenderTarget({16, 16});
  const RenderTargetId b = renderer.CreateRenderTarget({8, 8});
  EXPECT_TRUE(renderer.Blit(a, b, nullptr, 0));
  EXPECT_TRUE(renderer.Blit(0, a, nullptr, 0));
  EXPECT_TRUE(renderer.Blit(b, 0, nullptr, 0));
  EXPECT_FALSE(renderer.Blit(a, a, nullptr, 0));
  EXPECT_FALSE(renderer.Blit(0, 0, nullptr, 0));
  EXPECT_FALSE(renderer.Blit(a, 999, nullptr, 0));
  renderer.DestroyRenderTarget(b);
  EXPECT_FALSE(renderer.Blit(b, a, nullptr, 0)) << "a destroyed target";
  // The depth pass needs a target with a depth buffer.
  EXPECT_FALSE(renderer.RenderDepth(a, Matrix4{}, Matrix4{}, 1.0f, {}));
  // The camera draws into a known target until the next frame begins.
  EXPECT_TRUE(renderer.SetCameraTarget(a));
  EXPECT_EQ(renderer.CameraTarget(), a);
  EXPECT_FALSE(renderer.SetCameraTarget(b));
  EXPECT_EQ(renderer.CameraTarget(), 0u);
  EXPECT_TRUE(renderer.SetCameraTarget(a));
  renderer.BeginFrame(32, 32, Colors::Black);
  EXPECT_EQ(renderer.CameraTarget(), 0u);
  renderer.DestroyRenderTarget(a);
}

TEST_F(RENDER_TARGETS, ThePoolLendsAReleasedTargetAgainByItsDescription) {
  RenderTargetPool pool(renderer);
  const RenderTargetDesc half{16, 8};
  const RenderTargetId first = pool.Get(half);
  const RenderTargetId second = pool.Get(half);  // the first is still lent
  ASSERT_NE(first, 0u);
  EXPECT_NE(second, first);
  pool.Release(first);
  pool.Release(first);  // twice: still one free entry
  pool.Release(12345);  // not the pool's
  EXPECT_EQ(pool.FreeCount(), 1u);
  const RenderTargetId other = pool.Get({16, 8, RenderTargetFormat::R8});
  EXPECT_NE(other, first) << "another description makes a new target";
  EXPECT_NE(other, 0u);
  EXPECT_EQ(pool.Get(half), first);
  EXPECT_EQ(pool.Get({0, 0}), 0u);
  EXPECT_EQ(pool.Count(), 3u);
  pool.Clear();
  EXPECT_EQ(pool.Count(), 0u);
  EXPECT_FALSE(renderer.RenderTargetDescription(first));
  EXPECT_FALSE(renderer.RenderTargetDescription(second));
}

}  // namespace
}  // namespace VORN::Platform::Host
