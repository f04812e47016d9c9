// Effects per rendered frame on the recording renderer: N flipbooks and N/4 beams advanced,
// gathered into packages (100 flipbooks, 32 beams a draw) and submitted, against the same units
// submitted as one single draw each (what the batching saves). Counters: draws a frame (at
// 2,000 flipbooks and 500 beams: ceil(2000 / 100) + ceil(500 / 32) = 36) and heap allocations
// per frame after the warm-up frame (goal 0). Compare the times of N and 4 N for linearity.

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

#include "Animation/Beams/LineAnimationManager.h"
#include "Animation/Effects/SequenceImageManager.h"
#include "platform/device/Device.h"
#include "platform/host/recording/RecordingBackend.h"
#include "tests/CountingAllocator.h"

namespace {

using namespace VORN::ZQ_AnimationSystem;
using VORN::Platform::Host::Material;

Material Sheet(const char* shader) {
  Material material{shader};
  material.SetInt("_ColCount", 4);
  material.SetInt("_RowCount", 4);
  material.SetFloat("_Duration", 1.0f);
  material.SetFloat("_Looping", 1.0f);
  material.SetFloat("_Animated", 1.0f);
  return material;
}

struct Scene {
  VORN::Platform::ScopedDeviceFacts facts{VORN::Platform::DeviceFacts{}};
  VORN::Platform::Host::RecordingRenderer renderer;
  VORN::Platform::Host::FrameTime time;
  EffectMaterialLoader loader = [](const std::string& address) -> std::optional<Material> {
    return Sheet(address.find("/Lines/") != std::string::npos ? "Effects/Line" : "Effects/QuadSprite");
  };
  SequenceImageManager flipbooks{renderer, &time, loader};
  LineAnimationManager beams{renderer, &time, loader};

  explicit Scene(int units) {
    time.DeltaTime = 1.0f / 60.0f;
    flipbooks.Init();
    beams.Init();
    Run(flipbooks.ASyncLoadUnits({"spark"}));
    Run(beams.ASyncLoadUnits({"ray"}));
    for (int i = 0; i < units; ++i) {
      const Vector3 at{static_cast<float>(i % 50), 0.0f, static_cast<float>(i / 50)};
      flipbooks.Play(flipbooks.SpawnNewUnit("spark", 0, at, {0, 0, 0, 1}));
    }
    for (int i = 0; i < units / 4; ++i) {
      const Vector3 at{static_cast<float>(i % 50), 0.0f, static_cast<float>(i / 50)};
      beams.Play(beams.SpawnNewUnit("ray", 0, at, {0, 0, 0, 1}, at + Vector3{1.0f, 0.0f, 2.0f}, 0.2f));
    }
  }
  static void Run(VORN::Platform::Routine routine) {
    VORN::Platform::RoutineRunner runner;
    runner.Start(std::move(routine));
    while (runner.RunningCount() > 0) runner.Pump();
  }
  std::size_t Frame() {
    renderer.DiscardModelDraws();
    flipbooks.UpdateAllAnimator();
    flipbooks.CollectData();
    flipbooks.Render();
    beams.Update();
    return renderer.QueuedModelDraws().size();
  }
};

void BM_EffectsBatched(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  std::size_t draws = scene.Frame();  // warm-up: packages grow to the frame's need
  std::int64_t allocations = 0;
  {
    const VORN::Testing::AllocationCount::Scope counting;
    for (auto _ : state) draws = scene.Frame();
    allocations = counting.Count();
  }
  state.counters["draws"] = static_cast<double>(draws);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EffectsBatched)->Arg(500)->Arg(2000);

// The baseline: every unit advanced the same way and submitted as its own draw.
void BM_EffectsOneDrawPerUnit(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  const VORN::Platform::Host::MeshId quad = scene.flipbooks.QuadMesh();
  const Material flipbook = Sheet("Effects/QuadSprite"), beam = Sheet("Effects/Line");
  VORN::Platform::Host::PropertyBlock block;
  std::size_t draws = 0;
  for (auto _ : state) {
    scene.renderer.DiscardModelDraws();
    scene.flipbooks.UpdateAllAnimator();
    scene.beams.UpdateAllAnimator();
    scene.flipbooks.GetAnimators([&](SequenceImageAnimator& a) {
      block.Clear();
      block.SetFloat("_FrameIndex", static_cast<float>(a.CurrentFrameIndex));
      block.SetVector("tintColor", {a.TintColor.r, a.TintColor.g, a.TintColor.b, a.TintColor.a});
      scene.renderer.DrawMesh(quad, flipbook, VORN::Platform::Host::DrawPass::Main, a.LocalToWorldMatrix(), block);
    });
    scene.beams.GetAnimators([&](LineAnimator& a) {
      block.Clear();
      block.SetFloat("_FrameIndex", static_cast<float>(a.CurrentFrameIndex));
      block.SetFloat("_TransitionProgress", a.TransitionValue);
      block.SetVector("tintColor", {a.TintColor.r, a.TintColor.g, a.TintColor.b, a.TintColor.a});
      scene.renderer.DrawMesh(quad, beam, VORN::Platform::Host::DrawPass::Main, a.LocalToWorldMatrix(), block);
    });
    draws = scene.renderer.QueuedModelDraws().size();
  }
  state.counters["draws"] = static_cast<double>(draws);
}
BENCHMARK(BM_EffectsOneDrawPerUnit)->Arg(500)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
