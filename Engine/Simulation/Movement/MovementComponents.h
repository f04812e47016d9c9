#pragma once
// The movement records every unit carries: how it moves now (MovementComponent) and where it
// stands on its waypoint lane (WaypointsMoveComponent). Plain value records; all simulation
// values are FP.

#include <cstdint>

#include "Engine/Simulation/Components/BehaviorModifier.h"
#include "math/FP.h"
#include "math/FVector.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::Simulation::Movement {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;

enum class MoveType : std::uint8_t { Idle = 0, MoveToPosition = 1, Waypoints = 2, Pathfinding = 3, Directional = 4 };

struct MoveSystemMoveTypeExtensions {
  static constexpr bool IsMoving(MoveType moveType) noexcept { return moveType != MoveType::Idle; }
};

enum class MoveAnimationState : std::int32_t { Idle = 0, Walk = 1 };

// The state of a lane walk and of a path walk.
enum class WaypointsMoveState : std::uint8_t { Paused = 0, StartMoving = 1, Moving = 2, Finished = 3 };

struct MovementComponent {
  bool Blocked = false;  // an ability in progress holds the unit in place
  Movement::MoveType MoveType = Movement::MoveType::Idle;
  FP m_originalMoveSpeed;  // distance units per second
  FP Height;               // y of arrival points and lane targets
  BehaviorModifier MoveSpeedModifier;
  FVector TargetPosition;  // the point walked to now
  FVector Destination;     // the end point of the current move
  MoveAnimationState LastAnimationState = MoveAnimationState::Idle;
  FP LastMoveSpeed;
  MoveAnimationState AnimationState = MoveAnimationState::Idle;
  bool ReachDestination = false;
  bool BlockedByRVO = false;  // held by the avoidance rules after arriving
  FVector Direction;          // joystick direction of a directional move

  MovementComponent() = default;
  MovementComponent(FP originalMoveSpeed, FP height) noexcept : m_originalMoveSpeed(originalMoveSpeed), Height(height) {}

  FP OriginalMoveSpeed() const noexcept { return m_originalMoveSpeed; }
  void SetOriginalMoveSpeed(FP value) noexcept { m_originalMoveSpeed = value; }
  // The speed every move uses, read at the moment of use.
  FP ModifiedMoveSpeed() const { return MoveSpeedModifier.Apply(m_originalMoveSpeed); }

  MovementComponent SetToIdle() noexcept {
    MoveType = Movement::MoveType::Idle;
    return *this;
  }
  MovementComponent SetTargetPosition(FVector position) noexcept {
    TargetPosition = position;
    return *this;
  }

  // Speed and height from the unit definition (doubles times 2^32, truncated toward zero).
  static MovementComponent FromProto(const ::vorn::engine::proto::MovementComponent& message) {
    return MovementComponent(FP(message.move_speed()), FP(message.unit_height()));
  }
};

struct WaypointsMoveComponent {
  Movement::WaypointsMoveState WaypointsMoveState = Movement::WaypointsMoveState::Paused;
  std::int32_t WaypointsId = 0;         // route id; 0 means none
  std::int32_t WaypointsNodeIndex = 0;  // forward: node walked to; backward: one more than it
  FP Dispersal;                         // 0 left edge .. 1 right edge
  bool Backwards = false;
  FP RemainingNodeDistance;  // lane length from the current node to the end
  FP DistanceToNextNode;     // ground distance to the current node
  std::int32_t WayPointsCount = 0;
  FVector LastTargetPosition;

  // How far the unit still has to walk along its lane.
  FP RemainingDistance() const noexcept { return RemainingNodeDistance + DistanceToNextNode; }
  bool MovingAndNotReachLastPart() const noexcept { return RemainingDistance() > FP(3); }
};

}  // namespace VORN::Engine::Simulation::Movement
