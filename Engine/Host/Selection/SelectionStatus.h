#pragma once
// SelectionStatus: the local player's selection and targeting state, a plain value held by the
// local input system, which alone writes it. Target picking, pre-selection and ability
// targeting read it. A new record is all zero: pre-selection mode, pointer out of bounds,
// source Selected, target type Unit, single pre-selection.

#include <cstdint>

#include "math/FVector.h"
#include "math/Utilities/Blittable/Bool.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation {

enum class SelectionMode : std::int32_t { PreSelection = 0, TargetSelection = 1 };
enum class MousePositionType : std::int32_t { OutOfBound = 0, InBound = 1 };
enum class TargetingSourceType : std::int32_t { Selected = 0, Unit = 1 };
enum class TargetingTargetType : std::int32_t { Unit = 0, Location = 1, UnitOrLocation = 2 };
enum class PreSelectionType : std::int32_t { Single = 0, Multiple = 1 };

struct SelectionStatus {
  Simulation::SelectionMode Mode = Simulation::SelectionMode::PreSelection;  // TargetSelection while choosing an ability's target
  Simulation::MousePositionType MousePositionType = Simulation::MousePositionType::OutOfBound;  // over the level (not the HUD, not off screen)
  Simulation::TargetingSourceType TargetingSourceType = Simulation::TargetingSourceType::Selected;  // the selected units, or TargetingEntity
  Simulation::TargetingTargetType TargetingTargetType = Simulation::TargetingTargetType::Unit;  // what the targeted ability accepts
  Common::Bool AllowPan;  // whether the current gesture may pan the camera
  std::int32_t TargetingAbility = 0;  // catalog id of the ability being targeted
  Platform::Ecs::Entity TargetingEntity;  // the casting unit when the source is Unit
  Common::FixedPointMath::FVector SelectionRayStart;  // start of the world ray under the pointer
  Common::FixedPointMath::FVector SelectionRayDirection;  // its direction, unit length
  Simulation::PreSelectionType PreSelectionType = Simulation::PreSelectionType::Single;  // Multiple: hovering picks none

  void SetSelectionMode(SelectionMode mode) noexcept { Mode = mode; }
};

}  // namespace VORN::Engine::Simulation
