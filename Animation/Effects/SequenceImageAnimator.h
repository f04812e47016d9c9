#pragma once
// SequenceImageAnimator: one flipbook unit: a quad showing one cell of a sprite sheet per frame.
//
// The frame position CurrentFrame runs from the play's start frame towards its end frame at
// BasicFrameRate x Speed frames per second of game time; CurrentFrameIndex is its floor, the cell
// the shader shows. A looping play jumps back to the exact start frame when it reaches the end
// (the overshoot is dropped); a play that does not loop stops on the frame before the end. A
// static flipbook (one fixed image) never plays.
//
// The sheet's grid and timing come from the flipbook's material (FillFromMaterial); without one
// the defaults stay (no cells, 30 frames per second).
//
// Main thread only.

#include <cstdint>
#include <string>

#include "Animation/Managers/BaseAnimator.h"
#include "platform/host/HostMath.h"
#include "platform/host/Material.h"

namespace VORN::ZQ_AnimationSystem {

class SequenceImageAnimator : public BaseAnimator {
 public:
  SequenceImageAnimator(std::int32_t instanceId, std::string unitType);

  // ---- Fields ----
  Color TintColor{1.0f, 1.0f, 1.0f, 1.0f};  // sent per instance as "tintColor"
  std::int32_t RowCount = 0;
  std::int32_t ColCount = 0;
  std::int32_t FrameCount = 0;  // RowCount x ColCount
  float BasicFrameRate = 30.0f;  // frames per second at speed 1
  float CurrentFrame = 0.0f;
  float TransitionValue = 0.0f;  // CurrentFrame minus its floor
  std::int32_t CurrentFrameIndex = 0;
  bool LoopStatus = true;  // the flipbook's own looping flag

  bool IsStatic() const noexcept { return m_isStatic; }
  void SetIsStatic(bool isStatic) noexcept { m_isStatic = isStatic; }
  const Platform::Host::Matrix4& LocalToWorldMatrix() const noexcept { return m_localToWorldMatrix; }
  void SetLocalToWorldMatrix(const Platform::Host::Matrix4& matrix) noexcept { m_localToWorldMatrix = matrix; }
  std::int32_t StartFrame() const noexcept { return m_startFrame; }
  std::int32_t EndFrame() const noexcept { return m_endFrame; }
  bool CurrentLoopingStatus() const noexcept { return m_currentLoopingStatus; }

  // Reads the sheet from the flipbook's material: int "_ColCount" and "_RowCount", float
  // "_Looping" (> 0 loops), "_Animated" (0: static) and "_Duration" (seconds of one pass at
  // speed 1). A missing property counts as 0; a duration that is not positive leaves the frame
  // rate as it was, since it gives no rate.
  void FillFromMaterial(const Platform::Host::Material& material);

  // ---- Playing ----
  // Plays from frame int(FrameCount x start) to int(FrameCount x end), truncated toward zero.
  // Does nothing when static.
  void Play(float start, float end, bool isLooping);
  // Play(0, 1, LoopStatus); the clip name or id is ignored.
  void Play() override { Play(0.0f, 1.0f, LoopStatus); }
  void Play(const std::string&) override { Play(); }
  void Play(std::int32_t) override { Play(); }
  // Not playing; the frame position returns to 0, the shown cell stays.
  void Stop() override;
  void Pause() override;
  void Resume() override;
  std::int32_t GetClipCount() const override { return m_isStatic ? 0 : 1; }
  void SetEnable(bool enable) override { Enabled = enable; }
  void SetTintColor(Color color) override { TintColor = color; }
  void Destroy() override {}

  // Advances the frame position by `deltaTime` seconds of game time.
  void UpdateAnimation(float deltaTime);
  // translation(root position) x rotation(root rotation) x scale(InitialScale x Scale).
  void UpdateMatrix();

 protected:
  float m_cachedSpeed = 0.0f;
  bool m_isStatic = false;
  bool m_currentLoopingStatus = false;
  std::int32_t m_startFrame = 0;
  std::int32_t m_endFrame = 0;
  Platform::Host::Matrix4 m_localToWorldMatrix;
};

// A material property read as a float (an int property converts); 0 when absent or of another
// kind.
float MaterialFloat(const Platform::Host::Material& material, std::string_view name);
// The same as an int (a float property is truncated toward zero, saturating).
std::int32_t MaterialInt(const Platform::Host::Material& material, std::string_view name);

}  // namespace VORN::ZQ_AnimationSystem
