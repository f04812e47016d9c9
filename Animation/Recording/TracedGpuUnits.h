#pragma once
// TracedGpuUnits: a GPU unit manager that passes every call on to another one (the drawing
// manager) and, while tracing, logs it in the recording managers' call-log form (results and
// out-parameters as the target answered them). A target that throws logs nothing. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Animation/Managers/UnitManagers.h"
#include "Animation/Recording/RecordingManager.h"

namespace VORN::ZQ_AnimationSystem {

class TracedGpuUnits final : public IGpuAnimationUnits {
 public:
  explicit TracedGpuUnits(IGpuAnimationUnits& target) : m_target(target) {}

  bool Tracing = false;
  const std::vector<std::string>& Calls() const noexcept { return m_calls; }
  void ClearCalls() { m_calls.clear(); }

  std::int32_t GetAnimationTypeId(const std::string& modelName) override {
    return Query("GetAnimationTypeId", m_target.GetAnimationTypeId(modelName), modelName);
  }
  void GetUnitBoundsInfo(const std::string& modelName, Vector3& centre, float& radius) override {
    m_target.GetUnitBoundsInfo(modelName, centre, radius);
    Log("GetUnitBoundsInfo", modelName, centre, radius);
  }
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation, Vector3 scale,
                            bool hideShadow, Vector3 scaleMultiplier) override {
    return Query("SpawnNewUnit", m_target.SpawnNewUnit(typeId, unitCount, position, rotation, scale, hideShadow, scaleMultiplier),
                 typeId, unitCount, position, rotation, scale, hideShadow, scaleMultiplier);
  }
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override { Do("PlayClip", [&] { m_target.PlayClip(unitId, clipId); }, unitId, clipId); }
  void PlayClipUseRealTimer(std::int32_t unitId, std::int32_t clipId) override {
    Do("PlayClipUseRealTimer", [&] { m_target.PlayClipUseRealTimer(unitId, clipId); }, unitId, clipId);
  }
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override {
    Do("SetUnitAnimationSpeed", [&] { m_target.SetUnitAnimationSpeed(unitId, speed); }, unitId, speed);
  }
  void Stop(std::int32_t unitId) override { Do("Stop", [&] { m_target.Stop(unitId); }, unitId); }
  void Pause(std::int32_t unitId) override { Do("Pause", [&] { m_target.Pause(unitId); }, unitId); }
  void Resume(std::int32_t unitId) override { Do("Resume", [&] { m_target.Resume(unitId); }, unitId); }
  bool IsFinishPlaying(std::int32_t unitId) override { return Query("IsFinishPlaying", m_target.IsFinishPlaying(unitId), unitId); }
  void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) override {
    Do("SetUnitTintColor", [&] { m_target.SetUnitTintColor(unitId, tintColor, labelId, priority); }, unitId, tintColor, labelId,
       priority);
  }
  void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) override {
    Do("ClearUnitTintColor", [&] { m_target.ClearUnitTintColor(unitId, labelId); }, unitId, labelId);
  }
  void SetVisible(std::int32_t unitId, bool visible) override { Do("SetVisible", [&] { m_target.SetVisible(unitId, visible); }, unitId, visible); }
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale, bool hideShadow,
                           Vector3 scaleMultiplier) override {
    Do("UpdateUnitTransform", [&] { m_target.UpdateUnitTransform(unitId, position, rotation, scale, hideShadow, scaleMultiplier); },
       unitId, position, rotation, scale, hideShadow, scaleMultiplier);
  }
  void RemoveUnit(std::int32_t unitId) override { Do("RemoveUnit", [&] { m_target.RemoveUnit(unitId); }, unitId); }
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
    return Query("GetAttachmentNames", m_target.GetAttachmentNames(typeId), typeId);
  }
  void GetAttachmentPositionAndRotation(std::int32_t unitId, std::int32_t attachmentId, Vector3& position,
                                        Quaternion& rotation) override {
    m_target.GetAttachmentPositionAndRotation(unitId, attachmentId, position, rotation);
    Log("GetAttachmentPositionAndRotation", unitId, attachmentId, position, rotation);
  }
  float GetAnimationClipDuration(std::int32_t typeId, std::int32_t clipId) override {
    return Query("GetAnimationClipDuration", m_target.GetAnimationClipDuration(typeId, clipId), typeId, clipId);
  }

 private:
  template <class... Args>
  void Log(std::string_view name, const Args&... args) {
    if (Tracing) m_calls.push_back(FormatCall(name, args...));
  }
  template <class Call, class... Args>
  void Do(std::string_view name, Call call, const Args&... args) {
    call();
    Log(name, args...);
  }
  template <class Result, class... Args>
  Result Query(std::string_view name, Result result, const Args&... args) {
    if (Tracing) m_calls.push_back(FormatCall(name, args...) + " -> " + Detail::FormatArg(result));
    return result;
  }

  IGpuAnimationUnits& m_target;
  std::vector<std::string> m_calls;
};

}  // namespace VORN::ZQ_AnimationSystem
