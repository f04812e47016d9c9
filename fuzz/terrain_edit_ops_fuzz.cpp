// The editing-operation reader and the operations it accepts: arbitrary bytes either fail the
// read with a message or give operations that apply (or fail with a message) to a small map with
// props, after which the terrain text is either written, and then reads back, or refused with a
// reason; never anything in between.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Terrain/Editing/EditOperations.h"
#include "Terrain/Editing/TerrainTextWriter.h"
#include "Terrain/Text/TerrainText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace TD = VORN::ZQ::TerrainData;
  namespace Edit = VORN::TerrainEditor;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Edit::EditOperationsResult read = Edit::ReadEditOperations(text, Edit::DefaultEditOperationKinds());
  if (!read.ok) {
    if (read.error.empty() || !read.operations.empty()) __builtin_trap();
    return 0;
  }
  TD::TerrainDataContainer root;
  root.TileMapData.emplace();
  root.TileMapData->MapWidth = 9;
  root.TileMapData->MapHeight = 7;
  root.TileMapData->TileSize = 1.0f;
  root.TileSetSetting.emplace().TileSetPaths = {"TileSets/A", "TileSets/B"};
  Edit::EditSession session(root);
  std::string error;
  for (const Edit::EditOperation& operation : read.operations) {
    // Large blank maps and thousands of props only cost time here; their limits are the reader's.
    if (operation.kind == "blankMap" || session.Props().Props.size() > 1000) continue;
    if (!Edit::ApplyEditOperations({operation}, session, error) && error.empty()) __builtin_trap();
  }
  const std::vector<std::string> changed = session.Finish();
  std::string written;
  if (!Edit::WriteTerrainText(session.Root(), written, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  TD::TerrainDataContainer back;
  if (!TD::ParseTerrainText(written, back).ok()) __builtin_trap();
  return 0;
}
