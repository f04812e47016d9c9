#pragma once
// The easing curves of the presentation's tweens: each maps a tween's share of elapsed time
// t in [0, 1] to its share of the change, 0 at t = 0 and 1 at t = 1. The back curves overshoot
// by 1.70158 (10% of the change); out-bounce lands in four decaying bounces. Computed in double
// and rounded once to float, so every curve gives the same bits wherever the C runtime's sin,
// cos and pow do.

namespace VORN::Animation::Tweening {

enum class Ease {
  Linear, InSine, OutSine, InOutSine, InExpo, OutExpo, InBack, OutBack, OutBounce,
  // The rest of the standard set (power, circular, elastic and the remaining back, expo and
  // bounce curves).
  InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint, InOutExpo, InCirc, OutCirc, InOutCirc, InElastic, OutElastic,
  InOutElastic, InOutBack, InBounce, InOutBounce,
  // The flashes: the value blinks between its start and its end FlashCount times, rising in the
  // odd flashes and falling back in the even ones, so that an odd count lands on the end. Flash
  // moves at an even pace within each flash; InFlash starts each flash slowly (a quadratic
  // ease-in), OutFlash ends each flash slowly (ease-out) and InOutFlash does both.
  Flash, InFlash, OutFlash, InOutFlash,
};
// The last curve, for range checks of stored values.
inline constexpr Ease LastEase = Ease::InOutFlash;

// How many times a flash curve goes from start to end or back.
inline constexpr int FlashCount = 3;

// The curve of a tween that names none: a gentle deceleration, so an unnamed tween arrives
// softly instead of stopping dead.
inline constexpr Ease DefaultEase = Ease::OutSine;

// The eased share of the change at `t`; `t` outside [0, 1] is clamped.
float Evaluate(Ease ease, float t);

}  // namespace VORN::Animation::Tweening
