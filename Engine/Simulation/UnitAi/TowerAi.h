#pragma once
// TowerAi: towers, barracks, the troops they send and the formation around the rally point.

#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"

namespace VORN::Engine::Simulation::UnitAi {

struct TowerAi {
  static void UpdateTdTower(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  static void UpdateTdTowerTroop(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  static void CalcChildrenFormation(const Environment& env, ContextData& context, Entity unit);
};

}  // namespace VORN::Engine::Simulation::UnitAi
