// The road section of the terrain text: arbitrary bytes taken as the value of "RoadData" either
// fail the parse or give a road section that the road builder loads (directly or by connecting
// the graph afresh), drapes onto a ground with a step in it, and turns into meshes that are valid
// and a graph whose every index points into its lists; and the section written back reads as a
// section that is written the same way again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Terrain/Roads/RoadDataText.h"
#include "Terrain/Roads/RoadGenerator.h"
#include "Terrain/Roads/RoadGround.h"
#include "Terrain/Text/TerrainText.h"
#include "platform/host/Mesh.h"
#include "platform/log/Log.h"

namespace {

namespace TD = VORN::ZQ::TerrainData;
using VORN::Platform::Vector3;

// Two quads from x -8 to 8 and z -8 to 8, the half beyond x = 0 a unit higher, with an upright
// quad joining them: rays hit flat ground, a step and its wall.
const VORN::RoadSystem::MeshGround& Ground() {
  static const VORN::RoadSystem::MeshGround ground([] {
    VORN::Platform::Host::MeshData mesh;
    mesh.Positions = {{-8, 0, -8}, {0, 0, -8}, {0, 0, 8}, {-8, 0, 8}, {0, 1, -8}, {8, 1, -8},
                      {8, 1, 8},   {0, 1, 8},  {0, 0, -8}, {0, 1, -8}, {0, 1, 8}, {0, 0, 8}};
    mesh.Indices = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6, 8, 10, 9, 8, 11, 10};
    return mesh;
  }());
  return ground;
}

bool Indexable(std::int32_t index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

std::string Written(const TD::RoadDataContainer& data, bool& ok) {
  nlohmann::ordered_json out;
  std::string error;
  ok = VORN::RoadSystem::WriteRoadData(data, out, error);
  if (!ok && error.empty()) __builtin_trap();
  return ok ? out.dump() : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silenced = (VORN::Platform::Log::SetEnabled(false), true);
  (void)silenced;
  // A section of a few hundred nodes covers every path; larger ones only take longer.
  if (size > 16384) return 0;
  const std::string text =
      "{\"RoadData\": " + std::string(reinterpret_cast<const char*>(data), size) + "\n}";
  TD::TerrainDataContainer root;
  const TD::TerrainTextResult parsed = TD::ParseTerrainText(text, root);
  if (!parsed.ok()) {
    if (parsed.Where.empty() || parsed.Message.empty()) __builtin_trap();
    return 0;
  }
  if (!root.RoadData) return 0;
  const TD::RoadDataContainer& section = *root.RoadData;

  VORN::RoadSystem::RoadGenerator builder;
  builder.Ground = Ground().AsRaycast();
  builder.DisableProjectToTerrain = size % 2 == 1;
  builder.UnwrapAndApplyData(&section);
  for (const auto& object : builder.m_meshContainerList)
    if (!object.mesh || !VORN::Platform::Host::CheckMeshData(*object.mesh).empty()) __builtin_trap();
  for (const auto& edge : builder.EdgeList)
    if (!Indexable(edge.StartNodeIndex, builder.NodeList.size()) || !Indexable(edge.EndNodeIndex, builder.NodeList.size()))
      __builtin_trap();
  (void)builder.GetRoadsFromChunkData(Vector3{0.0f, 0.0f, 0.0f}, {16.0f, 16.0f});

  // The write-back: what it writes reads back to a section it writes the same way.
  bool ok = false;
  const std::string first = Written(section, ok);
  if (!ok) return 0;
  TD::TerrainDataContainer again;
  if (!TD::ParseTerrainText("{\"RoadData\": " + first + "}", again).ok() || !again.RoadData) __builtin_trap();
  bool okAgain = false;
  if (Written(*again.RoadData, okAgain) != first || !okAgain) __builtin_trap();
  return 0;
}
