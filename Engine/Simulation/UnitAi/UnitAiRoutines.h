#pragma once
// UnitAiRoutines: the behaviour-type routines behind the behaviour frame's dispatch. Each
// routine lives with its kind of unit: creeps (CreepAi), jungle creeps and wanderers
// (JungleCreepAi), towers, barracks and troops (TowerAi), controllable units and heroes
// (ControllableAi); this class only routes the frame's calls to them.

#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"

namespace VORN::Engine::Simulation::UnitAi {

class UnitAiRoutines final : public BehaviorRoutines {
 public:
  explicit UnitAiRoutines(const Environment& environment) : m_environment(environment) {}

  const Environment& Systems() const noexcept { return m_environment; }

  void UpdateTdGenericControllable(ContextData& context, Entity unit, TdBehaviorComponent& behavior, bool isHero) override;
  void UpdateTdTowerTroop(ContextData& context, Entity unit, TdBehaviorComponent& behavior) override;
  void UpdateTdTower(ContextData& context, Entity unit, TdBehaviorComponent& behavior) override;
  void UpdateTdCreep(ContextData& context, Entity unit, TdBehaviorComponent& behavior, bool aggressive) override;
  void UpdateJungleCreep(ContextData& context, Entity unit, TdBehaviorComponent& behavior) override;
  void UpdateWander(ContextData& context, Entity unit, TdBehaviorComponent& behavior) override;
  void ProcessShipMoveCmd(ContextData& context, Entity unit, TdBehaviorComponent& behavior) override;
  void UpdateGenericControllable(ContextData& context, Entity unit, GenericControllableUnitBehavior& behavior) override;
  void UpdateWander(ContextData& context, Entity unit, WanderBehavior& behavior) override;
  void CalcChildrenFormation(ContextData& context, Entity unit) override;

 private:
  Environment m_environment;
};

}  // namespace VORN::Engine::Simulation::UnitAi
