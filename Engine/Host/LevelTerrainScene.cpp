/*
 * Builds the roads, water and props around a level's tile mesh, uploads them and queues their
 * draws, together with the static shadow and the post effects. The stages fill lists of renderer
 * meshes from the terrain text, and Draw walks those lists each frame. Roads and ground that
 * belong to chunks go through an extra step that hangs them under the game's chunk objects. That
 * step relies on load counters and a generation number to tell current pieces from outdated ones.
 * ResetScene empties everything tied to one load, while post effects and prop templates stay.
 */
#include "Engine/Host/LevelTerrainScene.h"

#include <utility>

#include "Animation/Gltf/GltfModel.h"
#include "Animation/PostEffects/StaticShadowRefresh.h"
#include "Engine/Host/GpuModelAssets.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/prefs/Preferences.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

namespace Host = Platform::Host;

// ---- Drawn prop templates

DrawnPropTemplates::DrawnPropTemplates(const Platform::AssetCatalog& catalog, Host::Renderer& renderer)
    : m_catalog(catalog), m_renderer(renderer) {}

DrawnPropTemplates::~DrawnPropTemplates() {
  for (const auto& [drawable, mesh] : m_meshes) m_renderer.DestroyMesh(mesh);
}

// A failed read is cached as null too, so a missing model is looked up once and not on each
// request. A model that reads but gets no mesh still yields a template, with no drawable: it can
// be placed but is not drawn.
TileSystem::PropTemplate DrawnPropTemplates::LoadTemplate(const std::string& address) {
  if (const auto found = m_loaded.find(address); found != m_loaded.end()) return found->second;
  ZQ_AnimationSystem::Gltf::GltfModel model;
  std::shared_ptr<TileSystem::PropTemplateAsset> asset = ReadPropTemplate(m_catalog, address, model);
  if (asset) {
    const Host::MeshId mesh = m_renderer.CreateMesh(HostMeshOf(model.Mesh));
    if (mesh != 0) {
      auto drawable = std::make_shared<const Drawable>(Drawable{mesh});
      // The drawable's address is the key. The cached template keeps the drawable alive as long as
      // this map, so no other object can take that address and be mistaken for it.
      m_meshes[drawable.get()] = mesh;
      asset->Drawable = std::move(drawable);
    } else {
      Platform::Log::Warning("The prop model " + address + " cannot be drawn");
    }
  }
  TileSystem::PropTemplate made = std::move(asset);
  m_loaded[address] = made;
  return made;
}

// The pointer is only compared, never dereferenced, so a drawable of another kind, such as a chunk
// piece, can be passed in and gives 0.
Host::MeshId DrawnPropTemplates::MeshOf(const void* drawable) const {
  const auto found = m_meshes.find(drawable);
  return found != m_meshes.end() ? found->second : 0;
}

namespace {

// A coroutine of its own rather than a capturing lambda's body: its state lives in its frame. The
// loader that made it holds the templates while it runs.
Platform::Routine LoadDrawnTemplates(DrawnPropTemplates* templates, std::vector<std::string> addresses,
                                     std::function<void(std::size_t, TileSystem::PropTemplate)> report) {
  // Nothing is awaited here, so once the routine starts it reports all addresses in order without
  // a pause between them.
  for (std::size_t index = 0; index < addresses.size(); ++index) report(index, templates->LoadTemplate(addresses[index]));
  co_return;
}

}  // namespace

TileSystem::PropTemplateLoader DrawnPropTemplates::Loader(std::shared_ptr<DrawnPropTemplates> templates) {
  return [templates](std::vector<std::string> addresses, std::function<void(std::size_t, TileSystem::PropTemplate)> report) {
    return LoadDrawnTemplates(templates.get(), std::move(addresses), std::move(report));
  };
}

// ---- The scene

LevelTerrainScene::LevelTerrainScene(Host::Renderer& renderer, std::shared_ptr<DrawnPropTemplates> templates)
    : m_renderer(renderer), m_templates(std::move(templates)), m_propMaterial(PropShader) {
  m_propMaterial.SetName("Props");
  m_propMaterial.SetRenderQueue(PropRenderQueue);
  m_propMaterial.EnableKeyword(ReceiveShadowsKeyword);
  m_properties.SetVector("tintColor", {1.0f, 1.0f, 1.0f, 1.0f});
  m_properties.SetVector("teamColor", {1.0f, 1.0f, 1.0f, 1.0f});
  m_roads.Init();
  // Both lambdas look up their state at call time. The shadow camera is destroyed by ResetScene
  // and made again by a later stage, so a pointer captured here would go stale.
  m_refreshShadow = ZQ_AnimationSystem::MakeStaticShadowRefresh([this] { return m_shadow.get(); },
                                                                [this] { return m_io == nullptr || m_io->UseStaticShadow; });
}

LevelTerrainScene::~LevelTerrainScene() {
  m_postEffects.reset();
  m_shadow.reset();
  ReleaseRoads();
  ReleaseWater();
  // The placement goes before the scene it works in.
  m_props.reset();
  m_propScene.reset();
}

// Chunk pieces name roads by their index in this list, so whoever empties or refills it must also
// have the pieces worked out again. SyncChunkPieces does that when the loader's completed load
// count changes.
void LevelTerrainScene::ReleaseRoads() {
  for (const Drawn& drawn : m_roadMeshes) m_renderer.DestroyMesh(drawn.Mesh);
  m_roadMeshes.clear();
}

void LevelTerrainScene::ReleaseWater() {
  for (const Drawn& drawn : m_waterMeshes) m_renderer.DestroyMesh(drawn.Mesh);
  m_waterMeshes.clear();
}

// Returns the scene to its state before a load. Post effects, prop templates and the game's props
// are kept, since they do not belong to a single terrain.
void LevelTerrainScene::ResetScene() {
  // The pieces of the last load's chunks draw nothing from now on.
  ++m_piecesGeneration;
  // Makes SyncChunkPieces start over even if the load count it remembers happens to match.
  m_piecesMade = false;
  m_chunkPieces.clear();
  m_roadInChunk.clear();
  m_piecesScene = nullptr;
  m_pieceDrawables.clear();
  ReleaseRoads();
  ReleaseWater();
  m_roads.Init();
  m_roadGround.reset();
  m_roads.Ground = {};
  m_water.ResetManager();
  // The water manager borrows the tile map and its ground, so both links are cut before the loader
  // replaces that map.
  m_water.m_tilemap = nullptr;
  m_water.ground = {};
  m_props.reset();
  m_propScene.reset();
  m_materials = {};
  m_shadow.reset();
}

// Has to run before ApplyRoads and ApplyWater, which read these materials as they build.
// ResetScene clears them, so they must be set again for each load.
void LevelTerrainScene::SetMaterials(const Terrain::SceneMaterials& materials) { m_materials = materials; }

// Returns a copy, so callers can enable keywords without touching the loaded asset. A loaded
// material keeps its own render queue; the given queue applies only to the fallback.
Host::Material LevelTerrainScene::MaterialFor(const std::shared_ptr<const Host::Material>& loaded, int queue,
                                              bool blended) const {
  Host::Material material = loaded ? *loaded : Host::Material(PropShader);
  if (!loaded) material.SetRenderQueue(queue);
  // Both blend factors must be present for the material's own blending to be kept. With one
  // missing, both are overwritten and depth writing is switched off.
  if (blended && !(material.Find("_Src") && material.Find("_Dst"))) {
    material.SetFloat("_Src", 5.0f);   // source alpha
    material.SetFloat("_Dst", 10.0f);  // one minus source alpha
    material.SetFloat("_ZWrite", 0.0f);
  }
  return material;
}

Host::MeshData LevelTerrainScene::DrawnRoadMesh(const RoadSystem::RoadMeshObject& object) {
  Host::MeshData mesh = object.mesh ? *object.mesh : Host::MeshData();
  // The object's offset is baked into the vertices, so a road needs no matrix of its own. A vertex
  // at height 1.0 in an object lifted by 0.1 is stored at 1.1.
  for (Platform::Vector3& p : mesh.Positions) p = p + object.localPosition;
  const Host::Color color = object.kind == RoadSystem::RoadMeshKind::Body ? RoadBodyColor : RoadBorderColor;
  mesh.Colors.assign(mesh.Positions.size(), color);
  return mesh;
}

// Multiplies each vertex's shade by the water colour. A shade of (0.5, 0.5, 0.5, 0.8) with
// WaterColor (0.22, 0.45, 0.70, 1.0) gives (0.11, 0.225, 0.35, 0.8), so the depth's alpha
// survives.
Host::MeshData LevelTerrainScene::DrawnWaterMesh(const Host::MeshData& water, Host::Color color) {
  Host::MeshData mesh = water;
  // Shades count only if there is exactly one per vertex. Otherwise they are all treated as white
  // and the water takes the plain colour.
  const bool shaded = mesh.Colors.size() == mesh.Positions.size();
  mesh.Colors.resize(mesh.Positions.size(), Host::Color{1.0f, 1.0f, 1.0f, 1.0f});
  for (std::size_t i = 0; i < mesh.Colors.size(); ++i) {
    const Host::Color shade = shaded ? mesh.Colors[i] : Host::Color{1.0f, 1.0f, 1.0f, 1.0f};
    mesh.Colors[i] = {shade.r * color.r, shade.g * color.g, shade.b * color.b, shade.a * color.a};
  }
  // Water faces up: its light is the sun's from straight above.
  mesh.Normals.assign(mesh.Positions.size(), Platform::Vector3{0.0f, 1.0f, 0.0f});
  return mesh;
}

// Rebuilds the roads from scratch: ground first, then materials and the debug switch, then the
// builder, which reads all of them. Only after that are its meshes uploaded.
void LevelTerrainScene::ApplyRoads(const ZQ::TerrainData::RoadDataContainer* roads) {
  ReleaseRoads();
  const TileSystem::TileMapMeshes* tiles = TileMap();
  // The ground stays alive while the builder drapes onto it: the ray cast borrows it.
  if (tiles != nullptr && tiles->hasCombined) {
    m_roadGround = std::make_unique<RoadSystem::MeshGround>(tiles->CombinedMeshInWorld());
    m_roads.Ground = m_roadGround->AsRaycast();
  } else {
    m_roadGround.reset();
    m_roads.Ground = {};
  }
  // The builder takes materials it may change, while the loaded ones are const and shared, so it
  // gets copies. A missing material stays null.
  const auto shared = [](const std::shared_ptr<const Host::Material>& material) {
    return material ? std::make_shared<Host::Material>(*material) : nullptr;
  };
  m_roads.BodyMaterial = shared(m_materials.RoadBody);
  m_roads.BorderMaterial = shared(m_materials.RoadBorder);
  m_roads.SecondBorderMaterial = shared(m_materials.RoadSecondBorder);
  m_roads.DisableRoad = VivideUtil::DebugToggles::DisableRoad();
  // Null data is passed on as well, and the return comes after it, so the builder also learns that
  // the level has no roads.
  m_roads.UnwrapAndApplyData(roads);
  if (roads == nullptr) return;
  for (std::size_t container = 0; container < m_roads.m_meshContainerList.size(); ++container) {
    const RoadSystem::RoadMeshObject& object = m_roads.m_meshContainerList[container];
    if (!object.rendererEnabled || !object.mesh || object.mesh->Indices.empty()) continue;
    const std::shared_ptr<const Host::Material>& loaded =
        object.kind == RoadSystem::RoadMeshKind::Body          ? m_materials.RoadBody
        : object.kind == RoadSystem::RoadMeshKind::FirstBorder ? m_materials.RoadBorder
                                                               : m_materials.RoadSecondBorder;
    const Host::MeshId mesh = m_renderer.CreateMesh(DrawnRoadMesh(object));
    if (mesh == 0) {
      Platform::Log::Warning("Terrain: the road mesh " + object.name + " cannot be drawn");
      continue;
    }
    Host::Material material = MaterialFor(loaded, RoadRenderQueue, false);
    material.EnableKeyword(ReceiveShadowsKeyword);
    // Skipped objects leave gaps, so the two lists do not share indices. If the builder has
    // objects 0, 1 and 2 and object 1 is empty, the drawn roads 0 and 1 carry containers 0 and 2.
    m_roadMeshes.push_back({mesh, std::move(material), container});
  }
}

Platform::Routine LevelTerrainScene::ImportProps(const ZQ::TerrainData::PropsDataContainer* props, bool staticCombine) {
  // A game places its props itself (headless too); they are drawn from there.
  if (m_gameProps != nullptr || props == nullptr || !m_templates) co_return;
  m_propScene = std::make_unique<Platform::SceneGraph>();
  const Platform::SceneObjectId loader = m_propScene->Create("TerrainIo");
  const Platform::SceneObjectId controller = m_propScene->Create("PropPlacementController", loader);
  // The placement control works inside the scene graph made above and keeps a reference to it, so
  // the graph has to exist first and be released last.
  m_props = std::make_unique<TileSystem::PropPlacementControl>(*m_propScene, controller, DrawnPropTemplates::Loader(m_templates));
  m_props->DisableProp = VivideUtil::DebugToggles::DisableProp();
  co_await m_props->ImportIntoEditor(props, staticCombine, true);
}

// Old water is released and the manager reset before the null check, so a level without water, or
// without tiles to flood, ends up with none.
void LevelTerrainScene::ApplyWater(const ZQ::TerrainData::WaterDataContainer* water) {
  ReleaseWater();
  const TileSystem::TileMapMeshes* tiles = TileMap();
  m_water.ResetManager();
  if (water == nullptr || tiles == nullptr) return;
  const std::uint32_t mask = WaterMesh::LayerMask(TerrainLayer);
  m_water.m_tilemap = &tiles->map;
  // The mask limits the depth rays to the terrain layer, so that nothing else in the level counts
  // as the bottom of a basin.
  m_water.ground = WaterMesh::GroundOfTerrain(*tiles, mask).AsRayCast();
  m_water.groundLayerMask = mask;
  m_water.UnwrapAndApplyData(water);
  // The water takes the static shadow as the ground under it does: in the shadow of the plateau
  // or a prop its surface keeps the ambient light only.
  Host::Material material = MaterialFor(m_materials.Water, WaterRenderQueue, true);
  material.EnableKeyword(ReceiveShadowsKeyword);
  for (const auto& body : m_water.waterList) {
    // A body whose basin produced no triangles is left out, as there is nothing to upload.
    if (!body || !body->meshFilter || body->meshFilter->Indices.empty()) continue;
    const Host::MeshId mesh = m_renderer.CreateMesh(DrawnWaterMesh(*body->meshFilter, WaterColor));
    if (mesh == 0) {
      Platform::Log::Warning("Terrain: a water mesh cannot be drawn");
      continue;
    }
    m_waterMeshes.push_back({mesh, material});
  }
}

// Once game props are set, their placement is the answer even when it is null; there is no
// fallback to the scene's own props.
const TileSystem::PropPlacementControl* LevelTerrainScene::Props() const noexcept {
  if (m_gameProps != nullptr) return m_gameProps->Placement();
  return m_props.get();
}

// Here start is the chunk's lowest corner, and the y of both vectors runs along world z. Edges are
// inclusive: with start 0 and size 10, a prop at x = 10 is listed here and also in a neighbour
// that starts at 10.
std::vector<std::string> LevelTerrainScene::PropsInChunk(Platform::Vector2 start, Platform::Vector2 size) {
  std::vector<std::string> names;
  const TileSystem::PropPlacementControl* props = Props();
  const Platform::SceneGraph* scene = m_gameProps != nullptr ? &m_gameProps->Scene() : m_propScene.get();
  if (props == nullptr || scene == nullptr) return names;
  for (const Platform::SceneObjectId id : props->PropInstances()) {
    const Platform::SceneObject* object = scene->Get(id);
    if (object == nullptr) continue;
    const Platform::Vector3 p = scene->WorldPosition(id);
    if (p.x >= start.x && p.x <= start.x + size.x && p.z >= start.y && p.z <= start.y + size.y) names.push_back(object->Name);
  }
  return names;
}

// Takes the chunk's centre, unlike PropsInChunk, which takes a corner. The names come from the
// builder's list, so they can include road objects that were never uploaded.
std::vector<std::string> LevelTerrainScene::RoadsInChunk(Platform::Vector3 centre, Platform::Vector2 size) {
  std::vector<std::string> names;
  for (const std::size_t i : m_roads.GetRoadsFromChunkData(centre, size)) names.push_back(m_roads.m_meshContainerList[i].name);
  return names;
}

// The draw and the shadow pass share this walk, so a prop hidden by the game disappears from both.
// Props whose drawable did not come from these templates have no mesh here and are skipped.
template <class F>
void LevelTerrainScene::ForEachDrawnProp(F&& draw) const {
  const TileSystem::PropPlacementControl* props = Props();
  const Platform::SceneGraph* scene = m_gameProps != nullptr ? &m_gameProps->Scene() : m_propScene.get();
  if (props == nullptr || scene == nullptr || !m_templates) return;
  for (const Platform::SceneObjectId id : props->PropInstances()) {
    const Platform::SceneObject* object = scene->Get(id);
    if (object == nullptr || !object->Drawable || !scene->ActiveInHierarchy(id)) continue;
    const Host::MeshId mesh = m_templates->MeshOf(object->Drawable.get());
    if (mesh != 0) draw(mesh, scene->LocalToWorld(id));
  }
}

// ---- Chunk pieces

void LevelTerrainScene::SyncChunkPieces() {
  if (m_io == nullptr || !m_io->Loaded() || m_drawing == nullptr) return;
  // The assignment is worked out once per completed load. The flag and count are stored before the
  // early return below, so a terrain without chunks is not examined again each frame.
  if (!m_piecesMade || m_piecesOfLoad != m_io->CompletedLoads()) {
    ++m_piecesGeneration;
    m_piecesMade = true;
    m_piecesOfLoad = m_io->CompletedLoads();
    m_chunkPieces.clear();
    // Starts with no road in a chunk. If the function returns early, Draw therefore still draws
    // every road on its own.
    m_roadInChunk.assign(m_roadMeshes.size(), false);
    m_piecesScene = nullptr;
    m_pieceDrawables.clear();
    const auto& chunkData = m_io->TerrainData().TerrainChunkData;
    if (!m_io->UseChunk() || !chunkData) return;
    std::map<std::size_t, std::size_t> drawnOf;  // road mesh object -> m_roadMeshes index
    for (std::size_t i = 0; i < m_roadMeshes.size(); ++i) drawnOf[m_roadMeshes[i].Container] = i;
    // Holds the index of the owning chunk for each drawn road, with -1 for none. A single slot per
    // road keeps a piece that overlaps two chunks from being drawn twice.
    std::vector<std::int64_t> roadOwner(m_roadMeshes.size(), -1);
    for (const ZQ::TerrainData::TerrainChunkDefinition& definition : chunkData->TerrainChunkDefinitions) {
      if (!m_io->TerrainChunks().contains(definition.Id)) continue;
      ChunkPieces pieces;
      pieces.Id = definition.Id;
      const auto ground = m_drawing->ChunkMeshes().find(definition.Id);
      if (ground != m_drawing->ChunkMeshes().end()) pieces.Ground = ground->second;
      // The definition's centre is two-dimensional: its Y becomes world z.
      const Platform::Vector3 centre{definition.Center.X, 0.0f, definition.Center.Y};
      for (const std::size_t container : m_roads.GetRoadsFromChunkData(centre, {definition.Size.X, definition.Size.Y})) {
        const auto drawn = drawnOf.find(container);
        // The current size is the index these pieces will get when pushed below. A road
        // overlapping chunks 0 and 1 is first given 0, then overwritten with 1.
        if (drawn != drawnOf.end()) roadOwner[drawn->second] = static_cast<std::int64_t>(m_chunkPieces.size());
      }
      m_chunkPieces.push_back(std::move(pieces));
    }
    // Roads are handed out only after all definitions have been seen, because an owner can change
    // until then.
    for (std::size_t i = 0; i < roadOwner.size(); ++i) {
      if (roadOwner[i] < 0) continue;
      m_chunkPieces[static_cast<std::size_t>(roadOwner[i])].Roads.push_back(i);
      m_roadInChunk[i] = true;
    }
  }
  // Tried each frame until the game's chunk objects exist, and again whenever the game has loaded
  // its props anew.
  if (!m_chunkPieces.empty() && !PiecesPlaced()) PlaceChunkPieces();
}

// The scene pointer alone would not reveal a reload into the same scene object, so the load count
// is compared too.
bool LevelTerrainScene::PiecesPlaced() const noexcept {
  return m_gameProps != nullptr && m_piecesScene == &m_gameProps->Scene() && m_piecesPropsLoad == m_gameProps->Loads();
}

void LevelTerrainScene::PlaceChunkPieces() {
  if (m_gameProps == nullptr || !m_gameProps->UseChunk() || m_gameProps->Chunks().empty()) return;
  Platform::SceneGraph& scene = m_gameProps->Scene();
  // Forgetting the old drawables makes objects from an earlier placement draw nothing, since the
  // walk looks each one up in this map.
  m_pieceDrawables.clear();
  m_piecesRoot = {};
  const auto place = [&](Platform::SceneObjectId chunk, const std::string& name, ChunkPiece piece) {
    auto drawable = std::make_shared<const ChunkPiece>(piece);
    // At the world's origin, as the meshes were built: the chunk's displacement moves it.
    const Platform::SceneObjectId object = scene.Create(name);
    Platform::SceneObject* made = scene.Get(object);
    made->Layer = TileSystem::TileMapMeshes::CombinedLayer;
    made->IsStatic = true;
    made->Drawable = drawable;
    scene.SetParent(object, chunk, true);
    // The key is read before the pointer is emptied: std::move is only a cast, and the actual move
    // happens in the assignment. The map shares ownership, so the address stays unique while it is
    // listed.
    m_pieceDrawables[drawable.get()] = std::move(drawable);
  };
  for (const ChunkPieces& pieces : m_chunkPieces) {
    const auto chunk = m_gameProps->Chunks().find(pieces.Id);
    // A chunk the game does not have, or has destroyed, is passed over, and its pieces are not
    // placed.
    if (chunk == m_gameProps->Chunks().end() || !scene.IsAlive(chunk->second)) continue;
    if (m_piecesRoot.IsNone()) m_piecesRoot = scene.Parent(chunk->second);
    if (pieces.Ground != 0) place(chunk->second, "Ground", {m_piecesGeneration, pieces.Ground, 0});
    for (const std::size_t road : pieces.Roads)
      place(chunk->second, m_roads.m_meshContainerList[m_roadMeshes[road].Container].name, {m_piecesGeneration, 0, road});
  }
  // Recorded last, so the early return above leaves PiecesPlaced false and placement is tried
  // again next frame.
  m_piecesScene = &scene;
  m_piecesPropsLoad = m_gameProps->Loads();
}

// Yields the pieces either from the lists, with identity matrices, or from the game's scene, where
// each object's matrix carries the chunk's movement. The two ways never mix, so no piece is drawn
// from both.
template <class F>
void LevelTerrainScene::ForEachChunkPiece(F&& draw) const {
  if (!PiecesPlaced()) {
    // Not (yet) in the game's chunks: where the text put them.
    for (const ChunkPieces& pieces : m_chunkPieces) {
      if (pieces.Ground != 0) draw(ChunkPiece{m_piecesGeneration, pieces.Ground, 0}, Host::Matrix4{});
      for (const std::size_t road : pieces.Roads) draw(ChunkPiece{m_piecesGeneration, 0, road}, Host::Matrix4{});
    }
    return;
  }
  // The chunks and their clones are the children of one object; the prop controller's subtree
  // beside them holds no piece.
  const Platform::SceneGraph& scene = m_gameProps->Scene();
  if (!scene.IsAlive(m_piecesRoot)) return;
  std::vector<Platform::SceneObjectId> pending;
  for (const Platform::SceneObjectId child : scene.Children(m_piecesRoot)) {
    const Platform::SceneObject* object = scene.Get(child);
    if (object != nullptr && object->Name != "PropPlacementController") pending.push_back(child);
  }
  // A depth-first walk with its own stack. Clones share the drawable pointer of their original, so
  // one map entry serves all copies, each with its own matrix.
  while (!pending.empty()) {
    const Platform::SceneObjectId id = pending.back();
    pending.pop_back();
    const Platform::SceneObject* object = scene.Get(id);
    // An inactive object is dropped with its whole subtree, because its children are never pushed.
    if (object == nullptr || !object->ActiveSelf) continue;
    if (object->Drawable) {
      const auto piece = m_pieceDrawables.find(object->Drawable.get());
      // ActiveSelf has been checked on the way down from the root's children; this test also
      // covers the root and whatever stands above it.
      if (piece != m_pieceDrawables.end() && piece->second->Generation == m_piecesGeneration && scene.ActiveInHierarchy(id))
        draw(*piece->second, scene.LocalToWorld(id));
    }
    for (const Platform::SceneObjectId child : scene.Children(id)) pending.push_back(child);
  }
}

// Ground decides the kind of piece, because 0 is a valid road index but never a valid mesh. The
// range check guards against an index left from a longer road list.
void LevelTerrainScene::DrawPiece(const ChunkPiece& piece, const Host::Matrix4& matrix) const {
  if (piece.Ground != 0) {
    if (m_drawing != nullptr) m_drawing->DrawPiece(piece.Ground, matrix);
  } else if (piece.Road < m_roadMeshes.size()) {
    const Drawn& drawn = m_roadMeshes[piece.Road];
    m_renderer.DrawMesh(drawn.Mesh, drawn.Material, Host::DrawPass::Main, matrix, m_properties);
  }
}

// Tiles, chunk grounds and visible props cast shadows; roads and water do not. Chunk grounds use
// their current matrix, so a moved chunk casts from where it stands at the next refresh.
void LevelTerrainScene::CollectShadowCasters(std::vector<Host::DepthDraw>& casters) const {
  // The tile mesh is uploaded in world space.
  if (m_drawing != nullptr && m_drawing->MeshId() != 0) casters.push_back({m_drawing->MeshId(), Host::Matrix4{}});
  ForEachChunkPiece([&casters](const ChunkPiece& piece, const Host::Matrix4& matrix) {
    if (piece.Ground != 0) casters.push_back({piece.Ground, matrix});
  });
  ForEachDrawnProp([&casters](Host::MeshId mesh, const Host::Matrix4& matrix) { casters.push_back({mesh, matrix}); });
}

void LevelTerrainScene::SetUpShadowCamera(float mapWidth, float mapHeight) {
  // The camera is made once per load and reused on later calls, which change only the map size.
  // Its lambdas capture this scene, which owns the camera and cannot be copied.
  if (!m_shadow) {
    ZQ_AnimationSystem::ShadowScene scene;
    scene.FirstDirectionalLight = [] { return std::optional<Platform::Vector3>(SunEuler); };
    scene.CollectCasters = [this](std::vector<Host::DepthDraw>& casters) { CollectShadowCasters(casters); };
    m_shadow = std::make_unique<ZQ_AnimationSystem::ShadowCamera>(m_renderer, std::move(scene));
  }
  m_shadow->MapSize = {mapWidth, mapHeight};
}

void LevelTerrainScene::RefreshShadow() { m_refreshShadow(); }

void LevelTerrainScene::SetUpPostEffects(const std::shared_ptr<const Host::Material>& material) {
  if (!m_postEffects) m_postEffects = std::make_unique<ZQ_AnimationSystem::PostEffects>(m_renderer, Platform::Preferences::Shared());
  // A null material leaves the present one in place.
  if (material) m_postEffects->postEffectMat = *material;
}

void LevelTerrainScene::OnPreCameraRender(Host::ScreenSize screen, std::int32_t frameCount) {
  if (!m_postEffects) return;
  // Start needs the screen's size, which is first known here and not in the loading stage.
  if (!m_postEffectsStarted) {
    m_postEffectsStarted = true;
    m_postEffects->Start(screen);
  }
  m_postEffects->LateUpdate(screen);
  // A target of the screen's own size copied plainly would change no pixel: the camera then
  // draws straight to the screen and the frame is spared a full-screen pass and copy. A frame
  // with a pending capture (of the screen before the render, or of the scene after it), or a
  // smaller target or a post-effect material, takes the whole path. The post effects learn that
  // their target misses the frame, so that a capture of the scene waits for one drawn into it.
  m_postEffectsBypassed = !m_postEffects->postEffectMat && m_postEffects->OnPreRenderCalled.empty() &&
                          m_postEffects->OnPostRenderCalled.empty() && m_postEffects->RtWidth() == screen.Width &&
                          m_postEffects->RtHeight() == screen.Height;
  if (m_postEffectsBypassed) {
    m_postEffects->DrewToScreen();
    return;
  }
  m_postEffects->OnPreRender(frameCount);
}

void LevelTerrainScene::OnPostCameraRender() {
  // Uses the decision stored before the render instead of testing again, so that both halves of a
  // frame take the same path even if a capture is requested in between.
  if (m_postEffects && !m_postEffectsBypassed) m_postEffects->OnPostRender();
}

void LevelTerrainScene::Draw() {
  // The map of a refresh asked for last frame, then the routine that publishes it (a refresh
  // asked for during this frame has its first step here and draws next frame).
  if (m_shadow) {
    m_shadow->Render();
    m_shadow->Pump();
  }
  // Has to precede the road loop, which uses the chunk marks to leave out roads that
  // ForEachChunkPiece draws.
  SyncChunkPieces();
  {
    // The roads are part of the ground: a camera that sees the terrain sees them.
    const Host::ScopedDrawLayer onTerrain(m_renderer, Host::RenderLayers::Terrain);
    for (std::size_t i = 0; i < m_roadMeshes.size(); ++i) {
      // The marks can be fewer than the roads when the sync returned early; a road without a mark
      // is drawn here.
      if (i < m_roadInChunk.size() && m_roadInChunk[i]) continue;
      const Drawn& drawn = m_roadMeshes[i];
      m_renderer.DrawMesh(drawn.Mesh, drawn.Material, Host::DrawPass::Main, Host::Matrix4{}, m_properties);
    }
    ForEachChunkPiece([this](const ChunkPiece& piece, const Host::Matrix4& matrix) { DrawPiece(piece, matrix); });
  }
  {
    const Host::ScopedDrawLayer onWater(m_renderer, Host::RenderLayers::Water);
    for (const Drawn& drawn : m_waterMeshes)
      m_renderer.DrawMesh(drawn.Mesh, drawn.Material, Host::DrawPass::Main, Host::Matrix4{}, m_properties);
  }
  // This layer lasts to the end of the function, while the braces above end the terrain and water
  // layers before the next one begins.
  const Host::ScopedDrawLayer onProps(m_renderer, Host::RenderLayers::Props);
  ForEachDrawnProp([this](Host::MeshId mesh, const Host::Matrix4& matrix) {
    m_renderer.DrawMesh(mesh, m_propMaterial, Host::DrawPass::Main, matrix, m_properties);
  });
}

}  // namespace VORN::Engine::QVBridge
