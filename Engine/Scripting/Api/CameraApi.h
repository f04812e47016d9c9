#pragma once
// What the camera functions reach of the local player's side besides the camera rig: the HUD's
// camera-focus commands and the pointer positions that target picking and local input hold.
// The level host sets CameraApiHost::Current while a drawn level runs; without it the focus
// commands go nowhere and the pointer positions read (0, 0).

#include <cstdint>
#include <functional>

#include "math/FVector2.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Scripting {

// A UI command of the HUD's camera-focus frame.
struct CameraFocusCommand {
  enum class Type : std::int32_t { SetCameraFocusUnit = 9, ClearCameraFocusUnit = 10 };
  Type CommandType = Type::ClearCameraFocusUnit;
  Platform::Ecs::Entity BindingEntity;       // the unit to keep in view (SetCameraFocusUnit)
  float Duration = 0.0f;         // the smoothing delay, seconds
  float OffsetX = 0.0f, OffsetY = 0.0f, OffsetZ = 0.0f;  // (offsetX, 0, offsetY)
};

struct CameraApiHost {
  std::function<void(const CameraFocusCommand&)> QueueUiCommand;
  // The ground point (x, z) the target picking holds for the pointer.
  std::function<Common::FixedPointMath::FVector2()> PointerTargetPosition;
  // The touch-swipe position local input records; (0, 0) once the touch has ended.
  std::function<Common::FixedPointMath::FVector2()> TouchSwipePosition;

  static CameraApiHost* Current;
};

}  // namespace VORN::Engine::Scripting
