#pragma once
// Traced unit managers: each passes every call on to another manager of its kind (the drawing
// one) and, while tracing, logs it in the recording managers' call-log form (results and
// out-parameters as the target answered them). A target that throws logs nothing. One class per
// kind of unit manager; they share the calls every kind has. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Animation/Managers/UnitManagers.h"
#include "Animation/Recording/RecordingManager.h"

namespace VORN::ZQ_AnimationSystem {

// The call log of a traced manager.
class CallTrace {
 public:
  bool Tracing = false;
  const std::vector<std::string>& Calls() const noexcept { return m_calls; }
  void ClearCalls() { m_calls.clear(); }

 protected:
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

 private:
  std::vector<std::string> m_calls;
};

// The calls every kind of unit manager has, forwarded to `Target` and traced.
template <class Units>
class TracedCommonUnits : public Units, public CallTrace {
 public:
  explicit TracedCommonUnits(Units& target) : m_target(target) {}

  std::int32_t GetAnimationTypeId(const std::string& modelName) override {
    return Query("GetAnimationTypeId", m_target.GetAnimationTypeId(modelName), modelName);
  }
  void Stop(std::int32_t unitId) override { Do("Stop", [&] { m_target.Stop(unitId); }, unitId); }
  bool IsFinishPlaying(std::int32_t unitId) override { return Query("IsFinishPlaying", m_target.IsFinishPlaying(unitId), unitId); }
  void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) override {
    Do("SetUnitTintColor", [&] { m_target.SetUnitTintColor(unitId, tintColor, labelId, priority); }, unitId, tintColor, labelId,
       priority);
  }
  void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) override {
    Do("ClearUnitTintColor", [&] { m_target.ClearUnitTintColor(unitId, labelId); }, unitId, labelId);
  }
  void RemoveUnit(std::int32_t unitId) override { Do("RemoveUnit", [&] { m_target.RemoveUnit(unitId); }, unitId); }

 protected:
  Units& m_target;
};

class TracedLineUnits final : public TracedCommonUnits<ILineAnimationUnits> {
 public:
  using TracedCommonUnits::TracedCommonUnits;
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                            Vector3 scale) override {
    return Query("SpawnNewUnit", m_target.SpawnNewUnit(typeId, unitCount, position, rotation, scale), typeId, unitCount, position,
                 rotation, scale);
  }
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override { Do("PlayClip", [&] { m_target.PlayClip(unitId, clipId); }, unitId, clipId); }
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override {
    Do("SetUnitAnimationSpeed", [&] { m_target.SetUnitAnimationSpeed(unitId, speed); }, unitId, speed);
  }
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Vector3 targetPosition) override {
    Do("UpdateUnitTransform", [&] { m_target.UpdateUnitTransform(unitId, position, targetPosition); }, unitId, position,
       targetPosition);
  }
};

class TracedParticleUnits final : public TracedCommonUnits<IParticleUnits> {
 public:
  using TracedCommonUnits::TracedCommonUnits;
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation,
                            Vector3 scale) override {
    return Query("SpawnNewUnit", m_target.SpawnNewUnit(typeId, unitCount, position, rotation, scale), typeId, unitCount, position,
                 rotation, scale);
  }
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override { Do("PlayClip", [&] { m_target.PlayClip(unitId, clipId); }, unitId, clipId); }
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override {
    Do("SetUnitAnimationSpeed", [&] { m_target.SetUnitAnimationSpeed(unitId, speed); }, unitId, speed);
  }
  void SetVisible(std::int32_t unitId, bool visible) override { Do("SetVisible", [&] { m_target.SetVisible(unitId, visible); }, unitId, visible); }
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) override {
    Do("UpdateUnitTransform", [&] { m_target.UpdateUnitTransform(unitId, position, rotation, scale); }, unitId, position, rotation,
       scale);
  }
};

class TracedPropModelUnits final : public TracedCommonUnits<IPropModelUnits> {
 public:
  using TracedCommonUnits::TracedCommonUnits;
  void GetUnitBoundsInfo(const std::string& modelName, Vector3& centre, float& radius) override {
    m_target.GetUnitBoundsInfo(modelName, centre, radius);
    Log("GetUnitBoundsInfo", modelName, centre, radius);
  }
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation, Vector3 scale,
                            bool hideShadow, Vector3 scaleMultiplier) override {
    return Query("SpawnNewUnit", m_target.SpawnNewUnit(typeId, unitCount, position, rotation, scale, hideShadow, scaleMultiplier),
                 typeId, unitCount, position, rotation, scale, hideShadow, scaleMultiplier);
  }
  void SetVisible(std::int32_t unitId, bool visible) override { Do("SetVisible", [&] { m_target.SetVisible(unitId, visible); }, unitId, visible); }
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale, bool hideShadow,
                           Vector3 scaleMultiplier) override {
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
};

class TracedSpriteUnits final : public TracedCommonUnits<ISpriteUnits> {
 public:
  using TracedCommonUnits::TracedCommonUnits;
  void GetUnitBoundsInfo(const std::string& modelName, Vector3& centre, float& radius) override {
    m_target.GetUnitBoundsInfo(modelName, centre, radius);
    Log("GetUnitBoundsInfo", modelName, centre, radius);
  }
  std::int32_t SpawnNewUnit(std::int32_t typeId, std::int32_t unitCount, Vector3 position, Quaternion rotation, Vector3 scale,
                            bool hideShadow, Vector3 scaleMultiplier, bool disableCameraFacing, bool centerAnchor, bool flipSpriteX,
                            bool flipSpriteY, std::int32_t renderPriority) override {
    return Query("SpawnNewUnit",
                 m_target.SpawnNewUnit(typeId, unitCount, position, rotation, scale, hideShadow, scaleMultiplier, disableCameraFacing,
                                       centerAnchor, flipSpriteX, flipSpriteY, renderPriority),
                 typeId, unitCount, position, rotation, scale, hideShadow, scaleMultiplier, disableCameraFacing, centerAnchor,
                 flipSpriteX, flipSpriteY, renderPriority);
  }
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override { Do("PlayClip", [&] { m_target.PlayClip(unitId, clipId); }, unitId, clipId); }
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override {
    Do("SetUnitAnimationSpeed", [&] { m_target.SetUnitAnimationSpeed(unitId, speed); }, unitId, speed);
  }
  void SetVisible(std::int32_t unitId, bool visible) override { Do("SetVisible", [&] { m_target.SetVisible(unitId, visible); }, unitId, visible); }
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale, bool hideShadow,
                           Vector3 scaleMultiplier) override {
    Do("UpdateUnitTransform", [&] { m_target.UpdateUnitTransform(unitId, position, rotation, scale, hideShadow, scaleMultiplier); },
       unitId, position, rotation, scale, hideShadow, scaleMultiplier);
  }
};

}  // namespace VORN::ZQ_AnimationSystem
