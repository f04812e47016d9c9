#pragma once
// The host's terrain step over the terrain's owner (TerrainIo) of a drawn level scene: loads the
// level's terrain text into it with materials and progress. An empty text is a level without
// terrain: the previous terrain is cleared and nothing is loaded. The host compares the text with
// LastLoadedJsonFile first, so the same text twice is loaded once.

#include <functional>
#include <string>

#include "Engine/Host/HostSeams.h"
#include "Engine/Host/LevelTerrainScene.h"
#include "Terrain/Loader/CatalogTerrainAssets.h"
#include "Terrain/Loader/TerrainDrawing.h"
#include "Terrain/Loader/TerrainIo.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/Renderer.h"

namespace VORN::Engine::QVBridge {

class LevelTerrainIo final : public TerrainLoader {
 public:
  // `io` must outlive this.
  explicit LevelTerrainIo(Terrain::TerrainIo& io) : m_io(io) {}

  const std::string& LastLoadedJsonFile() const override { return m_io.LastLoadedJsonFile(); }
  Platform::Routine LoadFileFromJsonAsync(std::string json, bool loadMaterials, std::function<void(float)> progress) override;
  bool UseGridGraph() const override;

  Terrain::TerrainIo& Io() noexcept { return m_io; }

 private:
  Terrain::TerrainIo& m_io;
};

// The terrain's asset store over `catalog`: materials read as material files, textures decoded
// from PNG or JPEG.
Terrain::CatalogTerrainAssets CatalogTerrainStore(Platform::AssetCatalog& catalog);

// A drawn scene's terrain: the store over the catalogue, the owner with the builders of the rest
// of the static scene (roads, water, props), the host's terrain step over it and its drawing.
// Hand Loader() and Io() to the host's scene, PropTemplates() to the host and the host's props to
// UseGameProps; call Draw once per rendered frame. `catalog` and `renderer` must outlive it.
class SceneTerrain {
 public:
  SceneTerrain(Platform::AssetCatalog& catalog, Platform::Host::Renderer& renderer);

  Terrain::TerrainIo& Io() noexcept { return m_io; }
  TerrainLoader& Loader() noexcept { return m_loader; }
  const Terrain::TerrainDrawing& Drawing() const noexcept { return m_drawing; }
  LevelTerrainScene& Scene() noexcept { return m_scene; }
  // Prop templates with drawables, for the game's own prop placement.
  TileSystem::PropTemplateLoader PropTemplates() const { return DrawnPropTemplates::Loader(m_templates); }
  // Takes a terrain loaded since the last call (drops one cleared) and queues its draw.
  void Draw();

 private:
  Terrain::CatalogTerrainAssets m_assets;
  std::shared_ptr<DrawnPropTemplates> m_templates;
  LevelTerrainScene m_scene;
  Terrain::TerrainIo m_io;
  LevelTerrainIo m_loader;
  Terrain::TerrainDrawing m_drawing;
  std::uint64_t m_drawnLoads = 0;
};

}  // namespace VORN::Engine::QVBridge
