#pragma once
// The recording managers, one per actor resource kind: GPU-animated models, beams, effects,
// prop models and sprites. Each offers its kind's per-unit interface (UnitManagers.h) over
// RecordingManager: calls are applied to the unit's RecordingAnimator and logged (see
// RecordingManager.h for the log's form and the handling of unknown ids).

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Animation/Managers/UnitManagers.h"
#include "Animation/Recording/RecordingManager.h"

namespace VORN::ZQ_AnimationSystem {

// The calls every kind's interface has, applied and logged the same way for each kind.
template <class Units>
class RecordingUnits : public RecordingManager, public Units {
 public:
  std::int32_t GetAnimationTypeId(const std::string& modelName) override {
    const std::int32_t typeId = TypeIdOf(modelName);
    RecordQuery("GetAnimationTypeId", typeId, modelName);
    return typeId;
  }
  void Stop(std::int32_t unitId) override {
    Require(unitId).Stop();
    Record("Stop", unitId);
  }
  bool IsFinishPlaying(std::int32_t unitId) override {
    const bool finished = FinishOf(unitId);
    RecordQuery("IsFinishPlaying", finished, unitId);
    return finished;
  }
  void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) override {
    RecordSetTint(unitId, tintColor, labelId, priority);
  }
  void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) override { RecordClearTint(unitId, labelId); }
  void RemoveUnit(std::int32_t unitId) override { RecordRemove(unitId); }
};

// GPU-animated unit models. Like the drawing manager, RemoveUnit of an id that is not present
// does nothing (and logs nothing), and Clear() destroys every unit while unit ids go on growing.
class RecordingGpuAnimationManager final : public RecordingUnits<IGpuAnimationUnits> {
 public:
  // ---- Scripting ----
  // What GetAnimationClipDuration answers (otherwise 0).
  void SetClipDuration(std::int32_t typeId, std::int32_t clipId, float seconds);
  // A model's attachment names; an attachment's id is its position.
  void SetAttachmentNames(std::int32_t typeId, std::vector<std::string> names);
  // What GetAttachmentPositionAndRotation answers for that unit and attachment until the unit is
  // removed (otherwise the unit's root position and rotation).
  void SetAttachmentPose(std::int32_t unitId, std::int32_t attachmentId, Vector3 position, Quaternion rotation);
  // The mesh-effect collection: an effect's id is its position.
  void SetMeshEffectNames(std::vector<std::string> names) { m_meshEffectNames = std::move(names); }

  // Destroys every unit and empties the table; the id counter is unchanged.
  void Clear();
  void RemoveAnimator(std::int32_t id) override;
  void DestoryAllAnimator() override;

  // ---- IGpuAnimationUnits, beyond the shared calls ----
  void GetUnitBoundsInfo(const std::string& modelName, Vector3& centre, float& radius) override {
    RecordBounds(modelName, centre, radius);
  }
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                            Vector3 scale, bool hideShadow, Vector3 scaleMultiplier) override;
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override;
  void PlayClipUseRealTimer(std::int32_t unitId, std::int32_t clipId) override;
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override { RecordSpeed(unitId, speed); }
  void Pause(std::int32_t unitId) override;
  void Resume(std::int32_t unitId) override;
  void SetVisible(std::int32_t unitId, bool visible) override { RecordVisible(unitId, visible); }
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale, bool hideShadow,
                           Vector3 scaleMultiplier) override {
    RecordShadowedTransform(unitId, position, rotation, scale, hideShadow, scaleMultiplier);
  }
  void RemoveUnit(std::int32_t unitId) override;
  void SetMeshEffect(std::int32_t unitId, std::int32_t effectId) override {
    RecordFor(unitId, "SetMeshEffect", effectId);
  }
  void ApplyMeshEffect(std::int32_t unitId, std::int32_t effectId) override {
    RecordFor(unitId, "ApplyMeshEffect", effectId);
  }
  void RemoveMeshEffect(std::int32_t unitId, std::int32_t effectId) override {
    RecordFor(unitId, "RemoveMeshEffect", effectId);
  }
  std::int32_t GetMeshEffectId(const std::string& effectName) override;
  void SetUnitTeamColor(std::int32_t unitId, Color teamColor, Color secondColor) override {
    RecordFor(unitId, "SetUnitTeamColor", teamColor, secondColor);
  }
  void SetUnitShadowHeight(std::int32_t unitId, float height) override;
  void SetOutlineRender(std::int32_t unitId, bool renderOutline, float outlineWidth, Color outlineColor) override {
    RecordFor(unitId, "SetOutlineRender", renderOutline, outlineWidth, outlineColor);
  }
  void SetWalkAnimationClipId(std::int32_t unitId, std::int32_t clipId) override {
    RecordFor(unitId, "SetWalkAnimationClipId", clipId);
  }
  void SetIdleAnimationClipId(std::int32_t unitId, std::int32_t clipId) override {
    RecordFor(unitId, "SetIdleAnimationClipId", clipId);
  }
  std::int32_t GetAttachmentId(std::int32_t typeId, const std::string& attachmentName) override;
  std::vector<std::string> GetAttachmentNames(std::int32_t typeId) override;
  void GetAttachmentPositionAndRotation(std::int32_t unitId, std::int32_t attachmentId, Vector3& position,
                                        Quaternion& rotation) override;
  float GetAnimationClipDuration(std::int32_t typeId, std::int32_t clipId) override;

 private:
  struct Pose {
    Vector3 position;
    Quaternion rotation;
  };

  std::map<std::pair<std::int32_t, std::int32_t>, float> m_clipDurations;  // (type id, clip id)
  std::map<std::int32_t, std::vector<std::string>> m_attachmentNames;       // by type id
  std::map<std::pair<std::int32_t, std::int32_t>, Pose> m_attachmentPoses;  // (unit id, attachment id)
  std::vector<std::string> m_meshEffectNames;
};

// Beams.
class RecordingLineAnimationManager final : public RecordingUnits<ILineAnimationUnits> {
 public:
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                            Vector3 scale) override;
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override { RecordPlay(unitId, clipId); }
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override { RecordSpeed(unitId, speed); }
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Vector3 targetPosition) override;
};

// Effects. Unit ids are plain manager ids here (they carry no effect kind).
class RecordingParticleManager final : public RecordingUnits<IParticleUnits> {
 public:
  // Destroys every unit and empties the table; the id counter is unchanged.
  void ClearAllParticles();

  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                            Vector3 scale) override;
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override { RecordPlay(unitId, clipId); }
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override { RecordSpeed(unitId, speed); }
  void SetVisible(std::int32_t unitId, bool visible) override { RecordVisible(unitId, visible); }
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) override;
};

// Prop models.
class RecordingPropModelManager final : public RecordingUnits<IPropModelUnits> {
 public:
  void GetUnitBoundsInfo(const std::string& modelName, Vector3& centre, float& radius) override {
    RecordBounds(modelName, centre, radius);
  }
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                            Vector3 scale, bool hideShadow, Vector3 scaleMultiplier) override;
  void SetVisible(std::int32_t unitId, bool visible) override { RecordVisible(unitId, visible); }
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale, bool hideShadow,
                           Vector3 scaleMultiplier) override {
    RecordShadowedTransform(unitId, position, rotation, scale, hideShadow, scaleMultiplier);
  }
  void SetMeshEffect(std::int32_t unitId, std::int32_t effectId) override {
    RecordFor(unitId, "SetMeshEffect", effectId);
  }
  void ApplyMeshEffect(std::int32_t unitId, std::int32_t effectId) override {
    RecordFor(unitId, "ApplyMeshEffect", effectId);
  }
  void RemoveMeshEffect(std::int32_t unitId, std::int32_t effectId) override {
    RecordFor(unitId, "RemoveMeshEffect", effectId);
  }
};

// Sprites.
class RecordingSpriteManager final : public RecordingUnits<ISpriteUnits> {
 public:
  void GetUnitBoundsInfo(const std::string& modelName, Vector3& centre, float& radius) override {
    RecordBounds(modelName, centre, radius);
  }
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                            Vector3 scale, bool hideShadow, Vector3 scaleMultiplier, bool disableCameraFacing,
                            bool centerAnchor, bool flipSpriteX, bool flipSpriteY,
                            std::int32_t renderPriority) override;
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override { RecordPlay(unitId, clipId); }
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override { RecordSpeed(unitId, speed); }
  void SetVisible(std::int32_t unitId, bool visible) override { RecordVisible(unitId, visible); }
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale, bool hideShadow,
                           Vector3 scaleMultiplier) override {
    RecordShadowedTransform(unitId, position, rotation, scale, hideShadow, scaleMultiplier);
  }
};

// One recording manager of each kind, as a host or a test hands them to the actor presentation.
struct RecordingManagerSet {
  RecordingGpuAnimationManager Gpu;
  RecordingLineAnimationManager Beam;
  RecordingParticleManager Particle;
  RecordingPropModelManager PropModel;
  RecordingSpriteManager Sprite;

  struct Named {
    const char* Name;
    RecordingManager* Manager;
  };
  // The five in trace order, with the names traces give them: gpu, beam, particle, prop, sprite.
  std::array<Named, 5> All() noexcept {
    return {{{"gpu", &Gpu}, {"beam", &Beam}, {"particle", &Particle}, {"prop", &PropModel}, {"sprite", &Sprite}}};
  }
  // Every kind "loads" the same model names.
  void LoadModels(const std::vector<std::string>& names) {
    for (const Named& kind : All()) kind.Manager->LoadModels(names);
  }
  void ClearCalls() {
    for (const Named& kind : All()) kind.Manager->ClearCalls();
  }
  // Every manager's logged calls in trace order, each prefixed by its manager's name and a space.
  std::vector<std::string> NamedCalls() {
    std::vector<std::string> calls;
    for (const Named& kind : All())
      for (const std::string& call : kind.Manager->Calls()) calls.push_back(std::string(kind.Name) + " " + call);
    return calls;
  }
};

}  // namespace VORN::ZQ_AnimationSystem
