/*
 * Holds the relay methods that feed the actor system. Each one first enqueues the event there, if
 * an actor system was given, and then calls the same method on the next listener with the same
 * arguments. Persistent-effect and missile events stop after the first step, because the relay
 * keeps no next listener for them.
 */
#include "Engine/Simulation/Actors/ActorEventRelay.h"

namespace VORN::Engine::Simulation {

void ActorEventRelay::UnitSpawnEvent(Entity unit, const Components::UnitComponent& component) {
  // Only this half is conditional. The next pointer needs no check, since its setter replaces null
  // with a built-in listener.
  if (m_actors != nullptr) m_actors->EnqueueUnitSpawnEvent(unit, component);
  m_nextUnits->UnitSpawnEvent(unit, component);
}
void ActorEventRelay::UnitMorphEvent(Entity unit, const Components::UnitComponent& component) {
  if (m_actors != nullptr) m_actors->EnqueueUnitMorphEvent(unit, component);
  m_nextUnits->UnitMorphEvent(unit, component);
}

void ActorEventRelay::ActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch, const Target& target) {
  if (m_actors != nullptr) m_actors->EnqueueActionEvent(effectId, caster, launch, target);
  m_nextEffects->ActionEvent(effectId, caster, launch, target);
}
void ActorEventRelay::DirectedActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch, const Target& target,
                                          FVector direction) {
  // The directed form uses the same enqueue name as ActionEvent, and the extra direction argument
  // selects the overload. Dropping it would still compile and silently queue an undirected event.
  if (m_actors != nullptr) m_actors->EnqueueActionEvent(effectId, caster, launch, target, direction);
  m_nextEffects->DirectedActionEvent(effectId, caster, launch, target, direction);
}
void ActorEventRelay::SetLaunchMissileEffectIdForNextActionActorEvent(std::int32_t effectId) {
  // Passed straight on, as the relay stores no id itself. It therefore has to be relayed in the
  // caller's order, ahead of the action event it is meant for.
  if (m_actors != nullptr) m_actors->SetLaunchMissileEffectIdForNextActionActorEvent(effectId);
  m_nextEffects->SetLaunchMissileEffectIdForNextActionActorEvent(effectId);
}
void ActorEventRelay::UnitDeathEvent(Entity unit, const Components::UnitComponent& component) {
  if (m_actors != nullptr) m_actors->EnqueueUnitDeathEvent(unit, component);
  m_nextEffects->UnitDeathEvent(unit, component);
}

void ActorEventRelay::UnitRemoveEvent(Entity unit, const Components::UnitComponent& component, bool immediately) {
  if (m_actors != nullptr) {
    // The flag picks between two different actor events, while the next listener gets one call
    // with the flag intact.
    if (immediately) m_actors->EnqueueUnitRemoveImmediatelyEvent(unit, component);
    else m_actors->EnqueueUnitRemoveEvent(unit, component);
  }
  m_nextDirect->UnitRemoveEvent(unit, component, immediately);
}
void ActorEventRelay::SelectEvent(Entity unit, const Components::UnitComponent& component, bool selected) {
  if (m_actors != nullptr) {
    // Both branches pass the same selection type; `selected` decides only between the select and
    // deselect events.
    if (selected) m_actors->EnqueueSelectEvent(unit, component, ActorSystem::SelectionType::Selection);
    else m_actors->EnqueueDeselectEvent(unit, component, ActorSystem::SelectionType::Selection);
  }
  m_nextDirect->SelectEvent(unit, component, selected);
}

void ActorEventRelay::BehaviorOn(std::int32_t behaviorId, Entity unit, const Components::UnitComponent& component) {
  if (m_actors != nullptr) m_actors->EnqueuePassiveBehaviorOnEvent(behaviorId, unit, component);
  m_nextBehaviors->BehaviorOn(behaviorId, unit, component);
}
void ActorEventRelay::BehaviorOff(std::int32_t behaviorId, Entity unit, const Components::UnitComponent& component) {
  if (m_actors != nullptr) m_actors->EnqueuePassiveBehaviorOffEvent(behaviorId, unit, component);
  m_nextBehaviors->BehaviorOff(behaviorId, unit, component);
}

void ActorEventRelay::PersistentEffectOn(std::int32_t effectId, Entity e) {
  // With a null actor system this event has no receiver, and the call does nothing. The same holds
  // for the other persistent events and for missiles.
  if (m_actors != nullptr) m_actors->EnqueuePersistentEffectOnEvent(effectId, e);
}
void ActorEventRelay::PersistentEffectOff(std::int32_t effectId, Entity e) {
  if (m_actors != nullptr) m_actors->EnqueuePersistentEffectOffEvent(effectId, e);
}
void ActorEventRelay::PersistentEvent(std::int32_t effectId, Entity e, const EffectCaster& caster, const Target& launch,
                                      const Target& target, FVector direction) {
  if (m_actors != nullptr) m_actors->EnqueuePersistentEvent(effectId, e, caster, launch, target, direction);
}

void ActorEventRelay::LaunchMissileEvent(std::int32_t effectId, Entity flying, const EffectCaster& caster, const Target& launch,
                                         const Target& target, FVector direction) {
  // `flying` is the missile's own entity, passed separately from the caster, the launch point and
  // the target.
  if (m_actors != nullptr) m_actors->EnqueueLaunchMissileEvent(effectId, flying, caster, launch, target, direction);
}

}  // namespace VORN::Engine::Simulation
