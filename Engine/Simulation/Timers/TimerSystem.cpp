/*
 * Counts timer entities down and carries out what falls due, in two steps of one update. The job
 * changes only TimerComponent records and appends commands to m_timerUpActionQueue;
 * ProcessTimeUpActionQueue then pops them, passes triggers and effects to the action system and
 * destroys spent timers. Because destruction waits for the second step, no entity disappears while
 * its chunk is being walked. The static Create functions need only an entity manager, not an
 * instance of the system.
 */
#include "Engine/Simulation/Timers/TimerSystem.h"

#include <string>

#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/ecs/JobChunk.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

using Platform::Ecs::ComponentType;
using Platform::Ecs::Entity;

namespace {

// A value outside the enum prints as its number, so the error for an unhandled action still shows
// what was stored.
std::string ToString(TimerSystem::TimeUpAction action) {
  switch (action) {
    case TimerSystem::TimeUpAction::None: return "None";
    case TimerSystem::TimeUpAction::RunTrigger: return "RunTrigger";
    case TimerSystem::TimeUpAction::RunEffect: return "RunEffect";
    case TimerSystem::TimeUpAction::Destroy: return "Destroy";
  }
  return std::to_string(static_cast<std::int32_t>(action));
}

}  // namespace

// With Period 2, LifeCount 3 and steps of 0.5, a timer created with a countdown of 2 fires on
// ticks 4, 8 and 12 with remaining counts 2, 1 and 0, and tick 13 queues its destruction.
void TimerSystem::TimerUpdateJob::Execute(Entity entity, TimerComponent& timer) const {
  const FP dt = timer.UseRealTime ? RealDeltaTime : GameDeltaTime;
  switch (timer.TimerType) {
    case TimerType::Indefinite:
      timer.CountdownTime -= dt;
      if (timer.CountdownTime > FP::Zero) return;
      // The countdown restarts from the whole Period: 0.1 left and a step of 0.5 give -0.4, which
      // is discarded, not carried over. A Period of 0 therefore fires on each tick.
      timer.CountdownTime = timer.Period;
      Queue->push_back({entity, timer.Action, IndefiniteRemainingCount});
      return;
    case TimerType::LifeCount:
      // Tested before the countdown, so the last firing and the destruction fall in different
      // ticks and the last RunEffect command still finds the entity and its effect data.
      if (timer.LifeCount < 1) {
        // Queued every tick until it is carried out.
        Queue->push_back({entity, TimeUpAction::Destroy, 0});
        return;
      }
      timer.CountdownTime -= dt;
      if (timer.CountdownTime > FP::Zero) return;
      timer.CountdownTime = timer.Period;
      // Lowered before the push, so the command carries the firings left after this one and the
      // last carries 0.
      timer.LifeCount -= 1;
      Queue->push_back({entity, timer.Action, timer.LifeCount});
      return;
  }
}

void TimerSystem::TimerUpdateJob::Execute(const Platform::Ecs::ArchetypeChunk& chunk, int, int) const {
  const auto entities = chunk.GetNativeArray(Entities);
  const auto timers = chunk.GetNativeArray(Timers);
  for (std::size_t i = 0; i < timers.size(); ++i) Execute(entities[i], timers[i]);
}

Platform::Ecs::EntityArchetype TimerSystem::TimerSystemArchetype(Platform::Ecs::EntityManager& manager) {
  return manager.CreateArchetype<TimerComponent, RunEffectDataComponent>();
}

Entity TimerSystem::CreateTimerEntity(Platform::Ecs::EntityManager& manager) {
  const Entity e = manager.CreateEntity(TimerSystemArchetype(manager));
  // The set of entities has changed; destroying a timer below drops the cached view in the same
  // way.
  WorldView::InvalidateCache();
  return e;
}

Entity TimerSystem::CreateTimer(Platform::Ecs::EntityManager& manager, const TimerComponent& timerComponent) {
  const Entity e = CreateTimerEntity(manager);
  manager.SetComponentData(e, timerComponent);
  return e;
}

Entity TimerSystem::CreateTimer(Platform::Ecs::EntityManager& manager, const RunEffectDataComponent& effectData, FP period,
                                std::int32_t lifeCount) {
  TimerComponent timer;
  timer.TimerType = TimerType::LifeCount;
  timer.Action = TimeUpAction::RunEffect;
  // The first firing comes one full period after creation; a countdown starting at 0 would run out
  // in the first tick.
  timer.CountdownTime = period;
  timer.Period = period;
  timer.LifeCount = lifeCount;
  const Entity e = CreateTimer(manager, timer);
  manager.SetComponentData(e, effectData);
  return e;
}

void TimerSystem::OnCreate() {
  DeterministicJobComponentSystemWithInitializer::OnCreate();
  m_timers = GetEntityQuery({ComponentType::ReadWrite<TimerComponent>()});
}

void TimerSystem::OnDestroy() {
  m_timerUpActionQueue.clear();
  DeterministicJobComponentSystemWithInitializer::OnDestroy();
}

void TimerSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_actionSystem = world.GetExistingSimulationSystem<ActionSystem>();
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
}

void TimerSystem::CleanupCrossReferences() {
  m_actionSystem = nullptr;
  m_sharedDataSystem = nullptr;
}

Platform::Ecs::JobHandle TimerSystem::OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) {
  TimerUpdateJob job;
  // Without an input system both steps are 0: running countdowns stand still, but a LifeCount
  // timer with no life left is still destroyed.
  job.GameDeltaTime = m_inputSystem != nullptr ? m_inputSystem->ScaledDeltaTime() : FP::Zero;
  // The wall-clock length of a tick at the recorded time scale, scaled by 2^32 in single
  // precision (never the unrecorded debug speed, pauses or catch-up multiplier).
  job.RealDeltaTime = m_inputSystem != nullptr ? FP::FromFloat(m_inputSystem->RealTimeStep()) : FP::Zero;
  job.Queue = &m_timerUpActionQueue;
  job.Entities = GetEntityTypeHandle();
  job.Timers = GetComponentTypeHandle<TimerComponent>();
  Platform::Ecs::JobChunk::Run(job, m_timers);
  // Drained only after the job has walked all chunks, because the commands may destroy entities.
  ProcessTimeUpActionQueue();
  return inputDeps;
}

void TimerSystem::ProcessTimeUpActionQueue() {
  auto& manager = EntityManager();
  while (!m_timerUpActionQueue.empty()) {
    // Copied, not referenced, since pop_front destroys the element before the command is used.
    const TimeUpActionCmd cmd = m_timerUpActionQueue.front();
    m_timerUpActionQueue.pop_front();
    if (!manager.Exists(cmd.Entity) || !manager.HasComponent<TimerComponent>(cmd.Entity)) continue;
    switch (cmd.Action) {
      case TimeUpAction::None:
        break;
      case TimeUpAction::RunTrigger:
        // The flag marks the last firing. An Indefinite timer reports 2147483647, so it does not
        // set it.
        if (m_actionSystem != nullptr) m_actionSystem->EnqueueTimeUpRunTrigger(cmd.Entity, cmd.RemainingCount == 0);
        break;
      case TimeUpAction::RunEffect: {
        if (m_actionSystem == nullptr) break;
        const auto data = manager.GetComponentData<RunEffectDataComponent>(cmd.Entity);
        // Stays null when the level, its catalog or the effect is not there; the effect id is then
        // queued as an ordinary effect.
        const Data::EffectBase* effect = nullptr;
        if (m_sharedDataSystem != nullptr && m_sharedDataSystem->SharedData()) {
          const auto level = std::static_pointer_cast<const SharedData>(m_sharedDataSystem->SharedData());
          const Data::EffectData* effects = level->Catalogs().Effects;
          if (effects != nullptr) effect = effects->GetEffect(data.EffectId);
        }
        if (effect != nullptr && effect->GetEffectType() == Data::EffectType::EnumerateUnitList)
          m_actionSystem->EnqueueEnumerateUnitListEffect(data.EffectId, data.Caster, data.Source, data.Target, data.StepCount);
        else
          m_actionSystem->EnqueueEffect(data.EffectId, data.Caster, data.Source, data.Target);
        break;
      }
      case TimeUpAction::Destroy:
        // Reached by spent LifeCount timers and also by a timer whose own Action is Destroy, which
        // ends at its first firing even when Indefinite.
        manager.DestroyEntity(cmd.Entity);
        WorldView::InvalidateCache();
        break;
      default:
        Platform::Log::Error("Unhandled timer up action <" + ToString(cmd.Action) + ">.");
        break;
    }
  }
}

}  // namespace VORN::Engine::Simulation
