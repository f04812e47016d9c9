#pragma once
// ScriptingSystem: the scripting runtime of one running level. It owns the level's scripting
// engine (through the host's provider), keeps every trigger callback that level scripts register
// (event managers, single slots, keyed maps, UI callbacks, the simple set), runs them when the
// simulation raises an event, and resumes scripts that wait through one-shot trigger timers.
//
// Everything runs on the main thread inside the action drain of an admitted tick (the back and
// help buttons and disposal outside it). A level script error never leaves the runtime: the
// engine logs it and the trigger counts as finished; the other triggers of the event still run.
//
// Callback handles are shared by identity: the same script function registered in several
// places is one handle. The runtime counts the places that hold a handle and releases it in the
// engine (and drops it from the simple set) only when the last of them lets it go.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingEngine.h"
#include "Engine/Simulation/Actions/ScriptingSystem.h"
#include "math/FP.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/ecs/Entity.h"

namespace VORN::Platform::Ecs {
class EntityManager;
}
namespace VORN::Engine::Ui {
class InGameUi;
}
namespace VORN::Engine::Data {
class UserDataData;
}
namespace vorn::engine::proto {
class InputSettings;
class DataFile;
class TriggerSettings;
}
namespace VORN::Engine::Simulation {
class InputProxy;
}

namespace VORN::Engine::Scripting {

using Entity = Platform::Ecs::Entity;
using FP = Common::FixedPointMath::FP;

// The one operation of the action system that waits and timer registrations need: a trigger
// timer entity, created at once, whose countdown starts at `period` and which raises OnTimer
// each time it elapses (done on its last life).
class TriggerTimerSource {
 public:
  virtual ~TriggerTimerSource() = default;
  virtual Entity CreateTriggerTimer(FP period, bool indefinite, std::int32_t lifeCount, bool useRealTime) = 0;
};

class ScriptRegions;
struct ScriptSimulation;

class ScriptingSystem final : public Simulation::ScriptingSystem {
 public:
  using Float3 = Simulation::ScriptingSystem::Float3;

  // Narrows an any-unit registration; the empty filter matches everything.
  struct UnitFilter {
    std::optional<std::int32_t> team;
    std::string name;
    bool IsEmpty() const noexcept { return !team.has_value() && name.empty(); }
  };

  // The scripts' unit handle. Handles compare by entity only; the filter matters only where a
  // trigger is registered for any unit.
  struct Unit {
    Entity UnsafeEntity;
    UnitFilter filter;
    Unit() = default;
    explicit Unit(Entity entity) : UnsafeEntity(entity) {}
    // False with `e` null when the entity does not exist; raises "Invalid unit entity {0}" when
    // it exists without a UnitComponent.
    bool GetEntity(const Platform::Ecs::EntityManager& entityManager, Entity& e) const;
    // Raises "Unit {0} doesn't exist" when the entity does not exist.
    Entity GetEntityOrThrow(const Platform::Ecs::EntityManager& entityManager) const;
    std::string ToString() const { return UnsafeEntity.ToString(); }
    friend bool operator==(const Unit& a, const Unit& b) noexcept { return a.UnsafeEntity == b.UnsafeEntity; }
  };

  // The scripts' region handle; equality and text as for units.
  struct Region {
    Entity UnsafeEntity;
    Region() = default;
    explicit Region(Entity entity) : UnsafeEntity(entity) {}
    std::string ToString() const { return UnsafeEntity.ToString(); }
    friend bool operator==(const Region& a, const Region& b) noexcept { return a.UnsafeEntity == b.UnsafeEntity; }
  };

  struct Float2 {
    float x = 0;
    float y = 0;
    friend bool operator==(const Float2&, const Float2&) = default;
  };

  struct EffectContext {
    Unit caster;
    Unit source;
    Unit target;
    Float2 target_location;
    EffectContext() = default;
    EffectContext(Entity casterEntity, Entity sourceEntity, Entity targetEntity, Float3 location)
        : caster(casterEntity), source(sourceEntity), target(targetEntity), target_location{location.x, location.z} {}
    friend bool operator==(const EffectContext&, const EffectContext&) = default;
  };

  struct UnitBehaviorStatus {
    std::string name;
    std::int32_t stack_count = 0;
    // "({0}:{1})".
    std::string ToString() const { return "(" + name + ":" + std::to_string(stack_count) + ")"; }
  };

  struct Offset {
    double right = 0;
    double up = 0;
    double front = 0;
  };
  struct TextOptions {
    Offset offset;
    TextOptions() = default;
    explicit TextOptions(Offset o) : offset(o) {}
  };
  // Where a label or floating text sits on its unit.
  enum class UnitAttachmentPosition : std::int32_t { Center = 0, Top = 1, Origin = 2 };
  struct UnitLabelOptions {
    Offset offset;
    bool center_at_unit_origin = false;
    bool center_at_unit_top = false;
    UnitAttachmentPosition GetUnitAttachmentPosition() const noexcept {
      if (center_at_unit_origin) return UnitAttachmentPosition::Origin;
      if (center_at_unit_top) return UnitAttachmentPosition::Top;
      return UnitAttachmentPosition::Center;
    }
  };

  // Resolves UI sprite names for the scripting API; the HUD implements it.
  class ImageFinder {
   public:
    virtual ~ImageFinder() = default;
    virtual const void* FindImage(const std::string& name) = 0;
  };

  // What the runtime takes from the game world. Every member may be left empty: a missing name
  // resolver gives "", a missing entity manager makes every entity count as absent.
  struct World {
    Platform::Ecs::EntityManager* EntityManager = nullptr;
    Platform::Ecs::EntityManager* PresentationEntityManager = nullptr;
    TriggerTimerSource* Timers = nullptr;
    // Catalog names by id, for unit filters and the weapon and effect statics.
    std::function<std::string(std::int32_t unitTypeId)> UnitTypeName;
    std::function<std::string(std::int32_t weaponId)> WeaponName;
    std::function<std::string(std::int32_t effectId)> EffectName;
    // The effect of the level's catalog by name, for effect triggers; none when it lacks it.
    std::function<std::optional<std::int32_t>(const std::string& effectName)> EffectIdByName;
    // The level's input settings (key mappings), absent when the level has none.
    const vorn::engine::proto::InputSettings* InputSettings = nullptr;
    // Where values read from outside the simulation are logged and replayed, and where recorded
    // interface calls go; absent when nothing records.
    Simulation::InputProxy* Inputs = nullptr;
    // The level's merged data (read by data paths, never changed) and its trigger settings.
    const vorn::engine::proto::DataFile* ProtoData = nullptr;
    const vorn::engine::proto::TriggerSettings* TriggerSettings = nullptr;
    // The kind name of a catalog effect by name (its EffectType enumerator); none for a name the
    // catalog lacks.
    std::function<std::optional<std::string>(const std::string& effectName)> EffectTypeName;
    // The level's regions, for the region functions; absent when the level has no region system.
    ScriptRegions* Regions = nullptr;
    // The running game, for the unit, wave, behaviour and effect functions; absent outside a game.
    ScriptSimulation* Simulation = nullptr;
    // What Initialize hands the engine: the level's SharedData members.
    const std::vector<NamedScript>* ScriptData = nullptr;
    const std::vector<NamedScript>* GeneratedScriptData = nullptr;
    const Data::UserDataData* GeneratedUserData = nullptr;
    const std::string* DataProtoBytes = nullptr;
    std::int32_t RandomSeed = 0;
    const std::map<std::string, std::string>* RegistryModuleEntryMap = nullptr;
    const std::map<std::string, std::vector<NamedScript>>* AdditionalScriptData = nullptr;
  };

  // The "triggering" values and handles that scripts read as fields of VORN.
  struct ScriptingApi;

  // Managers (TriggerEventManagers.h).
  class CallbackList;
  class EntityEventManagerBase;
  class UnitEventManagerBase;
  class UnitEventManager;
  class UnitEventManagerWithData;
  class TimerEventManager;
  class UnitRegionEventManager;
  class EventManagerBase;
  class EffectEventManager;
  class JoystickButtonEventManager;
  class TriggerCallbackManager;

  // The debug flag "trigger_profiling" (off unless set), made when first asked for.
  static VivideUtil::DebugFlag& EnableTriggerProfiling();

  ScriptingSystem(World world, ScriptingEngineProvider* engineProvider, ImageFinder* imageFinder = nullptr,
                  Ui::InGameUi* inGameUi = nullptr);
  ~ScriptingSystem() override;
  ScriptingSystem(const ScriptingSystem&) = delete;
  ScriptingSystem& operator=(const ScriptingSystem&) = delete;

  // --- Life
  void Initialize() override;
  void Dispose();
  // Replaces the image finder the scripts' sprite look-ups use (the HUD sets itself once bound;
  // null: none). Only the runtime that owns the scripting statics changes them.
  void SetImageFinder(ImageFinder* imageFinder) noexcept;
  static ImageFinder* CurrentImageFinder() noexcept;

  // --- Running callbacks
  void RunTrigger(const ValidatedCallback& trigger, std::span<const ScriptArgument> arguments = {});
  void RunTrigger(const ValidatedCallback& trigger, const ScriptArgument& p1) { RunTrigger(trigger, std::span(&p1, 1)); }
  void Schedule(const ValidatedCallback& callback, float delay, bool useRealTime);
  // Raises "Trigger callback is not a lua function." unless the engine calls `callback` a function.
  ValidatedCallback ValidateCallback(const ScriptObject& callback);
  void RemoveAllTriggersFromEntity(Entity entity);

  // --- Handle counting (every store of a callback holds one count)
  // Holds of callbacks (registrations, slots, waiting scripts) and UI callbacks a level may have
  // at once: past it a registration raises "Too many trigger registrations ..." in its script.
  static constexpr std::int64_t MaxCallbackHolds = 1 << 18;
  // Raises that error when one more hold would be one too many (before a registration makes
  // anything, a timer say).
  void CheckRoomForRegistration() const;
  void Retain(const ValidatedCallback& callback);
  void Release(const ValidatedCallback& callback);
  std::int32_t RetainCount(const ValidatedCallback& callback) const;
  void AddSimpleTrigger(const ValidatedCallback& callback) { m_simpleTriggers.insert(callback); }
  bool IsSimpleTrigger(const ValidatedCallback& callback) const { return m_simpleTriggers.count(callback) != 0; }

  // --- UI callbacks: the widget owns the function; the runtime keeps a reference that the UI
  // marks dead when it destroys the widget.
  std::int32_t AddUiCallback(const ScriptObject& callback);
  void ForgetUiCallback(std::int32_t id);

  // --- Single slots and keyed maps (a new registration replaces the old one)
  enum class Slot : std::int32_t {
    LeftMouseDown, LeftMouseUp, RightMouseDown, RightMouseUp, MiddleMouseDown, MiddleMouseUp,
    SwipeTouchDown, SwipeTouchUp, TouchDown, TouchUp, FastForward, NextSpawnWave, QuestionButton,
    BackButton, CustomIap, Victory, Defeat, TextCommand, Count
  };
  enum class JoystickMap : std::int32_t { Move, Release, Tap, Swipe, Count };
  enum class KeyMap : std::int32_t { Down, Up, Count };
  void SetSlot(Slot slot, const ValidatedCallback& callback);
  const std::optional<ValidatedCallback>& GetSlot(Slot slot) const { return m_slots[static_cast<std::size_t>(slot)]; }
  void SetJoystickTrigger(JoystickMap map, std::int32_t joystickId, const ValidatedCallback& callback);
  bool HasJoystickTrigger(JoystickMap map, std::int32_t joystickId) const;
  void SetKeyMappedTrigger(KeyMap map, const std::string& name, const ValidatedCallback& callback);
  void AddOnDestroyTrigger(const ValidatedCallback& callback);

  // --- Diagnostics
  std::int32_t RegisteredEntities() const noexcept { return static_cast<std::int32_t>(m_registeredEntities.size()); }
  std::int32_t SimpleTriggers() const noexcept { return static_cast<std::int32_t>(m_simpleTriggers.size()); }
  std::int32_t UiCallbacks() const noexcept;
  Scripting::ScriptingEngine* GetScriptingEngine() const noexcept { return m_scriptingEngine; }
  const World& GetWorld() const noexcept { return m_world; }
  std::int32_t GetLuaMemorySize() override;
  std::string DumpTriggerProfiling() override;
  void RefreshUiStates() override;
  // The engine counts the scripts' work of each drain as one tick's.
  void OnDrainStart() override;
  void OnDrainEnd() override;

  // --- Managers, for the scripting API's registrations
  UnitEventManager& UnitSelectedEvents() { return *m_unitSelectedEventManager; }
  UnitEventManager& UnitDeselectedEvents() { return *m_unitDeselectedEventManager; }
  UnitEventManager& UnitDamageEvents() { return *m_unitDamageEventManager; }
  UnitEventManager& UnitCriticalDamageEvents() { return *m_unitCriticalDamageEventManager; }
  UnitEventManager& UnitHealEvents() { return *m_unitHealEventManager; }
  UnitEventManager& UnitSpawnEvents() { return *m_unitSpawnEventManager; }
  UnitEventManager& UnitDiedEvents() { return *m_unitDiedEventManager; }
  UnitEventManager& UnitRemovedEvents() { return *m_unitRemovedEventManager; }
  UnitEventManager& UnitMoveCommandEvents() { return *m_unitMoveCommandEventManager; }
  UnitEventManager& UnitIdleEvents() { return *m_unitIdleEventManager; }
  TimerEventManager& TimerEvents() { return *m_timerTrigger; }
  UnitEventManager& CallWaveEvents() { return *m_callWaveEventManager; }
  UnitEventManagerWithData& WaveSpawnEvents() { return *m_waveSpawnEventManager; }
  UnitEventManagerWithData& UnitUseAbilityEvents() { return *m_unitUseAbilityEventManager; }
  UnitEventManagerWithData& UnitUseWeaponEvents() { return *m_unitUseWeaponEventManager; }
  UnitEventManagerWithData& UnitCastAbilityEvents() { return *m_unitCastAbilityEventManager; }
  UnitEventManagerWithData& UnitActivateAbilityEvents() { return *m_unitActivateAbilityEventManager; }
  UnitEventManagerWithData& UnitAbilityOnOffEvents() { return *m_unitAbilityOnOffEventManager; }
  UnitEventManagerWithData& UnitDeactivateAbilityEvents() { return *m_unitDeactivateAbilityEventManager; }
  UnitEventManagerWithData& UnitBehaviorExpireEvents() { return *m_unitBehaviorExpireEventManager; }
  UnitEventManagerWithData& UnitBehaviorAddEvents() { return *m_unitBehaviorAddEventManager; }
  UnitEventManagerWithData& UnitBehaviorEnabledEvents() { return *m_unitBehaviorEnabledEventManager; }
  UnitEventManagerWithData& UnitBehaviorDisabledEvents() { return *m_unitBehaviorDisabledEventManager; }
  UnitEventManagerWithData& UnitBehaviorRemoveEvents() { return *m_unitBehaviorRemoveEventManager; }
  UnitEventManager& GoldChangedEvents() { return *m_onGoldChangedEventManager; }
  UnitRegionEventManager& UnitEnterRegionEvents() { return *m_onUnitEnterRegionEventManager; }
  UnitRegionEventManager& UnitLeaveRegionEvents() { return *m_onUnitLeaveRegionEventManager; }
  EffectEventManager& EffectEvents() { return *m_effectEventManager; }
  JoystickButtonEventManager& JoystickButtonEvents() { return *m_joystickButtonEventManager; }
  TriggerCallbackManager& TriggerCallbacks() { return *m_triggerCallbackManager; }
  // Every entity-keyed manager, in creation order.
  const std::vector<EntityEventManagerBase*>& TriggerEventManagers() const noexcept { return m_triggerEventManagers; }

  // --- Event entry points: unit events
  void OnUnitSelected(Entity entity);
  void OnUnitDeselected(Entity entity);
  void OnUnitDamage(Entity caster, Entity source, Entity target, Float3 targetLocation, float amount, bool critical);
  void OnUnitHeal(Entity caster, Entity source, Entity target, Float3 targetLocation, float amount);
  void OnUnitSpawn(Entity entity);
  void OnUnitDied(Entity entity, Entity killingUnit);
  void OnUnitRemoved(Entity entity);
  void OnUnitMoveCommand(Entity entity, Float3 targetPosition) override;
  void OnUnitIdle(Entity entity) override;
  void OnUnitCastAbility(Entity entity, std::int32_t abilityId, const std::string& name, Entity targetEntity,
                         Float3 targetPosition);
  void OnUnitUseAbility(Entity entity, std::int32_t abilityId, const std::string& name, Entity targetEntity,
                        Float3 targetPosition);
  void OnUnitActivateAbility(Entity entity, std::int32_t abilityId, const std::string& name);
  void OnUnitAbilityOnOff(Entity entity, std::int32_t abilityId, const std::string& abilityName, bool isOn) override;
  void OnUnitDeactivateAbility(Entity entity, std::int32_t abilityId, const std::string& name);
  void OnUnitUseWeapon(Entity entity, std::int32_t weaponId, Entity targetEntity, Float3 targetPosition) override;
  void OnUnitBehaviorAdd(Entity caster, Entity source, Entity target, Float3 targetLocation, std::int32_t behaviorId,
                         const std::string& name);
  void OnUnitBehaviorExpire(Entity entity, std::int32_t behaviorId, const std::string& name);
  void OnUnitBehaviorRemoved(Entity entity, std::int32_t behaviorId, const std::string& name);
  void OnUnitBehaviorEnabledDisabled(bool enabled, Entity target, std::int32_t behaviorId, const std::string& name);
  void OnUnitEnterRegion(Entity region, Entity unit) override;
  void OnUnitLeaveRegion(Entity region, Entity unit) override;

  // --- Game events
  void OnEffect(std::int32_t effectId, Entity caster, Entity source, Entity target, Float3 targetLocation);
  void OnGoldChanged(std::int32_t playerId, float amountChanged);
  // `status` is the spawn status name ("None", "NotStarted", "Delay", "CountDown", "Spawning", "Finished").
  void OnWaveStatusChange(std::int32_t waveId, const std::string& status);
  void OnWaveCalled(float remainingSeconds);
  void OnGenerateNextWave(std::int32_t waveId) override;
  void OnTimer(Entity entity, bool done) override;
  void OnGameEnd(bool victory) override;

  // --- Input events
  void OnMouseButton(std::int32_t mouseButtonId, std::int32_t mouseEventType, Entity targetEntity, Float3 position,
                     std::int32_t player) override;
  void OnTouchDown(Entity targetEntity, Float3 position, std::int32_t player) override;
  void OnTouchUp(Entity targetEntity, Float3 position, std::int32_t player) override;
  void OnSwipeTouchDown(float x, float y, std::int32_t player) override;
  void OnSwipeTouchUp(float x, float y, std::int32_t player) override;
  void OnSetFastForward(bool enabled) override;
  void OnJoystick(std::int32_t id, float horizontal, float vertical, std::int32_t player) override;
  void OnJoystickSwipe(std::int32_t id, float horizontal, float vertical, std::int32_t player) override;
  void OnJoystickRelease(std::int32_t id, std::int32_t player) override;
  void OnJoystickTap(std::int32_t id, std::int32_t player) override;
  void OnJoystickButton(std::int32_t buttonId, std::int32_t buttonEventType, std::int32_t player) override;
  void OnTextCommand(const std::string& command, std::int32_t player) override;
  void OnKeyMappedEvent(const Simulation::KeyMappedEventList& keyMappedEvents, std::int32_t player) override;
  void RunUiCallback(std::int32_t id) override;
  void RunTriggerCallback(std::int32_t instanceId, const Simulation::TriggerCallbackData* callbackData) override;
  void RunCustomIapCallback(const std::string& productId) override;

  // --- Outside the tick
  // The question (help) and back buttons. The scripts' callbacks of the two (SetQuestionButton,
  // SetBackButton) are persistent trigger callbacks whose instance ids are kept here: a press
  // records a run of that id on the input system, so the callback runs in the next admitted tick
  // on every device and in replays. A slot set without an id runs its callback at once.
  // OnBackButton is true when the scripts take the back button.
  void SetButtonCallbackId(Slot slot, std::int32_t instanceId);
  void RunQuestionButtonCallback();
  bool OnBackButton();

  // --- Arguments as the engine receives them
  static ScriptArgument ToArgument(const Unit& unit);
  static ScriptArgument ToArgument(const Region& region);
  static ScriptArgument ToArgument(Float2 point);
  static ScriptArgument ToArgument(const EffectContext& context);
  static ScriptArgument ToArgument(const UnitBehaviorStatus& status);
  static std::shared_ptr<const ScriptRecord> UnitRecord(const Unit& unit);

  // Whether an entity exists in the simulation world, and its UnitComponent when it has one.
  bool EntityExists(Entity entity) const;
  std::optional<std::string> UnitTypeNameOf(Entity entity) const;
  std::optional<std::int32_t> UnitTeamOf(Entity entity) const;

 private:
  friend class EntityEventManagerBase;
  friend class UnitRegionEventManager;
  void AddRegisteredEntity(Entity entity) { m_registeredEntities.insert(entity); }
  void RunSlot(Slot slot, std::span<const ScriptArgument> arguments = {});
  void RunPointerSlot(Slot slot, Entity targetEntity, Float3 position, std::int32_t player);
  void ReplaceStored(std::optional<ValidatedCallback>& store, const ValidatedCallback& callback);
  template <class Key>
  void ReplaceKeyed(std::map<Key, ValidatedCallback>& table, const Key& key, const ValidatedCallback& callback);

  // Press of a button with a recorded callback (SetButtonCallbackId); false without one.
  bool RecordButtonPress(std::int32_t instanceId);

  World m_world;
  std::int32_t m_questionButtonCallbackId = -1, m_backButtonCallbackId = -1;
  ScriptingEngineProvider* m_scriptingEngineProvider = nullptr;
  Scripting::ScriptingEngine* m_scriptingEngine = nullptr;
  bool m_disposed = false;

  std::vector<EntityEventManagerBase*> m_triggerEventManagers;
  std::set<Entity> m_registeredEntities;
  std::map<ScriptObject, std::int32_t> m_retainCounts;
  std::int64_t m_holds = 0;  // the sum of m_retainCounts
  std::set<ValidatedCallback> m_simpleTriggers;

  std::unique_ptr<UnitEventManager> m_unitSelectedEventManager;
  std::unique_ptr<UnitEventManager> m_unitDeselectedEventManager;
  std::unique_ptr<UnitEventManager> m_unitDamageEventManager;
  std::unique_ptr<UnitEventManager> m_unitCriticalDamageEventManager;
  std::unique_ptr<UnitEventManager> m_unitHealEventManager;
  std::unique_ptr<UnitEventManager> m_unitSpawnEventManager;
  std::unique_ptr<UnitEventManager> m_unitDiedEventManager;
  std::unique_ptr<UnitEventManager> m_unitRemovedEventManager;
  std::unique_ptr<UnitEventManager> m_unitMoveCommandEventManager;
  std::unique_ptr<UnitEventManager> m_unitIdleEventManager;
  std::unique_ptr<TimerEventManager> m_timerTrigger;
  std::unique_ptr<UnitEventManager> m_callWaveEventManager;
  std::unique_ptr<UnitEventManagerWithData> m_waveSpawnEventManager;
  std::unique_ptr<UnitEventManagerWithData> m_unitUseAbilityEventManager;
  std::unique_ptr<UnitEventManagerWithData> m_unitUseWeaponEventManager;
  std::unique_ptr<UnitEventManagerWithData> m_unitCastAbilityEventManager;
  std::unique_ptr<UnitEventManagerWithData> m_unitActivateAbilityEventManager;
  std::unique_ptr<UnitEventManagerWithData> m_unitAbilityOnOffEventManager;
  std::unique_ptr<UnitEventManagerWithData> m_unitDeactivateAbilityEventManager;
  std::unique_ptr<UnitEventManagerWithData> m_unitBehaviorExpireEventManager;
  std::unique_ptr<UnitEventManagerWithData> m_unitBehaviorAddEventManager;
  std::unique_ptr<UnitEventManagerWithData> m_unitBehaviorEnabledEventManager;
  std::unique_ptr<UnitEventManagerWithData> m_unitBehaviorDisabledEventManager;
  std::unique_ptr<UnitEventManagerWithData> m_unitBehaviorRemoveEventManager;
  std::unique_ptr<UnitEventManager> m_onGoldChangedEventManager;
  std::unique_ptr<UnitRegionEventManager> m_onUnitEnterRegionEventManager;
  std::unique_ptr<UnitRegionEventManager> m_onUnitLeaveRegionEventManager;
  std::unique_ptr<EffectEventManager> m_effectEventManager;
  std::unique_ptr<JoystickButtonEventManager> m_joystickButtonEventManager;
  std::unique_ptr<TriggerCallbackManager> m_triggerCallbackManager;

  std::array<std::optional<ValidatedCallback>, static_cast<std::size_t>(Slot::Count)> m_slots;
  std::array<std::map<std::int32_t, ValidatedCallback>, static_cast<std::size_t>(JoystickMap::Count)> m_joystickTriggers;
  std::array<std::map<std::string, ValidatedCallback>, static_cast<std::size_t>(KeyMap::Count)> m_keyMappedTriggers;
  struct UiCallback {
    ScriptObject Callback;
    bool Alive = true;
  };
  std::map<std::int32_t, UiCallback> m_uiCallbacks;
  std::int32_t m_lastUiCallbackId = 0;
  std::vector<ValidatedCallback> m_onDestroyTrigger;
  // The UI states modified in the tick (kept between ticks to reuse its storage), and the
  // data-binding values the UI reads until the next tick.
  std::vector<Ui::InGameUILayoutComponent*> m_modifiedUiStates;
  std::optional<std::map<std::string, ScriptValue>> m_dataBindingSnapshot;
};

// The ScriptingApi statics. Only the first three are cleared when a level ends; the triggering
// values keep their last value until the next event of their kind.
struct ScriptingSystem::ScriptingApi {
  static inline ScriptingSystem* m_owner = nullptr;
  static inline ImageFinder* m_imageFinder = nullptr;
  static inline Ui::InGameUi* m_inGameUi = nullptr;

  static inline const Unit UnitNull{};
  static inline const Unit UnitAny{};
  static inline const Region RegionAny{};

  static inline Unit TriggeringUnit{};
  static inline EffectContext TriggeringEffectContext{};
  static inline std::int32_t TriggeringButtonIndex = 0;
  static inline std::int32_t TriggeringWaveId = 0;
  static inline std::string TriggeringWaveStatus;
  static inline std::int32_t TriggeringAbilityId = 0;
  static inline std::string TriggeringAbilityName;
  static inline std::int32_t TriggeringWeaponId = 0;
  static inline std::string TriggeringWeaponName;
  static inline std::int32_t TriggeringBehaviorId = 0;
  static inline std::string TriggeringBehaviorName;
  static inline Region TriggeringRegion{};
  static inline std::int32_t TriggeringEffectId = 0;
  static inline std::string TriggeringEffectName;
  static inline Float2 TriggeringJoystickAxes{};
  static inline std::int32_t TriggeringJoystickId = 0;
  static inline std::int32_t TriggeringJoystickButtonId = 0;
  static inline std::int32_t TriggeringJoystickButtonEventType = 0;
  static inline std::int32_t TriggeringPlayerId = 0;
};

}  // namespace VORN::Engine::Scripting
