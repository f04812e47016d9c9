#pragma once
// The effect kinds that change a unit's resources, its owner's gold, its bounty, its tags or its
// ability state, or take it out of play: heal, add gold, consume mana, sell, change bounty,
// remove, apply tag, remove tag and modify unit.
//
// Each handler resolves the unit it acts on first (a role field that defaults to the target
// unit; sell and the tag kinds read the target record) and, when that fails, returns the
// resolution's code and changes nothing. Every write re-reads the unit's component, so a unit
// that an earlier effect of the chain removed is never written.

#include <cstdint>

#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "Engine/Simulation/Units/DirectStateActions.h"

namespace VORN::Engine::Simulation {

class TagSystem;

// What these kinds tell the scripts and the HUD, and the ability changes of combat.
class ResourceEffectEvents {
 public:
  virtual ~ResourceEffectEvents() = default;
  virtual void OnUnitHeal(Entity /*caster*/, Entity /*source*/, Entity /*unit*/, FVector /*position*/, float /*amount*/) {}
  // The floating gold text of an add-gold effect.
  virtual void AddGoldEffectMessage(Entity /*unit*/, const Components::PositionComponent& /*position*/, FP /*goldAmount*/) {}
  virtual void ModifyAbilityCooldownByType(Entity /*unit*/, const ::vorn::engine::proto::EffectModifyUnit::ModifyAbilityCooldown& /*message*/,
                                           bool /*applyToAllAbilities*/, ::vorn::engine::proto::EffectModifyUnit::ModifyType /*type*/) {}
  virtual void ModifyAbilityChargeCountByType(Entity /*unit*/,
                                              const ::vorn::engine::proto::EffectModifyUnit::ModifyAbilityChargeCount& /*message*/,
                                              bool /*applyToAllAbilities*/, ::vorn::engine::proto::EffectModifyUnit::ModifyType /*type*/) {}
};

class ResourceEffects {
 public:
  // `tags` may be null (a world without tags: the tag kinds only tell the presentation).
  ResourceEffects(EffectExecution& effects, DirectStateActions& direct, TagSystem* tags);

  // Installs the nine kinds on the effect execution.
  void InstallHandlers();
  void SetEvents(ResourceEffectEvents* events) noexcept { m_events = events ? events : &m_noEvents; }
  bool HasEvents() const noexcept { return m_events != &m_noEvents; }
  // The receiver set with SetEvents; null: none.
  ResourceEffectEvents* Events() const noexcept { return HasEvents() ? m_events : nullptr; }

  ApplyEffectResult ApplyEffectHeal(const Data::EffectHeal& effect, const EffectCaster& caster, const EffectSource& source,
                                    const Target& target);
  ApplyEffectResult ApplyEffectAddGold(const Data::EffectAddGold& effect, const EffectCaster& caster, const EffectSource& source,
                                       const Target& target);
  ApplyEffectResult ApplyEffectConsumeMana(const Data::EffectConsumeMana& effect, const EffectCaster& caster, const EffectSource& source,
                                           const Target& target);
  ApplyEffectResult ApplyEffectSell(const Data::EffectSell& effect, const EffectCaster& caster, const EffectSource& source,
                                    const Target& target);
  ApplyEffectResult ApplyEffectChangeBounty(const Data::EffectSetBounty& effect, const EffectCaster& caster, const EffectSource& source,
                                            const Target& target);
  ApplyEffectResult ApplyEffectRemove(const Data::EffectRemove& effect, const EffectCaster& caster, const EffectSource& source,
                                      const Target& target);
  ApplyEffectResult ApplyEffectApplyTag(const Data::EffectApplyTag& effect, const EffectCaster& caster, const Target& target);
  ApplyEffectResult ApplyEffectRemoveTag(const Data::EffectRemoveTag& effect, const EffectCaster& caster, const Target& target);
  ApplyEffectResult ApplyEffectModifyUnit(const Data::EffectModifyUnit& effect, const EffectCaster& caster, const EffectSource& source,
                                          const Target& target);

 private:
  EntityManager& Manager() const { return m_effects.Actions().EntityManager(); }

  EffectExecution& m_effects;
  DirectStateActions& m_direct;
  TagSystem* m_tags;
  ResourceEffectEvents m_noEvents;
  ResourceEffectEvents* m_events = &m_noEvents;
};

}  // namespace VORN::Engine::Simulation
