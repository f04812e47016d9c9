/*
 * Builds a four-block atlas from terrain layers, either at full size or scaled down to one layer's
 * size. Both Combine overloads check their inputs first, because CopyBlock and Offset do no bounds
 * checks, then draw into a fresh Blank image. That image is moved into the caller's atlas as the
 * last step, so a failed call leaves the atlas untouched.
 */
#include "Terrain/Texturing/TextureCombiner.h"

#include <cstddef>
#include <cstring>

namespace VORN::TileSystem {

using Platform::Host::Image;

namespace {

// The sizes are tested for being positive before the casts, and the byte count must match exactly
// at four bytes a pixel.
bool HasPixels(const Image& image) {
  return image.Width > 0 && image.Height > 0 &&
         image.Pixels.size() == static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4;
}

// The byte offset of pixel (x, y), y counted from the bottom.
std::size_t Offset(const Image& image, int x, int y) {
  // Rows are stored from the top, so y is flipped: in a 1024 x 1024 image, pixel (0, 512) lies in
  // stored row 511.
  return (static_cast<std::size_t>(image.Height - 1 - y) * static_cast<std::size_t>(image.Width) +
          static_cast<std::size_t>(x)) * 4;
}

// Copies the size x size block at (sx, sy) of `from` to (dx, dy) of `to`, both from the bottom.
void CopyBlock(const Image& from, int sx, int sy, Image& to, int dx, int dy, int size) {
  // Copies row by row, since the two images may differ in width. The block must lie inside both.
  for (int j = 0; j < size; ++j)
    std::memcpy(&to.Pixels[Offset(to, dx, dy + j)], &from.Pixels[Offset(from, sx, sy + j)],
                static_cast<std::size_t>(size) * 4);
}

Image Blank(int size) {
  Image image;
  image.Width = image.Height = size;
  image.Pixels.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
  return image;
}

}  // namespace

bool TextureCombiner::Combine(const Image& l0, const Image& l1, const Image& l2, const Image& l3, Image& atlas,
                              std::string& error) {
  const Image* layers[4] = {&l0, &l1, &l2, &l3};
  for (int i = 0; i < 4; ++i) {
    if (!HasPixels(*layers[i]) || layers[i]->Width != LayerSize || layers[i]->Height != LayerSize) {
      error = "layer " + std::to_string(i) + " is " + std::to_string(layers[i]->Width) + " x " +
              std::to_string(layers[i]->Height) + " with " + std::to_string(layers[i]->Pixels.size()) +
              " bytes; a layer must be 512 x 512";
      return false;
    }
  }
  Image result = Blank(AtlasSize);
  CopyBlock(l0, 0, 0, result, 0, LayerSize, LayerSize);
  CopyBlock(l1, 0, 0, result, LayerSize, LayerSize, LayerSize);
  CopyBlock(l2, 0, 0, result, 0, 0, LayerSize);
  CopyBlock(l3, 0, 0, result, LayerSize, 0, LayerSize);
  atlas = std::move(result);
  return true;
}

bool TextureCombiner::Combine(std::span<const Image> layers, Image& atlas, std::string& error) {
  // A fifth layer would land below the atlas.
  if (layers.size() > 4) {
    error = std::to_string(layers.size()) + " layers; the atlas holds at most 4";
    return false;
  }
  // A larger layer is accepted, but only its lower-left 512 x 512 block is used. An empty list
  // passes too and gives an all-zero image.
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (!HasPixels(layers[i]) || layers[i].Width < LayerSize || layers[i].Height < LayerSize) {
      error = "layer " + std::to_string(i) + " is " + std::to_string(layers[i].Width) + " x " +
              std::to_string(layers[i].Height) + "; a layer must be at least 512 x 512";
      return false;
    }
  }
  Image full = Blank(AtlasSize);
  for (std::size_t n = layers.size(); n-- > 0;) {
    const int i = static_cast<int>(n);
    // Layers 0 and 1 fill the upper half, 2 and 3 the lower; blocks without a layer stay zero.
    CopyBlock(layers[n], 0, 0, full, LayerSize * (i % 2), LayerSize - LayerSize * (i / 2), LayerSize);
  }
  Image result = Blank(LayerSize);
  // Pixel (0, 0) takes source (1, 1) and (511, 511) takes (1023, 1023), so the reads stay inside
  // the atlas.
  for (int y = 0; y < LayerSize; ++y) {
    for (int x = 0; x < LayerSize; ++x) {
      // The source pixel under the centre of (x, y): (2x + 1, 2y + 1) from the bottom.
      std::memcpy(&result.Pixels[Offset(result, x, y)], &full.Pixels[Offset(full, 2 * x + 1, 2 * y + 1)], 4);
    }
  }
  atlas = std::move(result);
  return true;
}

}  // namespace VORN::TileSystem
