#pragma once
// The local player's pointer and HUD events, as the input controller and the HUD queue them for
// the local input system. The selection status that system keeps is SelectionStatus.h's.

#include <cstdint>

#include "Engine/Host/Selection/SelectionStatus.h"
#include "math/FVector.h"
#include "math/FVector2.h"
#include "platform/ecs/Entity.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::Simulation {

using Common::FixedPointMath::FVector;

enum class InputEventType : std::int32_t {
  Invalid = 0,
  MouseMove = 1,
  MouseLeftButtonDown = 2,
  MouseLeftButtonPostDown = 3,
  MouseLeftButtonUp = 4,
  MouseLeftButtonPostUp = 5,
  MouseRightButtonDown = 6,
  MouseRightButtonPostDown = 7,
  MouseRightButtonUp = 8,
  MouseMiddleButtonDown = 9,
  MouseMiddleButtonPostDown = 10,
  MouseMiddleButtonUp = 11,
  TouchDown = 12,
  TouchPostDown = 13,
  TouchMove = 14,
  TouchUp = 15,
  TouchPostUp = 16,
  TouchCancel = 17,
  ActivateAbilityForUnit = 18,
  ExitTargetingMode = 19,
  UseAbilityForUnit = 20,
  SelectUnit = 21,
  UnselectUnit = 22,
};

// The second phase of a press or release kind; Invalid for kinds that have none.
constexpr InputEventType PostTwin(InputEventType type) noexcept {
  switch (type) {
    case InputEventType::MouseLeftButtonDown: return InputEventType::MouseLeftButtonPostDown;
    case InputEventType::MouseLeftButtonUp: return InputEventType::MouseLeftButtonPostUp;
    case InputEventType::MouseRightButtonDown: return InputEventType::MouseRightButtonPostDown;
    case InputEventType::MouseMiddleButtonDown: return InputEventType::MouseMiddleButtonPostDown;
    case InputEventType::TouchDown: return InputEventType::TouchPostDown;
    case InputEventType::TouchUp: return InputEventType::TouchPostUp;
    default: return InputEventType::Invalid;
  }
}

enum class TouchMode : std::int32_t {
  Invalid = 0,
  DragCamera = 1,
  DragUnit = 2,
  MoveUnit = 3,
  UseAbility = 4,
  SelectUnit = 5,
  Swipe = 6,
  Trigger = 7,
};

enum class LeftMouseMode : std::int32_t { Select = 0, UseAbility = 1, Trigger = 2 };

struct InputEvent {
  InputEventType Type = InputEventType::Invalid;
  Platform::Vector2 TouchPosition;
  Platform::Vector2 MousePosition;
  FVector RayStart;
  FVector RayDirection;
  FVector RayStartLast;
  FVector RayDirectionLast;
  std::int32_t AbilityId = 0;
  Platform::Ecs::Entity AbilityEntity = Platform::Ecs::Entity::Null();
  bool InputOnUi = false;
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

}  // namespace VORN::Engine::Simulation
