// The sprite atlas listing reader: arbitrary bytes are either refused with a CanvasXmlError
// naming a line, or read into an atlas whose sprites all lie inside its texture with unique
// names and borders no larger than themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "platform/canvas/SpriteAtlasXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN::Platform::Canvas;
  try {
    const SpriteAtlasListing atlas = ReadSpriteAtlas(std::string_view(reinterpret_cast<const char*>(data), size));
    if (atlas.Width < 1 || atlas.Height < 1 || atlas.Sprites.size() > MaxAtlasSprites || !IsPlainFileName(atlas.Texture))
      std::abort();
    std::set<std::string> names;
    for (const UiSprite& sprite : atlas.Sprites) {
      if (!names.insert(sprite.Name).second) std::abort();
      if (!(sprite.U0 >= 0.0f && sprite.U1 <= 1.0f && sprite.U0 < sprite.U1 && sprite.V0 >= 0.0f && sprite.V1 <= 1.0f &&
            sprite.V0 < sprite.V1))
        std::abort();
      if (sprite.BorderLeft + sprite.BorderRight > sprite.Width || sprite.BorderBottom + sprite.BorderTop > sprite.Height)
        std::abort();
    }
  } catch (const CanvasXmlError& error) {
    if (error.Line() < 1) std::abort();
  }
  return 0;
}
