#pragma once
// The material the combined terrain mesh is drawn with when the level's tile material names the
// layer shader: a copy of the tile material with each layer texture the loader found bound to
// its property ("_Layer0".."_Layer3") and its keyword on, the keyword of a layer without a
// texture off (the shader would read a missing texture as white), and the base colour set
// unless the material sets its own. The mesh keeps its encoded vertex colours, which the shader
// decodes.

#include <array>
#include <string_view>

#include "platform/host/Material.h"
#include "platform/host/Renderer.h"

namespace VORN::TileSystem {

inline constexpr std::string_view LayerShaderName = "Terrain/Layer";
inline constexpr std::string_view BaseColorProperty = "_BaseColor";

// `layers[k]` is layer k's texture on the renderer, 0 for none.
Platform::Host::Material LayerMaterial(const Platform::Host::Material& tileMaterial,
                                       const std::array<Platform::Host::TextureId, 4>& layers,
                                       Platform::Host::Color baseColor);

}  // namespace VORN::TileSystem
