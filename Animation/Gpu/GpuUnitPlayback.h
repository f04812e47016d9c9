#pragma once
// The per-unit playback operations of the GPU animation manager, over its unit table. The
// manager owns the table (BaseAnimationManager<GpuAnimator>::AnimatorTable) and its model
// tables; it forwards each per-unit call here with its current table, and supplies what only it
// knows (the model's AnimationInfo, draw variants and the frame time) to CreateAnimator and
// PrepareSpawnedUnit.
//
// Every operation that takes a unit id throws NoSuchUnitError for an id that the table does not
// hold (or when there is no table yet), and then changes nothing.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Animation/Gpu/AnimationInfo.h"
#include "Animation/Gpu/GpuAnimator.h"
#include "Animation/Managers/SlotOrderedMap.h"
#include "platform/host/FrameLoop.h"

namespace VORN::ZQ_AnimationSystem::GpuUnitPlayback {

using UnitTable = SlotOrderedMap<std::int32_t, std::unique_ptr<GpuAnimator>>;

// The unit's animator; throws NoSuchUnitError when `table` is null or lacks the id.
GpuAnimator& Require(UnitTable* table, std::int32_t unitId);

// ---- Creation and spawning ----
// A new animator with creation number `id`. With the model's `info` (null when the manager holds
// none for `unitType`) the animator gets it and is static when the model has no clips; otherwise
// every event of the model starts Waiting. `time` is the frame time playback reads.
std::unique_ptr<GpuAnimator> CreateAnimator(const std::string& unitType, std::int32_t id, const AnimationInfo* info,
                                            const Platform::Host::FrameTime* time);

// The model name of a type id: its place in the manager's list of loaded models. Throws
// std::out_of_range for an id outside the list.
const std::string& ModelNameOfType(const std::vector<std::string>& prototypeNames, std::int32_t typeId);

// What the spawn overloads set beyond position and rotation.
struct SpawnExtras {
  std::optional<Vector3> Scale;
  std::optional<bool> HideShadow;
  std::optional<Vector3> InitialScale;  // the scale multiplier
  std::optional<Color> TeamColor;
  std::optional<Color> TintColor;
};

// The steps every spawn shares once AddAnimator made the unit: draw variants (variant 0 current),
// name, root position, normalised root rotation, the overload's extras, then UpdateMatrix.
void PrepareSpawnedUnit(GpuAnimator& animator, const std::string& modelName, std::vector<std::int32_t> cacheVariations,
                        Vector3 position, Quaternion rotation, const SpawnExtras& extras = {});

// ---- Transform (each also advances the unit's playback once) ----
void UpdateUnitTransform(UnitTable* table, std::int32_t unitId, Vector3 position, Quaternion rotation);
void UpdateUnitTransform(UnitTable* table, std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale);
// The one the actor presentation calls once per unit and rendered frame.
void UpdateUnitTransform(UnitTable* table, std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale,
                         bool hideShadow, Vector3 scaleMultiplier);
void SetUnitInitialScale(UnitTable* table, std::int32_t unitId, Vector3 scale);

// ---- Playback ----
// On game time.
void PlayClip(UnitTable* table, std::int32_t unitId, std::int32_t clipId);
// On unscaled real time: the unit keeps moving while game time stands still.
void PlayClipUseRealTimer(UnitTable* table, std::int32_t unitId, std::int32_t clipId);
// The frame range [start, end) as fractions of the clip; the time base is left as it is.
void PlayClip(UnitTable* table, std::int32_t unitId, std::int32_t clipId, float start, float end, bool isLooping);
// By clip name; the time base is left as it is.
void PlayClip(UnitTable* table, std::int32_t unitId, const std::string& clipName);
void Stop(UnitTable* table, std::int32_t unitId);
void Pause(UnitTable* table, std::int32_t unitId);
void Resume(UnitTable* table, std::int32_t unitId);
void SetUnitAnimationSpeed(UnitTable* table, std::int32_t unitId, float speed);
// True when the unit is not playing; a paused unit counts as playing.
bool IsFinishPlaying(UnitTable* table, std::int32_t unitId);
void SetWalkAnimationClipId(UnitTable* table, std::int32_t unitId, std::int32_t clipId);
void SetIdleAnimationClipId(UnitTable* table, std::int32_t unitId, std::int32_t clipId);
// The event ids that became due since the last call for that unit; valid until the next call.
const std::vector<std::int32_t>& GetActiveTriggers(UnitTable* table, std::int32_t unitId);
// Runs UpdateAnimation once on every unit, in table order; nothing without a table.
void UpdateAllAnimator(UnitTable* table);

// ---- Attachments ----
void GetAttachmentPositionAndRotation(UnitTable* table, std::int32_t unitId, std::int32_t attachmentId,
                                      Vector3& position, Quaternion& rotation);
void GetAttachmentPositionAndRotation(UnitTable* table, std::int32_t unitId, const std::string& attachmentName,
                                      Vector3& position, Quaternion& rotation);
Platform::Host::Matrix4 GetAttachmentMatrix(UnitTable* table, std::int32_t unitId, std::int32_t attachmentId);
Platform::Host::Matrix4 GetAttachmentMatrix(UnitTable* table, std::int32_t unitId, const std::string& attachmentName);

}  // namespace VORN::ZQ_AnimationSystem::GpuUnitPlayback
