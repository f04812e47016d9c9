/*
 * Forwards the GPU-specific unit calls to m_target and describes each one for the trace under the
 * name and argument order of the interface. Calls with a result are made while the arguments of
 * Query are evaluated, so the target has answered before the trace sees anything. Calls that
 * answer through out-parameters run the target first and are logged afterwards. The class adds no
 * state of its own.
 */
#pragma once
// TracedGpuUnits: the traced GPU unit manager (TracedUnits.h): every call passed on to the
// drawing manager and, while tracing, logged in the recording managers' call-log form.

#include <cstdint>
#include <string>
#include <vector>

#include "Animation/Managers/UnitManagers.h"
#include "Animation/Recording/TracedUnits.h"

namespace VORN::ZQ_AnimationSystem {

// Holds only what goes beyond the calls shared by all kinds, which are left to the base. Names are
// written as string literals, so renaming a method does not rename its trace line; keep them equal
// to those of RecordingGpuAnimationManager, or the two logs can no longer be compared.
class TracedGpuUnits final : public TracedCommonUnits<IGpuAnimationUnits> {
 public:
  using TracedCommonUnits::TracedCommonUnits;

  void GetUnitBoundsInfo(const std::string& modelName, Vector3& centre, float& radius) override {
    // Must come before the log call: centre and radius are outputs, and logging first would record
    // whatever the caller had in them.
    m_target.GetUnitBoundsInfo(modelName, centre, radius);
    Log("GetUnitBoundsInfo", modelName, centre, radius);
  }
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation, Vector3 scale,
                            bool hideShadow, Vector3 scaleMultiplier) override {
    // The spawn finishes before Query is entered, so if the target throws, no spawn is logged. The
    // id is the target's own; nothing is renumbered here, and later calls pass it back unchanged.
    return Query("SpawnNewUnit", m_target.SpawnNewUnit(typeId, unitCount, position, rotation, scale, hideShadow, scaleMultiplier),
                 typeId, unitCount, position, rotation, scale, hideShadow, scaleMultiplier);
  }
  // The lambda captures the parameters by reference, so it is valid only until this method returns
  // and must not be stored. The same holds for the other lambdas in this class.
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override { Do("PlayClip", [&] { m_target.PlayClip(unitId, clipId); }, unitId, clipId); }
  void PlayClipUseRealTimer(std::int32_t unitId, std::int32_t clipId) override {
    Do("PlayClipUseRealTimer", [&] { m_target.PlayClipUseRealTimer(unitId, clipId); }, unitId, clipId);
  }
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override {
    Do("SetUnitAnimationSpeed", [&] { m_target.SetUnitAnimationSpeed(unitId, speed); }, unitId, speed);
  }
  void Pause(std::int32_t unitId) override { Do("Pause", [&] { m_target.Pause(unitId); }, unitId); }
  void Resume(std::int32_t unitId) override { Do("Resume", [&] { m_target.Resume(unitId); }, unitId); }
  void SetVisible(std::int32_t unitId, bool visible) override { Do("SetVisible", [&] { m_target.SetVisible(unitId, visible); }, unitId, visible); }
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale, bool hideShadow,
                           Vector3 scaleMultiplier) override {
    // The arguments are listed twice, once for the target and once for the trace. A parameter
    // added to the interface has to be added to both lists, in the same order.
    Do("UpdateUnitTransform", [&] { m_target.UpdateUnitTransform(unitId, position, rotation, scale, hideShadow, scaleMultiplier); },
       unitId, position, rotation, scale, hideShadow, scaleMultiplier);
  }
  void SetMeshEffect(std::int32_t unitId, std::int32_t effectId) override {
    Do("SetMeshEffect", [&] { m_target.SetMeshEffect(unitId, effectId); }, unitId, effectId);
  }
  void ApplyMeshEffect(std::int32_t unitId, std::int32_t effectId) override {
    Do("ApplyMeshEffect", [&] { m_target.ApplyMeshEffect(unitId, effectId); }, unitId, effectId);
  }
  void RemoveMeshEffect(std::int32_t unitId, std::int32_t effectId) override {
    Do("RemoveMeshEffect", [&] { m_target.RemoveMeshEffect(unitId, effectId); }, unitId, effectId);
  }
  std::int32_t GetMeshEffectId(const std::string& effectName) override {
    // A name the target does not know is no special case here: its answer, such as the -1 of the
    // recording manager, is passed on as it is.
    return Query("GetMeshEffectId", m_target.GetMeshEffectId(effectName), effectName);
  }
  void SetUnitTeamColor(std::int32_t unitId, Color teamColor, Color secondColor) override {
    Do("SetUnitTeamColor", [&] { m_target.SetUnitTeamColor(unitId, teamColor, secondColor); }, unitId, teamColor, secondColor);
  }
  void SetUnitShadowHeight(std::int32_t unitId, float height) override {
    Do("SetUnitShadowHeight", [&] { m_target.SetUnitShadowHeight(unitId, height); }, unitId, height);
  }
  void SetOutlineRender(std::int32_t unitId, bool renderOutline, float outlineWidth, Color outlineColor) override {
    Do("SetOutlineRender", [&] { m_target.SetOutlineRender(unitId, renderOutline, outlineWidth, outlineColor); }, unitId,
       renderOutline, outlineWidth, outlineColor);
  }
  void SetWalkAnimationClipId(std::int32_t unitId, std::int32_t clipId) override {
    Do("SetWalkAnimationClipId", [&] { m_target.SetWalkAnimationClipId(unitId, clipId); }, unitId, clipId);
  }
  void SetIdleAnimationClipId(std::int32_t unitId, std::int32_t clipId) override {
    Do("SetIdleAnimationClipId", [&] { m_target.SetIdleAnimationClipId(unitId, clipId); }, unitId, clipId);
  }
  std::int32_t GetAttachmentId(std::int32_t typeId, const std::string& attachmentName) override {
    return Query("GetAttachmentId", m_target.GetAttachmentId(typeId, attachmentName), typeId, attachmentName);
  }
  std::vector<std::string> GetAttachmentNames(std::int32_t typeId) override {
    // The target's list is a temporary that lasts until the end of this statement; returning by
    // value gives the caller a list of its own.
    return Query("GetAttachmentNames", m_target.GetAttachmentNames(typeId), typeId);
  }
  void GetAttachmentPositionAndRotation(std::int32_t unitId, std::int32_t attachmentId, Vector3& position,
                                        Quaternion& rotation) override {
    // Same order as in GetUnitBoundsInfo: the target fills position and rotation, then the line is
    // written with the two ids ahead of them.
    m_target.GetAttachmentPositionAndRotation(unitId, attachmentId, position, rotation);
    Log("GetAttachmentPositionAndRotation", unitId, attachmentId, position, rotation);
  }
  float GetAnimationClipDuration(std::int32_t typeId, std::int32_t clipId) override {
    return Query("GetAnimationClipDuration", m_target.GetAnimationClipDuration(typeId, clipId), typeId, clipId);
  }
};

}  // namespace VORN::ZQ_AnimationSystem
