/*
 * Runs a level's scripts on one engine, from construction to Dispose. Callbacks that scripts
 * register are kept in slots, keyed maps and event managers; the event methods pass on an event's
 * data as arguments or triggering values and either call RunTrigger themselves or leave the event
 * to a manager. A script that suspends is parked on a timer by Schedule and comes back through
 * OnTimer. Retain and Release count the holds on a callback and give its handle back to the engine
 * at the last one. Owner and triggering values are static, so they serve the runtime built last.
 */
#include "Engine/Scripting/Runtime/ScriptingSystem.h"

#include <cmath>
#include <stdexcept>

#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Runtime/TriggerEventManagers.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Simulation/Components/Components.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Scripting {

using Api = ScriptingSystem::ScriptingApi;

// The static is made on the first call and shared by the whole process. The constructor copies its
// value into the engine's options, so a later change reaches only runtimes built afterwards.
VivideUtil::DebugFlag& ScriptingSystem::EnableTriggerProfiling() {
  static VivideUtil::DebugFlag flag("trigger_profiling", false);
  return flag;
}

namespace {
constexpr const char* kNotAFunction = "Trigger callback is not a lua function.";

void LogFailure(const std::exception& e) { Platform::Log::Exception(e); }

// Makes `to` equal to `from` in place: the entries of paths in both keep their nodes and their
// texts' storage, so a refresh whose paths stay watched allocates nothing.
void CopyBindingValues(const std::map<std::string, ScriptValue>& from, std::map<std::string, ScriptValue>& to) {
  // Both maps are sorted by path, so one walk along the two is enough. With a and c in `from` and
  // a, b and d in `to`: a is overwritten in place, b is erased, c is inserted before d, and d goes
  // in the final erase.
  auto out = to.begin();
  for (const auto& [path, value] : from) {
    while (out != to.end() && out->first < path) out = to.erase(out);
    if (out != to.end() && out->first == path) {
      out->second = value;
      ++out;
    } else {
      // `out` already stands at the first path greater than the new one, which is the right hint.
      // It stays valid, since inserting into a std::map invalidates no iterators.
      to.emplace_hint(out, path, value);
    }
  }
  // Whatever is left sorts after the last path of `from`; with an empty `from` this clears the
  // whole map.
  to.erase(out, to.end());
}
}  // namespace

// --- Unit handle

bool ScriptingSystem::Unit::GetEntity(const Platform::Ecs::EntityManager& entityManager, Entity& e) const {
  // Set before the checks, so the caller holds the null entity after a false return and after a
  // throw alike.
  e = Entity::Null();
  if (!entityManager.Exists(UnsafeEntity)) return false;
  // A missing entity is an ordinary answer and returns false, but an entity that exists without a
  // UnitComponent is treated as an error.
  if (!entityManager.HasComponent<Simulation::Components::UnitComponent>(UnsafeEntity))
    throw std::runtime_error("Invalid unit entity " + UnsafeEntity.ToString());
  e = UnsafeEntity;
  return true;
}

// Checks existence only. Unlike GetEntity it throws for a missing entity, and it returns an
// existing one even if that is not a unit.
Entity ScriptingSystem::Unit::GetEntityOrThrow(const Platform::Ecs::EntityManager& entityManager) const {
  if (!entityManager.Exists(UnsafeEntity)) throw std::runtime_error("Unit " + ToString() + " doesn't exist");
  return UnsafeEntity;
}

// --- Construction and life

ScriptingSystem::ScriptingSystem(World world, ScriptingEngineProvider* engineProvider, ImageFinder* imageFinder,
                                 Ui::InGameUi* inGameUi)
    : m_world(std::move(world)) {
  // From here on the static API acts for this runtime, even if an older one is still around.
  // Dispose and SetImageFinder compare the owner with `this` for that reason, so the older one
  // can't disturb the newer one's pointers.
  Api::m_owner = this;
  // The triggering values are the process's, shared by every game it plays: a new game starts
  // from none, so that what a script reads before its first trigger never depends on the game
  // played before it in the same process.
  Api::TriggeringUnit = {};
  Api::TriggeringEffectContext = {};
  Api::TriggeringButtonIndex = 0;
  Api::TriggeringWaveId = 0;
  Api::TriggeringWaveStatus.clear();
  Api::TriggeringAbilityId = 0;
  Api::TriggeringAbilityName.clear();
  Api::TriggeringWeaponId = 0;
  Api::TriggeringWeaponName.clear();
  Api::TriggeringBehaviorId = 0;
  Api::TriggeringBehaviorName.clear();
  Api::TriggeringRegion = {};
  Api::TriggeringEffectId = 0;
  Api::TriggeringEffectName.clear();
  Api::TriggeringJoystickAxes = {};
  Api::TriggeringJoystickId = 0;
  Api::TriggeringJoystickButtonId = 0;
  Api::TriggeringJoystickButtonEventType = 0;
  Api::TriggeringPlayerId = 0;
  Api::m_imageFinder = imageFinder;
  Api::m_inGameUi = inGameUi;
  m_scriptingEngineProvider = engineProvider;
  if (engineProvider != nullptr) {
    ScriptingEngineOptions options;
    options.EnableTriggerProfiling = EnableTriggerProfiling().Value();
    options.SkipLibraries = false;
    m_scriptingEngine = engineProvider->New(options);
  }
  // Covers a null provider as well as a provider whose New returned null. Past this point the
  // engine is set until Dispose clears it.
  if (m_scriptingEngine == nullptr) throw std::invalid_argument("ScriptingSystem needs a scripting engine provider");

  // These setters copy an event's id and name into the triggering values, where a script can read
  // which ability or behavior set it off. They capture nothing and write only static members, so
  // the same lambda can be given to several managers.
  auto ability = [](const std::pair<std::int32_t, std::string>& data) {
    Api::TriggeringAbilityId = data.first;
    Api::TriggeringAbilityName = data.second;
  };
  auto behavior = [](const std::pair<std::int32_t, std::string>& data) {
    Api::TriggeringBehaviorId = data.first;
    Api::TriggeringBehaviorName = data.second;
  };
  m_unitSelectedEventManager = std::make_unique<UnitEventManager>(*this);
  m_unitDeselectedEventManager = std::make_unique<UnitEventManager>(*this);
  m_unitDamageEventManager = std::make_unique<UnitEventManager>(*this);
  m_unitCriticalDamageEventManager = std::make_unique<UnitEventManager>(*this);
  m_unitHealEventManager = std::make_unique<UnitEventManager>(*this);
  m_unitSpawnEventManager = std::make_unique<UnitEventManager>(*this);
  m_unitDiedEventManager = std::make_unique<UnitEventManager>(*this);
  m_unitRemovedEventManager = std::make_unique<UnitEventManager>(*this);
  m_unitMoveCommandEventManager = std::make_unique<UnitEventManager>(*this);
  m_unitIdleEventManager = std::make_unique<UnitEventManager>(*this);
  m_timerTrigger = std::make_unique<TimerEventManager>(*this);
  m_callWaveEventManager = std::make_unique<UnitEventManager>(*this);
  // For waves the pair carries the wave's id and its status text, not a name.
  m_waveSpawnEventManager = std::make_unique<UnitEventManagerWithData>(*this, [](const auto& data) {
    Api::TriggeringWaveId = data.first;
    Api::TriggeringWaveStatus = data.second;
  });
  m_unitUseAbilityEventManager = std::make_unique<UnitEventManagerWithData>(*this, ability);
  m_unitUseWeaponEventManager = std::make_unique<UnitEventManagerWithData>(*this, [](const auto& data) {
    Api::TriggeringWeaponId = data.first;
    Api::TriggeringWeaponName = data.second;
  });
  m_unitCastAbilityEventManager = std::make_unique<UnitEventManagerWithData>(*this, ability);
  m_unitActivateAbilityEventManager = std::make_unique<UnitEventManagerWithData>(*this, ability);
  m_unitAbilityOnOffEventManager = std::make_unique<UnitEventManagerWithData>(*this, ability);
  m_unitDeactivateAbilityEventManager = std::make_unique<UnitEventManagerWithData>(*this, ability);
  m_unitBehaviorExpireEventManager = std::make_unique<UnitEventManagerWithData>(*this, behavior);
  m_unitBehaviorAddEventManager = std::make_unique<UnitEventManagerWithData>(*this, behavior);
  m_unitBehaviorEnabledEventManager = std::make_unique<UnitEventManagerWithData>(*this, behavior);
  m_unitBehaviorDisabledEventManager = std::make_unique<UnitEventManagerWithData>(*this, behavior);
  m_unitBehaviorRemoveEventManager = std::make_unique<UnitEventManagerWithData>(*this, behavior);
  m_effectEventManager = std::make_unique<EffectEventManager>(*this);
  m_joystickButtonEventManager = std::make_unique<JoystickButtonEventManager>(*this);
  m_onGoldChangedEventManager = std::make_unique<UnitEventManager>(*this);
  m_onUnitEnterRegionEventManager = std::make_unique<UnitRegionEventManager>(*this);
  m_onUnitLeaveRegionEventManager = std::make_unique<UnitRegionEventManager>(*this);
  m_triggerCallbackManager = std::make_unique<TriggerCallbackManager>(*this);
}

ScriptingSystem::~ScriptingSystem() {
  try {
    // Destructors are noexcept by default, so an exception leaving this one would end the process.
    // After an earlier explicit Dispose the call returns at once.
    Dispose();
  } catch (const std::exception& e) {
    LogFailure(e);
  }
}

void ScriptingSystem::Initialize() {
  // Passed when the world has no proto bytes: the engine takes them by reference, so there has to
  // be a string to refer to.
  const std::string empty;
  try {
    m_scriptingEngine->Initialize(m_world.ScriptData, m_world.GeneratedScriptData, m_world.GeneratedUserData,
                                  m_world.DataProtoBytes != nullptr ? *m_world.DataProtoBytes : empty, m_world.RandomSeed,
                                  m_world.RegistryModuleEntryMap, m_world.AdditionalScriptData);
  } catch (const std::exception& e) {
    // A broken level script costs its own triggers, never the load.
    LogFailure(e);
  }
}

void ScriptingSystem::SetImageFinder(ImageFinder* imageFinder) noexcept {
  // Ignored once a newer runtime owns the API, so that this one can't replace the newer one's
  // finder.
  if (Api::m_owner == this) Api::m_imageFinder = imageFinder;
}

ScriptingSystem::ImageFinder* ScriptingSystem::CurrentImageFinder() noexcept { return Api::m_imageFinder; }

void ScriptingSystem::Dispose() {
  if (m_disposed) return;
  // Set before the destroy callbacks run: a nested Dispose then returns at once, and
  // RecordButtonPress refuses presses from here on.
  m_disposed = true;
  // A copy, because a destroy callback may register another one and grow the list during the loop.
  // One added that late is not run.
  const std::vector<ValidatedCallback> onDestroy = m_onDestroyTrigger;
  // Has to come before the steps below, since the callbacks still need the engine and may use the
  // owner and the UI. RunTrigger logs what a callback throws, so the remaining ones get their
  // turn.
  for (const ValidatedCallback& callback : onDestroy) RunTrigger(callback);
  if (Api::m_owner == this) {
    // The UI must not keep reading the snapshot this runtime owns.
    if (Api::m_inGameUi != nullptr && m_dataBindingSnapshot) Api::m_inGameUi->UpdateDataBindingValues(nullptr);
    Api::m_owner = nullptr;
    Api::m_imageFinder = nullptr;
    Api::m_inGameUi = nullptr;
  }
  if (m_scriptingEngineProvider != nullptr && m_scriptingEngine != nullptr)
    m_scriptingEngineProvider->Dispose(m_scriptingEngine);
  // A null engine marks a finished runtime. Late calls test for it: RunTrigger and RefreshUiStates
  // do nothing, Release only settles its counts, and ValidateCallback throws.
  m_scriptingEngine = nullptr;
}

namespace {
// The counted holds and the table of UI callbacks are both checked against this limit, each by its
// own count.
[[noreturn]] void TooManyHolds() {
  throw std::runtime_error("Too many trigger registrations: a level may hold " +
                           std::to_string(ScriptingSystem::MaxCallbackHolds) + " at once.");
}
}  // namespace

// --- Running and waiting

void ScriptingSystem::RunTrigger(const ValidatedCallback& trigger, std::span<const ScriptArgument> arguments) {
  if (m_scriptingEngine == nullptr) return;
  try {
    // Simple triggers run to their end and give back no CallResult, so they can't wait. Other
    // callbacks may suspend and then go on through Schedule.
    if (m_simpleTriggers.count(trigger) != 0) {
      m_scriptingEngine->CallDirect(trigger, arguments);
      return;
    }
    const CallResult result = m_scriptingEngine->Call(trigger, arguments);
    // Schedule throws when no hold is free. Within this try that ends in the log and doesn't break
    // off the tick.
    if (result.Continuation.has_value()) Schedule(*result.Continuation, result.Wait, result.UseRealTime);
  } catch (const std::exception& e) {
    // The engine reports script errors itself; anything else it raises still stays here, so
    // that the event's other triggers and the tick go on.
    LogFailure(e);
  }
}

void ScriptingSystem::Schedule(const ValidatedCallback& callback, float delay, bool useRealTime) {
  // Without timers nothing could wake the script, so its continuation goes straight back to the
  // engine. Schedule has not retained it, so there is no count to settle.
  if (m_world.Timers == nullptr) {
    Platform::Log::Error("A script waits but the level has no trigger timers; it is not resumed.");
    m_scriptingEngine->Dispose(callback.Callback);
    return;
  }
  // A negative or not-a-number wait resumes in the next tick, like a wait of 0; a wait longer
  // than any game time (an infinite one) waits the longest time there is.
  if (!(delay > 0)) delay = 0;
  constexpr float kLongestWait = 2147483648.0f;  // 2^31 seconds: saturates to the largest FP
  if (delay > kLongestWait) delay = kLongestWait;
  // The value now lies between 0 and 2^31: a wait of -3 or NaN has become 0, 2.5 is still 2.5, and
  // infinity has become 2^31. The first test is written as a negation because a comparison with
  // NaN is false.
  const FP period = FP::FromFloat(delay);
  // Checked before the timer is made, so a refusal leaves no timer behind that has nothing to
  // resume.
  if (m_holds >= MaxCallbackHolds) {
    m_scriptingEngine->Dispose(callback.Callback);  // the script cannot go on
    TooManyHolds();
  }
  // The timer's entity is the key of the waiting script: the continuation is registered under it,
  // and OnTimer passes the same entity back when the time is up.
  const Entity timer = m_world.Timers->CreateTriggerTimer(period, false, 1, useRealTime);
  m_timerTrigger->RegisterContinueTrigger(timer, callback);
}

// The gate for callbacks that come from scripts. It throws when the engine does not take the
// object for a function, and also once the engine is gone. The result is a copy and is not held
// yet; holding it is up to the method that stores it.
ValidatedCallback ScriptingSystem::ValidateCallback(const ScriptObject& callback) {
  if (m_scriptingEngine == nullptr || !m_scriptingEngine->IsLuaFunction(callback)) throw std::runtime_error(kNotAFunction);
  return ValidatedCallback{callback};
}

void ScriptingSystem::RemoveAllTriggersFromEntity(Entity entity) {
  // Only entities noted as having triggers go on to the pass over the managers. The note is erased
  // first, so a second call for the same entity stops here.
  if (m_registeredEntities.erase(entity) == 0) return;
  for (EntityEventManagerBase* manager : m_triggerEventManagers) manager->RemoveTrigger(entity);
}

// Throws at the limit and changes nothing, so it can be called before a registration touches any
// state.
void ScriptingSystem::CheckRoomForRegistration() const {
  if (m_holds >= MaxCallbackHolds) TooManyHolds();
}

void ScriptingSystem::Retain(const ValidatedCallback& callback) {
  // Comes first, so a refused registration leaves both counts as they were.
  CheckRoomForRegistration();
  // One count is kept per callback and m_holds is the total: a function registered for three
  // events has a count of 3 and uses up 3 holds of the limit.
  ++m_retainCounts[callback.Callback];
  ++m_holds;
}

void ScriptingSystem::Release(const ValidatedCallback& callback) {
  const auto found = m_retainCounts.find(callback.Callback);
  // A callback without a hold is ignored, which keeps m_holds equal to the sum of the counts.
  if (found == m_retainCounts.end()) return;
  --m_holds;
  // With a count of 3, the first two calls stop here and the third goes on to forget the callback
  // and give up its handle.
  if (--found->second > 0) return;
  // The bookkeeping is finished before the engine is called, so a Dispose that throws can't leave
  // a count behind for a handle that was given up.
  m_retainCounts.erase(found);
  m_simpleTriggers.erase(callback);
  // After the runtime's own Dispose the counts are still settled, but there is no engine left to
  // take the handle.
  if (m_scriptingEngine == nullptr) return;
  try {
    m_scriptingEngine->Dispose(callback.Callback);
  } catch (const std::exception& e) {
    LogFailure(e);
  }
}

// A callback that was never held and one that was fully let go both count as 0.
std::int32_t ScriptingSystem::RetainCount(const ValidatedCallback& callback) const {
  const auto found = m_retainCounts.find(callback.Callback);
  return found == m_retainCounts.end() ? 0 : found->second;
}

// --- Slots, keyed maps and UI callbacks

void ScriptingSystem::ReplaceStored(std::optional<ValidatedCallback>& store, const ValidatedCallback& callback) {
  // Storing the same callback again takes its count from 1 to 2 and back to 1. In the other order
  // it would reach 0 and the engine would drop a handle that is still stored. Even a replacement
  // needs one free hold for a moment; if Retain throws, the store keeps its old callback.
  Retain(callback);
  const std::optional<ValidatedCallback> previous = store;
  store = callback;
  if (previous) Release(*previous);
}

void ScriptingSystem::SetSlot(Slot slot, const ValidatedCallback& callback) {
  ReplaceStored(m_slots[static_cast<std::size_t>(slot)], callback);
}

// A keyed map holds one callback per key: the new one is held before the old one is let go, so
// registering the same callback again keeps it alive.
template <class Key>
void ScriptingSystem::ReplaceKeyed(std::map<Key, ValidatedCallback>& table, const Key& key, const ValidatedCallback& callback) {
  Retain(callback);
  const auto found = table.find(key);
  if (found == table.end()) {
    table.emplace(key, callback);
    return;
  }
  // Copied because the next line overwrites the entry, and Release still needs the old callback.
  const ValidatedCallback previous = found->second;
  found->second = callback;
  Release(previous);
}

void ScriptingSystem::SetJoystickTrigger(JoystickMap map, std::int32_t joystickId, const ValidatedCallback& callback) {
  ReplaceKeyed(m_joystickTriggers[static_cast<std::size_t>(map)], joystickId, callback);
}

bool ScriptingSystem::HasJoystickTrigger(JoystickMap map, std::int32_t joystickId) const {
  return m_joystickTriggers[static_cast<std::size_t>(map)].count(joystickId) != 0;
}

void ScriptingSystem::SetKeyMappedTrigger(KeyMap map, const std::string& name, const ValidatedCallback& callback) {
  ReplaceKeyed(m_keyMappedTriggers[static_cast<std::size_t>(map)], name, callback);
}

// Adds and never replaces: Dispose runs the callbacks in the order of registration, and one that
// was added twice runs twice.
void ScriptingSystem::AddOnDestroyTrigger(const ValidatedCallback& callback) {
  Retain(callback);
  m_onDestroyTrigger.push_back(callback);
}

std::int32_t ScriptingSystem::AddUiCallback(const ScriptObject& callback) {
  if (m_scriptingEngine == nullptr || !m_scriptingEngine->IsLuaFunction(callback)) throw std::runtime_error(kNotAFunction);
  // UI callbacks don't go through Retain, so m_holds knows nothing of them and the table's size is
  // checked here. Entries that were forgotten still count.
  if (static_cast<std::int64_t>(m_uiCallbacks.size()) >= MaxCallbackHolds) TooManyHolds();
  // Ids count upwards and don't depend on the table's size, so a new callback does not get the id
  // of a forgotten one.
  const std::int32_t id = ++m_lastUiCallbackId;
  m_uiCallbacks[id] = UiCallback{callback, true};
  return id;
}

void ScriptingSystem::ForgetUiCallback(std::int32_t id) {
  // The entry stays, with only its flag cleared. That lets RunUiCallback tell a late click on
  // destroyed UI, which it logs, from an unknown id, which it ignores.
  if (const auto found = m_uiCallbacks.find(id); found != m_uiCallbacks.end()) found->second.Alive = false;
}

// Counts live entries only, so the result can be smaller than the table size that AddUiCallback
// checks.
std::int32_t ScriptingSystem::UiCallbacks() const noexcept {
  std::int32_t alive = 0;
  for (const auto& [id, callback] : m_uiCallbacks) alive += callback.Alive ? 1 : 0;
  return alive;
}

std::int32_t ScriptingSystem::GetLuaMemorySize() { return m_scriptingEngine ? m_scriptingEngine->GetMemorySize() : -1; }

std::string ScriptingSystem::DumpTriggerProfiling() {
  if (m_scriptingEngine == nullptr) return {};
  try {
    return m_scriptingEngine->DumpTriggerProfiling();
  } catch (const std::exception& e) {
    LogFailure(e);
    return {};
  }
}

// Does nothing without an engine, as does OnDrainEnd, so a tick can still bracket its script work
// after Dispose.
void ScriptingSystem::OnDrainStart() {
  if (m_scriptingEngine != nullptr) m_scriptingEngine->StartTick();
}

void ScriptingSystem::OnDrainEnd() {
  if (m_scriptingEngine != nullptr) m_scriptingEngine->EndTick();
}

void ScriptingSystem::RefreshUiStates() {
  if (m_scriptingEngine == nullptr) return;
  try {
    // The list is a member so that its storage can be reused from one refresh to the next.
    m_modifiedUiStates.clear();
    m_scriptingEngine->GetModifiedStates(m_modifiedUiStates);
    // The engine knows the roots only by address: a root destroyed since its state changed is
    // recognised by the host and skipped, never touched.
    Ui::InGameUi* ui = Api::m_owner == this ? Api::m_inGameUi : nullptr;
    // With no UI, or with another runtime as the API's owner, there is no one to ask whether a
    // root is alive, so each root is skipped.
    for (Ui::InGameUILayoutComponent* root : m_modifiedUiStates) {
      if (ui == nullptr || !ui->IsLiveStateRoot(root)) continue;
      // A try of its own for each root, so a failing update costs that root alone. The outer try
      // is there for the engine calls.
      try {
        root->StateUpdate();
      } catch (const std::exception& e) {
        LogFailure(e);
      }
    }
    m_modifiedUiStates.clear();
    if (ui != nullptr) {
      // The engine's map holds only until the next call into the engine, so the values are copied
      // into a snapshot that this runtime owns and the UI can read between refreshes.
      if (const auto* values = m_scriptingEngine->GetDataBindingValues()) {
        if (!m_dataBindingSnapshot) m_dataBindingSnapshot.emplace();
        CopyBindingValues(*values, *m_dataBindingSnapshot);
      } else {
        m_dataBindingSnapshot.reset();
      }
      // Null tells the UI that no path is watched.
      ui->UpdateDataBindingValues(m_dataBindingSnapshot ? &*m_dataBindingSnapshot : nullptr);
    }
  } catch (const std::exception& e) {
    LogFailure(e);
  }
}

// --- World reads

bool ScriptingSystem::EntityExists(Entity entity) const {
  return m_world.EntityManager != nullptr && m_world.EntityManager->Exists(entity);
}

std::optional<std::int32_t> ScriptingSystem::UnitTeamOf(Entity entity) const {
  // No entity manager and an entity that is not a unit both give an empty result, which can't be
  // mistaken for a team number.
  if (m_world.EntityManager == nullptr || !m_world.EntityManager->HasComponent<Simulation::Components::UnitComponent>(entity))
    return std::nullopt;
  return m_world.EntityManager->GetComponentData<Simulation::Components::UnitComponent>(entity).TeamId;
}

std::optional<std::string> ScriptingSystem::UnitTypeNameOf(Entity entity) const {
  if (m_world.EntityManager == nullptr || !m_world.EntityManager->HasComponent<Simulation::Components::UnitComponent>(entity))
    return std::nullopt;
  const std::int32_t typeId = m_world.EntityManager->GetComponentData<Simulation::Components::UnitComponent>(entity).TypeId();
  // An empty string means a unit whose type name can't be looked up, because the world has no such
  // function. An entity that is not a unit has already returned an empty optional above.
  return m_world.UnitTypeName ? m_world.UnitTypeName(typeId) : std::string();
}

// --- Arguments

std::shared_ptr<const ScriptRecord> ScriptingSystem::UnitRecord(const Unit& unit) {
  // Builds two levels: the outer record has the one field UnsafeEntity, and the record nested in
  // it holds the numbers. A unit with index 12 and version 3 becomes {UnsafeEntity = {Index = 12,
  // Version = 3}}.
  auto entity = std::make_shared<ScriptRecord>();
  entity->Fields = {{"Index", std::int64_t{unit.UnsafeEntity.Index}}, {"Version", std::int64_t{unit.UnsafeEntity.Version}}};
  auto record = std::make_shared<ScriptRecord>();
  record->TypeName = "VORN.Unit";
  record->Fields = {{"UnsafeEntity", std::shared_ptr<const ScriptRecord>(std::move(entity))}};
  return record;
}

// Copies the record out of its shared pointer: an argument holds a record by value, while a nested
// field holds it by pointer.
ScriptArgument ScriptingSystem::ToArgument(const Unit& unit) { return *UnitRecord(unit); }

ScriptArgument ScriptingSystem::ToArgument(const Region& region) {
  auto entity = std::make_shared<ScriptRecord>();
  entity->Fields = {{"Index", std::int64_t{region.UnsafeEntity.Index}}, {"Version", std::int64_t{region.UnsafeEntity.Version}}};
  ScriptRecord record;
  record.TypeName = "VORN.Region";
  record.Fields = {{"UnsafeEntity", std::shared_ptr<const ScriptRecord>(std::move(entity))}};
  return record;
}

ScriptArgument ScriptingSystem::ToArgument(Float2 point) {
  ScriptRecord record;
  record.TypeName = "VORN.Float2";
  record.Fields = {{"x", double{point.x}}, {"y", double{point.y}}};
  return record;
}

ScriptArgument ScriptingSystem::ToArgument(const EffectContext& context) {
  // The point comes back as an argument, so its record is taken out and put behind a shared
  // pointer, the only form in which a field can nest a record.
  auto location = std::make_shared<ScriptRecord>(std::get<ScriptRecord>(ToArgument(context.target_location)));
  ScriptRecord record;
  record.TypeName = "VORN.EffectContext";
  record.Fields = {{"caster", UnitRecord(context.caster)},
                   {"source", UnitRecord(context.source)},
                   {"target", UnitRecord(context.target)},
                   {"target_location", std::shared_ptr<const ScriptRecord>(std::move(location))}};
  return record;
}

ScriptArgument ScriptingSystem::ToArgument(const UnitBehaviorStatus& status) {
  ScriptRecord record;
  record.TypeName = "VORN.UnitBehaviorStatus";
  record.Fields = {{"name", status.name}, {"stack_count", std::int64_t{status.stack_count}}};
  return record;
}

// --- Unit events

namespace {
// Drops the height: position (3, 5, 8) becomes point (3, 8), so the point's y is the position's z.
ScriptingSystem::Float2 Ground(ScriptingSystem::Float3 position) { return {position.x, position.z}; }
}  // namespace

void ScriptingSystem::OnUnitSelected(Entity entity) { m_unitSelectedEventManager->OnEvent(entity); }
void ScriptingSystem::OnUnitDeselected(Entity entity) { m_unitDeselectedEventManager->OnEvent(entity); }

void ScriptingSystem::OnUnitDamage(Entity caster, Entity source, Entity target, Float3 targetLocation, float amount,
                                   bool critical) {
  const EffectContext context(caster, source, target, targetLocation);
  // Arguments are built only when someone listens: damage fires for every hit.
  const bool any = m_unitDamageEventManager->HasTriggers(target) ||
                   (critical && m_unitCriticalDamageEventManager->HasTriggers(target));
  // Stays empty when no one listens. A normal hit on a unit that has only a critical-damage
  // trigger counts as no one; a critical hit on it builds the list once, and both events share it.
  std::vector<ScriptArgument> arguments;
  if (any) arguments = {ScriptArgument(amount), ToArgument(Unit(target))};
  m_unitDamageEventManager->OnEvent(target, arguments, context);
  // A critical hit raises both events, the plain one first.
  if (critical) m_unitCriticalDamageEventManager->OnEvent(target, arguments, context);
}

void ScriptingSystem::OnUnitHeal(Entity caster, Entity source, Entity target, Float3 targetLocation, float amount) {
  const EffectContext context(caster, source, target, targetLocation);
  std::vector<ScriptArgument> arguments;
  // The amount comes first, then the healed unit. Without a listener the event still goes to the
  // manager, with an empty list.
  if (m_unitHealEventManager->HasTriggers(target)) arguments = {ScriptArgument(amount), ToArgument(Unit(target))};
  m_unitHealEventManager->OnEvent(target, arguments, context);
}

void ScriptingSystem::OnUnitSpawn(Entity entity) { m_unitSpawnEventManager->OnEvent(entity); }

void ScriptingSystem::OnUnitDied(Entity entity, Entity killingUnit) {
  // Returns before the killer's record is built. The killer is passed on without a check that it
  // still exists, so the script gets a handle even for an entity that is gone.
  if (!m_unitDiedEventManager->HasTriggers(entity)) return;
  const ScriptArgument killer = ToArgument(Unit(killingUnit));
  m_unitDiedEventManager->OnEvent(entity, std::span(&killer, 1));
}

void ScriptingSystem::OnUnitRemoved(Entity entity) {
  // The event has to go out before the triggers are dropped; the other way round, the unit's own
  // removal triggers would be gone before they could run.
  m_unitRemovedEventManager->OnEvent(entity);
  RemoveAllTriggersFromEntity(entity);
}

void ScriptingSystem::OnUnitMoveCommand(Entity entity, Float3 targetPosition) {
  if (!m_unitMoveCommandEventManager->HasTriggers(entity)) return;
  const ScriptArgument point = ToArgument(Ground(targetPosition));
  m_unitMoveCommandEventManager->OnEvent(entity, std::span(&point, 1));
}

void ScriptingSystem::OnUnitIdle(Entity entity) { m_unitIdleEventManager->OnEvent(entity); }

namespace {
// Shared by casting an ability, using one and using a weapon: the target unit comes first, then
// the target point on the ground. The unit is passed even if the entity does not exist, so the
// point keeps its place as second argument.
std::vector<ScriptArgument> TargetArguments(Entity targetEntity, ScriptingSystem::Float3 targetPosition) {
  return {ScriptingSystem::ToArgument(ScriptingSystem::Unit(targetEntity)), ScriptingSystem::ToArgument(Ground(targetPosition))};
}
}  // namespace

void ScriptingSystem::OnUnitCastAbility(Entity entity, std::int32_t abilityId, const std::string& name, Entity targetEntity,
                                        Float3 targetPosition) {
  // Without a listener the target records are not built. The id and name travel as the event's
  // data, for the ability setter, and not as arguments.
  if (!m_unitCastAbilityEventManager->HasTriggers(entity)) return;
  m_unitCastAbilityEventManager->OnEvent(entity, {abilityId, name}, TargetArguments(targetEntity, targetPosition));
}

void ScriptingSystem::OnUnitUseAbility(Entity entity, std::int32_t abilityId, const std::string& name, Entity targetEntity,
                                       Float3 targetPosition) {
  if (!m_unitUseAbilityEventManager->HasTriggers(entity)) return;
  m_unitUseAbilityEventManager->OnEvent(entity, {abilityId, name}, TargetArguments(targetEntity, targetPosition));
}

void ScriptingSystem::OnUnitActivateAbility(Entity entity, std::int32_t abilityId, const std::string& name) {
  m_unitActivateAbilityEventManager->OnEvent(entity, {abilityId, name});
}

void ScriptingSystem::OnUnitAbilityOnOff(Entity entity, std::int32_t abilityId, const std::string& abilityName, bool isOn) {
  // The new on or off state is the callback's only argument; which ability it was is found in the
  // triggering values.
  const ScriptArgument on(isOn);
  m_unitAbilityOnOffEventManager->OnEvent(entity, {abilityId, abilityName}, std::span(&on, 1));
}

void ScriptingSystem::OnUnitDeactivateAbility(Entity entity, std::int32_t abilityId, const std::string& name) {
  m_unitDeactivateAbilityEventManager->OnEvent(entity, {abilityId, name});
}

void ScriptingSystem::OnUnitUseWeapon(Entity entity, std::int32_t weaponId, Entity targetEntity, Float3 targetPosition) {
  if (!m_unitUseWeaponEventManager->HasTriggers(entity)) return;
  // The event brings only the weapon's id, so its name is looked up here, after the listener
  // check. Without a lookup function in the world the name is empty.
  const std::string name = m_world.WeaponName ? m_world.WeaponName(weaponId) : std::string();
  m_unitUseWeaponEventManager->OnEvent(entity, {weaponId, name}, TargetArguments(targetEntity, targetPosition));
}

void ScriptingSystem::OnUnitBehaviorAdd(Entity caster, Entity source, Entity target, Float3 targetLocation,
                                        std::int32_t behaviorId, const std::string& name) {
  if (!m_unitBehaviorAddEventManager->HasTriggers(target)) return;
  // Adding a behavior passes the whole effect context as the argument. Expiry, removal, enabling
  // and disabling pass no arguments, just the id and name as data.
  const ScriptArgument context = ToArgument(EffectContext(caster, source, target, targetLocation));
  m_unitBehaviorAddEventManager->OnEvent(target, {behaviorId, name}, std::span(&context, 1));
}

void ScriptingSystem::OnUnitBehaviorExpire(Entity entity, std::int32_t behaviorId, const std::string& name) {
  m_unitBehaviorExpireEventManager->OnEvent(entity, {behaviorId, name});
}

void ScriptingSystem::OnUnitBehaviorRemoved(Entity entity, std::int32_t behaviorId, const std::string& name) {
  m_unitBehaviorRemoveEventManager->OnEvent(entity, {behaviorId, name});
}

void ScriptingSystem::OnUnitBehaviorEnabledDisabled(bool enabled, Entity target, std::int32_t behaviorId,
                                                    const std::string& name) {
  UnitEventManagerWithData& manager = enabled ? *m_unitBehaviorEnabledEventManager : *m_unitBehaviorDisabledEventManager;
  manager.OnEvent(target, {behaviorId, name});
}

void ScriptingSystem::OnUnitEnterRegion(Entity region, Entity unit) { m_onUnitEnterRegionEventManager->OnEvent(region, unit); }
void ScriptingSystem::OnUnitLeaveRegion(Entity region, Entity unit) { m_onUnitLeaveRegionEventManager->OnEvent(region, unit); }

// --- Game events

void ScriptingSystem::OnEffect(std::int32_t effectId, Entity caster, Entity source, Entity target, Float3 targetLocation) {
  const EffectContext context(caster, source, target, targetLocation);
  // Set before the listener check, so scripts can read the context of the latest effect even when
  // no trigger is registered for its id.
  Api::TriggeringEffectContext = context;
  if (!m_effectEventManager->HasTriggers(effectId)) return;
  const std::string name = m_world.EffectName ? m_world.EffectName(effectId) : std::string();
  const ScriptArgument argument = ToArgument(context);
  m_effectEventManager->OnEvent(effectId, name, std::span(&argument, 1));
}

void ScriptingSystem::OnGoldChanged(std::int32_t playerId, float amountChanged) {
  // A gold change belongs to no unit, so its triggers are looked up under the null entity. The
  // wave events below use the same key.
  if (!m_onGoldChangedEventManager->HasTriggers(Entity::Null())) return;
  // Truncated toward zero; a change beyond the int range saturates rather than overflowing.
  const float truncated = std::trunc(amountChanged);
  std::int32_t change = 0;
  // As a float, 2147483647 rounds up to 2147483648, so the largest value that gets past this test
  // is 2147483520, which fits the cast. An amount of -2.9 gives -2 and 3e9 gives 2147483647; NaN
  // fails each comparison and leaves 0.
  if (truncated >= 2147483647.0f) change = 2147483647;
  else if (truncated <= -2147483648.0f) change = -2147483647 - 1;
  else if (truncated == truncated) change = static_cast<std::int32_t>(truncated);
  const ScriptArgument arguments[] = {ScriptArgument(playerId), ScriptArgument(change)};
  m_onGoldChangedEventManager->OnEvent(Entity::Null(), arguments);
}

void ScriptingSystem::OnWaveStatusChange(std::int32_t waveId, const std::string& status) {
  m_waveSpawnEventManager->OnEvent(Entity::Null(), {waveId, status});
}

void ScriptingSystem::OnWaveCalled(float remainingSeconds) {
  const ScriptArgument remaining(remainingSeconds);
  m_callWaveEventManager->OnEvent(Entity::Null(), std::span(&remaining, 1));
}

void ScriptingSystem::OnGenerateNextWave(std::int32_t waveId) {
  const auto& slot = GetSlot(Slot::NextSpawnWave);
  // RunSlot passes over an empty slot in silence, but here it is logged, since no script is there
  // to make the wave that was asked for.
  if (!slot) {
    Platform::Log::Error("Invalid dynamic wave callback.");
    return;
  }
  // Set before the run, so the callback can read which wave it has to generate.
  Api::TriggeringWaveId = waveId;
  RunTrigger(*slot);
}

void ScriptingSystem::OnTimer(Entity entity, bool done) {
  // The timer's triggers run before they are dropped, and for a waiting script this is the step
  // that resumes it. A timer that is not done keeps its triggers for the next time.
  m_timerTrigger->OnEvent(entity);
  if (done) RemoveAllTriggersFromEntity(entity);
}

void ScriptingSystem::OnGameEnd(bool victory) { RunSlot(victory ? Slot::Victory : Slot::Defeat); }

// --- Input events

void ScriptingSystem::RunSlot(Slot slot, std::span<const ScriptArgument> arguments) {
  // A copy: the callback may replace its own slot while it runs.
  const std::optional<ValidatedCallback> callback = GetSlot(slot);
  if (callback) RunTrigger(*callback, arguments);
}

void ScriptingSystem::RunPointerSlot(Slot slot, Entity targetEntity, Float3 position, std::int32_t player) {
  const std::optional<ValidatedCallback> callback = GetSlot(slot);
  if (!callback) return;
  // Written only when a callback is about to run, so an input that no script listens to leaves the
  // player of an earlier event in place.
  Api::TriggeringPlayerId = player;
  std::vector<ScriptArgument> arguments{ToArgument(Ground(position))};
  // The callback gets the ground point alone, or the point and the unit when the target entity
  // exists.
  if (EntityExists(targetEntity)) arguments.push_back(ToArgument(Unit(targetEntity)));
  RunTrigger(*callback, arguments);
}

void ScriptingSystem::OnMouseButton(std::int32_t mouseButtonId, std::int32_t mouseEventType, Entity targetEntity,
                                    Float3 position, std::int32_t player) {
  static constexpr Slot slots[3][2] = {{Slot::LeftMouseDown, Slot::LeftMouseUp},
                                       {Slot::RightMouseDown, Slot::RightMouseUp},
                                       {Slot::MiddleMouseDown, Slot::MiddleMouseUp}};
  // Keeps the table lookup in range: button ids 0 to 2 pick the row and event types 0 and 1 the
  // column. Button 1 with event 0 runs RightMouseDown, while button 3 is ignored.
  if (mouseButtonId < 0 || mouseButtonId > 2 || mouseEventType < 0 || mouseEventType > 1) return;
  RunPointerSlot(slots[mouseButtonId][mouseEventType], targetEntity, position, player);
}

void ScriptingSystem::OnTouchDown(Entity targetEntity, Float3 position, std::int32_t player) {
  RunPointerSlot(Slot::TouchDown, targetEntity, position, player);
}

void ScriptingSystem::OnTouchUp(Entity targetEntity, Float3 position, std::int32_t player) {
  RunPointerSlot(Slot::TouchUp, targetEntity, position, player);
}

void ScriptingSystem::OnSwipeTouchDown(float x, float y, std::int32_t player) {
  const std::optional<ValidatedCallback> callback = GetSlot(Slot::SwipeTouchDown);
  if (!callback) return;
  Api::TriggeringPlayerId = player;
  // The coordinates go to the script as they came, since they are already a 2D point and have no
  // height to drop.
  RunTrigger(*callback, ToArgument(Float2{x, y}));
}

void ScriptingSystem::OnSwipeTouchUp(float x, float y, std::int32_t player) {
  const std::optional<ValidatedCallback> callback = GetSlot(Slot::SwipeTouchUp);
  if (!callback) return;
  Api::TriggeringPlayerId = player;
  RunTrigger(*callback, ToArgument(Float2{x, y}));
}

void ScriptingSystem::OnSetFastForward(bool enabled) {
  const ScriptArgument argument(enabled);
  RunSlot(Slot::FastForward, std::span(&argument, 1));
}

namespace {
// Gives back a copy, so a callback can replace its own entry in the map while it runs.
std::optional<ValidatedCallback> Lookup(const std::map<std::int32_t, ValidatedCallback>& table, std::int32_t id) {
  const auto found = table.find(id);
  if (found == table.end()) return std::nullopt;
  return found->second;
}
}  // namespace

void ScriptingSystem::OnJoystick(std::int32_t id, float horizontal, float vertical, std::int32_t player) {
  const auto callback = Lookup(m_joystickTriggers[static_cast<std::size_t>(JoystickMap::Move)], id);
  if (!callback) return;
  Api::TriggeringPlayerId = player;
  // Axes and id reach the script as triggering values; the callback itself gets no arguments.
  Api::TriggeringJoystickAxes = Float2{horizontal, vertical};
  Api::TriggeringJoystickId = id;
  RunTrigger(*callback);
}

void ScriptingSystem::OnJoystickSwipe(std::int32_t id, float horizontal, float vertical, std::int32_t player) {
  const auto callback = Lookup(m_joystickTriggers[static_cast<std::size_t>(JoystickMap::Swipe)], id);
  if (!callback) return;
  Api::TriggeringPlayerId = player;
  Api::TriggeringJoystickAxes = Float2{horizontal, vertical};
  Api::TriggeringJoystickId = id;
  RunTrigger(*callback);
}

void ScriptingSystem::OnJoystickRelease(std::int32_t id, std::int32_t player) {
  const auto callback = Lookup(m_joystickTriggers[static_cast<std::size_t>(JoystickMap::Release)], id);
  if (!callback) return;
  Api::TriggeringPlayerId = player;
  // A release has no axes, and neither has a tap, so both leave TriggeringJoystickAxes with the
  // values set before.
  Api::TriggeringJoystickId = id;
  RunTrigger(*callback);
}

void ScriptingSystem::OnJoystickTap(std::int32_t id, std::int32_t player) {
  const auto callback = Lookup(m_joystickTriggers[static_cast<std::size_t>(JoystickMap::Tap)], id);
  if (!callback) return;
  Api::TriggeringPlayerId = player;
  Api::TriggeringJoystickId = id;
  RunTrigger(*callback);
}

void ScriptingSystem::OnJoystickButton(std::int32_t buttonId, std::int32_t buttonEventType, std::int32_t player) {
  m_joystickButtonEventManager->OnEvent(buttonId, buttonEventType, player);
}

void ScriptingSystem::OnTextCommand(const std::string& command, std::int32_t player) {
  const std::optional<ValidatedCallback> callback = GetSlot(Slot::TextCommand);
  if (!callback) return;
  Api::TriggeringPlayerId = player;
  RunTrigger(*callback, ScriptArgument(command));
}

void ScriptingSystem::OnKeyMappedEvent(const Simulation::KeyMappedEventList& keyMappedEvents, std::int32_t player) {
  using Type = Simulation::KeyEventType;
  // Events run in the list's order and each looks up its key afresh, so a trigger that one
  // callback registers already counts for the events after it.
  for (const auto& [name, type] : keyMappedEvents) {
    KeyMap map;
    if (type == Type::InputDataEvent_OneInput_KeyMappedEvent_KeyEventType_DOWN) map = KeyMap::Down;
    else if (type == Type::InputDataEvent_OneInput_KeyMappedEvent_KeyEventType_UP) map = KeyMap::Up;
    else continue;
    const auto& table = m_keyMappedTriggers[static_cast<std::size_t>(map)];
    const auto found = table.find(name);
    if (found == table.end()) continue;
    // A copy, since the callback may replace the entry it was found in.
    const ValidatedCallback callback = found->second;
    Api::TriggeringPlayerId = player;
    RunTrigger(callback, ScriptArgument(name));
  }
}

void ScriptingSystem::RunUiCallback(std::int32_t id) {
  const auto found = m_uiCallbacks.find(id);
  if (found == m_uiCallbacks.end()) return;
  if (!found->second.Alive) {
    Platform::Log::Error("Callback is called on already destroyed UI.");
    return;
  }
  try {
    // The table holds plain objects, so the function check is made again before the run. If it
    // throws, the failure is logged here and does not reach the caller.
    const ValidatedCallback callback = ValidateCallback(found->second.Callback);
    RunTrigger(callback);
  } catch (const std::exception& e) {
    LogFailure(e);
  }
}

void ScriptingSystem::RunTriggerCallback(std::int32_t instanceId, const Simulation::TriggerCallbackData* callbackData) {
  m_triggerCallbackManager->RunTrigger(instanceId, callbackData);
}

void ScriptingSystem::RunCustomIapCallback(const std::string& productId) {
  const ScriptArgument argument(productId);
  RunSlot(Slot::CustomIap, std::span(&argument, 1));
}

void ScriptingSystem::SetButtonCallbackId(Slot slot, std::int32_t instanceId) {
  // Other slots are ignored. Setting a negative id sends the button's presses back to its slot.
  if (slot == Slot::QuestionButton) m_questionButtonCallbackId = instanceId;
  else if (slot == Slot::BackButton) m_backButtonCallbackId = instanceId;
}

bool ScriptingSystem::RecordButtonPress(std::int32_t instanceId) {
  Simulation::InputSystem* input = m_world.Simulation != nullptr ? m_world.Simulation->Input : nullptr;
  // False means that nothing was queued: the runtime is disposed, the id is negative, or the world
  // has no simulation input. Otherwise the press becomes an input without data, and no script runs
  // within this call.
  if (m_disposed || instanceId < 0 || input == nullptr) return false;
  input->EnqueueRunTriggerCallback(instanceId, nullptr);
  return true;
}

void ScriptingSystem::RunQuestionButtonCallback() {
  // A registered id goes before the slot. The slot is not tried afterwards, even if the press
  // could not be recorded.
  if (m_questionButtonCallbackId >= 0) {
    RecordButtonPress(m_questionButtonCallbackId);
    return;
  }
  RunSlot(Slot::QuestionButton);
}

// Tells the caller whether the press was taken. It is true when the press was queued or a slot
// callback was run, even one that failed, since RunTrigger logs the error and returns normally.
bool ScriptingSystem::OnBackButton() {
  if (m_backButtonCallbackId >= 0) return RecordButtonPress(m_backButtonCallbackId);
  const std::optional<ValidatedCallback> callback = GetSlot(Slot::BackButton);
  if (!callback) return false;
  RunTrigger(*callback);
  return true;
}

}  // namespace VORN::Engine::Scripting
