#pragma once
// LineAnimationManager: beams (actor resource type 2): a textured, optionally flipbook-animated
// quad stretched between two points. Each beam type is one material; each unit a LineAnimator.
// Each rendered frame (Update, once loading has finished) every beam's flipbook advances, the
// visible beams of each type are dealt into packages of 32 and each non-empty package is drawn
// once: instanced with the unit quad, or, without instanced drawing, as one batch mesh of 32
// quads (instance index in the vertex colours) drawn with a fixed cover matrix.
//
// The matrix rule (LineAnimator::UpdateMatrix): the unit quad is moved to the midpoint of the two
// ends, turned by the shortest rotation from +x onto the beam and scaled by (length, width,
// Scale.z), so its x extent spans the beam and its y extent is the width; the root rotation
// does not enter it.
//
// Materials are loaded from "Assets/BakedAssets/Effect/Lines/" + name + ".mat" through the
// loader the host gives; a name that cannot be part of an address is refused like a missing
// material. Draw data is kept per beam name.
//
// Ownership: the renderer and frame time are borrowed; the meshes are the manager's. Main thread
// only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Animation/Effects/QuadBatch.h"
#include "Animation/Effects/SequenceImageAnimator.h"
#include "Animation/Managers/BaseAnimationManager.h"
#include "Animation/Managers/UnitManagers.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Renderer.h"
#include "platform/routines/Routine.h"

namespace VORN::ZQ_AnimationSystem {

class LineAnimator final : public SequenceImageAnimator {
 public:
  LineAnimator(std::int32_t instanceId, std::string unitType)
      : SequenceImageAnimator(instanceId, std::move(unitType)) {}

  Vector3 TargetPos{};          // the far end; the near end is the root position
  float Width = 0.2f;           // OriginalWidth x Scale.y after each transform update
  float OriginalWidth = 0.2f;   // the width before scaling

  // Far end = target, then UpdateMatrix.
  void UpdateTargets(Vector3 target) {
    TargetPos = target;
    UpdateMatrix();
  }
  // The matrix rule (see the manager's comment) and the drawn width.
  void UpdateMatrix();
};

// The shortest rotation that turns +x onto `direction`: the identity for a zero direction, a
// half turn about +y for -x.
Quaternion RotationFromXAxis(Vector3 direction);

struct LineInstanceData {
  std::vector<std::vector<Matrix4>> WorldMatrix;
  std::vector<std::vector<float>> FrameIndex, TransitionProgress, Widths;
  std::vector<std::vector<Vector4>> StartPts, EndPts, TintColor;

  void AppendPackage(std::size_t size);
};

struct LineDataCache {
  bool IsStatic = false;
  LineInstanceData InstanceData;
  std::int32_t RuntimePackageIndex = 0;
  std::vector<InstancingPackage> PackageList;
  Platform::Host::Material SourceMaterial;
  std::int32_t Layer = 1;
};

class LineAnimationManager final : public BaseAnimationManager<LineAnimator>, public ILineAnimationUnits {
 public:
  static constexpr std::int32_t InstancePerPackage = 32;
  static constexpr std::string_view AddressPrefix = "Assets/BakedAssets/Effect/Lines/";

  LineAnimationManager(Platform::Host::Renderer& renderer, const Platform::Host::FrameTime* time,
                       EffectMaterialLoader loadMaterial);

  // ---- Set-up and loading ----
  // Ends every unit, resets unit ids, reads the device's instancing support, makes the meshes
  // the path needs and forgets every loaded beam type.
  void Init() override;
  // Loads the named beam types one after the other (a name loaded already is skipped; a missing
  // material is logged "Failed to load material for " + name + " at " + path and the type gets no
  // type id), then marks loading finished, calls `callBack` and writes the timing line.
  Platform::Routine ASyncLoadUnits(std::vector<std::string> unitNames, std::function<void()> callBack = nullptr);
  // Starts ASyncLoadUnits on the manager's own runner, which Update pumps.
  void StartLoadingLevelUnits(std::vector<std::string> unitNames);
  bool FinishLoading() const noexcept { return m_finishLoading; }
  std::int32_t GetAnimationTypeId(const std::string& unitTypeName) override;
  std::int32_t GetAttachmentId(std::int32_t, const std::string&) const { return -1; }
  std::vector<std::string> GetAttachmentNames(std::int32_t) const { return {}; }

  // ---- Spawning (the rotation is ignored unless a target is given; a type id outside the
  // loaded types throws std::out_of_range) ----
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation);
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation);
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale) override;
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale, Color color);
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Color color);
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale);
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 targetPos, float width);
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 targetPos, float width);
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 targetPos, float width, Color color);

  // ---- Per-unit operations; ids without a unit are ignored unless noted ----
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Vector3 targetPosition) override;
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation);
  // NoSuchUnitError for an id without a unit.
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale);
  void UpdateUnitTarget(std::int32_t unitId, Vector3 targetPos);
  // NoSuchUnitError for an id without a unit.
  void UpdateLineWidth(std::int32_t unitId, float width);
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override;
  void PlayClip(std::int32_t unitId, const std::string& clipName);
  void PlayClip(std::int32_t unitId, std::int32_t clipId, float start, float end, bool isLooping);
  void Play(std::int32_t unitId);
  void Stop(std::int32_t unitId) override;
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override;
  // True for an id without a unit; else whether its flipbook is not playing.
  bool IsFinishPlaying(std::int32_t unitId) override;
  void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) override {
    BaseAnimationManager::SetUnitTintColor(unitId, tintColor, labelId, priority);
  }
  void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) override {
    BaseAnimationManager::ClearUnitTintColor(unitId, labelId);
  }
  // NoSuchUnitError for an id without a unit.
  Matrix4 GetAttachmentMatrix(std::int32_t unitId) { return Require(unitId).LocalToWorldMatrix(); }
  void GetAttachmentPositionAndRotation(std::int32_t unitId, Vector3& position, Quaternion& rotation);
  void RemoveUnit(std::int32_t unitId) override { RemoveAnimator(unitId); }
  void ClearAllUnits() { DestoryAllAnimator(); }

  // ---- The unit table ----
  AnimatorTable* AnimatorCollection() override { return m_animators.get(); }
  void SetAnimatorCollection(std::unique_ptr<AnimatorTable> table) override { m_animators = std::move(table); }
  std::unique_ptr<LineAnimator> CreateAnimator(const std::string& unitType, std::int32_t id) override;
  void RemoveAnimator(std::int32_t id) override;

  // ---- Per frame ----
  // Pumps the manager's routines; once loading has finished: UpdateAllAnimator, CollectData,
  // Render.
  void Update();
  void UpdateAllAnimator() override;
  void CollectData();
  void Render();

  // ---- Draw state, for tests and tools ----
  const std::map<std::string, LineDataCache, std::less<>>& DataCachePool() const noexcept { return m_dataCachePool; }
  bool UseInstancing() const noexcept { return m_useInstancing; }
  const Matrix4& CoverMapMatrix() const noexcept { return m_coverMapMatrix; }
  Platform::Host::MeshId QuadMesh() const noexcept { return m_quadMesh ? m_quadMesh->Id() : 0; }
  Platform::Host::MeshId MasterMesh() const noexcept { return m_masterMesh ? m_masterMesh->Id() : 0; }

 private:
  Platform::Routine AsynicLoadUnitData(std::string unitName);
  void AddDataCache(const std::string& unitName, bool isStaticImage, bool useInstancing);
  void CreatePackage(LineDataCache& cache, const Platform::Host::Material& material);
  std::int32_t Spawn(const std::string& unitType, Vector3 position);
  const std::string& NameOf(std::int32_t unitTypeId) const;

  Platform::Host::Renderer* m_renderer;
  const Platform::Host::FrameTime* m_time;
  EffectMaterialLoader m_loadMaterial;

  std::map<std::string, Platform::Host::Material, std::less<>> m_materialsDict;
  std::unique_ptr<AnimatorTable> m_animators;
  std::vector<std::string> m_prototypeNames;
  std::map<std::string, LineDataCache, std::less<>> m_dataCachePool;
  std::int32_t m_instancingPackageSize = InstancePerPackage;
  bool m_useInstancing = true;
  bool m_finishLoading = false;
  std::unique_ptr<Platform::Host::Mesh> m_quadMesh, m_masterMesh;
  Matrix4 m_coverMapMatrix;
  Platform::RoutineRunner m_routines;  // last: its routines go first
};

}  // namespace VORN::ZQ_AnimationSystem
