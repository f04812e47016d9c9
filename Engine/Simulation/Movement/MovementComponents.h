#pragma once
// The movement records every unit carries: how it moves now (MovementComponent), where it
// stands on its waypoint lane (WaypointsMoveComponent), its path and avoidance records, and its
// missile flight (MoverComponent). Plain value records; all simulation values are FP.

#include <cstdint>

#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/Components/BehaviorModifier.h"
#include "Engine/Simulation/Movement/MissileFlight.h"
#include "math/FP.h"
#include "math/FVector.h"
#include "math/Utilities/Blittable/Bool.h"
#include "platform/pathfinding/Geometry.h"
#include "vorn/engine/effect.pb.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::Data {
class EffectLaunchMissile;
class MoverInfo;
}  // namespace VORN::Engine::Data

namespace VORN::Platform::Ecs {
class EntityManager;
}

namespace VORN::Engine::Simulation::Movement {

using Common::Bool;
using Common::FixedPointMath::FRandom;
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

// One corner of a unit's path (a dynamic buffer per unit; corner 0 is the start).
struct PathfindingWayPoints {
  static constexpr std::int32_t InternalBufferCapacity = 4;
  FVector Value;

  PathfindingWayPoints() = default;
  PathfindingWayPoints(FVector value) noexcept : Value(value) {}  // NOLINT(google-explicit-constructor)
  operator FVector() const noexcept { return Value; }             // NOLINT(google-explicit-constructor)
};

struct PathfindingStateComponent {
  Movement::WaypointsMoveState WaypointsMoveState = Movement::WaypointsMoveState::Paused;
  std::int32_t NodeIndex = 0;  // the corner walked to
  FVector LastTargetPosition;  // the corner (or start) the unit came from
};

// The layers of the avoidance simulation (a bit set).
enum class AvoidanceLayer : std::uint32_t {
  None = 0,
  Ground = 1u << 0,
  Air = 1u << 1,
  TdTowerTroop = 1u << 27,
  TdTower = 1u << 28,
  TdHero = 1u << 29,
  Obstacle = 1u << 30,
};
constexpr AvoidanceLayer operator|(AvoidanceLayer a, AvoidanceLayer b) noexcept {
  return static_cast<AvoidanceLayer>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
// Layers 2 to 26 (bits 2..26) are free for levels; the rules here assign none of them.
constexpr AvoidanceLayer AvoidanceLayerBit(int bit) noexcept { return static_cast<AvoidanceLayer>(1u << bit); }

using RvoFloat2 = Platform::Pathfinding::Vec2f;

// A unit's side of the avoidance simulation. The only single-precision record of a unit: the
// simulation works in floats, and its result re-enters fixed point once per tick in the move
// step.
struct RvoComponent {
  float Radius = 0.0f;
  AvoidanceLayer Layer = AvoidanceLayer::None;
  AvoidanceLayer CollidesWith = AvoidanceLayer::None;
  RvoFloat2 Position;
  bool Locked = false;
  float FlowFollowingStrength = 0.0f;
  float Priority = 0.0f;
  RvoFloat2 Target;
  float DesiredSpeed = 0.0f;
  float MaxSpeed = 0.0f;
  bool UpdatedTargetOrSpeed = false;
  RvoFloat2 CalculatedTargetPoint;
  float CalculatedSpeed = 0.0f;
};

// The flight model; the motion case of the mover definition. None: the mover is inactive.
enum class MoverType : std::int32_t { None = 0, Guidance = 1, Ballistic = 2, SineWave = 3, Orbiting = 4 };

using MissileDeathType = ::vorn::engine::proto::EffectLaunchMissile_MissileDeathType;

// A missile's flight record. Every unit carries one; it is inactive unless the unit was launched.
struct MoverComponent {
  MoverType Type = MoverType::None;
  EffectCaster Caster;  // caster of the launch, of the impact and of the searches
  EffectSource Source;  // source of the launch (the orbit centre follows its unit)
  Simulation::Target Target;
  std::int32_t LaunchEffect = 0;      // the launch effect's own id
  std::int32_t ImpactEffect = 0;      // applied on arrival; 0 = none
  std::int32_t AreaSearchEffect = 0;  // run every tick of flight; 0 = none
  MissileDeathType DeathType = ::vorn::engine::proto::EffectLaunchMissile_MissileDeathType_IMPACT;
  FVector StartPosition;       // launch point (sine-wave base line)
  FVector LastStartPosition;   // orbit centre
  FVector LaunchOffset;        // added to the source unit's position to give the orbit centre
  FVector MoverLocation;       // the flight position the next step starts from
  FVector LastTargetLocation;  // destination: the target unit's last known point + offset, or the location
  FVector TargetOffset;        // added to the target unit's position
  MoverParameters Parameters;
  Bool UnitOrLocation;  // a unit target gone or dead at impact becomes a location target
  FVector NewLocation;  // computed by this tick's flight step
  FVector LastLocation; // the unit's position at the start of this tick
  Bool HitTarget;       // set in the tick of arrival
  FP TraveledDistance;  // along the sine-wave base line
  Bool ArriveOnSearchHit;
  Bool AreaSearchHit;      // set by the search action when such a search found a unit
  Bool DynamicSearchArea;  // the search area's length is the distance flown this tick
  Bool DestroyIfOrphan;    // kill the missile, without impact, when its unit target is gone

  bool IsActive() const noexcept { return Type != MoverType::None; }

  // The mover of a launch whose effect names a mover definition. The definition's random
  // spreads draw from `random`; its formulas are evaluated against `entityManager`. A
  // definition without a motion logs an error and gives a guided mover of speed 1.
  static MoverComponent New(const Data::EffectLaunchMissile& effect, const EffectCaster& caster, const EffectSource& source,
                            FVector startLocation, FVector launchOffset, Simulation::Target target, FVector lastTargetLocation,
                            FVector targetOffset, std::int32_t impactEffect, std::int32_t areaSearchEffect,
                            MissileDeathType deathType, const Data::MoverInfo& moverInfo, FRandom& random, bool unitOrLocation,
                            bool arriveOnSearchHit, bool dynamicSearchArea, Platform::Ecs::EntityManager& entityManager);
  // A guided mover of constant speed (a launch that names no mover definition).
  static MoverComponent New(const EffectCaster& caster, FVector startLocation, FVector launchOffset, Simulation::Target target,
                            const EffectSource& source, FVector lastTargetLocation, FVector targetOffset, std::int32_t launchEffect,
                            std::int32_t impactEffect, std::int32_t areaSearchEffect, MissileDeathType deathType, FP speed,
                            bool unitOrLocation, bool arriveOnSearchHit, bool dynamicSearchArea);
};

}  // namespace VORN::Engine::Simulation::Movement
