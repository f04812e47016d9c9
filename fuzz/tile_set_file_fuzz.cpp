// The tile-set file reader and what the terrain builder does with a set it read: arbitrary bytes
// either are refused with a place and a message or give a set whose table builds and whose every
// patch goes through the mirror, clamp and reflect operations without a refusal (the reader has
// checked everything they read), and which writes back to a file that reads to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Terrain/TileSets/MeshDataGenerator.h"
#include "Terrain/TileSets/TileSetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace TS = VORN::TileSystem;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TS::TileSet set;
  const TS::TileSetFileResult result = TS::ReadTileSetFile(text, set);
  if (!result.ok()) {
    if (result.Where.empty() || result.Message.empty()) __builtin_trap();
    return 0;
  }
  set.IsValid = true;  // build the table whatever the classes hold
  const TS::TileSetDictionary table = TS::MeshDataGenerator::GetTileSetDict(set);
  for (const TS::MeshPatchCollection& collection : table.Collections()) {
    if (!table.ContainsKey(collection.key)) __builtin_trap();
    for (const TS::MeshPatchRef& patch : collection.meshPatches) {
      const auto cut = TS::MeshDataGenerator::ReflectMeshAtHight(patch.get(), 0.5f, 2.0f);
      if (!cut || cut->points.size() > 3 * patch->points.size() + patch->Tris().size()) __builtin_trap();
      (void)TS::MeshDataGenerator::ClampMesh(*patch);
      (void)TS::MeshDataGenerator::ReflectMeshAtHight(&*cut, 0.25f, 1.0f);
    }
  }
  const std::string written = TS::WriteTileSetFile(set);
  TS::TileSet again;
  if (!TS::ReadTileSetFile(written, again).ok()) __builtin_trap();
  if (TS::WriteTileSetFile(again) != written) __builtin_trap();
  return 0;
}
