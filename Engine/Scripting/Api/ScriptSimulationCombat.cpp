/*
 * Puts script combat calls through to the systems of a running world. Each override reads the
 * pointer of the system it needs on every call, then forwards the arguments in that system's own
 * order, which often puts the ability or behaviour id before the unit. With a null pointer, the
 * behaviour, cooldown, charge, effect and readiness calls go to the ScriptCombat base; cancelling,
 * the nearest-point query, props and navmesh cuts end without a base call, doing nothing or
 * returning an empty optional.
 */
#include "Engine/Scripting/Api/ScriptSimulationCombat.h"

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/UnitApiSupport.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviors.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"

namespace VORN::Engine::Scripting {

namespace Sim = Simulation;

namespace {
// The ability system's value type of an absolute cooldown (0 is a share of the period).
constexpr std::int32_t kCooldownValue = 1;
}  // namespace

void WorldScriptCombat::ApplyPassiveBehaviorCount(std::int32_t behaviorId, Entity caster, Entity source, Entity target,
                                                  std::int32_t count) {
  // Returning the base's void call also ends the method, so the null pointer below is not reached.
  if (Behaviors == nullptr) return ScriptCombat::ApplyPassiveBehaviorCount(behaviorId, caster, source, target, count);
  Behaviors->ApplyPassiveBehaviorCount(behaviorId, caster, source, target, count);
}

void WorldScriptCombat::ApplyPassiveBehaviorWithDuration(std::int32_t behaviorId, Entity unit, FP duration, bool extendDuration) {
  if (Behaviors == nullptr) return ScriptCombat::ApplyPassiveBehaviorWithDuration(behaviorId, unit, duration, extendDuration);
  // The one unit fills all three roles that ApplyPassiveBehaviorCount keeps apart as caster,
  // source and target. The duration becomes a float here, whereas the cooldown and period calls
  // pass their FP seconds on unchanged.
  Behaviors->ApplyPassiveBehaviorWithDuration(behaviorId, unit, unit, unit, duration.AsFloat(), extendDuration);
}

void WorldScriptCombat::RemovePassiveBehavior(std::int32_t behaviorId, Entity unit, std::int32_t count) {
  if (Behaviors == nullptr) return ScriptCombat::RemovePassiveBehavior(behaviorId, unit, count);
  Behaviors->RemovePassiveBehavior(behaviorId, unit, count, false);
}

bool WorldScriptCombat::SetAbilityCooldown(Entity unit, std::int32_t abilityId, FP seconds) {
  if (Abilities == nullptr) return ScriptCombat::SetAbilityCooldown(unit, abilityId, seconds);
  // The value type decides how seconds is read: 0.5 with kCooldownValue is half a second, but with
  // type 0 it would be half of the ability's period.
  return Abilities->TryModifyAbilityCooldown(abilityId, unit, kCooldownValue, seconds);
}

bool WorldScriptCombat::SetAbilityPeriod(Entity unit, std::int32_t abilityId, FP seconds) {
  if (Abilities == nullptr) return ScriptCombat::SetAbilityPeriod(unit, abilityId, seconds);
  return Abilities->TryModifyAbilityPeriod(abilityId, unit, seconds);
}

void WorldScriptCombat::SetAbilityCurrentCharge(Entity unit, std::int32_t abilityId, std::int32_t count, bool clamp) {
  if (Abilities == nullptr) return ScriptCombat::SetAbilityCurrentCharge(unit, abilityId, count, clamp);
  Abilities->SetAbilityCurrentCharge(unit, abilityId, count, clamp);
}

void WorldScriptCombat::CancelAbilities(Entity unit) {
  if (Abilities != nullptr) Abilities->CancelAbilities(unit, false);
}

// The critical chance passes through the caster's element of the ability; a hit draws the
// shared generator and runs the critical effect when the ability has one.
void WorldScriptCombat::ApplyAbilityEffect(std::int32_t abilityId, Entity caster, Entity target, std::optional<FVector> location) {
  // Only Behaviors selects the fallback. Level, and Actions once the ability is found, are asked
  // for through UnitApi::Need, so whoever sets Behaviors has to set those two as well.
  if (Behaviors == nullptr) return ScriptCombat::ApplyAbilityEffect(abilityId, caster, target, location);
  const Data::CatalogSet catalogs = UnitApi::Need(Level, "level data").Catalogs();
  const Data::AbilityInfo* ability = catalogs.Abilities ? catalogs.Abilities->Get(abilityId) : nullptr;
  // An unknown id or an absent ability catalog ends the call quietly, with no effect and no error
  // for the script.
  if (ability == nullptr) return;
  auto casterRecord = Sim::EffectCaster::AbilityCaster(caster, abilityId, UnitApi::Need(Actions, "action system").EntityManager());
  // A given location wins and the target entity is then ignored; the test is for presence, so the
  // point (0, 0, 0) still counts as a location.
  Behaviors->ApplyAbilityEffect(*ability, casterRecord, caster, location ? Sim::Target::FromLocation(*location) : Sim::Target::FromEntity(target));
}

bool WorldScriptCombat::AbilityIsReady(Entity unit, std::int32_t abilityId) {
  if (Abilities == nullptr) return ScriptCombat::AbilityIsReady(unit, abilityId);
  return Abilities->AbilityIsReady(abilityId, unit);
}

std::int32_t WorldScriptCombat::CheckAbilityCost(Entity unit, std::int32_t abilityId) {
  if (Abilities == nullptr) return ScriptCombat::CheckAbilityCost(unit, abilityId);
  // The result reaches scripts as its bare number, so renumbering the ability system's results
  // would change what scripts see.
  return static_cast<std::int32_t>(Abilities->CheckAbilityCost(abilityId, unit));
}

std::optional<FVector> WorldScriptCombat::NearestNavigablePoint(FVector point) {
  if (Pathfinding == nullptr) return std::nullopt;
  FVector nearest;
  // An empty result stands for both a missing path-finding system and a failed query, and nearest
  // is read only after the query succeeds.
  if (!Pathfinding->PointQuery(point, nearest)) return std::nullopt;
  return nearest;
}

void WorldScriptCombat::AddNavmeshCut(const std::string& propTag) {
  if (Pathfinding != nullptr) Pathfinding->CreateNavmeshCutByPropTag(propTag);
}

void WorldScriptCombat::EnableNavmeshCut(const std::string& propTag, bool enable) {
  if (Pathfinding != nullptr) Pathfinding->EnableNavmeshCut(propTag, enable);
}

// The terrain's static shadow would be rebuilt here once the level has a terrain to draw.
void WorldScriptCombat::SetPropVisibility(const std::string& propTag, bool visible) {
  if (Pathfinding != nullptr) Pathfinding->SetPropVisibility(propTag, visible);
}

}  // namespace VORN::Engine::Scripting
