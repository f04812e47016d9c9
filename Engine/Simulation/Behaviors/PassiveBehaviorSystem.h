#pragma once
// PassiveBehaviorSystem: once per admitted tick, advances every passive behaviour of every unit.
//
// For each unit with a behaviour buffer, in query order, and each of its instances in buffer
// order (instances already queued for removal and locked behaviours are skipped): the disable
// validators switch it (as a queued Enable or Disable action), a dead unit drops it, the remove
// validators drop it, its elapsed time and periodic progress grow by the tick, at most one
// period fires, the duration running out queues the expire effect, the expiry and the removal
// (of some stacks, restarting the duration, or of the whole instance; not for an instance a
// remove validator already dropped this tick), and the damage-response
// cooldown runs down. The pass changes only the buffer; its consequences are recorded and then
// queued on the ActionSystem in recording order, so they run in this same tick's drain.
//
// The behaviour catalog comes from the world's level data (SetBehaviorCatalog overrides it), and
// the validators and interval formulas from SetEvaluator; without an evaluator no validator
// passes and the interval formulas add nothing.

#include <cstdint>
#include <vector>

#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Effects/EffectServices.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Simulation {

class InputSystem;

class PassiveBehaviorSystem : public Bootstrap::DeterministicComponentSystemWithInitializer {
 public:
  // A change recorded during the pass.
  struct Action {
    enum class Kind : std::int32_t { Enable = 0, Disable = 1, Remove = 2, Expire = 3 };
    Kind Type = Kind::Enable;
    std::int32_t BehaviorId = 0;
    Platform::Ecs::Entity Entity;
    std::int32_t StacksRemoved = 0;  // Remove: stacks to take away; 0 the whole behaviour
  };
  // An effect recorded during the pass, after `ActionCount` actions.
  struct Effect {
    std::int32_t ActionCount = 0;
    std::int32_t EffectId = 0;
    EffectCaster Caster;
    Platform::Ecs::Entity Target;
  };

  void SetBehaviorCatalog(const Data::BehaviorData* behaviors) noexcept { m_behaviors = behaviors; }
  void SetEvaluator(EffectEvaluator* evaluator) noexcept { m_evaluator = evaluator; }

  // One whole pass over every unit by `dt`, then the play-back (what each admitted tick runs).
  void Tick(FP dt);
  // Advances one unit's behaviours by `dt`, recording into the lists (exposed for tests and the
  // benchmark; the update runs it over every unit).
  void Pass(Platform::Ecs::Entity unit, FP dt, std::vector<Action>& actions, std::vector<Effect>& effects);
  // Queues the recorded actions and effects in recording order.
  void PlayBack(const std::vector<Action>& actions, const std::vector<Effect>& effects);

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnDeterministicUpdate() override;

 private:
  bool AnyPasses(const std::vector<Data::DataReference>& validators, const EffectEvaluationContext& context);

  Platform::Ecs::EntityQuery m_units;
  InputSystem* m_clock = nullptr;
  ActionSystem* m_actions = nullptr;
  const Data::BehaviorData* m_behaviors = nullptr;
  EffectEvaluator* m_evaluator = nullptr;
  std::vector<Action> m_pendingActions;
  std::vector<Effect> m_pendingEffects;
};

}  // namespace VORN::Engine::Simulation
