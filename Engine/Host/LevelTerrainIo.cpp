/*
 * Feeds a level's terrain text to the terrain reader and draws the result each frame. The scene's
 * builders and the drawing both work from that one reader, so a finished load reaches them through
 * its state. Pixels decoded for the asset store are moved, not copied, into the image type it
 * expects.
 */
#include "Engine/Host/LevelTerrainIo.h"

#include <utility>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Host/GpuModelAssets.h"

namespace VORN::Engine::QVBridge {

Platform::Routine LevelTerrainIo::LoadFileFromJsonAsync(std::string json, bool loadMaterials, std::function<void(float)> progress) {
  if (json.empty()) {
    m_io.ClearScene();
    // The callback is a parameter, not a capture: parameters move into the coroutine's frame,
    // while a capture would die with this temporary lambda.
    return [](std::function<void(float)> report) -> Platform::Routine {
      if (report) report(1.0f);
      co_return;
    }(std::move(progress));
  }
  return m_io.LoadFileFromJsonAsync(std::move(json), loadMaterials, std::move(progress));
}

bool LevelTerrainIo::UseGridGraph() const {
  const auto& map = m_io.TerrainData().TileMapData;
  return map && map->useGridGraph;
}

Terrain::CatalogTerrainAssets CatalogTerrainStore(Platform::AssetCatalog& catalog) {
  const auto parseMaterial = [](std::string_view address, std::string_view text) { return ParseMaterialFile(address, text); };
  return Terrain::CatalogTerrainAssets(catalog, parseMaterial, [](std::string_view bytes) -> std::shared_ptr<const Platform::Host::Image> {
    const std::shared_ptr<Texture2D> decoded = DecodeImage(bytes);
    if (!decoded) return nullptr;
    auto image = std::make_shared<Platform::Host::Image>();
    image->Width = decoded->Width;
    image->Height = decoded->Height;
    image->Pixels = std::move(decoded->Pixels);
    return std::shared_ptr<const Platform::Host::Image>(std::move(image));
  });
}

SceneTerrain::SceneTerrain(Platform::AssetCatalog& catalog, Platform::Host::Renderer& renderer)
    : m_assets(CatalogTerrainStore(catalog)),
      m_templates(std::make_shared<DrawnPropTemplates>(catalog, renderer)),
      m_scene(renderer, m_templates),
      m_io(m_assets, &m_scene),
      m_loader(m_io),
      m_drawing(renderer) {
  // The reader needs the scene's address first, so the scene gets the reader back only here.
  m_scene.Attach(m_io);
  m_scene.UseTerrainDrawing(&m_drawing);
}

void SceneTerrain::Draw() {
  if (!m_io.Loaded()) {
    m_drawing.Clear();
  } else if (m_io.CompletedLoads() != m_drawnLoads) {
    // Remembering the load count uploads each finished load once. The upload precedes the scene's
    // draw, which reads the chunk meshes it makes.
    m_drawnLoads = m_io.CompletedLoads();
    m_drawing.Upload(m_io);
  }
  m_drawing.Draw();
  if (m_io.Loaded()) m_scene.Draw();
}

}  // namespace VORN::Engine::QVBridge
