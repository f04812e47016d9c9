/*
 * Names the animation types so that headers can hold pointers and references to them without
 * including their definitions.
 */
#pragma once
// Forward declarations of the animation managers' types.

#include <cstdint>

namespace VORN::ZQ_AnimationSystem {

class BaseAnimator;
template <class T> class IAnimatorFactory;
template <class T> class BaseAnimationManager;
template <class Key, class Value> class SlotOrderedMap;
class NoSuchUnitError;
struct TintLabel;
class IGpuAnimationUnits;
class ILineAnimationUnits;
class IParticleUnits;
class IPropModelUnits;
class ISpriteUnits;
class GpuAnimator;
struct GpuInstanceFrames;
// The underlying type is fixed here, so the enum is complete and can be passed by value; its
// definition must name the same type.
enum class AnimEventStatus : std::int32_t;
class RecordingAnimator;
class RecordingManager;
class RecordingGpuAnimationManager;
class RecordingLineAnimationManager;
class RecordingParticleManager;
class RecordingPropModelManager;
class RecordingSpriteManager;

}  // namespace VORN::ZQ_AnimationSystem
