#pragma once
// ScriptCombat over the systems of a running world: passive behaviours applied and removed at
// once through the behaviour operations (their start effects and triggers run before the call
// returns), the ability effect with its critical roll on the shared generator, the ability
// system's cooldown, charge and cancel operations, and the path-finding wrapper's nearest-point
// query, props and navmesh cuts. A part left null falls back to ScriptCombat's default.

#include "Engine/Scripting/Api/ScriptSimulation.h"

namespace VORN::Engine::Simulation {
class PassiveBehaviors;
class AbilitySystem;
class PathfindingSystem;
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Scripting {

class WorldScriptCombat final : public ScriptCombat {
 public:
  void ApplyPassiveBehaviorCount(std::int32_t behaviorId, Entity caster, Entity source, Entity target, std::int32_t count) override;
  void ApplyPassiveBehaviorWithDuration(std::int32_t behaviorId, Entity unit, FP duration, bool extendDuration) override;
  void RemovePassiveBehavior(std::int32_t behaviorId, Entity unit, std::int32_t count) override;

  bool SetAbilityCooldown(Entity unit, std::int32_t abilityId, FP seconds) override;
  bool SetAbilityPeriod(Entity unit, std::int32_t abilityId, FP seconds) override;
  void SetAbilityCurrentCharge(Entity unit, std::int32_t abilityId, std::int32_t count, bool clamp) override;
  void CancelAbilities(Entity unit) override;
  void ApplyAbilityEffect(std::int32_t abilityId, Entity caster, Entity target, std::optional<FVector> location) override;

  bool AbilityIsReady(Entity unit, std::int32_t abilityId) override;
  std::int32_t CheckAbilityCost(Entity unit, std::int32_t abilityId) override;

  std::optional<FVector> NearestNavigablePoint(FVector point) override;
  void AddNavmeshCut(const std::string& propTag) override;
  void EnableNavmeshCut(const std::string& propTag, bool enable) override;
  void SetPropVisibility(const std::string& propTag, bool visible) override;

  Simulation::PassiveBehaviors* Behaviors = nullptr;
  Simulation::AbilitySystem* Abilities = nullptr;
  Simulation::PathfindingSystem* Pathfinding = nullptr;
};

}  // namespace VORN::Engine::Scripting
