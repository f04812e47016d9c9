#pragma once
// PassiveBehaviors: the action-queue operations on a unit's passive-behaviour buffer.
//
// Applying a behaviour refreshes and stacks the unit's existing instance (the first one with
// the id that is not already queued for removal) or appends a new one; removing takes stacks
// from the first instance with the id or drops it; expiry relays to the scripts; enabling and
// disabling switch an instance's tags, unit modification and modifiers. Every change of an
// instance's presence, stack count or enabled state ends in the stat recomputation of
// UnitModifiers. The start, refresh and final effects run at once through effect execution,
// after this operation's own buffer change and recomputation, and the buffer is not touched
// afterwards (those effects may change it).
//
// The handlers of the six behaviour action kinds and the ApplyBehavior and RemoveBehavior effect
// kinds are installed by InstallHandlers. Script and presentation events go through
// PassiveBehaviorEvents (default: nothing). A unit without a behaviour buffer carries no
// behaviours: applying to it does nothing.
//
// Simulation thread only; re-entrant through the effects it applies.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Behaviors/UnitModifiers.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "math/FRandom.h"

namespace VORN::Engine::Simulation {

class TagSystem;

// What the behaviour operations tell presentation (actor events) and the level's scripts.
class PassiveBehaviorEvents {
 public:
  virtual ~PassiveBehaviorEvents() = default;
  virtual void BehaviorOn(std::int32_t /*behaviorId*/, Entity /*unit*/, const Components::UnitComponent& /*unit*/) {}
  virtual void BehaviorOff(std::int32_t /*behaviorId*/, Entity /*unit*/, const Components::UnitComponent& /*unit*/) {}
  virtual void OnUnitBehaviorAdd(Entity /*caster*/, Entity /*source*/, Entity /*unit*/, FVector /*position*/, std::int32_t /*behaviorId*/,
                                 const std::string& /*name*/) {}
  virtual void OnUnitBehaviorRemoved(Entity /*unit*/, std::int32_t /*behaviorId*/, const std::string& /*name*/) {}
  virtual void OnUnitBehaviorExpire(Entity /*unit*/, std::int32_t /*behaviorId*/, const std::string& /*name*/) {}
  virtual void OnUnitBehaviorEnabledDisabled(bool /*enabled*/, Entity /*unit*/, std::int32_t /*behaviorId*/, const std::string& /*name*/) {}
};

class PassiveBehaviors {
 public:
  // The catalogs, the random stream and the tag system (null: no tags) must outlive this object.
  PassiveBehaviors(ActionSystem& actions, EffectExecution& effects, const Data::CatalogSet& catalogs,
                   Common::FixedPointMath::FRandom& random, TagSystem* tags);

  // Serves ApplyPassiveBehavior, ApplyPassiveBehaviorWithDuration, RemovePassiveBehavior,
  // ExpirePassiveBehavior, EnablePassiveBehavior and DisablePassiveBehavior, and the effect
  // kinds ApplyBehavior and RemoveBehavior.
  void InstallHandlers();
  void SetEvents(PassiveBehaviorEvents* events) noexcept { m_events = events ? events : &m_noEvents; }
  // Apply validators and stack and duration formulas; null restores "validators pass, sums 0".
  void SetEvaluator(EffectEvaluator* evaluator) noexcept { m_evaluator = evaluator ? evaluator : &m_passing; }
  bool HasEvents() const noexcept { return m_events != &m_noEvents; }
  bool HasEvaluator() const noexcept { return m_evaluator != &m_passing; }
  UnitModifiers& Modifiers() noexcept { return m_modifiers; }
  const UnitModifiers& Modifiers() const noexcept { return m_modifiers; }

  // --- Buffer operations
  void ApplyPassiveBehavior(std::int32_t behaviorId, const EffectCaster& caster, const EffectSource& source, const Target& target,
                            std::int32_t count, std::optional<FP> updatedDuration, bool extendUpdatedDuration, bool retainCaster,
                            bool morph);
  // `count` 0, or at least the stack count, removes the whole instance; a negative count removes
  // nothing.
  void RemovePassiveBehavior(std::int32_t behaviorId, Entity target, std::int32_t count, bool morph);
  void ExpirePassiveBehavior(std::int32_t behaviorId, Entity target);
  void ApplyEnableDisablePassiveBehavior(std::int32_t behaviorId, Entity target, bool toEnabled);

  // --- Immediate forms for the scripts
  void ApplyPassiveBehaviorCount(std::int32_t behaviorId, Entity entity, std::int32_t count);
  void ApplyPassiveBehaviorCount(std::int32_t behaviorId, Entity caster, Entity source, Entity target, std::int32_t count);
  void ApplyPassiveBehaviorWithDuration(std::int32_t behaviorId, Entity caster, Entity source, Entity target, float duration,
                                        bool extendDuration);

  // --- Morph carry-over (unit re-initialisation): every instance is removed, those that
  // persist through a morph with the morph flag; after the morph event the persisting ones are
  // applied again (morph flag, their stack count and duration) and take back their saved state.
  void RemovePassiveBehaviorsForMorph(Entity unit);
  void RestorePassiveBehaviorsAfterMorph(Entity unit);

  // --- Effect kinds
  ApplyEffectResult ApplyEffectApplyBehavior(const Data::EffectApplyBehavior& effect, const EffectCaster& caster,
                                             const EffectSource& source, const Target& target);
  ApplyEffectResult ApplyEffectRemoveBehavior(const Data::EffectRemoveBehavior& effect, const EffectCaster& caster,
                                              const EffectSource& source, const Target& target);

  // --- Unit modification: puts the element's owner, team and AI type in force or undoes it;
  // `unit` is the caller's copy of the target's UnitComponent, changed and written back.
  void SetUnitModification(bool toEnable, Entity target, const PassiveBehaviorBufferElement& state, Components::UnitComponent& unit);
  // Ends an engagement on both sides; the caller writes `component` back.
  void ApplyDisEngage(TdBehaviorComponent& component);

  // Rolls the ability's critical hit into `caster` and applies its (critical) effect.
  void ApplyAbilityEffect(const Data::AbilityInfo& abilityInfo, EffectCaster& caster, Entity source, const Target& target);

  // "(null)", "(not_a_unit)" or the unit type's name.
  std::string EntityDebugName(Entity e) const;

 private:
  EntityManager& Manager() const { return m_actions.EntityManager(); }
  const Data::UnitInfo* UnitInfoOf(Entity unit) const;
  // Index of the first instance with the id (skipping those marked Remove when asked), or -1.
  std::int32_t FindInstance(Entity unit, std::int32_t behaviorId, bool skipMarked) const;
  void Recompute(const Data::BehaviorInfo& record, Entity unit);
  std::int32_t AddTags(Entity unit, const Data::BehaviorInfo& record, std::int32_t stackCount);
  void CreditBarrier(const Data::BehaviorInfo& record, const EffectCaster& caster);
  void ApplyUnitEffect(std::int32_t effectId, const EffectCaster& caster, Entity unit);
  template <class Proto>
  bool ResolveBehaviorUnit(const Proto& proto, const EffectCaster& caster, const EffectSource& source, const Target& target,
                           Entity& unit, ApplyEffectResult& result) const;
  template <class Proto>
  std::int64_t StackCountOf(const Proto& proto, const EffectEvaluationContext& context);

  ActionSystem& m_actions;
  EffectExecution& m_effects;
  Data::CatalogSet m_catalogs;
  Common::FixedPointMath::FRandom& m_random;
  TagSystem* m_tags;
  UnitModifiers m_modifiers;
  PassiveBehaviorEvents m_noEvents;
  PassiveBehaviorEvents* m_events = &m_noEvents;
  PassingEffectEvaluator m_passing;
  EffectEvaluator* m_evaluator = &m_passing;
  // Persisting instances between the two morph steps, by unit (looked up, never iterated).
  std::map<Entity, std::vector<PassiveBehaviorBufferElement>> m_morphCarry;
};

}  // namespace VORN::Engine::Simulation
