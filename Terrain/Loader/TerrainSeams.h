#pragma once
// What the terrain loader calls but does not own: the asset store it loads tile sets, materials,
// textures and text assets from, and the builders of the other parts of the static scene (roads,
// props, water, the editing imports, the static shadow camera and the screen post effect). Each
// builder stage has a default that does nothing, so a scene without that part still loads; tests
// record the calls.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Terrain/TileMap/TerrainData.h"
#include "Terrain/TileSets/TileSet.h"
#include "platform/host/Image.h"
#include "platform/host/Material.h"
#include "platform/routines/Routine.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::Terrain {

// Asset loads by address. Each routine ends with `out` set to the asset, or left null when the
// address does not resolve (or the asset does not load); it never throws for a missing asset.
class TerrainAssetStore {
 public:
  virtual ~TerrainAssetStore() = default;
  virtual Platform::Routine LoadTileSet(std::string address, std::shared_ptr<const TileSystem::TileSet>& out) = 0;
  virtual Platform::Routine LoadText(std::string address, std::shared_ptr<const std::string>& out) = 0;
  virtual Platform::Routine LoadMaterial(std::string address, std::shared_ptr<const Platform::Host::Material>& out) = 0;
  virtual Platform::Routine LoadTexture(std::string address, std::shared_ptr<const Platform::Host::Image>& out) = 0;
  // Completes pending loads (a synchronous load calls it between its steps).
  virtual void Pump() {}
};

// The materials of the roads and the water, as the loader loaded them (null: none).
struct SceneMaterials {
  std::shared_ptr<const Platform::Host::Material> RoadBody, RoadBorder, RoadSecondBorder, Water;
};

// The builders of the rest of the static scene, one call per stage of a load.
class TerrainSceneStages {
 public:
  virtual ~TerrainSceneStages() = default;
  // Before a load: drop what the previous load built (road meshes, props and their layers' static
  // groups, water, waypoints, units, the shadow camera) and make the builders again.
  virtual void ResetScene() {}
  // Materials for the road and water builders (only when materials are loaded).
  virtual void SetMaterials(const SceneMaterials& /*materials*/) {}
  virtual void ApplyRoads(const ZQ::TerrainData::RoadDataContainer* /*roads*/) {}
  // Places the props; `staticCombine` batches the layers' static groups (no chunks in use).
  virtual Platform::Routine ImportProps(const ZQ::TerrainData::PropsDataContainer* /*props*/, bool /*staticCombine*/) {
    co_return;
  }
  virtual void ApplyWater(const ZQ::TerrainData::WaterDataContainer* /*water*/) {}
  // Scene editing only: the waypoints (from the roads) and the pre-placed units.
  virtual void ImportEditing(const ZQ::TerrainData::WayPointDataContainer* /*waypoints*/,
                             const ZQ::TerrainData::UnitsDataContainer* /*units*/, const std::string& /*text*/) {}
  // The names of the prop instances and road pieces inside a chunk's area, which move with it.
  virtual std::vector<std::string> PropsInChunk(Platform::Vector2 /*start*/, Platform::Vector2 /*size*/) { return {}; }
  virtual std::vector<std::string> RoadsInChunk(Platform::Vector3 /*centre*/, Platform::Vector2 /*size*/) { return {}; }
  // The static shadow camera: made (or found) and set to the map's size in control points, then
  // refreshed one frame later.
  virtual void SetUpShadowCamera(float /*mapWidth*/, float /*mapHeight*/) {}
  virtual void RefreshShadow() {}
  // The post effect on the main camera; `material` null keeps the component's own material.
  virtual void SetUpPostEffects(const std::shared_ptr<const Platform::Host::Material>& /*material*/) {}
};

}  // namespace VORN::Engine::Terrain
