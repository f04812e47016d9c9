// Damage, damage responses, death and bounty.
#include <algorithm>

#include "Engine/Simulation/Effects/EffectExecution.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {

namespace pb = ::vorn::engine::proto;
using namespace Components;

// A parent chain longer than this is a loop in the troop links; the walk stops there.
constexpr int MaxAncestorSteps = 1024;

// Packs the arguments into an ApplyEffect action, so a damage or death response can be queued
// while the behaviours are walked and run later with the caster, source and target it had then.
Action EffectAction(std::int32_t effectId, const EffectCaster& caster, const EffectSource& source, const Target& target) {
  Action action;
  action.Type = ActionType::ApplyEffect;
  action.EffectId = effectId;
  action.Caster = caster;
  action.EffectSource = source;
  action.Target = target;
  return action;
}

}  // namespace

// Climbs the troop links to the root that damage and kills are credited to. A unit with no parent
// is its own root, and a parent that no longer exists ends the climb at the last entity reached.
Entity EffectExecution::TopMostAncestor(Entity unit) {
  const EntityManager& manager = Manager();
  Entity current = unit;
  for (int step = 0; step < MaxAncestorSteps; ++step) {
    const Entity parent = m_combat->Parent(current);
    if (parent.IsNull() || parent == current || !manager.Exists(parent)) break;
    current = parent;
  }
  return current;
}

// The amount is built in a fixed order: base plus expressions, the caster's modifier, weapon or
// ability modifiers, further expressions, responses, final expressions. Statistics and the script
// event follow, then shield and health are written, and the queued responses run last. Moving a
// step changes what the later ones scale or test.
ApplyEffectResult EffectExecution::ApplyEffectDamage(const Data::EffectDamage& effect, const EffectCaster& caster,
                                                     const EffectSource& source, const Target& target) {
  EntityManager& manager = Manager();
  const pb::EffectDamage& definition = effect.Proto() ? effect.Proto()->damage() : pb::EffectDamage::default_instance();
  // An effect that names no unit role damages the target unit.
  const auto role = definition.which_unit() == pb::EffectUnitTarget_Type_NONE ? pb::EffectUnitTarget_Type_TARGET_UNIT
                                                                               : definition.which_unit();
  Entity unit;
  ApplyEffectResult resolution = ApplyEffectResult::Success;
  if (!GetEffectUnit(manager, role, caster, source, target, unit, resolution)) return ApplyEffectResult::EffectFailure;
  // Hitting a unit that is already dead counts as success, but raises no event and pays nothing a
  // second time.
  if (!manager.GetComponentData<UnitStatsComponent>(unit).Alive()) return ApplyEffectResult::Success;

  // Events and responses get the unit the role resolved to, which can differ from the target
  // passed in; the expressions still receive the original target.
  const Target damagedTarget = Target::FromEntity(unit);
  // Sent before the amount is known, so it goes out even when the damage comes to zero and the
  // method returns early.
  m_events->ActionEvent(effect.EffectId, caster, source.ToTarget(), damagedTarget);

  FP amount = effect.DamageAmount;
  if (definition.expressions_size() > 0) {
    const EffectEvaluationContext context{&caster, &source, &target, &effect, effect.DamageAmount};
    amount += m_evaluator->Accumulate(definition.expressions(), context);
  }
  if (caster.DamageModifier.HasValue) amount = caster.DamageModifier.Value.Apply(amount);

  // Taken before the responses run; these values set the fatal threshold and the cap on the
  // recorded damage, while the write further down uses fresh copies.
  const UnitHealthComponent healthBefore = manager.GetComponentData<UnitHealthComponent>(unit);
  const UnitShieldComponent shieldBefore = manager.GetComponentData<UnitShieldComponent>(unit);
  // Without a positive amount there are no responses, no statistics and no damage event.
  if (amount <= FP::Zero) return ApplyEffectResult::Success;

  FP damage = amount;
  const bool casterExists = manager.Exists(caster.Entity);
  // When the caster is gone, the victim's damage-taken modifiers are skipped along with the
  // caster's own. A source other than weapon or ability gets neither.
  if (casterExists) {
    if (caster.Source == EffectDamageSource::Weapon) {
      if (const auto modifier = m_combat->WeaponDamageModifier(caster.Entity, caster.SourceId)) damage = modifier->Apply(damage);
      damage = m_combat->WeaponDamageTakenModifier(unit).Apply(damage);
    } else if (caster.Source == EffectDamageSource::Ability) {
      if (const auto modifier = m_combat->AbilityDamageModifier(caster.Entity, caster.SourceId)) damage = modifier->Apply(damage);
      damage = m_combat->AbilityDamageTakenModifier(unit).Apply(damage);
    }
  }
  if (definition.expressions_after_behavior_modifiers_size() > 0) {
    const EffectEvaluationContext context{&caster, &source, &target, &effect, damage};
    damage += m_evaluator->Accumulate(definition.expressions_after_behavior_modifiers(), context);
  }

  const FP healthAndShield = healthBefore.CurHealth() + shieldBefore.CurShield();
  std::vector<Action> responses;
  // Damage whose caster is marked as an attacker response skips this pass, so it cannot set off
  // attacker responses again. The pass changes `damage` in place, and the defender pass below
  // starts from the result.
  if (casterExists && caster.DamageResponseType != EffectDamageResponseType::Attacker) {
    DealDamageResponse(caster.Entity, caster, source, damagedTarget, true, damage, healthAndShield, responses);
  }
  // The defender pass is left out only when a defender response damages its own caster. A defender
  // response that hits another unit still lets that unit respond.
  if (unit != caster.Entity || caster.DamageResponseType != EffectDamageResponseType::Defender) {
    DealDamageResponse(unit, caster, source, damagedTarget, false, damage, healthAndShield, responses);
  }
  if (definition.expressions_after_damage_response_size() > 0) {
    const EffectEvaluationContext context{&caster, &source, &target, &effect, damage};
    damage += m_evaluator->Accumulate(definition.expressions_after_damage_response(), context);
  }

  // Statistics count only what the unit could lose: 50 damage against 30 health and 10 shield
  // records 40, while the script event below reports the full 50.
  const FP dealt = damage < healthAndShield ? damage : healthAndShield;
  const FVector position = manager.GetComponentData<PositionComponent>(unit).Value;
  if (manager.Exists(caster.Entity)) {
    const Entity ancestor = TopMostAncestor(caster.Entity);
    auto stats = manager.GetComponentData<DamageStatsComponent>(ancestor);
    stats.Damage += dealt;
    manager.SetComponentData(ancestor, stats);
    const std::string cardName = GetEffectOwnerCardName(caster, ancestor);
    // A card named by the effect is credited beside the owner's card, each with the full amount;
    // when both names are equal it is credited once.
    if (!definition.card_name().empty() && definition.card_name() != cardName) {
      m_statistics.AddCardDamageDealt(definition.card_name(), dealt);
    }
    if (!cardName.empty()) m_statistics.AddCardDamageDealt(cardName, dealt);
  }
  // Looked up before the script event, because the unit may be gone afterwards and the death count
  // below still needs the name.
  const std::string victimCard = UnitCardName(TopMostAncestor(unit));
  if (!victimCard.empty()) m_statistics.AddCardDamageTaken(victimCard, dealt);

  m_events->OnUnitDamage(caster.Entity, source.Entity, unit, position, damage.AsFloat(), static_cast<bool>(caster.IsCriticalHit));

  // Shield and health are read again after the script event, so that what a script did to
  // them meanwhile (a heal, a shield, a kill, a removal) is not overwritten.
  if (manager.Exists(unit) && manager.GetComponentData<UnitStatsComponent>(unit).Alive()) {
    UnitShieldComponent shield = manager.GetComponentData<UnitShieldComponent>(unit);
    UnitHealthComponent health = manager.GetComponentData<UnitHealthComponent>(unit);
    FP remaining = damage;
    // The shield absorbs first. With shield 30 and damage 50 the shield drops to 0 and 20 goes on
    // to health; with shield 50 and damage 50 both reach 0 and health is untouched.
    if (shield.CurShield() > FP::Zero) {
      if (shield.CurShield() > remaining) {
        shield.SetCurShield(shield.CurShield() - remaining);
        remaining = FP::Zero;
      } else {
        remaining -= shield.CurShield();
        shield.SetCurShield(FP::Zero);
      }
    }
    manager.SetComponentData(unit, shield);
    if (remaining > FP::Zero) {
      health.SetCurHealthClamped(health.CurHealthClamped() - remaining);
      // A remainder below the snap threshold becomes exactly zero, so the equality test below sees
      // it as a death and no unit lives on with a sliver of health.
      if (health.CurHealth() < FP::FromRaw(HealthSnapRaw)) health.SetCurHealth(FP::Zero);
      manager.SetComponentData(unit, health);
      if (health.CurHealth() == FP::Zero) {
        if (!victimCard.empty()) m_statistics.AddCardDeathCount(victimCard);
        ApplyDeath(caster, source, unit);
      }
    }
  }

  // Responses wait until the damage, and a death it caused, are complete. They may damage units in
  // turn and re-enter this method; an aborted chain drops the rest, and their results do not alter
  // the one returned.
  for (const Action& response : responses) {
    if (m_chainAborted) break;
    ApplyEffect(response.EffectId, response.Caster, response.EffectSource, response.Target);
  }
  return ApplyEffectResult::Success;
}

// Walks the passive behaviours of one side. `damageAmountFp` is both input and output, so a later
// rule works on what earlier rules left. Effects are only appended to `effectList`; the caller
// runs them.
void EffectExecution::DealDamageResponse(Entity unit, const EffectCaster& caster, const EffectSource& source, const Target& target,
                                         bool isAttacker, FP& damageAmountFp, FP currentHealthAndShield,
                                         std::vector<Action>& effectList) {
  EntityManager& manager = Manager();
  // The count is read again after every element: a response may change the buffer.
  for (std::int32_t index = 0; index < m_combat->PassiveBehaviorCount(unit); ++index) {
    const PassiveBehaviorState state = m_combat->PassiveBehavior(unit, index);
    if (!state.Enabled || state.RemainingCooldown > FP::Zero) continue;
    const DamageResponseRule* rule = m_combat->DamageResponse(state.BehaviorId);
    if (rule == nullptr) continue;
    const auto wanted = isAttacker ? DamageResponseLocation::Attacker : DamageResponseLocation::Defender;
    if (rule->Location != wanted) continue;
    // Damage equal to health plus shield counts as fatal. The test uses the running amount:
    // against 40, a hit of 45 that an earlier rule cut to 35 no longer triggers the rule.
    if (rule->FatalOnly && damageAmountFp < currentHealthAndShield) continue;
    if (!rule->ValidatorIds.empty()) {
      const EffectEvaluationContext context{&caster, &source, &target, nullptr, damageAmountFp};
      const bool passes = std::all_of(rule->ValidatorIds.begin(), rule->ValidatorIds.end(),
                                      [&](std::int32_t id) { return m_evaluator->Validate(id, context); });
      if (!passes) continue;
    }

    FP chance = rule->Chance;
    if (rule->ChanceModifierPerStack.HasValue) {
      BehaviorModifier perStack;
      perStack.Accumulate(rule->ChanceModifierPerStack.Value, state.StackCount);
      chance = perStack.Apply(chance);
    }
    // Drawn only after the checks above pass, and even for a certain chance, so moving this line
    // shifts the later random results. A chance of 0.25 fires on a draw of 0.25 but not on 0.3.
    const FP draw = m_random.Next(0.0f, 1.0f);
    if (chance < draw) continue;

    if (rule->DamageModifier.HasValue) damageAmountFp = rule->DamageModifier.Value.Apply(damageAmountFp);
    // The clamp follows the modifier. A maximum of zero means no upper limit: minimum 5 and
    // maximum 0 raise 3 to 5 and leave 8 alone. A minimum above a positive maximum skips clamping,
    // since std::clamp requires ordered bounds.
    if (rule->DamageClampMax > FP::Zero && rule->DamageClampMin <= rule->DamageClampMax) {
      damageAmountFp = std::clamp(damageAmountFp, rule->DamageClampMin, rule->DamageClampMax);
    } else if (rule->DamageClampMax == FP::Zero && rule->DamageClampMin > FP::Zero) {
      damageAmountFp = std::max(damageAmountFp, rule->DamageClampMin);
    }
    if (rule->EffectId != 0) {
      const Entity damaged = target.Entity;
      // An attacker's effect goes from the caster to the damaged unit; a defender's goes from the
      // damaged unit back to the caster.
      if (isAttacker) {
        if (manager.Exists(caster.Entity)) {
          effectList.push_back(EffectAction(rule->EffectId, caster.ToAttackDamageResponseCaster(manager),
                                            EffectSource::UnitEffectSource(caster.Entity, manager), Target::FromEntity(damaged)));
        }
      } else if (manager.Exists(damaged)) {
        effectList.push_back(EffectAction(rule->EffectId, EffectCaster::DefendCaster(damaged, manager),
                                          EffectSource::UnitEffectSource(damaged, manager), Target::FromEntity(caster.Entity)));
      }
    }
    // Reached only when the rule fired, with or without an effect, so a failed roll leaves the
    // behaviour ready for the next hit.
    if (state.Cooldown > FP::Zero) m_combat->SetRemainingCooldown(unit, index, state.Cooldown);
  }
}

ApplyEffectResult EffectExecution::ApplyDeath(const EffectCaster& caster, const EffectSource& source, const Target& target) {
  if (target.Type != TargetType::Unit) return ApplyEffectResult::InvalidTarget;
  return ApplyDeath(caster, source, target.Entity);
}

// A null unit is an invalid target, a removed one a failure, and one already dead a success that
// pays no second bounty. Otherwise the order is bounty, message and kill credit, then the death
// mark and its event, then responses, and last the detachment from the parent.
ApplyEffectResult EffectExecution::ApplyDeath(const EffectCaster& caster, const EffectSource& source, Entity unit) {
  EntityManager& manager = Manager();
  if (!manager.Exists(unit)) return unit.IsNull() ? ApplyEffectResult::InvalidTarget : ApplyEffectResult::EffectFailure;
  UnitStatsComponent stats = manager.GetComponentData<UnitStatsComponent>(unit);
  if (!stats.Alive()) return ApplyEffectResult::Success;

  const FP bounty = manager.GetComponentData<UnitValueComponent>(unit).Bounty;
  // A caster with player id -1 has its bounty paid to player 1.
  if (bounty > FP::Zero && m_addGold) m_addGold(caster.PlayerId == -1 ? 1 : caster.PlayerId, bounty);
  m_events->UnitDeathMessage(unit, manager.GetComponentData<PositionComponent>(unit).Value, bounty);
  if (manager.Exists(caster.Entity)) {
    const Entity ancestor = TopMostAncestor(caster.Entity);
    auto damageStats = manager.GetComponentData<DamageStatsComponent>(ancestor);
    damageStats.Kill += 1;
    manager.SetComponentData(ancestor, damageStats);
  }
  // The gold and the HUD may have run scripts; the stats are read again before marking.
  stats = manager.GetComponentData<UnitStatsComponent>(unit);
  // Marked before the death event and the responses, so that these find the unit already dead.
  stats.MarkDeath(true);
  manager.SetComponentData(unit, stats);
  m_events->UnitDeathEvent(unit, manager.GetComponentData<UnitComponent>(unit));

  std::vector<Action> responses;
  // Unlike damage responses, death responses check neither cooldown nor validators. They are
  // collected first, so running one cannot disturb this walk.
  for (std::int32_t index = 0; index < m_combat->PassiveBehaviorCount(unit); ++index) {
    const PassiveBehaviorState state = m_combat->PassiveBehavior(unit, index);
    if (!state.Enabled) continue;
    const DeathResponseRule* rule = m_combat->DeathResponse(state.BehaviorId);
    if (rule == nullptr || rule->EffectId == 0) continue;
    const FP draw = m_random.NextFP();
    if (rule->Chance < draw) continue;
    Target responseTarget;
    switch (rule->TargetType) {
      case pb::EffectUnitTarget_Type_TARGET_UNIT:
        responseTarget = Target::FromEntity(unit);
        break;
      case pb::EffectUnitTarget_Type_CASTER_UNIT:
        responseTarget = Target::FromEntity(caster.Entity);
        break;
      case pb::EffectUnitTarget_Type_NONE:
      case pb::EffectUnitTarget_Type_SOURCE_UNIT:
        responseTarget = source.ToTarget();
        break;
      default:
        Platform::Log::Error("Unhandled death response target type " + std::to_string(static_cast<int>(rule->TargetType)));
        responseTarget = source.ToTarget();
        break;
    }
    // The dying unit is both caster and source of its response, whoever killed it. Both are built
    // here, while the unit still exists.
    responses.push_back(EffectAction(rule->EffectId, EffectCaster::OtherCaster(unit, manager),
                                     EffectSource::UnitEffectSource(unit, manager), responseTarget));
  }
  for (const Action& response : responses) {
    if (m_chainAborted) break;
    ApplyEffect(response.EffectId, response.Caster, response.EffectSource, response.Target);
  }

  // Raised even if a response removed the unit. The parent link is cut only afterwards, so the
  // responses and this event can still reach the parent.
  m_events->OnUnitDied(unit, caster.Entity);
  if (manager.Exists(unit)) {
    const Entity parent = m_combat->Parent(unit);
    if (!parent.IsNull() && manager.Exists(parent)) m_combat->RemoveFromParent(unit, parent);
  }
  return ApplyEffectResult::Success;
}

}  // namespace VORN::Engine::Simulation
