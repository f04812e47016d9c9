/*
 * Ties a terrain loader and its loads to the life of one scene component.
 */
#include "Shell/Services/TerrainHost.h"

#include "Engine/Host/LevelTerrainIo.h"
#include "Shell/Services/ComponentLoad.h"

namespace VORN::BrackMoor {

// m_io is built over m_assets, so m_assets must stay declared before it.
TerrainHost::TerrainHost()
    : m_assets(Engine::QVBridge::CatalogTerrainStore(Platform::AssetCatalog::Current())), m_io(m_assets) {}

Platform::Routine TerrainHost::Load(std::string address) {
  Platform::Routine load = m_io.LoadFileWithCoroutine(address, true);
  return StartComponentLoad(*this, std::move(load), "LoadTerrain " + address);
}

}  // namespace VORN::BrackMoor
