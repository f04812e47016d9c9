#pragma once
// ResourceCollection: the host's catalogue of the names and addresses of the art a level can
// use (unit models, effects, beams, props, sounds, sprites, atlases, fonts). Each kind is two
// lists in parallel: the address of the name at position i is at position i.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::Platform {
class AssetCatalog;
}

namespace VORN::Engine::QVBridge {

struct NamedAddresses {
  std::vector<std::string> Names;
  std::vector<std::string> Addresses;

  // The address of the first position holding exactly `name`; none when absent.
  std::optional<std::string> Find(std::string_view name) const;
  void Add(std::string name, std::string address);
};

struct ResourceCollection {
  NamedAddresses GpuAnimations, Particles, Beams, Props, Sounds, Sprites, Atlases, AtlasSprites, AnimatedSprites, Fonts;

  // The collection of a catalogue: its "AudioClip" entries are sounds and its "Sprite" entries
  // sprites, each named by its address's file name without extension, in catalogue order; the
  // GPU-animated models are those the model catalogue (AnimationModelCollection) names, with
  // their unit data addresses (none, with a warning, when it cannot be read).
  static ResourceCollection FromCatalog(const Platform::AssetCatalog& catalog);
};

}  // namespace VORN::Engine::QVBridge
