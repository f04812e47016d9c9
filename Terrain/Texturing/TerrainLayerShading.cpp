/*
 * Builds the material for the combined terrain mesh, decodes a layer's channel value into painted
 * corners and weights, and places each vertex within its tile. PaintedCorners yields the mask that
 * CornerWeight interpolates, and TilePlaces yields places in the same 0 to 1 range that
 * CornerWeight is meant for. The functions share no state.
 */
#include "Terrain/Texturing/TerrainLayerShading.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Terrain/Texturing/TerrainTexturing.h"

namespace VORN::TileSystem {

Platform::Host::Material LayerMaterial(const Platform::Host::Material& tileMaterial,
                                       const std::array<Platform::Host::TextureId, 4>& layers,
                                       Platform::Host::Color baseColor, Platform::Host::Color cliffColor) {
  Platform::Host::Material material = tileMaterial;
  for (std::size_t k = 0; k < layers.size(); ++k) {
    // The keyword table is offset by one against the layers: layer k takes entry k + 1, but entry
    // k of the property table.
    const std::string_view keyword = VariantKeywords[k + 1];
    if (layers[k] != 0) {
      material.SetTexture(LayerTextureProperties[k], layers[k]);
      material.EnableKeyword(keyword);
    } else {
      material.DisableKeyword(keyword);
    }
  }
  if (material.Find(BaseColorProperty) == nullptr) material.SetColor(BaseColorProperty, baseColor);
  if (material.Find(CliffColorProperty) == nullptr) material.SetColor(CliffColorProperty, cliffColor);
  return material;
}

std::int32_t PaintedCorners(std::int32_t value) {
  if (value <= 0) return 0;
  if (value == 15 || value == 31) return 15;
  value &= 127;
  // The low four bits hold the turned mask with its two halves swapped; bit 4 is the mirror and
  // bits 5 and 6 the turn, which four quarter turns undo.
  const std::int32_t turned = ((value & 3) << 2) | ((value >> 2) & 3);
  // For 35 the low bits 0011 swap to 1100 and the phase is 1, so three more quarter turns complete
  // the four; phase 0 gives no turn.
  const std::int32_t phase = (value >> 5) & 3;
  const std::int32_t mask = RotateTextureMask(turned, (4 - phase) & 3);
  return ((value >> 4) & 1) != 0 ? MirrorTextureMask(mask) : mask;
}

// With only bit 1 set, the weight is 1 at (0, 0), 0.5 at (0.5, 0) and 0.25 at (0.5, 0.5).
float CornerWeight(std::int32_t corners, float x, float y) {
  const auto at = [corners](int bit) { return static_cast<float>((corners >> bit) & 1); };
  // Corner 0 (bit 1) at (0, 0), corner 1 (bit 0) at (1, 0), corner 2 (bit 2) at (1, 1), corner 3
  // (bit 3) at (0, 1).
  const float near = at(1) + (at(0) - at(1)) * x;
  const float far = at(3) + (at(2) - at(3)) * x;
  return near + (far - near) * y;
}

std::vector<Platform::Vector2> TilePlaces(const Platform::Host::MeshData& mesh, float tileSize) {
  const std::size_t n = mesh.Positions.size();
  std::vector<Platform::Vector2> places(n, Platform::Vector2{0.5f, 0.5f});
  // Written as a negated comparison so that a NaN size is turned away too.
  if (!(tileSize > 0.0f) || !std::isfinite(tileSize)) return places;
  // Per vertex, the (area seen from above, own area) of the largest triangle placed so far.
  std::vector<std::pair<float, float>> best(n, {-1.0f, -1.0f});
  for (std::size_t t = 0; t + 2 < mesh.Indices.size(); t += 3) {
    const std::uint32_t i[3] = {mesh.Indices[t], mesh.Indices[t + 1], mesh.Indices[t + 2]};
    if (i[0] >= n || i[1] >= n || i[2] >= n) continue;
    const Platform::Vector3 a = mesh.Positions[i[0]], b = mesh.Positions[i[1]], c = mesh.Positions[i[2]];
    const Platform::Vector3 u = b - a, v = c - a;
    const Platform::Vector3 normal{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const std::pair<float, float> size{std::abs(normal.y), std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z)};
    const float col = std::floor((a.x + b.x + c.x) / (3.0f * tileSize));
    const float row = std::floor((a.z + b.z + c.z) / (3.0f * tileSize));
    if (!std::isfinite(col) || !std::isfinite(row)) continue;
    for (const std::uint32_t k : i) {
      // Pairs compare by the area from above first and by own area only on a tie, so a vertical
      // triangle never displaces one with extent from above. Equal sizes keep the earlier
      // triangle, and the starting -1 lets even a zero-area one place its vertices.
      if (size <= best[k]) continue;
      best[k] = size;
      const Platform::Vector3 p = mesh.Positions[k];
      places[k] = {std::clamp(p.x / tileSize - col, 0.0f, 1.0f), std::clamp(p.z / tileSize - row, 0.0f, 1.0f)};
    }
  }
  return places;
}

}  // namespace VORN::TileSystem
