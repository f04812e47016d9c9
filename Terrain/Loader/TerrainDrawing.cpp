/*
 * Turns the generated terrain into renderer meshes and draws them. Upload picks one of two looks:
 * the layer shader with real textures and encoded paint, or a plain material with the paint baked
 * into vertex colours from each texture's mean colour. Either way the full mesh is then split, so
 * tiles owned by a chunk get their own mesh and the rest stay in the main one. Draw and DrawPiece
 * share the material chosen by Upload, which keeps chunks and ground alike. Clear undoes all of it
 * and runs before each upload, on failure and on destruction.
 */
#include "Terrain/Loader/TerrainDrawing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "Terrain/Texturing/TerrainLayerShading.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Terrain {

namespace Host = Platform::Host;

TerrainDrawing::TerrainDrawing(Host::Renderer& renderer) : m_renderer(renderer), m_material(std::string(Host::ModelShaderNames[0])) {
  m_material.SetName("Terrain");
  m_material.SetRenderQueue(RenderQueue);
  m_properties.SetVector("tintColor", {1.0f, 1.0f, 1.0f, 1.0f});
  m_properties.SetVector("teamColor", {1.0f, 1.0f, 1.0f, 1.0f});
  // The plain material is kept apart from the drawn one so that Clear can restore it after Upload
  // has switched to the layer material.
  m_drawnMaterial = m_material;
}

// Clear gives the textures back through m_renderer, so the renderer must outlive this object.
TerrainDrawing::~TerrainDrawing() { Clear(); }

// Centres the camera on the map and backs away far enough for the more demanding side. For a 101
// by 61 map with tile size 1, width is 100 and depth 60, so the focal point is (50, 30) and the
// distance max(62, 48) + 2 = 64.
Host::CameraRigPose TerrainDrawing::OverviewPose(const TileSystem::TileMapMeshes& meshes) {
  const float width = static_cast<float>(meshes.map.mapWidth - 1) * meshes.map.tileSize;
  const float depth = static_cast<float>(meshes.map.mapHeight - 1) * meshes.map.tileSize;
  Host::CameraRigPose pose;
  pose.FocalPoint = {width * 0.5f, depth * 0.5f};
  pose.FocalPointHeight = 0.0f;
  pose.Pitch = 51.0f;
  pose.Yaw = 0.0f;
  pose.Distance = std::max(0.62f * width, 0.8f * depth) + 2.0f;
  return pose;
}

Host::Color TerrainDrawing::MeanColor(const Host::Image* image) {
  // The size test keeps the loop inside the pixel data, at four values per pixel; an image that
  // falls short counts as having no colour of its own.
  if (image == nullptr || image->Width <= 0 || image->Height <= 0 ||
      image->Pixels.size() < static_cast<std::size_t>(image->Width) * static_cast<std::size_t>(image->Height) * 4)
    return BaseColor;
  double sum[3] = {0, 0, 0};
  const std::size_t count = static_cast<std::size_t>(image->Width) * static_cast<std::size_t>(image->Height);
  for (std::size_t i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) sum[c] += image->Pixels[i * 4 + static_cast<std::size_t>(c)];
  // Dividing by 255 times the pixel count averages and scales to 0..1 in one step: two pixels with
  // red 255 and 0 give 255 / 510 = 0.5. The fourth value of each pixel is ignored.
  const auto mean = [&](int c) { return static_cast<float>(sum[c] / (255.0 * static_cast<double>(count))); };
  return {mean(0), mean(1), mean(2), 1.0f};
}

// Recovers the painted share of a tile from one encoded paint channel. A channel of 5/256 encodes
// 5, binary 0101, so two of four corners are painted and the result is 0.5.
float TerrainDrawing::LayerCoverage(float channel) {
  // Rounding NaN or infinity to an integer has no defined value, so such a channel counts as
  // unpainted.
  if (!std::isfinite(channel)) return 0.0f;
  const long encoded = std::lround(static_cast<double>(channel) * 256.0);
  if (encoded <= 0) return 0.0f;
  // A fully painted tile encodes as 15 or 31 whatever its variation; a partial one keeps one
  // bit per painted corner in its low four bits (turned and mirrored, which keeps the count).
  if (encoded == 15 || encoded == 31) return 1.0f;
  return static_cast<float>(std::popcount(static_cast<unsigned>(encoded & 15))) / 4.0f;
}

Host::MeshData TerrainDrawing::DrawnMesh(const TileSystem::TileMapMeshes& meshes,
                                         const std::array<Host::Color, TerrainIo::LayerCount>& layers,
                                         const std::array<bool, TerrainIo::LayerCount>& layerPresent) {
  Host::MeshData mesh = meshes.CombinedMeshInWorld();
  const std::size_t n = mesh.Positions.size();
  // Without one paint colour per vertex the channels cannot be matched up, so the mesh is left in
  // BaseColor throughout.
  const bool painted = mesh.Colors.size() == n;
  std::vector<Host::Color> colors(n, BaseColor);
  for (std::size_t i = 0; painted && i < n; ++i) {
    const Host::Color& paint = mesh.Colors[i];
    const float channels[TerrainIo::LayerCount] = {paint.r, paint.g, paint.b, paint.a};
    Host::Color c = BaseColor;
    for (std::size_t k = 0; k < TerrainIo::LayerCount; ++k) {
      if (!layerPresent[k]) continue;
      const float w = LayerCoverage(channels[k]);
      // Each layer is blended over the result of the ones before it, so layer order matters. With
      // base red 0.2, layer 0 at 0.6 fully covering gives 0.6, then layer 1 at 1.0 with coverage
      // 0.5 gives 0.8.
      c.r += (layers[k].r - c.r) * w;
      c.g += (layers[k].g - c.g) * w;
      c.b += (layers[k].b - c.b) * w;
    }
    colors[i] = c;
  }
  mesh.Colors = std::move(colors);
  return mesh;
}

// Returns true when there is something to draw. Clearing first means a false result leaves no mesh
// or texture from an earlier terrain.
bool TerrainDrawing::Upload(const TerrainIo& io) {
  Clear();
  const TileSystem::TileMapMeshes* meshes = io.TileMapGenerator();
  if (meshes == nullptr || !meshes->hasCombined || meshes->DisableTerrain) return false;
  // The layer shader: the textures go to the renderer and the mesh keeps its encoded paint.
  const std::shared_ptr<const Host::Material>& tileMaterial = io.TileMaterial();
  // The shader must be both named by the tile material and known to the renderer; otherwise the
  // baked colours below are used.
  if (tileMaterial && tileMaterial->Shader() == TileSystem::LayerShaderName && m_renderer.HasShader(TileSystem::LayerShaderName)) {
    std::array<Host::TextureId, TerrainIo::LayerCount> textures{};
    for (std::size_t k = 0; k < TerrainIo::LayerCount; ++k) {
      const Host::Image* image = io.LayerTextures()[k].get();
      if (image == nullptr) continue;
      textures[k] = m_renderer.CreateTexture(Host::ImageView{image->Width, image->Height, image->Pixels}, Host::TextureFilter::Bilinear);
      // A texture that fails keeps id 0 and the upload goes on, so one bad layer does not cost the
      // whole terrain.
      if (textures[k] == 0) Platform::Log::Warning("Terrain: the texture of layer " + std::to_string(k) + " cannot be drawn");
    }
    // Recorded before the mesh steps that can fail, so that Clear can destroy the textures then.
    m_layerTextures.assign(textures.begin(), textures.end());
    m_drawnMaterial = TileSystem::LayerMaterial(*tileMaterial, textures, BaseColor);
    // A queue set in the material itself is respected; only the default one is replaced.
    if (m_drawnMaterial.RenderQueue() == Host::DefaultRenderQueue) m_drawnMaterial.SetRenderQueue(RenderQueue);
    m_mesh = std::make_unique<Host::Mesh>(m_renderer);
    m_mesh->Data() = meshes->CombinedMeshInWorld();
    // The shader blends each layer between its painted corners by the point's place in its tile.
    m_mesh->Data().Uv1 = TileSystem::TilePlaces(m_mesh->Data(), meshes->map.tileSize);
    // The mesh data must be complete by now, extra coordinates included, because the split cuts
    // the chunk pieces out of it.
    return UploadSplit(io);
  }
  std::array<Host::Color, TerrainIo::LayerCount> layers{};
  std::array<bool, TerrainIo::LayerCount> present{};
  for (std::size_t k = 0; k < TerrainIo::LayerCount; ++k) {
    present[k] = io.LayerTextures()[k] != nullptr;
    layers[k] = MeanColor(io.LayerTextures()[k].get());
  }
  m_mesh = std::make_unique<Host::Mesh>(m_renderer);
  m_mesh->Data() = DrawnMesh(*meshes, layers, present);
  return UploadSplit(io);
}

bool TerrainDrawing::UploadSplit(const TerrainIo& io) {
  if (!SplitChunks(io)) {
    // Some chunk meshes may already be uploaded when a later one fails, so everything is dropped
    // rather than leaving a partial terrain.
    Clear();
    return false;
  }
  // Every tile may lie in a chunk: then only the chunks' meshes are drawn.
  if (m_mesh->Data().Indices.empty() && !m_chunkMeshes.empty()) {
    m_mesh.reset();
    return true;
  }
  if (!m_mesh->Upload(true)) {
    Platform::Log::Error("Terrain: the terrain mesh cannot be drawn: " + m_mesh->Error());
    Clear();
    return false;
  }
  return true;
}

// Moves the tiles of each chunk from the main mesh into a mesh of their own. Returns false only
// when a chunk mesh fails to upload; having nothing to split counts as success and leaves the main
// mesh whole.
bool TerrainDrawing::SplitChunks(const TerrainIo& io) {
  const TileSystem::TileMapMeshes& meshes = *io.TileMapGenerator();
  const auto& chunkData = io.TerrainData().TerrainChunkData;
  const std::vector<TileSystem::CombinedTileRange>& ranges = meshes.combinedTileRanges;
  if (!io.UseChunk() || !chunkData || io.TerrainChunks().empty() || ranges.empty()) return true;
  // The owner of each tile: the last chunk definition whose area holds it.
  std::vector<std::int32_t> owner(ranges.size(), -1);
  std::vector<std::string> ids;
  for (const ZQ::TerrainData::TerrainChunkDefinition& definition : chunkData->TerrainChunkDefinitions) {
    const auto chunk = io.TerrainChunks().find(definition.Id);
    if (chunk == io.TerrainChunks().end()) continue;
    // Ordinals count only definitions that have a chunk, so they index ids and not the definition
    // list.
    const auto ordinal = static_cast<std::int32_t>(ids.size());
    ids.push_back(definition.Id);
    for (const std::int32_t tile : chunk->second.Tiles)
      if (tile >= 0 && static_cast<std::size_t>(tile) < owner.size()) owner[static_cast<std::size_t>(tile)] = ordinal;
  }
  // The main mesh is empty from here until the leftover tiles are put back at the end. A failure
  // in between must therefore be followed by Clear, as UploadSplit does.
  const Host::MeshData whole = std::move(m_mesh->Data());
  std::vector<bool> take(owner.size());
  for (std::size_t ordinal = 0; ordinal < ids.size(); ++ordinal) {
    // With owners {0, -1, 1, 0}, ordinal 0 takes the first and last tile, ordinal 1 the third, and
    // the second is left for the main mesh.
    for (std::size_t tile = 0; tile < owner.size(); ++tile) take[tile] = owner[tile] == static_cast<std::int32_t>(ordinal);
    Host::MeshData piece = TileSystem::TilesOf(whole, ranges, take);
    // A chunk whose tiles were all claimed by later definitions gets no mesh and no id.
    if (piece.Indices.empty()) continue;
    auto mesh = std::make_unique<Host::Mesh>(m_renderer);
    mesh->Data() = std::move(piece);
    if (!mesh->Upload(true)) {
      Platform::Log::Error("Terrain: the mesh of the chunk " + ids[ordinal] + " cannot be drawn: " + mesh->Error());
      return false;
    }
    // The id is read before the mesh is moved into the map on the next step.
    m_chunkMeshIds[ids[ordinal]] = mesh->Id();
    m_chunkMeshes[ids[ordinal]] = std::move(mesh);
  }
  for (std::size_t tile = 0; tile < owner.size(); ++tile) take[tile] = owner[tile] < 0;
  m_mesh->Data() = TileSystem::TilesOf(whole, ranges, take);
  return true;
}

// Ids handed out for chunk meshes are stale after this. The drawn material goes back to the plain
// one because the layer material refers to the textures destroyed here.
void TerrainDrawing::Clear() {
  m_mesh.reset();
  m_chunkMeshIds.clear();
  m_chunkMeshes.clear();
  for (const Host::TextureId texture : m_layerTextures) m_renderer.DestroyTexture(texture);
  m_layerTextures.clear();
  m_drawnMaterial = m_material;
}

void TerrainDrawing::Draw() {
  if (!HasMesh()) return;
  const Host::ScopedDrawLayer onTerrain(m_renderer, Host::RenderLayers::Terrain);
  // The vertices are already in world space, so no placement of their own is passed.
  m_renderer.DrawMesh(m_mesh->Id(), m_drawnMaterial, Host::DrawPass::Main, Host::Matrix4{}, m_properties);
}

// Draws a separately placed mesh with the terrain's material and layer; id 0 stands for no mesh
// and is ignored.
void TerrainDrawing::DrawPiece(Host::MeshId mesh, const Host::Matrix4& matrix) const {
  if (mesh == 0) return;
  const Host::ScopedDrawLayer onTerrain(m_renderer, Host::RenderLayers::Terrain);
  m_renderer.DrawMesh(mesh, m_drawnMaterial, Host::DrawPass::Main, matrix, m_properties);
}

}  // namespace VORN::Engine::Terrain
