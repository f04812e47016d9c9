/*
 * Passes the behaviour frame's calls on to the static routines of the unit kinds, putting the
 * stored environment in front of the frame's own arguments. Nothing is decided or remembered here
 * between calls: the routine gets the very context and behaviour record the frame passed in. A
 * change to how one kind of unit behaves therefore belongs in that kind's routine, not in this
 * layer.
 */
#include "Engine/Simulation/UnitAi/UnitAiRoutines.h"

#include "Engine/Simulation/UnitAi/ControllableAi.h"
#include "Engine/Simulation/UnitAi/CreepAi.h"
#include "Engine/Simulation/UnitAi/JungleCreepAi.h"
#include "Engine/Simulation/UnitAi/TowerAi.h"

namespace VORN::Engine::Simulation::UnitAi {

// Heroes share the routine of the other controllable units; `isHero` goes through untouched and is
// all that tells them apart here.
void UnitAiRoutines::UpdateTdGenericControllable(ContextData& context, Entity unit, TdBehaviorComponent& behavior, bool isHero) {
  ControllableAi::UpdateTdGenericControllable(m_environment, context, unit, behavior, isHero);
}

void UnitAiRoutines::UpdateTdTowerTroop(ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  TowerAi::UpdateTdTowerTroop(m_environment, context, unit, behavior);
}

void UnitAiRoutines::UpdateTdTower(ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  TowerAi::UpdateTdTower(m_environment, context, unit, behavior);
}

void UnitAiRoutines::UpdateTdCreep(ContextData& context, Entity unit, TdBehaviorComponent& behavior, bool aggressive) {
  CreepAi::UpdateTdCreep(m_environment, context, unit, behavior, aggressive);
}

void UnitAiRoutines::UpdateJungleCreep(ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  JungleCreepAi::UpdateJungleCreep(m_environment, context, unit, behavior);
}

void UnitAiRoutines::UpdateWander(ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  JungleCreepAi::UpdateWander(m_environment, context, unit, behavior);
}

void UnitAiRoutines::ProcessShipMoveCmd(ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  ControllableAi::ProcessShipMoveCmd(m_environment, context, unit, behavior);
}

void UnitAiRoutines::UpdateGenericControllable(ContextData& context, Entity unit, GenericControllableUnitBehavior& behavior) {
  ControllableAi::UpdateGenericControllable(m_environment, context, unit, behavior);
}

// The type of the record alone picks between this overload and the TdBehaviorComponent one above.
void UnitAiRoutines::UpdateWander(ContextData& context, Entity unit, WanderBehavior& behavior) {
  JungleCreepAi::UpdateWander(m_environment, context, unit, behavior);
}

// The one call without a behaviour record: the routine starts from the context and the unit only.
void UnitAiRoutines::CalcChildrenFormation(ContextData& context, Entity unit) {
  TowerAi::CalcChildrenFormation(m_environment, context, unit);
}

}  // namespace VORN::Engine::Simulation::UnitAi
