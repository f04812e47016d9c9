#pragma once
// PropModelManager: the manager of prop-model units, plain mesh objects stamped out of scene
// templates (PropTemplate assets) loaded by name, one scene object a unit. Units are placed,
// scaled, tinted, hidden and given mesh effects; a mesh effect shows by swapping whole material
// arrays. Props have no animation: play, stop, pause and resume do nothing.
//
// Templates and pools. The first spawn of a prop makes the manager's own hidden copy of its
// template, whose single-material renderers get the shadow material as a second material; every
// unit object is then a copy of that. With AutomaticRemove set, a removed unit's object is
// destroyed and the per-frame removal pass drops units whose object went inactive; with it
// clear, objects of removed units go to the prop's inactive stack and are reused.
//
// Materials. A unit binds its own copies of its renderers' materials and of every mesh effect's
// static materials (per renderer, with "_MainTex" from its base material and "_modelHeight"
// from its bounds). Of several applied mesh effects the lowest id shows. The tint is "_Tint" on
// the first material of each renderer's current array.
//
// Drawing. Render() submits one draw per material of every enabled renderer of every unit whose
// object is active in the scene: a material of the shadow shader in the shadow pass, the others
// in the main pass, with the node's world matrix and the material's "_Tint" as "tintColor".
//
// Resources named by address (template meshes, textures, the mesh effects' materials) are
// resolved through PropDrawAssets; an unknown mesh draws nothing, an unknown material address
// falls back to the static shader.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Animation/Gpu/AnimationAssets.h"
#include "Animation/Managers/BaseAnimationManager.h"
#include "Animation/Managers/UnitManagers.h"
#include "Animation/Props/SceneAssets.h"
#include "Animation/Props/SceneNode.h"
#include "Animation/Props/SceneObjects.h"
#include "platform/host/Renderer.h"
#include "platform/routines/Routine.h"

namespace VORN::ZQ_AnimationSystem {

namespace PropShaders {
inline constexpr std::string_view Shadow = "Props/Shadow";
inline constexpr std::string_view Static = "Props/MobileDiffuse";
}  // namespace PropShaders

// A mesh of the renderer and its box in the mesh's own space.
struct PropMesh {
  Platform::Host::MeshId Mesh = 0;
  Bounds LocalBounds;
};

// Resolves the addresses the template and mesh-effect files name; every hook may be empty.
struct PropDrawAssets {
  std::function<std::optional<PropMesh>(const std::string& address)> LoadMesh;
  std::function<Platform::Host::TextureId(const std::string& address)> LoadTexture;
  std::function<std::optional<Platform::Host::Material>(const std::string& address)> LoadMaterial;
};

// The scene node tree of a template node: transforms as authored (rotations normalised), each
// mesh renderer's mesh and "_MainTex" resolved through `assets` ("_Tint" as authored). An
// unknown mesh is logged and left empty.
std::unique_ptr<SceneNode> BuildSceneNode(const PropTemplateNode& description, const PropDrawAssets& assets);

// How a prop material is drawn: returns its pass (the shadow shader's materials in the shadow
// pass, the others in the main pass) and sets "tintColor" in `block` to its "_Tint" (white when
// it has none).
Platform::Host::DrawPass PropDrawValues(const Platform::Host::Material& material, Platform::Host::PropertyBlock& block);

class PropModelAnimator final : public BaseAnimator {
 public:
  PropModelAnimator(std::int32_t instanceId, std::string typeName) : BaseAnimator(instanceId, typeName), TypeName(std::move(typeName)) {}

  SceneNode* Instance = nullptr;  // owned by the manager
  std::string TypeName;
  std::vector<MeshRendererComponent*> m_activeRenderers;
  std::vector<bool> m_originalVisibilities;
  std::vector<std::vector<Platform::Host::Material>> m_materialInstances;
  std::vector<std::vector<Platform::Host::Material>> m_originalMaterials;
  // Entry e: per renderer, the material array of mesh effect e.
  std::vector<std::vector<std::vector<Platform::Host::Material>>> CacheVariationMaterials;
  std::int32_t CurrentCacheVariationId = 0;
  std::int32_t CurrentVariationMask = 0;

  // Binds the object: its renderers, their own material copies and the variations of
  // `meshEffects` (none, with the error logged, when it is null).
  void SetInstance(SceneNode& instance, const MeshEffectCollection* meshEffects,
                   const std::function<Platform::Host::Material(const std::string&)>& loadMaterial);

  bool IsPlaying() const override { return Instance && Instance->ActiveInHierarchy(); }
  void Destroy() override;
  void Play(const std::string&) override {}
  void Play(std::int32_t) override {}
  void Play() override {}
  void Stop() override {}
  void Pause() override {}
  void Resume() override {}
  std::int32_t GetClipCount() const override { return 1; }
  void SetEnable(bool enable) override { Enabled = enable; }
  void SetTintColor(Color tintColor) override;
  void SetHideShadow(bool hide) override;
  Matrix4 LocalToWorldMatrix() const { return Instance ? Instance->LocalToWorldMatrix() : Matrix4{}; }

  void SetVisibility(bool visible);
  void SetMeshEffect(std::int32_t effectId);
  void ApplyMeshEffect(std::int32_t effectId);
  void RemoveMeshEffect(std::int32_t effectId);
  void RemoveAllMeshEffect();
  // Position, rotation and InitialScale x Scale onto the object.
  void UpdateMatrix();

 private:
  std::int32_t SelectableVariationCount() const;
  void UpdateMeshEffect();
  void Assign(std::size_t renderer, const std::vector<Platform::Host::Material>& materials);
  bool m_ownCopies = false;
  // The variation whose arrays are assigned now, -1 while the bind-time copies are.
  std::int32_t m_shownVariation = -1;
};

struct PropModelPrefabCache {
  bool Spawned = false;
  std::shared_ptr<const PropTemplate> Source;  // the loaded template
  SceneNode* SourcePropModelPrefab = nullptr;  // the manager's hidden copy once spawned
  Platform::Vector3 BoundsCenter{};
  float BoundsRadius = 0.0f;
  std::map<std::int32_t, SceneNode*> ActiveInstances;
  std::vector<SceneNode*> InActiveInstances;
};

class PropModelManager final : public BaseAnimationManager<PropModelAnimator>, public IPropModelUnits {
 public:
  explicit PropModelManager(Platform::Host::Renderer& renderer, PropDrawAssets assets = {});
  ~PropModelManager() override;

  bool AutomaticRemove = true;

  // ---- Set-up and loading ----
  void Init(std::shared_ptr<const AnimationModelCollection> resourceCollection,
            std::shared_ptr<const MeshEffectCollection> meshEffectCollection);
  void Init() override;
  Platform::Routine ASyncLoadUnits(std::vector<std::string> unitNames, std::function<void()> callBack = nullptr);
  // Caches a template under `unitName`; throws std::invalid_argument "There's no such prop game
  // object" for a null template.
  void AddPrefabCache(const std::string& unitName, std::shared_ptr<const PropTemplate> sourcePrefab);
  bool FinishLoading() const noexcept { return m_finishLoading; }

  // ---- Queries ----
  std::int32_t GetAnimationTypeId(const std::string& unitTypeName) override;
  void GetUnitBoundsInfo(const std::string& unitTypeName, Vector3& centerPos, float& radius) override;
  std::int32_t GetMeshEffectId(const std::string& effectName) const;
  const std::vector<std::string>& PrefabNames() const noexcept { return m_prefabNames; }
  const PropModelPrefabCache* PrefabCache(const std::string& name) const;

  // ---- Units (std::out_of_range for a name without a cache or a type id outside the list) ----
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation);
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale);
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation);
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale);
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale, bool hideShadow, Vector3 scaleMultiplier);
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale, bool hideShadow, Vector3 scaleMultiplier) override;
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale, Color tintColor);

  // ---- Per-unit operations (NoSuchUnitError for an id that is not present) ----
  void SetUnitInitialScale(std::int32_t unitId, Vector3 scale);
  void UpdateUnitTransform(std::int32_t unitId, Vector3 curPosition, Quaternion curRotation);
  void UpdateUnitTransform(std::int32_t unitId, Vector3 curPosition, Quaternion curRotation, Vector3 curScale);
  void UpdateUnitTransform(std::int32_t unitId, Vector3 curPosition, Quaternion curRotation, Vector3 curScale,
                           bool hideShadow, Vector3 scaleMultiplier) override;
  void SetVisible(std::int32_t unitId, bool visibility) override;
  void SetMeshEffect(std::int32_t unitId, std::int32_t effectId) override;
  void ApplyMeshEffect(std::int32_t unitId, std::int32_t effectId) override;
  void RemoveMeshEffect(std::int32_t unitId, std::int32_t effectId) override;
  void RemoveAllMeshEffect(std::int32_t unitId);
  void Play(std::int32_t unitId);
  void Stop(std::int32_t unitId) override;
  bool IsFinishPlaying(std::int32_t unitId) override;
  void RemoveUnit(std::int32_t unitId) override { RemoveAnimator(unitId); }
  void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) override {
    BaseAnimationManager::SetUnitTintColor(unitId, tintColor, labelId, priority);
  }
  void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) override {
    BaseAnimationManager::ClearUnitTintColor(unitId, labelId);
  }

  // ---- The unit table ----
  AnimatorTable* AnimatorCollection() override { return m_animators.get(); }
  void SetAnimatorCollection(std::unique_ptr<AnimatorTable> table) override { m_animators = std::move(table); }
  std::unique_ptr<PropModelAnimator> CreateAnimator(const std::string& unitType, std::int32_t id) override;
  // An id that is not present is ignored.
  void RemoveAnimator(std::int32_t id) override;
  // Removes every unit as RemoveAnimator does, objects included (destroyed, or pooled while
  // AutomaticRemove is clear), so that clearing the units at each world start leaks none.
  void DestoryAllAnimator() override;
  void UpdateAllAnimator() override {}

  // ---- Per frame ----
  // The removal pass (once loading finished and while AutomaticRemove is set).
  void Update();
  // Submits the draws of every shown unit.
  void Render();

  // The scene objects the manager holds (templates and units), for tests and tools.
  std::size_t InstanceCount() const noexcept { return m_objects.Count(); }

 private:
  void ReleaseUnit(std::int32_t id, PropModelAnimator& animator);
  Platform::Routine AsyncLoadUnitData(std::vector<std::string> unitNames);
  std::int32_t Spawn(const std::string& name, Vector3 position, Quaternion rotation, Vector3 scale);
  const std::string& NameOf(std::int32_t typeId) const;
  SceneNode* Instantiate(PropModelPrefabCache& cache);
  std::unique_ptr<SceneNode> BuildNode(const PropTemplateNode& description);
  Platform::Host::Material ResolveMaterial(const std::string& address);

  Platform::Host::Renderer* m_renderer;
  PropDrawAssets m_assets;
  std::unique_ptr<AnimatorTable> m_animators;
  std::map<std::string, PropModelPrefabCache, std::less<>> m_prefabCaches;
  bool m_finishLoading = false;
  std::vector<std::string> m_prefabNames;
  std::vector<std::int32_t> m_unitToRemove;
  std::shared_ptr<const AnimationModelCollection> m_animationModelCollection;
  std::shared_ptr<const MeshEffectCollection> m_meshEffectCollection;
  SceneObjects m_objects{"PropModelManager"};  // every template copy and unit object (m_allInstances)
  std::optional<Platform::Host::Material> m_shadowMaterial;
  Platform::Host::PropertyBlock m_block;
};

}  // namespace VORN::ZQ_AnimationSystem
