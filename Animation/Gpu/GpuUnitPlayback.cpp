/*
 * Turns a unit id into its animator and carries out one transform, playback or attachment
 * operation on it. Calls that take a unit id resolve it through Require before doing anything
 * else, which is why a failed lookup leaves no half-applied change. A new unit passes through
 * CreateAnimator, which gives it model data and a clock, and later PrepareSpawnedUnit, which gives
 * it a place and a look. Nothing is remembered here between calls: the state lives in the
 * animators and in the table the caller passes in.
 */
#include "Animation/Gpu/GpuUnitPlayback.h"

#include <stdexcept>
#include <utility>

#include "Animation/Managers/NoSuchUnitError.h"

namespace VORN::ZQ_AnimationSystem::GpuUnitPlayback {

GpuAnimator& Require(UnitTable* table, std::int32_t unitId) {
  // Find yields a pointer to the table's owning slot, or null when the id is absent. A null table
  // is folded into the same result, so both cases end in the one throw below.
  std::unique_ptr<GpuAnimator>* animator = table ? table->Find(unitId) : nullptr;
  if (!animator) throw NoSuchUnitError(unitId);
  // The first dereference reaches the unique_ptr, the second the animator itself. Entries in the
  // table must therefore own an animator; an empty slot is not tested for.
  return **animator;
}

// ---- Creation and spawning ----

std::unique_ptr<GpuAnimator> CreateAnimator(const std::string& unitType, std::int32_t id, const AnimationInfo* info,
                                            const Platform::Host::FrameTime* time) {
  auto animator = std::make_unique<GpuAnimator>(id, unitType);
  animator->SetFrameTime(time);
  // Without info the animator is returned with just its id, type and clock: it is neither marked
  // static nor are its events reset.
  if (info) {
    // Set before the event reset below, which works on the events of this model.
    animator->SetAnimInfo(info);
    if (info->ClipCount == 0) {
      animator->SetIsStatic(true);
    } else {
      animator->ResetAllEvents();
    }
  }
  return animator;
}

const std::string& ModelNameOfType(const std::vector<std::string>& prototypeNames, std::int32_t typeId) {
  // With three loaded names the ids 0, 1 and 2 pass, while 3 and -1 throw.
  if (typeId < 0 || static_cast<std::size_t>(typeId) >= prototypeNames.size()) {
    throw std::out_of_range("GPU animation: no loaded model has type id " + std::to_string(typeId));
  }
  // A reference into the caller's list, so it must not be kept across a change to that list.
  return prototypeNames[static_cast<std::size_t>(typeId)];
}

void PrepareSpawnedUnit(GpuAnimator& animator, const std::string& modelName, std::vector<std::int32_t> cacheVariations,
                        Vector3 position, Quaternion rotation, const SpawnExtras& extras) {
  animator.CacheVariations = std::move(cacheVariations);
  animator.CurrentCacheVariationId = 0;
  animator.Name = modelName;
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  // Each test asks whether the caller supplied a value, not what the value is: a HideShadow that
  // holds false is still applied, and an empty optional leaves the animator's own setting alone.
  if (extras.Scale) animator.Scale = *extras.Scale;
  if (extras.HideShadow) animator.SetHideShadow(*extras.HideShadow);
  if (extras.InitialScale) animator.InitialScale = *extras.InitialScale;
  if (extras.TeamColor) animator.TeamColor = *extras.TeamColor;
  if (extras.TintColor) animator.TintColor = *extras.TintColor;
  // Last, so that the update works with the position, rotation, scale and extras set above.
  animator.UpdateMatrix();
}

// ---- Transform ----

void UpdateUnitTransform(UnitTable* table, std::int32_t unitId, Vector3 position, Quaternion rotation) {
  // The reference stays good for the whole update because nothing below touches the table.
  GpuAnimator& animator = Require(table, unitId);
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.UpdateMatrix();
}

void UpdateUnitTransform(UnitTable* table, std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) {
  GpuAnimator& animator = Require(table, unitId);
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  // Written before UpdateMatrix so that this same call already uses it; the overload without a
  // scale keeps the previous one.
  animator.Scale = scale;
  animator.UpdateMatrix();
}

void UpdateUnitTransform(UnitTable* table, std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale,
                         bool hideShadow, Vector3 scaleMultiplier) {
  GpuAnimator& animator = Require(table, unitId);
  animator.SetRootPosition(position);
  animator.SetRootRotation(rotation);
  animator.Scale = scale;
  animator.SetHideShadow(hideShadow);
  // The multiplier is stored apart from Scale, so neither overwrites the other.
  animator.InitialScale = scaleMultiplier;
  animator.UpdateMatrix();
}

void SetUnitInitialScale(UnitTable* table, std::int32_t unitId, Vector3 scale) {
  // Just stores the value. UpdateMatrix is not called here, unlike in the transform overloads
  // above.
  Require(table, unitId).InitialScale = scale;
}

// ---- Playback ----

void PlayClip(UnitTable* table, std::int32_t unitId, std::int32_t clipId) {
  GpuAnimator& animator = Require(table, unitId);
  // The time base is chosen before Play so that the clip starts on the right clock. It also has to
  // be set back explicitly, since an earlier PlayClipUseRealTimer leaves it on real time.
  animator.UseUnscaledTime = false;
  animator.Play(clipId);
}

void PlayClipUseRealTimer(UnitTable* table, std::int32_t unitId, std::int32_t clipId) {
  GpuAnimator& animator = Require(table, unitId);
  // This choice outlasts the clip: the overloads by range and by name do not touch the flag, so
  // they go on in real time until PlayClip with a bare clip id clears it.
  animator.UseUnscaledTime = true;
  animator.Play(clipId);
}

void PlayClip(UnitTable* table, std::int32_t unitId, std::int32_t clipId, float start, float end, bool isLooping) {
  Require(table, unitId).Play(clipId, start, end, isLooping);
}

void PlayClip(UnitTable* table, std::int32_t unitId, const std::string& clipName) {
  Require(table, unitId).Play(clipName);
}

void Stop(UnitTable* table, std::int32_t unitId) { Require(table, unitId).Stop(); }
void Pause(UnitTable* table, std::int32_t unitId) { Require(table, unitId).Pause(); }
void Resume(UnitTable* table, std::int32_t unitId) { Require(table, unitId).Resume(); }

void SetUnitAnimationSpeed(UnitTable* table, std::int32_t unitId, float speed) {
  Require(table, unitId).SetSpeed(speed);
}

// An unknown id throws here too; it does not count as finished.
bool IsFinishPlaying(UnitTable* table, std::int32_t unitId) { return !Require(table, unitId).IsPlaying(); }

void SetWalkAnimationClipId(UnitTable* table, std::int32_t unitId, std::int32_t clipId) {
  Require(table, unitId).SetWalkAnimationClipId(clipId);
}

void SetIdleAnimationClipId(UnitTable* table, std::int32_t unitId, std::int32_t clipId) {
  Require(table, unitId).SetIdleAnimationClipId(clipId);
}

const std::vector<std::int32_t>& GetActiveTriggers(UnitTable* table, std::int32_t unitId) {
  return Require(table, unitId).GetActiveTriggers();
}

void UpdateAllAnimator(UnitTable* table) {
  // No unit id is involved, so a missing table just means there is nothing to update, not an error
  // as in Require.
  if (!table) return;
  table->ForEach([](std::int32_t, std::unique_ptr<GpuAnimator>& animator) { animator->UpdateAnimation(); });
}

// ---- Attachments ----

void GetAttachmentPositionAndRotation(UnitTable* table, std::int32_t unitId, std::int32_t attachmentId,
                                      Vector3& position, Quaternion& rotation) {
  // The outputs are passed straight through, so they keep their old values when the lookup throws.
  Require(table, unitId).GetAttachmentPositionAndRotation(attachmentId, position, rotation);
}

void GetAttachmentPositionAndRotation(UnitTable* table, std::int32_t unitId, const std::string& attachmentName,
                                      Vector3& position, Quaternion& rotation) {
  Require(table, unitId).GetAttachmentPositionAndRotation(attachmentName, position, rotation);
}

Platform::Host::Matrix4 GetAttachmentMatrix(UnitTable* table, std::int32_t unitId, std::int32_t attachmentId) {
  return Require(table, unitId).GetAttachmentMatrix(attachmentId);
}

Platform::Host::Matrix4 GetAttachmentMatrix(UnitTable* table, std::int32_t unitId, const std::string& attachmentName) {
  return Require(table, unitId).GetAttachmentMatrix(attachmentName);
}

}  // namespace VORN::ZQ_AnimationSystem::GpuUnitPlayback
