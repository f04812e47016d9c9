#pragma once
// Clip keys: which clip an actor node plays by its own request, and who asked for it (a weapon,
// an ability or nothing), so that a stop request under another key leaves the clip playing.
// Plain values.

#include <cstdint>

#include "math/FP.h"

namespace VORN::Engine::Presentation {

enum class AnimationClipKeyDataType : std::int32_t { Other = 0, Weapon = 1, Ability = 2 };

struct AnimationClipKeyData {
  AnimationClipKeyDataType Type = AnimationClipKeyDataType::Other;
  std::int32_t Id = 0;  // the weapon or ability id; 0 for Other

  friend constexpr bool operator==(const AnimationClipKeyData&, const AnimationClipKeyData&) noexcept = default;
};

struct AnimationClipKey {
  // The node's own clip; -1 means none, and the node shows the base clip of its model. A new
  // node holds 0 until its creator sets -1.
  std::int32_t ClipId = 0;
  AnimationClipKeyData Data;

  friend constexpr bool operator==(const AnimationClipKey&, const AnimationClipKey&) noexcept = default;
};

struct AnimationClipValue {
  Common::FixedPointMath::FP SpeedOffset;  // added to the clip's speed of 1

  friend constexpr bool operator==(const AnimationClipValue&, const AnimationClipValue&) noexcept = default;
};

}  // namespace VORN::Engine::Presentation
