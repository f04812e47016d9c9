#pragma once
// JungleCreepAi: units that guard a spot and return to it (jungle creeps, and creeps at the end
// of their lane), and units that wander.

#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"

namespace VORN::Engine::Simulation::UnitAi {

struct JungleCreepAi {
  // Makes the unit a ship-hunting guard posted at `position` (a defence area reaching to the
  // ship); with `changeBehaviorType` it becomes a jungle creep for good.
  static void ToJungleCreep(const Environment& env, const WorldView& view, TdBehaviorComponent& behavior, Entity unit, FVector position,
                            bool changeBehaviorType);
  // One attack step of a jungle creep (also run right after a lane creep's conversion).
  static void JungleCreepAttack(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  static void UpdateJungleCreep(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  static void UpdateWander(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  static void UpdateWander(const Environment& env, ContextData& context, Entity unit, WanderBehavior& behavior);
};

}  // namespace VORN::Engine::Simulation::UnitAi
