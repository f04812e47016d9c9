#pragma once
// Action: the one fixed value record shared by all 78 action kinds. A producer fills the fields
// its kind reads and leaves every other field zero (null entity, 0, false); records are copied
// by value into the queue and never own memory.

#include <cstdint>
#include <type_traits>

#include "Engine/Simulation/Actions/ActionType.h"
#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "math/FVector2.h"
#include "math/Utilities/Blittable/Bool.h"

namespace vorn::engine::proto {
enum BehaviorComponent_BehaviorType : int;
}  // namespace vorn::engine::proto

namespace VORN::Engine::Simulation {

using Common::Bool;
using Common::FixedPointMath::FVector2;

// The phase of the current wave.
enum class SpawnStatus : std::int32_t { None = 0, NotStarted = 1, Delay = 2, CountDown = 3, Spawning = 4, Finished = 5 };

enum class UnitCommandType : std::int32_t { None = 0, MoveToLocation = 1, AttackUnit = 2, MoveAttack = 3, CastAbility = 4, Rally = 5 };

// One queued order of a unit (an element of the unit's command buffer).
struct UnitCommandBufferElement {
  static constexpr std::int32_t InternalBufferCapacity = 2;
  UnitCommandType Type = UnitCommandType::None;
  Platform::Ecs::Entity TargetEntity;
  FVector TargetLocation;
  Target CastingAbilityTarget;
  std::int32_t CastingAbilityId = 0;
  Bool FromInput;
  FVector2 Direction;
};

struct Action {
  ActionType Type = ActionType::InitializeUnit;
  EffectCaster Caster;
  Simulation::EffectSource EffectSource;
  Simulation::Target Target;
  Platform::Ecs::Entity Entity;
  Platform::Ecs::Entity ParentEntity;
  FVector Position;
  FQuaternion Rotation;
  std::int32_t Id = 0;
  FP Amount;
  FP TimeRemaining;
  std::int32_t EffectId = 0;
  std::int32_t AbilityId = 0;
  Bool IgnoreAbilityCost;
  Bool FromInput;
  std::int32_t WaypointsId = 0;
  std::int32_t StepCount = 0;
  FP WaypointsDispersal;
  std::int32_t WaypointNodeIndex = 0;
  FP Bounty;
  std::int32_t ChanneledWeaponId = 0;
  std::int32_t Player = 0;
  SpawnStatus WaveStatus = SpawnStatus::None;
  ::vorn::engine::proto::BehaviorComponent_BehaviorType BehaviorType{};  // 0 is BehaviorComponent_BehaviorType_DO_NOTHING
  Bool Selectable;
  std::int32_t StackCount = 0;
  FP Duration;
  Bool ExtendDuration;
  FVector2 Axes;
  UnitCommandBufferElement UnitCommand;
  Platform::Ecs::Entity Region;
  Bool EnterOrLeaveRegion;
  FP RegionWidth;
  FP RegionHeight;
  Bool Interpolate;
  Bool IsSet;
  std::int32_t LaunchMissileEffectId = 0;
};

static_assert(std::is_trivially_copyable_v<Action>, "action records are copied as plain bytes");

}  // namespace VORN::Engine::Simulation
