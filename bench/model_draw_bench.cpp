// Model draws headless (EGL surfaceless on Mesa's llvmpipe): 500 lit cubes a frame, each with
// its own matrix and tint, drawn as 10 instanced draws of 50 against 500 single draws (the path
// of devices without instancing), submitted, drawn and finished, in the same run, into a small
// framebuffer so that filling pixels weighs little; the empty frame is the floor.
//   Single500 / Instanced500: measured about 1.45 (a single draw costs about 1.5 us more than
//   an instance of an instanced one). llvmpipe runs every instance of an instanced draw through
//   its vertex pipeline on its own, so there the geometry costs the same on both paths, unlike
//   on a GPU.

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/host/Camera.h"
#include "platform/host/egl/EglBackend.h"
#include "platform/host/gles/GlesRenderer.h"
#include "tests/platform/host/MeshFixtures.h"

namespace {

using namespace VORN::Platform::Host;

constexpr int Units = 500;
constexpr int InstancesPerDraw = 50;  // a draw of the GPU units' package size

struct Scene {
  std::unique_ptr<EglBackend> backend = EglBackend::Create({{320, 180}, {}, std::nullopt});
  GlesRenderer& renderer = backend->Gles();
  MeshId cube = renderer.CreateMesh(Testing::Cube(0.4f));
  Material material{"Props/MobileDiffuse"};
  std::vector<Matrix4> matrices;
  std::vector<VORN::Platform::Vector4> tints;
  PropertyBlock block;
  Camera camera;
  Scene() {
    camera.PixelWidth = 320;
    camera.PixelHeight = 180;
    PlaceOnRig(camera, {{25.0f, 20.0f}, 0.0f, 55.0f, 0.0f, 45.0f});
    for (int i = 0; i < Units; ++i) {
      Matrix4 m;
      m.At(0, 3) = static_cast<float>(i % 25) * 2.0f;
      m.At(2, 3) = static_cast<float>(i / 25) * 2.0f;
      matrices.push_back(m);
      tints.push_back({static_cast<float>(i % 5) / 4.0f, 0.5f, 1.0f, 1.0f});
    }
  }
  void Frame() {
    renderer.BeginFrame(320, 180, Colors::Black);
    renderer.RenderModels(camera.ViewProjection());
    renderer.EndFrame();
    renderer.Finish();
  }
};

void BM_Instanced500(benchmark::State& state) {
  Scene scene;
  const std::span<const Matrix4> matrices(scene.matrices);
  const std::span<const VORN::Platform::Vector4> tints(scene.tints);
  for (auto _ : state) {
    for (int first = 0; first < Units; first += InstancesPerDraw) {
      scene.block.Clear();
      scene.block.SetVectorArray("tintColor", tints.subspan(first, InstancesPerDraw));
      scene.renderer.DrawMeshInstanced(scene.cube, scene.material, DrawPass::Main,
                                       matrices.subspan(first, InstancesPerDraw), scene.block);
    }
    scene.Frame();
  }
  state.counters["draws"] = Units / InstancesPerDraw;
}
BENCHMARK(BM_Instanced500)->Unit(benchmark::kMillisecond);

void BM_Single500(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    for (int i = 0; i < Units; ++i) {
      scene.block.Clear();
      scene.block.SetVector("tintColor", scene.tints[static_cast<std::size_t>(i)]);
      scene.renderer.DrawMesh(scene.cube, scene.material, DrawPass::Main, scene.matrices[static_cast<std::size_t>(i)],
                              scene.block);
    }
    scene.Frame();
  }
  state.counters["draws"] = Units;
}
BENCHMARK(BM_Single500)->Unit(benchmark::kMillisecond);

// The frame without models: clearing and finishing alone.
void BM_EmptyFrame(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
