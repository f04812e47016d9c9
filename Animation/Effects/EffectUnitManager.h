#pragma once
// EffectUnitManager: what the effect facade (ParticleManager) asks of the manager of each effect
// kind. The facade hands every per-unit call on with the manager's own unit id (the facade id
// without its kind bits), so a manager sees only its own ids.
//
// Per-unit operations on an id the manager does not hold throw NoSuchUnitError and change
// nothing, except RemoveUnit, which ignores it. A manager may ignore more (each says so).
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Animation/Managers/BaseAnimator.h"
#include "platform/host/HostMath.h"
#include "platform/routines/Routine.h"

namespace VORN::ZQ_AnimationSystem {

class EffectUnitManager {
 public:
  virtual ~EffectUnitManager() = default;

  // Empties the manager: every unit and every loaded effect; unit ids start again at 1.
  virtual void Init() = 0;
  // Loads the named effects, which the facade found in the effect catalogue, one after the other.
  virtual Platform::Routine ASyncLoadUnits(std::vector<std::string> unitNames) = 0;
  // Forgets the loaded effects (the facade's destroy handler).
  virtual void Clear() = 0;
  // Ends every live unit.
  virtual void ClearAllUnits() = 0;
  // The manager's share of the facade's per-frame update; most kinds have none.
  virtual void UpdateAllAnimator() {}

  // A new unit of the named effect; returns its id (1, 2, 3, ... since the last Init).
  virtual std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position,
                                    Quaternion rotation, Vector3 scale) = 0;

  virtual void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) = 0;
  virtual void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) = 0;
  virtual void SetUnitInitialScale(std::int32_t unitId, Vector3 scale) = 0;
  virtual void SetUnitAnimationSpeed(std::int32_t unitId, float speed) = 0;
  virtual bool IsFinishPlaying(std::int32_t unitId) = 0;
  virtual void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation) = 0;
  virtual void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) = 0;
  virtual void Stop(std::int32_t unitId) = 0;
  virtual void PlayClip(std::int32_t unitId, std::int32_t clipId) = 0;
  // On unscaled real time where the kind has such a clock; the others play as PlayClip.
  virtual void PlayClipWithRealTimer(std::int32_t unitId, std::int32_t clipId) { PlayClip(unitId, clipId); }
  virtual void Play(std::int32_t unitId) = 0;
  virtual void PlayClip(std::int32_t unitId, std::int32_t clipId, float start, float end, bool isLooping) = 0;
  virtual void PlayClip(std::int32_t unitId, const std::string& clipName) = 0;
  // The unit's local-to-world matrix.
  virtual Platform::Host::Matrix4 GetAttachmentMatrix(std::int32_t unitId) = 0;
  // The unit's root position and root rotation.
  virtual void GetAttachmentPositionAndRotation(std::int32_t unitId, Vector3& position, Quaternion& rotation) = 0;
  virtual void RemoveUnit(std::int32_t unitId) = 0;
  // Only particle systems can be hidden; the other kinds ignore it.
  virtual void SetVisible(std::int32_t, bool) {}
};

}  // namespace VORN::ZQ_AnimationSystem
