// Terrain mesh building: the whole tile-map build (patch choice for every tile from each of its
// corners, cliff patches through the cache, every tile mesh, paint and the combined mesh) of
// 64 x 64 and 128 x 128 control-point maps with raised plateaus, cliffs and ramps, against
// building as many flat quads (positions, normals, texture coordinates, colours, indices) into one
// mesh. Goals: 128 x 128 within 4.4x of 64 x 64 (linear in tiles) and within 20x of the flat-quad
// baseline of the same size. The patch cache's hit rate is printed as a counter.
//
// Both sides allocate megabytes per build. So that neither is measured against the other's heap
// left-overs (the allocator handing pages back to the system after one benchmark and faulting them
// in again in the next), freed memory stays in the process and large blocks come from the heap.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "Terrain/MeshBuilding/TileMapMeshes.h"
#include "bench/TerrainBenchMaps.h"

namespace {

namespace TD = VORN::ZQ::TerrainData;
using VORN::Platform::Vector2;
using VORN::Platform::Vector3;
using VORN::TileSystem::TileMapMeshes;

void BM_BuildTerrainMesh(benchmark::State& state) {
  const TD::TileMapDataContainer data = VORN::Bench::PlateauMap(static_cast<int>(state.range(0)));
  double hitRate = 0.0;
  std::size_t vertices = 0;
  for (auto _ : state) {
    TileMapMeshes meshes;
    std::string error;
    if (!meshes.UnWrapAndApplyData(&data, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    hitRate = meshes.CacheStats().HitRate();
    vertices = meshes.combinedMesh.Positions.size();
    benchmark::DoNotOptimize(meshes.combinedMesh.Indices.data());
  }
  state.counters["cache_hit_rate"] = hitRate;
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["tiles"] = static_cast<double>((state.range(0) - 1) * (state.range(0) - 1));
}
BENCHMARK(BM_BuildTerrainMesh)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// One flat quad per tile, each placed and coloured, merged into one mesh with 32-bit indices.
void BM_FlatQuadsBaseline(benchmark::State& state) {
  const int tiles = static_cast<int>(state.range(0)) - 1;
  const Vector3 corners[4] = {{-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, 0.5f}, {-0.5f, 0.0f, 0.5f}};
  for (auto _ : state) {
    VORN::Platform::Host::MeshData mesh;
    for (int col = 0; col < tiles; ++col) {
      for (int row = 0; row < tiles; ++row) {
        const auto base = static_cast<std::uint32_t>(mesh.Positions.size());
        const Vector3 centre{static_cast<float>(col) + 0.5f, 0.0f, static_cast<float>(row) + 0.5f};
        for (const Vector3& c : corners) {
          mesh.Positions.push_back({c.x + centre.x, c.y, c.z + centre.z});
          mesh.Normals.push_back({0.0f, 1.0f, 0.0f});
          mesh.Uv0.push_back(Vector2{c.x * 0.9375f + 0.5f, c.z * 0.9375f + 0.5f});
          mesh.Colors.push_back({0.1f, 0.2f, 0.3f, 0.0f});
        }
        for (std::uint32_t i : {0u, 2u, 1u, 3u, 2u, 0u}) mesh.Indices.push_back(base + i);
      }
    }
    benchmark::DoNotOptimize(mesh.Indices.data());
  }
}
BENCHMARK(BM_FlatQuadsBaseline)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
