#pragma once
// A level's water: the list of water bodies, each a level and a pick location, and one
// WaterGenerator per body rebuilt when the terrain text's water data is applied. The selection,
// adding, moving and deleting of bodies are the editing operations of the same class; the game
// only applies the data at load time.
//
// The manager owns its generators. It borrows the tile map, which must outlive it (or be
// replaced before it goes). The ground seam and its layer mask are handed to every new generator.
// Problems in the data go to `problems` with the place they sit (the engine log's warnings when
// no sink is set) and are skipped. Main thread only; presentation only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Terrain/TileMap/TerrainData.h"
#include "Terrain/TileMap/TileMap.h"
#include "Terrain/Water/WaterGenerator.h"
#include "platform/host/Material.h"

namespace VORN::WaterMesh {

class WaterManager {
 public:
  using ProblemSink = TileSystem::TileMapGenerator::ProblemSink;

  std::vector<std::unique_ptr<WaterGenerator>> waterList;
  std::vector<float> waterLevels;                    // parallel to pickLocation
  std::optional<Platform::Host::Material> WaterMaterial;  // for new generators; absent in the game
  std::vector<Vector2> pickLocation;                 // x column, y row
  WaterGenerator* currentWater = nullptr;            // cleared when its generator goes
  std::int32_t currentSelectedId = 0;
  const TileSystem::TileMapGenerator* m_tilemap = nullptr;
  GroundRayCast ground;
  std::uint32_t groundLayerMask = AllLayers;
  ProblemSink problems;

  WaterManager() = default;
  WaterManager(const WaterManager&) = delete;
  WaterManager& operator=(const WaterManager&) = delete;
  ~WaterManager();

  bool IsInit() const noexcept { return _isInit; }

  // A new generator initialised with WaterMaterial, the level, the tile map and the ground,
  // appended to waterList; with `addWaterLevel` the level and a pick location (0, 0) are
  // appended too. Returns the generator.
  WaterGenerator& AddWater(float waterLevel, bool addWaterLevel);
  // Destroys every generator and empties the three lists.
  void ResetManager();
  // Selects body `index` when it is below the count; otherwise nothing.
  void SelectCurrentWater(std::int32_t index);
  // Throw std::out_of_range for an index outside waterList.
  void ShowSelectedGizmo(std::int32_t index);
  void HideSelectedGizmo(std::int32_t index);
  // Destroys the selected body and removes its entries; selection back to 0. Nothing when none
  // is selected.
  void RemoveCurrentSelectWater();
  // Destroys body `index` and removes its entries; a selected body after it stays selected (its
  // index moves down with it). std::out_of_range, with nothing changed, for an index outside the
  // lists.
  void DeleteWater(std::int32_t index);
  // Rebuilds the selected body at its level from waterLevels and the new pick location.
  void GenerateCurrentWater(Vector2 clickPoint);

  // The water data as the terrain text holds it.
  ZQ::TerrainData::WaterDataContainer WrapData() const;
  // Replaces the bodies by those of `waterData` (absent: nothing happens). A level without a
  // pick location, or a pick location without a level, is reported and dropped; a body whose
  // level is not a finite number, whose pick location is off the map or whose grid is too large
  // is reported and left without a mesh (its entries stay, so writing the data back loses
  // nothing).
  void UnwrapAndApplyData(const ZQ::TerrainData::WaterDataContainer* waterData);
  // Destroys all generators and builds one per body again.
  void RegenerateAllWater();
  // Carries out a rebuild requested by OnSettingsChanged.
  void CheckAndPerformRegenerate();
  // The editor changed a setting: once initialised, a rebuild is requested.
  void OnSettingsChanged();
  bool IsRegenerateRequested() const noexcept { return isNeedRegenerate; }

 private:
  void DestroyGenerators();
  void Report(const std::string& where, const std::string& message) const;
  // Builds body `index` (its generator and its list entries must exist).
  void Generate(std::size_t index);

  bool _isInit = false;
  bool isNeedRegenerate = false;
};

}  // namespace VORN::WaterMesh
