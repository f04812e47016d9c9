// Debug drawing headless (EGL surfaceless on Mesa's llvmpipe): 500 circles of 32 segments a
// frame, queued, timed, drawn and finished, against uploading the same vertex buffer without
// drawing it, in the same run.
//   DrawCircles500 / UploadCircleLines500: target at most 3

#include <benchmark/benchmark.h>

#include <vector>

#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "platform/host/Camera.h"
#include "platform/host/egl/EglBackend.h"
#include "platform/host/gles/GlesRenderer.h"

namespace {

using namespace VORN::Engine::Presentation;
using VORN::Platform::Host::Camera;
using VORN::Platform::Host::EglBackend;
using VORN::Platform::Host::ImmediateLines;

constexpr int Circles = 500;
constexpr int Segments = 32;

void QueueCircles() {
  for (int i = 0; i < Circles; ++i) {
    const float x = static_cast<float>(i % 25) * 2.0f;
    const float z = static_cast<float>(i / 25) * 2.0f;
    DebugDrawer::DrawCircleWireFrameOneFrame({x, 0, z}, {0, 0, 1}, 0.8f, VORN::Platform::Host::Colors::Green, false,
                                             Segments);
  }
}

struct Scene {
  std::unique_ptr<EglBackend> backend = EglBackend::Create({{1280, 720}, {}, std::nullopt});
  DebugDrawer drawer;
  ImmediateLines lines{&backend->GetRenderer()};
  Camera camera;
  Scene() {
    drawer.Awake();
    camera.PixelWidth = 1280;
    camera.PixelHeight = 720;
    VORN::Platform::Host::PlaceOnRig(camera, {{25.0f, 20.0f}, 0.0f, 55.0f, 0.0f, 45.0f});
  }
};

void BM_DrawCircles500(benchmark::State& state) {
  Scene scene;
  auto& renderer = scene.backend->Gles();
  for (auto _ : state) {
    QueueCircles();
    scene.drawer.Update(1.0f / 60.0f, false);
    scene.lines.Clear();
    scene.drawer.OnPostRender(scene.lines);
    renderer.BeginFrame(1280, 720, VORN::Platform::Host::Colors::Black);
    renderer.DrawLines(scene.camera.ViewProjection(), scene.lines.Vertices());
    renderer.EndFrame();
    renderer.Finish();
  }
  state.counters["vertices"] = static_cast<double>(scene.lines.Vertices().size());
}

void BM_UploadCircleLines500(benchmark::State& state) {
  Scene scene;
  QueueCircles();
  scene.drawer.OnPostRender(scene.lines);  // the same buffer, built once
  const std::vector<VORN::Platform::Host::LineVertex> vertices(scene.lines.Vertices().begin(), scene.lines.Vertices().end());
  auto& renderer = scene.backend->Gles();
  for (auto _ : state) {
    renderer.UploadLinesOnly(vertices);
    renderer.Finish();
  }
  state.counters["vertices"] = static_cast<double>(vertices.size());
}

// The CPU side alone: shapes queued, timed and turned into line vertices.
void BM_BuildCircles500(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    QueueCircles();
    scene.drawer.Update(1.0f / 60.0f, false);
    scene.lines.Clear();
    scene.drawer.OnPostRender(scene.lines);
    benchmark::DoNotOptimize(scene.lines.Vertices().data());
  }
}

// A frame with nothing drawn: the clear and the finish.
void BM_EmptyFrame(benchmark::State& state) {
  Scene scene;
  auto& renderer = scene.backend->Gles();
  for (auto _ : state) {
    renderer.BeginFrame(1280, 720, VORN::Platform::Host::Colors::Black);
    renderer.EndFrame();
    renderer.Finish();
  }
}

BENCHMARK(BM_UploadCircleLines500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildCircles500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawCircles500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
