#pragma once
// Forward declarations of the tween engine's types.

namespace VORN::Animation::Tweening {

enum class Ease;
enum class LoopType;
class Tween;
class TweenEngine;

}  // namespace VORN::Animation::Tweening
