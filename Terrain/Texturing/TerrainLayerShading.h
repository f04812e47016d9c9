#pragma once
// The material the combined terrain mesh is drawn with when the level's tile material names the
// layer shader: a copy of the tile material with each layer texture the loader found bound to
// its property ("_Layer0".."_Layer3") and its keyword on, the keyword of a layer without a
// texture off (the shader would read a missing texture as white), and the base and cliff colours
// set unless the material sets its own. With "USE_CLIFF_ON" (the loader switches it on) the
// shader draws the steep faces of cliff tiles as rock of the cliff colour, projected from the
// side, and the layers on the level ground above and below them. The mesh keeps its encoded vertex colours, which the shader
// decodes into each layer's painted corners and blends by the point's place between them; the
// place in its tile is the mesh's second uv set (TilePlaces).

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/host/Material.h"
#include "platform/host/Renderer.h"

namespace VORN::TileSystem {

inline constexpr std::string_view LayerShaderName = "Terrain/Layer";
inline constexpr std::string_view BaseColorProperty = "_BaseColor";
inline constexpr std::string_view CliffColorProperty = "_CliffColor";
// The rock of the cliff faces where the tile material names no colour of its own.
inline constexpr Platform::Host::Color DefaultCliffColor{0.56f, 0.50f, 0.43f, 1.0f};

// `layers[k]` is layer k's texture on the renderer, 0 for none.
Platform::Host::Material LayerMaterial(const Platform::Host::Material& tileMaterial,
                                       const std::array<Platform::Host::TextureId, 4>& layers,
                                       Platform::Host::Color baseColor,
                                       Platform::Host::Color cliffColor = DefaultCliffColor);

// The corners of the tile a layer is painted on, from its channel value as the shader reads it
// (EncodeToColorChannel's value): the mask in the tile's own corner order (bit 0 corner 1, bit 1
// corner 0, bit 2 corner 2, bit 3 corner 3), the variation's turn and mirror undone; 15 for a
// fully painted tile, 0 for none. Only variations 0..7 encode their turn and mirror apart; of a
// value past 127 the low seven bits count.
std::int32_t PaintedCorners(std::int32_t value);
// A layer's weight at place (x, y) of its tile, (0, 0) at corner 0 and (1, 1) at corner 2: its
// painted corners (PaintedCorners) interpolated bilinearly.
float CornerWeight(std::int32_t corners, float x, float y);

// Each vertex's place in its tile of the combined tile mesh (in world space, tile (col, row)
// spanning [col, col + 1] x [row, row + 1] tile sizes on x and z): (0, 0) at the tile's corner 0,
// (1, 1) at corner 2, clamped to the tile. A vertex's tile is the one holding the middle of its
// largest triangle (seen from above; a vertical one by its own area), since a vertex on a tile's
// edge also lies on its neighbour's. Vertices of no triangle get (0.5, 0.5).
std::vector<Platform::Vector2> TilePlaces(const Platform::Host::MeshData& mesh, float tileSize);

}  // namespace VORN::TileSystem
