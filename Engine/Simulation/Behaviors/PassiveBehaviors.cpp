/*
 * Applies, removes, expires and toggles passive behaviours on units, and keeps their tags, stat
 * modifiers, ownership changes and start or final effects in step with the behaviour buffer.
 * Requests arrive as queued actions, as ApplyBehavior and RemoveBehavior effects, or as direct
 * calls, and they end in the same few methods. The buffer is the source of truth: it is changed
 * first and the modifiers are then recomputed from it. Tags, events and effects can change the
 * world, so buffers are fetched again and units checked again after them. A morph saves persisting
 * instances and puts them back afterwards.
 */
#include "Engine/Simulation/Behaviors/PassiveBehaviors.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Engine/Data/Catalogs/EffectProtoExtensions.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviorElement.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace pb = ::vorn::engine::proto;
using Components::PositionComponent;
using Components::UnitComponent;
using Components::UnitStatsComponent;
using Data::BehaviorInfo;

namespace {

// Built anew for every recompute so that it covers the buffer as it stands after the change just
// made.
ModifierSource SourceOf(EntityManager& manager, Entity unit) {
  return ModifierSource{manager.GetBuffer<PassiveBehaviorBufferElement>(unit, true).AsSpan()};
}

const pb::BehaviorModifiers* ModifiersOf(const BehaviorInfo& record) {
  return record.Proto->has_modifiers() ? &record.Proto->modifiers() : nullptr;
}

}  // namespace

PassiveBehaviors::PassiveBehaviors(ActionSystem& actions, EffectExecution& effects, const Data::CatalogSet& catalogs,
                                   Common::FixedPointMath::FRandom& random, TagSystem* tags)
    : m_actions(actions),
      m_effects(effects),
      m_catalogs(catalogs),
      m_random(random),
      m_tags(tags),
      m_modifiers(actions.EntityManager(), Data::CatalogOrEmpty(catalogs.Behaviors)) {}

void PassiveBehaviors::InstallHandlers() {
  // These handlers connect the actions queued by the tick, among others, to the methods below.
  // They capture `this`, so this object has to live as long as the action system and the effect
  // execution may call them.
  m_actions.SetHandler(ActionType::ApplyPassiveBehavior, [this](ActionSystem&, const Action& a) {
    // An action without a stack count, or with a negative one, still applies one stack.
    ApplyPassiveBehavior(a.Id, a.Caster, a.EffectSource, a.Target, std::max(a.StackCount, 1), std::nullopt, false, false, false);
  });
  m_actions.SetHandler(ActionType::ApplyPassiveBehaviorWithDuration, [this](ActionSystem&, const Action& a) {
    ApplyPassiveBehavior(a.Id, a.Caster, a.EffectSource, a.Target, 1, a.Duration, static_cast<bool>(a.ExtendDuration), false, false);
  });
  // Here the stack count is passed on unchanged, because 0 means the whole instance.
  m_actions.SetHandler(ActionType::RemovePassiveBehavior,
                       [this](ActionSystem&, const Action& a) { RemovePassiveBehavior(a.Id, a.Target.Entity, a.StackCount, false); });
  m_actions.SetHandler(ActionType::ExpirePassiveBehavior,
                       [this](ActionSystem&, const Action& a) { ExpirePassiveBehavior(a.Id, a.Target.Entity); });
  m_actions.SetHandler(ActionType::EnablePassiveBehavior,
                       [this](ActionSystem&, const Action& a) { ApplyEnableDisablePassiveBehavior(a.Id, a.Target.Entity, true); });
  m_actions.SetHandler(ActionType::DisablePassiveBehavior,
                       [this](ActionSystem&, const Action& a) { ApplyEnableDisablePassiveBehavior(a.Id, a.Target.Entity, false); });
  m_effects.SetKindHandler(Data::EffectType::ApplyBehavior, [this](const Data::EffectBase& effect, const EffectCaster& caster,
                                                                   const EffectSource& source, const Target& target) {
    return ApplyEffectApplyBehavior(static_cast<const Data::EffectApplyBehavior&>(effect), caster, source, target);
  });
  m_effects.SetKindHandler(Data::EffectType::RemoveBehavior, [this](const Data::EffectBase& effect, const EffectCaster& caster,
                                                                    const EffectSource& source, const Target& target) {
    return ApplyEffectRemoveBehavior(static_cast<const Data::EffectRemoveBehavior&>(effect), caster, source, target);
  });
}

// --- Helpers

const Data::UnitInfo* PassiveBehaviors::UnitInfoOf(Entity unit) const {
  // Callers must expect null: a world without a unit catalog or an entity without a UnitComponent
  // has no definition.
  if (m_catalogs.Units == nullptr || !Manager().HasComponent<UnitComponent>(unit)) return nullptr;
  return m_catalogs.Units->Get(Manager().GetComponentData<UnitComponent>(unit).TypeId());
}

// Returns the first match in buffer order, or -1. With `skipMarked`, instances already waiting for
// removal are passed over, which applying needs; removal, expiry and toggling leave it off so that
// they can find the marked one. The unit must have the buffer, which the callers check beforehand.
std::int32_t PassiveBehaviors::FindInstance(Entity unit, std::int32_t behaviorId, bool skipMarked) const {
  const auto buffer = Manager().GetBuffer<PassiveBehaviorBufferElement>(unit, true);
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    const PassiveBehaviorBufferElement& element = buffer[i];
    if (element.BehaviorId != behaviorId) continue;
    if (skipMarked && element.RemoveState == PassiveBehaviorRemoveState::Remove) continue;
    return i;
  }
  return -1;
}

void PassiveBehaviors::Recompute(const BehaviorInfo& record, Entity unit) {
  m_modifiers.ResetModifications(ModifiersOf(record), unit, UnitInfoOf(unit), SourceOf(Manager(), unit));
}

std::int32_t PassiveBehaviors::AddTags(Entity unit, const BehaviorInfo& record, std::int32_t stackCount) {
  // The returned id is stored in the instance as AppliedTagInstanceId and is later the handle for
  // recounting or removing these tags. Without a tag system it is 0.
  if (m_tags == nullptr) return 0;
  std::vector<std::pair<std::string, std::int32_t>> items;
  items.reserve(static_cast<std::size_t>(record.Proto->behavior_tag_array_size()));
  for (const auto& item : record.Proto->behavior_tag_array()) items.emplace_back(item.name(), item.count());
  return m_tags->AddTags(unit, -1, items, stackCount);
}

void PassiveBehaviors::ApplyUnitEffect(std::int32_t effectId, const EffectCaster& caster, Entity unit) {
  EntityManager& manager = Manager();
  // Effect id 0 means that the definition names no effect. The unit may also be gone by now, since
  // an earlier effect or event can destroy it.
  if (effectId == 0 || !manager.Exists(unit)) return;
  m_effects.ApplyEffect(effectId, caster, EffectExtensions::ToEffectSource(unit, manager), Target::FromEntity(unit));
}

// Records a shield-granting behaviour in the card statistics of the unit that cast it. Units whose
// definition has no card name are not counted.
void PassiveBehaviors::CreditBarrier(const BehaviorInfo& record, const EffectCaster& caster) {
  EntityManager& manager = Manager();
  Entity unit = caster.Entity;
  if (!manager.Exists(unit)) return;
  // Troops credit the unit at the top of their hierarchy; the walk is bounded against cyclic links.
  for (int guard = 0; guard < 1024 && manager.HasComponent<ChildrenComponent>(unit); ++guard) {
    const Entity parent = manager.GetComponentData<ChildrenComponent>(unit).Parent;
    // A missing parent ends the walk at the last unit that exists, and that unit gets the credit.
    if (parent.IsNull() || !manager.Exists(parent)) break;
    unit = parent;
  }
  const Data::UnitInfo* info = UnitInfoOf(unit);
  if (info == nullptr || info->Proto == nullptr || info->Proto->card_name().empty()) return;
  const pb::BehaviorModifier& m = record.Proto->modifiers().max_shield_modifier();
  // The scaled part takes precedence and the unscaled one is used only when scaled is not
  // positive; with neither positive, zero is recorded.
  const FP value = m.scaled() > 0.0 ? FP(m.scaled()) : m.unscaled() > 0.0 ? FP(m.unscaled()) : FP::Zero;
  m_effects.Statistics().AddCardDamageBarrier(info->Proto->card_name(), value);
  m_effects.Statistics().AddCardDamageHeal(info->Proto->card_name(), value);
}

// --- Applying

void PassiveBehaviors::ApplyPassiveBehavior(std::int32_t behaviorId, const EffectCaster& caster, const EffectSource& source,
                                            const Target& target, std::int32_t count, std::optional<FP> updatedDuration,
                                            bool extendUpdatedDuration, bool retainCaster, bool morph) {
  // Every way of applying a behaviour ends here. After the guards and validators, the call either
  // grows the live instance of this id or adds a new one, then recomputes modifiers, and last runs
  // the start or refresh effect. Effects come at the end because they can change or destroy the
  // unit.
  EntityManager& manager = Manager();
  const Entity unit = target.Entity;
  if (!manager.Exists(unit) || !manager.HasBuffer<PassiveBehaviorBufferElement>(unit)) return;
  // Dead units take no behaviours; the tick would drop them again anyway.
  if (!manager.HasComponent<UnitStatsComponent>(unit) || !manager.GetComponentData<UnitStatsComponent>(unit).Alive()) return;
  const BehaviorInfo* record = m_catalogs.Behaviors ? m_catalogs.Behaviors->GetBehavior(behaviorId) : nullptr;
  if (record == nullptr) return;
  const pb::Behavior& definition = *record->Proto;

  if (!record->BehaviorValidatorsApply.empty()) {
    const EffectEvaluationContext context{&caster, &source, &target, nullptr, FP::Zero};
    for (const Data::DataReference& validator : record->BehaviorValidatorsApply) {
      // All apply validators have to pass, unlike the disable and remove validators of the tick,
      // where a single pass is enough.
      if (!m_evaluator->Validate(validator.Id(), context)) return;
    }
  }

  const std::int32_t maxStack = definition.max_stack_count();
  // An instance marked for removal is not refreshed, since its removal is already queued. A new
  // instance is added behind it, and the queued removal takes the first match, which is the marked
  // one.
  const std::int32_t existing = FindInstance(unit, behaviorId, true);
  bool isNew = false;
  bool grown = false;
  std::int32_t refreshEffect = 0;

  if (existing >= 0) {
    auto buffer = manager.GetBuffer<PassiveBehaviorBufferElement>(unit);
    PassiveBehaviorBufferElement element = buffer[existing];
    if (definition.refresh_stack()) {
      // A disabled instance whose duration is frozen keeps its progress; the refresh effect
      // likewise needs an enabled one.
      if (element.Enabled || element.UpdateDurationWhileDisabled) element.Progress = FP::Zero;
      if (element.Enabled && record->RefreshEffect.Id() != 0) refreshEffect = record->RefreshEffect.Id();
    }
    // With 8 stored and 5 given, extending makes 13 and not extending makes 5. Progress is not
    // touched here, so the new duration counts from the instance's last start or refresh.
    if (updatedDuration) element.Duration = extendUpdatedDuration ? *updatedDuration + element.Duration : *updatedDuration;
    // A maximum of 0 means no limit. With a maximum of 5, 4 stacks and a count of 3, the sum 7 is
    // cut to 5. At the maximum nothing grows, `grown` stays false and the recompute is saved.
    if (!(maxStack != 0 && element.StackCount >= maxStack)) {
      // Saturating: a stack count never wraps however often a behaviour is applied.
      const std::int64_t sum = static_cast<std::int64_t>(element.StackCount) + count;
      element.StackCount = static_cast<std::int32_t>(std::min<std::int64_t>(sum, INT32_MAX));
      if (maxStack != 0 && maxStack < element.StackCount) element.StackCount = maxStack;
      grown = true;
    }
    if (retainCaster) element.RetainedCaster = caster;
    buffer.Set(existing, element);
    if (m_tags != nullptr) {
      for (const auto& item : definition.behavior_tag_array()) {
        // The tag total is set from the full stack count and not added to: 3 stacks of a tag with
        // count 2 give 6, however they were reached. The product is formed in 64 bits and clamped,
        // so it cannot overflow.
        const std::int64_t tagCount = static_cast<std::int64_t>(element.StackCount) * item.count();
        m_tags->SetTagCount(unit, element.AppliedTagInstanceId, item.name(),
                            static_cast<std::int32_t>(std::clamp<std::int64_t>(tagCount, INT32_MIN, INT32_MAX)));
      }
    }
  } else {
    isNew = true;
    // The limit holds for the first application too: a count of 5 with a maximum of 3 starts at 3.
    const std::int32_t stacks = maxStack >= 1 ? std::min(maxStack, count) : count;
    PassiveBehaviorBufferElement element = PassiveBehaviorElements::NewPassiveBehavior(*record, stacks);
    const FP ownDuration = FP(definition.duration());
    // With no instance to extend, the given duration is added to the definition's own.
    if (updatedDuration) element.Duration = extendUpdatedDuration ? ownDuration + *updatedDuration : *updatedDuration;
    // A duration of zero means no time limit, and a random addition would turn it into a limited
    // one. Skipping the draw also leaves the random sequence untouched.
    if (element.Duration > FP::Zero && definition.duration_random_addition() > 0.0) {
      element.Duration += m_random.Next(FP::Zero, FP(definition.duration_random_addition()));
    }
    UnitComponent unitComponent = manager.GetComponentData<UnitComponent>(unit);
    m_events->BehaviorOn(behaviorId, unit, unitComponent);
    // A locked behaviour is stored disabled, without tags and without its unit modification; the
    // tick skips it as well.
    element.Enabled = !definition.locked();
    if (element.Enabled) element.AppliedTagInstanceId = AddTags(unit, *record, element.StackCount);
    if (definition.has_unit_modifier()) {
      const pb::Behavior::UnitModifier& modifier = definition.unit_modifier();
      if (modifier.ownership() != pb::EffectUnitTarget_Type_NONE) {
        Entity owner;
        ApplyEffectResult result = ApplyEffectResult::Success;
        // Ownership is taken over only if the resolved owner is itself a unit. Otherwise the ids
        // keep their defaults and the behaviour is applied without changing the owner.
        if (EffectExecution::GetEffectUnit(manager, modifier.ownership(), caster, source, target, owner, result) &&
            manager.HasComponent<UnitComponent>(owner)) {
          const UnitComponent ownerUnit = manager.GetComponentData<UnitComponent>(owner);
          element.UnitModificationData.TargetPlayerId = ownerUnit.PlayerId;
          element.UnitModificationData.TargetTeamId = ownerUnit.TeamId;
          // The original ids must be read before SetUnitModification below overwrites them in
          // `unitComponent`; removing or disabling the behaviour restores the unit from these
          // values.
          element.UnitModificationData.OriginalPlayerId = unitComponent.PlayerId;
          element.UnitModificationData.OriginalTeamId = unitComponent.TeamId;
        } else {
          Platform::Log::Error("Failed to get unit modifier owner target.");
        }
      }
      if (modifier.target_behavior_type() != pb::BehaviorComponent_BehaviorType_DO_NOTHING &&
          manager.HasComponent<TdBehaviorComponent>(unit)) {
        const TdBehaviorComponent td = manager.GetComponentData<TdBehaviorComponent>(unit);
        // A unit whose TdBehaviorComponent is switched off gets no behaviour type change, so there
        // is nothing to restore later.
        if (td.Enabled) {
          element.UnitModificationData.TargetBehaviorType = modifier.target_behavior_type();
          element.UnitModificationData.OriginalBehaviorType = td.TdBehaviorType;
        }
      }
    }
    if (element.Enabled) SetUnitModification(true, unit, element, unitComponent);
    if (retainCaster) element.RetainedCaster = caster;
    // The buffer is fetched only now because the tag, event and component work above may have
    // changed the entity's structure. The instance has to be in the buffer before the recompute,
    // which reads it from there.
    manager.GetBuffer<PassiveBehaviorBufferElement>(unit).Add(element);
  }

  // A refresh or a new duration alone leaves the modifiers as they are, so only a new instance or
  // more stacks need this.
  if (definition.has_modifiers() && (isNew || grown)) Recompute(*record, unit);

  // Without `retainCaster` the start and refresh effects run as cast by the unit itself, matching
  // what GetCaster later yields for the instance's periodic and expire effects.
  const EffectCaster effectCaster = retainCaster ? caster : EffectCaster::OtherCaster(unit, manager);
  // Restoring after a morph is not a fresh application, so it triggers neither the start effect
  // nor the add event.
  if (isNew && !morph) {
    ApplyUnitEffect(record->StartEffect.Id(), effectCaster, unit);
    // The start effect may have destroyed the unit, and then its position can no longer be read.
    const FVector position = manager.Exists(unit) ? manager.GetComponentData<PositionComponent>(unit).Value : FVector::zero();
    m_events->OnUnitBehaviorAdd(caster.Entity, source.Entity, unit, position, behaviorId, record->Name);
  }
  if (isNew && definition.has_modifiers() && definition.modifiers().has_max_shield_modifier()) CreditBarrier(*record, caster);
  if (refreshEffect != 0) ApplyUnitEffect(refreshEffect, effectCaster, unit);
}

// --- Removing, expiry, enabling

void PassiveBehaviors::RemovePassiveBehavior(std::int32_t behaviorId, Entity target, std::int32_t count, bool morph) {
  EntityManager& manager = Manager();
  if (!manager.Exists(target) || !manager.HasBuffer<PassiveBehaviorBufferElement>(target)) return;
  // A negative count (stack formulas can produce one) removes nothing instead of adding stacks.
  if (count < 0) return;
  // Marked instances are included, because a removal queued by the tick is meant for exactly such
  // an instance.
  const std::int32_t index = FindInstance(target, behaviorId, false);
  if (index < 0) return;
  const BehaviorInfo* record = m_catalogs.Behaviors ? m_catalogs.Behaviors->GetBehavior(behaviorId) : nullptr;

  auto buffer = manager.GetBuffer<PassiveBehaviorBufferElement>(target);
  PassiveBehaviorBufferElement element = buffer[index];
  // With 5 stacks, a count of 2 leaves 3. A count of 5 or more, or of 0, takes the whole instance.
  const bool partial = count != 0 && element.StackCount - count > 0;
  if (partial) {
    element.StackCount -= count;
    buffer.Set(index, element);
  } else {
    // The instance leaves the buffer before the recompute so that its share drops out of the
    // modifiers; everything after this works on the copy in `element`.
    buffer.RemoveAt(index);
  }
  UnitComponent unitComponent = manager.GetComponentData<UnitComponent>(target);
  if (record != nullptr) Recompute(*record, target);
  // Losing some stacks only changes the modifiers. Tags, events, ownership and the final effect
  // belong to the end of the instance.
  if (partial) return;

  if (m_tags != nullptr) m_tags->RemoveTag(target, element.AppliedTagInstanceId);
  m_events->BehaviorOff(behaviorId, target, unitComponent);
  // Restores the owner, team and behaviour type saved when the instance was applied.
  if (record != nullptr && record->Proto->has_unit_modifier()) SetUnitModification(false, target, element, unitComponent);
  // A persisting instance removed for a morph comes back afterwards, so its final effect and
  // removal event are withheld.
  if (morph || record == nullptr) return;
  // The final effect fires only for an instance that was enabled when it went, and it uses the
  // retained caster if there is one.
  if (element.Enabled && record->FinalEffect.Id() != 0) {
    ApplyUnitEffect(record->FinalEffect.Id(), PassiveBehaviorElements::GetCaster(element, target, manager), target);
  }
  m_events->OnUnitBehaviorRemoved(target, behaviorId, record->Name);
}

void PassiveBehaviors::ExpirePassiveBehavior(std::int32_t behaviorId, Entity target) {
  EntityManager& manager = Manager();
  if (!manager.Exists(target) || !manager.HasBuffer<PassiveBehaviorBufferElement>(target)) return;
  // Only announces the expiry and changes nothing. The tick queues the removal as a separate
  // action right after this one, so the instance is normally still present here.
  if (FindInstance(target, behaviorId, false) < 0) return;
  const BehaviorInfo* record = m_catalogs.Behaviors ? m_catalogs.Behaviors->GetBehavior(behaviorId) : nullptr;
  m_events->OnUnitBehaviorExpire(target, behaviorId, record ? record->Name : std::string());
}

void PassiveBehaviors::ApplyEnableDisablePassiveBehavior(std::int32_t behaviorId, Entity target, bool toEnabled) {
  EntityManager& manager = Manager();
  if (!manager.Exists(target) || !manager.HasBuffer<PassiveBehaviorBufferElement>(target)) return;
  const std::int32_t index = FindInstance(target, behaviorId, false);
  if (index < 0) return;
  const BehaviorInfo* record = m_catalogs.Behaviors ? m_catalogs.Behaviors->GetBehavior(behaviorId) : nullptr;
  if (record == nullptr) return;

  UnitComponent unitComponent = manager.GetComponentData<UnitComponent>(target);
  PassiveBehaviorBufferElement element = manager.GetBuffer<PassiveBehaviorBufferElement>(target)[index];
  element.Enabled = toEnabled;
  // The new flag is stored first because the calls below, and the recompute at the end, depend on
  // the state in the buffer.
  manager.GetBuffer<PassiveBehaviorBufferElement>(target).Set(index, element);
  SetUnitModification(toEnabled, target, element, unitComponent);
  if (toEnabled) {
    // Each enabling creates a new tag bundle, since disabling removed the previous one. Its id has
    // to go back into the buffer, or a later disable or removal would aim at the old bundle.
    element.AppliedTagInstanceId = AddTags(target, *record, element.StackCount);
    manager.GetBuffer<PassiveBehaviorBufferElement>(target).Set(index, element);
    m_events->BehaviorOn(behaviorId, target, unitComponent);
  } else {
    m_events->BehaviorOff(behaviorId, target, unitComponent);
    // The stored stack count survives disabling, so enabling again can rebuild the tags for the
    // same number of stacks.
    if (m_tags != nullptr) m_tags->RemoveTag(target, element.AppliedTagInstanceId);
  }
  Recompute(*record, target);
  m_events->OnUnitBehaviorEnabledDisabled(toEnabled, target, behaviorId, record->Name);
}

// --- Immediate forms

void PassiveBehaviors::ApplyPassiveBehaviorCount(std::int32_t behaviorId, Entity entity, std::int32_t count) {
  // The unit acts as its own caster and source.
  ApplyPassiveBehaviorCount(behaviorId, entity, entity, entity, count);
}

void PassiveBehaviors::ApplyPassiveBehaviorCount(std::int32_t behaviorId, Entity caster, Entity source, Entity target,
                                                 std::int32_t count) {
  EntityManager& manager = Manager();
  // Caster and source are built from live entities, so both must exist; the target is checked in
  // ApplyPassiveBehavior.
  if (!manager.Exists(caster) || !manager.Exists(source)) return;
  ApplyPassiveBehavior(behaviorId, EffectCaster::OtherCaster(caster, manager), EffectSource::UnitEffectSource(source, manager),
                       Target::FromEntity(target), std::max(count, 1), std::nullopt, false, false, false);
}

void PassiveBehaviors::ApplyPassiveBehaviorWithDuration(std::int32_t behaviorId, Entity caster, Entity source, Entity target,
                                                        float duration, bool extendDuration) {
  EntityManager& manager = Manager();
  if (!manager.Exists(caster) || !manager.Exists(source)) return;
  // A given duration counts even when it is 0, and without extending it replaces the definition's
  // duration. This differs from the ApplyBehavior effect, where 0 means that no duration was
  // given.
  ApplyPassiveBehavior(behaviorId, EffectCaster::OtherCaster(caster, manager), EffectSource::UnitEffectSource(source, manager),
                       Target::FromEntity(target), 1, FP(duration), extendDuration, false, false);
}

// --- Morph carry-over

void PassiveBehaviors::RemovePassiveBehaviorsForMorph(Entity unit) {
  EntityManager& manager = Manager();
  if (!manager.Exists(unit) || !manager.HasBuffer<PassiveBehaviorBufferElement>(unit)) return;
  // A copy is needed because each removal below changes the buffer, and the effects it triggers
  // may change it further.
  const std::vector<PassiveBehaviorBufferElement> all = manager.GetBuffer<PassiveBehaviorBufferElement>(unit, true).ToVector();
  std::vector<PassiveBehaviorBufferElement>& kept = m_morphCarry[unit];
  kept.clear();
  // The persisting instances are saved before anything is removed, with their progress, cooldown
  // and retained caster.
  for (const PassiveBehaviorBufferElement& element : all) {
    if (element.PersistThroughMorph) kept.push_back(element);
  }
  for (const PassiveBehaviorBufferElement& element : all) {
    // Persisting instances are removed silently. The others end like any removed behaviour, with
    // final effect and event.
    RemovePassiveBehavior(element.BehaviorId, unit, 0, static_cast<bool>(element.PersistThroughMorph));
  }
  // An entry stays in the map only when there is something to restore, so the later call can
  // return early.
  if (kept.empty()) m_morphCarry.erase(unit);
}

void PassiveBehaviors::RestorePassiveBehaviorsAfterMorph(Entity unit) {
  const auto found = m_morphCarry.find(unit);
  if (found == m_morphCarry.end()) return;
  // Taken out of the map before anything is applied, so the loop does not depend on the map while
  // events run.
  const std::vector<PassiveBehaviorBufferElement> kept = std::move(found->second);
  m_morphCarry.erase(found);
  EntityManager& manager = Manager();
  for (const PassiveBehaviorBufferElement& saved : kept) {
    // Checked in every round because applying the previous behaviour may have destroyed the unit
    // or changed its components.
    if (!manager.Exists(unit) || !manager.HasBuffer<PassiveBehaviorBufferElement>(unit)) return;
    // Applying again rebuilds tags, unit modification and modifiers on the morphed unit. The
    // `morph` flag holds back the start effect and the add event.
    ApplyPassiveBehavior(saved.BehaviorId, EffectCaster::OtherCaster(unit, manager), EffectSource::UnitEffectSource(unit, manager),
                         Target::FromEntity(unit), saved.StackCount, saved.Duration, false, false, true);
    if (!manager.Exists(unit)) return;
    const std::int32_t index = FindInstance(unit, saved.BehaviorId, false);
    // An apply validator can refuse the behaviour on the new unit type; that instance is then
    // dropped and the next one is tried.
    if (index < 0) continue;
    auto buffer = manager.GetBuffer<PassiveBehaviorBufferElement>(unit);
    // The saved copy brings back what a fresh application resets, such as progress, the remaining
    // cooldown and the retained caster.
    PassiveBehaviorBufferElement restored = saved;
    // The old tag bundle went with the removal; the re-applied instance's bundle is the live one.
    restored.AppliedTagInstanceId = buffer[index].AppliedTagInstanceId;
    buffer.Set(index, restored);
  }
}

// --- Effect kinds

// The unit an ApplyBehavior or RemoveBehavior effect acts on (default: the target unit).
template <class Proto>
bool PassiveBehaviors::ResolveBehaviorUnit(const Proto& proto, const EffectCaster& caster, const EffectSource& source,
                                           const Target& target, Entity& unit, ApplyEffectResult& result) const {
  // On failure the effect handlers return `result` as their own, so GetEffectUnit decides which
  // error is reported.
  result = ApplyEffectResult::Success;
  return EffectExecution::GetEffectUnit(Manager(), Data::EffectProtoExtensions::TargetOrDefault(proto), caster, source, target, unit,
                                        result);
}

// The definition's stack count plus the stack formulas (wide: the sum may leave int32).
template <class Proto>
std::int64_t PassiveBehaviors::StackCountOf(const Proto& proto, const EffectEvaluationContext& context) {
  return static_cast<std::int64_t>(proto.stack_count()) + m_evaluator->Accumulate(proto.stack_count_expressions(), context).AsInt();
}

ApplyEffectResult PassiveBehaviors::ApplyEffectApplyBehavior(const Data::EffectApplyBehavior& effect, const EffectCaster& caster,
                                                             const EffectSource& source, const Target& target) {
  const pb::EffectApplyBehavior& proto = effect.Proto()->apply_behavior();
  Entity unit;
  ApplyEffectResult result;
  if (!ResolveBehaviorUnit(proto, caster, source, target, unit, result)) return result;
  // The formulas see the effect's own caster, source and target, not the resolved unit; the
  // duration's are evaluated first, and only for a duration given.
  const EffectEvaluationContext context{&caster, &source, &target, &effect, FP::Zero};
  std::optional<FP> duration;
  // A duration of exactly 0 means that none is given: the optional stays empty, the formulas are
  // not evaluated and the behaviour keeps its own duration.
  if (proto.duration() != 0.0) duration = FP(proto.duration()) + m_evaluator->Accumulate(proto.expressions(), context);
  // At least one stack is applied: a stack count of 1 with formulas giving -4 makes -3, which is
  // raised to 1.
  const auto count = static_cast<std::int32_t>(std::clamp<std::int64_t>(StackCountOf(proto, context), 1, INT32_MAX));
  ApplyPassiveBehavior(effect.PassiveBehavior.Id(), caster, source, Target::FromEntity(unit), count, duration, proto.extend_duration(),
                       proto.retain_caster(), false);
  // Success tells that a unit was found; the behaviour itself may still have been refused by a
  // validator or a dead target.
  return ApplyEffectResult::Success;
}

ApplyEffectResult PassiveBehaviors::ApplyEffectRemoveBehavior(const Data::EffectRemoveBehavior& effect, const EffectCaster& caster,
                                                              const EffectSource& source, const Target& target) {
  const pb::EffectRemoveBehavior& proto = effect.Proto()->remove_behavior();
  Entity unit;
  ApplyEffectResult result;
  if (!ResolveBehaviorUnit(proto, caster, source, target, unit, result)) return result;
  const EffectEvaluationContext context{&caster, &source, &target, &effect, FP::Zero};
  // Unlike applying, the lower bound is not 1: a total of 0 removes the whole behaviour, and a
  // negative one passes through for RemovePassiveBehavior to ignore.
  const auto count = static_cast<std::int32_t>(std::clamp<std::int64_t>(StackCountOf(proto, context), INT32_MIN, INT32_MAX));
  RemovePassiveBehavior(effect.PassiveBehavior.Id(), unit, count, false);
  return ApplyEffectResult::Success;
}

// --- Unit modification

void PassiveBehaviors::SetUnitModification(bool toEnable, Entity target, const PassiveBehaviorBufferElement& state,
                                           UnitComponent& unit) {
  // Enabling writes the target values, disabling the original ones. A zero player or behaviour
  // type means that the modification does not cover it, so the unit keeps what it has.
  EntityManager& manager = Manager();
  const UnitModificationData& data = state.UnitModificationData;
  const std::int32_t player = toEnable ? data.TargetPlayerId : data.OriginalPlayerId;
  const std::int32_t team = toEnable ? data.TargetTeamId : data.OriginalTeamId;
  const std::int32_t behaviorType = toEnable ? data.TargetBehaviorType : data.OriginalBehaviorType;
  if (player != 0) unit.PlayerId = player;
  // The team is written in both directions only when the modification carries a target team.
  if (data.TargetTeamId != 0) unit.TeamId = team;
  if (behaviorType != 0 && manager.HasComponent<TdBehaviorComponent>(target)) {
    TdBehaviorComponent td = manager.GetComponentData<TdBehaviorComponent>(target);
    // A changed behaviour type starts from a clean state: it guards its present position, may
    // search at once, drops its opponent and stops moving.
    td.TdBehaviorType = static_cast<BehaviorType>(behaviorType);
    td.BehaviorState = BehaviorState::RandomAttack;
    td.DefenseAreaCenter = manager.GetComponentData<PositionComponent>(target).Value;
    td.SearchCoolDown = FP::Zero;
    // Works on the local copy, so it must run before that copy is stored.
    ApplyDisEngage(td);
    manager.SetComponentData(target, td);
    if (manager.HasComponent<Movement::MovementComponent>(target)) {
      manager.SetComponentData(target, manager.GetComponentData<Movement::MovementComponent>(target).SetToIdle());
    }
  }
  // Stores the caller's copy even when no id changed, so that copy has to be current; an outdated
  // one would undo newer changes to the component.
  manager.SetComponentData(target, unit);
}

void PassiveBehaviors::ApplyDisEngage(TdBehaviorComponent& component) {
  EntityManager& manager = Manager();
  // An engagement is held by both units, so the opponent is released as well; otherwise it would
  // stay engaged with a unit that has let go. The opponent is stored here, while `component` is
  // left for the caller to store.
  if (component.EngageStatus == EngageStatus::Engaged && manager.Exists(component.TargetEntity) &&
      manager.HasComponent<TdBehaviorComponent>(component.TargetEntity)) {
    TdBehaviorComponent other = manager.GetComponentData<TdBehaviorComponent>(component.TargetEntity);
    other.TargetEntity = Entity();
    other.EngageStatus = EngageStatus::DisEngaged;
    manager.SetComponentData(component.TargetEntity, other);
  }
  component.TargetEntity = Entity();
  component.EngageStatus = EngageStatus::DisEngaged;
}

// --- Abilities

void PassiveBehaviors::ApplyAbilityEffect(const Data::AbilityInfo& abilityInfo, EffectCaster& caster, Entity source,
                                          const Target& target) {
  // Rolls for a critical hit, picks the matching effect and applies it from `source`. The base
  // chance comes from the ability's definition and may be changed by the source unit's own
  // modifiers.
  EntityManager& manager = Manager();
  FP chance = abilityInfo.CriticalChance;
  if (manager.Exists(source) && manager.HasBuffer<AbilityBufferElement>(source)) {
    // The first buffer entry with this ability id supplies the modifier; a source without such an
    // entry uses the base chance.
    for (const AbilityBufferElement& ability : manager.GetBuffer<AbilityBufferElement>(source, true)) {
      if (ability.Id != abilityInfo.Id) continue;
      chance = ability.AbilityModifiers.CriticalChanceModifier.Apply(chance);
      break;
    }
  }
  // A chance of zero or less draws no random number, so such abilities leave the random sequence
  // alone. The comparison is strict: with a chance of 0.25, a draw of 0.24 is critical and 0.25 is
  // not.
  const bool critical = chance > FP::Zero && m_random.NextFP() < chance;
  // Written into the caller's caster before the effect runs, so that the effect and the caller
  // both see the result of this roll.
  caster.IsCriticalHit = critical;
  const Data::DataReference& reference =
      critical && abilityInfo.CriticalEffectRef.Id() >= 1 ? abilityInfo.CriticalEffectRef : abilityInfo.EffectRef;
  const Data::EffectBase* effect = m_catalogs.Effects ? m_catalogs.Effects->GetEffect(reference.Id()) : nullptr;
  if (effect == nullptr || !manager.Exists(source)) return;
  m_effects.ApplyEffect(effect->EffectId, caster, EffectExtensions::ToEffectSource(source, manager), target);
}

std::string PassiveBehaviors::EntityDebugName(Entity e) const {
  // Placeholders keep log text readable for entities that are gone or are not units; a unit
  // without a definition gives an empty string.
  if (!Manager().Exists(e)) return "(null)";
  if (!Manager().HasComponent<UnitComponent>(e)) return "(not_a_unit)";
  const Data::UnitInfo* info = UnitInfoOf(e);
  return info ? info->Name : std::string();
}

}  // namespace VORN::Engine::Simulation
