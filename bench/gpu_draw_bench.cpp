// Drawing GPU-animated units: 500 units of five models (100 each) with simple shadows and every
// tenth unit outlined, walking, collected and drawn once a frame by the GPU animation manager.
// Instanced (packages of 50) against the path of devices without instancing (every unit its own
// package of 1, drawn with single values).
//   *Recording: the manager's collection and submission and the recorder's queue, no GL. The
//     counter "draws" is the draw calls per frame: 3 x sum(ceil(n / 50)) = 30 instanced (main,
//     shadow and outline of two packages per model), 500 + 500 + 50 = 1,050 without instancing.
//   *Gles: the same frames drawn headless (EGL surfaceless on Mesa's llvmpipe) and finished.
//   Measured: recording 62-69 us against 600-615 us a frame (30 against 1,050 draws); headless
//   2.1-2.6 ms against 10.5-15.1 ms (5.1x to 5.8x, on a machine shared with other builds).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/Animation/GpuDrawScene.h"
#ifdef VORN_GPU_DRAW_BENCH_GLES
#include "platform/host/Camera.h"
#include "platform/host/egl/EglBackend.h"
#include "platform/host/gles/GlesRenderer.h"
#endif

namespace {

using namespace VORN::ZQ_AnimationSystem;
using VORN::Platform::Host::Renderer;

constexpr int Models = 5;
constexpr int UnitsPerModel = 100;

// The scene: five models, 500 walking units, simple shadows.
std::unique_ptr<Testing::GpuDrawScene> MakeScene(bool instancing, Renderer* target) {
  std::vector<Testing::SceneModel> models;
  std::vector<std::string> names;
  for (int m = 0; m < Models; ++m) {
    models.push_back({.Name = "model" + std::to_string(m)});
    names.push_back(models.back().Name);
  }
  auto scene = std::make_unique<Testing::GpuDrawScene>(models, Testing::SceneFacts(instancing),
                                                       Testing::GpuDrawScene::DefaultMeshEffects(), target);
  scene->Reset(names);
  scene->Manager->IsSimpleShadowDevice = true;
  scene->Manager->UpdateShadowType(false);
  scene->Time.DeltaTime = 1.0f / 60.0f;
  for (int m = 0; m < Models; ++m) {
    for (int i = 0; i < UnitsPerModel; ++i) {
      const VORN::Platform::Vector3 position{static_cast<float>(i % 10) - 5.0f, 0.0f, static_cast<float>(m * 10 + i / 10) * 0.2f - 5.0f};
      const std::int32_t unit = scene->Spawn(names[static_cast<std::size_t>(m)], position);
      scene->Manager->PlayClip(unit, 3);  // walk
      if (i % 10 == 0) scene->Manager->SetOutlineRender(unit, true, 0.05f, {1, 1, 0, 1});
    }
  }
  return scene;
}

void RunFrames(benchmark::State& state, Testing::GpuDrawScene& scene, Renderer& renderer) {
  const VORN::Platform::Host::Matrix4 viewProjection;
  std::size_t draws = 0;
  for (auto _ : state) {
    scene.Manager->UpdateAllAnimator();
    scene.Manager->ApplyBoneMatrix();
    scene.Manager->Render();
    draws = renderer.QueuedModelDraws().size();
    renderer.RenderModels(viewProjection);
  }
  state.counters["draws"] = static_cast<double>(draws);
}

void BM_DrawRecording(benchmark::State& state) {
  auto scene = MakeScene(state.range(0) != 0, nullptr);
  RunFrames(state, *scene, scene->Renderer());
}
BENCHMARK(BM_DrawRecording)->ArgName("instanced")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

#ifdef VORN_GPU_DRAW_BENCH_GLES
void BM_DrawGles(benchmark::State& state) {
  using namespace VORN::Platform::Host;
  std::unique_ptr<EglBackend> backend = EglBackend::Create({{320, 180}, {}, std::nullopt});
  GlesRenderer& renderer = backend->Gles();
  auto scene = MakeScene(state.range(0) != 0, &renderer);
  Camera camera;
  camera.PixelWidth = 320;
  camera.PixelHeight = 180;
  PlaceOnRig(camera, {{0.0f, 0.0f}, 0.0f, 55.0f, 0.0f, 15.0f});
  const Matrix4 viewProjection = camera.ViewProjection();
  std::size_t draws = 0;
  for (auto _ : state) {
    renderer.BeginFrame(320, 180, Colors::Black);
    scene->Manager->UpdateAllAnimator();
    scene->Manager->ApplyBoneMatrix();
    scene->Manager->Render();
    draws = renderer.QueuedModelDraws().size();
    renderer.RenderModels(viewProjection);
    renderer.EndFrame();
    renderer.Finish();
  }
  state.counters["draws"] = static_cast<double>(draws);
}
BENCHMARK(BM_DrawGles)->ArgName("instanced")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
