#include "Engine/Host/LevelProps.h"

#include <exception>
#include <span>
#include <utility>

#include "Animation/Gltf/GltfModel.h"
#include "Terrain/Text/TerrainText.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

namespace Mv = Simulation::Movement;
using Platform::SceneObjectId;

LevelProps::LevelProps() : m_scene(std::make_unique<Platform::SceneGraph>()) {}

LevelProps::~LevelProps() { Clear(); }

void LevelProps::Clear() {
  // The placement goes before the scene it works in; the tag table is emptied with it.
  m_placement.reset();
  m_scene = std::make_unique<Platform::SceneGraph>();
  m_control.m_propTagInstanceDic.clear();
  m_taggedObjects.clear();
  m_chunks.clear();
  m_templates.clear();
  m_hasProps = false;
  m_useChunk = false;
}

Platform::Routine LevelProps::Load(std::string terrainText, TileSystem::PropTemplateLoader templates) {
  Clear();
  ++m_loads;
  if (terrainText.empty()) co_return;
  ZQ::TerrainData::TerrainDataContainer root;
  if (!ZQ::TerrainData::ParseTerrainText(terrainText, root).ok()) co_return;
  const SceneObjectId loader = m_scene->Create("TerrainIo");
  m_useChunk = root.TerrainChunkData && root.TerrainChunkData->UseTerrainChunk;
  if (m_useChunk) {
    // A repeated id keeps its first chunk (the terrain loader refuses such a text).
    for (const ZQ::TerrainData::TerrainChunkDefinition& definition : root.TerrainChunkData->TerrainChunkDefinitions) {
      if (m_chunks.contains(definition.Id)) continue;
      const SceneObjectId chunk = m_scene->Create(definition.Id, loader);
      m_scene->SetWorldPosition(chunk, {definition.Center.X, 0.0f, definition.Center.Y});
      m_chunks.emplace(definition.Id, chunk);
    }
  }
  if (!root.PropsData) co_return;
  m_hasProps = true;
  const SceneObjectId controller = m_scene->Create("PropPlacementController", loader);
  m_placement = std::make_unique<TileSystem::PropPlacementControl>(*m_scene, controller, std::move(templates));
  // The debug toggle hides the props' groups only: what path finding reads stays the same.
  m_placement->DisableProp = VivideUtil::DebugToggles::DisableProp();
  m_placement->SetTagListener(
      [this](const std::string& tag, const TileSystem::PropTagEntry* entry) { OnTag(tag, entry); });
  // The local keeps the props section alive while the import reads it.
  const ZQ::TerrainData::PropsDataContainer props = std::move(*root.PropsData);
  // A level without chunks static-batches its props.
  const bool staticCombine = !root.TerrainChunkData || !root.TerrainChunkData->UseTerrainChunk;
  co_await m_placement->ImportIntoEditor(&props, staticCombine, true);
  if (m_useChunk) HandPropsToChunks(root.TerrainChunkData->TerrainChunkDefinitions);
}

void LevelProps::HandPropsToChunks(const std::vector<ZQ::TerrainData::TerrainChunkDefinition>& definitions) {
  // In text order, keeping world placements: a prop in the areas of two chunks ends in the later
  // one. The tag table keeps the placement the text gave (path finding reads it, and a chunk's
  // moves, which advance per rendered frame, never reach the simulation).
  for (const ZQ::TerrainData::TerrainChunkDefinition& definition : definitions) {
    const auto chunk = m_chunks.find(definition.Id);
    if (chunk == m_chunks.end()) continue;
    const std::vector<SceneObjectId> inside = m_placement->GetPropsFromChunkData(
        {definition.StartPoint.X, definition.StartPoint.Y}, {definition.Size.X, definition.Size.Y});
    for (const SceneObjectId prop : inside) m_scene->SetParent(prop, chunk->second, true);
  }
}

void LevelProps::OnTag(const std::string& tag, const TileSystem::PropTagEntry* entry) {
  if (entry == nullptr) {
    m_control.m_propTagInstanceDic.erase(tag);
    m_taggedObjects.erase(tag);
    return;
  }
  const Platform::SceneGraph& scene = *m_scene;
  auto instance = std::make_shared<Mv::PropInstance>();
  const Platform::Vector3 position = scene.WorldPosition(entry->Instance);
  const Platform::Quaternion rotation = scene.WorldRotation(entry->Instance);
  const Platform::Vector3 scale = scene.LossyScale(entry->Instance);
  instance->Transform.Position = {position.x, position.y, position.z};
  instance->Transform.Rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
  instance->Transform.LocalScale = {scale.x, scale.y, scale.z};
  instance->Active = true;
  std::shared_ptr<const Mv::PropTemplate>& shared = m_templates[entry->Template.get()];
  if (!shared) {
    auto vertices = std::make_shared<Mv::PropTemplate>();
    if (entry->Template)
      for (const Platform::Vector3& v : entry->Template->MeshVertices) vertices->MeshVertices.push_back({v.x, v.y, v.z});
    shared = std::move(vertices);
  }
  m_control.m_propTagInstanceDic[tag] = {std::move(instance), shared};
  m_taggedObjects[tag] = entry->Instance;
}

bool LevelProps::SyncVisibility() {
  bool changed = false;
  for (const auto& [tag, entry] : m_control.m_propTagInstanceDic) {
    const auto object = m_taggedObjects.find(tag);
    if (object == m_taggedObjects.end() || !entry.first) continue;
    Platform::SceneObject* prop = m_scene->Get(object->second);
    if (prop == nullptr || prop->ActiveSelf == entry.first->Active) continue;
    prop->ActiveSelf = entry.first->Active;
    changed = true;
  }
  return changed;
}

SceneObjectId LevelProps::TaggedObject(const std::string& tag) const {
  const auto found = m_taggedObjects.find(tag);
  return found != m_taggedObjects.end() ? found->second : SceneObjectId{};
}

std::shared_ptr<TileSystem::PropTemplateAsset> ReadPropTemplate(const Platform::AssetCatalog& catalog, const std::string& address,
                                                                ZQ_AnimationSystem::Gltf::GltfModel& model) {
  try {
    const std::string bytes = catalog.ReadFileNow(address);
    model = ZQ_AnimationSystem::Gltf::ReadGltfModel(address, std::as_bytes(std::span(bytes.data(), bytes.size())));
  } catch (const std::exception& error) {
    Platform::Log::Warning("The prop template " + address + " cannot be loaded: " + error.what());
    return nullptr;
  }
  auto asset = std::make_shared<TileSystem::PropTemplateAsset>();
  const std::size_t slash = address.find_last_of('/');
  std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  asset->Name = std::move(name);
  asset->MeshVertices = model.Mesh.Positions;
  return asset;
}

namespace {

// A coroutine of its own rather than a capturing lambda's body: its state lives in its frame, not
// in a closure that may go before the routine ends.
Platform::Routine ReadCatalogTemplates(const Platform::AssetCatalog* files, std::vector<std::string> addresses,
                                       std::function<void(std::size_t, TileSystem::PropTemplate)> report) {
  for (std::size_t index = 0; index < addresses.size(); ++index) {
    const std::string& address = addresses[index];
    ZQ_AnimationSystem::Gltf::GltfModel model;
    report(index, ReadPropTemplate(*files, address, model));
  }
  co_return;
}

}  // namespace

TileSystem::PropTemplateLoader CatalogPropTemplates(const Platform::AssetCatalog& catalog) {
  const Platform::AssetCatalog* files = &catalog;
  return [files](std::vector<std::string> addresses, std::function<void(std::size_t, TileSystem::PropTemplate)> report) {
    return ReadCatalogTemplates(files, std::move(addresses), std::move(report));
  };
}

}  // namespace VORN::Engine::QVBridge
