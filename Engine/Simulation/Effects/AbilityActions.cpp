/*
 * Carries out queued ability actions by passing them to the ability system and, once a cast is
 * paid for, to the behaviours that apply its effect. A cast runs in two separate actions: the
 * start, which may fall back to a queued unit command, and the later execution. Execution signals
 * its outcome to the ability system before the effect is applied. The same object answers the
 * behaviours' own requests to start an ability.
 */
#include "Engine/Simulation/Effects/AbilityActions.h"

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Components/Components.h"

namespace VORN::Engine::Simulation {

void AbilityActions::InstallHandlers() {
  // The handlers capture this object, so it must stay alive at the same address while the action
  // system can still call them.
  m_actions.SetHandler(ActionType::StartAbility,
                       [this](ActionSystem&, const Action& a) { ApplyStartAbility(a.AbilityId, a.Entity, a.Target); });
  m_actions.SetHandler(ActionType::StartAbilityCommand, [this](ActionSystem&, const Action& a) {
    ApplyStartAbilityCommand(a.AbilityId, a.Entity, a.Target, static_cast<bool>(a.FromInput));
  });
  m_actions.SetHandler(ActionType::ExecuteAbility, [this](ActionSystem&, const Action& a) {
    ApplyExecuteAbility(a.AbilityId, a.Entity, a.Target, static_cast<bool>(a.IgnoreAbilityCost));
  });
}

void AbilityActions::ApplyStartAbility(std::int32_t abilityId, Entity caster, Target target) {
  (void)m_abilities.TryStartAbility(abilityId, caster, target, false, false);
}

void AbilityActions::ApplyStartAbilityCommand(std::int32_t abilityId, Entity caster, Target target, bool fromInput) {
  // The attempt works on a copy, so the command queued below carries the target as it was given.
  Target started = target;
  if (m_abilities.TryStartAbility(abilityId, caster, started, false, fromInput) == CheckAbilityResult::Success) return;
  UnitCommandBufferElement command;
  command.Type = UnitCommandType::CastAbility;
  command.TargetEntity = target.Entity;
  command.CastingAbilityTarget = target;
  command.CastingAbilityId = abilityId;
  // The player's input flag reaches just the first attempt; the queued command is marked as not
  // from input.
  command.FromInput = false;
  m_actions.EnqueueUnitCommand(caster, command);
}

void AbilityActions::ApplyExecuteAbility(std::int32_t abilityId, Entity source, Target target, bool ignoreCost) {
  EntityManager& manager = m_actions.EntityManager();
  if (!manager.Exists(source)) return;
  const bool casterAlive = manager.GetComponentData<Components::UnitStatsComponent>(source).Alive();
  // A location has no unit to be alive. For other targets, existence and the component are tested
  // before the stats are read.
  const bool targetAlive = target.Type == TargetType::Location ||
                           (manager.Exists(target.Entity) && manager.HasComponent<Components::UnitStatsComponent>(target.Entity) &&
                            manager.GetComponentData<Components::UnitStatsComponent>(target.Entity).Alive());
  const Data::AbilityInfo* ability = m_catalogs.Abilities != nullptr ? m_catalogs.Abilities->GetAbility(abilityId) : nullptr;
  // The cost is tried last, so a dead caster, a dead target or an unknown ability consumes
  // nothing.
  if (!casterAlive || !targetAlive || ability == nullptr || !m_abilities.TryConsumeAbilityCost(abilityId, source, ignoreCost)) {
    m_abilities.SignalAbility(source, abilityId, false);
    return;
  }
  m_abilities.SignalAbility(source, abilityId, true);
  // Looks again after the signal, because the effect caster is built from this entity.
  if (!manager.Exists(source)) return;
  EffectCaster caster = EffectCaster::AbilityCaster(source, abilityId, manager);
  m_behaviors.ApplyAbilityEffect(*ability, caster, source, target);
  if (m_direct != nullptr)
    m_direct->ScriptEvents().OnUnitUseAbility(source, ability->Id, ability->Name, target.Entity, target.GetLocation(manager));
  // Mana the ship spends counts in the game's statistics.
  if (ability->ManaCost >= 1 && manager.Exists(source) && m_catalogs.Units != nullptr) {
    // The unit's type is read after the effect has run, hence the renewed existence test above.
    const auto* type = m_catalogs.Units->Get(manager.GetComponentData<Components::UnitComponent>(source).Info.TypeId);
    if (type != nullptr && type->Name == "Ship") m_statistics.AddManaConsumed(FP(ability->ManaCost));
  }
}

CheckAbilityResultCode AbilityActions::TryStartAbility(std::int32_t abilityId, Entity caster, const Target& target, bool ignoreCost,
                                                       bool allowFeedbackMsg) {
  Target started = target;
  // The result is converted by number, so both enums must keep the same values for the same
  // outcomes.
  return static_cast<CheckAbilityResultCode>(m_abilities.TryStartAbility(abilityId, caster, started, ignoreCost, allowFeedbackMsg));
}

bool AbilityActions::IsManualAbilityCasting(const WorldView& view, Entity unit) const {
  return AbilitySystem::IsManualAbilityCasting(view, unit, false);
}

}  // namespace VORN::Engine::Simulation
