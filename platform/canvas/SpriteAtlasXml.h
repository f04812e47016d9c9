#pragma once
// Reads a sprite atlas listing (format in README.md): a <UiSpriteAtlas> naming its texture and
// the texture's size, with one <Sprite> per sprite giving its rectangle and nine-slice borders in
// texture pixels. The HUD asset's loader and the script-built UI of a game without a window read
// the same listings through this one reader.
//
// The reader is for outside input: it bounds the text, the names, the sizes and the sprite
// count, refuses unknown elements and attributes, bad numbers, sprites outside the texture and
// names listed twice, and reports the line of the fault as a CanvasXmlError ("line N: ...").
// It reads no texture: the sprites come back with texture 0 and their UVs over the listed size.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/CanvasXml.h"
#include "platform/canvas/ImageGeometry.h"

namespace VORN::Platform::Canvas {

inline constexpr std::size_t MaxAtlasSprites = 4096;
inline constexpr int MaxAtlasTextureSide = 4096;  // pixels
inline constexpr std::size_t MaxAtlasNameBytes = 256;

struct SpriteAtlasListing {
  std::string Name;
  std::string Texture;  // a plain file name beside the listing
  int Width = 0;        // the texture's size in pixels
  int Height = 0;
  float PixelsPerUnit = 100.0f;
  int Line = 1;  // the line of <UiSpriteAtlas>, for faults found with the texture later
  std::vector<UiSprite> Sprites;  // in listing order; names unique
};

// A name of a file beside another: not empty, not "." or "..", no separator, drive colon or NUL.
bool IsPlainFileName(std::string_view name);

// Reads one listing. Throws CanvasXmlError naming the line of the first fault.
SpriteAtlasListing ReadSpriteAtlas(std::string_view xml);

}  // namespace VORN::Platform::Canvas
