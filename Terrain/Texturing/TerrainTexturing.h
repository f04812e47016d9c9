#pragma once
// Terrain texturing: up to four layers painted over a base. Paint is stored per control point
// (`TextureControlPoint`); every tile keeps, per layer, a 4-bit mask of its painted corners and a
// variation, packs both into one vertex colour the terrain shader decodes, and is drawn with one
// of 64 material variants chosen by the layers it shows and whether it has cliff geometry.
//
// Mask bits: bit 0 = corner 1 (col + 1, row), bit 1 = corner 0 (col, row), bit 2 = corner 2
// (col + 1, row + 1), bit 3 = corner 3 (col, row + 1). A mask of 15 covers the whole tile.
//
// A variation v turns a layer by v mod 4 quarter turns, and v in 4..7 also mirrors it.
//
// Shader interface: texture properties "_Layer0".."_Layer3"; keywords "USE_BASE_ON",
// "USE_LAYER_0_ON".."USE_LAYER_3_ON", "USE_CLIFF_ON"; vertex colour channels r, g, b, a carry the
// encoded masks of layers 0..3 as value / 256.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "Terrain/TileMap/TileMap.h"
#include "platform/types/Vector.h"

namespace VORN::TileSystem {

// ---- Mask permutations ----
// Turns a corner mask by `phase` quarter turns, each moving a corner's paint one corner onward
// (corner 0 -> 1 -> 2 -> 3 -> 0). A phase outside 1..3 leaves the mask as it is. Bits above the
// four corner bits are dropped.
std::int32_t RotateTextureMask(std::int32_t mask, std::int32_t phase);
// Swaps corners 0 and 1 and corners 2 and 3.
std::int32_t MirrorTextureMask(std::int32_t mask);

// ---- Colour packing ----
// One colour channel's value for a mask and a variation. 0 for an empty mask; for a full mask 31
// when v is in 8..11, 15 when v is in -3..7 or 12..15, else 0; otherwise the (for v in 4..7
// mirrored) mask turned by v mod 4, its two 2-bit halves swapped, plus 16 * (v / 4) and
// 32 * (v mod 4) (truncating division). Variations 0..7 give 0..127.
std::int32_t EncodeToColorChannel(std::int32_t textureMask, std::int32_t variation);
// The vertex colour of a tile: channel k is EncodeToColorChannel(mask k, variation k) / 256.
Platform::Vector4 TextureEncodeToColor(const std::array<std::int32_t, 4>& textureMasks,
                                       const std::array<std::int32_t, 4>& textureVariation);
// The colour every vertex of the tile's mesh carries.
inline Platform::Vector4 TileMeshColor(const Tile& tile) {
  return TextureEncodeToColor(tile.textureMasks, tile.textureVariation);
}
// Gives every vertex colour in `colors` the tile's colour (the tile mesh's colour list).
void SetMeshColor(const Tile& tile, std::vector<Platform::Vector4>& colors);

// (u, v) turned by `phase` quarter turns: (u, v), (1 - v, u), (1 - u, 1 - v), (v, 1 - u) for
// phases 0..3, unchanged for any other phase.
Platform::Vector2 RotateUV(Platform::Vector2 originUV, std::int32_t phase);
// `n` with bit (pos mod 32) replaced by bit 0 of `b`.
std::int32_t ModifyBit(std::int32_t n, std::int32_t pos, std::int32_t b);

// ---- Paint flow ----
// Called with a tile's index once its paint has changed, to recolour its mesh; empty: no
// recolouring (a full regeneration recolours every tile once at the end).
using SetTileColor = std::function<void(std::int32_t tileIndex)>;
// For each layer k, bit `bitPos` (0..3) of textureMasks[k] becomes bit 0 of textureValue[k] and
// textureVariation[k] becomes textureVari[k] (the bit position counts modulo 32, as ModifyBit).
void UpdateTileTexture(Tile& tile, std::int32_t bitPos, const std::array<std::int32_t, 4>& textureValue,
                       const std::array<std::int32_t, 4>& textureVari);
// Pushes the point's paint into its tiles: tile_nw with bit 0, tile_ne with bit 1, tile_sw with
// bit 2, tile_se with bit 3, each only when its has_ flag is set and its index lies in `tiles`
// (a link outside the map is skipped). `setColor`, when given, is called for each tile reached.
void UpdateAllTiles(const TextureControlPoint& point, std::vector<Tile>& tiles, const SetTileColor& setColor = {});
// textureVariation[layer] = 0 (a layer outside 0..3 changes nothing).
void ResetLayerRotation(Tile& tile, std::int32_t layer);

// ---- Material variants ----
inline constexpr std::int32_t MaterialVariantCount = 64;
// The keywords of variant bits 0..5 and the layer texture properties.
inline constexpr std::array<std::string_view, 6> VariantKeywords = {
    "USE_BASE_ON", "USE_LAYER_0_ON", "USE_LAYER_1_ON", "USE_LAYER_2_ON", "USE_LAYER_3_ON", "USE_CLIFF_ON"};
inline constexpr std::array<std::string_view, 4> LayerTextureProperties = {"_Layer0", "_Layer1", "_Layer2",
                                                                           "_Layer3"};

// The variant a tile is drawn with, a 6-bit number: bit 0 base (no layer 0..2 covers the whole
// tile), bit 1 layer 0 (painted, and neither layer 1 nor 2 covers the tile), bit 2 layer 1
// (painted, layer 2 does not cover), bit 3 layer 2 painted, bit 4 layer 3 painted, bit 5 cliff
// (the tile is not flat).
std::int32_t GetTileMatId(const Tile& tile);

// What a variant material is: a copy of the terrain material with each keyword switched on or
// off, and the layer textures of its layer bits set.
struct MaterialVariant {
  std::int32_t id = 0;
  std::array<bool, 6> keywordOn{};  // in the order of VariantKeywords
  struct TextureBinding {
    std::string_view property;  // one of LayerTextureProperties
    std::int32_t layer = 0;     // index into the generator's four layer textures
  };
  std::vector<TextureBinding> textures;  // in bit order
};
MaterialVariant GetMaterialVariant(std::int32_t id);
// The 64 variants, index = id.
std::vector<MaterialVariant> MaterialVariants();

// The layer textures the terrain material gets: for k = 0..3 in order, ("_Layer<k>", k) when
// layer k has a texture. Nothing without a terrain material.
std::vector<MaterialVariant::TextureBinding> UpdateTextures(bool hasTileMat, const std::array<bool, 4>& layerPresent);

}  // namespace VORN::TileSystem
