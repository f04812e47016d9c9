#pragma once
// EffectExecution: applies effect trees inside the action drain.
//
// ApplyEffect resolves an effect id to its catalog record, guards the nesting depth of the
// chain, dispatches the record to the apply operation of its kind, and raises the script event.
// The kinds that steer the tree (set, switch, enumerate unit list, the effect side of an area
// search) and damage, death and bounty are applied here; every other kind runs the operation
// its owning subsystem installs with SetKindHandler (a kind without one applies nothing).
//
// Depth: a chain of nested effects may be 33 deep; the 34th is refused with one error that
// lists the whole chain. The count is the real recursion depth, and a refusal aborts the whole
// chain: nothing more is applied until the outermost effect has returned. So a self-referential
// effect set costs at most 34 nested calls and one refusal, however many members it has.
//
// All of this runs on the simulation thread; the walk is re-entrant through ApplyEffect but not
// thread-safe.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Effects/EffectServices.h"
#include "Engine/Simulation/Effects/GameStatistics.h"
#include "Engine/Simulation/Effects/MissileMover.h"
#include "math/FRandom.h"

namespace VORN::Engine::Simulation {

class EffectExecution {
 public:
  static constexpr std::int32_t EFFECT_CHAIN_DEPTH_LIMIT_PER_FRAME = ActionSystem::EFFECT_CHAIN_DEPTH_LIMIT_PER_FRAME;
  // Health below this after damage becomes exactly 0 (1/1024).
  static constexpr std::int64_t HealthSnapRaw = 4194304;

  using KindHandler = std::function<ApplyEffectResult(const Data::EffectBase& effect, const EffectCaster& caster,
                                                      const EffectSource& source, const Target& target)>;
  // Fills `found` with the units an area search selects and returns their count.
  using AreaSearchFunction =
      std::function<std::int32_t(const Data::EffectAreaSearch& effect, const EffectCaster& caster, const EffectSource& source,
                                 const Target& target, std::optional<FP> dynamicLength, std::vector<Entity>& found)>;
  // Adds gold to a player's account (the bounty of a kill).
  using AddGoldFunction = std::function<void(std::int32_t playerId, FP amount)>;

  // The catalogs and the random stream must outlive this object.
  EffectExecution(ActionSystem& actions, const Data::CatalogSet& catalogs, Common::FixedPointMath::FRandom& random);

  // Serves ApplyEffect, ApplyEffectWithParameter, KillUnit, ApplyLaunchMissileImpactEffect and
  // ApplyLaunchMissileSearchEffect.
  void InstallHandlers();

  void SetKindHandler(Data::EffectType kind, KindHandler handler);
  // The persistent kind applied with the channelled weapon id of an ApplyEffectWithParameter
  // action (dispatch applies it through its kind handler, not channelled).
  using ChannelledHandler = std::function<ApplyEffectResult(const Data::EffectBase& effect, const EffectCaster& caster,
                                                            const EffectSource& source, const Target& target, std::int32_t channelingWeaponId)>;
  void SetChannelledPersistentHandler(ChannelledHandler handler) { m_channelledPersistent = std::move(handler); }
  void SetAreaSearch(AreaSearchFunction search) { m_areaSearch = std::move(search); }
  void SetAddGold(AddGoldFunction addGold) { m_addGold = std::move(addGold); }
  // Null restores the defaults.
  void SetEvaluator(EffectEvaluator* evaluator) noexcept { m_evaluator = evaluator ? evaluator : &m_passing; }
  void SetCombat(CombatAccess* combat) noexcept { m_combat = combat ? combat : &m_noCombat; }
  void SetEvents(EffectEvents* events) noexcept { m_events = events ? events : &m_noEvents; }
  // The movers that fly missiles; null restores the default, which flies nothing.
  void SetMissileMover(MissileMover* mover) noexcept { m_mover = mover ? mover : &m_noMover; }
  MissileMover& Mover() noexcept { return *m_mover; }
  // Whether the neighbours above are installed (the world's creation checks them).
  bool HasAreaSearch() const noexcept { return static_cast<bool>(m_areaSearch); }
  bool HasAddGold() const noexcept { return static_cast<bool>(m_addGold); }
  bool HasEvaluator() const noexcept { return m_evaluator != &m_passing; }
  bool HasCombat() const noexcept { return m_combat != &m_noCombat; }
  bool HasEvents() const noexcept { return m_events != &m_noEvents; }
  bool HasMissileMover() const noexcept { return m_mover != &m_noMover; }

  GameStatistics& Statistics() noexcept { return m_statistics; }
  // The neighbours installed now, for the kinds that other files apply.
  EffectEvaluator& Evaluator() noexcept { return *m_evaluator; }
  CombatAccess& Combat() noexcept { return *m_combat; }
  EffectEvents& Events() noexcept { return *m_events; }
  ActionSystem& Actions() noexcept { return m_actions; }
  const Data::CatalogSet& Catalogs() const noexcept { return m_catalogs; }
  Common::FixedPointMath::FRandom& Random() noexcept { return m_random; }
  // Whether the chain running now was refused and is unwinding.
  bool ChainAborted() const noexcept { return m_chainAborted; }

  // --- Dispatch
  void ApplyEffect(std::int32_t effectId, const EffectCaster& caster, const EffectSource& source, const Target& target);
  void ApplyEffectWithParameter(const Action& action);
  void ApplyLaunchMissileImpactEffect(const Action& action);
  // The area search of a flying missile (the action's source is the missile, its effect the
  // search): over the distance moved this tick when the search area is dynamic; a hit ends the
  // flight when the missile arrives on a search hit.
  void ApplyLaunchMissileSearchEffect(const Action& action);

  // --- Tree control
  ApplyEffectResult ApplySet(const Data::EffectSet& effect, const EffectCaster& caster, const EffectSource& source,
                             const Target& target);
  ApplyEffectResult ApplyEffectSwitch(const Data::EffectSwitch& effect, const EffectCaster& caster, const EffectSource& source,
                                      const Target& target);
  ApplyEffectResult ApplyEffectAreaSearch(const Data::EffectAreaSearch& effect, const EffectCaster& caster,
                                          const EffectSource& source, const Target& target, std::optional<FP> dynamicLength,
                                          std::int32_t* count);
  ApplyEffectResult ApplyEffectEnumerateUnitList(const Data::EffectEnumerateUnitList& effect, const EffectCaster& caster,
                                                 EffectSource& source, Target& target, std::int32_t stepCount);

  // --- Damage, death and bounty
  ApplyEffectResult ApplyEffectDamage(const Data::EffectDamage& effect, const EffectCaster& caster, const EffectSource& source,
                                      const Target& target);
  ApplyEffectResult ApplyDeath(const EffectCaster& caster, const EffectSource& source, Entity unit);
  ApplyEffectResult ApplyDeath(const EffectCaster& caster, const EffectSource& source, const Target& target);
  // The top-most existing ancestor of a unit (the unit itself without a parent).
  Entity TopMostAncestor(Entity unit);

  // --- Roles
  static bool GetEffectPosition(const EntityManager& manager, ::vorn::engine::proto::EffectTarget_Type type,
                                const EffectCaster& caster, const EffectSource& source, const Target& target, FVector& position,
                                ApplyEffectResult& result);
  static bool GetEffectUnit(const EntityManager& manager, ::vorn::engine::proto::EffectTarget_Type type, const EffectCaster& caster,
                            const EffectSource& source, const Target& target, Entity& unit, ApplyEffectResult& result);
  static bool GetEffectUnit(const EntityManager& manager, ::vorn::engine::proto::EffectUnitTarget_Type type,
                            const EffectCaster& caster, const EffectSource& source, const Target& target, Entity& unit,
                            ApplyEffectResult& result);
  static bool GetPlayerAndTeamId(::vorn::engine::proto::EffectUnitTarget_Type location, const EffectCaster& caster,
                                 const EffectSource& source, const Target& target, std::int32_t& playerId, std::int32_t& teamId);
  std::string GetEffectOwnerCardName(const EffectCaster& caster, Entity owner) const;

 private:
  ApplyEffectResult Dispatch(const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource& source,
                             const Target& target);
  void RaiseOnEffect(const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource& source, const Target& target);
  void DealDamageResponse(Entity unit, const EffectCaster& caster, const EffectSource& source, const Target& target,
                          bool isAttacker, FP& damageAmountFp, FP currentHealthAndShield, std::vector<Action>& effectList);
  std::string UnitCardName(Entity unit) const;
  // A delayed enumeration step: a timer of life count 1 that, after `delay` seconds, applies
  // the enumeration again with these values (as an ApplyEffectWithParameter action).
  void ScheduleEffectStep(std::int32_t effectId, const EffectCaster& caster, const EffectSource& source, const Target& target,
                          std::int32_t stepCount, FP delay);
  EntityManager& Manager() const { return m_actions.EntityManager(); }

  ActionSystem& m_actions;
  Data::CatalogSet m_catalogs;
  Common::FixedPointMath::FRandom& m_random;
  std::vector<KindHandler> m_kindHandlers;
  ChannelledHandler m_channelledPersistent;
  AreaSearchFunction m_areaSearch;
  AddGoldFunction m_addGold;
  PassingEffectEvaluator m_passing;
  EffectEvaluator* m_evaluator = &m_passing;
  CombatAccess m_noCombat;
  CombatAccess* m_combat = &m_noCombat;
  EffectEvents m_noEvents;
  EffectEvents* m_events = &m_noEvents;
  MissileMover m_noMover;
  MissileMover* m_mover = &m_noMover;
  GameStatistics m_statistics;
  bool m_chainAborted = false;
};

}  // namespace VORN::Engine::Simulation
