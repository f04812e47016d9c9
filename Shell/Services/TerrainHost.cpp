#include "Shell/Services/TerrainHost.h"

#include <exception>

#include "Engine/Host/LevelTerrainIo.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor {

TerrainHost::TerrainHost()
    : m_assets(Engine::QVBridge::CatalogTerrainStore(Platform::AssetCatalog::Current())), m_io(m_assets) {}

Platform::Routine TerrainHost::Load(std::string address) {
  // The end is shared with the waiting routine, which may outlive the component.
  auto ended = std::make_shared<bool>(false);
  StartRoutine([](Platform::Routine load, std::string where, std::shared_ptr<bool> done) -> Platform::Routine {
    try {
      co_await load;
    } catch (const std::exception& failure) {
      Platform::Log::Error("LoadTerrain " + where + ": " + failure.what());
    }
    *done = true;
  }(m_io.LoadFileWithCoroutine(address, true), address, ended));
  // A component destroyed mid-load drops its routines: the flag's only other holder is then the
  // waiter, so a sole owner also means the end.
  return [](std::shared_ptr<bool> done) -> Platform::Routine {
    while (!*done && done.use_count() > 1) co_await Platform::NextFrame{};
  }(std::move(ended));
}

}  // namespace VORN::BrackMoor
