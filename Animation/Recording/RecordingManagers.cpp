/*
 * Implements the recording managers on top of the helpers in RecordingManager. A per-unit call
 * first resolves its unit, then changes the animator, and logs last, so a call that throws on an
 * unknown id leaves no line in the log. Spawns and queries work out their answer first, because
 * the log line ends with it. The GPU manager also keeps scripted answers in maps keyed by type or
 * unit id; those tied to a unit are dropped with that unit, while those tied to a type stay.
 */
#include "Animation/Recording/RecordingManagers.h"

#include <algorithm>

namespace VORN::ZQ_AnimationSystem {

// ---- GPU-animated models ----

void RecordingGpuAnimationManager::SetClipDuration(std::int32_t typeId, std::int32_t clipId, float seconds) {
  // The type id is not checked here but when the duration is read, so durations may be scripted
  // before the models are loaded. A second call for the same pair replaces the first.
  m_clipDurations[{typeId, clipId}] = seconds;
}

void RecordingGpuAnimationManager::SetAttachmentNames(std::int32_t typeId, std::vector<std::string> names) {
  m_attachmentNames[typeId] = std::move(names);
}

void RecordingGpuAnimationManager::SetAttachmentPose(std::int32_t unitId, std::int32_t attachmentId, Vector3 position,
                                                     Quaternion rotation) {
  // Checked before the map is touched, so a pose can only be scripted for a unit that is already
  // spawned, and a bad id leaves no stray entry.
  Require(unitId);
  m_attachmentPoses[{unitId, attachmentId}] = Pose{position, rotation};
}

void RecordingGpuAnimationManager::Clear() {
  // Runs the override below, so scripted poses go together with the units. Clip durations,
  // attachment names, mesh-effect names and earlier log lines are kept.
  DestoryAllAnimator();
  Record("Clear");
}

void RecordingGpuAnimationManager::RemoveAnimator(std::int32_t id) {
  // The base goes first because it throws for an absent id, in which case the poses stay as they
  // were.
  RecordingManager::RemoveAnimator(id);
  // The key is (unit id, attachment id), so this drops the poses of all attachments of the unit:
  // removing 7 erases (7, 0) and (7, 3) but keeps (8, 0).
  std::erase_if(m_attachmentPoses, [id](const auto& entry) { return entry.first.first == id; });
}

void RecordingGpuAnimationManager::DestoryAllAnimator() {
  RecordingManager::DestoryAllAnimator();
  m_attachmentPoses.clear();
}

std::int32_t RecordingGpuAnimationManager::SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position,
                                                        Quaternion rotation, Vector3 scale, bool hideShadow,
                                                        Vector3 scaleMultiplier) {
  // Spawning comes before logging because the new id is the logged result, and a type id out of
  // range must throw without leaving a line. unitCount is only logged; one unit is spawned
  // whatever its value.
  const std::int32_t unitId = SpawnShadowed(typeId, position, rotation, scale, hideShadow, scaleMultiplier);
  RecordQuery("SpawnNewUnit", unitId, typeId, unitCount, position, rotation, scale, hideShadow, scaleMultiplier);
  return unitId;
}

void RecordingGpuAnimationManager::PlayClip(std::int32_t unitId, std::int32_t clipId) {
  // Undoes an earlier PlayClipUseRealTimer; without this the unit would stay on unscaled time for
  // every later clip.
  Require(unitId).UseUnscaledTime = false;
  RecordPlay(unitId, clipId);
}

void RecordingGpuAnimationManager::PlayClipUseRealTimer(std::int32_t unitId, std::int32_t clipId) {
  // Does not go through RecordPlay, which would log the call as "PlayClip".
  RecordingAnimator& animator = Require(unitId);
  animator.UseUnscaledTime = true;
  animator.Play(clipId);
  Record("PlayClipUseRealTimer", unitId, clipId);
}

void RecordingGpuAnimationManager::Pause(std::int32_t unitId) {
  Require(unitId).Pause();
  Record("Pause", unitId);
}

void RecordingGpuAnimationManager::Resume(std::int32_t unitId) {
  Require(unitId).Resume();
  Record("Resume", unitId);
}

void RecordingGpuAnimationManager::RemoveUnit(std::int32_t unitId) {
  // RecordRemove is strict about ids, so an absent one has to be filtered out here. This makes
  // removing the same unit twice harmless and leaves one log line.
  if (!GetAnimatorInstance(unitId)) return;
  RecordRemove(unitId);
}

std::int32_t RecordingGpuAnimationManager::GetMeshEffectId(const std::string& effectName) {
  // The first match wins. With names {"burn", "frost", "burn"}, "burn" gives 0, "frost" gives 1
  // and an unlisted name gives -1; a miss is logged too.
  const auto it = std::find(m_meshEffectNames.begin(), m_meshEffectNames.end(), effectName);
  const std::int32_t effectId =
      it == m_meshEffectNames.end() ? -1 : static_cast<std::int32_t>(it - m_meshEffectNames.begin());
  RecordQuery("GetMeshEffectId", effectId, effectName);
  return effectId;
}

void RecordingGpuAnimationManager::SetUnitShadowHeight(std::int32_t unitId, float height) {
  Require(unitId).SetShadowHeight(height);
  Record("SetUnitShadowHeight", unitId, height);
}

std::int32_t RecordingGpuAnimationManager::GetAttachmentId(std::int32_t typeId, const std::string& attachmentName) {
  // Called only for its range check. Without it, a type id outside the loaded models would look
  // like a missing attachment and answer -1.
  ModelName(typeId);
  std::int32_t attachmentId = -1;
  // A loaded type with no scripted names is not an error: it keeps -1, as does a name that is not
  // in its list.
  if (const auto names = m_attachmentNames.find(typeId); names != m_attachmentNames.end()) {
    const auto it = std::find(names->second.begin(), names->second.end(), attachmentName);
    if (it != names->second.end()) attachmentId = static_cast<std::int32_t>(it - names->second.begin());
  }
  RecordQuery("GetAttachmentId", attachmentId, typeId, attachmentName);
  return attachmentId;
}

std::vector<std::string> RecordingGpuAnimationManager::GetAttachmentNames(std::int32_t typeId) {
  ModelName(typeId);
  const auto names = m_attachmentNames.find(typeId);
  // An unscripted type answers with an empty list, and find is used so that asking does not add an
  // entry to the map.
  std::vector<std::string> result = names == m_attachmentNames.end() ? std::vector<std::string>{} : names->second;
  RecordQuery("GetAttachmentNames", result, typeId);
  return result;
}

void RecordingGpuAnimationManager::GetAttachmentPositionAndRotation(std::int32_t unitId, std::int32_t attachmentId,
                                                                    Vector3& position, Quaternion& rotation) {
  const RecordingAnimator& animator = Require(unitId);
  // A scripted pose is returned as it was set and does not follow the unit when it moves; the
  // fallback reads the current root. The attachment id is not checked against the scripted names.
  if (const auto pose = m_attachmentPoses.find({unitId, attachmentId}); pose != m_attachmentPoses.end()) {
    position = pose->second.position;
    rotation = pose->second.rotation;
  } else {
    position = animator.RootPosition();
    rotation = animator.RootRotation();
  }
  // Logged after both branches so that the line holds the values handed back, not what the caller
  // passed in.
  Record("GetAttachmentPositionAndRotation", unitId, attachmentId, position, rotation);
}

float RecordingGpuAnimationManager::GetAnimationClipDuration(std::int32_t typeId, std::int32_t clipId) {
  ModelName(typeId);
  const auto it = m_clipDurations.find({typeId, clipId});
  // Both ids must match: a duration set for (2, 1) does not answer for (2, 0), which gives 0.
  const float seconds = it == m_clipDurations.end() ? 0.0f : it->second;
  RecordQuery("GetAnimationClipDuration", seconds, typeId, clipId);
  return seconds;
}

// ---- Beams ----

std::int32_t RecordingLineAnimationManager::SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position,
                                                         Quaternion rotation, Vector3 scale) {
  const std::int32_t unitId = Spawn(typeId, position, rotation, scale);
  RecordQuery("SpawnNewUnit", unitId, typeId, unitCount, position, rotation, scale);
  return unitId;
}

void RecordingLineAnimationManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Vector3 targetPosition) {
  RecordingAnimator& animator = Require(unitId);
  // Only the two end points change; rotation and scale keep the values from the spawn.
  animator.SetRootPosition(position);
  animator.TargetPosition = targetPosition;
  Record("UpdateUnitTransform", unitId, position, targetPosition);
}

// ---- Effects ----

void RecordingParticleManager::ClearAllParticles() {
  // Units go first, then the line is logged, as in the GPU manager's Clear.
  DestoryAllAnimator();
  Record("ClearAllParticles");
}

std::int32_t RecordingParticleManager::SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position,
                                                    Quaternion rotation, Vector3 scale) {
  const std::int32_t unitId = Spawn(typeId, position, rotation, scale);
  RecordQuery("SpawnNewUnit", unitId, typeId, unitCount, position, rotation, scale);
  return unitId;
}

void RecordingParticleManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation,
                                                   Vector3 scale) {
  // The lookup is evaluated before Transform starts, so an unknown id throws with nothing moved or
  // logged.
  Transform(Require(unitId), position, rotation, scale);
  Record("UpdateUnitTransform", unitId, position, rotation, scale);
}

// ---- Prop models ----

std::int32_t RecordingPropModelManager::SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position,
                                                     Quaternion rotation, Vector3 scale, bool hideShadow,
                                                     Vector3 scaleMultiplier) {
  const std::int32_t unitId = SpawnShadowed(typeId, position, rotation, scale, hideShadow, scaleMultiplier);
  RecordQuery("SpawnNewUnit", unitId, typeId, unitCount, position, rotation, scale, hideShadow, scaleMultiplier);
  return unitId;
}

// ---- Sprites ----

std::int32_t RecordingSpriteManager::SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position,
                                                  Quaternion rotation, Vector3 scale, bool hideShadow,
                                                  Vector3 scaleMultiplier, bool disableCameraFacing, bool centerAnchor,
                                                  bool flipSpriteX, bool flipSpriteY, std::int32_t renderPriority) {
  const std::int32_t unitId = SpawnShadowed(typeId, position, rotation, scale, hideShadow, scaleMultiplier);
  // The last five arguments are not passed to the spawn, so the log line is the only place where a
  // test can see them.
  RecordQuery("SpawnNewUnit", unitId, typeId, unitCount, position, rotation, scale, hideShadow, scaleMultiplier,
              disableCameraFacing, centerAnchor, flipSpriteX, flipSpriteY, renderPriority);
  return unitId;
}

}  // namespace VORN::ZQ_AnimationSystem
