#include "Engine/Host/ResourceCollection.h"

#include <filesystem>

#include "platform/assets/AssetCatalog.h"

namespace VORN::Engine::QVBridge {

std::optional<std::string> NamedAddresses::Find(std::string_view name) const {
  for (std::size_t i = 0; i < Names.size() && i < Addresses.size(); ++i)
    if (Names[i] == name) return Addresses[i];
  return std::nullopt;
}

void NamedAddresses::Add(std::string name, std::string address) {
  Names.push_back(std::move(name));
  Addresses.push_back(std::move(address));
}

ResourceCollection ResourceCollection::FromCatalog(const Platform::AssetCatalog& catalog) {
  ResourceCollection collection;
  for (const Platform::CatalogEntry& entry : catalog.Entries()) {
    std::string name = std::filesystem::path(entry.Address).stem().string();
    if (entry.Type == "AudioClip") collection.Sounds.Add(std::move(name), entry.Address);
    else if (entry.Type == "Sprite") collection.Sprites.Add(std::move(name), entry.Address);
  }
  return collection;
}

}  // namespace VORN::Engine::QVBridge
