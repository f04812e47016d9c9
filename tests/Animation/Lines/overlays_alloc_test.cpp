// A steady scene of script lines, minimap dots and region quads draws its frames without a heap
// allocation once its caches, packages and the renderer's queue have grown.

#include <gtest/gtest.h>

#include "Animation/Lines/DotRenderingManager.h"
#include "Animation/Lines/LineRenderingManager.h"
#include "Animation/Regions/RegionRenderingManager.h"
#include "platform/device/Device.h"
#include "platform/host/recording/RecordingBackend.h"
#include "tests/CountingAllocator.h"

namespace VORN::Engine::Presentation {
namespace {

// Each pass builds its own renderer and managers, so nothing grown on the instanced path can hide
// an allocation on the one-draw-per-item path.
TEST(OverlaysSteadyState, FramesAfterTheFirstAllocateNothing) {
  for (const bool instancing : {true, false}) {
    SCOPED_TRACE(instancing);
    Platform::DeviceFacts facts;
    facts.SupportsInstancing = instancing;
    Platform::ScopedDeviceFacts scoped(facts);
    Platform::Host::RecordingRenderer renderer;
    Platform::Host::FrameTime time;
    LineRenderingManager lines(renderer, &time);
    DotRenderingManager dots(renderer);
    RegionRenderingManager regions(renderer);
    lines.Init();
    dots.Init();
    regions.Init();
    Platform::Host::Camera minimap;
    dots.SetCamera(&minimap);
    OverlaySprite sprite;
    // The length matters: copying this name during a frame would need heap storage, so the count
    // would catch it.
    sprite.Name = "a sprite name longer than any short string";
    sprite.Texture = 3;
    for (int i = 0; i < 70; ++i) {
      // The mix varies what has to be batched: every third line, from i = 0, gets no sprite, the
      // flag alternates, and the dots' last argument cycles through 1000, 1001 and 1002.
      lines.CreateLine({0, 0, float(i)}, {4, 0, float(i)}, 0.2f, {1, 1, 1, 1}, i % 2 == 0, i % 3 ? &sprite : nullptr, 2);
      dots.CreateSprite({i + 1, 1}, &sprite, 0.5, {float(i), 2}, {1, 0, 0, 1}, 1000 + i % 3);
      regions.AddMatrices({float(i), 0, 0}, {1, 1, 1});
    }
    const std::int32_t moving = lines.CreateLine({0, 0, 0}, {1, 0, 0}, 0.2f, {1, 1, 1, 1}, false, nullptr, 1);
    lines.MoveLine(moving, {5, 0, 5}, {6, 0, 6}, 100.0f);
    auto frame = [&] {
      time.TimeSeconds += 0.02;
      // Without this the queue would gain draws with each frame and could reallocate inside the
      // measured ones.
      renderer.DiscardModelDraws();
      lines.Update();
      dots.Update();
      regions.Update();
    };
    // Two unmeasured frames do the growing. The counter opens after them, so setup is not counted.
    frame();
    frame();
    Testing::AllocationCount::Scope count;
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(count.Count(), 0);
  }
}

}  // namespace
}  // namespace VORN::Engine::Presentation
