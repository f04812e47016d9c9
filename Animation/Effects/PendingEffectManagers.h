#pragma once
// The managers of particle systems (kind 1), trails (kind 2) and markers (kind 3) as the facade
// holds them until their drawing exists: every call is accepted and does nothing. Loading logs
// once per name that its effects are not shown, so a level that uses them says why they are
// missing. A spawn returns 0, which the facade packs into an id that names no live unit; every
// later call with it is ignored and IsFinishPlaying answers true, so no actor waits on it.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Animation/Effects/EffectUnitManager.h"

namespace VORN::ZQ_AnimationSystem {

class PendingEffectManager : public EffectUnitManager {
 public:
  explicit PendingEffectManager(std::string_view kindName) : m_kindName(kindName) {}

  void Init() override {}
  Platform::Routine ASyncLoadUnits(std::vector<std::string> unitNames) override;
  void Clear() override {}
  void ClearAllUnits() override {}
  std::int32_t SpawnNewUnit(const std::string&, std::int32_t, Vector3, Quaternion, Vector3) override { return 0; }
  void SetUnitTintColor(std::int32_t, Color, std::int32_t, std::int32_t) override {}
  void ClearUnitTintColor(std::int32_t, std::int32_t) override {}
  void SetUnitInitialScale(std::int32_t, Vector3) override {}
  void SetUnitAnimationSpeed(std::int32_t, float) override {}
  bool IsFinishPlaying(std::int32_t) override { return true; }
  void UpdateUnitTransform(std::int32_t, Vector3, Quaternion) override {}
  void UpdateUnitTransform(std::int32_t, Vector3, Quaternion, Vector3) override {}
  void Stop(std::int32_t) override {}
  void PlayClip(std::int32_t, std::int32_t) override {}
  void Play(std::int32_t) override {}
  void PlayClip(std::int32_t, std::int32_t, float, float, bool) override {}
  void PlayClip(std::int32_t, const std::string&) override {}
  Platform::Host::Matrix4 GetAttachmentMatrix(std::int32_t) override { return {}; }
  void GetAttachmentPositionAndRotation(std::int32_t, Vector3& position, Quaternion& rotation) override {
    position = {};
    rotation = {0.0f, 0.0f, 0.0f, 1.0f};
  }
  void RemoveUnit(std::int32_t) override {}

 private:
  std::string m_kindName;
  std::set<std::string, std::less<>> m_reported;
};

class ParticleSystemManager final : public PendingEffectManager {
 public:
  ParticleSystemManager() : PendingEffectManager("particle system") {}
};

}  // namespace VORN::ZQ_AnimationSystem
