/*
 * Normalizes rotations and works out which of a unit's labelled tints is in effect. Setting or
 * removing a label changes the table and returns the resulting colour, but does not show it; the
 * manager passes that result to SetTintColor.
 */
#include "Animation/Managers/BaseAnimator.h"

#include <cmath>
#include <utility>

namespace VORN::ZQ_AnimationSystem {

Quaternion NormalizedRotation(const Quaternion& q) {
  // Squares can overflow: a component of 1e20 gives an infinite length and so the identity.
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // A NaN length fails the comparison too, so a quaternion with a NaN component or of infinite
  // length (whose division would give NaN) falls back to the identity.
  if (!(length > 1e-5f) || !std::isfinite(length)) return Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
  const float inverse = 1.0f / length;
  return Quaternion{q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
}

BaseAnimator::BaseAnimator(std::int32_t instanceId, std::string unitType, Vector3 rootPosition)
    : UnitType(std::move(unitType)), m_rootPosition(rootPosition), m_instanceId(instanceId) {}

BaseAnimator::BaseAnimator(std::int32_t instanceId, std::string unitType)
    : id(instanceId), type(std::move(unitType)) {}

Color BaseAnimator::SetTintColorWithLabel(std::int32_t labelId, std::int32_t priority, Color color) {
  const TintLabel entry{priority, color};
  if (TintLabel* present = TintColorLabelDict.Find(labelId)) {
    // Label 0 yields only to an equal or higher priority: at 5 it ignores a 3, while any other
    // label is overwritten.
    if (labelId != 0 || priority >= present->priority) *present = entry;
  } else {
    TintColorLabelDict.Add(labelId, entry);
  }
  return EffectiveTintColor();
}

Color BaseAnimator::RemoveTintColorWithLabel(std::int32_t labelId) {
  if (labelId < 0) {
    TintColorLabelDict.Clear();
  } else {
    TintColorLabelDict.Remove(labelId);
  }
  return EffectiveTintColor();
}

Color BaseAnimator::EffectiveTintColor() const {
  Color effective = Platform::Host::Colors::White;
  std::int32_t best = -1;
  TintColorLabelDict.ForEach([&](std::int32_t, const TintLabel& entry) {
    // On a tie the later entry in table order wins. Starting from -1, priorities below -1 never
    // count, so a lone -2 leaves white.
    if (entry.priority >= best) {
      effective = entry.color;
      best = entry.priority;
    }
  });
  return effective;
}

}  // namespace VORN::ZQ_AnimationSystem
