/*
 * Applies effect records from the catalogs, one call per effect, and steers how one effect leads
 * to others. ApplyEffect is the shared entry point: it looks up the id, pushes the name on the
 * action system's chain stack, dispatches by kind and then raises the script event. Sets,
 * switches, searches and enumerations call back into ApplyEffect for their children, so the tree
 * is walked by plain recursion and the stack size is its depth. One abort flag is shared by the
 * whole walk, and each loop tests it so that a refused chain stops early. Enumerations with a
 * delay leave the recursion through a timer and come back through ApplyEffectWithParameter with
 * the steps that remain. The role lookups at the end turn a caster, source or target role into a
 * position, unit, player or name.
 */
#include "Engine/Simulation/Effects/EffectExecution.h"

#include <stdexcept>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Timers/TimerSystem.h"
#include "platform/build/Build.h"
#include "platform/ecs/ScratchVector.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {

namespace pb = ::vorn::engine::proto;
using Data::EffectType;
using Platform::Log;

Target UnitTarget(Entity e) noexcept { return Target::FromEntity(e); }

// Pops the effect's name from the chain stack when the effect returns, and lifts an abort once
// the outermost effect of the chain has returned.
struct ChainEntry {
  std::vector<std::string_view>& stack;
  bool& aborted;
  // Runs on every exit from ApplyEffect, exceptions included, so the stack cannot keep a stale
  // name. The pop must come before the empty test: the outermost effect sees an empty stack only
  // after its own name is gone.
  ~ChainEntry() {
    if (!stack.empty()) stack.pop_back();
    if (stack.empty()) aborted = false;
  }
};

}  // namespace

std::string_view ToString(ApplyEffectResult result) {
  switch (result) {
    case ApplyEffectResult::Success: return "Success";
    case ApplyEffectResult::EffectFailure: return "EffectFailure";
    case ApplyEffectResult::InvalidUnit: return "InvalidUnit";
    case ApplyEffectResult::InvalidLocation: return "InvalidLocation";
    case ApplyEffectResult::InvalidCaster: return "InvalidCaster";
    case ApplyEffectResult::InvalidSource: return "InvalidSource";
    case ApplyEffectResult::InvalidTarget: return "InvalidTarget";
    case ApplyEffectResult::InvalidParameter: return "InvalidParameter";
  }
  return "Unknown";
}

// The catalog set is copied, so a later change to the caller's set is not seen here, while the
// action system and the random stream are held by reference. The 32 handler slots match the index
// limit of 31 in Dispatch; change both together.
EffectExecution::EffectExecution(ActionSystem& actions, const Data::CatalogSet& catalogs, Common::FixedPointMath::FRandom& random)
    : m_actions(actions), m_catalogs(catalogs), m_random(random), m_kindHandlers(32) {}

// The handlers capture this object, so it must stay at its address for as long as the action
// system can run them. KillUnit goes straight to ApplyDeath, with no catalog lookup and no entry
// on the chain stack.
void EffectExecution::InstallHandlers() {
  m_actions.SetHandler(ActionType::ApplyEffect, [this](ActionSystem&, const Action& a) {
    ApplyEffect(a.EffectId, a.Caster, a.EffectSource, a.Target);
  });
  m_actions.SetHandler(ActionType::ApplyEffectWithParameter, [this](ActionSystem&, const Action& a) { ApplyEffectWithParameter(a); });
  m_actions.SetHandler(ActionType::ApplyLaunchMissileImpactEffect,
                       [this](ActionSystem&, const Action& a) { ApplyLaunchMissileImpactEffect(a); });
  m_actions.SetHandler(ActionType::ApplyLaunchMissileSearchEffect,
                       [this](ActionSystem&, const Action& a) { ApplyLaunchMissileSearchEffect(a); });
  m_actions.SetHandler(ActionType::KillUnit, [this](ActionSystem&, const Action& a) { ApplyDeath(a.Caster, a.EffectSource, a.Target); });
}

// Installing again for the same kind replaces the earlier handler, and an empty handler makes the
// kind apply nothing. Kinds that Dispatch handles in its own switch never reach their slot there.
void EffectExecution::SetKindHandler(Data::EffectType kind, KindHandler handler) {
  const auto index = static_cast<std::int32_t>(kind);
  if (index < 0 || index >= static_cast<std::int32_t>(m_kindHandlers.size())) {
    throw std::invalid_argument("Does not support effect type: " + std::to_string(index));
  }
  m_kindHandlers[static_cast<std::size_t>(index)] = std::move(handler);
}

// --- Dispatch

void EffectExecution::ApplyEffect(std::int32_t effectId, const EffectCaster& caster, const EffectSource& source, const Target& target) {
  // The stack belongs to the action system and holds views, not copies, so a record's name must
  // stay valid until its effect returns.
  std::vector<std::string_view>& stack = m_actions.EffectChainStack();
  // An empty stack means this call starts a new chain, which must not inherit a refusal from an
  // earlier one.
  if (stack.empty()) m_chainAborted = false;
  // A refused chain applies nothing more until it has unwound.
  if (m_chainAborted) return;
  const Data::EffectBase* effect = m_catalogs.Effects ? m_catalogs.Effects->GetEffect(effectId) : nullptr;
  if (effect == nullptr) {
    Log::Error("Invalid effect.");
    return;
  }

  stack.push_back(effect->Name);
  // Declared right after the push, so both the refusal below and the normal return pop exactly the
  // name pushed here.
  ChainEntry entry{stack, m_chainAborted};
  // The name is already on the stack, so the count includes this effect and the refused effect
  // heads the listing, with the outermost effect last. With a limit of 34, the call that brings
  // the size to 34 is refused and 33 have run.
  if (static_cast<std::int32_t>(stack.size()) >= EFFECT_CHAIN_DEPTH_LIMIT_PER_FRAME) {
    std::string chain;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) chain += "Effect => " + std::string(*it) + "\n";
    Log::Error("Effects chain depth exceed per-frame limit (depth >= " + std::to_string(EFFECT_CHAIN_DEPTH_LIMIT_PER_FRAME) +
               "). There are likely an infinite chain of effects in the data or trigger. \nThe whole effect chain stack:\n" + chain);
    // The flag stays set while the callers return, which makes their loops stop and turns further
    // ApplyEffect calls into no-ops. Returning here also means that the refused effect raises no
    // script event.
    m_chainAborted = true;
    return;
  }

  const ApplyEffectResult result = Dispatch(*effect, caster, source, target);
  // Depends on the numeric order of the results: InvalidUnit and everything above it is logged,
  // while lower values pass silently. New results must be placed with this in mind.
  if (static_cast<std::int32_t>(result) >= static_cast<std::int32_t>(ApplyEffectResult::InvalidUnit) && Platform::Build::OutputDebugLog) {
    Log::Warning("Apply effect <" + effect->Name + "> with type <" + std::string(Data::ToString(effect->GetEffectType())) +
                 "> failed: <" + std::string(ToString(result)) + ">. ");
  }
  // Raised whatever the result was, and after the dispatch, so effects nested directly in this one
  // report before it does.
  RaiseOnEffect(*effect, caster, source, target);
}

void EffectExecution::RaiseOnEffect(const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource& source,
                                    const Target& target) {
  const EntityManager& manager = Manager();
  // Read after the effect has been applied, so a target that was moved reports its new place. A
  // target that no longer exists falls back to the location stored in the target.
  const FVector position = manager.Exists(target.Entity) ? manager.GetComponentData<Components::PositionComponent>(target.Entity).Value
                                                         : target.Location;
  m_events->OnEffect(effect, caster.Entity, source.Entity, target.Entity, position);
}

// Set, search and switch report Success whatever their children did, since each child logs its own
// failure in ApplyEffect. A kind with an empty handler slot also counts as Success.
ApplyEffectResult EffectExecution::Dispatch(const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource& source,
                                            const Target& target) {
  const EffectType kind = effect.GetEffectType();
  switch (kind) {
    case EffectType::None:
      Log::Error("Effect System Error: Invalid effect <" + effect.Name + "> sent to cast. Effect type is <None>.");
      return ApplyEffectResult::Success;
    case EffectType::Set:
      ApplySet(static_cast<const Data::EffectSet&>(effect), caster, source, target);
      return ApplyEffectResult::Success;
    case EffectType::Damage:
      return ApplyEffectDamage(static_cast<const Data::EffectDamage&>(effect), caster, source, target);
    case EffectType::AreaSearch:
      ApplyEffectAreaSearch(static_cast<const Data::EffectAreaSearch&>(effect), caster, source, target, std::nullopt, nullptr);
      return ApplyEffectResult::Success;
    case EffectType::Kill:
      return ApplyDeath(caster, source, target);
    case EffectType::SwitchEffect:
      ApplyEffectSwitch(static_cast<const Data::EffectSwitch&>(effect), caster, source, target);
      return ApplyEffectResult::Success;
    case EffectType::EnumerateUnitList: {
      const auto& enumerate = static_cast<const Data::EffectEnumerateUnitList&>(effect);
      // The count is the fixed number plus the sum of the expressions, for example 3 plus 2 gives
      // 5 steps. It is worked out only here, when the enumeration starts: delayed steps bring
      // their remaining count with them and do not evaluate the expressions again.
      std::int32_t steps = enumerate.StepCount;
      const pb::Effect* proto = effect.Proto();
      if (proto && proto->enumerate_unit_list().step_count_expressions_size() > 0) {
        EffectEvaluationContext context{&caster, &source, &target, &effect, FP::Zero};
        steps += m_evaluator->Accumulate(proto->enumerate_unit_list().step_count_expressions(), context).AsInt();
      }
      // The enumeration rewrites its source and target as it moves from unit to unit. Working on
      // copies keeps the caller's values intact for the script event raised afterwards.
      EffectSource sourceCopy = source;
      Target targetCopy = target;
      return ApplyEffectEnumerateUnitList(enumerate, caster, sourceCopy, targetCopy, steps);
    }
    default:
      break;
  }
  const auto index = static_cast<std::int32_t>(kind);
  if (index < 0 || index > 31) {
    Log::Error("Does not support effect type: " + std::to_string(index));
    return ApplyEffectResult::Success;
  }
  const KindHandler& handler = m_kindHandlers[static_cast<std::size_t>(index)];
  return handler ? handler(effect, caster, source, target) : ApplyEffectResult::Success;
}

// Applies an effect whose action carries an extra value: a weapon id for persistent effects, a
// remaining step count for enumerations. Other kinds apply nothing here but still raise the script
// event. The effect's own name is not pushed on the chain stack, so only its children count
// towards the depth.
void EffectExecution::ApplyEffectWithParameter(const Action& action) {
  const Data::EffectBase* effect = m_catalogs.Effects ? m_catalogs.Effects->GetEffect(action.EffectId) : nullptr;
  if (effect == nullptr) {
    Log::Error("Invalid effect.");
    return;
  }
  if (effect->GetEffectType() == EffectType::Persistent) {
    // The channelled handler takes precedence because it alone receives the weapon id. Without it
    // the ordinary persistent handler runs and the id is dropped.
    if (m_channelledPersistent) {
      m_channelledPersistent(*effect, action.Caster, action.EffectSource, action.Target, action.ChanneledWeaponId);
    } else if (const KindHandler& handler = m_kindHandlers[static_cast<std::size_t>(EffectType::Persistent)]) {
      handler(*effect, action.Caster, action.EffectSource, action.Target);
    }
  } else if (effect->GetEffectType() == EffectType::EnumerateUnitList) {
    EffectSource source = action.EffectSource;
    Target target = action.Target;
    ApplyEffectEnumerateUnitList(static_cast<const Data::EffectEnumerateUnitList&>(*effect), action.Caster, source, target,
                                 action.StepCount);
  }
  RaiseOnEffect(*effect, action.Caster, action.EffectSource, action.Target);
}

void EffectExecution::ApplyLaunchMissileImpactEffect(const Action& action) {
  m_events->SetLaunchMissileEffectIdForNextActionActorEvent(action.LaunchMissileEffectId);
  // Puts the id back to -1 on return or exception, so that it covers just this impact and the
  // effects nested directly in it. The events pointer is stored, so the same object that was set
  // is the one reset.
  struct Reset {
    EffectEvents* events;
    ~Reset() { events->SetLaunchMissileEffectIdForNextActionActorEvent(-1); }
  } reset{m_events};
  ApplyEffect(action.EffectId, action.Caster, action.EffectSource, action.Target);
}

// Calls the search directly instead of through ApplyEffect, so the search itself adds no chain
// entry and raises no script event; the effects it applies to its hits do both.
void EffectExecution::ApplyLaunchMissileSearchEffect(const Action& action) {
  const Data::EffectBase* effect = m_catalogs.Effects ? m_catalogs.Effects->GetEffect(action.EffectId) : nullptr;
  if (effect == nullptr || effect->GetEffectType() != EffectType::AreaSearch) {
    Log::Error("Invalid effect.");
    return;
  }
  const Entity missile = action.EffectSource.Entity;
  const std::optional<MissileMover::SearchState> flight = m_mover->Search(missile);
  std::optional<FP> dynamicLength;
  // The distance between the last two flight positions becomes the search length: a move of 3
  // along one axis and 4 along another gives 5. Without a flight state or a dynamic area the
  // length stays empty.
  if (flight && flight->DynamicSearchArea) dynamicLength = (flight->NewLocation - flight->LastLocation).magnitude();
  std::int32_t count = 0;
  ApplyEffectAreaSearch(static_cast<const Data::EffectAreaSearch&>(*effect), action.Caster, action.EffectSource, action.Target, dynamicLength,
                        &count);
  // The count is the number of units found, so a search without a final effect can still end the
  // flight. The hit is set after the final effects have been applied.
  if (count >= 1 && flight && flight->ArriveOnSearchHit) m_mover->SetAreaSearchHit(missile);
}

// --- Tree control

ApplyEffectResult EffectExecution::ApplySet(const Data::EffectSet& effect, const EffectCaster& caster, const EffectSource& source,
                                            const Target& target) {
  m_events->ActionEvent(effect.EffectId, caster, source.ToTarget(), target);
  // Members are applied from last to first, so a list of A, B, C runs C, B, A.
  for (auto it = effect.EffectList.rbegin(); it != effect.EffectList.rend(); ++it) {
    if (m_chainAborted) break;
    ApplyEffect(*it ? (*it)->EffectId : 0, caster, source, target);
  }
  return ApplyEffectResult::Success;
}

// Applies the first case whose validator passes, and stops there unless that case falls through. A
// validator id of 0 always passes. Unlike a C++ switch, falling through still checks the
// validators that follow: if A fails, B passes with fall-through and C passes, then B and C are
// applied.
ApplyEffectResult EffectExecution::ApplyEffectSwitch(const Data::EffectSwitch& effect, const EffectCaster& caster,
                                                     const EffectSource& source, const Target& target) {
  m_events->ActionEvent(effect.EffectId, caster, source.ToTarget(), target);
  const EffectEvaluationContext context{&caster, &source, &target, nullptr, FP::Zero};
  for (const Data::EffectSwitch::EffectCase& effectCase : effect.Cases) {
    if (m_chainAborted) break;
    const std::int32_t validator = effectCase.Validator.Id();
    if (validator != 0 && !m_evaluator->Validate(validator, context)) continue;
    ApplyEffect(effectCase.Effect.Id(), caster, source, target);
    if (!effectCase.Proto.fall_through()) break;
  }
  return ApplyEffectResult::Success;
}

ApplyEffectResult EffectExecution::ApplyEffectAreaSearch(const Data::EffectAreaSearch& effect, const EffectCaster& caster,
                                                         const EffectSource& source, const Target& target,
                                                         std::optional<FP> dynamicLength, std::int32_t* count) {
  // A list of this search's own: the final effects may search again.
  Platform::Ecs::ScratchVector<Entity> scratch;
  std::vector<Entity>& found = *scratch;
  const std::int32_t n = m_areaSearch ? m_areaSearch(effect, caster, source, target, dynamicLength, found) : 0;
  if (count) *count = n;
  if (n > 0 && effect.FinalEffect && effect.FinalEffect->EffectId != 0) {
    // Hits are applied from last to first, each as the target of the final effect with the caster
    // and source unchanged.
    for (std::int32_t i = n - 1; i >= 0 && !m_chainAborted; --i) {
      ApplyEffect(effect.FinalEffect->EffectId, caster, source, UnitTarget(found[static_cast<std::size_t>(i)]));
    }
  }
  // Fills the unused places of a limited search: with a maximum of 5 and 3 hits, the missing
  // effect runs twice on the original target. A maximum of 0 means there are no places to fill.
  if (effect.MaxUnitCount > 0 && n < effect.MaxUnitCount && effect.MissingEffect && effect.MissingEffect->EffectId != 0) {
    for (std::int32_t i = 0; i < effect.MaxUnitCount - n && !m_chainAborted; ++i) {
      ApplyEffect(effect.MissingEffect->EffectId, caster, source, target);
    }
  }
  return ApplyEffectResult::Success;
}

// Caster, source and target are stored by value, so the step does not depend on the caller's
// variables. The id is that of the enumeration itself, which makes the timer search afresh instead
// of keeping the old unit list.
void EffectExecution::ScheduleEffectStep(std::int32_t effectId, const EffectCaster& caster, const EffectSource& source, const Target& target,
                                         std::int32_t stepCount, FP delay) {
  TimerSystem::RunEffectDataComponent step;
  step.EffectId = effectId;
  step.Caster = caster;
  step.Source = source;
  step.Target = target;
  step.StepCount = stepCount;
  TimerSystem::CreateTimer(Manager(), step, delay, 1);
}

// Searches for units and spends one step per impact. Without a delay all steps run in this call;
// with a delay one step runs and the rest are handed to a timer. Source and target are in-out
// values that carry the position of the walk into the next delayed step.
ApplyEffectResult EffectExecution::ApplyEffectEnumerateUnitList(const Data::EffectEnumerateUnitList& effect, const EffectCaster& caster,
                                                                EffectSource& source, Target& target, std::int32_t stepCount) {
  EntityManager& manager = Manager();
  // Turns a target that still exists back into a unit target at its current position. A delayed
  // step arrives as a location target that names the last unit hit, so the search follows that
  // unit while it lives and otherwise starts from its last stored location.
  if (manager.Exists(target.Entity)) {
    target.Type = TargetType::Unit;
    target.Location = manager.GetComponentData<Components::PositionComponent>(target.Entity).Value;
  }
  Platform::Ecs::ScratchVector<Entity> scratch;  // as in ApplyEffectAreaSearch
  std::vector<Entity>& found = *scratch;
  std::int32_t n = 0;
  if (effect.SearchEffect && effect.SearchEffect->GetEffectType() == EffectType::AreaSearch && m_areaSearch) {
    n = m_areaSearch(static_cast<const Data::EffectAreaSearch&>(*effect.SearchEffect), caster, source, target, std::nullopt, found);
  }
  std::int32_t s = stepCount;
  // With nothing found, each step is spent on the missing effect, aimed at the caster. Without a
  // delay all steps are spent at once; with a delay one is spent and a timer carries s - 1.
  // Without a missing effect the enumeration fails and schedules nothing more.
  if (n < 1) {
    if (!effect.MissingEffect) return ApplyEffectResult::EffectFailure;
    const Target casterTarget = UnitTarget(caster.Entity);
    if (s < 1 || effect.StepDelay <= FP::Zero) {
      for (std::int32_t i = 0; i < s && !m_chainAborted; ++i) ApplyEffect(effect.MissingEffect->EffectId, caster, source, casterTarget);
    } else {
      ApplyEffect(effect.MissingEffect->EffectId, caster, source, casterTarget);
      ScheduleEffectStep(effect.EffectId, caster, source, target, s - 1, effect.StepDelay);
    }
    return ApplyEffectResult::Success;
  }
  // A delayed step can arrive with a count of 0, because the timer is also created after the last
  // step. This check ends the sequence.
  if (s <= 0) return ApplyEffectResult::Success;

  const std::int32_t validator = effect.ValidatorRef.Id();
  const std::int32_t impact = effect.ImpactEffect ? effect.ImpactEffect->EffectId : 0;
  std::int32_t i = 0;
  std::int32_t misses = 0;
  while (!m_chainAborted) {
    if (i >= n) {
      if (!effect.RepeatList) break;
      i = 0;
    }
    // Ends the walk of a repeating list that has run out of units. If both of 2 units fail the
    // validator, the first lap clears their slots, the second lap counts 2 misses, and the loop
    // stops with steps still left.
    if (misses >= n) break;
    const Entity unit = found[static_cast<std::size_t>(i)];
    if (!manager.Exists(unit)) {
      ++misses;
      ++i;
      continue;
    }
    const Target unitTarget = UnitTarget(unit);
    const EffectEvaluationContext context{&caster, &source, &unitTarget, &effect, FP::Zero};
    if (validator != 0 && !m_evaluator->Validate(validator, context)) {
      // Clearing the slot keeps a rejected unit from being validated again on a later lap, where
      // it counts as a miss. No step is spent on it.
      found[static_cast<std::size_t>(i)] = Entity();
      ++i;
      continue;
    }
    // An impact effect that did not resolve at load skips its step.
    if (impact != 0) ApplyEffect(impact, caster, source, unitTarget);
    // The step is spent even when there is no impact effect, so the loop still runs down.
    --s;
    if (effect.StepDelay > FP::Zero) {
      // The impact may have destroyed the unit, so its existence is tested again before it becomes
      // the source of the next step.
      if (effect.UpdateSource && manager.Exists(unit)) source = EffectSource::UnitEffectSource(unit, manager);
      if (effect.IterationMode == pb::EffectEnumerateUnitList::FALL_THROUGH) {
        // Keeps the unit as the entity but marks the target as a location, so the next step has a
        // place to search from even if the unit is gone by then. If it is gone already, the
        // previous location is kept.
        target.Type = TargetType::Location;
        target.Entity = unit;
        target.Location = manager.Exists(unit) ? manager.GetComponentData<Components::PositionComponent>(unit).Value : target.Location;
      }
      ScheduleEffectStep(effect.EffectId, caster, source, target, s, effect.StepDelay);
      break;
    }
    // Only fall-through moves on to the next unit. In other modes the same unit takes every step
    // until the steps run out, it stops existing or it fails the validator.
    if (effect.IterationMode == pb::EffectEnumerateUnitList::FALL_THROUGH) ++i;
    if (s <= 0) break;
  }
  return ApplyEffectResult::Success;
}

// --- Roles

namespace {

// Separates two failures: a null entity gives the role's own code, while an entity that was set
// but no longer exists gives EffectFailure. The position is zero in both cases.
bool UnitPosition(const EntityManager& manager, Entity e, ApplyEffectResult code, FVector& position, ApplyEffectResult& result) {
  if (manager.Exists(e)) {
    position = manager.GetComponentData<Components::PositionComponent>(e).Value;
    return true;
  }
  result = e.IsNull() ? code : ApplyEffectResult::EffectFailure;
  position = FVector::zero();
  return false;
}

// Makes the same distinction as UnitPosition, and also refuses an existing entity when its role is
// not of unit type. That case gives EffectFailure, because the entity is not null.
bool Qualify(const EntityManager& manager, Entity e, bool isUnit, ApplyEffectResult code, Entity& unit, ApplyEffectResult& result) {
  if (isUnit && manager.Exists(e)) {
    unit = e;
    return true;
  }
  unit = Entity();
  result = e.IsNull() ? code : ApplyEffectResult::EffectFailure;
  return false;
}

}  // namespace

// Callers must test the returned bool and not the result alone: a location target asked for as
// TARGET_UNIT returns false with the result still at Success. An unlisted role throws.
bool EffectExecution::GetEffectPosition(const EntityManager& manager, pb::EffectTarget_Type type, const EffectCaster& caster,
                                        const EffectSource& source, const Target& target, FVector& position,
                                        ApplyEffectResult& result) {
  result = ApplyEffectResult::Success;
  position = FVector::zero();
  switch (type) {
    case pb::EffectTarget_Type_NONE:
      result = ApplyEffectResult::InvalidLocation;
      return false;
    case pb::EffectTarget_Type_TARGET_UNIT:
      if (target.Type != TargetType::Unit) return false;
      return UnitPosition(manager, target.Entity, ApplyEffectResult::InvalidTarget, position, result);
    case pb::EffectTarget_Type_TARGET_LOCATION:
    case pb::EffectTarget_Type_TARGET_UNIT_OR_LOCATION:
      if (target.Type == TargetType::Location) {
        position = target.Location;
        return true;
      }
      return UnitPosition(manager, target.Entity, ApplyEffectResult::InvalidTarget, position, result);
    case pb::EffectTarget_Type_SOURCE_UNIT:
    case pb::EffectTarget_Type_SOURCE_LOCATION:
    case pb::EffectTarget_Type_SOURCE_UNIT_OR_LOCATION:
      // A source given as a location satisfies every source role here, including SOURCE_UNIT,
      // whereas GetEffectUnit refuses it.
      if (source.Type == EffectSourceType::Location) {
        position = source.Location;
        return true;
      }
      return UnitPosition(manager, source.Entity, ApplyEffectResult::InvalidSource, position, result);
    case pb::EffectTarget_Type_CASTER_UNIT:
    case pb::EffectTarget_Type_CASTER_LOCATION:
    case pb::EffectTarget_Type_CASTER_UNIT_OR_LOCATION:
      return UnitPosition(manager, caster.Entity, ApplyEffectResult::InvalidCaster, position, result);
    default:
      result = ApplyEffectResult::InvalidLocation;
      throw std::invalid_argument("Unhandled target type " + std::to_string(static_cast<int>(type)));
  }
}

// Roles that name only a location fall to the default and give InvalidUnit. The unit is null
// whenever this returns false.
bool EffectExecution::GetEffectUnit(const EntityManager& manager, pb::EffectTarget_Type type, const EffectCaster& caster,
                                    const EffectSource& source, const Target& target, Entity& unit, ApplyEffectResult& result) {
  result = ApplyEffectResult::Success;
  switch (type) {
    case pb::EffectTarget_Type_TARGET_UNIT:
    case pb::EffectTarget_Type_TARGET_UNIT_OR_LOCATION:
      return Qualify(manager, target.Entity, target.Type == TargetType::Unit, ApplyEffectResult::InvalidTarget, unit, result);
    case pb::EffectTarget_Type_SOURCE_UNIT:
    case pb::EffectTarget_Type_SOURCE_UNIT_OR_LOCATION:
      return Qualify(manager, source.Entity, source.Type == EffectSourceType::Unit, ApplyEffectResult::InvalidSource, unit, result);
    case pb::EffectTarget_Type_CASTER_UNIT:
    case pb::EffectTarget_Type_CASTER_UNIT_OR_LOCATION:
      // A caster has no type to check, so only its existence decides.
      return Qualify(manager, caster.Entity, true, ApplyEffectResult::InvalidCaster, unit, result);
    default:
      unit = Entity();
      result = ApplyEffectResult::InvalidUnit;
      return false;
  }
}

bool EffectExecution::GetEffectUnit(const EntityManager& manager, pb::EffectUnitTarget_Type type, const EffectCaster& caster,
                                    const EffectSource& source, const Target& target, Entity& unit, ApplyEffectResult& result) {
  switch (type) {
    case pb::EffectUnitTarget_Type_TARGET_UNIT:
      return GetEffectUnit(manager, pb::EffectTarget_Type_TARGET_UNIT, caster, source, target, unit, result);
    case pb::EffectUnitTarget_Type_SOURCE_UNIT:
      return GetEffectUnit(manager, pb::EffectTarget_Type_SOURCE_UNIT, caster, source, target, unit, result);
    case pb::EffectUnitTarget_Type_CASTER_UNIT:
      return GetEffectUnit(manager, pb::EffectTarget_Type_CASTER_UNIT, caster, source, target, unit, result);
    default:
      unit = Entity();
      result = ApplyEffectResult::InvalidUnit;
      return false;
  }
}

// Reads the ids stored in the source or caster and not the entity, so it still answers after the
// unit is gone. On false both outputs are left untouched, so callers must set them beforehand or
// test the return value.
bool EffectExecution::GetPlayerAndTeamId(pb::EffectUnitTarget_Type location, const EffectCaster& caster, const EffectSource& source,
                                         const Target&, std::int32_t& playerId, std::int32_t& teamId) {
  switch (location) {
    case pb::EffectUnitTarget_Type_NONE:
    case pb::EffectUnitTarget_Type_TARGET_UNIT:
      return false;
    case pb::EffectUnitTarget_Type_SOURCE_UNIT:
      playerId = source.PlayerId;
      teamId = source.TeamId;
      return true;
    case pb::EffectUnitTarget_Type_CASTER_UNIT:
      playerId = caster.PlayerId;
      teamId = caster.TeamId;
      return true;
    default:
      throw std::out_of_range("location");
  }
}

// Gives an empty string when the unit, the unit catalog, its record or the record's data is
// absent, so callers need no checks of their own.
std::string EffectExecution::UnitCardName(Entity unit) const {
  const EntityManager& manager = Manager();
  if (!manager.Exists(unit) || !m_catalogs.Units) return {};
  const std::int32_t typeId = manager.GetComponentData<Components::UnitComponent>(unit).TypeId();
  const Data::UnitInfo* record = m_catalogs.Units->Find(typeId);
  return record && record->Proto ? record->Proto->card_name() : std::string();
}

// An ability's card name wins when the effect came from an ability and that name is not empty.
// Every other case falls back to the card name of the owner.
std::string EffectExecution::GetEffectOwnerCardName(const EffectCaster& caster, Entity owner) const {
  if (caster.Source == EffectDamageSource::Ability && m_catalogs.Abilities) {
    const Data::AbilityInfo* ability = m_catalogs.Abilities->Find(caster.SourceId);
    if (ability && !ability->Proto.card_name().empty()) return ability->Proto.card_name();
  }
  return UnitCardName(owner);
}

}  // namespace VORN::Engine::Simulation
