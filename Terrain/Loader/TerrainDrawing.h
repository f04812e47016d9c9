#pragma once
// The loaded terrain as the host renderer draws it: the combined tile mesh in world space, lit
// from above by the model shader, each tile coloured by its paint: the mean colour of each layer
// texture it shows, blended over the base colour by the share of the tile the layer covers. The
// mesh is uploaded once per load and drawn every frame before the units, as opaque geometry.
// When the level's tile material names the layer shader (and the renderer has it), the mesh is
// drawn with it instead: the layer textures themselves sampled and blended by the shader from
// the encoded vertex colours, each between its painted corners by the vertex's place in its tile
// (the second uv set, TilePlaces), lit from above and shadowed by the static shadow map.
//
// Chunks: when the terrain uses movable chunks, the tiles of each chunk (a tile in the areas of
// two chunks belongs to the later definition) are cut out of the combined mesh into a mesh of
// their own, still in world space; Draw draws the rest, and whoever moves the chunks draws each
// chunk's mesh through DrawPiece with the chunk's displacement.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Terrain/Loader/TerrainIo.h"
#include "platform/host/Camera.h"
#include "platform/host/Material.h"
#include "platform/host/Mesh.h"
#include "platform/host/Renderer.h"

namespace VORN::Engine::Terrain {

class TerrainDrawing {
 public:
  // The ground where no layer is painted (and of layers without a texture).
  static constexpr Platform::Host::Color BaseColor{0.42f, 0.55f, 0.30f, 1.0f};
  // Opaque, before the units' default queue.
  static constexpr int RenderQueue = 1900;

  // `renderer` must outlive the drawing.
  explicit TerrainDrawing(Platform::Host::Renderer& renderer);
  ~TerrainDrawing();
  TerrainDrawing(const TerrainDrawing&) = delete;
  TerrainDrawing& operator=(const TerrainDrawing&) = delete;

  // Uploads the terrain `io` loaded last, replacing the previous one; false (nothing drawn) when
  // it has no tile map or its mesh is refused.
  bool Upload(const TerrainIo& io);
  void Clear();
  bool HasMesh() const noexcept { return m_mesh != nullptr && m_mesh->Id() != 0; }
  // Queues this frame's draw of the terrain outside the chunks.
  void Draw();
  // Queues a draw of `mesh` (a chunk's) with the terrain's material, moved by `matrix`.
  void DrawPiece(Platform::Host::MeshId mesh, const Platform::Host::Matrix4& matrix) const;
  // The uploaded mesh of the tiles outside the chunks (0: none) and the material it is drawn with.
  Platform::Host::MeshId MeshId() const noexcept { return HasMesh() ? m_mesh->Id() : 0; }
  // The uploaded mesh of each chunk's tiles, by chunk id (a chunk without tiles has none).
  const std::map<std::string, Platform::Host::MeshId>& ChunkMeshes() const noexcept { return m_chunkMeshIds; }
  const Platform::Host::Material& DrawnMaterial() const noexcept { return m_drawnMaterial; }
  // Whether the last upload draws with the layer shader.
  bool UsesLayerShader() const noexcept { return !m_layerTextures.empty(); }

  // A camera pose that shows the whole map: at its centre, looking north (+z) 51 degrees down,
  // from far enough that the map fits a 16:9 view.
  static Platform::Host::CameraRigPose OverviewPose(const TileSystem::TileMapMeshes& meshes);

  // The mean colour of an image (BaseColor for none or an empty one).
  static Platform::Host::Color MeanColor(const Platform::Host::Image* image);
  // The share of a tile a layer covers, from its vertex colour channel: 0, a corner's quarter per
  // painted corner, or 1 for a fully painted tile.
  static float LayerCoverage(float channel);
  // The combined mesh in world space with its vertex colours turned from encoded paint into the
  // colours drawn.
  static Platform::Host::MeshData DrawnMesh(const TileSystem::TileMapMeshes& meshes,
                                            const std::array<Platform::Host::Color, TerrainIo::LayerCount>& layers,
                                            const std::array<bool, TerrainIo::LayerCount>& layerPresent);

 private:
  Platform::Host::Renderer& m_renderer;
  // Cuts the chunks' tiles out of the mesh data of m_mesh (not yet uploaded) into meshes of
  // their own; false when one cannot be uploaded.
  bool SplitChunks(const TerrainIo& io);
  // SplitChunks, then the upload of the rest; false (nothing drawn) when either fails.
  bool UploadSplit(const TerrainIo& io);

  std::unique_ptr<Platform::Host::Mesh> m_mesh;
  std::map<std::string, std::unique_ptr<Platform::Host::Mesh>> m_chunkMeshes;
  std::map<std::string, Platform::Host::MeshId> m_chunkMeshIds;
  Platform::Host::Material m_material;
  Platform::Host::Material m_drawnMaterial;  // m_material, or the layer material of the last upload
  std::vector<Platform::Host::TextureId> m_layerTextures;  // made for the layer material
  Platform::Host::PropertyBlock m_properties;
};

}  // namespace VORN::Engine::Terrain
