#pragma once
// The terrain's asset store over the asset catalogue: tile sets ("TileSet" assets) and text
// assets are loaded as typed assets; materials and textures are read from the file of their
// address and turned into a material or an image by the reader the caller gives (the host's
// material-file reader and image decoder). An address the catalogue lacks, or a file its reader
// refuses, gives no asset; the refusal is logged with the address.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Terrain/Loader/TerrainSeams.h"
#include "platform/assets/AssetCatalog.h"

namespace VORN::Engine::Terrain {

class CatalogTerrainAssets final : public TerrainAssetStore {
 public:
  // Each reader throws (any std::exception) for a file it refuses.
  using ReadMaterial = std::function<Platform::Host::Material(std::string_view address, std::string_view text)>;
  using ReadImage = std::function<std::shared_ptr<const Platform::Host::Image>(std::string_view bytes)>;

  // `catalog` must outlive the store. A missing reader gives no materials (or textures).
  CatalogTerrainAssets(Platform::AssetCatalog& catalog, ReadMaterial readMaterial, ReadImage readImage);

  Platform::Routine LoadTileSet(std::string address, std::shared_ptr<const TileSystem::TileSet>& out) override;
  Platform::Routine LoadText(std::string address, std::shared_ptr<const std::string>& out) override;
  Platform::Routine LoadMaterial(std::string address, std::shared_ptr<const Platform::Host::Material>& out) override;
  Platform::Routine LoadTexture(std::string address, std::shared_ptr<const Platform::Host::Image>& out) override;
  void Pump() override { m_catalog.Pump(); }

 private:
  // The file of `address` once the catalogue has located it; empty optional when it has none.
  Platform::Routine ReadFile(std::string address, std::optional<std::string>& out);

  Platform::AssetCatalog& m_catalog;
  ReadMaterial m_readMaterial;
  ReadImage m_readImage;
};

}  // namespace VORN::Engine::Terrain
