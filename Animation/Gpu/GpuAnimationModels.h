#pragma once
// GpuAnimationModels: the model tables of the GPU animation manager, how a level's models are
// loaded into them, and the model queries. The manager owns one and forwards its loading and
// query operations to it; the drawing and the animators read the tables through the accessors.
//
// Tables (all keyed by name):
//   * unit data by model name;
//   * AnimationInfo by model name and by blob name (models baked into one blob share one);
//   * AnimationTexture (bone texture) by blob name;
//   * model names in load order: a model's type id is its position there, stable for the
//     manager's life (later loads only append);
//   * mesh-effect name -> effect id, from the loaded mesh-effect collection.
//
// Loading (ASyncLoadUnits) is a routine over asynchronous asset loads: the mesh-effect collection
// and the catalogue when not loaded yet, then the unit data of the requested models not held
// yet, all in one batch, then each model's blob. What the drawing makes of a loaded model (draw
// variants, the bone texture on the GPU, the shadow type) goes through the hooks, which the host
// fills; without hooks nothing is drawn and everything else works, as in the tests.
//
// Ownership: the tables own the loaded data; model information is shared with the units through
// shared_ptr<const AnimationInfo> and never changes once entered. Pointers and references from
// the accessors stay valid until Init() or destruction. A routine from ASyncLoadUnits refers to
// this object and must end or be dropped before it goes (the own runner's routines are dropped
// first on destruction).
//
// Main thread only; the routines advance once per rendered frame.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Animation/Gpu/AnimationAssets.h"
#include "Animation/Gpu/AnimationBlob.h"
#include "Animation/Gpu/AnimationInfo.h"
#include "platform/host/Renderer.h"
#include "platform/routines/Routine.h"

namespace VORN::ZQ_AnimationSystem {

// Raised when a model's blob cannot be read: "Failed to load animation info of <blob> for unit
// <model>", carrying the cause (a BlobFormatError, or the reason the blob asset did not load).
class AnimationInfoLoadError : public std::runtime_error {
 public:
  AnimationInfoLoadError(const std::string& blobName, const std::string& modelName, std::string cause);
  const std::string& Cause() const noexcept { return m_cause; }

 private:
  std::string m_cause;
};

// What the host does for the models; every hook may be empty.
struct GpuModelHooks {
  // Makes the GPU texture of a bone texture (width x height, four half-float channels, no
  // mipmaps, point filtering, the texel bytes unchanged); 0 when it could not.
  std::function<Platform::Host::TextureId(const AnimationTexture&)> UploadBoneTexture;
  std::function<void(Platform::Host::TextureId)> DestroyBoneTexture;
  // The draw data of a model once it is in the tables: a static model, or an animated one from
  // its blob's name.
  std::function<void(const std::string& modelName)> BuildStaticDrawData;
  std::function<void(const std::string& modelName, const std::string& blobName)> BuildAnimatedDrawData;
  // Chooses the shadow type again after a completed load.
  std::function<void()> LoadCompleted;
};

class GpuAnimationModels {
 public:
  // Mesh-effect ids are bits of a 32-bit mask (id e is bit e - 1), so the collection's effects
  // past this id are refused: they would alias lower ones.
  static constexpr std::int32_t MaxMeshEffectId = 32;

  GpuAnimationModels() = default;
  explicit GpuAnimationModels(GpuModelHooks hooks) : m_hooks(std::move(hooks)) {}
  // Destroys every bone texture, empties the unit data and forgets the mesh-effect collection.
  ~GpuAnimationModels();
  GpuAnimationModels(const GpuAnimationModels&) = delete;
  GpuAnimationModels& operator=(const GpuAnimationModels&) = delete;

  void SetHooks(GpuModelHooks hooks) { m_hooks = std::move(hooks); }

  // Discards the loaded models, blobs' model information, bone textures (destroyed) and type
  // ids; keeps the catalogue and the mesh-effect collection (and its name table).
  void Init();

  // ---- Loading ----
  // The loading routine: the caller runs it a step per rendered frame until it ends. A blob that
  // cannot be read ends it with an AnimationInfoLoadError; a missing catalogue or mesh-effect
  // collection with a std::runtime_error. A model missing from the catalogue, or whose unit data
  // does not load, is logged and skipped; the others still load.
  Platform::Routine ASyncLoadUnits(std::vector<std::string> unitNames, std::function<void()> callback = nullptr);
  // The same routine on this object's own runner (pumped by PumpRoutines), without a callback.
  void StartLoadingLevelUnits(std::vector<std::string> unitNames);
  void PumpRoutines() { m_routines.Pump(); }
  std::size_t RunningRoutineCount() const noexcept { return m_routines.RunningCount(); }

  // ---- Model queries (type id = position in the load order) ----
  // -1 when the model is not loaded.
  std::int32_t GetAnimationTypeId(std::string_view modelName) const;
  // (0, 0, 0) and 0 when the model is not loaded.
  void GetUnitBoundsInfo(std::string_view modelName, Platform::Vector3& centre, float& radius) const;
  // The queries below throw std::out_of_range for a type id outside 0 .. loaded models - 1.
  std::int32_t GetClipId(std::int32_t typeId, std::string_view clipName) const;  // -1: none
  const std::map<std::string, std::int32_t>& GetAllClipNames(std::int32_t typeId) const;
  // In attachment id order; empty for a model without attachments.
  std::vector<std::string> GetAttachmentNames(std::int32_t typeId) const;
  std::int32_t GetAttachmentId(std::int32_t typeId, std::string_view attachmentName) const;  // -1: none
  // In event id order; empty for a model without events.
  std::vector<std::string> GetTriggerNames(std::int32_t typeId) const;
  std::int32_t GetTriggerId(std::int32_t typeId, std::string_view eventName) const;  // -1: none
  // The clip's frames / 30 in seconds; 0 when the model has no clip of that id.
  float GetAnimationClipDuration(std::int32_t typeId, std::int32_t clipId) const;
  // -1 for a name not in the loaded mesh-effect collection (or when none is loaded).
  std::int32_t GetMeshEffectId(std::string_view effectName) const;

  // ---- Tables, for the drawing and the animators ----
  // The model information of a type id (throws std::out_of_range like the queries).
  const std::shared_ptr<const AnimationInfo>& GetAnimationInfo(std::int32_t typeId) const;
  // By model or blob name; null when not held.
  std::shared_ptr<const AnimationInfo> FindAnimationInfo(std::string_view name) const;
  const AnimationUnitData* FindUnitData(std::string_view modelName) const;
  const AnimationTexture* FindAnimationTexture(std::string_view blobName) const;
  const std::vector<std::string>& PrototypeNames() const noexcept { return m_prototypeNames; }
  const std::vector<MeshEffect>& DynamicMeshEffects() const noexcept { return m_dynamicMeshEffects; }
  const std::shared_ptr<MeshEffectCollection>& MeshCollection() const noexcept { return m_meshCollection; }
  const std::shared_ptr<AnimationModelCollection>& ModelCollection() const noexcept { return m_animationModelCollection; }
  std::size_t AnimationTextureCount() const noexcept { return m_animationTextures.size(); }
  // Set once a load has completed; drawing runs only while it is set.
  bool FinishLoading() const noexcept { return m_finishLoading; }

 private:
  // Unit data of the named models not held yet, in one batch.
  Platform::Routine AsynicLoadUnitData(std::vector<std::string> unitNames);
  Platform::Routine LoadMeshEffectCollection();
  // Enters a loaded unit data asset under `name`; loads and reads its blob first for an
  // animated model.
  Platform::Routine AddModel(std::string name, std::shared_ptr<AnimationUnitData> data);
  void RebuildMeshEffectDict();
  void DestroyTextures();
  const std::string& ModelNameOf(std::int32_t typeId) const;
  const AnimationInfo& InfoOf(std::int32_t typeId) const;

  GpuModelHooks m_hooks;
  std::map<std::string, std::shared_ptr<AnimationUnitData>, std::less<>> m_prototypesData;
  std::map<std::string, std::shared_ptr<const AnimationInfo>, std::less<>> m_animInfoDict;
  std::map<std::string, AnimationTexture, std::less<>> m_animationTextures;
  std::vector<std::string> m_prototypeNames;
  std::map<std::string, std::int32_t, std::less<>> m_typeIds;  // model name -> position in m_prototypeNames
  std::map<std::string, std::int32_t, std::less<>> m_meshEffectDict;
  std::vector<MeshEffect> m_dynamicMeshEffects;
  std::shared_ptr<MeshEffectCollection> m_meshCollection;
  std::shared_ptr<AnimationModelCollection> m_animationModelCollection;
  bool m_finishLoading = false;
  Platform::RoutineRunner m_routines;  // last: its routines go first
};

}  // namespace VORN::ZQ_AnimationSystem
