/*
 * Carries out the world's part of command and spawn effects by checking a unit's record, copying
 * it, changing the copy and writing it back through the entity manager. Routes, ability starts and
 * mesh queries are handed to the move, ability and path finding systems, each guarded by a null
 * test. A missing entity or component ends the rally and behaviour operations quietly.
 */
#include "Engine/Simulation/Effects/WorldEffectKindServices.h"

#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Movement/MovementWiring.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"

namespace VORN::Engine::Simulation {

namespace {

ApplyEffectResult Started(CheckAbilityResult result) {
  return result == CheckAbilityResult::Success ? ApplyEffectResult::Success : ApplyEffectResult::EffectFailure;
}

}  // namespace

// --- Command effects

void WorldCommandEffectServices::ApplySetWaypoints(Entity unit, std::int32_t routeId, std::int32_t nodeIndex, FP dispersal) {
  if (m_move != nullptr) Movement::ApplySetWaypoints(m_manager, *m_move, unit, routeId, nodeIndex, dispersal);
}

void WorldCommandEffectServices::SetRallyPointLocalPosition(Entity unit, FVector offset) {
  // The existence test runs first, so the component query is not made for an entity that is gone.
  if (!m_manager.Exists(unit) || !m_manager.HasComponent<RallyPointComponent>(unit)) return;
  m_manager.SetComponentData(unit, RallyPointComponent{offset});
}

void WorldCommandEffectServices::SetTroopRallyPoint(Entity troop, FVector point, Entity rallyUnit) {
  if (!m_manager.Exists(troop) || !m_manager.HasComponent<ChildrenComponent>(troop)) return;
  ChildrenComponent link = m_manager.GetComponentData<ChildrenComponent>(troop);
  link.RallyPoint = point;
  // A null unit keeps the troop's earlier rally unit, while the point is still replaced and the
  // change flag still raised.
  if (!rallyUnit.IsNull()) link.RallyPointUnit = rallyUnit;
  link.RallyPointChanged = true;
  m_manager.SetComponentData(troop, link);
}

void WorldCommandEffectServices::ResetGenericControllable(Entity unit, FVector leashCenter) {
  if (!m_manager.Exists(unit) || !m_manager.HasComponent<GenericControllableUnitBehavior>(unit)) return;
  GenericControllableUnitBehavior behavior = m_manager.GetComponentData<GenericControllableUnitBehavior>(unit);
  behavior.BehaviorState = BehaviorState::RandomAttack;
  // Target and cool-down are cleared together with the state, so nothing of the former engagement
  // carries over to the new leash centre.
  behavior.TargetEntity = Entity();
  behavior.LeashCenter = leashCenter;
  behavior.SearchCoolDown = FP::Zero;
  m_manager.SetComponentData(unit, behavior);
}

ApplyEffectResult WorldCommandEffectServices::TryStartAbility(std::int32_t abilityId, Entity caster, const Target& target, bool ignoreCost) {
  if (m_abilities == nullptr) return ApplyEffectResult::EffectFailure;
  // The ability system is handed this copy, so a change it made to its argument would not reach
  // the caller's target.
  Target aimed = target;
  return Started(m_abilities->TryStartAbility(abilityId, caster, aimed, ignoreCost, false));
}

ApplyEffectResult WorldCommandEffectServices::TryStartAbilityByTag(const std::string& tag, Entity caster, const Target& target,
                                                                   bool ignoreCost) {
  if (m_abilities == nullptr) return ApplyEffectResult::EffectFailure;
  Target aimed = target;
  return Started(m_abilities->TryStartAbilityByTag(tag, caster, aimed, ignoreCost));
}

// --- Spawn effects

FVector WorldSpawnEffectServices::RallyPointLocalPosition(Entity parent) {
  if (!m_manager.Exists(parent) || !m_manager.HasComponent<RallyPointComponent>(parent)) return FVector::zero();
  return m_manager.GetComponentData<RallyPointComponent>(parent).RallyPointLocalPosition;
}

bool WorldSpawnEffectServices::NavmeshPoint(FVector point, FVector& nearest) {
  // Without path finding the test stops at the null check and `nearest` is left unwritten.
  return m_pathfinding != nullptr && m_pathfinding->PointQuery(point, nearest);
}

}  // namespace VORN::Engine::Simulation
