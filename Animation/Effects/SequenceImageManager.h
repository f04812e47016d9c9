#pragma once
// SequenceImageManager: flipbooks (effect kind 0). One material per flipbook name holds the
// sprite sheet and its grid; every live unit is a SequenceImageAnimator. Each frame the facade
// advances every unit (UpdateAllAnimator), deals the visible ones into packages of at most 100
// per flipbook (CollectData) and draws each non-empty package once (Render): instanced with the
// unit quad, or, on a device without instanced drawing, as one batch mesh of 100 quads whose
// vertex colours carry the instance index (the shader hides the quads at or above "unitCount").
// Packages and their arrays only grow, to the busiest frame's need, and are reused.
//
// Materials are loaded by address ("Assets/BakedAssets/Effect/" + name + ".mat") through the
// loader the host gives. The manager draws copies of them, with the keywords "INSTANCING_ON" or
// "Scripted" and "Animated" set for the path and the flipbook.
//
// Ownership: the renderer and the frame time are borrowed and must outlive the manager; the
// meshes are the manager's. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Animation/Effects/EffectUnitManager.h"
#include "Animation/Effects/QuadBatch.h"
#include "Animation/Effects/SequenceImageAnimator.h"
#include "Animation/Managers/BaseAnimationManager.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Material.h"
#include "platform/host/Mesh.h"
#include "platform/host/Renderer.h"

namespace VORN::ZQ_AnimationSystem {

struct SequenceImageDataCache {
  bool IsStatic = false;
  ZQ_AnimationSystem::InstanceData InstanceData;  // only WorldMatrix, FrameIndex and TintColor are used
  std::int32_t RuntimePackageIndex = 0;
  std::vector<InstancingPackage> PackageList;
  Platform::Host::Material SourceMaterial;
  std::int32_t Layer = 1;
};

class SequenceImageManager final : public BaseAnimationManager<SequenceImageAnimator>, public EffectUnitManager {
 public:
  static constexpr std::int32_t InstancePerPackage = 100;
  static constexpr std::string_view AddressPrefix = "Assets/BakedAssets/Effect/";

  // `time` null: flipbooks stand still.
  SequenceImageManager(Platform::Host::Renderer& renderer, const Platform::Host::FrameTime* time,
                       EffectMaterialLoader loadMaterial);

  static Color EncodeIntToColor(std::int32_t index) { return ZQ_AnimationSystem::EncodeIntToColor(index); }

  // ---- Set-up and loading ----
  // Reads the device's instancing support, ends every unit, resets unit ids and forgets every
  // loaded flipbook; the meshes and package size stay.
  void Init() override;
  // Loads the named flipbooks, then marks loading finished. A name whose material is missing (or
  // that cannot be an address) is logged "Failed to load material at " + name and skipped; the
  // rest still load. A name already loaded is skipped.
  Platform::Routine ASyncLoadUnits(std::vector<std::string> unitNames) override;
  bool FinishLoading() const noexcept { return m_finishLoading; }
  // Forgets the materials only.
  void Clear() override { m_materialsDict.clear(); }
  std::int32_t GetAnimationTypeId(const std::string& unitTypeName) const;

  // ---- Units ----
  // Every form ignores the rotation and returns the new unit's id; a type id outside the loaded
  // flipbooks throws std::out_of_range.
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale) override;
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation);
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation);
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale);
  // The tint is written straight to the flipbook, without a tint label.
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale, Color tintColor);

  // Per-unit operations: NoSuchUnitError for an id not present, except RemoveUnit.
  void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) override {
    BaseAnimationManager::SetUnitTintColor(unitId, tintColor, labelId, priority);
  }
  void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) override {
    BaseAnimationManager::ClearUnitTintColor(unitId, labelId);
  }
  void SetUnitInitialScale(std::int32_t unitId, Vector3 scale) override;
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override { Require(unitId).SetSpeed(speed); }
  bool IsFinishPlaying(std::int32_t unitId) override { return !Require(unitId).IsPlaying(); }
  // Root position only (the rotation is ignored).
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation) override;
  // Root position, rotation and scale.
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) override;
  void Stop(std::int32_t unitId) override { Require(unitId).Stop(); }
  void PlayClip(std::int32_t unitId, std::int32_t) override { Require(unitId).Play(); }
  void Play(std::int32_t unitId) override { Require(unitId).Play(); }
  void PlayClip(std::int32_t unitId, std::int32_t, float start, float end, bool isLooping) override {
    Require(unitId).Play(start, end, isLooping);
  }
  void PlayClip(std::int32_t unitId, const std::string&) override { Require(unitId).Play(); }
  Platform::Host::Matrix4 GetAttachmentMatrix(std::int32_t unitId) override { return Require(unitId).LocalToWorldMatrix(); }
  void GetAttachmentPositionAndRotation(std::int32_t unitId, Vector3& position, Quaternion& rotation) override;
  std::int32_t GetAttachmentId(std::int32_t, const std::string&) const { return -1; }
  std::vector<std::string> GetAttachmentNames(std::int32_t) const { return {}; }
  void RemoveUnit(std::int32_t unitId) override { RemoveAnimator(unitId); }
  void ClearAllUnits() override { DestoryAllAnimator(); }

  // ---- The unit table ----
  AnimatorTable* AnimatorCollection() override { return m_animators.get(); }
  void SetAnimatorCollection(std::unique_ptr<AnimatorTable> table) override { m_animators = std::move(table); }
  std::unique_ptr<SequenceImageAnimator> CreateAnimator(const std::string& unitType, std::int32_t id) override;
  void RemoveAnimator(std::int32_t id) override;

  // ---- Per frame (the facade calls these in this order) ----
  void UpdateAllAnimator() override;
  void CollectData();
  void Render();

  // ---- Draw state, for tests and tools ----
  const std::map<std::string, SequenceImageDataCache, std::less<>>& DataCachePool() const noexcept { return m_dataCachePool; }
  const std::vector<std::string>& PrototypeNames() const noexcept { return m_prototypeNames; }
  bool UseInstancing() const noexcept { return m_useInstancing; }
  Platform::Host::MeshId QuadMesh() const noexcept { return m_quadMesh ? m_quadMesh->Id() : 0; }
  Platform::Host::MeshId MasterMesh() const noexcept { return m_masterMesh ? m_masterMesh->Id() : 0; }

 private:
  void AddDataCache(const std::string& unitName, bool isStaticImage, bool useInstancing);
  void CreatePackage(SequenceImageDataCache& cache, const Platform::Host::Material& material);
  void EnsureMeshes();
  std::int32_t Spawn(const std::string& unitType, Vector3 position, const Vector3* scale, const Color* tint);
  const std::string& NameOf(std::int32_t unitTypeId) const;

  Platform::Host::Renderer* m_renderer;
  const Platform::Host::FrameTime* m_time;
  EffectMaterialLoader m_loadMaterial;

  std::map<std::string, Platform::Host::Material, std::less<>> m_materialsDict;
  std::unique_ptr<AnimatorTable> m_animators;
  std::vector<std::string> m_prototypeNames;
  std::map<std::string, SequenceImageDataCache, std::less<>> m_dataCachePool;
  std::int32_t m_instancingPackageSize = InstancePerPackage;
  bool m_useInstancing = true;
  bool m_finishLoading = false;
  std::unique_ptr<Platform::Host::Mesh> m_quadMesh, m_masterMesh;
};

}  // namespace VORN::ZQ_AnimationSystem
