#pragma once
// The trigger event managers: the containers in which the runtime keeps the callbacks scripts
// register for simulation events, and the rules by which an event chooses and orders them.
//
// Entity-keyed managers hold per-entity callback lists plus an any-unit list with filters; a
// pass runs the entity's own callbacks in registration order, then the any-unit callbacks whose
// filter passes. Integer-keyed managers (effects, joystick buttons) hold per-id lists only. The
// trigger-callback manager holds the callbacks of asynchronous results under instance ids.
//
// Callbacks may register or remove triggers while a pass runs. A pass walks a copy of the
// entity's list (copies share the overflow list, so callbacks appended to a list that already
// overflowed join the pass) and never calls a callback whose handle has been released meanwhile.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingSystem.h"

namespace VORN::Engine::Scripting {

class ScriptingSystem::CallbackList {
 public:
  CallbackList() = default;
  explicit CallbackList(ValidatedCallback first) : m_callback(std::move(first)) {}

  std::int32_t Count() const noexcept { return 1 + (m_list ? static_cast<std::int32_t>(m_list->size()) : 0); }
  // Item 0 is the first registration; raises std::out_of_range past the end.
  const ValidatedCallback& operator[](std::int32_t index) const;
  // Appends (creating the shared overflow list on the second callback) and returns the record.
  CallbackList& Add(ValidatedCallback callback);

 private:
  ValidatedCallback m_callback;
  std::shared_ptr<std::vector<ValidatedCallback>> m_list;
};

class ScriptingSystem::EntityEventManagerBase {
 public:
  explicit EntityEventManagerBase(ScriptingSystem& owner);
  virtual ~EntityEventManagerBase() = default;
  EntityEventManagerBase(const EntityEventManagerBase&) = delete;
  EntityEventManagerBase& operator=(const EntityEventManagerBase&) = delete;

  virtual void RunTriggers(Entity e, std::span<const ScriptArgument> arguments = {});

  // Validates `trigger`, then registers it.
  void RegisterTrigger(Entity entity, const ScriptObject& trigger, const UnitFilter& filter);
  void RegisterTrigger(Entity entity, const ValidatedCallback& trigger, const UnitFilter& filter);
  void RegisterContinueTrigger(Entity entity, const ValidatedCallback& trigger);
  // Drops the entity's list and releases each of its callbacks.
  void RemoveTrigger(Entity entity);
  bool HasTriggers(Entity entity) const { return !m_anyUnitTriggers.empty() || m_triggers.count(entity) != 0; }
  bool PassFilter(Entity entity, const UnitFilter& filter) const;

  // For diagnostics and tests.
  std::int32_t PerEntityCount(Entity entity) const;
  std::int32_t AnyUnitCount() const noexcept { return static_cast<std::int32_t>(m_anyUnitTriggers.size()); }

  ScriptingSystem& Owner;

 protected:
  void RegisterTriggerInternal(Entity entity, const ValidatedCallback& trigger, const UnitFilter& filter);
  // The plain pass: the entity's callbacks, then the passing any-unit callbacks.
  void RunPass(Entity e, std::span<const ScriptArgument> arguments);

  std::map<Entity, CallbackList> m_triggers;
  std::vector<std::pair<UnitFilter, ValidatedCallback>> m_anyUnitTriggers;
};

class ScriptingSystem::UnitEventManagerBase : public EntityEventManagerBase {
 public:
  using EntityEventManagerBase::EntityEventManagerBase;
  using EntityEventManagerBase::RegisterTrigger;
  // Sets TriggeringUnit to the event's entity, then runs the pass.
  void RunTriggers(Entity e, std::span<const ScriptArgument> arguments = {}) override;
  // A handle of a real unit registers under its entity; the null entity (UnitAny, or a handle
  // carrying only a filter) registers for any unit narrowed by the handle's filter.
  void RegisterTrigger(const Unit& unit, const ScriptObject& trigger);
  void RegisterTrigger(const Unit& unit, const ValidatedCallback& trigger);
};

class ScriptingSystem::UnitEventManager final : public UnitEventManagerBase {
 public:
  using UnitEventManagerBase::UnitEventManagerBase;
  void OnEvent(Entity e, std::span<const ScriptArgument> arguments = {});
  // Stores the context in TriggeringEffectContext whether or not any trigger is registered; the
  // context itself is not passed to the callbacks.
  void OnEvent(Entity e, std::span<const ScriptArgument> arguments, const EffectContext& effectContext);
};

class ScriptingSystem::UnitEventManagerWithData final : public UnitEventManagerBase {
 public:
  using PrepareDataAction = std::function<void(const std::pair<std::int32_t, std::string>&)>;
  UnitEventManagerWithData(ScriptingSystem& owner, PrepareDataAction prepareDataAction)
      : UnitEventManagerBase(owner), m_prepareDataAction(std::move(prepareDataAction)) {}
  void OnEvent(Entity e, const std::pair<std::int32_t, std::string>& data, std::span<const ScriptArgument> arguments = {});

 private:
  PrepareDataAction m_prepareDataAction;
};

class ScriptingSystem::TimerEventManager final : public EntityEventManagerBase {
 public:
  using EntityEventManagerBase::EntityEventManagerBase;
  void OnEvent(Entity timerEntity) {
    if (HasTriggers(timerEntity)) RunTriggers(timerEntity);
  }
};

class ScriptingSystem::UnitRegionEventManager final : public EntityEventManagerBase {
 public:
  using EntityEventManagerBase::EntityEventManagerBase;
  using EntityEventManagerBase::HasTriggers;
  using EntityEventManagerBase::RegisterTrigger;
  using EntityEventManagerBase::RunTriggers;
  // The unit handle's filter is dropped: a null unit registers under the region (the null region
  // then means any unit in any region); a real unit registers under the pair.
  void RegisterTrigger(const Region& region, const Unit& unit, const ScriptObject& trigger);
  void RegisterTrigger(const Region& region, const Unit& unit, const ValidatedCallback& trigger);
  void RegisterTriggerInternal(Entity entity1, Entity entity2, const ValidatedCallback& trigger);
  bool HasTriggers(Entity e1, Entity e2) const { return m_regionUnitTriggers.count({e1, e2}) != 0; }
  bool HasUnitTriggers(Entity e2) const { return m_regionUnitTriggers.count({Entity::Null(), e2}) != 0; }
  void RunTriggers(Entity e1, Entity e2);
  void OnEvent(Entity regionEntity, Entity unitEntity);

 private:
  void SetStatics(Entity regionEntity, Entity unitEntity);
  std::map<std::pair<Entity, Entity>, std::vector<ValidatedCallback>> m_regionUnitTriggers;
};

class ScriptingSystem::EventManagerBase {
 public:
  explicit EventManagerBase(ScriptingSystem& owner) : m_owner(owner) {}
  virtual ~EventManagerBase() = default;
  EventManagerBase(const EventManagerBase&) = delete;
  EventManagerBase& operator=(const EventManagerBase&) = delete;

  void RegisterTrigger(std::int32_t id, const ScriptObject& callback);
  void RegisterTrigger(std::int32_t id, const ValidatedCallback& trigger);
  bool HasTriggers(std::int32_t id) const { return m_triggers.count(id) != 0; }
  void RunTriggers(std::int32_t id, std::span<const ScriptArgument> arguments = {});

 protected:
  ScriptingSystem& m_owner;
  std::map<std::int32_t, CallbackList> m_triggers;
};

class ScriptingSystem::EffectEventManager final : public EventManagerBase {
 public:
  using EventManagerBase::EventManagerBase;
  // Sets TriggeringEffectId and TriggeringEffectName, then runs the effect id's callbacks.
  void OnEvent(std::int32_t effectId, const std::string& effectName, std::span<const ScriptArgument> arguments);
};

class ScriptingSystem::JoystickButtonEventManager final : public EventManagerBase {
 public:
  using EventManagerBase::EventManagerBase;
  void OnEvent(std::int32_t buttonId, std::int32_t joystickButtonEventType, std::int32_t player);
};

class ScriptingSystem::TriggerCallbackManager {
 public:
  struct Item {
    bool Persistent = false;
    ValidatedCallback Callback;
  };
  explicit TriggerCallbackManager(ScriptingSystem& owner) : m_owner(owner) {}

  // Instance ids 0, 1, 2 ... in registration order, shared by once and persistent items.
  std::int32_t RegisterOnce(const ScriptObject& callback) { return RegisterOnce(m_owner.ValidateCallback(callback)); }
  std::int32_t RegisterOnce(const ValidatedCallback& callback) { return Register(callback, false); }
  std::int32_t RegisterPersistent(const ScriptObject& callback) { return RegisterPersistent(m_owner.ValidateCallback(callback)); }
  std::int32_t RegisterPersistent(const ValidatedCallback& callback) { return Register(callback, true); }
  // Logs "Trigger called with id {0} cannot be found." for an unknown id.
  void RunTrigger(std::int32_t instanceId, const Simulation::TriggerCallbackData* callbackData);
  std::int32_t ItemCount() const noexcept { return static_cast<std::int32_t>(m_callbacks.size()); }

 private:
  std::int32_t Register(const ValidatedCallback& callback, bool persistent);
  ScriptingSystem& m_owner;
  std::map<std::int32_t, Item> m_callbacks;
  std::int32_t m_nextInstanceId = 0;
};

}  // namespace VORN::Engine::Scripting
