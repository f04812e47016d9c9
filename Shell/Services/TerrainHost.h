#pragma once
// TerrainHost: the scene component of the shell's scenes that owns a terrain loader (the owner of
// a level's terrain, Terrain/Loader/TerrainIo.h) over the asset catalogue that is current when it
// is made, which must outlive it. Loads run on the component, so a load ends with it. The loader
// builds the tile meshes and materials; the shell has no roads, props or water stages. Main
// thread only.

#include <memory>
#include <string>

#include "Terrain/Loader/CatalogTerrainAssets.h"
#include "Terrain/Loader/TerrainIo.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

class TerrainHost final : public Platform::SceneComponent {
 public:
  static constexpr const char* ObjectName = "Terrain";

  TerrainHost();
  Engine::Terrain::TerrainIo& Io() noexcept { return m_io; }
  const Engine::Terrain::TerrainIo& Io() const noexcept { return m_io; }

  // Starts loading the terrain text asset at `address` with its materials on this component and
  // returns a routine that ends when that load has ended (a failure is logged) or the component
  // is gone. A later load supersedes this one.
  Platform::Routine Load(std::string address);

 private:
  Engine::Terrain::CatalogTerrainAssets m_assets;
  Engine::Terrain::TerrainIo m_io;
};

}  // namespace VORN::BrackMoor
