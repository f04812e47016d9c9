#pragma once
// ControllableAi: units that follow the player's commands (controllable units and heroes) and the
// ship's scripted move commands.

#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"

namespace VORN::Engine::Simulation::UnitAi {

struct ControllableAi {
  static void UpdateTdGenericControllable(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior,
                                          bool isHero);
  static void ProcessShipMoveCmd(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  static void UpdateGenericControllable(const Environment& env, ContextData& context, Entity unit,
                                        GenericControllableUnitBehavior& behavior);
};

}  // namespace VORN::Engine::Simulation::UnitAi
