#pragma once
// The per-unit interface of each manager kind: the operations the actor presentation calls, on
// the manager its actor resource type selects (GpuAnimation 1, BeamAnimation 2,
// ParticleAnimation 3, PropModel 5, Sprite 6), once per model actor and rendered frame.
//
// Unit ids are the ids SpawnNewUnit returned; an id the manager did not hand out or has removed
// is the caller's fault (each manager documents what it does then). Type ids come from
// GetAnimationTypeId: -1 when the manager has no loaded model of that name, otherwise stable
// until the manager is initialised again. The unit count of SpawnNewUnit is passed as 0 and not
// used. Positions, rotations and scales are single-precision world-space values.
//
// The order of calls within a frame: SpawnNewUnit on the first frame; then Stop (on reset),
// PlayClip or PlayClipUseRealTimer and SetUnitAnimationSpeed when the clip starts; walk and idle
// clips; Pause; Resume; a speed change; IsFinishPlaying; tint set and clear, team colour, mesh
// effect, visibility, shadow height, outline; mesh-effect commands; UpdateUnitTransform; then
// GetAttachmentPositionAndRotation for each bound attachment. RemoveUnit when the actor goes.

#include <cstdint>
#include <string>
#include <vector>

#include "Animation/Managers/BaseAnimator.h"

namespace VORN::ZQ_AnimationSystem {

// GPU-animated unit models (resource type 1).
class IGpuAnimationUnits {
 public:
  virtual ~IGpuAnimationUnits() = default;
  virtual std::int32_t GetAnimationTypeId(const std::string& modelName) = 0;
  // (0, 0, 0) and 0 for a name the manager has not loaded.
  virtual void GetUnitBoundsInfo(const std::string& modelName, Vector3& centre, float& radius) = 0;
  virtual std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                                    Vector3 scale, bool hideShadow, Vector3 scaleMultiplier) = 0;
  virtual void PlayClip(std::int32_t unitId, std::int32_t clipId) = 0;             // on game time
  virtual void PlayClipUseRealTimer(std::int32_t unitId, std::int32_t clipId) = 0; // on unscaled real time
  virtual void SetUnitAnimationSpeed(std::int32_t unitId, float speed) = 0;
  virtual void Stop(std::int32_t unitId) = 0;
  virtual void Pause(std::int32_t unitId) = 0;
  virtual void Resume(std::int32_t unitId) = 0;
  // True when the unit is not playing: the end of its clip.
  virtual bool IsFinishPlaying(std::int32_t unitId) = 0;
  virtual void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) = 0;
  // A negative label id removes every label.
  virtual void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) = 0;
  virtual void SetVisible(std::int32_t unitId, bool visible) = 0;
  // Also advances the unit's playback by the frame's time step.
  virtual void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale,
                                   bool hideShadow, Vector3 scaleMultiplier) = 0;
  virtual void RemoveUnit(std::int32_t unitId) = 0;
  virtual void SetMeshEffect(std::int32_t unitId, std::int32_t effectId) = 0;
  virtual void ApplyMeshEffect(std::int32_t unitId, std::int32_t effectId) = 0;
  virtual void RemoveMeshEffect(std::int32_t unitId, std::int32_t effectId) = 0;
  // -1 for a name not in the loaded mesh-effect collection (or when none is loaded).
  virtual std::int32_t GetMeshEffectId(const std::string& effectName) = 0;
  virtual void SetUnitTeamColor(std::int32_t unitId, Color teamColor, Color secondColor) = 0;
  virtual void SetUnitShadowHeight(std::int32_t unitId, float height) = 0;
  virtual void SetOutlineRender(std::int32_t unitId, bool renderOutline, float outlineWidth, Color outlineColor) = 0;
  virtual void SetWalkAnimationClipId(std::int32_t unitId, std::int32_t clipId) = 0;
  virtual void SetIdleAnimationClipId(std::int32_t unitId, std::int32_t clipId) = 0;
  // -1 when the model has no attachment of that name.
  virtual std::int32_t GetAttachmentId(std::int32_t typeId, const std::string& attachmentName) = 0;
  virtual std::vector<std::string> GetAttachmentNames(std::int32_t typeId) = 0;
  // The attachment point's current world position and rotation.
  virtual void GetAttachmentPositionAndRotation(std::int32_t unitId, std::int32_t attachmentId, Vector3& position,
                                                Quaternion& rotation) = 0;
  // Seconds; 0 when the model has no clip of that id.
  virtual float GetAnimationClipDuration(std::int32_t typeId, std::int32_t clipId) = 0;
};

// Beams (resource type 2).
class ILineAnimationUnits {
 public:
  virtual ~ILineAnimationUnits() = default;
  virtual std::int32_t GetAnimationTypeId(const std::string& modelName) = 0;
  virtual std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                                    Vector3 scale) = 0;
  virtual void PlayClip(std::int32_t unitId, std::int32_t clipId) = 0;
  virtual void SetUnitAnimationSpeed(std::int32_t unitId, float speed) = 0;
  virtual void Stop(std::int32_t unitId) = 0;
  virtual bool IsFinishPlaying(std::int32_t unitId) = 0;
  virtual void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) = 0;
  virtual void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) = 0;
  // Stretches the beam from `position` to `targetPosition`.
  virtual void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Vector3 targetPosition) = 0;
  virtual void RemoveUnit(std::int32_t unitId) = 0;
};

// Effects behind the effect facade (resource type 3).
class IParticleUnits {
 public:
  virtual ~IParticleUnits() = default;
  virtual std::int32_t GetAnimationTypeId(const std::string& modelName) = 0;
  virtual std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                                    Vector3 scale) = 0;
  virtual void PlayClip(std::int32_t unitId, std::int32_t clipId) = 0;
  virtual void SetUnitAnimationSpeed(std::int32_t unitId, float speed) = 0;
  virtual void Stop(std::int32_t unitId) = 0;
  virtual bool IsFinishPlaying(std::int32_t unitId) = 0;
  virtual void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) = 0;
  virtual void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) = 0;
  virtual void SetVisible(std::int32_t unitId, bool visible) = 0;
  virtual void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) = 0;
  virtual void RemoveUnit(std::int32_t unitId) = 0;
};

// Prop models (resource type 5).
class IPropModelUnits {
 public:
  virtual ~IPropModelUnits() = default;
  virtual std::int32_t GetAnimationTypeId(const std::string& modelName) = 0;
  virtual void GetUnitBoundsInfo(const std::string& modelName, Vector3& centre, float& radius) = 0;
  virtual std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                                    Vector3 scale, bool hideShadow, Vector3 scaleMultiplier) = 0;
  virtual void Stop(std::int32_t unitId) = 0;
  virtual bool IsFinishPlaying(std::int32_t unitId) = 0;
  virtual void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) = 0;
  virtual void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) = 0;
  virtual void SetVisible(std::int32_t unitId, bool visible) = 0;
  virtual void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale,
                                   bool hideShadow, Vector3 scaleMultiplier) = 0;
  virtual void RemoveUnit(std::int32_t unitId) = 0;
  virtual void SetMeshEffect(std::int32_t unitId, std::int32_t effectId) = 0;
  virtual void ApplyMeshEffect(std::int32_t unitId, std::int32_t effectId) = 0;
  virtual void RemoveMeshEffect(std::int32_t unitId, std::int32_t effectId) = 0;
};

// Sprites (resource type 6).
class ISpriteUnits {
 public:
  virtual ~ISpriteUnits() = default;
  virtual std::int32_t GetAnimationTypeId(const std::string& modelName) = 0;
  virtual void GetUnitBoundsInfo(const std::string& modelName, Vector3& centre, float& radius) = 0;
  virtual std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                                    Vector3 scale, bool hideShadow, Vector3 scaleMultiplier, bool disableCameraFacing,
                                    bool centerAnchor, bool flipSpriteX, bool flipSpriteY,
                                    std::int32_t renderPriority) = 0;
  virtual void PlayClip(std::int32_t unitId, std::int32_t clipId) = 0;
  virtual void SetUnitAnimationSpeed(std::int32_t unitId, float speed) = 0;
  virtual void Stop(std::int32_t unitId) = 0;
  virtual bool IsFinishPlaying(std::int32_t unitId) = 0;
  virtual void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) = 0;
  virtual void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) = 0;
  virtual void SetVisible(std::int32_t unitId, bool visible) = 0;
  virtual void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale,
                                   bool hideShadow, Vector3 scaleMultiplier) = 0;
  virtual void RemoveUnit(std::int32_t unitId) = 0;
};

}  // namespace VORN::ZQ_AnimationSystem
