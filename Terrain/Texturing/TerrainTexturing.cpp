/*
 * Carries paint from control points to what a tile is drawn with. UpdateAllTiles writes a point's
 * values into one corner bit of each linked tile through UpdateTileTexture, then calls back with
 * the tile's index, so a recolouring sees the new masks. TextureEncodeToColor packs masks and
 * variations into a vertex colour, while GetTileMatId reads the same masks to pick a material
 * variant. The functions share no mutable state; what passes between them lives in the Tile.
 */
#include "Terrain/Texturing/TerrainTexturing.h"

#include <cstddef>

namespace VORN::TileSystem {

namespace {

// For each result bit, the input bit it takes.
using Permutation = std::array<std::int32_t, 4>;
// The row is the phase. In row 1, result bit 2 takes input bit 0, so mask 1 becomes 4 and mask 3
// becomes 5.
constexpr std::array<Permutation, 4> RotationBits = {{{0, 1, 2, 3}, {1, 3, 0, 2}, {3, 2, 1, 0}, {2, 0, 3, 1}}};
constexpr Permutation MirrorBits = {1, 0, 3, 2};

std::int32_t Permute(std::int32_t mask, const Permutation& bits) {
  std::int32_t result = 0;
  for (std::size_t b = 0; b < 4; ++b) result |= ((mask >> bits[b]) & 1) << b;
  return result;
}

}  // namespace

std::int32_t RotateTextureMask(std::int32_t mask, std::int32_t phase) {
  // The phase indexes a four-row table, so a negative or larger one has to become 0 first.
  const std::size_t turn = (phase >= 1 && phase <= 3) ? static_cast<std::size_t>(phase) : 0;
  return Permute(mask, RotationBits[turn]);
}

std::int32_t MirrorTextureMask(std::int32_t mask) { return Permute(mask, MirrorBits); }

std::int32_t EncodeToColorChannel(std::int32_t textureMask, std::int32_t variation) {
  if (textureMask == 0) return 0;
  // Turning or mirroring a full mask changes nothing, so it gets fixed codes and skips the packing
  // below.
  if (textureMask == 15) {
    if (variation >= 8 && variation <= 11) return 31;
    if ((variation >= -3 && variation <= 7) || (variation >= 12 && variation <= 15)) return 15;
    return 0;
  }
  // Mirroring has to come before turning, as the order changes the result: mask 1 with variation 5
  // mirrors to 2 and turns to 1, while turning first would end at 8. That 1 then packs to 4 + 16 +
  // 32 = 52.
  const std::int32_t mask = (variation >= 4 && variation <= 7) ? MirrorTextureMask(textureMask) : textureMask;
  const std::int32_t a = RotateTextureMask(mask, variation % 4);
  // The variation comes from level data and may hold any value: the sum is taken in 64 bits and
  // wrapped to 32, so a huge variation packs to a defined value instead of overflowing.
  const std::int64_t v = variation;
  const std::int64_t value = 4 * (a % 4) + a / 4 + 16 * (v / 4) + 32 * (v % 4);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

Platform::Vector4 TextureEncodeToColor(const std::array<std::int32_t, 4>& textureMasks,
                                       const std::array<std::int32_t, 4>& textureVariation) {
  std::array<float, 4> channel{};
  for (std::size_t k = 0; k < 4; ++k)
    channel[k] = static_cast<float>(EncodeToColorChannel(textureMasks[k], textureVariation[k])) / 256.0f;
  return {channel[0], channel[1], channel[2], channel[3]};
}

void SetMeshColor(const Tile& tile, std::vector<Platform::Vector4>& colors) {
  const Platform::Vector4 color = TileMeshColor(tile);
  for (Platform::Vector4& c : colors) c = color;
}

Platform::Vector2 RotateUV(Platform::Vector2 originUV, std::int32_t phase) {
  const float u = originUV.x, v = originUV.y;
  switch (phase) {
    case 1: return {1.0f - v, u};
    case 2: return {1.0f - u, 1.0f - v};
    case 3: return {v, 1.0f - u};
    default: return originUV;
  }
}

std::int32_t ModifyBit(std::int32_t n, std::int32_t pos, std::int32_t b) {
  // Masking the position keeps the shift defined for a negative or large value; -1 selects bit 31.
  const std::uint32_t bit = 1u << (static_cast<std::uint32_t>(pos) & 31u);
  const std::uint32_t cleared = static_cast<std::uint32_t>(n) & ~bit;
  return static_cast<std::int32_t>((b & 1) != 0 ? cleared | bit : cleared);
}

void UpdateTileTexture(Tile& tile, std::int32_t bitPos, const std::array<std::int32_t, 4>& textureValue,
                       const std::array<std::int32_t, 4>& textureVari) {
  for (std::size_t k = 0; k < 4; ++k) {
    // One mask bit changes and the other corners keep their paint, but the variation is replaced
    // for the whole tile, so the last point pushed decides it.
    tile.textureMasks[k] = ModifyBit(tile.textureMasks[k], bitPos, textureValue[k]);
    tile.textureVariation[k] = textureVari[k];
  }
}

void UpdateAllTiles(const TextureControlPoint& point, std::vector<Tile>& tiles, const SetTileColor& setColor) {
  const auto push = [&](bool has, std::int32_t index, std::int32_t bitPos) {
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (!has || index < 0 || static_cast<std::size_t>(index) >= tiles.size()) return;
    UpdateTileTexture(tiles[static_cast<std::size_t>(index)], bitPos, point.textureValue, point.textureVariation);
    if (setColor) setColor(index);
  };
  push(point.has_tile_nw, point.tile_nw, 0);
  push(point.has_tile_ne, point.tile_ne, 1);
  push(point.has_tile_sw, point.tile_sw, 2);
  push(point.has_tile_se, point.tile_se, 3);
}

void ResetLayerRotation(Tile& tile, std::int32_t layer) {
  if (layer < 0 || layer > 3) return;
  tile.textureVariation[static_cast<std::size_t>(layer)] = 0;
}

std::int32_t GetTileMatId(const Tile& tile) {
  const auto& m = tile.textureMasks;
  std::int32_t id = 0;
  // A flat tile with masks {3, 15, 0, 8} gets 4 + 16 = 20: the full layer 1 drops the base and
  // layer 0. Layer 3 hides nothing, even at 15.
  if (m[0] != 15 && m[1] != 15 && m[2] != 15) id |= 1;
  if (m[0] != 0 && m[1] != 15 && m[2] != 15) id |= 2;
  if (m[1] != 0 && m[2] != 15) id |= 4;
  if (m[2] != 0) id |= 8;
  if (m[3] != 0) id |= 16;
  if (tile.type != TileType::Flat) id |= 32;
  return id;
}

MaterialVariant GetMaterialVariant(std::int32_t id) {
  MaterialVariant variant;
  variant.id = id;
  for (std::size_t bit = 0; bit < VariantKeywords.size(); ++bit) {
    variant.keywordOn[bit] = ((id >> bit) & 1) != 0;
    // Bits 0 and 5 are keywords without a texture. Id 20 binds _Layer1 and _Layer3, with layer
    // indices 1 and 3.
    if (variant.keywordOn[bit] && bit >= 1 && bit <= 4)
      variant.textures.push_back({LayerTextureProperties[bit - 1], static_cast<std::int32_t>(bit - 1)});
  }
  return variant;
}

std::vector<MaterialVariant> MaterialVariants() {
  std::vector<MaterialVariant> variants;
  variants.reserve(MaterialVariantCount);
  for (std::int32_t i = 0; i < MaterialVariantCount; ++i) variants.push_back(GetMaterialVariant(i));
  return variants;
}

std::vector<MaterialVariant::TextureBinding> UpdateTextures(bool hasTileMat, const std::array<bool, 4>& layerPresent) {
  std::vector<MaterialVariant::TextureBinding> bindings;
  if (!hasTileMat) return bindings;
  for (std::size_t k = 0; k < 4; ++k)
    if (layerPresent[k]) bindings.push_back({LayerTextureProperties[k], static_cast<std::int32_t>(k)});
  return bindings;
}

}  // namespace VORN::TileSystem
