/*
 * Fills a new passive-behaviour instance from its catalog record and picks the caster for the
 * effects an instance triggers.
 */
#include "Engine/Simulation/Behaviors/PassiveBehaviorElement.h"

namespace VORN::Engine::Simulation::PassiveBehaviorElements {

PassiveBehaviorBufferElement NewPassiveBehavior(const Data::BehaviorInfo& info, std::int32_t count) {
  const auto& definition = *info.Proto;
  PassiveBehaviorBufferElement element;
  element.BehaviorId = info.Id;
  element.RemoveState = PassiveBehaviorRemoveState::None;
  element.StackCount = count;
  element.Duration = FP(definition.duration());
  element.PeriodicInterval = FP(definition.periodic_interval());
  element.StacksRemovedOnExpire = definition.stacks_removed_on_expire();
  element.PeriodicEffect = info.PeriodicEffect.Id();
  // Presence is tested instead of the value because an explicit 0 differs from an absent count:
  // with 0 the tick never fires the periodic effect, with -1 it fires at each period.
  element.PeriodicEffectCount = definition.has_periodic_effect_count() ? definition.periodic_effect_count() : -1;
  element.ExpireEffect = info.ExpireEffect.Id();
  // Only a starting value: applying the behaviour to a unit overwrites it for locked definitions.
  element.Enabled = true;
  element.PersistThroughMorph = definition.persist_through_morph();
  element.UpdateDurationWhileDisabled = definition.update_duration_while_disabled();
  element.DamageResponseStatus = DamageResponseFromProto(definition);
  return element;
}

DamageResponseStatus DamageResponseFromProto(const ::vorn::engine::proto::Behavior& definition) {
  DamageResponseStatus status;
  // The remaining cooldown stays at its default, so a new instance can respond at once.
  if (definition.has_damage_response()) status.Cooldown = FP(definition.damage_response().cooldown());
  return status;
}

EffectCaster GetCaster(const PassiveBehaviorBufferElement& element, Entity unit, EntityManager& manager) {
  if (element.RetainedCaster.HasValue) return element.RetainedCaster.Value;
  return EffectCaster::OtherCaster(unit, manager);
}

}  // namespace VORN::Engine::Simulation::PassiveBehaviorElements
