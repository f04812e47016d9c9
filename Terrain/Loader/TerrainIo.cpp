/*
 * Runs a terrain load as a chain of coroutines that share the loader's members. Preparation
 * empties the scene and raises m_generation at once; the routine it returns then parses the text
 * and awaits tile sets, materials and the scene stages in a fixed order, since later steps read
 * what earlier ones stored. Each coroutine carries the generation it was prepared with and
 * compares it after a wait, before it touches members a newer load may have replaced. Real
 * failures travel as exceptions out of the routine, while a superseded load simply returns.
 */
#include "Terrain/Loader/TerrainIo.h"

#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "Terrain/Text/TerrainText.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Terrain {

namespace TD = ZQ::TerrainData;
using Platform::Host::Material;

namespace {

// Entry i is the fallback for layer i. The array is sized by LayerCount, so raising that constant
// needs more paths here: missing entries would be null pointers, from which the constructor cannot
// build strings.
constexpr std::array<const char*, TerrainIo::LayerCount> kDefaultLayerTextures = {
    "Assets/Bundles/Terrain/Textures/spring forest/tile_1.png", "Assets/Bundles/Terrain/Textures/spring forest/tile_2.png",
    "Assets/Bundles/Terrain/Textures/spring forest/tile_3.png", "Assets/Bundles/Terrain/Textures/spring forest/tile_4.png"};

}  // namespace

// m_stages is never null: without stages it points at the loader's own m_noStages, so the load
// steps call it unchecked. Only the address is taken here, which is allowed although m_noStages is
// constructed after m_stages.
TerrainIo::TerrainIo(TerrainAssetStore& assets, TerrainSceneStages* stages)
    : m_assets(assets), m_stages(stages != nullptr ? stages : &m_noStages) {
  m_defaultMaterialSetting.TileMatPath = DefaultTileMatPath;
  m_defaultMaterialSetting.RoadPavMatPath = DefaultRoadPavMatPath;
  m_defaultMaterialSetting.WaterMaterialPath = DefaultWaterMaterialPath;
  m_defaultMaterialSetting.RoadBorderMatPath = DefaultRoadBorderMatPath;
  m_defaultMaterialSetting.RoadSecondBorderMatPath = "";
  m_defaultMaterialSetting.PostEffectMatPath = DefaultPostEffectMatPath;
  m_defaultMaterialSetting.LayerTexturePaths.assign(kDefaultLayerTextures.begin(), kDefaultLayerTextures.end());
  m_defaultTileSetSetting.TileSetPaths = {DefaultCliffSetPath};
}

// ClearScene calls into the stages, which is why they must still exist when the loader goes. The
// material variants are cleared separately because ClearScene does not touch them.
TerrainIo::~TerrainIo() {
  Platform::Log::Info("Destroy Terrain IO");
  m_materials.clear();
  ClearScene();
}

// Raising the generation is what cancels a running load. The first preparation makes it 1 and the
// second 2, so the first load, still holding 1, finds 1 != 2 after its wait and returns. The remap
// table and m_completedLoads are kept: the table is read once per loader, and the count must go on
// growing for those who compare it.
void TerrainIo::ClearScene() {
  ++m_generation;  // a load still running ends at its next step
  m_lastLoadedJsonFile.clear();
  // The builder is null from here until the next preparation, so a resumed coroutine has to test
  // Superseded before it uses m_tileMap.
  m_tileMap.reset();
  m_stages->ResetScene();
  m_terrainChunkDict.clear();
  m_tileMaterial.reset();
  m_layerTextures = {};
  m_postEffectMaterial.reset();
  m_sceneMaterials = {};
  m_terrainBatched = false;
  m_loaded = false;
}

// Runs inside the call that asks for a load, not when the routine starts: the old scene is gone
// even if the returned routine is never run.
void TerrainIo::PrepareForLoadFile() {
  ClearScene();
  m_materials.clear();
  m_tileMap = std::make_unique<TileSystem::TileMapMeshes>();
  m_tileMap->problems = [](const std::string& where, const std::string& message) {
    Platform::Log::Warning("Terrain: " + where + ": " + message);
  };
  // Capturing this is sound because the loader owns the builder that holds the callback.
  m_tileMap->timingLog = [this](const std::string& line) {
    VivideUtil::LogTiming(line);
    if (OnTimingLine) OnTimingLine(line);
  };
}

// m_generation is read after the preparation has raised it, so the routine carries its own number.
// The routine refers to the loader without keeping it alive; the loader must outlive it.
Platform::Routine TerrainIo::LoadFileFromJsonAsync(std::string json, bool loadMat, Progress progress) {
  PrepareForLoadFile();
  return LoadMatAndInitFromJson(std::move(json), loadMat, std::move(progress), m_generation);
}

Platform::Routine TerrainIo::LoadFileWithCoroutine(std::string address, bool loadMat) {
  PrepareForLoadFile();
  // The lambda captures nothing and takes all it needs as parameters. Its closure is a temporary
  // that dies when this statement ends, and captures would die with it, while parameters are kept
  // in the coroutine's frame.
  return [](TerrainIo& io, std::string where, bool materials, std::uint64_t generation) -> Platform::Routine {
    std::shared_ptr<const std::string> text;
    co_await io.m_assets.LoadText(where, text);
    // Tested before the null check, so that a superseded load ends quietly instead of reporting a
    // missing text.
    if (io.Superseded(generation)) co_return;
    if (text == nullptr) throw std::runtime_error("The terrain text asset \"" + where + "\" does not exist");
    co_await io.LoadMatAndInitFromJson(*text, materials, {}, generation);
  }(*this, std::move(address), loadMat, m_generation);
}

void TerrainIo::LoadFileFromJsonSync(std::string json, bool loadMat, int maxSteps) {
  Platform::Routine load = LoadFileFromJsonAsync(std::move(json), loadMat);
  std::exception_ptr failure;
  bool done = false;
  Platform::RoutineRunner runner;
  // The wrapper catches the load's exception so that it can be rethrown to the caller, and sets
  // its flag on success and failure alike. It writes to locals of this method through references,
  // so it must not run on after the method returns.
  runner.Start([](Platform::Routine routine, std::exception_ptr& caught, bool& ended) -> Platform::Routine {
    try {
      co_await routine;
    } catch (...) {
      caught = std::current_exception();
    }
    ended = true;
  }(std::move(load), failure, done));
  for (int step = 0; !done && step < maxSteps; ++step) {
    m_assets.Pump();
    runner.Pump();
  }
  // A failed load has also set done, so the exception is looked at first.
  if (failure) std::rethrow_exception(failure);
  if (!done) {
    // Drops the waiting wrapper before failure and done, which it refers to, go out of scope.
    runner.StopAll();
    throw std::runtime_error("The terrain load was still waiting after " + std::to_string(maxSteps) + " steps");
  }
}

// One lookup, not a chain: with entries a to b and b to c, the address a becomes b. An address
// without an entry is returned as it is.
std::string TerrainIo::Remapped(const std::string& address) const {
  const auto found = m_mat_tex_changing_table.find(address);
  return found != m_mat_tex_changing_table.end() ? found->second : address;
}

Platform::Routine TerrainIo::LoadTileSets(std::uint64_t generation) {
  // This is a reference into the settings, not a copy. A newer load replaces m_terrainData, so
  // after a wait the list may be read again only once Superseded has returned false.
  const std::vector<std::string>& paths =
      m_terrainData.TileSetSetting && !m_terrainData.TileSetSetting->TileSetPaths.empty()
          ? m_terrainData.TileSetSetting->TileSetPaths
          : m_defaultTileSetSetting.TileSetPaths;
  if (paths.size() > TileSystem::MaxTileSetPaths) {
    // Refused before any is loaded; the tiles of the first set are drawn flat (those of the
    // others are reported as naming a set that is not loaded).
    Platform::Log::Error("Terrain: TileSetSetting.TileSetPaths lists " + std::to_string(paths.size()) +
                         " tile sets, more than the " + std::to_string(TileSystem::MaxTileSetPaths) +
                         " a level may have (MaxTileSetPaths); none is loaded and the tiles are drawn flat");
    m_tileMap->AddTileSet(std::make_shared<const TileSystem::TileSet>());
    co_return;
  }
  // A path listed again shares the set loaded for it first (or its failure).
  std::map<std::string, std::shared_ptr<const TileSystem::TileSet>, std::less<>> loaded;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Copied because the path is in use across the waits below, during which the list can be
    // replaced.
    const std::string path = paths[i];
    if (const auto earlier = loaded.find(path); earlier != loaded.end()) {
      // Added again, not skipped, so that each listed path still takes one place: A, B, A gives
      // three places holding two distinct sets.
      m_tileMap->AddTileSet(earlier->second);
      continue;
    }
    std::shared_ptr<const TileSystem::TileSet> set;
    // The simplified set is fetched for this path on every device and kept in m_simplifiedTileSet,
    // but it stands in for the full set only when m_useSimpleTileSet is on. If it does not
    // resolve, set stays null and the full set is loaded below.
    if (path == DefaultCliffSetPath) {
      std::shared_ptr<const TileSystem::TileSet> simplified;
      co_await m_assets.LoadTileSet(SimplifiedCliffSetPath, simplified);
      if (Superseded(generation)) co_return;
      m_simplifiedTileSet = std::move(simplified);
      if (m_useSimpleTileSet && m_simplifiedTileSet != nullptr) {
        Platform::Log::Warning("Use simple tileset");
        set = m_simplifiedTileSet;
      }
    }
    if (set == nullptr) {
      co_await m_assets.LoadTileSet(path, set);
      if (Superseded(generation)) co_return;
    }
    if (set == nullptr) {
      // An empty set keeps the ids of the sets after it; its tiles are drawn flat.
      Platform::Log::Error("Terrain: TileSetSetting.TileSetPaths[" + std::to_string(i) + "]: the tile set \"" + path +
                           "\" does not resolve; its tiles are drawn flat");
      set = std::make_shared<const TileSystem::TileSet>();
    }
    // Recorded after the empty set has been put in, so a path that failed is neither requested nor
    // reported a second time.
    loaded.emplace(path, set);
    m_tileMap->AddTileSet(std::move(set));
  }
}

Platform::Routine TerrainIo::LoadMaterials(std::uint64_t generation) {
  // The path remap table, once per loader.
  if (!m_remapTableLoaded && IsPlaying) {
    std::shared_ptr<const std::string> table;
    co_await m_assets.LoadText(m_mat_tex_table_path, table);
    if (Superseded(generation)) co_return;
    // Set whatever the table turns out to be, so a missing or refused one is not asked for again.
    // A load superseded during the wait leaves it unset, and the next load reads the table itself.
    m_remapTableLoaded = true;
    if (table == nullptr) {
      // Nothing to remap: the level's addresses stand as they are.
      Platform::Log::Info("Terrain: there is no path remap table \"" + m_mat_tex_table_path + "\"; no address is remapped");
    } else if (table->size() > MaxRemapTableBytes) {
      Platform::Log::Warning("Terrain: the path remap table \"" + m_mat_tex_table_path + "\" is larger than 1 MiB; no address is remapped");
    } else {
      // With exceptions switched off, malformed text yields a discarded value. That is not an
      // object either, so it ends in the same warning as a valid text of another kind.
      const nlohmann::json parsed = nlohmann::json::parse(*table, nullptr, false);
      if (!parsed.is_object()) {
        Platform::Log::Warning("Terrain: the path remap table \"" + m_mat_tex_table_path +
                               "\" is not a JSON object; no address is remapped");
      } else {
        for (const auto& [key, value] : parsed.items()) {
          if (value.is_string()) m_mat_tex_changing_table[key] = value.get<std::string>();
          else Platform::Log::Warning("Terrain: the path remap table's entry \"" + key + "\" is not a string; skipped");
        }
      }
    }
  }

  // The settings of the text, else the defaults, with their addresses remapped.
  TD::MaterialSetting setting = m_terrainData.MatSetting ? *m_terrainData.MatSetting : m_defaultMaterialSetting;
  for (std::string* address : {&setting.TileMatPath, &setting.RoadPavMatPath, &setting.RoadBorderMatPath,
                               &setting.RoadSecondBorderMatPath, &setting.WaterMaterialPath})
    *address = Remapped(*address);
  for (std::string& address : setting.LayerTexturePaths) address = Remapped(address);
  // Written back so that TerrainData() shows the remapped addresses. A text without material
  // settings stays without them; the defaults are not copied in.
  if (m_terrainData.MatSetting) m_terrainData.MatSetting = setting;
  // A scene that is only edited stops here, with its addresses remapped but no material or texture
  // loaded.
  if (!IsPlaying) co_return;

  const auto orDefault = [](const std::string& address, const char* fallback) {
    return address.empty() ? std::string(fallback) : address;
  };
  // Each asset lands in a local first and reaches the loader only while this load is current, so
  // a load superseded half-way leaves nothing of its own behind.
  const auto load = [this, generation](std::string address, std::shared_ptr<const Material>& into) -> Platform::Routine {
    std::shared_ptr<const Material> material;
    co_await m_assets.LoadMaterial(std::move(address), material);
    if (!Superseded(generation)) into = std::move(material);
  };
  co_await load(orDefault(setting.TileMatPath, DefaultTileMatPath), m_tileMaterial);
  if (Superseded(generation)) co_return;
  co_await load(orDefault(setting.RoadPavMatPath, DefaultRoadPavMatPath), m_sceneMaterials.RoadBody);
  if (Superseded(generation)) co_return;
  co_await load(orDefault(setting.RoadBorderMatPath, DefaultRoadBorderMatPath), m_sceneMaterials.RoadBorder);
  if (Superseded(generation)) co_return;
  if (!setting.RoadSecondBorderMatPath.empty()) {
    co_await load(setting.RoadSecondBorderMatPath, m_sceneMaterials.RoadSecondBorder);
    if (Superseded(generation)) co_return;
  }
  if (!setting.WaterMaterialPath.empty()) {
    co_await load(setting.WaterMaterialPath, m_sceneMaterials.Water);
    if (Superseded(generation)) co_return;
  }
  if (!setting.PostEffectMatPath.empty()) {
    co_await load(setting.PostEffectMatPath, m_postEffectMaterial);
    if (Superseded(generation)) co_return;
  }
  // Handed over once, after the last material wait and before the steps that build roads, props
  // and water.
  m_stages->SetMaterials(m_sceneMaterials);

  const std::vector<std::string>& layers =
      setting.LayerTexturePaths.empty() ? m_defaultMaterialSetting.LayerTexturePaths : setting.LayerTexturePaths;
  if (layers.size() > LayerCount)
    Platform::Log::Warning("Terrain: MatSetting.LayerTexturePaths lists " + std::to_string(layers.size()) +
                           " textures; only the first 4 layers are loaded");
  for (std::size_t i = 0; i < layers.size() && i < LayerCount; ++i) {
    std::string address = layers[i];
    // An empty entry takes the default of the same index, but a short list is not filled up. With
    // three entries of which the second is empty, layer 1 gets the second default and layer 3
    // stays without a texture.
    if (address.empty())
      address = i < m_defaultMaterialSetting.LayerTexturePaths.size() ? m_defaultMaterialSetting.LayerTexturePaths[i] : "";
    if (address.empty()) continue;
    std::shared_ptr<const Platform::Host::Image> texture;
    co_await m_assets.LoadTexture(address, texture);
    if (Superseded(generation)) co_return;
    m_layerTextures[i] = std::move(texture);
  }
}

// Needs the tiles, roads and props already built, since it asks for those in each area, and a
// TileMapData, which it dereferences unchecked; the load has refused a text without one by then.
void TerrainIo::RebuildChunks() {
  m_terrainChunkDict.clear();
  if (!m_terrainData.TerrainChunkData || !m_terrainData.TerrainChunkData->UseTerrainChunk) return;
  const auto& definitions = m_terrainData.TerrainChunkData->TerrainChunkDefinitions;
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    const TD::TerrainChunkDefinition& definition = definitions[i];
    if (m_terrainChunkDict.contains(definition.Id))
      throw std::runtime_error("TerrainChunkData.TerrainChunkDefinitions[" + std::to_string(i) + "]: the chunk id \"" +
                               definition.Id + "\" is used twice");
    TerrainChunk chunk;
    chunk.Id = definition.Id;
    // The definition's plane is the ground: its Y becomes world z, so a centre of (10, 20) gives
    // the position (10, 0, 20).
    chunk.Position = {definition.Center.X, 0.0f, definition.Center.Y};
    const Platform::Vector2 start{definition.StartPoint.X, definition.StartPoint.Y};
    const Platform::Vector2 size{definition.Size.X, definition.Size.Y};
    chunk.Tiles = m_tileMap->GetTilesFromChunkData(*m_terrainData.TileMapData, start, size);
    chunk.Props = m_stages->PropsInChunk(start, size);
    // Unlike the two lookups above, this one is given the chunk's position, not its start point.
    chunk.Roads = m_stages->RoadsInChunk(chunk.Position, size);
    m_terrainChunkDict.emplace(definition.Id, std::move(chunk));
  }
}

// Taking json and progress by value keeps them in the coroutine's frame across the waits. An
// exception leaves what was built so far in place, with m_loaded false, until the next ClearScene.
Platform::Routine TerrainIo::LoadMatAndInitFromJson(std::string json, bool loadMat, Progress progress,
                                                    std::uint64_t generation) {
  const auto log = [this](const std::string& line) {
    VivideUtil::LogTiming(line);
    if (OnTimingLine) OnTimingLine(line);
  };
  const auto report = [&progress](float value) {
    if (progress) progress(value);
  };

  // 1. The text.
  m_lastLoadedJsonFile = json;
  log("Before parse terrain json");
  m_terrainData = TD::TerrainDataContainer();
  if (const TD::TerrainTextResult parsed = TD::ParseTerrainText(json, m_terrainData); !parsed.ok()) {
    // The parser fills the container directly, so a failed parse is wiped to keep half-read data
    // out of TerrainData().
    m_terrainData = TD::TerrainDataContainer();
    throw std::runtime_error("The terrain text does not parse: " + parsed.ToString());
  }
  log("After parse terrain json");
  report(0.01f);

  // 2. - 5. The tile sets.
  m_useSimpleTileSet = VivideUtil::IsLowMemoryMachine();
  m_tileMap->tileSets.clear();
  m_tileMap->tileSetDicts.clear();
  // A text without a tile map counts as false here; it is refused only in step 8, after the tile
  // sets and materials have been loaded.
  m_tileMap->map.DisableBorder = m_terrainData.TileMapData && m_terrainData.TileMapData->DisableBorder;
  m_useChunk = m_terrainData.TerrainChunkData && m_terrainData.TerrainChunkData->UseTerrainChunk;
  co_await LoadTileSets(generation);
  if (Superseded(generation)) co_return;
  log("Finished loading tile set.");
  report(0.05f);

  // 6. - 7. Materials and textures.
  if (loadMat) {
    // When this is skipped, m_tileMaterial stays null from ClearScene and the keyword step below
    // has nothing to do.
    co_await LoadMaterials(generation);
    if (Superseded(generation)) co_return;
  }
  log("Finished loading mat");
  report(0.6f);

  // 8. Tiles and roads.
  if (!m_terrainData.TileMapData) throw std::runtime_error("The terrain text has no TileMapData");
  std::string error;
  if (!m_tileMap->UnWrapAndApplyData(&*m_terrainData.TileMapData, error))
    throw std::runtime_error("The terrain's tile map cannot be built: " + error);
  log("Finish import tiles");
  m_stages->ApplyRoads(m_terrainData.RoadData ? &*m_terrainData.RoadData : nullptr);
  log("Applied road data");

  // 9. Props.
  if (IsPlaying) {
    co_await m_stages->ImportProps(m_terrainData.PropsData ? &*m_terrainData.PropsData : nullptr, !m_useChunk);
    if (Superseded(generation)) co_return;
    log(" Imported props");
  }

  // 10. Water.
  m_stages->ApplyWater(m_terrainData.WaterData ? &*m_terrainData.WaterData : nullptr);
  log("Imported water");
  report(0.9f);

  // 11. Editing imports.
  if (!IsPlaying) {
    m_stages->ImportEditing(m_terrainData.WaypointsData ? &*m_terrainData.WaypointsData : nullptr,
                            m_terrainData.UnitsData ? &*m_terrainData.UnitsData : nullptr, json);
    log("Imported units");
  }

  // 12. The terrain material's keywords.
  if (m_tileMaterial != nullptr) {
    // The loaded material is shared and const, so the keywords go on a copy that takes its place
    // here; other holders keep theirs unchanged.
    auto material = std::make_shared<Material>(*m_tileMaterial);
    for (std::string_view keyword : TileSystem::VariantKeywords) material->EnableKeyword(keyword);
    m_tileMaterial = std::move(material);
  }

  // 13. - 14. Chunks and batching.
  if (IsPlaying) {
    RebuildChunks();
    m_materials = m_tileMap->PostLoading();
    m_tileMap->combinedHasCollider = false;
    for (TileSystem::TileObject& tile : m_tileMap->tileObjects) tile.hasCollider = false;
    if (m_useChunk)
      for (auto& [id, chunk] : m_terrainChunkDict) chunk.StaticBatched = true;
    m_terrainBatched = true;
    m_tileMap->DestroyTileMeshData();
    log("Batching something");
    report(0.95f);
  }

  // 15. The static shadow camera, refreshed one frame after it is set up.
  if (UseStaticShadow) {
    m_stages->SetUpShadowCamera(static_cast<float>(m_tileMap->map.mapWidth), static_cast<float>(m_tileMap->map.mapHeight));
    co_await Platform::NextFrame{};
    // A load prepared during that frame ends this one just short of completion, so the shadow is
    // not refreshed on behalf of a scene already dropped.
    if (Superseded(generation)) co_return;
    m_stages->RefreshShadow();
  }

  // 16. The post effect.
  if (UseImageEffect) m_stages->SetUpPostEffects(m_postEffectMaterial);

  // 17.
  log("Finished terrain loading.");
  // Set after the final timing line but before the final progress report: an OnTimingLine listener
  // still sees Loaded() false at that line, while a progress callback given 1 sees the load
  // finished and counted.
  m_loaded = true;
  ++m_completedLoads;
  report(1.0f);
}

}  // namespace VORN::Engine::Terrain
