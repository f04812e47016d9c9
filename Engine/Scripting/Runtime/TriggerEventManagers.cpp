/*
 * Keeps script callbacks registered against entities, region and unit pairs, integer ids or
 * one-off instance ids, and runs them when a matching event arrives. Registration validates a raw
 * script object where needed, retains the callback through the owning system and stores it. An
 * OnEvent method first checks that something is registered, writes the event details into static
 * fields of the scripting API, then runs the stored callbacks, which can read those fields.
 * Callbacks may register or remove triggers while they run, so the loops work on copies or by
 * index.
 */
#include "Engine/Scripting/Runtime/TriggerEventManagers.h"

#include <stdexcept>

#include "platform/log/Log.h"

namespace VORN::Engine::Scripting {

using Api = ScriptingSystem::ScriptingApi;

// Index 0 is the callback stored inline, and higher indices are shifted down by one into the
// optional overflow vector. With two entries in m_list, indices 0 to 2 are valid and index 2 reads
// m_list[1]. Negative indices, and positive ones when there is no vector, throw.
const ValidatedCallback& ScriptingSystem::CallbackList::operator[](std::int32_t index) const {
  if (index == 0) return m_callback;
  if (index < 0 || !m_list || index - 1 >= static_cast<std::int32_t>(m_list->size()))
    throw std::out_of_range("CallbackList index " + std::to_string(index) + " out of range");
  return (*m_list)[static_cast<std::size_t>(index - 1)];
}

ScriptingSystem::CallbackList& ScriptingSystem::CallbackList::Add(ValidatedCallback callback) {
  // The vector is allocated only when a second callback arrives, so a key with a single trigger
  // needs no heap list. It is held by shared pointer.
  if (!m_list) m_list = std::make_shared<std::vector<ValidatedCallback>>();
  m_list->push_back(std::move(callback));
  return *this;
}

// --- Entity-keyed managers

ScriptingSystem::EntityEventManagerBase::EntityEventManagerBase(ScriptingSystem& owner) : Owner(owner) {
  // The owner keeps a raw pointer to this manager, so the object must stay at the same address for
  // as long as the owner uses that list.
  owner.m_triggerEventManagers.push_back(this);
}

void ScriptingSystem::EntityEventManagerBase::RegisterTrigger(Entity entity, const ScriptObject& trigger,
                                                             const UnitFilter& filter) {
  RegisterTriggerInternal(entity, Owner.ValidateCallback(trigger), filter);
}

void ScriptingSystem::EntityEventManagerBase::RegisterTrigger(Entity entity, const ValidatedCallback& trigger,
                                                             const UnitFilter& filter) {
  RegisterTriggerInternal(entity, trigger, filter);
}

// Registers with an empty filter, so a null entity here means the callback runs for every entity
// that raises the event.
void ScriptingSystem::EntityEventManagerBase::RegisterContinueTrigger(Entity entity, const ValidatedCallback& trigger) {
  RegisterTriggerInternal(entity, trigger, UnitFilter{});
}

void ScriptingSystem::EntityEventManagerBase::RegisterTriggerInternal(Entity entity, const ValidatedCallback& trigger,
                                                                     const UnitFilter& filter) {
  // One retain is taken per registration, even for a callback already in the list. RemoveTrigger
  // gives back one per stored entry, so the two must stay in step.
  Owner.Retain(trigger);
  // A null entity means no particular one: the callback goes to the any-unit list together with
  // its filter. On the per-entity path below the filter is not stored, since the key already
  // selects the entity.
  if (entity.IsNull()) {
    m_anyUnitTriggers.emplace_back(filter, trigger);
    return;
  }
  if (const auto found = m_triggers.find(entity); found != m_triggers.end()) {
    found->second.Add(trigger);
    return;
  }
  m_triggers.emplace(entity, CallbackList(trigger));
  // Reached only when the entity has no entry in this manager yet. Three triggers registered in a
  // row on one entity lead to a single call.
  Owner.AddRegisteredEntity(entity);
}

void ScriptingSystem::EntityEventManagerBase::RemoveTrigger(Entity entity) {
  const auto found = m_triggers.find(entity);
  if (found == m_triggers.end()) return;
  // The copy keeps the callbacks reachable after the erase, which destroys the map entry. Any-unit
  // registrations are not touched here.
  const CallbackList list = found->second;
  m_triggers.erase(found);
  for (std::int32_t i = 0; i < list.Count(); ++i) Owner.Release(list[i]);
}

// An empty name or an unset team places no restriction, and both conditions must hold when both
// are set. An entity whose name or team cannot be found fails the matching condition: with team 2
// requested, an entity without a team is rejected.
bool ScriptingSystem::EntityEventManagerBase::PassFilter(Entity entity, const UnitFilter& filter) const {
  if (!filter.name.empty()) {
    const std::optional<std::string> name = Owner.UnitTypeNameOf(entity);
    if (!name || *name != filter.name) return false;
  }
  if (filter.team.has_value()) {
    const std::optional<std::int32_t> team = Owner.UnitTeamOf(entity);
    if (!team || *team != *filter.team) return false;
  }
  return true;
}

std::int32_t ScriptingSystem::EntityEventManagerBase::PerEntityCount(Entity entity) const {
  const auto found = m_triggers.find(entity);
  return found == m_triggers.end() ? 0 : found->second.Count();
}

void ScriptingSystem::EntityEventManagerBase::RunPass(Entity e, std::span<const ScriptArgument> arguments) {
  if (const auto found = m_triggers.find(e); found != m_triggers.end()) {
    // A callback may remove this entity's triggers and so destroy the map entry, which is why the
    // loop walks a copy of the list.
    const CallbackList list = found->second;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
      // Copied by value because the overflow vector may reallocate if a callback adds another
      // trigger.
      const ValidatedCallback callback = list[i];
      // An earlier callback of this pass may have dropped the entity's registrations.
      if (Owner.RetainCount(callback) > 0) Owner.RunTrigger(callback, arguments);
    }
  }
  // By index: callbacks may append to the list while it is walked.
  for (std::size_t i = 0; i < m_anyUnitTriggers.size(); ++i) {
    // Filter and callback are copied, as an append during the call may reallocate the vector. The
    // size is read again on each step, so entries appended during the pass are visited in the same
    // pass.
    const auto [filter, callback] = m_anyUnitTriggers[i];
    if (PassFilter(e, filter)) Owner.RunTrigger(callback, arguments);
  }
}

void ScriptingSystem::EntityEventManagerBase::RunTriggers(Entity e, std::span<const ScriptArgument> arguments) {
  RunPass(e, arguments);
}

void ScriptingSystem::UnitEventManagerBase::RunTriggers(Entity e, std::span<const ScriptArgument> arguments) {
  // Must be set before the pass, because callbacks take no unit parameter from here and read it
  // from the API instead.
  Api::TriggeringUnit = Unit(e);
  RunPass(e, arguments);
}

void ScriptingSystem::UnitEventManagerBase::RegisterTrigger(const Unit& unit, const ScriptObject& trigger) {
  // The filter carried by the unit takes effect only when its entity is null.
  RegisterTriggerInternal(unit.UnsafeEntity, Owner.ValidateCallback(trigger), unit.filter);
}

void ScriptingSystem::UnitEventManagerBase::RegisterTrigger(const Unit& unit, const ValidatedCallback& trigger) {
  RegisterTriggerInternal(unit.UnsafeEntity, trigger, unit.filter);
}

void ScriptingSystem::UnitEventManager::OnEvent(Entity e, std::span<const ScriptArgument> arguments) {
  if (HasTriggers(e)) RunTriggers(e, arguments);
}

void ScriptingSystem::UnitEventManager::OnEvent(Entity e, std::span<const ScriptArgument> arguments,
                                                const EffectContext& effectContext) {
  // Stored before the plain overload is called, so that the context is in place when the callbacks
  // run.
  Api::TriggeringEffectContext = effectContext;
  OnEvent(e, arguments);
}

void ScriptingSystem::UnitEventManagerWithData::OnEvent(Entity e, const std::pair<std::int32_t, std::string>& data,
                                                        std::span<const ScriptArgument> arguments) {
  if (!HasTriggers(e)) return;
  // The optional action runs only when triggers exist, and before them, so whatever it prepares
  // from the data is ready for the callbacks.
  if (m_prepareDataAction) m_prepareDataAction(data);
  RunTriggers(e, arguments);
}

// --- Regions

void ScriptingSystem::UnitRegionEventManager::RegisterTrigger(const Region& region, const Unit& unit,
                                                             const ScriptObject& trigger) {
  RegisterTriggerInternal(region.UnsafeEntity, unit.UnsafeEntity, Owner.ValidateCallback(trigger));
}

void ScriptingSystem::UnitRegionEventManager::RegisterTrigger(const Region& region, const Unit& unit,
                                                             const ValidatedCallback& trigger) {
  RegisterTriggerInternal(region.UnsafeEntity, unit.UnsafeEntity, trigger);
}

void ScriptingSystem::UnitRegionEventManager::RegisterTriggerInternal(Entity entity1, Entity entity2,
                                                                     const ValidatedCallback& trigger) {
  // Without a specific unit the trigger is keyed by region alone and follows the ordinary entity
  // path, which also does the retain. Retaining before this test would count it twice.
  if (entity2.IsNull()) {
    EntityEventManagerBase::RegisterTriggerInternal(entity1, trigger, UnitFilter{});
    return;
  }
  Owner.Retain(trigger);
  m_regionUnitTriggers[{entity1, entity2}].push_back(trigger);
}

void ScriptingSystem::UnitRegionEventManager::RunTriggers(Entity e1, Entity e2) {
  if (const auto found = m_regionUnitTriggers.find({e1, e2}); found != m_regionUnitTriggers.end()) {
    // By index over the live list: pair lists are never removed, only appended to.
    for (std::size_t i = 0; i < m_regionUnitTriggers[{e1, e2}].size(); ++i) {
      // Copied out because the callback may append to this same list and move its elements.
      const ValidatedCallback callback = m_regionUnitTriggers[{e1, e2}][i];
      Owner.RunTrigger(callback);
    }
  }
  // After the pair callbacks come those registered for the first entity alone, then the any-unit
  // ones.
  RunTriggers(e1);
}

void ScriptingSystem::UnitRegionEventManager::SetStatics(Entity regionEntity, Entity unitEntity) {
  Api::TriggeringRegion = Region(regionEntity);
  Api::TriggeringUnit = Unit(unitEntity);
}

// At most one branch runs, tried in the order pair, unit, region. The unit branch passes a null
// region to look up pairs registered without one, while SetStatics still receives the real region,
// so callbacks see where the event happened.
void ScriptingSystem::UnitRegionEventManager::OnEvent(Entity regionEntity, Entity unitEntity) {
  if (HasTriggers(regionEntity, unitEntity)) {
    SetStatics(regionEntity, unitEntity);
    RunTriggers(regionEntity, unitEntity);
  } else if (HasUnitTriggers(unitEntity)) {
    SetStatics(regionEntity, unitEntity);
    RunTriggers(Entity::Null(), unitEntity);
  } else if (HasTriggers(regionEntity)) {
    SetStatics(regionEntity, unitEntity);
    RunTriggers(regionEntity);
  }
}

// --- Integer-keyed managers

void ScriptingSystem::EventManagerBase::RegisterTrigger(std::int32_t id, const ScriptObject& callback) {
  RegisterTrigger(id, m_owner.ValidateCallback(callback));
}

void ScriptingSystem::EventManagerBase::RegisterTrigger(std::int32_t id, const ValidatedCallback& trigger) {
  m_owner.Retain(trigger);
  if (const auto found = m_triggers.find(id); found != m_triggers.end()) {
    found->second.Add(trigger);
    return;
  }
  m_triggers.emplace(id, CallbackList(trigger));
}

void ScriptingSystem::EventManagerBase::RunTriggers(std::int32_t id, std::span<const ScriptArgument> arguments) {
  const auto found = m_triggers.find(id);
  if (found == m_triggers.end()) return;
  // Iterating over a copy keeps the loop independent of the map entry while callbacks run.
  const CallbackList list = found->second;
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    const ValidatedCallback callback = list[i];
    m_owner.RunTrigger(callback, arguments);
  }
}

void ScriptingSystem::EffectEventManager::OnEvent(std::int32_t effectId, const std::string& effectName,
                                                  std::span<const ScriptArgument> arguments) {
  // The static fields are left unchanged when no trigger is registered for this effect.
  if (!HasTriggers(effectId)) return;
  Api::TriggeringEffectId = effectId;
  Api::TriggeringEffectName = effectName;
  RunTriggers(effectId, arguments);
}

void ScriptingSystem::JoystickButtonEventManager::OnEvent(std::int32_t buttonId, std::int32_t joystickButtonEventType,
                                                          std::int32_t player) {
  if (!HasTriggers(buttonId)) return;
  Api::TriggeringPlayerId = player;
  Api::TriggeringJoystickButtonId = buttonId;
  Api::TriggeringJoystickButtonEventType = joystickButtonEventType;
  RunTriggers(buttonId);
}

// --- Asynchronous results

std::int32_t ScriptingSystem::TriggerCallbackManager::Register(const ValidatedCallback& callback, bool persistent) {
  // The retain is balanced in RunTrigger after a once item has run. A persistent item keeps both
  // its entry and its retain there, and can fire repeatedly under the same id.
  m_owner.Retain(callback);
  const std::int32_t id = m_nextInstanceId++;
  m_callbacks[id] = Item{persistent, callback};
  return id;
}

void ScriptingSystem::TriggerCallbackManager::RunTrigger(std::int32_t instanceId,
                                                         const Simulation::TriggerCallbackData* callbackData) {
  const auto found = m_callbacks.find(instanceId);
  if (found == m_callbacks.end()) {
    Platform::Log::Error("Trigger called with id " + std::to_string(instanceId) + " cannot be found.");
    return;
  }
  // A copy is needed because the entry may be erased before the callback is used.
  const Item item = found->second;
  // A once item is gone before its callback runs, so a callback that raises the same result
  // again cannot run twice.
  if (!item.Persistent) m_callbacks.erase(found);
  using Data = Simulation::TriggerCallbackData;
  // Null data is treated like data with no value set: the callback still runs, without arguments.
  const Data::DataTypeCase kind = callbackData != nullptr ? callbackData->data_type_case() : Data::DATA_TYPE_NOT_SET;
  switch (kind) {
    case Data::kBoolValue:
      m_owner.RunTrigger(item.Callback, ScriptArgument(callbackData->bool_value()));
      break;
    case Data::kIntValue:
      // The braces make a narrowing conversion a compile error and fix the argument type to 32
      // bits.
      m_owner.RunTrigger(item.Callback, ScriptArgument(std::int32_t{callbackData->int_value()}));
      break;
    case Data::kTableValue: {
      ScriptingEngine* engine = m_owner.GetScriptingEngine();
      ScriptObject table;
      try {
        table = engine->JsonToLuaTable(callbackData->table_value());
      } catch (const std::exception& e) {
        Platform::Log::Exception(e);
      }
      // If the conversion threw, table still has its default value. Whenever it holds no handle,
      // the callback runs without arguments, so the script is still told that the result arrived.
      const auto* handle = std::get_if<ScriptHandle>(&table);
      if (handle != nullptr) {
        m_owner.RunTrigger(item.Callback, ScriptArgument(*handle));
        // Disposed only after the callback returns, since the callback receives this handle as its
        // argument.
        engine->Dispose(table);
      } else {
        m_owner.RunTrigger(item.Callback);
      }
      break;
    }
    default:
      m_owner.RunTrigger(item.Callback);
      break;
  }
  // Released last, so the callback stays retained while it runs even though its entry is already
  // gone.
  if (!item.Persistent) m_owner.Release(item.Callback);
}

}  // namespace VORN::Engine::Scripting
