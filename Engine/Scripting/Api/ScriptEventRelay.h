#pragma once
// ScriptEventRelay: hands the simulation's script events to the level's scripting runtime: the
// passive-behaviour events (added, removed, expired, enabled or disabled), heals, and the
// ability and wave relays of the direct state actions (cast started, cast paid, ability
// activated or deactivated, wave called early). Positions become the runtime's float triples.
//
// The presentation's share of the same interfaces (behaviour on/off, floating gold text) has no
// receiver yet and does nothing. The ability changes that heal-and-modify effects hand to
// combat go on to `nextResourceEvents` when one is given.
//
// Everything runs on the main thread inside the action drain.

#include <cstdint>
#include <string>

#include "Engine/Scripting/Runtime/ScriptingSystem.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviors.h"
#include "Engine/Simulation/Effects/ResourceEffects.h"
#include "Engine/Simulation/Units/DirectStateActions.h"

namespace VORN::Engine::Simulation {
class EffectWorldServices;
}

namespace VORN::Engine::Scripting {

class ScriptEventRelay final : public Simulation::PassiveBehaviorEvents,
                               public Simulation::ResourceEffectEvents,
                               public Simulation::DirectStateScriptEvents {
 public:
  using FVector = Common::FixedPointMath::FVector;
  using ModifyType = ::vorn::engine::proto::EffectModifyUnit::ModifyType;

  explicit ScriptEventRelay(ScriptingSystem& runtime, Simulation::ResourceEffectEvents* nextResourceEvents = nullptr)
      : m_runtime(runtime), m_next(nextResourceEvents) {}

  // Installs the relay on the world's services (behaviours, resource effects, direct state
  // actions, and through them the ability casts); Uninstall restores their defaults.
  void Install(Simulation::EffectWorldServices& services);
  static void Uninstall(Simulation::EffectWorldServices& services);

  // --- Passive behaviours
  void OnUnitBehaviorAdd(Entity caster, Entity source, Entity unit, FVector position, std::int32_t behaviorId,
                         const std::string& name) override;
  void OnUnitBehaviorRemoved(Entity unit, std::int32_t behaviorId, const std::string& name) override;
  void OnUnitBehaviorExpire(Entity unit, std::int32_t behaviorId, const std::string& name) override;
  void OnUnitBehaviorEnabledDisabled(bool enabled, Entity unit, std::int32_t behaviorId, const std::string& name) override;

  // --- Resource effects
  void OnUnitHeal(Entity caster, Entity source, Entity unit, FVector position, float amount) override;
  void AddGoldEffectMessage(Entity unit, const Simulation::Components::PositionComponent& position, FP goldAmount) override;
  void ModifyAbilityCooldownByType(Entity unit, const ::vorn::engine::proto::EffectModifyUnit::ModifyAbilityCooldown& message,
                                   bool applyToAllAbilities, ModifyType type) override;
  void ModifyAbilityChargeCountByType(Entity unit, const ::vorn::engine::proto::EffectModifyUnit::ModifyAbilityChargeCount& message,
                                      bool applyToAllAbilities, ModifyType type) override;

  // --- Ability and wave relays
  void OnUnitCastAbility(Entity unit, std::int32_t abilityId, const std::string& name, Entity target, FVector position) override;
  void OnUnitUseAbility(Entity unit, std::int32_t abilityId, const std::string& name, Entity target, FVector position) override;
  void OnUnitActivateAbility(Entity unit, std::int32_t abilityId, const std::string& name) override;
  void OnUnitDeactivateAbility(Entity unit, std::int32_t abilityId, const std::string& name) override;
  void OnWaveCalled(float remainingSeconds) override;

 private:
  ScriptingSystem& m_runtime;
  Simulation::ResourceEffectEvents* m_next;
};

}  // namespace VORN::Engine::Scripting
