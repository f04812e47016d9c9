/*
 * Applies the effect kinds that change what a unit or its player owns: health, mana, shield, gold,
 * bounty, tags and ability state, along with selling and removal. InstallHandlers connects each
 * kind to a method, which the effect execution then calls with the effect, caster, source and
 * target. Most methods first resolve a unit through a role in the definition and return the
 * lookup's result unchanged if that fails. They then write the component themselves or pass the
 * change to the direct actions, the tag system or the event sink. Script and event calls may alter
 * units in between, so several methods look the unit up again before writing.
 */
#include "Engine/Simulation/Effects/ResourceEffects.h"

#include <stdexcept>

#include "Engine/Data/Catalogs/EffectProtoExtensions.h"
#include "Engine/Simulation/Effects/EffectKindSupport.h"
#include "Engine/Simulation/Tags/TagSystem.h"

namespace VORN::Engine::Simulation {

namespace {

namespace pb = ::vorn::engine::proto;
using namespace Components;
using Data::EffectProtoExtensions;
using Data::EffectType;
using EffectKinds::Bind;
using EffectKinds::DefinitionOf;

// The unit a target record names, for the kinds that read the record instead of a role.
ApplyEffectResult TargetRecordUnit(const EntityManager& manager, const Target& target) {
  // Tells two failures apart: a target that never named an entity is InvalidTarget, while one
  // whose entity is gone is EffectFailure. The target's type is not looked at, so a caller that
  // needs a unit target has to test that itself.
  if (manager.Exists(target.Entity)) return ApplyEffectResult::Success;
  return target.Entity.IsNull() ? ApplyEffectResult::InvalidTarget : ApplyEffectResult::EffectFailure;
}

}  // namespace

// The effect execution and direct actions are held by reference and must outlive this object. The
// tag system may be null, in which case the tag effects skip their change.
ResourceEffects::ResourceEffects(EffectExecution& effects, DirectStateActions& direct, TagSystem* tags)
    : m_effects(effects), m_direct(direct), m_tags(tags) {}

// The handlers keep a pointer to this object, so it has to live as long as the effect execution
// may call them.
void ResourceEffects::InstallHandlers() {
  m_effects.SetKindHandler(EffectType::Heal, Bind(this, &ResourceEffects::ApplyEffectHeal));
  m_effects.SetKindHandler(EffectType::AddGold, Bind(this, &ResourceEffects::ApplyEffectAddGold));
  m_effects.SetKindHandler(EffectType::ConsumeMana, Bind(this, &ResourceEffects::ApplyEffectConsumeMana));
  m_effects.SetKindHandler(EffectType::Sell, Bind(this, &ResourceEffects::ApplyEffectSell));
  m_effects.SetKindHandler(EffectType::SetBounty, Bind(this, &ResourceEffects::ApplyEffectChangeBounty));
  m_effects.SetKindHandler(EffectType::Remove, Bind(this, &ResourceEffects::ApplyEffectRemove));
  m_effects.SetKindHandler(EffectType::ModifyUnit, Bind(this, &ResourceEffects::ApplyEffectModifyUnit));
  // The two tag methods take no source, so they do not have the signature the other methods share
  // and get their own lambdas. The cast relies on the kind given in the same call.
  m_effects.SetKindHandler(EffectType::ApplyTag, [this](const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource&,
                                                        const Target& target) {
    return ApplyEffectApplyTag(static_cast<const Data::EffectApplyTag&>(effect), caster, target);
  });
  m_effects.SetKindHandler(EffectType::RemoveTag, [this](const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource&,
                                                         const Target& target) {
    return ApplyEffectRemoveTag(static_cast<const Data::EffectRemoveTag&>(effect), caster, target);
  });
}

// Computes the amount in a fixed order: base value, then formulas, then the caster's modifier.
// Changing the order changes the result, since the modifier is meant to act on the sum. A heal on
// a dead unit, or one that comes to zero or less, changes no health but still returns Success.
ApplyEffectResult ResourceEffects::ApplyEffectHeal(const Data::EffectHeal& effect, const EffectCaster& caster, const EffectSource& source,
                                                   const Target& target) {
  EntityManager& manager = Manager();
  const pb::EffectHeal& definition = DefinitionOf(effect).heal();
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(manager, EffectProtoExtensions::LocationOrDefault(definition), caster, source, target, unit, result)) {
    return result;
  }
  m_effects.Events().ActionEvent(effect.EffectId, caster, source.ToTarget(), Target::FromEntity(unit));

  const UnitHealthComponent before = manager.GetComponentData<UnitHealthComponent>(unit);
  // A percentage is a fraction of the maximum, not of the missing or current health: with a
  // maximum of 200 and a HealAmount of 0.25 the base is 50.
  FP amount = effect.ValueType == pb::PERCENTAGE ? before.MaxHealth * effect.HealAmount : effect.HealAmount;
  if (definition.expressions_size() > 0) {
    const EffectEvaluationContext context{&caster, &source, &target, &effect, FP::Zero};
    // The formulas are added on top of the base for both value types. They see the original target
    // of the effect, which need not be the unit that is healed.
    amount += m_effects.Evaluator().Accumulate(definition.expressions(), context);
  }
  const bool casterExists = manager.Exists(caster.Entity);
  // The caster's heal modifier applies to fixed amounts only, so a percentage heal gives the same
  // share whoever casts it. Without a caster there is no modifier to read.
  if (effect.ValueType == pb::VALUE && casterExists) {
    amount = manager.GetComponentData<UnitPropertyModifierComponent>(caster.Entity).HealModifier.Apply(amount);
  }

  if (manager.GetComponentData<UnitStatsComponent>(unit).Alive() && amount > FP::Zero) {
    m_events->OnUnitHeal(caster.Entity, source.Entity, unit, manager.GetComponentData<PositionComponent>(unit).Value, amount.AsFloat());
    // The script may have removed or changed the unit: write to what is there now.
    if (manager.Exists(unit)) {
      // Health is read again because the copy taken above may be out of date by now. Writing that
      // one back would undo whatever the event handler did to the unit's health.
      UnitHealthComponent health = manager.GetComponentData<UnitHealthComponent>(unit);
      health.SetCurHealthClamped(health.CurHealthClamped() + amount);
      manager.SetComponentData(unit, health);
    }
  }

  if (casterExists) {
    // The credit goes to a card name found through the caster's topmost ancestor, so a heal cast
    // by a dependent entity can count for the card behind it.
    const Entity owner = m_effects.TopMostAncestor(caster.Entity);
    const std::string card = m_effects.GetEffectOwnerCardName(caster, owner);
    GameStatistics& statistics = m_effects.Statistics();
    // The card named by the definition is credited in addition to the owner's card. The comparison
    // keeps the same card from being credited twice when both names agree. The figure is the
    // computed amount, before clamping to the unit's maximum.
    if (!definition.card_name().empty() && definition.card_name() != card) statistics.AddCardDamageHeal(definition.card_name(), amount);
    if (!card.empty()) statistics.AddCardDamageHeal(card, amount);
  }
  return ApplyEffectResult::Success;
}

// The gold goes to the player who owns the resolved unit, which need not be the caster's player.
// The unit serves to find that player and to place the message.
ApplyEffectResult ResourceEffects::ApplyEffectAddGold(const Data::EffectAddGold& effect, const EffectCaster& caster, const EffectSource& source,
                                                      const Target& target) {
  EntityManager& manager = Manager();
  const pb::EffectAddGold& definition = DefinitionOf(effect).add_gold();
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(manager, EffectProtoExtensions::TargetOrDefault(definition), caster, source, target, unit, result)) {
    return result;
  }
  m_direct.ApplyAddGold(manager.GetComponentData<UnitComponent>(unit).PlayerId, effect.Amount);
  m_effects.Events().ActionEvent(effect.EffectId, caster, source.ToTarget(), Target::FromEntity(unit));
  // The unit is checked again because the gold and event calls came in between, and the message
  // needs its position.
  if (definition.display_in_ui() && manager.Exists(unit)) {
    m_events->AddGoldEffectMessage(unit, manager.GetComponentData<PositionComponent>(unit), effect.Amount);
  }
  return ApplyEffectResult::Success;
}

// Takes the mana without asking whether there is enough. With 30 mana and an amount of 50 the
// setter is given -20 and applies its own limits. Unlike most of the other kinds, this one raises
// no action event.
ApplyEffectResult ResourceEffects::ApplyEffectConsumeMana(const Data::EffectConsumeMana& effect, const EffectCaster& caster,
                                                          const EffectSource& source, const Target& target) {
  EntityManager& manager = Manager();
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(manager, EffectProtoExtensions::TargetOrDefault(DefinitionOf(effect).consume_mana()), caster, source,
                                      target, unit, result)) {
    return result;
  }
  UnitManaComponent mana = manager.GetComponentData<UnitManaComponent>(unit);
  mana.SetCurManaClamped(mana.CurManaClamped() - effect.Amount);
  // Restarts the full waiting time before regeneration, even if the amount is 0.
  mana.RegenerationDelay = mana.MaxRegenerationDelay;
  manager.SetComponentData(unit, mana);
  return ApplyEffectResult::Success;
}

// Reads the unit straight from the target instead of resolving a role. The gold is paid before the
// removal is queued, while the unit's owner can still be read.
ApplyEffectResult ResourceEffects::ApplyEffectSell(const Data::EffectSell& effect, const EffectCaster& caster, const EffectSource& source,
                                                   const Target& target) {
  EntityManager& manager = Manager();
  const ApplyEffectResult found = TargetRecordUnit(manager, target);
  if (found != ApplyEffectResult::Success) return found;
  const Entity unit = target.Entity;
  FP refund;
  if (effect.ValueType == pb::VALUE) {
    refund = effect.Refund;
  } else if (effect.ValueType == pb::PERCENTAGE) {
    const UnitValueComponent value = manager.GetComponentData<UnitValueComponent>(unit);
    // The additional cost counts unless UnitCostOnly is set. With a unit cost of 100, an
    // additional cost of 50 and a Refund of 0.5, the player gets 75, or 50 when only the unit cost
    // counts.
    refund = (effect.UnitCostOnly ? value.UnitGoldCost : value.UnitGoldCost + value.AdditionalCost) * effect.Refund;
  } else {
    // Thrown before any gold is paid or the unit is queued for removal, so an unhandled type
    // changes nothing.
    throw std::out_of_range("Unhandled sell value type " + std::to_string(static_cast<int>(effect.ValueType)));
  }
  m_direct.ApplyAddGold(manager.GetComponentData<UnitComponent>(unit).PlayerId, refund);
  m_effects.Events().ActionEvent(effect.EffectId, caster, source.ToTarget(), Target::FromEntity(unit));
  // The removal is queued and not done here, so the unit is still there when this method returns.
  m_effects.Actions().EnqueueRemoveUnitAction(unit, unit);
  return ApplyEffectResult::Success;
}

// Resolves the unit and leaves the change to the direct actions. No action event is raised here.
ApplyEffectResult ResourceEffects::ApplyEffectChangeBounty(const Data::EffectSetBounty& effect, const EffectCaster& caster,
                                                           const EffectSource& source, const Target& target) {
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(Manager(), EffectProtoExtensions::TargetOrDefault(DefinitionOf(effect).set_bounty_()), caster, source,
                                      target, unit, result)) {
    return result;
  }
  m_direct.ApplySetUnitBounty(unit, effect.Amount);
  return ApplyEffectResult::Success;
}

// Passes the removal to the direct actions, where selling puts a remove action in the queue. No
// action event is raised here.
ApplyEffectResult ResourceEffects::ApplyEffectRemove(const Data::EffectRemove& effect, const EffectCaster& caster, const EffectSource& source,
                                                     const Target& target) {
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(Manager(), EffectProtoExtensions::LocationOrDefault(DefinitionOf(effect).remove()), caster, source,
                                      target, unit, result)) {
    return result;
  }
  m_direct.ApplyRemove(unit, false);
  return ApplyEffectResult::Success;
}

// Needs a unit target that still exists, and gives the same InvalidTarget for a wrong type and for
// a unit that is gone.
ApplyEffectResult ResourceEffects::ApplyEffectApplyTag(const Data::EffectApplyTag& effect, const EffectCaster& caster, const Target& target) {
  EntityManager& manager = Manager();
  if (target.Type != TargetType::Unit || !manager.Exists(target.Entity)) return ApplyEffectResult::InvalidTarget;
  const pb::EffectApplyTag& definition = DefinitionOf(effect).apply_tag();
  if (m_tags) m_tags->AddTag(target.Entity, caster.EffectTreeId, definition.tag_name(), FP(definition.duration()), definition.stack_count(), -1);
  // With no source at hand, the event names the caster's entity as its starting point. It is
  // raised even when there is no tag system.
  m_effects.Events().ActionEvent(effect.EffectId, caster, Target::FromEntity(caster.Entity), target);
  return ApplyEffectResult::Success;
}

// Unlike applying a tag, a unit that has gone since it was targeted gives EffectFailure here,
// because the check goes through TargetRecordUnit. The event is raised without asking whether the
// unit had the tag.
ApplyEffectResult ResourceEffects::ApplyEffectRemoveTag(const Data::EffectRemoveTag& effect, const EffectCaster& caster, const Target& target) {
  if (target.Type != TargetType::Unit) return ApplyEffectResult::InvalidTarget;
  const ApplyEffectResult found = TargetRecordUnit(Manager(), target);
  if (found != ApplyEffectResult::Success) return found;
  if (m_tags) m_tags->RemoveTag(target.Entity, std::string_view(DefinitionOf(effect).remove_tag().tag_name()));
  m_effects.Events().ActionEvent(effect.EffectId, caster, Target::FromEntity(caster.Entity), target);
  return ApplyEffectResult::Success;
}

namespace {

// The new current value of a mana or shield change: the amount (a fraction of the maximum for
// PERCENTAGE) plus the formulas, added to the current value unless the change sets it.
template <class Message>
FP ModifiedValue(const Message& message, pb::EffectModifyUnit::ModifyType type, FP current, FP maximum, EffectEvaluator& evaluator,
                 const EffectEvaluationContext& context) {
  const FP amount(message.amount());
  // With a maximum of 200, an amount of 0.25 as a percentage, formulas worth 10 and a current
  // value of 30, the value is 50, then 60, and finally 90. For SET it stays at 60.
  FP value = message.value_type() == pb::PERCENTAGE ? maximum * amount : amount;
  if (message.expressions_size() > 0) value += evaluator.Accumulate(message.expressions(), context);
  // Every type other than SET counts as a change relative to the current value, so a negative
  // amount lowers it. The result is not limited here; the callers pass it to a clamped setter.
  if (type != pb::EffectModifyUnit::SET) value += current;
  return value;
}

}  // namespace

// The definition's oneof decides what is modified. Mana and shield are computed and written here,
// while cooldowns and charges are passed to the event sink. The cases that succeed meet at the
// single action event at the end, so the early returns raise none.
ApplyEffectResult ResourceEffects::ApplyEffectModifyUnit(const Data::EffectModifyUnit& effect, const EffectCaster& caster,
                                                         const EffectSource& source, const Target& target) {
  EntityManager& manager = Manager();
  const pb::EffectModifyUnit& definition = DefinitionOf(effect).modify_unit();
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(manager, EffectProtoExtensions::LocationOrDefault(definition), caster, source, target, unit, result)) {
    return result;
  }
  const EffectEvaluationContext context{&caster, &source, &target, &effect, FP::Zero};
  switch (definition.oneof_modify_unit_type_case()) {
    case pb::EffectModifyUnit::kModifyMana: {
      const FP value = ModifiedValue(definition.modify_mana(), effect.ModifyType, manager.GetComponentData<UnitManaComponent>(unit).CurManaClamped(),
                                     manager.GetComponentData<UnitManaComponent>(unit).MaxMana, m_effects.Evaluator(), context);
      // The formulas have been evaluated by now, so the unit is checked again before its component
      // is touched.
      if (!manager.Exists(unit)) return ApplyEffectResult::EffectFailure;
      // A fresh copy is taken so that only the current mana is replaced and any other field keeps
      // what it holds now. The new value itself still rests on the mana read before the formulas
      // ran.
      UnitManaComponent mana = manager.GetComponentData<UnitManaComponent>(unit);
      mana.SetCurManaClamped(value);
      manager.SetComponentData(unit, mana);
      break;
    }
    case pb::EffectModifyUnit::kModifyShield: {
      // One copy supplies both the current value and the maximum for the calculation. It is not
      // the copy written back, for the same reason as with mana.
      const UnitShieldComponent before = manager.GetComponentData<UnitShieldComponent>(unit);
      const FP value =
          ModifiedValue(definition.modify_shield(), effect.ModifyType, before.CurShieldClamped(), before.MaxShield, m_effects.Evaluator(), context);
      if (!manager.Exists(unit)) return ApplyEffectResult::EffectFailure;
      UnitShieldComponent shield = manager.GetComponentData<UnitShieldComponent>(unit);
      shield.SetCurShieldClamped(value);
      manager.SetComponentData(unit, shield);
      break;
    }
    case pb::EffectModifyUnit::kModifyAbilityCooldown:
      // Neither this case nor the one for charges gets a result back, so both report Success
      // whatever the receiver does with the request.
      m_events->ModifyAbilityCooldownByType(unit, definition.modify_ability_cooldown(), effect.ApplyToAllAbilities, effect.ModifyType);
      break;
    case pb::EffectModifyUnit::kModifyAbilityChargeCount:
      m_events->ModifyAbilityChargeCountByType(unit, definition.modify_ability_charge_count(), effect.ApplyToAllAbilities, effect.ModifyType);
      break;
    default:
      // Reached when the definition sets none of the four changes, for example when the record is
      // empty.
      return ApplyEffectResult::InvalidParameter;
  }
  m_effects.Events().ActionEvent(effect.EffectId, caster, source.ToTarget(), Target::FromEntity(unit));
  return ApplyEffectResult::Success;
}

}  // namespace VORN::Engine::Simulation
