/*
 * Carries script calls into the running level, where most of the work ends in the action queue, a
 * catalog entry or a unit's ability buffer. The UnitApi helpers find the level through
 * ScriptSimulation::Current, while ScriptCombat works on the pointers the host set in it and
 * raises through Need when a required one is null. Where an owning weapon, ability or actor system
 * is present it gets the call; otherwise a reduced path keeps the same checks on the input. Script
 * floats become fixed point before they reach the simulation, and names become ids, with 0
 * standing for an unknown name.
 */
#include "Engine/Scripting/Api/ScriptSimulation.h"

#include <algorithm>
#include <stdexcept>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/UnitApiSupport.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Combat/AbilityStageMachine.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Scripting {

namespace Sim = Simulation;

// The pointer is read from the calling runtime's world each time, so nothing is kept here from one
// level to the next. UnitApi::Level and UnitApi::Actions rest on the same lookup.
ScriptSimulation& ScriptSimulation::Current() {
  ScriptSimulation* simulation = ApiOwner().GetWorld().Simulation;
  if (simulation == nullptr) throw std::runtime_error("This level has no running game.");
  return *simulation;
}

// --- ScriptCombat defaults

void ScriptCombat::ApplyPassiveBehaviorCount(std::int32_t behaviorId, Entity, Entity, Entity target, std::int32_t count) {
  // Caster and source are dropped, because the queued action has no place for them. A count of 0
  // or -3 is raised to 1, so a call applies at least one.
  UnitApi::Need(Actions, "action system").EnqueueApplyPassiveBehaviorAction(behaviorId, std::max(count, 1), target);
}

void ScriptCombat::ApplyPassiveBehaviorWithDuration(std::int32_t behaviorId, Entity unit, FP duration, bool extendDuration) {
  // The queued action takes its duration as a float, so the fixed-point value is converted here.
  UnitApi::Need(Actions, "action system")
      .EnqueueApplyPassiveBehaviorWithDurationAction(behaviorId, unit, duration.AsFloat(), extendDuration);
}

void ScriptCombat::RemovePassiveBehavior(std::int32_t behaviorId, Entity unit, std::int32_t count) {
  // Unlike the apply path, the count goes on unchanged, zero and negative values included.
  UnitApi::Need(Actions, "action system").EnqueueRemovePassiveBehaviorAction(behaviorId, count, unit);
}

namespace {
// The unit's first element of the ability, changed by `change`; false without one.
template <class Change>
bool ChangeAbility(Sim::ActionSystem* actions, Entity unit, std::int32_t abilityId, Change change) {
  auto& manager = UnitApi::Need(actions, "action system").EntityManager();
  // A destroyed unit, or one without abilities, gives false rather than an error.
  if (!manager.Exists(unit) || !manager.HasBuffer<Sim::AbilityBufferElement>(unit)) return false;
  auto buffer = manager.GetBuffer<Sim::AbilityBufferElement>(unit);
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    if (buffer[i].Id != abilityId) continue;
    // The change is made on a copy, so it reaches the unit only through the Set below.
    Sim::AbilityBufferElement element = buffer[i];
    change(element);
    buffer.Set(i, element);
    // Stops at the first match; a second element with the same id keeps its old values.
    return true;
  }
  return false;
}
}  // namespace

bool ScriptCombat::SetAbilityCooldown(Entity unit, std::int32_t abilityId, FP seconds) {
  return ChangeAbility(Actions, unit, abilityId, [seconds](Sim::AbilityBufferElement& e) { e.Cooldown = seconds; });
}

bool ScriptCombat::SetAbilityPeriod(Entity unit, std::int32_t abilityId, FP seconds) {
  // Only the base period is written. A cooldown already running keeps its value.
  return ChangeAbility(Actions, unit, abilityId, [seconds](Sim::AbilityBufferElement& e) { e.PeriodBase = seconds; });
}

void ScriptCombat::SetAbilityCurrentCharge(Entity unit, std::int32_t abilityId, std::int32_t count, bool clamp) {
  ChangeAbility(Actions, unit, abilityId, [count, clamp](Sim::AbilityBufferElement& e) {
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. With a
    // MaxCharge of 3 a count of 5 becomes 3; with a MaxCharge of -1 it becomes 0. Without clamp
    // the count is stored as given, even when negative or above the maximum.
    e.CurrentCharge = clamp ? std::clamp(count, 0, std::max(e.MaxCharge, 0)) : count;
  });
}

bool ScriptCombat::AbilityIsReady(Entity unit, std::int32_t abilityId) {
  auto& manager = UnitApi::Need(Actions, "action system").EntityManager();
  if (!manager.Exists(unit) || !manager.HasBuffer<Sim::AbilityBufferElement>(unit)) return false;
  for (const Sim::AbilityBufferElement& element : manager.GetBuffer<Sim::AbilityBufferElement>(unit, true))
    if (element.Id == abilityId) return Sim::AbilityRules::AbilityIsReady(element);
  // Reached only when no element has the id. The first match decides above, even if it is not
  // ready.
  return false;
}

void ScriptCombat::ApplyAbilityEffect(std::int32_t abilityId, Entity caster, Entity target, std::optional<FVector> location) {
  auto& actions = UnitApi::Need(Actions, "action system");
  const Data::CatalogSet catalogs = UnitApi::Need(Level, "level data").Catalogs();
  Data::AbilityInfo* ability = catalogs.Abilities ? catalogs.Abilities->Get(abilityId) : nullptr;
  // An unknown ability and one without an effect are both ignored silently.
  if (ability == nullptr || ability->EffectRef.Id() == 0) return;
  const auto casterRecord = Sim::EffectCaster::AbilityCaster(caster, abilityId, actions.EntityManager());
  // A location takes precedence: when one is given, the target is not used.
  if (location) actions.EnqueueEffect(ability->EffectRef.Id(), casterRecord, caster, *location);
  else actions.EnqueueEffect(ability->EffectRef.Id(), casterRecord, caster, target);
}

void ScriptCombat::ChangeUnitTypeWeapon(std::int32_t unitTypeId, std::int32_t weaponId, bool add, bool queued) {
  const Data::CatalogSet catalogs = UnitApi::Need(Level, "level data").Catalogs();
  Data::UnitInfo* unit = catalogs.Units ? catalogs.Units->Get(unitTypeId) : nullptr;
  Data::WeaponInfo* weapon = catalogs.Weapons ? catalogs.Weapons->Get(weaponId) : nullptr;
  // Both ids must be in the catalogs, even when the weapon system does the work, so an unknown id
  // changes nothing on either path.
  if (unit == nullptr || weapon == nullptr) return;
  if (Weapons != nullptr) {
    if (queued && add) Weapons->EnqueueAddUnitWeapon(unitTypeId, weaponId);
    else if (queued) Weapons->EnqueueRemoveUnitWeapon(unitTypeId, weaponId);
    else if (add) Weapons->AddUnitWeapon(unitTypeId, weaponId);
    else Weapons->RemoveUnitWeapon(unitTypeId, weaponId);
    return;
  }
  // There is no queue on this path, so `queued` has no effect and the entry changes at once.
  // Adding needs the weapon's name as well as its id; removing needs the id alone.
  if (add) unit->AddWeapon(Data::DataReference(weapon->Name, weaponId));
  else unit->RemoveWeapon(weaponId);
}

// Follows the same steps as ChangeUnitTypeWeapon, with the ability catalog and the ability system;
// a change to the order of checks in one belongs in the other too.
void ScriptCombat::ChangeUnitTypeAbility(std::int32_t unitTypeId, std::int32_t abilityId, bool add, bool queued) {
  const Data::CatalogSet catalogs = UnitApi::Need(Level, "level data").Catalogs();
  Data::UnitInfo* unit = catalogs.Units ? catalogs.Units->Get(unitTypeId) : nullptr;
  Data::AbilityInfo* ability = catalogs.Abilities ? catalogs.Abilities->Get(abilityId) : nullptr;
  if (unit == nullptr || ability == nullptr) return;
  if (Abilities != nullptr) {
    if (queued && add) Abilities->EnqueueAddUnitAbility(unitTypeId, abilityId);
    else if (queued) Abilities->EnqueueRemoveUnitAbility(unitTypeId, abilityId);
    else if (add) Abilities->AddUnitAbility(unitTypeId, abilityId);
    else Abilities->RemoveUnitAbility(unitTypeId, abilityId);
    return;
  }
  if (add) unit->AddAbility(Data::DataReference(ability->Name, abilityId));
  else unit->RemoveAbility(abilityId);
}

std::int32_t ScriptCombat::CompileActorAction(const std::string& json) {
  if (Actors != nullptr) return Actors->CompileActorAction(json);
  // The parsed result is discarded; the call is made for the error it raises. It must come before
  // the increment, so that refused text uses up no index: the first accepted action gets 0 and the
  // next 1.
  Simulation::ActorSystem::ParseActorAction(json);
  return m_compiledActorActions++;
}

void ScriptCombat::SendActorAction(Entity unit, std::int32_t actionIndex, const std::string& targetActorName) {
  if (Actors != nullptr) return Actors->EnqueueCompiledActorAction(unit, actionIndex, targetActorName);
  // Nothing is queued from here on. The two checks remain so that a bad name or index raises
  // without an actor system as well.
  Simulation::ActorSystem::CheckTargetActorName(targetActorName);
  CheckActorActionIndex(actionIndex);
}

void ScriptCombat::CheckActorActionIndex(std::int32_t actionIndex) const {
  // The count comes from the same place CompileActorAction took its indices from. After two
  // compiled actions, 0 and 1 are accepted and 2 is refused.
  const std::size_t compiled = Actors != nullptr ? Actors->CompiledActorActions().size() : static_cast<std::size_t>(m_compiledActorActions);
  Simulation::ActorSystem::CheckCompiledActorActionId(actionIndex, compiled);
}

// --- The script's behaviour modifier

BehaviorModifier BehaviorModifier::From(const Data::BehaviorModifier& m) {
  // These values are matched by position, so their order must follow the field declarations. All
  // are floats, and a swapped pair would still compile.
  return {m.Scaled.AsFloat(),
          m.Unscaled.AsFloat(),
          m.AdditiveFactor.AsFloat(),
          m.PositiveUnifiedFactor.AsFloat(),
          m.NegativeUnifiedFactor.AsFloat(),
          m.MultiplierFactor.AsFloat()};
}

// The reverse of From. A modifier that goes to a script and back keeps only the precision a float
// can hold.
Data::BehaviorModifier BehaviorModifier::ToEngineModifier() const {
  Data::BehaviorModifier m;
  m.Scaled = UnitApi::ToFP(scaled);
  m.Unscaled = UnitApi::ToFP(unscaled);
  m.AdditiveFactor = UnitApi::ToFP(additive_factor);
  m.PositiveUnifiedFactor = UnitApi::ToFP(positive_unified_factor);
  m.NegativeUnifiedFactor = UnitApi::ToFP(negative_unified_factor);
  m.MultiplierFactor = UnitApi::ToFP(multiplier_factor);
  return m;
}

// --- Unit conventions

namespace UnitApi {

EntityManager& Entities() {
  // Taken from the world directly rather than from ScriptSimulation, so entity access works even
  // when no running game is bound.
  EntityManager* manager = ApiOwner().GetWorld().EntityManager;
  return Need(manager, "simulation world");
}

const Sim::SharedData& Level() { return Need(Sim().Level, "level data"); }
Sim::ActionSystem& Actions() { return Need(Sim().Actions, "action system"); }

bool Resolve(const Unit& unit, Entity& entity) { return unit.GetEntity(Entities(), entity); }

Entity ResolveStrict(const Unit& unit) {
  // Raises when the handle gives no entity. The second lookup below is there only for its own
  // error, and its result is ignored.
  const Entity entity = unit.GetEntityOrThrow(Entities());
  Entity resolved;
  unit.GetEntity(Entities(), resolved);  // raises for an entity that is no unit
  return entity;
}

void LogError(const std::string& message) {
  // Logs without raising, so the caller carries on; the message is dropped when script output is
  // turned off.
  if (ApiSupport::ShouldOutputLog()) Platform::Log::Error("Script: " + message);
}

// An empty result means the name can be used. Being in the catalog is not enough: the level must
// also list the unit among those it uses. Without a unit catalog every name counts as invalid.
std::string UnitNameError(const std::string& name, const std::string& prefix) {
  const auto& level = Level();
  if (!level.UnitTypeData || !level.UnitTypeData->IsNameValid(name)) return prefix + name + " is not a valid unit name.";
  if (level.UsedUnits().count(name) == 0) return prefix + name + " is not declared in trigger settings.";
  return {};
}

std::string EffectNameError(const std::string& name) {
  // Tested before the level is looked up, so an empty name gets this text even when no level data
  // is bound.
  if (name.empty()) return "Script: CreateEffect called with empty effect name.";
  const auto& level = Level();
  if (!level.EffectData || !level.EffectData->IsNameValid(name)) return "Script: " + name + " is not a valid effect name.";
  if (level.UsedEffects().count(name) == 0) return "Script: " + name + " is not declared in trigger settings.";
  return {};
}

FP ToFP(float value) { return FP::FromFloat(value); }
// Height is always zero: x 3 and z -2 give (3, 0, -2).
FVector Ground(float x, float z) { return FVector(ToFP(x), FP::Zero, ToFP(z)); }
// Takes a direction, not a point. With no vertical part, the unit turns without tilting.
FQuaternion Facing(float dx, float dz) { return FQuaternion::LookRotation(FVector(ToFP(dx), FP::Zero, ToFP(dz))); }

// Gives 0 when the catalog is missing, the name is unknown or the entry is null, so callers need
// to test for 0 before using the id. The four lookups below follow the same rule.
std::int32_t UnitTypeId(const std::string& name) {
  const auto& level = Level();
  Data::UnitInfo* info = nullptr;
  return level.UnitTypeData && level.UnitTypeData->TryGet(name, info) && info ? info->Id : 0;
}
std::int32_t EffectId(const std::string& name) {
  const auto& level = Level();
  Data::EffectBase* info = nullptr;
  return level.EffectData && level.EffectData->TryGet(name, info) && info ? info->EffectId : 0;
}
std::int32_t BehaviorId(const std::string& name) {
  const auto& level = Level();
  Data::BehaviorInfo* info = nullptr;
  return level.BehaviorData && level.BehaviorData->TryGet(name, info) && info ? info->Id : 0;
}
std::int32_t AbilityId(const std::string& name) {
  const Data::CatalogSet catalogs = Level().Catalogs();
  Data::AbilityInfo* info = nullptr;
  return catalogs.Abilities && catalogs.Abilities->TryGet(name, info) && info ? info->Id : 0;
}
std::int32_t WeaponId(const std::string& name) {
  const Data::CatalogSet catalogs = Level().Catalogs();
  Data::WeaponInfo* info = nullptr;
  return catalogs.Weapons && catalogs.Weapons->TryGet(name, info) && info ? info->Id : 0;
}

std::string UnitTypeNameOf(Entity unit) {
  const auto& level = Level();
  if (!level.UnitTypeData) return {};
  // Read without a check, so the caller must pass an existing entity that carries a UnitComponent.
  const auto type = Entities().GetComponentData<Sim::Components::UnitComponent>(unit).Info.TypeId;
  Data::UnitInfo* info = level.UnitTypeData->Get(type);
  return info ? info->Name : std::string();
}

// Keeps the order and any duplicates, and does not check that the entities still exist. An empty
// input gives an empty list.
ApiUnitList ToUnitList(const std::vector<Entity>& entities) {
  std::vector<Unit> units;
  units.reserve(entities.size());
  for (const Entity e : entities) units.emplace_back(e);
  return ApiUnitList{std::move(units)};
}

}  // namespace UnitApi
}  // namespace VORN::Engine::Scripting
