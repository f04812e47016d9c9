#pragma once
// The records of interpolation between ticks: the snapshot entry the simulation side takes, and
// the three components of an interpolated entity (the presentation-world twin of a simulation
// entity that has a position and a rotation). Only the interpolation systems write them;
// readers find a twin through InterpolationSystem::SimulationEntityToInterpolated.

#include <cstdint>

#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "platform/ecs/Entity.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::Presentation {

using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;
using Platform::Ecs::Entity;

// One entity that is new since the last tick or was placed outright in this tick.
struct LastFramePositionAndRotation {
  Platform::Ecs::Entity Entity;  // the simulation entity
  FVector Position;     // its position when the snapshot was taken
  FQuaternion Rotation;  // its rotation when the snapshot was taken
};

// --- Components of the interpolated entity

struct InterpolatedEntity {
  Platform::Ecs::Entity SimulationEntity;  // the simulation entity this entity mirrors
};

// The two samples (seconds of simulation game time) and the displayed position.
struct InterpolatedPosition {
  float GameTime1 = 0.0f;  // the older sample
  FVector Position1;
  float GameTime2 = 0.0f;  // the newer sample
  FVector Position2;
  FVector Value;  // displayed
};

// Rotations of the same two samples and the displayed rotation.
struct InterpolatedRotation {
  FQuaternion Rotation1;
  FQuaternion Rotation2;
  FQuaternion Value;  // displayed
};

// --- Components of the twin that selection, UI state and model actors own. The interpolation
// only creates them with these default values.

// The unit's selection column, written by target picking every frame: the volume-weighted
// centre of its body actors' bounds and the world height of their top.
struct UnitSelectionComponent {
  Platform::Vector3 Center;
  float Top = 0.0f;
};
struct UiStateComponent {
  std::int32_t State = 0;
};
// The unit's selection state as the selected-units pass last saw it, and the parent told about
// its selection (with the unit type id sent), so that its deselection tells the same parent.
struct SelectStateComponent {
  Simulation::SelectableState LastState = Simulation::SelectableState::Unselected;
  Entity Parent;
  std::int32_t TypeId = 0;
};
// One body actor of the unit.
struct UnitActorBufferElement {
  static constexpr std::int32_t InternalBufferCapacity = 4;
  Platform::Ecs::Entity Actor;
};

}  // namespace VORN::Engine::Presentation
