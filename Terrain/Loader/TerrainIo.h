#pragma once
// The owner of the current level's terrain: turns one terrain text into the static scene. A load
// parses the text, loads the tile sets (the simplified cliff set on a low-memory device), remaps
// and loads the materials and layer textures, builds the tile meshes, has the roads, props and
// water built by their stages, cuts the terrain into chunks, then sets up the static shadow
// camera and the post effect, reporting progress on the way: 0.01, 0.05, 0.6, 0.9, 0.95, 1 when
// the scene plays, without 0.95 when it is only edited.
//
// Failure: a text that does not parse, a text without a tile map, a tile map that cannot be
// built or two chunks with the same id end the load routine with std::runtime_error saying
// where; nothing after that step runs and no further progress is reported. Smaller faults (a
// tile set, material or texture that does not resolve, a remap table that is missing or not an
// object of strings, more than four layer textures) are logged and skipped.
//
// Main thread only. A preparation while a load is still running makes that load end quietly at
// its next step, so two loads never build into the same builders.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Terrain/Loader/TerrainSeams.h"
#include "Terrain/MeshBuilding/TileMapMeshes.h"
#include "Terrain/Texturing/TerrainTexturing.h"
#include "Terrain/TileMap/TerrainData.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::Terrain {

// A movable piece of the terrain: an object at (Center.X, 0, Center.Y) holding the tiles, prop
// instances and road pieces of its area.
struct TerrainChunk {
  std::string Id;
  Platform::Vector3 Position;
  std::vector<std::int32_t> Tiles;  // tile indices
  std::vector<std::string> Props;
  std::vector<std::string> Roads;
  bool StaticBatched = false;
};

class TerrainIo {
 public:
  using Progress = std::function<void(float)>;

  // ---- Default asset addresses
  static constexpr const char* DefaultTileMatPath = "Assets/Bundles/Terrain/Materials/Forestworld/terrain_springforest.mat";
  static constexpr const char* DefaultRoadPavMatPath = "Assets/Bundles/Terrain/Materials/Forestworld/path.mat";
  static constexpr const char* DefaultWaterMaterialPath = "Assets/Bundles/Terrain/Materials/water.mat";
  static constexpr const char* DefaultRoadBorderMatPath = "Assets/Bundles/Terrain/Materials/Forestworld/border.mat";
  static constexpr const char* DefaultPostEffectMatPath = "Assets/Bundles/Terrain/Materials/PostEffect.mat";
  static constexpr const char* DefaultCliffSetPath = "Assets/Bundles/Terrain/Configs/CliffSet_01.asset";
  static constexpr const char* SimplifiedCliffSetPath = "Assets/Bundles/Terrain/Configs/CliffSet_01_simple.asset";
  static constexpr const char* DefaultRemapTablePath = "Assets/Bundles/Terrain/Configs/PathChangeDict.json";
  static constexpr std::size_t LayerCount = 4;
  // The largest remap table read; a larger one is refused as a whole.
  static constexpr std::size_t MaxRemapTableBytes = std::size_t{1} << 20;

  // `assets` and `stages` must outlive the loader; `stages` may be null (no roads, props, water,
  // shadow or post effect).
  explicit TerrainIo(TerrainAssetStore& assets, TerrainSceneStages* stages = nullptr);
  ~TerrainIo();
  TerrainIo(const TerrainIo&) = delete;
  TerrainIo& operator=(const TerrainIo&) = delete;

  // The static shadow map drawn again (the stages' RefreshShadow) when the terrain uses one.
  void UpdateShadow() {
    if (UseStaticShadow) m_stages->RefreshShadow();
  }

  // ---- Settings
  bool UseStaticShadow = true;
  bool UseImageEffect = true;
  // Whether the scene plays (always in the game); false: only edited, so no materials, props,
  // chunks or batching, and the waypoints and units are imported instead.
  bool IsPlaying = true;
  ZQ::TerrainData::MaterialSetting m_defaultMaterialSetting;
  ZQ::TerrainData::TileSetData m_defaultTileSetSetting;
  std::string m_mat_tex_table_path = DefaultRemapTablePath;
  // Gets every timing line of a load ("Before parse terrain json", ...) besides the timing log.
  std::function<void(const std::string&)> OnTimingLine;

  // ---- Loading
  // Prepares at once, then returns the load routine, not started.
  Platform::Routine LoadFileFromJsonAsync(std::string json, bool loadMat, Progress progress = {});
  // Prepares, then returns a routine (not started: the caller runs it on its own runner) that
  // reads the text asset at `address` and runs the load without progress. A missing text asset
  // ends it with std::runtime_error.
  Platform::Routine LoadFileWithCoroutine(std::string address, bool loadMat);
  // Prepares and runs the load to its end in this call, pumping the asset store between steps
  // (at most `maxSteps` steps; a load still waiting then throws). Failures are thrown.
  void LoadFileFromJsonSync(std::string json, bool loadMat, int maxSteps = 100000);

  // ---- What the last load built
  const std::string& LastLoadedJsonFile() const noexcept { return m_lastLoadedJsonFile; }
  const ZQ::TerrainData::TerrainDataContainer& TerrainData() const noexcept { return m_terrainData; }
  // The tile-map builder of the current load (null before the first preparation).
  TileSystem::TileMapMeshes* TileMapGenerator() noexcept { return m_tileMap.get(); }
  const TileSystem::TileMapMeshes* TileMapGenerator() const noexcept { return m_tileMap.get(); }
  // The tile material and the layer textures the tile-map builder got (null: none).
  const std::shared_ptr<const Platform::Host::Material>& TileMaterial() const noexcept { return m_tileMaterial; }
  const std::array<std::shared_ptr<const Platform::Host::Image>, LayerCount>& LayerTextures() const noexcept {
    return m_layerTextures;
  }
  // The 64 tile-material variants of the last load (empty until its batching step).
  const std::vector<TileSystem::MaterialVariant>& Materials() const noexcept { return m_materials; }
  const std::map<std::string, TerrainChunk>& TerrainChunks() const noexcept { return m_terrainChunkDict; }
  bool UseChunk() const noexcept { return m_useChunk; }
  bool UseSimpleTileSet() const noexcept { return m_useSimpleTileSet; }
  const std::map<std::string, std::string>& RemapTable() const noexcept { return m_mat_tex_changing_table; }
  bool RemapTableLoaded() const noexcept { return m_remapTableLoaded; }
  // Whether the static geometry (terrain group) was batched by the last load.
  bool TerrainBatched() const noexcept { return m_terrainBatched; }
  // Whether the last load ran to its end, and how many loads have (a drawing compares it to know
  // when to take the new terrain).
  bool Loaded() const noexcept { return m_loaded; }
  std::uint64_t CompletedLoads() const noexcept { return m_completedLoads; }

  // Empties LastLoadedJsonFile and drops everything the loads built.
  void ClearScene();

 private:
  void PrepareForLoadFile();
  Platform::Routine LoadMatAndInitFromJson(std::string json, bool loadMat, Progress progress, std::uint64_t generation);
  Platform::Routine LoadTileSets(std::uint64_t generation);
  Platform::Routine LoadMaterials(std::uint64_t generation);
  void RebuildChunks();
  std::string Remapped(const std::string& address) const;
  bool Superseded(std::uint64_t generation) const noexcept { return generation != m_generation; }

  TerrainAssetStore& m_assets;
  TerrainSceneStages* m_stages;
  TerrainSceneStages m_noStages;

  std::string m_lastLoadedJsonFile;
  ZQ::TerrainData::TerrainDataContainer m_terrainData;
  std::unique_ptr<TileSystem::TileMapMeshes> m_tileMap;
  std::shared_ptr<const Platform::Host::Material> m_tileMaterial;
  std::array<std::shared_ptr<const Platform::Host::Image>, LayerCount> m_layerTextures;
  std::shared_ptr<const Platform::Host::Material> m_postEffectMaterial;
  SceneMaterials m_sceneMaterials;
  std::vector<TileSystem::MaterialVariant> m_materials;
  std::shared_ptr<const TileSystem::TileSet> m_simplifiedTileSet;
  bool m_useSimpleTileSet = false;
  std::map<std::string, TerrainChunk> m_terrainChunkDict;
  bool m_useChunk = false;
  std::map<std::string, std::string> m_mat_tex_changing_table;
  bool m_remapTableLoaded = false;
  bool m_terrainBatched = false;
  bool m_loaded = false;
  std::uint64_t m_generation = 0;
  std::uint64_t m_completedLoads = 0;
};

}  // namespace VORN::Engine::Terrain
