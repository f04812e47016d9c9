// The level's path-finding file: arbitrary bytes either fail the parse with a line and a fault,
// or give sections whose navmesh and grid are built (or refused with the bound they pass named)
// and then answer path and point queries. The bounds keep each input's build short, so the
// fuzzer also finds an input whose build runs away.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pathfinding/GridGraph.h"
#include "platform/pathfinding/NavMeshGraph.h"
#include "platform/pathfinding/PathfindingData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN::Platform::Pathfinding;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<PathfindingData> parsed = ParsePathfindingData(text, error);
  if (!parsed) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  // What was read writes back to the same sections.
  std::string again;
  if (!ParsePathfindingData(WritePathfindingData(*parsed), again)) __builtin_trap();
  if (parsed->NavMesh) {
    std::string buildError;
    const std::unique_ptr<NavMeshGraph> mesh = NavMeshGraph::Build(parsed->NavMesh->Geometry, parsed->NavMesh->Settings, buildError);
    if ((mesh == nullptr) == buildError.empty()) __builtin_trap();
    if (mesh != nullptr && !parsed->NavMesh->Geometry.Vertices.empty()) {
      const Vec3f a = parsed->NavMesh->Geometry.Vertices.front();
      const Vec3f b = parsed->NavMesh->Geometry.Vertices.back();
      std::vector<Vec3f> corners;
      if (mesh->FindPath(a, b, 5.0f, corners) && corners.size() < 2) __builtin_trap();
      Vec3f point;
      (void)mesh->NearestPoint(b, 1e30f, point);
      std::string cutError;
      (void)mesh->SetCuts({{{a.x, a.z}, {b.x, b.z}, {a.x + 1.0f, b.z + 1.0f}}}, cutError);
      (void)mesh->TileContours();
    }
  }
  if (parsed->Grid) {
    std::string gridError;
    const std::unique_ptr<GridGraph> grid = GridGraph::Create(parsed->Grid->Settings, parsed->Grid->Walkable, gridError);
    if ((grid == nullptr) == gridError.empty()) __builtin_trap();
    if (grid != nullptr) {
      const GridGraphSettings& s = parsed->Grid->Settings;
      std::vector<Vec3f> corners;
      (void)grid->FindPath({s.OriginX, 0, s.OriginZ}, {s.OriginX + 1e6f, 0, s.OriginZ - 1e30f}, 1e30f, corners);
      Vec3f point;
      (void)grid->NearestPoint({1e30f, 0, -1e30f}, 1e30f, point);
      (void)grid->Contours(0.5f);
    }
  }
  return 0;
}
