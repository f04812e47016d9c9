/*
 * Moves a flipbook's position through its sheet and derives the cell index, the fraction between
 * cells and the world matrix. FillFromMaterial supplies the grid and the rate, so it has to run
 * before Play, which scales its start and end by FrameCount. UpdateAnimation then advances the
 * position while playing. UpdateMatrix works on request, so callers run it after changing
 * position, rotation or scale.
 */
#include "Animation/Effects/SequenceImageAnimator.h"

#include <cmath>
#include <limits>
#include <variant>

#include "Animation/Gpu/AnimatorMath.h"

namespace VORN::ZQ_AnimationSystem {

namespace {

// `value` truncated toward zero into the int range; NaN gives 0.
std::int32_t TruncateToInt(double value) {
  // Casting NaN or an out-of-range value to int is undefined, so these tests come before the cast.
  // 3.9 gives 3 and -3.9 gives -3.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

float MaterialFloat(const Platform::Host::Material& material, std::string_view name) {
  const Platform::Host::MaterialValue* value = material.Find(name);
  if (!value) return 0.0f;
  if (const float* f = std::get_if<float>(value)) return *f;
  if (const std::int32_t* i = std::get_if<std::int32_t>(value)) return static_cast<float>(*i);
  return 0.0f;
}

std::int32_t MaterialInt(const Platform::Host::Material& material, std::string_view name) {
  const Platform::Host::MaterialValue* value = material.Find(name);
  if (!value) return 0;
  if (const std::int32_t* i = std::get_if<std::int32_t>(value)) return *i;
  if (const float* f = std::get_if<float>(value)) return TruncateToInt(*f);
  return 0;
}

SequenceImageAnimator::SequenceImageAnimator(std::int32_t instanceId, std::string unitType)
    : BaseAnimator(instanceId, std::move(unitType)) {
  SetSpeed(1.0f);
}

void SequenceImageAnimator::FillFromMaterial(const Platform::Host::Material& material) {
  ColCount = MaterialInt(material, "_ColCount");
  RowCount = MaterialInt(material, "_RowCount");
  LoopStatus = MaterialFloat(material, "_Looping") > 0.0f;
  // A material without "_Animated" reads as 0 and therefore counts as a still image.
  m_isStatic = MaterialFloat(material, "_Animated") == 0.0f;
  // A sheet cannot have fewer than no cells; the product saturates instead of overflowing.
  const std::int64_t cells = static_cast<std::int64_t>(ColCount < 0 ? 0 : ColCount) * (RowCount < 0 ? 0 : RowCount);
  // A 65536 x 65536 grid gives 2147483647 here.
  FrameCount = TruncateToInt(static_cast<double>(cells));
  const float duration = MaterialFloat(material, "_Duration");
  // 16 cells over 2 seconds give 8 frames per second. An infinite duration is refused too, as it
  // would give a rate of 0.
  if (duration > 0.0f && std::isfinite(duration)) BasicFrameRate = static_cast<float>(FrameCount) / duration;
}

void SequenceImageAnimator::Play(float start, float end, bool isLooping) {
  if (m_isStatic) return;
  m_currentLoopingStatus = isLooping;
  // With 16 cells, a start of 0.25 and an end of 0.75 give frames 4 and 12.
  m_startFrame = TruncateToInt(static_cast<double>(FrameCount) * start);
  m_endFrame = TruncateToInt(static_cast<double>(FrameCount) * end);
  CurrentFrame = static_cast<float>(m_startFrame);
  // Set here as well, so the first cell shows before the next update.
  CurrentFrameIndex = m_startFrame;
  TransitionValue = 0.0f;
  m_isPlaying = true;
}

void SequenceImageAnimator::Stop() {
  m_isPlaying = false;
  CurrentFrame = 0.0f;
}

void SequenceImageAnimator::Pause() {
  // The speed is saved before it is zeroed, because Resume restores it from here.
  m_cachedSpeed = Speed();
  m_isPlaying = false;
  SetSpeed(0.0f);
}

void SequenceImageAnimator::Resume() {
  SetSpeed(m_cachedSpeed);
  m_isPlaying = true;
}

void SequenceImageAnimator::UpdateAnimation(float deltaTime) {
  if (m_isStatic || !m_isPlaying) return;
  CurrentFrame += deltaTime * BasicFrameRate * Speed();
  if (CurrentFrame >= static_cast<float>(m_endFrame)) {
    if (m_currentLoopingStatus) {
      CurrentFrame = static_cast<float>(m_startFrame);
    } else {
      // The end frame is exclusive: a play from 0 to 16 rests on 15, the last cell.
      CurrentFrame = static_cast<float>(m_endFrame) - 1.0f;
      m_isPlaying = false;
    }
  }
  const float floor = std::floor(CurrentFrame);
  CurrentFrameIndex = TruncateToInt(floor);
  // Infinity minus infinity is NaN, so a position that is not finite gives 0.
  TransitionValue = std::isfinite(CurrentFrame) ? CurrentFrame - floor : 0.0f;
}

void SequenceImageAnimator::UpdateMatrix() {
  // The scales multiply per axis: 2 and 3 give 6, and either can change without losing the other.
  const Vector3 scale{InitialScale.x * Scale.x, InitialScale.y * Scale.y, InitialScale.z * Scale.z};
  m_localToWorldMatrix = TranslationRotationScale(RootPosition(), RootRotation(), scale);
}

}  // namespace VORN::ZQ_AnimationSystem
