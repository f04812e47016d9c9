// The whole static scene of a level from its terrain text, as a drawn level loads it: the tile
// map over the sample's tile sets, the roads, the props, the water bodies and the terrain chunks,
// built by the level host's scene onto a recording renderer. Arbitrary text either ends the load
// with a message or loads within the terrain's bounds; never a crash, and never a load that runs
// past its steps (the bounds on water bodies, grids and tile sets keep each load short).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "Engine/Host/LevelTerrainIo.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/log/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN;
  static const std::unique_ptr<Platform::AssetCatalog> catalog = Platform::AssetCatalog::FromFolder(VORN_ASSETS_FOLDER);
  if (catalog == nullptr) __builtin_trap();
  static const bool quiet = [] {
    Platform::Log::SetEnabled(false);
    return true;
  }();
  (void)quiet;
  const Platform::ScopedAssetCatalog useCatalog(*catalog);
  Platform::Host::RecordingRenderer renderer;
  Engine::QVBridge::SceneTerrain terrain(*catalog, renderer);
  try {
    terrain.Io().LoadFileFromJsonSync(std::string(reinterpret_cast<const char*>(data), size), true);
  } catch (const std::exception& e) {
    if (*e.what() == '\0') __builtin_trap();
    return 0;
  }
  terrain.Draw();
  return 0;
}
