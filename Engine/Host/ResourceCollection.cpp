/*
 * Builds the name-to-address lists in one pass over the asset catalogue and looks names up in
 * them. Sounds and sprites come straight from their entries, while the single model catalogue
 * entry is read on the spot and unfolded into several kinds at once.
 */
#include "Engine/Host/ResourceCollection.h"

#include <filesystem>

#include "Animation/Gpu/AnimationAssets.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

// A linear scan that ends with the shorter list, so a name without an address counts as absent.
std::optional<std::string> NamedAddresses::Find(std::string_view name) const {
  for (std::size_t i = 0; i < Names.size() && i < Addresses.size(); ++i)
    if (Names[i] == name) return Addresses[i];
  return std::nullopt;
}

// Appends to both lists together, which keeps their positions matched. Duplicates are not refused;
// Find answers with the earliest.
void NamedAddresses::Add(std::string name, std::string address) {
  Names.push_back(std::move(name));
  Addresses.push_back(std::move(address));
}

ResourceCollection ResourceCollection::FromCatalog(const Platform::AssetCatalog& catalog) {
  ResourceCollection collection;
  for (const Platform::CatalogEntry& entry : catalog.Entries()) {
    // Folder and last extension are dropped: "A/Boom.wav" and "B/Boom.ogg" are both named "Boom",
    // and the one earlier in the catalogue is found.
    std::string name = std::filesystem::path(entry.Address).stem().string();
    if (entry.Type == "AudioClip") collection.Sounds.Add(std::move(name), entry.Address);
    else if (entry.Type == "Sprite") collection.Sprites.Add(std::move(name), entry.Address);
    else if (entry.Type == ZQ_AnimationSystem::AnimationModelCollection::TypeName &&
             entry.Address == ZQ_AnimationSystem::AnimationModelCollection::AssetPath) {
      // The unit models, effects, beams, props and world-space sprites are the ones the model
      // catalogue names.
      try {
        // A file that holds another kind of object makes the cast null, and then nothing is added
        // and nothing logged.
        const auto models = std::dynamic_pointer_cast<ZQ_AnimationSystem::AnimationModelCollection>(
            ZQ_AnimationSystem::AnimationModelCollection::FromFile(catalog.ReadFileNow(entry.Address)));
        // Pairs names with addresses up to the shorter list; surplus entries are dropped.
        const auto add = [](NamedAddresses& to, const std::vector<std::string>& names, const std::vector<std::string>& addresses) {
          for (std::size_t i = 0; i < names.size() && i < addresses.size(); ++i) to.Add(names[i], addresses[i]);
        };
        if (models) {
          add(collection.GpuAnimations, models->GpuAnimationNameList, models->GpuAnimationAddressList);
          add(collection.Particles, models->ParticleNameList, models->ParticleAddressList);
          add(collection.Beams, models->BeamNameList, models->BeamAddressList);
          add(collection.Props, models->PropNameList, models->PropAddressList);
          // These join the catalogue's own "Sprite" entries in one list, so for a shared name the
          // catalogue's order decides which address is found.
          add(collection.Sprites, models->SpriteNameList, models->SpriteAddressList);
          add(collection.AnimatedSprites, models->AnimatedSpriteNameList, models->AnimatedSpriteAddressList);
          add(collection.AtlasSprites, models->AtlasSpriteNameList, models->SpriteAtlasList);
        }
      } catch (const std::exception& error) {
        // The failure ends here, and the loop goes on to collect the remaining entries.
        Platform::Log::Warning("The model catalogue " + entry.Address + " cannot be read: " + error.what());
      }
    }
  }
  return collection;
}

}  // namespace VORN::Engine::QVBridge
