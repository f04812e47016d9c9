/*
 * Loads prop templates by name, spawns units from them as scene objects, and draws those units
 * every frame. Init must come first, because it clears the caches and restarts the type ids, which
 * are positions in the list of loaded names. Loading fills that list and the template cache;
 * spawning looks the template up, takes a scene object for it and binds an animator that holds the
 * unit's materials, tint and mesh effects. The animators point into objects owned by the object
 * store, so a unit is released before its animator is dropped. Update removes stopped units and
 * Render submits one draw per material.
 */
#include "Animation/Props/PropModelManager.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"

namespace VORN::ZQ_AnimationSystem {

using Platform::Host::Material;
using MaterialArray = std::vector<Material>;

namespace {

constexpr std::string_view TintName = "_Tint";

// The height (y size) of a renderer's box in the world.
float WorldHeight(const SceneNode& node, const MeshRendererComponent& renderer) {
  return 2.0f * TransformBounds(renderer.LocalBounds, node.LocalToWorldMatrix()).Extents.y;
}

}  // namespace

// ---- PropModelAnimator ----

void PropModelAnimator::SetInstance(SceneNode& instance, const MeshEffectCollection* meshEffects,
                                    const std::function<Material(const std::string&)>& loadMaterial) {
  // The renderer list, the recorded visibilities and the owners are filled in one walk, so index i
  // means the same renderer in each of them. The stored pointers lead into the nodes themselves,
  // so the nodes must stay in place while the unit is bound.
  Instance = &instance;
  m_activeRenderers.clear();
  m_originalVisibilities.clear();
  std::vector<const SceneNode*> owners;
  instance.ForEachInHierarchy([&](SceneNode& node) {
    if (node.MeshRenderer) {
      m_activeRenderers.push_back(&*node.MeshRenderer);
      m_originalVisibilities.push_back(node.MeshRenderer->Enabled);
      owners.push_back(&node);
    }
  });

  // The originals are what Destroy puts back; the instances are the working set that tint and
  // shadow changes start from. The flag keeps a second binding from recording already changed
  // materials as originals.
  if (!m_ownCopies) {
    m_originalMaterials.clear();
    m_materialInstances.clear();
    for (MeshRendererComponent* renderer : m_activeRenderers) {
      m_originalMaterials.push_back(renderer->Materials);
      m_materialInstances.push_back(renderer->Materials);
    }
    m_ownCopies = true;
  }

  CacheVariationMaterials.clear();
  // Without a collection the unit keeps its own materials but has no variations, so
  // UpdateMeshEffect has nothing to show and throws.
  if (!meshEffects) {
    Platform::Log::Error("No mesh effect collection loaded");
    return;
  }
  // The cache is indexed by effect, then renderer, then material. An effect with no materials
  // still gets its entry, so the outer index stays equal to the effect id.
  for (const MeshEffect& effect : meshEffects->MeshEffectList) {
    std::vector<MaterialArray> perRenderer;
    perRenderer.reserve(m_activeRenderers.size());
    for (std::size_t i = 0; i < m_activeRenderers.size(); ++i) {
      // Half as much again as the box height in the world: a box 3 units tall gives 4.5. It is
      // measured at binding, and later scale changes do not update it.
      const float modelHeight = 1.5f * WorldHeight(*owners[i], *m_activeRenderers[i]);
      MaterialArray array;
      array.reserve(effect.StaticMatList.size());
      for (std::size_t j = 0; j < effect.StaticMatList.size(); ++j) {
        Material material = loadMaterial(effect.StaticMatList[j]);
        // Only the first material of an effect takes over the model's own texture. When the model
        // has none, texture 0 replaces whatever the loaded material carried.
        if (j == 0 && !m_materialInstances[i].empty()) {
          const Platform::Host::MaterialValue* texture = m_materialInstances[i][0].Find("_MainTex");
          material.SetTexture("_MainTex", texture && std::holds_alternative<Platform::Host::TextureId>(*texture)
                                              ? std::get<Platform::Host::TextureId>(*texture)
                                              : Platform::Host::TextureId{0});
        }
        material.SetFloat("_modelHeight", modelHeight);
        array.push_back(std::move(material));
      }
      perRenderer.push_back(std::move(array));
    }
    CacheVariationMaterials.push_back(std::move(perRenderer));
  }
}

// Hands the scene object back as it was found, so that its next user does not inherit this unit's
// look. The renderer list is still needed for both restoring steps.
void PropModelAnimator::Destroy() {
  if (Instance) Instance->Active = false;
  // Passing true restores the recorded flags; a renderer that was disabled in the template stays
  // disabled.
  SetVisibility(true);
  if (m_ownCopies) {
    for (std::size_t i = 0; i < m_activeRenderers.size(); ++i) m_activeRenderers[i]->Materials = m_originalMaterials[i];
  }
  // The copies are values: dropping them releases them, each once.
  m_materialInstances.clear();
  m_originalMaterials.clear();
  CacheVariationMaterials.clear();
  m_ownCopies = false;
}

// The array is copied, so a later change to the working set does not reach the renderer until it
// is assigned again or written there as well.
void PropModelAnimator::Assign(std::size_t renderer, const MaterialArray& materials) {
  m_activeRenderers[renderer]->Materials = materials;
}

// Variations other than the shown one are not touched, so switching to another effect later shows
// the tint stored in that variation.
void PropModelAnimator::SetTintColor(Color tintColor) {
  // The own copies exist from binding on; the tint goes on the first material of every current
  // array, the renderer's drawn copy and, when the look is a variation's, that variation's own.
  const bool fromVariation = m_shownVariation >= 0 && static_cast<std::size_t>(m_shownVariation) < CacheVariationMaterials.size();
  for (std::size_t i = 0; i < m_activeRenderers.size(); ++i) {
    if (!m_materialInstances[i].empty()) m_materialInstances[i][0].SetColor(TintName, tintColor);
    if (!m_activeRenderers[i]->Materials.empty()) m_activeRenderers[i]->Materials[0].SetColor(TintName, tintColor);
    if (fromVariation) {
      MaterialArray& variation = CacheVariationMaterials[static_cast<std::size_t>(m_shownVariation)][i];
      if (!variation.empty()) variation[0].SetColor(TintName, tintColor);
    }
  }
}

// Rebuilds each array from the working first material plus, when the shadow is shown, the second
// original. With originals {main, shadow}, hiding leaves {main} and showing gives {main, shadow}
// again, with the tint on main kept.
void PropModelAnimator::SetHideShadow(bool hide) {
  if (hide == m_hideShadow) return;
  for (std::size_t i = 0; i < m_activeRenderers.size(); ++i) {
    // A renderer without materials has no first entry to rebuild from and is left as it is.
    if (m_materialInstances[i].empty()) continue;
    MaterialArray array{m_materialInstances[i][0]};
    if (!hide && m_originalMaterials[i].size() >= 2) array.push_back(m_originalMaterials[i][1]);
    Assign(i, array);
  }
  m_hideShadow = hide;
}

void PropModelAnimator::SetVisibility(bool visible) {
  for (std::size_t i = 0; i < m_activeRenderers.size(); ++i) {
    m_activeRenderers[i]->Enabled = visible && m_originalVisibilities[i];
  }
}

// Id 0 needs no bit and ids 1 to 32 take one each, which makes 33. Forty cached variations
// therefore give 33, and five give 5.
std::int32_t PropModelAnimator::SelectableVariationCount() const {
  // Ids above 32 have no bit in the mask.
  return static_cast<std::int32_t>(std::min<std::size_t>(CacheVariationMaterials.size(), 33));
}

// Replaces all applied effects with one: id 3 sets the mask to 4, and id 0 empties it. An id past
// the selectable range leaves the mask alone and the current look is assigned again.
void PropModelAnimator::SetMeshEffect(std::int32_t effectId) {
  if (effectId < SelectableVariationCount()) {
    CurrentCacheVariationId = effectId;
    // The shift is done unsigned because id 32 uses bit 31, the sign bit of the stored integer.
    CurrentVariationMask = effectId >= 1 ? static_cast<std::int32_t>(1u << (effectId - 1)) : 0;
  }
  UpdateMeshEffect();
}

// Adds an effect to those already applied, but the lowest id is the one shown. With 3 applied,
// adding 5 makes the mask 4 + 16 = 20 and effect 3 stays visible.
void PropModelAnimator::ApplyMeshEffect(std::int32_t effectId) {
  if (effectId < SelectableVariationCount() && effectId >= 1) {
    CurrentVariationMask |= static_cast<std::int32_t>(1u << (effectId - 1));
  }
  UpdateMeshEffect();
}

// The next lowest id takes over when the shown one goes: removing 3 from mask 20 leaves 16, which
// shows effect 5.
void PropModelAnimator::RemoveMeshEffect(std::int32_t effectId) {
  if (effectId < SelectableVariationCount() && effectId >= 1) {
    CurrentVariationMask &= ~static_cast<std::int32_t>(1u << (effectId - 1));
  }
  UpdateMeshEffect();
}

void PropModelAnimator::RemoveAllMeshEffect() {
  CurrentCacheVariationId = 0;
  CurrentVariationMask = 0;
}

void PropModelAnimator::UpdateMeshEffect() {
  const auto mask = static_cast<std::uint32_t>(CurrentVariationMask);
  // The number of trailing zero bits is the index of the lowest set bit, and ids start one above
  // it: mask 20 has two, giving 3. The zero mask is handled apart because it would count 32.
  const std::int32_t shown = mask == 0 ? 0 : 1 + std::countr_zero(mask);
  // Checked before any renderer is changed, so a throw leaves the materials as they were.
  if (static_cast<std::size_t>(shown) >= CacheVariationMaterials.size()) {
    throw std::out_of_range("Prop " + TypeName + ": mesh effect " + std::to_string(shown) + " is beyond its " +
                            std::to_string(CacheVariationMaterials.size()) + " variations");
  }
  CurrentCacheVariationId = shown;
  const std::vector<MaterialArray>& variation = CacheVariationMaterials[static_cast<std::size_t>(shown)];
  for (std::size_t i = 0; i < m_activeRenderers.size(); ++i) {
    // The working set follows the shown variation, so that later tint and shadow changes build on
    // it and not on the earlier look.
    m_materialInstances[i] = variation[i];
    Assign(i, variation[i]);
  }
  m_shownVariation = shown;
}

// Position, rotation and scale set on the animator reach the scene node here. The two scales
// multiply per axis: (2, 2, 2) with (1, 0.5, 1) gives (2, 1, 2).
void PropModelAnimator::UpdateMatrix() {
  if (!Instance) return;
  Instance->LocalPosition = m_rootPosition;
  Instance->LocalRotation = m_rootRotation;
  Instance->LocalScale = {InitialScale.x * Scale.x, InitialScale.y * Scale.y, InitialScale.z * Scale.z};
}

// ---- PropModelManager ----

PropModelManager::PropModelManager(Platform::Host::Renderer& renderer, PropDrawAssets assets)
    : m_renderer(&renderer), m_assets(std::move(assets)) {
  RegisterSceneAssetTypes();
  RegisterGpuAnimationAssetTypes();
}

// The animators and the caches hold plain pointers into the object store, so they are dropped
// while its objects still exist.
PropModelManager::~PropModelManager() {
  if (m_animators) m_animators->Clear();
  m_prefabCaches.clear();
}  // m_objects destroys every object with it

void PropModelManager::Init(std::shared_ptr<const AnimationModelCollection> resourceCollection,
                            std::shared_ptr<const MeshEffectCollection> meshEffectCollection) {
  Init();
  m_animationModelCollection = std::move(resourceCollection);
  m_meshEffectCollection = std::move(meshEffectCollection);
}

// Type ids and cache pointers obtained before this call are no longer valid after it.
void PropModelManager::Init() {
  m_prefabCaches.clear();
  SetAnimatorCollection(std::make_unique<AnimatorTable>());
  m_currentId = 0;
  m_prefabNames.clear();
  m_unitToRemove.clear();
  m_objects.Forget();  // the objects stay under the root until the manager goes
  m_finishLoading = false;
  m_shadowMaterial.reset();
  // On a renderer without the shadow shader the material stays empty, and Instantiate then adds no
  // shadow draw to the props.
  if (m_renderer->HasShader(PropShaders::Shadow)) m_shadowMaterial = Material(std::string(PropShaders::Shadow));
}

// The names are taken by value because the routine outlives the call that started it. The finished
// flag is set before the callback runs, and also when nothing needed loading or some templates
// failed.
Platform::Routine PropModelManager::ASyncLoadUnits(std::vector<std::string> unitNames, std::function<void()> callBack) {
  co_await AsyncLoadUnitData(std::move(unitNames));
  m_finishLoading = true;
  if (callBack) callBack();
  VivideUtil::LogTiming("Finishing loading all prop models");
}

Platform::Routine PropModelManager::AsyncLoadUnitData(std::vector<std::string> unitNames) {
  if (unitNames.empty()) co_return;
  // The collection is dereferenced right after this wait, so it must be set by the time the wait
  // ends.
  co_await LoadModelCatalogue(m_animationModelCollection);
  const AnimationModelCollection& catalogue = *m_animationModelCollection;
  std::map<std::string, std::string, std::less<>> addressOf;
  // The two lists are paired by index up to the shorter one: five names with four addresses give
  // four pairs. For a repeated name the first address stays.
  const std::size_t pairs = std::min(catalogue.PropNameList.size(), catalogue.PropAddressList.size());
  for (std::size_t i = 0; i < pairs; ++i) addressOf.emplace(catalogue.PropNameList[i], catalogue.PropAddressList[i]);

  // Addresses in request order and, per address, every name that asked for it: a name that
  // shares an address with an earlier one maps to the same template.
  std::vector<std::string> addresses;
  std::map<std::string, std::vector<std::string>, std::less<>> namesOfAddress;
  for (const std::string& name : unitNames) {
    const auto found = addressOf.find(name);
    // Names missing from the catalogue are passed over without a message, and names already cached
    // are not loaded again.
    if (found == addressOf.end() || m_prefabCaches.contains(name)) continue;
    std::vector<std::string>& names = namesOfAddress[found->second];
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    // Tested before the name is added, so each address is queued once. If A and B share one
    // address, it is requested once and its list holds both names.
    if (names.empty()) addresses.push_back(found->second);
    names.push_back(name);
  }
  if (addresses.empty()) co_return;

  Platform::LocationList locations;
  std::vector<std::shared_ptr<PropTemplate>> results;
  // The callback writes to locals by reference; they live in the routine's own frame and so
  // survive the wait.
  co_await VivideUtil::LoadAssetAsync<PropTemplate>(
      addresses, [&](const Platform::LocationList& found, const std::vector<std::shared_ptr<PropTemplate>>& loaded) {
        locations = found;
        results = loaded;
      });
  for (std::size_t i = 0; i < locations.size() && i < results.size(); ++i) {
    // Results are matched through the address their location reports, not by request order, so a
    // result for an address nobody asked for is ignored.
    const auto asked = namesOfAddress.find(locations[i].InternalId);
    if (asked == namesOfAddress.end()) continue;
    if (!results[i]) {
      // One bad or missing template is logged; the rest of the batch still loads.
      Platform::Log::Error("Failed to load prop template " + asked->second.front() + " from " + locations[i].File);
      continue;
    }
    for (const std::string& name : asked->second) {
      // Checked again because another load may have cached the name during the wait; a second
      // entry in the name list would give one prop two type ids.
      if (m_prefabCaches.contains(name)) continue;
      VivideUtil::LogTiming("Load prop prefab " + name);
      m_prefabNames.push_back(name);
      AddPrefabCache(name, results[i]);
    }
  }
}

// Adds to the block without clearing it, which is the caller's part. A material with no tint, or
// one of another type, draws white.
Platform::Host::DrawPass PropDrawValues(const Material& material, Platform::Host::PropertyBlock& block) {
  const Platform::Host::MaterialValue* tint = material.Find(TintName);
  const Color colour = tint && std::holds_alternative<Color>(*tint) ? std::get<Color>(*tint) : Platform::Host::Colors::White;
  block.SetVector("tintColor", {colour.r, colour.g, colour.b, colour.a});
  return material.Shader() == PropShaders::Shadow ? Platform::Host::DrawPass::Shadow : Platform::Host::DrawPass::Main;
}

std::unique_ptr<SceneNode> BuildSceneNode(const PropTemplateNode& description, const PropDrawAssets& assets) {
  auto node = std::make_unique<SceneNode>(description.Name);
  node->Active = description.Active;
  node->LocalPosition = description.Position;
  node->LocalRotation = NormalizedRotation(description.Rotation);
  node->LocalScale = description.Scale;
  node->Layer = description.Layer;
  if (description.MeshRenderer) {
    MeshRendererComponent renderer;
    renderer.Enabled = description.MeshRenderer->Enabled;
    if (assets.LoadMesh) {
      if (const std::optional<PropMesh> mesh = assets.LoadMesh(description.MeshRenderer->Mesh)) {
        renderer.Mesh = mesh->Mesh;
        renderer.LocalBounds = mesh->LocalBounds;
      }
    }
    // The node is still built with mesh 0, so its children and materials stay in place; Render
    // passes over it.
    if (renderer.Mesh == 0) Platform::Log::Warning("Prop mesh " + description.MeshRenderer->Mesh + " is unknown");
    for (const PropTemplateMaterial& m : description.MeshRenderer->Materials) {
      Material material(m.Shader);
      if (!m.Texture.empty() && assets.LoadTexture) material.SetTexture("_MainTex", assets.LoadTexture(m.Texture));
      if (m.Tint) material.SetColor(TintName, *m.Tint);
      renderer.Materials.push_back(std::move(material));
    }
    node->MeshRenderer = std::move(renderer);
  }
  for (const PropTemplateNode& child : description.Children) node->AddChild(BuildSceneNode(child, assets));
  return node;
}

std::unique_ptr<SceneNode> PropModelManager::BuildNode(const PropTemplateNode& description) {
  return BuildSceneNode(description, m_assets);
}

// An existing entry under the same name is replaced. The probe tree serves only for measuring and
// is gone when the method returns.
void PropModelManager::AddPrefabCache(const std::string& unitName, std::shared_ptr<const PropTemplate> sourcePrefab) {
  if (!sourcePrefab) throw std::invalid_argument("There's no such prop game object");
  // Bounds from a box at the origin grown by every renderer's world box, so it holds the origin.
  const std::unique_ptr<SceneNode> probe = BuildNode(sourcePrefab->Root);
  Bounds box{};
  probe->ForEachInHierarchy([&box](const SceneNode& node) {
    // A box spanning y 2 to 4 and -1 to 1 on the other axes grows to y 0 to 4, which gives the
    // centre (0, 2, 0) and extents (1, 2, 1).
    if (node.MeshRenderer) box = Encapsulate(box, TransformBounds(node.MeshRenderer->LocalBounds, node.LocalToWorldMatrix()));
  });
  PropModelPrefabCache cache;
  cache.Source = std::move(sourcePrefab);
  cache.BoundsCenter = box.Center;
  // The radius is the largest half side, not the half diagonal: extents (1, 2, 1) give 2, so the
  // box corners lie outside a sphere of this size.
  cache.BoundsRadius = std::max({box.Extents.x, box.Extents.y, box.Extents.z});
  m_prefabCaches.insert_or_assign(unitName, std::move(cache));
}

// The id is the position in load order, and NameOf is the reverse lookup. It gives -1 for a name
// that is not loaded.
std::int32_t PropModelManager::GetAnimationTypeId(const std::string& unitTypeName) {
  const auto found = std::find(m_prefabNames.begin(), m_prefabNames.end(), unitTypeName);
  return found == m_prefabNames.end() ? -1 : static_cast<std::int32_t>(found - m_prefabNames.begin());
}

// An unknown name gives a zero centre and radius 0 and does not throw, so callers that must tell
// the cases apart should ask PrefabCache.
void PropModelManager::GetUnitBoundsInfo(const std::string& unitTypeName, Vector3& centerPos, float& radius) {
  const auto found = m_prefabCaches.find(unitTypeName);
  centerPos = found == m_prefabCaches.end() ? Vector3{} : found->second.BoundsCenter;
  radius = found == m_prefabCaches.end() ? 0.0f : found->second.BoundsRadius;
}

// The result indexes the same list that SetInstance walks, so it can be passed to the mesh effect
// methods. With duplicate names the first wins.
std::int32_t PropModelManager::GetMeshEffectId(const std::string& effectName) const {
  if (!m_meshEffectCollection) return -1;
  const std::vector<MeshEffect>& list = m_meshEffectCollection->MeshEffectList;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].EffectName == effectName) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// The pointer leads into the cache itself and must not be kept across Init, which empties it.
const PropModelPrefabCache* PropModelManager::PrefabCache(const std::string& name) const {
  const auto found = m_prefabCaches.find(name);
  return found == m_prefabCaches.end() ? nullptr : &found->second;
}

// ---- Units ----

const std::string& PropModelManager::NameOf(std::int32_t typeId) const {
  // The -1 that GetAnimationTypeId returns for an unknown name ends up here as an exception.
  if (typeId < 0 || static_cast<std::size_t>(typeId) >= m_prefabNames.size()) {
    throw std::out_of_range("Prop type id " + std::to_string(typeId) + " is outside the " +
                            std::to_string(m_prefabNames.size()) + " loaded props");
  }
  return m_prefabNames[static_cast<std::size_t>(typeId)];
}

// The white tint overwrites any tint the template set on a first material. UpdateMatrix comes last
// because it reads the position, rotation and scale stored just before.
std::int32_t PropModelManager::Spawn(const std::string& name, Vector3 position, Quaternion rotation, Vector3 scale) {
  const std::int32_t unitId = AddAnimator(name);
  PropModelAnimator& animator = Require(unitId);
  animator.Name = name;
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.Scale = scale;
  animator.SetTintColor(Platform::Host::Colors::White);
  animator.UpdateMatrix();
  return unitId;
}

std::int32_t PropModelManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position, Quaternion rotation) {
  return Spawn(unitType, position, rotation, {1.0f, 1.0f, 1.0f});
}
std::int32_t PropModelManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position, Quaternion rotation,
                                            Vector3 scale) {
  return Spawn(unitType, position, rotation, scale);
}
// The name is resolved before anything is created, so a bad type id throws without leaving a
// half-made unit behind.
std::int32_t PropModelManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t, Vector3 position, Quaternion rotation) {
  return Spawn(NameOf(unitTypeId), position, rotation, {1.0f, 1.0f, 1.0f});
}
std::int32_t PropModelManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t, Vector3 position, Quaternion rotation,
                                            Vector3 scale) {
  return Spawn(NameOf(unitTypeId), position, rotation, scale);
}
std::int32_t PropModelManager::SpawnNewUnit(const std::string& unitType, std::int32_t, Vector3 position, Quaternion rotation,
                                            Vector3 scale, bool hideShadow, Vector3 scaleMultiplier) {
  const std::int32_t unitId = Spawn(unitType, position, rotation, scale);
  PropModelAnimator& animator = Require(unitId);
  // Has to follow Spawn, since it rebuilds the material arrays of renderers that are bound only
  // there.
  animator.SetHideShadow(hideShadow);
  animator.InitialScale = scaleMultiplier;
  return unitId;
}
std::int32_t PropModelManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position,
                                            Quaternion rotation, Vector3 scale, bool hideShadow, Vector3 scaleMultiplier) {
  return SpawnNewUnit(NameOf(unitTypeId), unitNum, position, rotation, scale, hideShadow, scaleMultiplier);
}
std::int32_t PropModelManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t, Vector3 position, Quaternion rotation,
                                            Vector3 scale, Color tintColor) {
  const std::int32_t unitId = Spawn(NameOf(unitTypeId), position, rotation, scale);
  // Applied after Spawn, which has just painted the unit white.
  SetUnitTintColor(unitId, tintColor, 0, 50);
  return unitId;
}

// The first request for a prop builds a source object from the template; this and later requests
// clone it, so meshes and textures are resolved once for it and not per unit.
SceneNode* PropModelManager::Instantiate(PropModelPrefabCache& cache) {
  if (!cache.Spawned) {
    SceneNode& copy = m_objects.Add(BuildNode(cache.Source->Root));
    copy.SetLayerRecursively(0);
    copy.ForEachInHierarchy([this](SceneNode& node) {
      // Added to the source before cloning so that the clones inherit it. The shadow lands in the
      // second slot, where SetHideShadow looks for it; renderers with no material or with several
      // are left alone.
      if (node.MeshRenderer && node.MeshRenderer->Materials.size() == 1 && m_shadowMaterial) {
        node.MeshRenderer->Materials.push_back(*m_shadowMaterial);
      }
    });
    copy.Active = false;
    cache.SourcePropModelPrefab = &copy;
    cache.Spawned = true;
  }
  return &m_objects.Add(cache.SourcePropModelPrefab->Clone());
}

std::unique_ptr<PropModelAnimator> PropModelManager::CreateAnimator(const std::string& unitType, std::int32_t id) {
  const auto found = m_prefabCaches.find(unitType);
  if (found == m_prefabCaches.end()) throw std::out_of_range("Prop " + unitType + " is not loaded");
  PropModelPrefabCache& cache = found->second;
  // The unit id is the one AddAnimator hands out next.
  SceneNode& object = AcquireUnitObject(cache, m_currentId, [&]() -> SceneNode& { return *Instantiate(cache); });
  auto animator = std::make_unique<PropModelAnimator>(id, unitType);
  // No renderer is bound yet, so this call can only set the flag and changes no materials.
  animator->SetHideShadow(false);
  // The collection and the material resolver are used only during this call and are not kept by
  // the animator.
  animator->SetInstance(object, m_meshEffectCollection.get(),
                        [this](const std::string& address) { return ResolveMaterial(address); });
  return animator;
}

// A material that cannot be loaded is replaced by one with the static prop shader that carries the
// address as its name, so a variation keeps its number of materials.
Material PropModelManager::ResolveMaterial(const std::string& address) {
  if (m_assets.LoadMaterial) {
    if (std::optional<Material> material = m_assets.LoadMaterial(address)) return std::move(*material);
  }
  Material fallback{std::string(PropShaders::Static)};
  fallback.SetName(address);
  return fallback;
}

void PropModelManager::ReleaseUnit(std::int32_t id, PropModelAnimator& animator) {
  const auto found = m_prefabCaches.find(animator.TypeName);
  // The cache may no longer hold the unit's type, in which case null is passed in its place.
  ReleaseUnitObject(animator, id, found == m_prefabCaches.end() ? nullptr : &found->second, AutomaticRemove, m_objects);
}

// An unknown id is ignored. The unit is released first because that step still reads the animator,
// which Remove takes out of the table.
void PropModelManager::RemoveAnimator(std::int32_t id) {
  PropModelAnimator* animator = GetAnimatorInstance(id);
  if (!animator) return;
  ReleaseUnit(id, *animator);
  m_animators->Remove(id);
}

void PropModelManager::DestoryAllAnimator() {
  if (!m_animators) return;
  m_animators->ForEach([this](std::int32_t id, std::unique_ptr<PropModelAnimator>& animator) { ReleaseUnit(id, *animator); });
  // The table is emptied after the walk and not during it, so the walk does not run over entries
  // that are being removed.
  m_animators->Clear();
}

// ---- Per-unit operations ----

void PropModelManager::SetUnitInitialScale(std::int32_t unitId, Vector3 scale) { Require(unitId).InitialScale = scale; }

void PropModelManager::UpdateUnitTransform(std::int32_t unitId, Vector3 curPosition, Quaternion curRotation) {
  PropModelAnimator& animator = Require(unitId);
  animator.SetRootPosition(curPosition);
  animator.SetRootRotation(curRotation);
  animator.UpdateMatrix();
}

void PropModelManager::UpdateUnitTransform(std::int32_t unitId, Vector3 curPosition, Quaternion curRotation,
                                           Vector3 curScale) {
  PropModelAnimator& animator = Require(unitId);
  // Stored first because the call below ends in UpdateMatrix, which multiplies it in.
  animator.Scale = curScale;
  UpdateUnitTransform(unitId, curPosition, curRotation);
}

void PropModelManager::UpdateUnitTransform(std::int32_t unitId, Vector3 curPosition, Quaternion curRotation,
                                           Vector3 curScale, bool hideShadow, Vector3 scaleMultiplier) {
  PropModelAnimator& animator = Require(unitId);
  animator.SetHideShadow(hideShadow);
  animator.InitialScale = scaleMultiplier;
  UpdateUnitTransform(unitId, curPosition, curRotation, curScale);
}

void PropModelManager::SetVisible(std::int32_t unitId, bool visibility) { Require(unitId).SetVisibility(visibility); }
void PropModelManager::SetMeshEffect(std::int32_t unitId, std::int32_t effectId) { Require(unitId).SetMeshEffect(effectId); }
void PropModelManager::ApplyMeshEffect(std::int32_t unitId, std::int32_t effectId) {
  Require(unitId).ApplyMeshEffect(effectId);
}
void PropModelManager::RemoveMeshEffect(std::int32_t unitId, std::int32_t effectId) {
  Require(unitId).RemoveMeshEffect(effectId);
}
void PropModelManager::RemoveAllMeshEffect(std::int32_t unitId) { Require(unitId).RemoveAllMeshEffect(); }
void PropModelManager::Play(std::int32_t unitId) { Require(unitId).Play(); }
void PropModelManager::Stop(std::int32_t unitId) { Require(unitId).Stop(); }
bool PropModelManager::IsFinishPlaying(std::int32_t unitId) { return !Require(unitId).IsPlaying(); }

// ---- Per frame ----

void PropModelManager::Update() {
  // Nothing is removed until a load has finished, nor when automatic removal is off; stopped units
  // then stay in the table.
  if (!m_finishLoading || !AutomaticRemove || !m_animators) return;
  RemoveStoppedUnits(*m_animators, m_unitToRemove, [this](std::int32_t id) { RemoveAnimator(id); });
}

void PropModelManager::Render() {
  if (!m_animators) return;
  m_animators->ForEach([this](std::int32_t, std::unique_ptr<PropModelAnimator>& animator) {
    // Leaves only this unit out; the walk goes on with the next one. A stopped unit is therefore
    // not drawn even while it is still in the table.
    if (!animator->IsPlaying()) return;
    animator->Instance->ForEachInHierarchy([this](const SceneNode& node) {
      // Tested per node, so a hidden or meshless node does not keep its children from being drawn,
      // while an inactive ancestor does.
      if (!node.MeshRenderer || !node.MeshRenderer->Enabled || node.MeshRenderer->Mesh == 0 || !node.ActiveInHierarchy()) {
        return;
      }
      const Matrix4 world = node.LocalToWorldMatrix();
      for (const Material& material : node.MeshRenderer->Materials) {
        // One block serves every draw, so it is emptied for each material to keep values of the
        // previous one out. A renderer with {main, shadow} is drawn twice, the second time in the
        // shadow pass.
        m_block.Clear();
        const Platform::Host::DrawPass pass = PropDrawValues(material, m_block);
        m_renderer->DrawMesh(node.MeshRenderer->Mesh, material, pass, world, m_block);
      }
    });
  });
}

}  // namespace VORN::ZQ_AnimationSystem
