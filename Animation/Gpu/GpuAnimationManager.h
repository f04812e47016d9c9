#pragma once
// GpuAnimationManager: the manager of GPU-animated units. It owns the model tables
// (GpuAnimationModels), the unit table (one GpuAnimator a unit) and the draw data of every loaded
// model, and draws all its units itself each rendered frame in instanced draws.
//
// Draw data. Each loaded model gets a MeshEffectTracker: one VertexCache (draw variant) per mesh
// effect of the collection, in collection order, so that variant i is the look of effect id i.
// A variant holds its prototype (mesh and one material per pass, the outline last), and packages
// of up to InstancePerPackage instances (1 on a device without instanced drawing), each with its
// own material copies, a property block and one array of every per-instance value. Packages only
// grow, to the most units of the variant seen in one frame.
//
// A frame: ApplyBoneMatrix collects every visible unit, in unit-table order, into the next free
// slot of its variant's packages; Render draws each used package once per pass and empties it.
// Passes are told apart by what they are, not where they sit: a pass the mesh effect marks as a
// shadow pass is drawn as the shadow (the flat quad under simple shadows, only the instances that
// show their shadow), the outline slot as the outline (only the outlined instances), every other
// pass as the main look.
//
// Resources named by address in the asset files (the unit data's mesh and colour texture, the
// mesh effects' materials) are resolved through GpuDrawAssets, which the host fills. A material
// address it cannot resolve draws with the manager's own shader for that kind of pass.
//
// Ownership: the renderer, the frame time and the preferences are borrowed and must outlive the
// manager. Bone textures are destroyed with the manager (or by Init()); the meshes the manager
// made itself (the shadow quad, the empty mesh) too.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Animation/Gpu/GpuAnimationModels.h"
#include "Animation/Gpu/GpuAnimator.h"
#include "Animation/Gpu/GpuUnitPlayback.h"
#include "Animation/Managers/BaseAnimationManager.h"
#include "Animation/Managers/UnitManagers.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Material.h"
#include "platform/host/Mesh.h"
#include "platform/host/Renderer.h"
#include "platform/types/Vector.h"

namespace VORN::Platform {
class Preferences;
}

namespace VORN::ZQ_AnimationSystem {

using Platform::Vector4;
using Platform::Host::Matrix4;

// The shader names the manager draws with.
namespace GpuShaders {
inline constexpr std::string_view StaticShader = "Props/MobileDiffuse";
inline constexpr std::string_view AnimatedShader = "AnimationInstancing/Mobile_VertLit";
inline constexpr std::string_view StaticShadow = "Props/Shadow";
inline constexpr std::string_view SimpleShadow = "Props/SimpleShadow";
inline constexpr std::string_view AnimatedShadow = "AnimationInstancing/Shadow";
inline constexpr std::string_view AnimatedOutline = "AnimationInstancing/Outline";
inline constexpr std::string_view StaticOutline = "Props/Outline";
}  // namespace GpuShaders

// Resolves the addresses the model files name; every hook may be empty (nothing resolves).
struct GpuDrawAssets {
  // The mesh of a unit data's SourceMesh address on the manager's renderer; 0 for none.
  std::function<Platform::Host::MeshId(const std::string& address)> LoadMesh;
  // The colour texture of a unit data's Texture address; 0 for none.
  std::function<Platform::Host::TextureId(const std::string& address)> LoadTexture;
  // The material of a mesh effect's pass (a MatList or StaticMatList entry); none when unknown.
  std::function<std::optional<Platform::Host::Material>(const std::string& address)> LoadMaterial;
};

// Returns `arr` itself when `indexCount` equals its length; otherwise copies arr[indices[i]] to
// workingBuffer[i] for i < indexCount and returns that prefix of `workingBuffer`. `indices` must
// hold `indexCount` valid positions of `arr` and `workingBuffer` at least `indexCount` entries.
template <class T>
std::span<const T> GetFilteredSubArray(std::span<const T> arr, std::span<const std::int32_t> indices,
                                       std::size_t indexCount, std::span<T> workingBuffer) {
  if (indexCount == arr.size()) return arr;
  for (std::size_t i = 0; i < indexCount; ++i) workingBuffer[i] = arr[static_cast<std::size_t>(indices[i])];
  return workingBuffer.first(indexCount);
}

// The per-instance arrays of a variant's packages: array p of every list belongs to package p,
// entry k of it to the package's instance k.
struct InstanceData {
  std::vector<std::vector<Matrix4>> WorldMatrix;
  std::vector<std::vector<float>> FrameIndex, NextFrameIndex, TransitionProgress;
  std::vector<std::vector<Vector4>> TintColor, TeamColor, SecondTeamColor;
  std::vector<std::vector<float>> ShadowHeight;
  std::vector<std::vector<std::uint8_t>> HideShadow, RenderOutline;
  std::vector<std::vector<float>> OutlineWidth;
  std::vector<std::vector<Vector4>> OutlineColor;

  // Appends one array of `size` entries to every list.
  void AppendPackage(std::size_t size);
};

// What a pass of a variant draws.
enum class GpuPassKind : std::uint8_t { Main, Shadow, Outline };

struct InstancingPackage {
  std::vector<Platform::Host::Material> Material;  // the package's own copy of each pass material
  std::int32_t SubMeshCount = 0;
  std::int32_t InstancingCount = 0;  // instances filled this frame
  std::int32_t Size = 0;             // capacity
  Platform::Host::PropertyBlock PropertyBlock;
};

struct GpuPrototype {
  Platform::Host::MeshId Mesh = 0;
  std::vector<Platform::Host::Material> Materials;  // one per pass, the outline last
  std::vector<GpuPassKind> PassKinds;               // parallel to Materials
  std::int32_t Layer = 0;
  std::string BoneTextureName;  // the blob's name when its bone texture is held, else empty
};

using InstanceArrays = InstanceData;

// One draw variant of a model: its look under one mesh effect.
struct VertexCache {
  bool IsStatic = false;
  InstanceArrays InstanceData;
  std::int32_t RuntimePackageIndex = 0;
  std::vector<InstancingPackage> PackageList;
  GpuPrototype Prototype;
  bool HaveShadowPass = false;
  std::int32_t OutlinePassIndex = -1;
};

struct MeshEffectTracker {
  std::vector<VertexCache> AllMeshEffects;  // entry i: the variant of effect id i
  std::vector<std::uint8_t> UsedMeshEffects;  // per variant: it holds instances this frame
};

class GpuAnimationManager final : public BaseAnimationManager<GpuAnimator>, public IGpuAnimationUnits {
 public:
  static constexpr std::int32_t InstancePerPackage = 50;

  // Registers the trace names. `time` is the frame time playback reads (null: units stand
  // still); `preferences` null means Platform::Preferences::Shared().
  GpuAnimationManager(Platform::Host::Renderer& renderer, const Platform::Host::FrameTime* time,
                      GpuDrawAssets assets = {}, Platform::Preferences* preferences = nullptr);
  ~GpuAnimationManager() override;

  // ---- Set-up ----
  // Destroys every unit and resets unit ids, reads the device (instancing, low memory), chooses
  // the shadow type, looks the shaders up on the renderer and discards every loaded model.
  // Throws std::invalid_argument "static Shader not find!" or "gpu animation Shader not find!"
  // when the renderer lacks the static or the animated shader.
  void Init() override;
  // Destroys every unit and empties the unit table; unit ids go on growing and the models stay.
  void Clear();

  // ---- Loading and model queries (GpuAnimationModels) ----
  Platform::Routine ASyncLoadUnits(std::vector<std::string> unitNames, std::function<void()> callback = nullptr) {
    return m_models.ASyncLoadUnits(std::move(unitNames), std::move(callback));
  }
  void StartLoadingLevelUnits(std::vector<std::string> unitNames) { m_models.StartLoadingLevelUnits(std::move(unitNames)); }
  GpuAnimationModels& Models() noexcept { return m_models; }
  const GpuAnimationModels& Models() const noexcept { return m_models; }
  std::int32_t GetClipId(std::int32_t typeId, std::string_view clipName) const { return m_models.GetClipId(typeId, clipName); }
  const std::map<std::string, std::int32_t>& GetAllClipNames(std::int32_t unitId);
  std::vector<std::string> GetTriggerNames(std::int32_t typeId) const { return m_models.GetTriggerNames(typeId); }
  std::int32_t GetTriggerId(std::int32_t typeId, std::string_view name) const { return m_models.GetTriggerId(typeId, name); }

  // ---- Spawning ----
  // Every overload throws std::out_of_range for a type id outside the loaded models and
  // std::runtime_error for a model without draw data; no unit is left behind then.
  std::int32_t SpawnNewUnit(const std::string& modelName, std::int32_t unitCount, Vector3 position, Quaternion rotation);
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation);
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                            Color teamColor, Color tintColor);
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                            Vector3 scale);
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                            Vector3 scale, bool hideShadow, Vector3 scaleMultiplier) override;
  std::int32_t SpawnNewUnit(const std::string& modelName, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                            Vector3 scale);
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                            Vector3 scale, Color tintColor, Color teamColor);

  // ---- The unit table ----
  AnimatorTable* AnimatorCollection() override { return m_animators.get(); }
  void SetAnimatorCollection(std::unique_ptr<AnimatorTable> table) override { m_animators = std::move(table); }
  std::unique_ptr<GpuAnimator> CreateAnimator(const std::string& unitType, std::int32_t id) override;
  // An id that is not present is ignored.
  void RemoveAnimator(std::int32_t id) override;
  void RemoveUnit(std::int32_t unitId) override { RemoveAnimator(unitId); }
  void UpdateAllAnimator() override;

  // ---- Per-unit operations (NoSuchUnitError for an id that is not present) ----
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation);
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale);
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale, bool hideShadow,
                           Vector3 scaleMultiplier) override;
  void SetUnitInitialScale(std::int32_t unitId, Vector3 scale);
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override;
  void PlayClipUseRealTimer(std::int32_t unitId, std::int32_t clipId) override;
  void PlayClip(std::int32_t unitId, std::int32_t clipId, float start, float end, bool isLooping);
  void PlayClip(std::int32_t unitId, const std::string& clipName);
  void Stop(std::int32_t unitId) override;
  void Pause(std::int32_t unitId) override;
  void Resume(std::int32_t unitId) override;
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override;
  bool IsFinishPlaying(std::int32_t unitId) override;
  void SetWalkAnimationClipId(std::int32_t unitId, std::int32_t clipId) override;
  void SetIdleAnimationClipId(std::int32_t unitId, std::int32_t clipId) override;
  const std::vector<std::int32_t>& GetActiveTriggers(std::int32_t unitId);
  void GetAttachmentPositionAndRotation(std::int32_t unitId, std::int32_t attachmentId, Vector3& position,
                                        Quaternion& rotation) override;
  void GetAttachmentPositionAndRotation(std::int32_t unitId, const std::string& attachmentName, Vector3& position,
                                        Quaternion& rotation);
  Matrix4 GetAttachmentMatrix(std::int32_t unitId, std::int32_t attachmentId);
  Matrix4 GetAttachmentMatrix(std::int32_t unitId, const std::string& attachmentName);
  void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) override {
    BaseAnimationManager::SetUnitTintColor(unitId, tintColor, labelId, priority);
  }
  void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) override {
    BaseAnimationManager::ClearUnitTintColor(unitId, labelId);
  }

  // Drawing.
  void SetUnitTeamColor(std::int32_t unitId, Color teamColor, Color secondColor) override;
  // The outline colour's alpha is replaced by 1.
  void SetOutlineRender(std::int32_t unitId, bool renderOutline, float outlineWidth, Color outlineColor) override;
  void SetUnitShadowHeight(std::int32_t unitId, float height) override;
  void SetVisible(std::int32_t unitId, bool visible) override;
  // Mesh effects: id e >= 1 is bit e - 1 of the unit's mask; the highest applied id is drawn.
  // Ids outside the model's variants change nothing (Apply and Remove still redraw from the mask).
  void SetMeshEffect(std::int32_t unitId, std::int32_t effectId) override;
  void ApplyMeshEffect(std::int32_t unitId, std::int32_t effectId) override;
  void RemoveMeshEffect(std::int32_t unitId, std::int32_t effectId) override;
  void RemoveAllMeshEffect(std::int32_t unitId);

  // ---- IGpuAnimationUnits queries ----
  std::int32_t GetAnimationTypeId(const std::string& modelName) override { return m_models.GetAnimationTypeId(modelName); }
  void GetUnitBoundsInfo(const std::string& modelName, Vector3& centre, float& radius) override {
    m_models.GetUnitBoundsInfo(modelName, centre, radius);
  }
  std::int32_t GetMeshEffectId(const std::string& effectName) override { return m_models.GetMeshEffectId(effectName); }
  std::int32_t GetAttachmentId(std::int32_t typeId, const std::string& attachmentName) override {
    return m_models.GetAttachmentId(typeId, attachmentName);
  }
  std::vector<std::string> GetAttachmentNames(std::int32_t typeId) override { return m_models.GetAttachmentNames(typeId); }
  float GetAnimationClipDuration(std::int32_t typeId, std::int32_t clipId) override {
    return m_models.GetAnimationClipDuration(typeId, clipId);
  }

  // ---- Shadows ----
  // The level's choice of simple shadows; UpdateShadowType(false) applies it.
  bool IsSimpleShadowDevice = false;
  bool UseSimpleShadow() const noexcept { return m_useSimpleShadow; }
  // Simple shadows when the preference "settings_dynamic_shadow" is 0, on a low-memory device,
  // when the level asks for them, or on a handheld below shader level 41. Unless `init`, a change
  // switches the shadow shader of every variant's shadow passes.
  void UpdateShadowType(bool init);

  // ---- Per frame ----
  // Advances the manager's own loading routine, then, once a load has completed, collects and
  // draws every unit.
  void Update();
  // Fills the packages from the units. A unit whose drawn variant is outside its model's
  // variants is skipped with a warning naming it.
  void ApplyBoneMatrix();
  // Submits one draw per used package and pass to the renderer and empties the packages.
  void Render();

  // ---- Draw state, for tests and tools ----
  // The trackers by model name.
  const std::map<std::string, MeshEffectTracker, std::less<>>& VertexCachePool() const noexcept { return m_vertexCachePool; }
  bool UseInstancing() const noexcept { return m_useInstancing; }
  std::int32_t InstancingPackageSize() const noexcept { return m_instancingPackageSize; }
  bool PreLoadPackage() const noexcept { return m_preLoadPackage; }

 private:
  struct ShaderNames {
    std::string Static, Animated, StaticShadow, SimpleShadow, AnimatedShadow, AnimatedOutline, StaticOutline;
  };

  std::int32_t Spawn(const std::string& modelName, Vector3 position, Quaternion rotation,
                     const GpuUnitPlayback::SpawnExtras& extras);
  const std::string& ModelNameOf(std::int32_t typeId) const;
  void BuildDrawData(const std::string& modelName, const std::string& blobName, bool isStatic);
  void CreatePackage(VertexCache& cache);
  void PreparePackageMaterial(VertexCache& cache, InstancingPackage& package) const;
  Platform::Host::Material ResolveMaterial(const std::string& address, std::string_view fallbackShader);
  Platform::Host::TextureId ResolveTexture(const std::string& address);
  Platform::Host::MeshId ShadowQuad();
  Platform::Host::MeshId EmptyMesh();
  const std::string& ShadowShaderFor(bool isStatic) const;
  void UpdateVertexCacheShadows();
  void CollectUnit(GpuAnimator& animator);
  // The draw record of the animator's model, or null when the pool has none.
  MeshEffectTracker* TrackerOf(GpuAnimator& animator);
  void RenderPackage(VertexCache& cache, std::size_t packageIndex);
  void SetUnitVariant(GpuAnimator& animator) const;

  Platform::Host::Renderer* m_renderer;
  const Platform::Host::FrameTime* m_time;
  GpuDrawAssets m_assets;
  Platform::Preferences* m_preferences;

  std::unique_ptr<AnimatorTable> m_animators;
  std::map<std::string, MeshEffectTracker, std::less<>> m_vertexCachePool;
  // Counts the times the pool dropped its records (Init), so that an animator's remembered record
  // of an earlier pool is not used; starts at 1, since an animator's memo starts at 0.
  std::uint64_t m_vertexCachePoolGeneration = 1;
  // By address; none for an address the host does not know.
  std::map<std::string, std::optional<Platform::Host::Material>, std::less<>> m_materialCache;
  std::map<std::string, Platform::Host::TextureId, std::less<>> m_textureCache;  // by address

  bool m_useInstancing = true;
  std::int32_t m_instancingPackageSize = InstancePerPackage;
  bool m_preLoadPackage = true;
  bool m_useSimpleShadow = false;
  bool m_previousUseSimpleShadow = false;
  ShaderNames m_shaders;
  Platform::Host::Material m_animatedOutlineMaterial, m_staticOutlineMaterial;
  std::unique_ptr<Platform::Host::Mesh> m_emptyMesh, m_shadowQuad;

  // Scratch buffers of package size for the filtered per-instance arrays.
  std::vector<std::int32_t> m_indexBuffer;
  std::vector<float> m_animationFrameBuffer, m_nextAnimationFrameBuffer, m_animationTransitionBuffer;
  std::vector<float> m_shadowHeightBuffer, m_outlineWidthBuffer;
  std::vector<Vector4> m_outlineColorBuffer;
  std::vector<Matrix4> m_matrixBuffer;

  // Trace names.
  std::int32_t m_traceRender = -1, m_traceDrawCall = -1, m_tracePrepareDrawCall = -1, m_traceUnusedMeshEffect = -1,
               m_traceApplyBoneMatrix = -1;

  GpuAnimationModels m_models;  // last: its hooks reach the members above
};

}  // namespace VORN::ZQ_AnimationSystem
