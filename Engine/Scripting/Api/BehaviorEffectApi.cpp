// The behaviour, effect, bounty and actor functions: apply and remove passive behaviours (at
// once through ScriptCombat, or queued), change a behaviour's remaining duration, run effects of
// the effect catalog (always queued), set a unit's bounty, and compile and send actor actions.
// Behaviour and effect names are checked against the catalogs and the level's declared lists
// before any unit is resolved.
#include <string>

#include "Engine/Scripting/Api/UnitApiSupport.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"

namespace VORN::Engine::Scripting {

namespace {
using namespace UnitApi;
namespace C = Simulation::Components;

ScriptCombat& Combat() { return Need(Sim().Combat, "combat systems"); }

// The behaviour's id after the catalog and declared-list checks; the queued forms quote the
// name with double quotation marks, the others with single ones.
std::int32_t CheckedBehavior(const std::string& name, bool queuedForm) {
  const std::string quoted = queuedForm ? "\"" + name + "\"" : "'" + name + "'";
  const std::int32_t id = BehaviorId(name);
  // Id 0 means that the catalog has no such name. This test comes first, so an unknown name is
  // reported as not found rather than as undeclared. Both failures throw whatever
  // ThrowTriggerErrorAsException says, while a missing unit in the immediate behaviour functions
  // goes through ReportError, which raises only with that flag on.
  if (id == 0) throw std::runtime_error("Behavior " + quoted + " cannot be found.");
  if (Level().UsedBehaviors().count(name) == 0)
    throw std::runtime_error("Script: behavior " + quoted + " is not declared in trigger settings.");
  return id;
}

void ApplyBehaviorCount(Unit unit, std::string behaviorName, std::int32_t count) {
  const std::int32_t id = CheckedBehavior(behaviorName, false);
  Entity e;
  if (!Resolve(unit, e)) return ApiSupport::ReportError("ApplyBehaviorCount called on non-existing unit " + unit.ToString());
  // The unit acts as caster, source and target at once. The count is raised to at least 1, so 0 or
  // -3 still applies one stack.
  Combat().ApplyPassiveBehaviorCount(id, e, e, e, std::max(count, 1));
}

// Units are resolved in the order caster, source, target. The first one missing ends the call with
// its own report, so nothing is applied and later missing units are not mentioned.
void ApplyBehaviorCountFrom(Unit caster, Unit source, Unit target, std::string behaviorName, std::int32_t count) {
  const std::int32_t id = CheckedBehavior(behaviorName, false);
  Entity c, s, t;
  if (!Resolve(caster, c))
    return ApiSupport::ReportError("ApplyBehaviorCount called on non-existing unit caster " + caster.ToString());
  if (!Resolve(source, s))
    return ApiSupport::ReportError("ApplyBehaviorCount called on non-existing unit source " + source.ToString());
  if (!Resolve(target, t))
    return ApiSupport::ReportError("ApplyBehaviorCount called on non-existing unit target " + target.ToString());
  Combat().ApplyPassiveBehaviorCount(id, c, s, t, std::max(count, 1));
}

void ApplyBehaviorWithDuration(Unit unit, std::string behaviorName, float duration, bool extendDuration) {
  const std::int32_t id = CheckedBehavior(behaviorName, false);
  Entity e;
  if (!Resolve(unit, e)) return ApiSupport::ReportError("ApplyBehaviorWithDuration called on non-existing unit " + unit.ToString());
  // No caster or source is passed in this form. The script's float becomes the simulation's
  // fixed-point type here, before it reaches the combat system.
  Combat().ApplyPassiveBehaviorWithDuration(id, e, ToFP(duration), extendDuration);
}

// Only the catalog is checked: a behaviour the level did not declare can still be removed.
void RemoveBehaviorCount(Unit unit, std::string behaviorName, std::int32_t count) {
  const std::int32_t id = BehaviorId(behaviorName);
  if (id == 0) throw std::runtime_error("RemoveBehaviorCount called on non-existing Behavior '" + behaviorName + "'.");
  Entity e;
  if (!Resolve(unit, e)) return ApiSupport::ReportError("RemoveBehaviorCount called on non-existing unit '" + unit.ToString() + "'.");
  // Unlike the apply forms, the count is passed on unchanged, so zero and negative values reach
  // the combat system as given.
  Combat().RemovePassiveBehavior(id, e, count);
}

// The first element of the behaviour not already marked for removal.
void SetBehaviorDuration(Unit unit, std::string behaviorName, float duration, bool extendDuration) {
  const std::int32_t id = CheckedBehavior(behaviorName, false);
  Entity e;
  if (!Resolve(unit, e)) return ApiSupport::ReportError("SetBehaviorDuration called on non-existing unit " + unit.ToString());
  auto& manager = Entities();
  // The buffer's presence is tested before it is fetched; a unit without one falls through to the
  // same report as a unit that lacks the behaviour.
  if (manager.HasBuffer<Simulation::PassiveBehaviorBufferElement>(e)) {
    auto buffer = manager.GetBuffer<Simulation::PassiveBehaviorBufferElement>(e);
    for (std::int32_t i = 0; i < buffer.Length(); ++i) {
      // This is a copy, so the new duration takes effect only through buffer.Set below.
      Simulation::PassiveBehaviorBufferElement element = buffer[i];
      // An element marked for removal is passed over, so that a live one of the same behaviour
      // further on gets the change instead.
      if (element.BehaviorId != id || element.RemoveState == Simulation::PassiveBehaviorRemoveState::Remove) continue;
      // With 3 left and a duration of 2, extending gives 5 and replacing gives 2. A negative
      // duration with `extendDuration` shortens what is left.
      element.Duration = extendDuration ? element.Duration + ToFP(duration) : ToFP(duration);
      buffer.Set(i, element);
      // Stops at the first match, so further elements of the same behaviour keep their durations,
      // and the report below is skipped.
      return;
    }
  }
  ApiSupport::ReportError("Unit " + unit.ToString() + " doesn't have bahavior '" + behaviorName + "'.");
}

// The name is checked at the call, so a bad one raises in the calling script and not when the
// queue is worked off. A unit that cannot be resolved is ignored without a report, unlike in
// ApplyBehaviorCount.
void ApplyBehaviorCountAsync(Unit unit, std::string behaviorName, std::int32_t count) {
  const std::int32_t id = CheckedBehavior(behaviorName, true);
  Entity e;
  if (Resolve(unit, e)) Actions().EnqueueApplyPassiveBehaviorAction(id, std::max(count, 1), e);
}
void ApplyBehaviorAsync(Unit unit, std::string behaviorName) { ApplyBehaviorCountAsync(unit, std::move(behaviorName), 1); }
void ApplyBehaviorWithDurationAsync(Unit unit, std::string behaviorName, float duration, bool extendDuration) {
  const std::int32_t id = CheckedBehavior(behaviorName, true);
  Entity e;
  // The duration is queued as the script's float; the immediate form converts it before its call.
  if (Resolve(unit, e)) Actions().EnqueueApplyPassiveBehaviorWithDurationAction(id, e, duration, extendDuration);
}
// As in the immediate form, only the catalog is consulted, so undeclared behaviours are accepted.
// The count is queued as given, without the minimum of 1 that applying uses.
void RemoveBehaviorCountAsync(Unit unit, std::string behaviorName, std::int32_t count) {
  const std::int32_t id = BehaviorId(behaviorName);
  if (id == 0) throw std::runtime_error("Behavior \"" + behaviorName + "\" cannot be found.");
  Entity e;
  if (Resolve(unit, e)) Actions().EnqueueRemovePassiveBehaviorAction(id, count, e);
}
// Passes a count of 0, so a minimum of 1 added to RemoveBehaviorCountAsync would change what this
// function requests.
void RemoveBehaviorAsync(Unit unit, std::string behaviorName) { RemoveBehaviorCountAsync(unit, std::move(behaviorName), 0); }

// --- Effects
std::int32_t CheckedEffect(const std::string& name) {
  // An empty string from EffectNameError means that the name passed; otherwise its text becomes
  // the raised message. The id is looked up only after that.
  if (std::string error = EffectNameError(name); !error.empty()) throw std::runtime_error(error);
  return EffectId(name);
}

void CreateEffectOn(std::string effectName, Unit target) {
  const std::int32_t id = CheckedEffect(effectName);
  Entity t;
  // A missing target drops the effect silently, but a bad effect name has already raised by then.
  if (!Resolve(target, t)) return;
  Actions().EnqueueEffect(id, Simulation::EffectCaster::OtherCaster(t, Entities()), t, t);
}

// Stricter than the other two forms: a caster, source or target that cannot be resolved raises an
// error instead of dropping the effect.
void CreateEffectFrom(std::string effectName, Unit caster, Unit source, Unit target) {
  const std::int32_t id = CheckedEffect(effectName);
  Entity c, s, t;
  // The messages quote the null entity, not the handle that the script passed, so they tell which
  // role failed but not which unit.
  const std::string null = Entity::Null().ToString();
  if (!Resolve(caster, c)) throw std::runtime_error("Script: CreateEffect error, invalid caster " + null + ".");
  if (!Resolve(source, s)) throw std::runtime_error("Script: CreateEffect error, invalid source " + null + ".");
  if (!Resolve(target, t)) throw std::runtime_error("Script: CreateEffect error, invalid target " + null + ".");
  Actions().EnqueueEffect(id, Simulation::EffectCaster::OtherCaster(c, Entities()), s, t);
}

void CreateEffectAt(std::string effectName, Unit caster, float x, float z) {
  const std::int32_t id = CheckedEffect(effectName);
  Entity c;
  if (!Resolve(caster, c)) return;
  // The caster doubles as the source, and the target is the ground point made from `x` and `z`
  // instead of a unit.
  Actions().EnqueueEffect(id, Simulation::EffectCaster::OtherCaster(c, Entities()), c, Ground(x, z));
}

// --- Bounty
void SetGoldBounty(Unit unit, float amount) {
  Entity e;
  // A missing unit always raises here, while SetGoldBountyAsync goes through ReportError and so
  // may only log.
  if (!Resolve(unit, e)) throw std::runtime_error("SetGoldBounty called on non-exist unit " + unit.ToString() + ".");
  auto& manager = Entities();
  // The component is read, changed and written back whole, so its other fields keep their values.
  auto value = manager.GetComponentData<C::UnitValueComponent>(e);
  value.Bounty = ToFP(amount);
  manager.SetComponentData(e, value);
}
void SetGoldBountyAsync(Unit unit, float amount) {
  Entity e;
  if (!Resolve(unit, e)) return ApiSupport::ReportError("SetGoldBounty error: setting bounty of non-existing unit " + unit.ToString());
  // The amount is converted at the call, so the queue holds the final fixed-point value.
  Actions().EnqueueSetUnitBounty(e, ToFP(amount));
}

// --- Actor actions
std::int32_t CompileActorAction(std::string action) { return Combat().CompileActorAction(action); }

// The name and the index are checked before the unit: a name too long or an index never
// compiled raises even for a unit that is gone.
void SendActorAction(Unit unit, std::int32_t compiledActorActionId, std::string targetActorName) {
  Simulation::ActorSystem::CheckTargetActorName(targetActorName);
  Combat().CheckActorActionIndex(compiledActorActionId);
  Entity e;
  // Sent at once and not queued. A unit that cannot be resolved is ignored without a report.
  if (Resolve(unit, e)) Combat().SendActorAction(e, compiledActorActionId, targetActorName);
}

}  // namespace

// Makes the functions above callable from scripts. Parameter names are listed in the order of the
// C++ parameters, so a change to a signature must be made here too. Several names are registered
// more than once with different parameter lists.
void RegisterBehaviorEffectFunctions(ScriptingApiRegistry& r) {
  // These two specs tie a data type to the name parameter, marking it as a behaviour or an effect
  // and not just any text; the other parameters are given by name alone.
  const ApiParameterSpec behavior{"behaviorName", TriggerDataType::BEHAVIOR};
  const ApiParameterSpec effect{"effectName", TriggerDataType::EFFECT};
  r.Add("ApplyBehaviorCount", {"unit", behavior, "count"}, &ApplyBehaviorCount, "Applies the behaviour at once, at least one stack.");
  r.Add("ApplyBehaviorCount", {"caster", "source", "target", behavior, "count"}, &ApplyBehaviorCountFrom);
  // ApplyBehavior is a second name for the same two functions as ApplyBehaviorCount, so a change
  // to either function affects both names.
  r.Add("ApplyBehavior", {"unit", behavior, "count"}, &ApplyBehaviorCount);
  r.Add("ApplyBehavior", {"caster", "source", "target", behavior, "count"}, &ApplyBehaviorCountFrom);
  r.Add("ApplyBehaviorWithDuration", {"unit", behavior, "duration", "extendDuration"}, &ApplyBehaviorWithDuration);
  r.Add("RemoveBehaviorCount", {"unit", behavior, "count"}, &RemoveBehaviorCount);
  // Shares its function with RemoveBehaviorCount and therefore needs a count, while
  // RemoveBehaviorAsync takes none.
  r.Add("RemoveBehavior", {"unit", behavior, "count"}, &RemoveBehaviorCount);
  r.Add("SetBehaviorDuration", {"unit", behavior, "duration", "extendDuration"}, &SetBehaviorDuration);
  r.Add("ApplyBehaviorCountAsync", {"unit", behavior, "count"}, &ApplyBehaviorCountAsync);
  r.Add("ApplyBehaviorAsync", {"unit", behavior}, &ApplyBehaviorAsync);
  r.Add("ApplyBehaviorWithDurationAsync", {"unit", behavior, "duration", "extendDuration"}, &ApplyBehaviorWithDurationAsync);
  r.Add("RemoveBehaviorCountAsync", {"unit", behavior, "count"}, &RemoveBehaviorCountAsync);
  r.Add("RemoveBehaviorAsync", {"unit", behavior}, &RemoveBehaviorAsync);
  r.Add("CreateEffect", {effect, "target"}, &CreateEffectOn, "Queues the effect with the target as caster, source and target.");
  r.Add("CreateEffect", {effect, "caster", "source", "target"}, &CreateEffectFrom);
  // Has as many parameters as the form above; the two differ in type, with two numbers here in
  // place of two units.
  r.Add("CreateEffect", {effect, "caster", "x", "z"}, &CreateEffectAt);
  r.Add("SetGoldBounty", {"unit", "amount"}, &SetGoldBounty);
  r.Add("SetGoldBountyAsync", {"unit", "amount"}, &SetGoldBountyAsync);
  r.Add("CompileActorAction", {"action"}, &CompileActorAction);
  r.Add("SendActorAction", {"unit", "compiledActorActionId", "targetActorName"}, &SendActorAction);
}

}  // namespace VORN::Engine::Scripting
