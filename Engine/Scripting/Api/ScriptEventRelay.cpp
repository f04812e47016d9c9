/*
 * Stands between the simulation and the script runtime: Install puts this object in three listener
 * slots of the effect services, and the simulation then calls its methods. Behaviour, heal,
 * ability and wave events go on to m_runtime, with fixed-point positions turned into floats on the
 * way. Gold messages and the two ability modifications go to m_next instead, and are dropped when
 * it is null. Uninstall must run on the same services before this object is destroyed, since they
 * are given its raw address.
 */
#include "Engine/Scripting/Api/ScriptEventRelay.h"

#include "Engine/Simulation/Effects/EffectWorldServices.h"

namespace VORN::Engine::Scripting {

namespace {
// Scripts work with floats, so positions leave fixed point here, at the last step before the
// runtime. The result is for scripts to read and is not written back to the simulation.
ScriptingSystem::Float3 ToFloat3(Common::FixedPointMath::FVector v) { return {v.x.AsFloat(), v.y.AsFloat(), v.z.AsFloat()}; }
}  // namespace

// Whatever listeners were set before are replaced without being saved, so Uninstall restores fixed
// values and not the earlier ones.
void ScriptEventRelay::Install(Simulation::EffectWorldServices& services) {
  services.SetBehaviorEventsListener(this);
  services.Resources().SetEvents(this);
  services.Direct().SetScriptEvents(this);
}

void ScriptEventRelay::Uninstall(Simulation::EffectWorldServices& services) {
  services.SetBehaviorEventsListener(nullptr);
  // This slot goes back to the services' own combat resource listener and not to null, so resource
  // events still have a receiver once scripts are detached. The other two slots are simply
  // emptied.
  services.Resources().SetEvents(services.CombatResourceEvents());
  services.Direct().SetScriptEvents(nullptr);
}

// --- Passive behaviours

void ScriptEventRelay::OnUnitBehaviorAdd(Entity caster, Entity source, Entity unit, FVector position, std::int32_t behaviorId,
                                         const std::string& name) {
  m_runtime.OnUnitBehaviorAdd(caster, source, unit, ToFloat3(position), behaviorId, name);
}

void ScriptEventRelay::OnUnitBehaviorRemoved(Entity unit, std::int32_t behaviorId, const std::string& name) {
  m_runtime.OnUnitBehaviorRemoved(unit, behaviorId, name);
}

void ScriptEventRelay::OnUnitBehaviorExpire(Entity unit, std::int32_t behaviorId, const std::string& name) {
  m_runtime.OnUnitBehaviorExpire(unit, behaviorId, name);
}

// One callback serves both changes: enabled is true when the behaviour is switched on and false
// when it is switched off.
void ScriptEventRelay::OnUnitBehaviorEnabledDisabled(bool enabled, Entity unit, std::int32_t behaviorId, const std::string& name) {
  m_runtime.OnUnitBehaviorEnabledDisabled(enabled, unit, behaviorId, name);
}

// --- Resource effects

void ScriptEventRelay::OnUnitHeal(Entity caster, Entity source, Entity unit, FVector position, float amount) {
  m_runtime.OnUnitHeal(caster, source, unit, ToFloat3(position), amount);
}

// The amount stays in fixed point because it goes to another simulation listener and not to
// scripts. The null check lets the relay work with no such listener behind it.
void ScriptEventRelay::AddGoldEffectMessage(Entity unit, const Simulation::Components::PositionComponent& position, FP goldAmount) {
  if (m_next != nullptr) m_next->AddGoldEffectMessage(unit, position, goldAmount);
}

// Does not reach the script runtime. The message, the apply-to-all flag and the modify type pass
// through unchanged, so how they combine is left to m_next.
void ScriptEventRelay::ModifyAbilityCooldownByType(Entity unit,
                                                   const ::vorn::engine::proto::EffectModifyUnit::ModifyAbilityCooldown& message,
                                                   bool applyToAllAbilities, ModifyType type) {
  if (m_next != nullptr) m_next->ModifyAbilityCooldownByType(unit, message, applyToAllAbilities, type);
}

void ScriptEventRelay::ModifyAbilityChargeCountByType(Entity unit,
                                                      const ::vorn::engine::proto::EffectModifyUnit::ModifyAbilityChargeCount& message,
                                                      bool applyToAllAbilities, ModifyType type) {
  if (m_next != nullptr) m_next->ModifyAbilityChargeCountByType(unit, message, applyToAllAbilities, type);
}

// --- Ability and wave relays

void ScriptEventRelay::OnUnitCastAbility(Entity unit, std::int32_t abilityId, const std::string& name, Entity target,
                                         FVector position) {
  m_runtime.OnUnitCastAbility(unit, abilityId, name, target, ToFloat3(position));
}

// Kept apart from OnUnitCastAbility although the arguments are the same: each reaches its own
// runtime handler, so scripts can react to one without the other.
void ScriptEventRelay::OnUnitUseAbility(Entity unit, std::int32_t abilityId, const std::string& name, Entity target,
                                        FVector position) {
  m_runtime.OnUnitUseAbility(unit, abilityId, name, target, ToFloat3(position));
}

void ScriptEventRelay::OnUnitActivateAbility(Entity unit, std::int32_t abilityId, const std::string& name) {
  m_runtime.OnUnitActivateAbility(unit, abilityId, name);
}

void ScriptEventRelay::OnUnitDeactivateAbility(Entity unit, std::int32_t abilityId, const std::string& name) {
  m_runtime.OnUnitDeactivateAbility(unit, abilityId, name);
}

void ScriptEventRelay::OnWaveCalled(float remainingSeconds) { m_runtime.OnWaveCalled(remainingSeconds); }

}  // namespace VORN::Engine::Scripting
