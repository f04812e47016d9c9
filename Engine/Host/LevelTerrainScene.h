#pragma once
// The rest of a drawn level's static scene, built by the terrain loader's stages beside the tile
// mesh: the roads (built from the terrain text and draped onto the tile mesh through a CPU ray
// cast), the water bodies (basins flooded over the same ground, each vertex coloured by its
// depth and blended over the ground) and the props (their glTF meshes from the catalogue, drawn
// with "Props/MobileDiffuse"). The props, the roads and the water receive the static shadow.
//
// Props: a game places its props itself (LevelProps, headless too, so that path finding sees
// them); a drawn game hands this scene that placement with UseGameProps and its props are drawn
// from it, so a script's visibility switch shows and hides the drawn prop. Without one (the
// terrain viewer) the props are placed here, from the same templates.
//
// Shadows: the loader's shadow stages make the static shadow camera, sized to the map, and refresh
// it; it draws the tile mesh (handed over with UseTerrainDrawing) and the visible props along the
// scene's sun into the static shadow map the terrain shader reads. Draw pumps it once per
// rendered frame, so a refresh asked for during a frame draws the map once, in the next frame.
//
// Chunks: a terrain that uses movable chunks has each chunk's ground (the tiles the drawing cut
// out for it) and road pieces (those whose box overlaps its area; a piece in two chunks belongs
// to the later definition) drawn as the chunk's children: once the game has placed its props,
// each chunk object of the game's scene gets one child per piece, at the world's origin, so that
// moving a chunk moves its ground, roads and props alike and a clone of it copies them all.
// Until then (and in a scene without the game's props) the pieces stand where the text put them.
//
// Post effects: the loader's post-effect stage puts them on the level camera (once; they stay
// for the scene's life): the host's frame loop calls OnPreCameraRender and OnPostCameraRender
// around the main camera's render, which then draws into an off-screen target at the player's
// resolution level and is copied to the screen (through the level's post-effect material when
// it names one).
//
// Presentation only: nothing here reaches the simulation. Main thread only. The renderer and the
// catalogue must outlive the scene.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Animation/PostEffects/PostEffects.h"
#include "Animation/PostEffects/ShadowCamera.h"
#include "Engine/Host/LevelProps.h"
#include "Terrain/Loader/TerrainDrawing.h"
#include "Terrain/Loader/TerrainIo.h"
#include "Terrain/Loader/TerrainSeams.h"
#include "Terrain/Props/PropPlacementControl.h"
#include "Terrain/Props/PropTemplate.h"
#include "Terrain/Roads/RoadGenerator.h"
#include "Terrain/Roads/RoadGround.h"
#include "Terrain/Water/TerrainGround.h"
#include "Terrain/Water/WaterManager.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/Material.h"
#include "platform/host/Renderer.h"
#include "platform/scene/SceneGraph.h"

namespace VORN::Engine::QVBridge {

// Prop templates that can be drawn: each address read from the catalogue as a glTF model, its
// mesh positions the template's vertices (as CatalogPropTemplates gives them) and its mesh made
// once on the renderer as the template's drawable. A shared object: the loader and the scene that
// draws the templates' copies hold it.
class DrawnPropTemplates {
 public:
  DrawnPropTemplates(const Platform::AssetCatalog& catalog, Platform::Host::Renderer& renderer);
  ~DrawnPropTemplates();
  DrawnPropTemplates(const DrawnPropTemplates&) = delete;
  DrawnPropTemplates& operator=(const DrawnPropTemplates&) = delete;

  // The loader to hand to the prop placement (or the host's PropTemplates). It holds this object.
  static TileSystem::PropTemplateLoader Loader(std::shared_ptr<DrawnPropTemplates> templates);
  // The template of an address, loaded on its first use (null: the address holds no model).
  TileSystem::PropTemplate LoadTemplate(const std::string& address);
  // The mesh of a drawable these templates made; 0 for any other (or none).
  Platform::Host::MeshId MeshOf(const void* drawable) const;

 private:
  struct Drawable {
    Platform::Host::MeshId Mesh = 0;
  };

  const Platform::AssetCatalog& m_catalog;
  Platform::Host::Renderer& m_renderer;
  std::map<std::string, TileSystem::PropTemplate> m_loaded;  // by address; null: not loadable
  std::map<const void*, Platform::Host::MeshId> m_meshes;
};

class LevelTerrainScene final : public Terrain::TerrainSceneStages {
 public:
  // The layer the tile mesh stands on: the water's depth rays see only it.
  static constexpr std::int32_t TerrainLayer = Platform::Host::RenderLayers::Terrain;
  // Colours and queues used when the loader hands no material: the road's surface and borders
  // after the terrain (1900) and before the units, the water blended after the opaque scene.
  static constexpr Platform::Host::Color RoadBodyColor{0.62f, 0.52f, 0.36f, 1.0f};
  static constexpr Platform::Host::Color RoadBorderColor{0.45f, 0.37f, 0.25f, 1.0f};
  static constexpr Platform::Host::Color WaterColor{0.22f, 0.45f, 0.70f, 1.0f};
  static constexpr int RoadRenderQueue = 1950;
  static constexpr int WaterRenderQueue = 3000;
  static constexpr int PropRenderQueue = 2000;
  static constexpr const char* PropShader = "Props/MobileDiffuse";
  // The keyword with which the props, the roads and the water receive the static shadow map.
  static constexpr const char* ReceiveShadowsKeyword = "RECEIVE_SHADOWS";
  // The scene's one directional light, Euler angles in degrees (pitch, yaw, roll): the sun the
  // static shadow map is drawn along.
  static constexpr Platform::Vector3 SunEuler{50.0f, 30.0f, 0.0f};

  LevelTerrainScene(Platform::Host::Renderer& renderer, std::shared_ptr<DrawnPropTemplates> templates);
  ~LevelTerrainScene() override;
  LevelTerrainScene(const LevelTerrainScene&) = delete;
  LevelTerrainScene& operator=(const LevelTerrainScene&) = delete;

  // The loader whose tile map the roads and water are built over; must outlive the scene.
  void Attach(const Terrain::TerrainIo& io) noexcept { m_io = &io; }
  // Props placed by the game (drawn from it, not placed here); null: placed here. `props` must
  // outlive the scene.
  void UseGameProps(LevelProps* props) noexcept { m_gameProps = props; }
  // The terrain's drawing, whose mesh casts into the shadow map; must outlive the scene.
  void UseTerrainDrawing(const Terrain::TerrainDrawing* drawing) noexcept { m_drawing = drawing; }

  // ---- The loader's stages
  void ResetScene() override;
  void SetMaterials(const Terrain::SceneMaterials& materials) override;
  void ApplyRoads(const ZQ::TerrainData::RoadDataContainer* roads) override;
  Platform::Routine ImportProps(const ZQ::TerrainData::PropsDataContainer* props, bool staticCombine) override;
  void ApplyWater(const ZQ::TerrainData::WaterDataContainer* water) override;
  std::vector<std::string> PropsInChunk(Platform::Vector2 start, Platform::Vector2 size) override;
  std::vector<std::string> RoadsInChunk(Platform::Vector3 centre, Platform::Vector2 size) override;
  void SetUpShadowCamera(float mapWidth, float mapHeight) override;
  // Refreshes the shadow camera when the terrain uses a static shadow map and the camera exists.
  void RefreshShadow() override;

  void SetUpPostEffects(const std::shared_ptr<const Platform::Host::Material>& material) override;
  // The frame loop's callbacks around the main camera's render (nothing without post effects):
  // the off-screen target follows the screen's size, then the camera draws into it; after the
  // render it is copied to the screen.
  void OnPreCameraRender(Platform::Host::ScreenSize screen, std::int32_t frameCount);
  void OnPostCameraRender();
  // The level camera's post effects (null: not set up).
  ZQ_AnimationSystem::PostEffects* PostEffects() noexcept { return m_postEffects.get(); }

  // The static shadow camera of the last load (null: none set up).
  const ZQ_AnimationSystem::ShadowCamera* Shadow() const noexcept { return m_shadow.get(); }

  // Queues this frame's draws of the roads, the water and the props; first the shadow camera
  // draws the map of a refresh pending since the last frame, then it runs its routine.
  void Draw();

  const RoadSystem::RoadGenerator& Roads() const noexcept { return m_roads; }
  const WaterMesh::WaterManager& Water() const noexcept { return m_water; }
  // The props drawn: the game's placement, else this scene's own (null: none).
  const TileSystem::PropPlacementControl* Props() const noexcept;
  // The mesh objects uploaded for drawing (roads, then water bodies).
  std::size_t DrawnRoadMeshes() const noexcept { return m_roadMeshes.size(); }
  std::size_t DrawnWaterMeshes() const noexcept { return m_waterMeshes.size(); }

  // A road mesh as drawn: its vertices coloured by its kind, lifted by its object's offset.
  static Platform::Host::MeshData DrawnRoadMesh(const RoadSystem::RoadMeshObject& object);
  // A water mesh as drawn: each vertex's depth shade times the water colour, its alpha kept.
  static Platform::Host::MeshData DrawnWaterMesh(const Platform::Host::MeshData& water, Platform::Host::Color color);

 private:
  struct Drawn {
    Platform::Host::MeshId Mesh = 0;
    Platform::Host::Material Material;
    std::size_t Container = 0;  // the road builder's mesh object (roads only)
  };
  // A chunk's pieces: its ground mesh (0: no tiles) and its road pieces (m_roadMeshes indices).
  struct ChunkPieces {
    std::string Id;
    Platform::Host::MeshId Ground = 0;
    std::vector<std::size_t> Roads;
  };
  // What a piece object of a chunk draws: the drawable of its scene object, shared by copies.
  struct ChunkPiece {
    std::uint64_t Generation = 0;  // the pieces it was made with; older ones draw nothing
    Platform::Host::MeshId Ground = 0;  // the ground's mesh, or 0 for a road piece
    std::size_t Road = 0;               // the road piece's m_roadMeshes index
  };
  // Works out the chunks' pieces after a load, and places them in the game's chunk objects
  // once the game has placed its props.
  void SyncChunkPieces();
  void PlaceChunkPieces();
  bool PiecesPlaced() const noexcept;
  // Calls `draw` with each chunk piece to draw and its world matrix.
  template <class F>
  void ForEachChunkPiece(F&& draw) const;
  void DrawPiece(const ChunkPiece& piece, const Platform::Host::Matrix4& matrix) const;
  void ReleaseRoads();
  void ReleaseWater();
  Platform::Host::Material MaterialFor(const std::shared_ptr<const Platform::Host::Material>& loaded, int queue,
                                       bool blended) const;
  // Calls `draw` with the mesh and world matrix of each visible drawn prop.
  template <class F>
  void ForEachDrawnProp(F&& draw) const;
  void CollectShadowCasters(std::vector<Platform::Host::DepthDraw>& casters) const;
  const TileSystem::TileMapMeshes* TileMap() const noexcept { return m_io != nullptr ? m_io->TileMapGenerator() : nullptr; }

  Platform::Host::Renderer& m_renderer;
  std::shared_ptr<DrawnPropTemplates> m_templates;
  const Terrain::TerrainIo* m_io = nullptr;
  LevelProps* m_gameProps = nullptr;
  const Terrain::TerrainDrawing* m_drawing = nullptr;
  Terrain::SceneMaterials m_materials;

  std::unique_ptr<RoadSystem::MeshGround> m_roadGround;  // alive while the road builder drapes onto it
  RoadSystem::RoadGenerator m_roads;
  WaterMesh::WaterManager m_water;
  std::unique_ptr<Platform::SceneGraph> m_propScene;
  std::unique_ptr<TileSystem::PropPlacementControl> m_props;

  std::vector<Drawn> m_roadMeshes;
  std::vector<Drawn> m_waterMeshes;
  std::vector<ChunkPieces> m_chunkPieces;  // in definition order
  std::vector<bool> m_roadInChunk;         // by m_roadMeshes index
  std::uint64_t m_piecesGeneration = 0;
  std::uint64_t m_piecesOfLoad = 0;         // the loader's completed load the pieces were made for
  bool m_piecesMade = false;
  const Platform::SceneGraph* m_piecesScene = nullptr;  // the game's scene they were placed in
  std::uint64_t m_piecesPropsLoad = 0;
  Platform::SceneObjectId m_piecesRoot;  // the parent of the chunks (and their clones) there
  std::map<const void*, std::shared_ptr<const ChunkPiece>> m_pieceDrawables;
  Platform::Host::Material m_propMaterial;
  Platform::Host::PropertyBlock m_properties;
  std::unique_ptr<ZQ_AnimationSystem::ShadowCamera> m_shadow;
  std::unique_ptr<ZQ_AnimationSystem::PostEffects> m_postEffects;
  bool m_postEffectsStarted = false;
  bool m_postEffectsBypassed = false;  // this frame's camera draws straight to the screen
  std::function<void()> m_refreshShadow;
};

}  // namespace VORN::Engine::QVBridge
