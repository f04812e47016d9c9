#pragma once
// The level's props as every game places them (headless too): world creation places the props of
// the level's terrain text from their templates and hands path finding the prop controller, so a
// level script's navmesh cuts and visibility switches reach the same props, with the same
// transforms and template vertices, in `vorn simulate`, `vorn replay`, the digest and `vorn play`.
//
// Ownership: the level host owns one and keeps it alive longer than the game, whose path finding
// holds a pointer to Control(). Each Load places the props afresh (a new scene, new instances), so
// nothing a previous game switched carries over. The controller's table follows the prop
// placement's tag table: a tag leaves it as soon as its prop is unloaded, so path finding is never
// handed a destroyed prop.
//
// A level without a props section has no controller, and its load takes no frame: it behaves as
// before props existed.
//
// Chunks: a level whose terrain text uses chunks gets one scene object per chunk definition, at
// its centre (Center.X, 0, Center.Y) and named by its id, in the same scene as the props, so the
// chunk operations of every game move the same objects. Once the props are placed, those of the
// loaded layers that lie in a chunk's area become the chunk's children (keeping their world
// placement), so moving or copying a chunk moves or copies them, and showing or hiding their
// layer no longer reaches them; layers loaded later keep their props in their groups. What path
// finding reads of a tagged prop stays its placement from the text. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Animation/Gltf/GltfModel.h"
#include "Engine/Simulation/Movement/PropPlacement.h"
#include "Terrain/Props/PropPlacementControl.h"
#include "Terrain/Props/PropTemplate.h"
#include "platform/routines/Routine.h"
#include "platform/scene/SceneGraph.h"

namespace VORN::Platform {
class AssetCatalog;
}

namespace VORN::Engine::QVBridge {

class LevelProps {
 public:
  LevelProps();
  ~LevelProps();
  LevelProps(const LevelProps&) = delete;
  LevelProps& operator=(const LevelProps&) = delete;

  // Places the props of `terrainText` (the props section of the level's terrain text) with the
  // templates `templates` loads. A text that does not parse places nothing (the tile map's load
  // reports it).
  Platform::Routine Load(std::string terrainText, TileSystem::PropTemplateLoader templates);

  // The prop controller path finding reads; null for a level without props.
  Simulation::Movement::PropPlacementControl* Control() noexcept { return m_hasProps ? &m_control : nullptr; }
  // Shows and hides the tagged props as the simulation's visibility switches say (once per
  // rendered frame; reads the simulation, writes only the scene). True when a prop changed.
  bool SyncVisibility();

  Platform::SceneGraph& Scene() noexcept { return *m_scene; }
  // The prop placement of the last load; null before the first and for a level without props.
  TileSystem::PropPlacementControl* Placement() noexcept { return m_placement.get(); }
  // The scene object of a tagged prop (none when the tag is not registered).
  Platform::SceneObjectId TaggedObject(const std::string& tag) const;
  // Whether the last load's terrain uses chunks, and their objects by chunk id (empty when not).
  bool UseChunk() const noexcept { return m_useChunk; }
  const std::map<std::string, Platform::SceneObjectId>& Chunks() const noexcept { return m_chunks; }
  // How many loads have started: each places the props in a new scene.
  std::uint64_t Loads() const noexcept { return m_loads; }

 private:
  void OnTag(const std::string& tag, const TileSystem::PropTagEntry* entry);
  void HandPropsToChunks(const std::vector<ZQ::TerrainData::TerrainChunkDefinition>& definitions);
  void Clear();

  std::unique_ptr<Platform::SceneGraph> m_scene;
  std::unique_ptr<TileSystem::PropPlacementControl> m_placement;
  Simulation::Movement::PropPlacementControl m_control;
  std::map<std::string, Platform::SceneObjectId> m_taggedObjects;
  std::map<std::string, Platform::SceneObjectId> m_chunks;
  // One vertex list per template, shared by every tag stamped from it.
  std::map<const TileSystem::PropTemplateAsset*, std::shared_ptr<const Simulation::Movement::PropTemplate>> m_templates;
  bool m_hasProps = false;
  bool m_useChunk = false;
  std::uint64_t m_loads = 0;
};

// Templates from the asset catalogue: each address read at once as a glTF model, whose mesh
// positions are the template's vertices; nothing to draw. An address the catalogue does not hold,
// or a file that is no model, is a missing template.
TileSystem::PropTemplateLoader CatalogPropTemplates(const Platform::AssetCatalog& catalog);

// One template of CatalogPropTemplates: the catalogue's glTF model at `address` (read into
// `model`), named by its file name without the extension, its mesh positions the vertices. Null,
// with a warning naming the address, when it is missing or no model.
std::shared_ptr<TileSystem::PropTemplateAsset> ReadPropTemplate(const Platform::AssetCatalog& catalog, const std::string& address,
                                                                ZQ_AnimationSystem::Gltf::GltfModel& model);

}  // namespace VORN::Engine::QVBridge
