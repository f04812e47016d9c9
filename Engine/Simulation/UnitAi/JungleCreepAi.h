#pragma once
// JungleCreepAi: units that guard a spot and return to it (jungle creeps, and creeps at the end
// of their lane), and units that wander.

#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"

namespace VORN::Engine::Simulation::UnitAi {

struct JungleCreepAi {
  static void UpdateJungleCreep(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  static void UpdateWander(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  static void UpdateWander(const Environment& env, ContextData& context, Entity unit, WanderBehavior& behavior);
};

}  // namespace VORN::Engine::Simulation::UnitAi
