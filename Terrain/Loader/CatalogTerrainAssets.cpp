/*
 * Fetches terrain assets by address through coroutines that hand their result back through an out
 * reference. Typed assets take one path, locate then load; materials and textures take another,
 * locate, read the file, then run the caller's reader. Failures end as a null result rather than
 * an exception from the reader, so callers test the out value. Since the routines write through
 * that reference after suspending, it must stay valid until they finish.
 */
#include "Terrain/Loader/CatalogTerrainAssets.h"

#include <exception>
#include <utility>

#include "Terrain/TileSets/TileSetAsset.h"
#include "platform/assets/Asset.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Terrain {

CatalogTerrainAssets::CatalogTerrainAssets(Platform::AssetCatalog& catalog, ReadMaterial readMaterial, ReadImage readImage)
    : m_catalog(catalog), m_readMaterial(std::move(readMaterial)), m_readImage(std::move(readImage)) {
  // Registration happens in the constructor so that it precedes any LoadTileSet call on this
  // store.
  TileSystem::RegisterTileSetAsset();
}

namespace {

// Loads the first location of `address` of type T; null when there is none or it fails.
template <class T>
Platform::Routine LoadTyped(Platform::AssetCatalog& catalog, std::string address, std::shared_ptr<const T>& out) {
  // Cleared first, so each early exit below leaves null and not an older asset.
  out.reset();
  auto locations = catalog.LoadResourceLocationsAsync({address}, T::TypeName);
  co_await locations;
  // An address without a location ends quietly; only a located asset that fails to load is logged
  // below. With several locations the first is used.
  if (locations.Status() != Platform::AsyncOperationStatus::Succeeded || locations.Result().empty()) co_return;
  auto load = catalog.LoadAssetAsync<T>(locations.Result().front());
  co_await load;
  if (load.Status() == Platform::AsyncOperationStatus::Succeeded && load.Result() != nullptr) {
    out = load.Result();
  } else {
    Platform::Log::Error("Terrain: the asset \"" + address + "\" cannot be loaded: " + load.Error());
  }
}

}  // namespace

Platform::Routine CatalogTerrainAssets::LoadTileSet(std::string address, std::shared_ptr<const TileSystem::TileSet>& out) {
  std::shared_ptr<const TileSystem::TileSetAsset> asset;
  co_await LoadTyped(m_catalog, std::move(address), asset);
  // The aliasing constructor points at the Set inside the asset while sharing ownership of the
  // whole asset, so the tile set stays alive as long as the caller holds it.
  out = asset != nullptr ? std::shared_ptr<const TileSystem::TileSet>(asset, &asset->Set) : nullptr;
}

Platform::Routine CatalogTerrainAssets::LoadText(std::string address, std::shared_ptr<const std::string>& out) {
  std::shared_ptr<const Platform::TextAsset> asset;
  co_await LoadTyped(m_catalog, std::move(address), asset);
  out = asset != nullptr ? std::shared_ptr<const std::string>(asset, &asset->Text) : nullptr;
}

Platform::Routine CatalogTerrainAssets::ReadFile(std::string address, std::optional<std::string>& out) {
  out.reset();
  auto locations = m_catalog.LoadResourceLocationsAsync(address);
  co_await locations;
  if (locations.Status() != Platform::AsyncOperationStatus::Succeeded || locations.Result().empty()) co_return;
  try {
    // ReadFileNow may throw; catching it here leaves the optional empty, which both callers treat
    // as no asset.
    out = m_catalog.ReadFileNow(address);
  } catch (const std::exception& error) {
    Platform::Log::Error("Terrain: the asset \"" + address + "\" cannot be read: " + error.what());
  }
}

Platform::Routine CatalogTerrainAssets::LoadMaterial(std::string address, std::shared_ptr<const Platform::Host::Material>& out) {
  out.reset();
  std::optional<std::string> file;
  co_await ReadFile(address, file);
  // An empty std::function would throw when called and be logged as a refused file, so a missing
  // reader leaves here without a message.
  if (!file || !m_readMaterial) co_return;
  try {
    // The reader runs before anything is assigned, so a throw leaves the result null.
    out = std::make_shared<const Platform::Host::Material>(m_readMaterial(address, *file));
  } catch (const std::exception& error) {
    Platform::Log::Error("Terrain: the material \"" + address + "\" is refused: " + error.what());
  }
}

Platform::Routine CatalogTerrainAssets::LoadTexture(std::string address, std::shared_ptr<const Platform::Host::Image>& out) {
  out.reset();
  std::optional<std::string> file;
  co_await ReadFile(address, file);
  if (!file || !m_readImage) co_return;
  try {
    // A reader that returns null without throwing gives no texture and no log entry.
    out = m_readImage(*file);
  } catch (const std::exception& error) {
    Platform::Log::Error("Terrain: the texture \"" + address + "\" is refused: " + error.what());
  }
}

}  // namespace VORN::Engine::Terrain
