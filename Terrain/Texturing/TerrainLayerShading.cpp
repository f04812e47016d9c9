#include "Terrain/Texturing/TerrainLayerShading.h"

#include "Terrain/Texturing/TerrainTexturing.h"

namespace VORN::TileSystem {

Platform::Host::Material LayerMaterial(const Platform::Host::Material& tileMaterial,
                                       const std::array<Platform::Host::TextureId, 4>& layers,
                                       Platform::Host::Color baseColor) {
  Platform::Host::Material material = tileMaterial;
  for (std::size_t k = 0; k < layers.size(); ++k) {
    const std::string_view keyword = VariantKeywords[k + 1];
    if (layers[k] != 0) {
      material.SetTexture(LayerTextureProperties[k], layers[k]);
      material.EnableKeyword(keyword);
    } else {
      material.DisableKeyword(keyword);
    }
  }
  if (material.Find(BaseColorProperty) == nullptr) material.SetColor(BaseColorProperty, baseColor);
  return material;
}

}  // namespace VORN::TileSystem
