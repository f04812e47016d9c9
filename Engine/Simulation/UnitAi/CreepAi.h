#pragma once
// CreepAi: the routine of the enemy units that walk the level's lanes toward the player's ship.

#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"

namespace VORN::Engine::Simulation::UnitAi {

struct CreepAi {
  static void UpdateTdCreep(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior, bool aggressive);
};

}  // namespace VORN::Engine::Simulation::UnitAi
