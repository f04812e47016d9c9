// Road draping: every vertex of the surface and border meshes of a 200-node road network (a
// serpentine with cross roads, so it has junctions and cycles) cast onto the ground of a
// 64 x 64 control-point tile map, through the grid of the CPU ray cast; against as many bare
// ray-triangle tests, each ray against the one triangle it hits. Two grounds: raised plateaus
// with cliffs and ramps (argument 0), and flat tiles only (argument 1). Goal: draping within 3x
// of the bare tests. Building the ground's grid is measured apart.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Terrain/MeshBuilding/TileMapMeshes.h"
#include "Terrain/Roads/RoadGenerator.h"
#include "Terrain/Roads/RoadGround.h"
#include "bench/RoadBenchNetworks.h"
#include "bench/TerrainBenchMaps.h"

namespace {

namespace TD = VORN::ZQ::TerrainData;
using VORN::Platform::Vector2;
using VORN::Platform::Vector3;
using VORN::Platform::Host::MeshData;
using VORN::RoadSystem::MeshGround;
using VORN::RoadSystem::RoadGenerator;

constexpr int MapSide = 64;

// The 64 x 64 plateau map (or its flat variant) as drawn.
MeshData Ground(bool flat) {
  const TD::TileMapDataContainer data = VORN::Bench::PlateauMap(MapSide, flat);
  VORN::TileSystem::TileMapMeshes meshes;
  std::string error;
  meshes.UnWrapAndApplyData(&data, error);
  return meshes.CombinedMeshInWorld();
}

struct Fixture {
  MeshData groundMesh;
  MeshGround ground;
  RoadGenerator builder;
  std::size_t vertices = 0;

  explicit Fixture(bool flat) : groundMesh(Ground(flat)), ground(groundMesh) {
    VORN::Bench::SerpentineRoads(builder, 10, 20);
    builder.Ground = ground.AsRaycast();
    for (const auto& object : builder.m_meshContainerList) vertices += object.mesh->Positions.size();
  }
};

// Argument 0: the ground with cliffs; 1: the flat ground.
Fixture& Shared(std::int64_t kind) {
  static Fixture cliffs(false), flat(true);
  return kind == 0 ? cliffs : flat;
}

void BM_DrapeRoadNetwork(benchmark::State& state) {
  Fixture& f = Shared(state.range(0));
  for (auto _ : state) {
    // Draping again casts from above the draped vertices onto the same ground: the same work.
    f.builder.ProjectAllMesh();
    benchmark::DoNotOptimize(f.builder.m_bodyMeshList.front()->Positions.data());
  }
  state.counters["rays"] = static_cast<double>(f.vertices);
  state.counters["contours"] = static_cast<double>(f.builder.m_subMeshCount);
  state.counters["ground_triangles"] = static_cast<double>(f.ground.TriangleCount());
  state.counters["grid_cells"] = static_cast<double>(f.ground.CellsX()) * f.ground.CellsZ();
  state.counters["cell_entries"] = static_cast<double>(f.ground.CellEntryCount());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.vertices));
}
BENCHMARK(BM_DrapeRoadNetwork)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same rays, each tested against the one ground triangle it hits (found once beforehand).
void BM_BareRayTriangleTests(benchmark::State& state) {
  Fixture& f = Shared(state.range(0));
  f.builder.ProjectAllMesh();
  struct Test {
    Vector3 origin;
    std::uint32_t triangle;
  };
  std::vector<Test> tests;
  const auto& indices = f.groundMesh.Indices;
  const auto& positions = f.groundMesh.Positions;
  const Vector3 down{0.0f, -1.0f, 0.0f};
  for (const auto& object : f.builder.m_meshContainerList) {
    for (const Vector3 p : object.mesh->Positions) {
      const Vector3 origin{p.x, p.y + 10.0f, p.z};
      std::uint32_t hitTriangle = 0;
      for (std::uint32_t t = 0; t + 2 < indices.size(); t += 3) {
        float distance = 0.0f;
        if (MeshGround::RayTriangle(origin, down, 20.0f, positions[indices[t]], positions[indices[t + 1]],
                                    positions[indices[t + 2]], distance)) {
          hitTriangle = t;
          break;
        }
      }
      tests.push_back({origin, hitTriangle});
    }
  }
  for (auto _ : state) {
    std::size_t hits = 0;
    for (const Test& test : tests) {
      float distance = 0.0f;
      hits += MeshGround::RayTriangle(test.origin, down, 20.0f, positions[indices[test.triangle]],
                                      positions[indices[test.triangle + 1]], positions[indices[test.triangle + 2]],
                                      distance)
                  ? 1
                  : 0;
      benchmark::DoNotOptimize(distance);
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["rays"] = static_cast<double>(tests.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tests.size()));
}
BENCHMARK(BM_BareRayTriangleTests)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Building the ray cast's grid over the ground mesh, once per load.
void BM_BuildGroundGrid(benchmark::State& state) {
  const MeshData& mesh = Shared(state.range(0)).groundMesh;
  for (auto _ : state) {
    MeshGround ground(mesh);
    benchmark::DoNotOptimize(ground.TriangleCount());
  }
}
BENCHMARK(BM_BuildGroundGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
