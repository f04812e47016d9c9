#pragma once
// RecordingAnimator: the animator of the recording managers. It draws nothing; it keeps what it
// was told (clip, pause, shown tint, destroy count) for tests and tools to read back.

#include <cstdint>
#include <string>
#include <utility>

#include "Animation/Managers/BaseAnimator.h"

namespace VORN::ZQ_AnimationSystem {

class RecordingAnimator : public BaseAnimator {
 public:
  RecordingAnimator(std::int32_t instanceId, std::string unitType) : BaseAnimator(instanceId, std::move(unitType), {}) {}

  std::int32_t ClipId = -1;          // clip of the last Play(clipId); -1 before any
  std::string ClipName;              // clip of the last Play(clipName)
  bool Paused = false;
  bool UseUnscaledTime = false;      // set by the GPU manager's PlayClipUseRealTimer
  Vector3 TargetPosition{};          // a beam's end point, from UpdateUnitTransform
  Color ShownTint = Platform::Host::Colors::White;  // the last SetTintColor
  std::int32_t ClipCount = 0;        // what GetClipCount answers
  std::int32_t DestroyCount = 0;     // how often Destroy() ran

  void Destroy() override { ++DestroyCount; }
  void Play(const std::string& clipName) override {
    ClipName = clipName;
    Start();
  }
  void Play(std::int32_t clipId) override {
    ClipId = clipId;
    Start();
  }
  void Play() override { Start(); }
  void Stop() override {
    m_isPlaying = false;
    Paused = false;
  }
  void Pause() override { Paused = true; }
  void Resume() override { Paused = false; }
  std::int32_t GetClipCount() const override { return ClipCount; }
  void SetEnable(bool enable) override { Enabled = enable; }
  void SetTintColor(Color tintColor) override { ShownTint = tintColor; }

 private:
  void Start() {
    m_isPlaying = true;
    Paused = false;
  }
};

}  // namespace VORN::ZQ_AnimationSystem
