#pragma once
// The layer atlas utility: packs the four 512 x 512 terrain layer textures into one texture.
// Positions are in pixels from the bottom-left corner, as texture coordinates run; the images
// themselves store their rows from the top. Nothing in the game calls it; it is a tool for
// preparing atlas layouts.

#include <span>
#include <string>

#include "platform/host/Image.h"

namespace VORN::TileSystem {

class TextureCombiner {
 public:
  static constexpr int LayerSize = 512;
  static constexpr int AtlasSize = 1024;

  // A 1024 x 1024 atlas with l0 in the block at (0, 512), l1 at (512, 512), l2 at (0, 0) and l3
  // at (512, 0). Every layer must be exactly 512 x 512 with all its pixels; otherwise returns
  // false with the reason in `error` and leaves `atlas` as it was.
  static bool Combine(const Platform::Host::Image& l0, const Platform::Host::Image& l1, const Platform::Host::Image& l2,
                      const Platform::Host::Image& l3, Platform::Host::Image& atlas, std::string& error);

  // Layer i's 512 x 512 block at (0, 0) goes to (512 * (i mod 2), 512 - 512 * (i / 2)) of a
  // 1024 x 1024 atlas, written from the last layer to the first; the atlas is then scaled to
  // 512 x 512, each pixel taking the source pixel under its centre (no filtering). At most four
  // layers, each at least 512 x 512; otherwise false with the reason in `error`.
  static bool Combine(std::span<const Platform::Host::Image> layers, Platform::Host::Image& atlas,
                      std::string& error);
};

}  // namespace VORN::TileSystem
