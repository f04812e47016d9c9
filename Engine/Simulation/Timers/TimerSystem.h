#pragma once
// Timers: small entities that count down in scaled game time (or in real time at the game's
// recorded pace, InputSystem::RealTimeStep) and, when they run out, queue a script trigger or an
// effect for the action drain of the same tick, a given number of times or for ever.
//
// Once per admitted tick the countdown job walks every timer in query order and fills the
// firing queue; the queue is then carried out in order. A LifeCount timer with n >= 1 lives
// fires n times, every Period seconds from its creation, and is destroyed in the tick after its
// last firing; one created with no life is destroyed in its first tick without firing. An
// Indefinite timer fires every Period until someone destroys it. Each timer fires at most once
// per tick: the overshoot of a countdown is dropped.

#include <cstdint>
#include <deque>

#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "math/FP.h"
#include "math/Utilities/Blittable/Bool.h"
#include "platform/ecs/ArchetypeChunk.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Simulation {

class ActionSystem;
class SharedDataSystem;

class TimerSystem final : public Bootstrap::DeterministicJobComponentSystemWithInitializer {
 public:
  using FP = Common::FixedPointMath::FP;

  enum class TimerType : std::int32_t { LifeCount = 0, Indefinite = 1 };
  enum class TimeUpAction : std::int32_t { None = 0, RunTrigger = 1, RunEffect = 2, Destroy = 3 };

  // The remaining count an Indefinite timer reports with each firing.
  static constexpr std::int32_t IndefiniteRemainingCount = 2147483647;

  struct TimerComponent {
    TimerSystem::TimerType TimerType = TimerSystem::TimerType::LifeCount;
    TimeUpAction Action = TimeUpAction::None;
    FP CountdownTime;          // seconds left until the next firing
    std::int32_t LifeCount = 0;  // firings left (LifeCount timers only)
    FP Period;                 // seconds between firings; the countdown restarts from it
    Common::Bool UseRealTime;  // count down in real time (the recorded pace) instead of scaled game time
  };

  // What a RunEffect timer applies.
  struct RunEffectDataComponent {
    std::int32_t EffectId = 0;
    EffectCaster Caster;
    EffectSource Source;
    Simulation::Target Target;
    std::int32_t StepCount = 0;  // the step of an enumerate-unit-list effect
  };

  // One firing.
  struct TimeUpActionCmd {
    Platform::Ecs::Entity Entity;
    TimeUpAction Action = TimeUpAction::None;
    std::int32_t RemainingCount = 0;  // firings left after this one
  };

  // The countdown of every timer; appends the firings to `Queue` in query order.
  struct TimerUpdateJob {
    FP GameDeltaTime;
    FP RealDeltaTime;
    std::deque<TimeUpActionCmd>* Queue = nullptr;
    Platform::Ecs::EntityTypeHandle Entities;
    Platform::Ecs::ComponentTypeHandle<TimerComponent> Timers;

    void Execute(Platform::Ecs::Entity entity, TimerComponent& timer) const;
    void Execute(const Platform::Ecs::ArchetypeChunk& chunk, int chunkIndex, int firstEntityIndex) const;
  };

  // The timer archetype of a world (its two components). The same archetype for every call
  // with the same entity manager.
  static Platform::Ecs::EntityArchetype TimerSystemArchetype(Platform::Ecs::EntityManager& manager);
  // A timer entity with zero components.
  static Platform::Ecs::Entity CreateTimerEntity(Platform::Ecs::EntityManager& manager);
  // A timer with the given countdown record; its effect data stays zero.
  static Platform::Ecs::Entity CreateTimer(Platform::Ecs::EntityManager& manager, const TimerComponent& timerComponent);
  // A RunEffect timer that fires `lifeCount` times, every `period` seconds of game time.
  static Platform::Ecs::Entity CreateTimer(Platform::Ecs::EntityManager& manager, const RunEffectDataComponent& effectData,
                                           FP period, std::int32_t lifeCount);

  // Carries out the queued firings in order; drops those whose timer no longer exists.
  void ProcessTimeUpActionQueue();
  std::size_t QueuedFiringCount() const noexcept { return m_timerUpActionQueue.size(); }

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  Platform::Ecs::JobHandle OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) override;

 private:
  std::deque<TimeUpActionCmd> m_timerUpActionQueue;
  Platform::Ecs::EntityQuery m_timers;
  ActionSystem* m_actionSystem = nullptr;
  SharedDataSystem* m_sharedDataSystem = nullptr;
};

}  // namespace VORN::Engine::Simulation
