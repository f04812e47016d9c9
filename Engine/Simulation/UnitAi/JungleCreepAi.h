#pragma once
// JungleCreepAi: units that guard a spot and return to it (jungle creeps, and creeps at the end
// of their lane), and units that wander; with the random walkable destinations they and
// roaming creeps walk to.

#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"

namespace VORN::Engine::Simulation::UnitAi {

struct JungleCreepAi {
  // Makes the unit a ship-hunting guard posted at `position` (a defence area reaching to the
  // ship); with `changeBehaviorType` it becomes a jungle creep for good. The context gives the
  // world view and, for a world without a ship, the weapon data of the unit's scan ranges.
  static void ToJungleCreep(const Environment& env, const ContextData& context, TdBehaviorComponent& behavior, Entity unit,
                            FVector position, bool changeBehaviorType);
  // One attack step of a jungle creep (also run right after a lane creep's conversion).
  static void JungleCreepAttack(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  static void UpdateJungleCreep(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  static void UpdateWander(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  static void UpdateWander(const Environment& env, ContextData& context, Entity unit, WanderBehavior& behavior);

  // --- Random walkable destinations (drawn from the environment's shared generator)
  // A walkable point in the defence area (centre DefenseAreaCenter, radius DefenseRadius): true
  // and the point in TargetPosition; false and TargetPosition untouched.
  static bool FindRandomWalkableLocation(const Environment& env, ContextData& context, TdBehaviorComponent& behavior, Entity unit);
  // The same in the wander area (WanderCenter, WanderRadius).
  static bool FindRandomWalkableLocation(const Environment& env, ContextData& context, WanderBehavior& behavior, Entity unit);
  // A walkable spot within half a unit of the unit's foot point on its lane line (its own ground
  // position when it has no lane progress), raised to the unit's movement height: true and the
  // spot in `position`; after ten failed tries false and the foot point (y 0).
  static bool FindRandomWalkableLocation(const Environment& env, ContextData& context, Entity unit, FVector& position);
};

}  // namespace VORN::Engine::Simulation::UnitAi
