/*
 * Advances the passive behaviours of all units each tick in two phases. Pass walks one unit's
 * buffer, updates timers in place and records what should follow as actions and effects; PlayBack
 * then queues those records on the ActionSystem. Nothing is applied or removed during the walk,
 * which keeps chunks and buffers stable while they are being iterated. Each recorded effect stores
 * how many actions preceded it, and PlayBack uses that to merge the two lists back into one order.
 */
#include "Engine/Simulation/Behaviors/PassiveBehaviorSystem.h"

#include <memory>
#include <optional>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviorElement.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/ecs/ArchetypeChunk.h"

namespace VORN::Engine::Simulation {

using Platform::Ecs::ComponentType;

void PassiveBehaviorSystem::OnCreate() {
  DeterministicComponentSystemWithInitializer::OnCreate();
  // Only units that carry both components match, so Pass can read the stats of a queried unit
  // without checking for them.
  m_units = GetEntityQuery({ComponentType::ReadWrite<PassiveBehaviorBufferElement>(), ComponentType::ReadOnly<Components::UnitStatsComponent>()});
}

void PassiveBehaviorSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_clock = world.GetExistingSimulationSystem<InputSystem>();
  m_actions = world.GetExistingSimulationSystem<ActionSystem>();
  // A catalog set beforehand through SetBehaviorCatalog is kept; the shared data is consulted only
  // when there is none.
  if (m_behaviors == nullptr) {
    auto* sharedData = world.GetExistingSimulationSystem<SharedDataSystem>();
    if (sharedData != nullptr && sharedData->SharedData()) {
      m_behaviors = std::static_pointer_cast<const SharedData>(sharedData->SharedData())->Catalogs().Behaviors;
    }
  }
}

void PassiveBehaviorSystem::CleanupCrossReferences() {
  m_clock = nullptr;
  m_actions = nullptr;
}

void PassiveBehaviorSystem::OnDeterministicUpdate() {
  // Without a clock the pass still runs with a zero step: timers stand still, but validators and
  // the dead-unit check are evaluated.
  Tick(m_clock != nullptr ? m_clock->ScaledDeltaTime() : FP::Zero);
}

void PassiveBehaviorSystem::Tick(FP dt) {
  if (m_behaviors == nullptr) return;
  // The lists are members so that their storage is reused from tick to tick; they must be emptied
  // first or the previous tick's records would be queued again.
  m_pendingActions.clear();
  m_pendingEffects.clear();
  // A pass reads the world and makes no structural change, so the units are walked in their
  // chunks, in query order; a unit without behaviours has nothing to pass.
  const auto entityHandle = GetEntityTypeHandle();
  // Read-only access is enough for the emptiness test; Pass fetches its own writable buffer.
  const auto behaviorHandle = GetBufferTypeHandle<PassiveBehaviorBufferElement>(true);
  for (const Platform::Ecs::ArchetypeChunk& chunk : m_units.Chunks()) {
    const auto entities = chunk.GetNativeArray(entityHandle);
    const auto behaviors = chunk.GetBufferAccessor(behaviorHandle);
    for (std::size_t i = 0; i < entities.size(); ++i) {
      if (!behaviors[static_cast<std::int32_t>(i)].IsEmpty()) Pass(entities[i], dt, m_pendingActions, m_pendingEffects);
    }
  }
  PlayBack(m_pendingActions, m_pendingEffects);
}

bool PassiveBehaviorSystem::AnyPasses(const std::vector<Data::DataReference>& validators, const EffectEvaluationContext& context) {
  // Without an evaluator nothing passes, so no remove validator fires, and a disabled instance
  // that has disable validators is recorded for enabling.
  if (m_evaluator == nullptr) return false;
  for (const Data::DataReference& validator : validators) {
    // One passing validator is enough, and the rest are then not evaluated.
    if (m_evaluator->Validate(validator.Id(), context)) return true;
  }
  return false;
}

void PassiveBehaviorSystem::Pass(Platform::Ecs::Entity e, FP dt, std::vector<Action>& actions, std::vector<Effect>& effects) {
  Platform::Ecs::EntityManager& manager = this->EntityManager();
  if (m_behaviors == nullptr) return;
  const bool alive = manager.GetComponentData<Components::UnitStatsComponent>(e).Alive();
  const Target target = Target::FromEntity(e);
  std::optional<EffectSource> source;  // built on first use: most ticks need none
  const auto sourceOf = [&]() -> const EffectSource& {
    if (!source) source = EffectSource::UnitEffectSource(e, manager);
    return *source;
  };
  const auto record = [&](Action::Kind kind, std::int32_t behaviorId, std::int32_t stacks) {
    actions.push_back(Action{kind, behaviorId, e, stacks});
  };

  // Validators and formulas read the world but make no structural change, so one buffer handle
  // serves the whole pass (the handle itself refuses use after a structural change). Each element
  // is worked on as a copy and written back at the end of its step.
  auto buffer = manager.GetBuffer<PassiveBehaviorBufferElement>(e);
  const std::int32_t length = buffer.Length();
  for (std::int32_t i = 0; i < length; ++i) {
    PassiveBehaviorBufferElement p = buffer[i];
    // Marked instances are waiting for their queued removal; handling them again would record a
    // second one.
    if (p.RemoveState == PassiveBehaviorRemoveState::Remove) continue;
    const Data::BehaviorInfo* info = m_behaviors->GetBehavior(p.BehaviorId);
    if (info == nullptr) continue;
    const ::vorn::engine::proto::Behavior& definition = *info->Proto;
    if (definition.locked()) continue;

    if (!info->BehaviorValidatorsDisable.empty()) {
      const EffectCaster caster = PassiveBehaviorElements::GetCaster(p, e, manager);
      const EffectEvaluationContext context{&caster, &sourceOf(), &target, nullptr, FP::Zero};
      const bool pass = AnyPasses(info->BehaviorValidatorsDisable, context);
      // The flag itself is not changed here. The queued action flips it later together with tags
      // and modifiers, so the rest of this step still sees the old value.
      if (p.Enabled && pass) record(Action::Kind::Disable, p.BehaviorId, 0);
      if (!p.Enabled && !pass) record(Action::Kind::Enable, p.BehaviorId, 0);
    }
    // Checked after the disable validators and before any timer, so a dead unit's instance fires
    // no periodic or expire effect in this pass.
    if (!alive) {
      record(Action::Kind::Remove, p.BehaviorId, 0);
      p.RemoveState = PassiveBehaviorRemoveState::Remove;
      buffer.Set(i, p);
      continue;
    }
    if (!info->BehaviorValidatorsRemove.empty()) {
      const EffectCaster caster = PassiveBehaviorElements::GetCaster(p, e, manager);
      const EffectEvaluationContext context{&caster, &sourceOf(), &target, nullptr, FP::Zero};
      if (AnyPasses(info->BehaviorValidatorsRemove, context)) {
        record(Action::Kind::Remove, p.BehaviorId, 0);
        // The step goes on after this mark: a period that is due can still fire this tick, while
        // the expiry below is skipped.
        p.RemoveState = PassiveBehaviorRemoveState::Remove;
      }
    }
    if (p.Enabled || p.UpdateDurationWhileDisabled) {
      p.Progress += dt;
      p.PeriodicProgress += dt;
    }
    // An `if` and not a loop, so a long step fires once and carries the rest over. With an
    // interval of 2 and progress of 5, one effect fires, 3 remains, and the next pass fires again.
    if (p.PeriodicInterval > FP::Zero && p.PeriodicProgress >= p.PeriodicInterval) {
      if (definition.periodic_interval_expressions_size() > 0) {
        FP sum;
        if (m_evaluator != nullptr) {
          const EffectCaster caster = PassiveBehaviorElements::GetCaster(p, e, manager);
          const EffectEvaluationContext context{&caster, &sourceOf(), &target, nullptr, FP::Zero};
          sum = m_evaluator->Accumulate(definition.periodic_interval_expressions(), context);
        }
        // The formula result is added to the definition's interval, not to the stored one, so
        // repeated evaluation does not accumulate. A total of zero or less ends the periodic
        // firing, because the outer test then fails.
        p.PeriodicInterval = sum + FP(definition.periodic_interval());
      }
      if (p.PeriodicEffectCount != 0 && p.Enabled) {
        if (p.PeriodicEffect != 0) {
          // The number of actions recorded so far fixes this effect's place among them for
          // PlayBack.
          effects.push_back(Effect{static_cast<std::int32_t>(actions.size()), p.PeriodicEffect,
                                   PassiveBehaviorElements::GetCaster(p, e, manager), e});
        }
        // A negative count never runs out; it stays as it is rather than counting toward a wrap.
        if (p.PeriodicEffectCount > 0) p.PeriodicEffectCount -= 1;
      }
      p.PeriodicProgress -= p.PeriodicInterval;
    }
    // An instance a remove validator dropped this tick does not expire as well: a second whole
    // removal would take the next instance with the id (one applied meanwhile) instead.
    if (p.RemoveState != PassiveBehaviorRemoveState::Remove && p.Duration > FP::Zero && p.Progress >= p.Duration) {
      if (p.ExpireEffect > 0 && p.Enabled) {
        effects.push_back(Effect{static_cast<std::int32_t>(actions.size()), p.ExpireEffect,
                                 PassiveBehaviorElements::GetCaster(p, e, manager), e});
      }
      record(Action::Kind::Expire, p.BehaviorId, 0);
      // With 3 stacks and 1 removed on expiry, 2 remain and the duration restarts. With 1 stack,
      // or with 0 removed on expiry, the whole instance goes. StackCount is left alone here
      // because the queued removal lowers it.
      if (p.StacksRemovedOnExpire > 0 && p.StacksRemovedOnExpire < p.StackCount) {
        record(Action::Kind::Remove, p.BehaviorId, p.StacksRemovedOnExpire);
        p.Progress = FP::Zero;
      } else {
        record(Action::Kind::Remove, p.BehaviorId, 0);
        p.RemoveState = PassiveBehaviorRemoveState::Remove;
      }
    }
    // The value may end slightly below zero, which counts as ready because readiness is tested as
    // zero or less.
    if (p.DamageResponseStatus.RemainingCooldown > FP::Zero) p.DamageResponseStatus.RemainingCooldown -= dt;
    buffer.Set(i, p);
  }
}

void PassiveBehaviorSystem::PlayBack(const std::vector<Action>& actions, const std::vector<Effect>& effects) {
  if (m_actions == nullptr) return;
  // Both lists are in recording order, so one forward walk merges them. With actions A, B, C and
  // effects holding counts 0 and 2, the queue becomes effect, A, B, effect, C.
  std::size_t nextEffect = 0;
  const auto queueEffectsUpTo = [&](std::size_t queued) {
    while (nextEffect < effects.size() && static_cast<std::size_t>(effects[nextEffect].ActionCount) <= queued) {
      const Effect& effect = effects[nextEffect++];
      m_actions->EnqueueEffect(effect.EffectId, effect.Caster, effect.Target, effect.Target);
    }
  };
  // Effects recorded before the first action have count 0 and must be queued ahead of the loop.
  queueEffectsUpTo(0);
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const Action& action = actions[i];
    switch (action.Type) {
      case Action::Kind::Enable:
        m_actions->EnqueueEnablePassiveBehaviorAction(action.BehaviorId, action.Entity);
        break;
      case Action::Kind::Disable:
        m_actions->EnqueueDisablePassiveBehaviorAction(action.BehaviorId, action.Entity);
        break;
      case Action::Kind::Expire:
        m_actions->EnqueueExpirePassiveBehaviorAction(action.BehaviorId, action.Entity);
        break;
      case Action::Kind::Remove:
        // A count of 0 selects the form without a stack number, which stands for the whole
        // behaviour.
        if (action.StacksRemoved >= 1) {
          m_actions->EnqueueRemovePassiveBehaviorAction(action.BehaviorId, action.StacksRemoved, action.Entity);
        } else {
          m_actions->EnqueueRemovePassiveBehaviorAction(action.BehaviorId, action.Entity);
        }
        break;
    }
    queueEffectsUpTo(i + 1);
  }
}

}  // namespace VORN::Engine::Simulation
