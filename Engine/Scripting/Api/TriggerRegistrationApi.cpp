// The TriggerAdd... functions: every registration of a script callback for an event. Each takes
// the callback as any script value and checks it (ValidateCallback); `simple` and `useRealTime`
// are trailing parameters that default to false.
#include <algorithm>
#include <stdexcept>

#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"
#include "Engine/Scripting/Runtime/TriggerEventManagers.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Scripting {

namespace {
using Api = ScriptingSystem::ScriptingApi;
using Unit = ScriptingSystem::Unit;
using Region = ScriptingSystem::Region;
using Slot = ScriptingSystem::Slot;
using JoystickMap = ScriptingSystem::JoystickMap;
using JoystickOptions = Scripting::JoystickOptions;
using JoystickButtonOptions = Scripting::JoystickButtonOptions;

// Fetched afresh for each registration and never cached here. ApiOwner raises when no level's
// runtime is bound, so a registration made outside a running level stops at this call.
ScriptingSystem& Owner() { return ApiOwner(); }

// Registers on a unit manager; `simple` adds the callback to the simple set.
template <class Manager>
void OnUnit(Manager& (ScriptingSystem::*manager)(), const Unit& unit, const ScriptObject& trigger, bool simple) {
  ScriptingSystem& owner = Owner();
  // The manager and the simple set both receive this checked form and not the raw script value, so
  // the two hold the same callback.
  const ValidatedCallback callback = owner.ValidateCallback(trigger);
  (owner.*manager)().RegisterTrigger(unit, callback);
  // Comes after RegisterTrigger, so a registration that raises does not leave its callback in the
  // simple set. The set is given the callback alone, without the unit or the event it was
  // registered for.
  if (simple) owner.AddSimpleTrigger(callback);
}

// Each macro defines one script function that forwards to OnUnit. Manager is the name of a
// ScriptingSystem accessor, passed as a pointer to member and called only once the callback has
// passed its check. This form has no `simple` parameter and never marks the callback.
#define VORN_UNIT_EVENT(Function, Manager)                                                              \
  void Function(Unit unit, ScriptObject trigger) { OnUnit(&ScriptingSystem::Manager, unit, trigger, false); }
// Here the script decides through a third parameter, so the registration of such a function must
// list three names, "simple" being the last.
#define VORN_SIMPLE_UNIT_EVENT(Function, Manager)                            \
  void Function(Unit unit, ScriptObject trigger, bool simple) {               \
    OnUnit(&ScriptingSystem::Manager, unit, trigger, simple);                 \
  }
// Marks the callback as simple on every registration. The function takes two parameters, so
// scripts cannot turn the mark off.
#define VORN_ALWAYS_SIMPLE_UNIT_EVENT(Function, Manager)                                               \
  void Function(Unit unit, ScriptObject trigger) { OnUnit(&ScriptingSystem::Manager, unit, trigger, true); }

// The macro chosen here fixes the C++ signature, and with it the number of names the matching
// r.Add line must give. Moving an event from one macro to another can therefore require changing
// that line too: Add throws std::logic_error when the counts differ.
VORN_UNIT_EVENT(TriggerAddUnitSelectedEvent, UnitSelectedEvents)
VORN_UNIT_EVENT(TriggerAddUnitDeselectedEvent, UnitDeselectedEvents)
VORN_ALWAYS_SIMPLE_UNIT_EVENT(TriggerAddUnitDamageEvent, UnitDamageEvents)
VORN_ALWAYS_SIMPLE_UNIT_EVENT(TriggerAddUnitCriticalDamageEvent, UnitCriticalDamageEvents)
VORN_ALWAYS_SIMPLE_UNIT_EVENT(TriggerAddUnitHealEvent, UnitHealEvents)
VORN_SIMPLE_UNIT_EVENT(TriggerAddUnitSpawnEvent, UnitSpawnEvents)
VORN_SIMPLE_UNIT_EVENT(TriggerAddUnitDiedEvent, UnitDiedEvents)
VORN_SIMPLE_UNIT_EVENT(TriggerAddUnitRemovedEvent, UnitRemovedEvents)
VORN_UNIT_EVENT(TriggerAddUnitMoveCommandEvent, UnitMoveCommandEvents)
VORN_UNIT_EVENT(TriggerAddCastAbilityEvent, UnitCastAbilityEvents)
VORN_UNIT_EVENT(TriggerAddUseAbilityEvent, UnitUseAbilityEvents)
VORN_UNIT_EVENT(TriggerAddActivateAbilityEvent, UnitActivateAbilityEvents)
VORN_UNIT_EVENT(TriggerAddDeactivateAbilityEvent, UnitDeactivateAbilityEvents)
VORN_UNIT_EVENT(TriggerAddUnitAbilityOnOffEvent, UnitAbilityOnOffEvents)
VORN_UNIT_EVENT(TriggerAddUseWeaponEvent, UnitUseWeaponEvents)
VORN_SIMPLE_UNIT_EVENT(TriggerAddBehaviorAddEvent, UnitBehaviorAddEvents)
VORN_UNIT_EVENT(TriggerAddBehaviorExpireEvent, UnitBehaviorExpireEvents)
VORN_UNIT_EVENT(TriggerAddBehaviorRemoveEvent, UnitBehaviorRemoveEvents)
VORN_UNIT_EVENT(TriggerAddBehaviorEnabledEvent, UnitBehaviorEnabledEvents)
VORN_UNIT_EVENT(TriggerAddBehaviorDisabledEvent, UnitBehaviorDisabledEvents)

#undef VORN_UNIT_EVENT
#undef VORN_SIMPLE_UNIT_EVENT
#undef VORN_ALWAYS_SIMPLE_UNIT_EVENT

// Idle triggers need a unit: the behaviour system raises the idle event only for units whose
// idle check is on.
void TriggerAddOnUnitIdleEvent(Unit unit, ScriptObject trigger) {
  ScriptingSystem& owner = Owner();
  // An entity that exists but has no team is refused as well. The error is raised and not just
  // reported, so the script's call ends here with nothing registered.
  if (!owner.EntityExists(unit.UnsafeEntity) || !owner.UnitTeamOf(unit.UnsafeEntity).has_value())
    throw std::runtime_error("TriggerAddOnUnitIdleEvent called on an invalid unit " + unit.ToString() + ".");
  // The handle is rebuilt from the entity alone, so nothing else the script's handle carried
  // reaches the manager.
  owner.UnitIdleEvents().RegisterTrigger(Unit(unit.UnsafeEntity), trigger);
}

// Regions: the unit handle's filter is dropped.
void TriggerAddUnitEnterRegionEvent(Unit unit, Region region, ScriptObject trigger) {
  // The manager takes the region first, the reverse of the order in which scripts pass the two.
  Owner().UnitEnterRegionEvents().RegisterTrigger(region, unit, trigger);
}
void TriggerAddUnitLeaveRegionEvent(Unit unit, Region region, ScriptObject trigger) {
  Owner().UnitLeaveRegionEvents().RegisterTrigger(region, unit, trigger);
}

// Game events: always for any unit, with an empty filter.
void TriggerAddWaveStatusChangeEvent(ScriptObject trigger) { Owner().WaveSpawnEvents().RegisterTrigger(Api::UnitAny, trigger); }
void TriggerAddCallWaveEvent(ScriptObject trigger) { Owner().CallWaveEvents().RegisterTrigger(Api::UnitAny, trigger); }
void TriggerAddOnGoldChangeEvent(ScriptObject trigger) { Owner().GoldChangedEvents().RegisterTrigger(Api::UnitAny, trigger); }

// Effect triggers are keyed by the effect's numeric id. The name is resolved once, at
// registration, and is not kept with the trigger.
void TriggerAddEffectEvent(std::string effectName, ScriptObject trigger, bool simple) {
  ScriptingSystem& owner = Owner();
  const ValidatedCallback callback = owner.ValidateCallback(trigger);
  // The world may supply no resolver. The empty function is tested before the call, and every name
  // then counts as unknown, which leads to the same report as a misspelt one.
  const auto& resolve = owner.GetWorld().EffectIdByName;
  const std::optional<std::int32_t> effectId = resolve ? resolve(effectName) : std::nullopt;
  // An unknown name is reported and the function returns. This happens before the manager and the
  // simple set are touched, so neither holds anything from the failed call.
  if (!effectId) {
    ApiSupport::ReportError("Invalid effect name: " + effectName);
    return;
  }
  owner.EffectEvents().RegisterTrigger(*effectId, callback);
  if (simple) owner.AddSimpleTrigger(callback);
}

// Timers: one trigger timer per registration, keyed by its entity.
void TriggerAddTimerEvent(const ScriptObject& trigger, float period, bool indefinite, std::int32_t lifeCount, bool useRealTime,
                          bool simple) {
  ScriptingSystem& owner = Owner();
  const ValidatedCallback callback = owner.ValidateCallback(trigger);
  TriggerTimerSource* timers = owner.GetWorld().Timers;
  // A level without a timer source cannot honour any timer registration, so this raises before the
  // callback is marked or stored.
  if (timers == nullptr) throw std::runtime_error("This level has no trigger timers.");
  owner.CheckRoomForRegistration();  // a refused registration makes no timer
  if (simple) owner.AddSimpleTrigger(callback);
  // The period is converted to fixed point here, so the timer source never sees the script's
  // float. Each call creates its own timer entity, so registering one function twice gives two
  // independent timers.
  const Entity timer = timers->CreateTriggerTimer(FP::FromFloat(period), indefinite, lifeCount, useRealTime);
  // A timer concerns no unit, hence the empty filter.
  owner.TimerEvents().RegisterTrigger(timer, callback, ScriptingSystem::UnitFilter{});
}
// A single run is a finite timer with a life count of 1: time 2.5 becomes period 2.5, indefinite
// false, lifeCount 1.
void TriggerAddTimerEventElapsed(ScriptObject trigger, float time, bool useRealTime, bool simple) {
  TriggerAddTimerEvent(trigger, time, false, 1, useRealTime, simple);
}
// The life count goes through as the script gave it, without a range check here. Period 0.5 with
// lifeCount 4 asks for a finite timer of four lives.
void TriggerAddTimerEventPeriodic(ScriptObject trigger, float period, std::int32_t lifeCount, bool useRealTime, bool simple) {
  TriggerAddTimerEvent(trigger, period, false, lifeCount, useRealTime, simple);
}
// The indefinite flag goes together with a life count of -1, so no script value is needed for the
// count.
void TriggerAddTimerEventPeriodicIndefinite(ScriptObject trigger, float period, bool useRealTime, bool simple) {
  TriggerAddTimerEvent(trigger, period, true, -1, useRealTime, simple);
}
// Not an event of its own but a timer with period 0 and one life, counted in game time and not
// marked simple. Nothing here checks that the map is only just starting: each call makes another
// such timer.
void OnMapStart(ScriptObject trigger) { TriggerAddTimerEvent(trigger, 0, false, 1, false, false); }

// Input events: single slots, a later registration replacing the earlier. The local player, when
// the game has one, is told to hand that kind of pointer event to the scripts.
ScriptLocalPlayer* LocalPlayer() {
  // Both the simulation and its local player may be absent. Callers take null as a normal case:
  // they store the trigger all the same and skip only the player's part.
  ScriptSimulation* simulation = Owner().GetWorld().Simulation;
  return simulation != nullptr ? simulation->LocalPlayer : nullptr;
}
void MouseEvent(std::int32_t mouseButtonId, const ScriptObject& trigger, bool up) {
  ScriptingSystem& owner = Owner();
  const ValidatedCallback callback = owner.ValidateCallback(trigger);
  // Indexed by button id and then by direction: rows are left, right and middle, column 0 is down
  // and column 1 is up. Button 1 with `up` set selects slots[1][1], RightMouseUp.
  static constexpr Slot slots[3][2] = {{Slot::LeftMouseDown, Slot::LeftMouseUp},
                                       {Slot::RightMouseDown, Slot::RightMouseUp},
                                       {Slot::MiddleMouseDown, Slot::MiddleMouseUp}};
  // This range guards the table lookup below and must stay in step with the table's three rows. A
  // bad id is reported, and neither the slot nor the player is changed.
  if (mouseButtonId < 0 || mouseButtonId > 2) {
    ApiSupport::ReportError("Mouse button id <" + std::to_string(mouseButtonId) + "> is not currently supported.");
    return;
  }
  // The slot is filled before the player is told to hand events over, so the callback is in place
  // by the time the first event arrives. The player gets the same 0 for down and 1 for up as the
  // table's columns.
  owner.SetSlot(slots[mouseButtonId][up ? 1 : 0], callback);
  if (ScriptLocalPlayer* player = LocalPlayer()) player->SetMouseOverride(mouseButtonId, up ? 1 : 0);
}
void TriggerAddMouseDownEvent(std::int32_t mouseButtonId, ScriptObject trigger) { MouseEvent(mouseButtonId, trigger, false); }
void TriggerAddMouseUpEvent(std::int32_t mouseButtonId, ScriptObject trigger) { MouseEvent(mouseButtonId, trigger, true); }

// Shares its name with the member it calls. The unqualified calls below reach this function, which
// checks the callback first; only the call through `owner` reaches the runtime's own SetSlot.
void SetSlot(Slot slot, const ScriptObject& trigger) {
  ScriptingSystem& owner = Owner();
  owner.SetSlot(slot, owner.ValidateCallback(trigger));
}
// If the callback is refused with an error, SetSlot does not return and the player keeps its
// former touch handling. The three touch registrations below rely on the same order.
void TriggerAddTouchDownEvent(ScriptObject trigger) {
  SetSlot(Slot::TouchDown, trigger);
  if (ScriptLocalPlayer* player = LocalPlayer()) player->SetTouchDownOverride();
}
void TriggerAddTouchUpEvent(ScriptObject trigger) {
  SetSlot(Slot::TouchUp, trigger);
  if (ScriptLocalPlayer* player = LocalPlayer()) player->SetTouchUpOverride();
}
// The two swipe events use separate slots but one switch on the player, so registering either of
// them turns touch swipes on.
void TriggerAddSwipeTouchDownEvent(ScriptObject trigger) {
  SetSlot(Slot::SwipeTouchDown, trigger);
  if (ScriptLocalPlayer* player = LocalPlayer()) player->EnableTouchSwipe();
}
void TriggerAddSwipeTouchUpEvent(ScriptObject trigger) {
  SetSlot(Slot::SwipeTouchUp, trigger);
  if (ScriptLocalPlayer* player = LocalPlayer()) player->EnableTouchSwipe();
}
// This event and the text command only fill their slot; the local player has nothing to be told.
void TriggerAddFastForwardEvent(ScriptObject trigger) { SetSlot(Slot::FastForward, trigger); }
void TriggerAddTextCommandEvent(ScriptObject trigger) { SetSlot(Slot::TextCommand, trigger); }

// Joysticks: keyed by joystick id. Taps and swipes need the joystick's move trigger first.
void SetJoystick(JoystickMap map, std::int32_t joystickId, const ScriptObject& trigger) {
  // The joystick id is not checked here. Release triggers can thus be stored for an id that has no
  // move trigger yet, while taps and swipes call RequireJoystick before they get here.
  ScriptingSystem& owner = Owner();
  owner.SetJoystickTrigger(map, joystickId, owner.ValidateCallback(trigger));
}
// The layout of a script joystick: a dynamic stick appears where the finger lands, so it is
// centred in its area; the anchors stay inside the parent.
JoystickOptions JoystickLayout(JoystickOptions options) {
  // The script's own anchor and offset are discarded for a dynamic stick: anchor (0.2, 0.8) with
  // offset (30, 0) becomes (0.5, 0.5) with (0, 0).
  if (options.dynamic_position) {
    options.anchor = {0.5f, 0.5f};
    options.offset = {0.0f, 0.0f};
  }
  // The anchor is a fraction of the parent on each axis, so 1.4 becomes 1 and -0.2 becomes 0. The
  // offset of a fixed stick is not limited.
  options.anchor.x = std::clamp(options.anchor.x, 0.0f, 1.0f);
  options.anchor.y = std::clamp(options.anchor.y, 0.0f, 1.0f);
  return options;
}
void TriggerAddJoystickEventWithJoystickOptions(ScriptObject trigger, JoystickOptions options) {
  ScriptingSystem& owner = Owner();
  const ValidatedCallback callback = owner.ValidateCallback(trigger);
  options = JoystickLayout(std::move(options));
  // A warning from the player is reported but does not stop the registration, so the move trigger
  // below is stored either way.
  if (ScriptLocalPlayer* player = LocalPlayer()) {
    const std::string warning = player->SetOrCreateJoystick(options);
    if (!warning.empty()) ApiSupport::ReportError(warning);
  }
  // Done with or without a local player. This entry is what RequireJoystick looks for, so later
  // tap and swipe registrations are accepted in a headless game or a replay just as in the played
  // one.
  owner.SetJoystickTrigger(JoystickMap::Move, options.joystick_id, callback);
}
void TriggerAddJoystickEvent(ScriptObject trigger) { TriggerAddJoystickEventWithJoystickOptions(trigger, JoystickOptions{}); }
// The form without an id stands for joystick 0.
void TriggerAddJoystickReleaseEvent(ScriptObject trigger) { SetJoystick(JoystickMap::Release, 0, trigger); }
void TriggerAddJoystickReleaseEventWithId(ScriptObject trigger, std::int32_t joystickId) {
  SetJoystick(JoystickMap::Release, joystickId, trigger);
}
// Asks the runtime's own trigger map and not the player's joysticks, so the answer does not depend
// on whether a stick is drawn. A missing joystick raises, and `function` is the script-visible
// name put into the message.
void RequireJoystick(const char* function, std::int32_t joystickId) {
  if (!Owner().HasJoystickTrigger(JoystickMap::Move, joystickId))
    throw std::runtime_error(std::string("Script: ") + function + " error: joystick with id " + std::to_string(joystickId) +
                             " has not been created.");
}
// The joystick check must come first: after SetJoystick, a refused call would already have stored
// its tap trigger. The duration and radius go only to the player; the runtime keeps just the
// callback under the joystick's id.
void TriggerAddJoystickTapEvent(ScriptObject trigger, std::int32_t joystickId, float validDuration, float validRadius) {
  RequireJoystick("TriggerAddJoystickTapEvent", joystickId);
  SetJoystick(JoystickMap::Tap, joystickId, trigger);
  if (ScriptLocalPlayer* player = LocalPlayer()) player->SetOrAddJoystickTap(joystickId, validDuration, validRadius);
}
void TriggerAddJoystickSwipeEvent(ScriptObject trigger, std::int32_t joystickId, float validDuration) {
  RequireJoystick("TriggerAddJoystickSwipeEvent", joystickId);
  SetJoystick(JoystickMap::Swipe, joystickId, trigger);
  if (ScriptLocalPlayer* player = LocalPlayer()) player->SetOrAddJoystickSwipe(joystickId, validDuration);
}

// Joystick buttons: the HUD's built-in buttons, ids 0 to JoystickButtonCount - 1. The range is
// the engine's, not the drawn HUD's, so a game without a HUD (a replay) registers the same
// triggers as the game it replays.
void TriggerAddJoystickButtonEvent(std::int32_t buttonId, ScriptObject trigger, JoystickButtonOptions options) {
  ScriptingSystem& owner = Owner();
  const ValidatedCallback callback = owner.ValidateCallback(trigger);
  constexpr std::int32_t count = ScriptLocalPlayer::JoystickButtonCount;
  // Valid ids stop one short of the count, so an id equal to it is refused. The report names count
  // - 1 as the highest id.
  if (buttonId < 0 || buttonId >= count) {
    ApiSupport::ReportError("Invalid Joystick button ID : <" + std::to_string(buttonId) + ">." + " Only range from 0 to " +
                            std::to_string(count - 1) + " is supported");
    return;
  }
  // The trigger is registered even when the options hide the button or no player exists; `hide`
  // only skips binding the button and its icon.
  owner.JoystickButtonEvents().RegisterTrigger(buttonId, callback);
  if (ScriptLocalPlayer* player = LocalPlayer(); player != nullptr && !options.hide) player->BindJoystickButton(buttonId, options.icon);
}

// Mapped keys: the level's input settings must name the key event.
void MappedKey(const char* function, ScriptingSystem::KeyMap map, const std::string& keyEventName, const ScriptObject& trigger) {
  ScriptingSystem& owner = Owner();
  const ValidatedCallback callback = owner.ValidateCallback(trigger);
  // May be null for a level without input settings. No key event is then declared, so every name
  // ends in the report below.
  const vorn::engine::proto::InputSettings* settings = owner.GetWorld().InputSettings;
  bool declared = false;
  if (settings != nullptr) {
    for (const auto& mapping : settings->key_mappings()) {
      // An exact, case-sensitive comparison. The list is walked only when a trigger is registered,
      // not on key presses.
      if (mapping.name() == keyEventName) {
        declared = true;
        break;
      }
    }
  }
  // Reported and not raised: the function returns and the trigger is not stored.
  if (!declared) {
    ApiSupport::ReportError(std::string(function) + " error: No input setting defined for event <" + keyEventName + ">.");
    return;
  }
  // Down and up triggers are kept in separate maps, so one key event name can have a callback for
  // each.
  owner.SetKeyMappedTrigger(map, keyEventName, callback);
}
// The function name is spelled out for the error message only. It has to be kept equal to the
// registered name by hand.
void TriggerAddMappedKeyDownEvent(std::string keyEventName, ScriptObject trigger) {
  MappedKey("TriggerAddMappedKeyDownEvent", ScriptingSystem::KeyMap::Down, keyEventName, trigger);
}
void TriggerAddMappedKeyUpEvent(std::string keyEventName, ScriptObject trigger) {
  MappedKey("TriggerAddMappedKeyUpEvent", ScriptingSystem::KeyMap::Up, keyEventName, trigger);
}

// Focus changes: a persistent callback of the trigger-callback manager. The local player's HUD
// (none headless or in a replay) hands each focus change on as a recorded run of that callback
// with the new state, so the callback runs inside a later tick and a replay runs it at the same
// tick from its inputs.
void TriggerOnFocusChange(ScriptObject trigger) {
  // Registered before the HUD is looked up and regardless of whether there is one, so a replay
  // makes the same registration as the recorded game.
  const std::int32_t instanceId = Owner().TriggerCallbacks().RegisterPersistent(trigger);
  // The HUD gets a handler built from the instance id, not the script function, so it cannot call
  // into the script directly.
  if (ScriptLocalPlayer* hud = ScriptSimulation::Current().LocalPlayer) hud->AddFocusChangeHandler(HostCallbacks::BoolResult(instanceId));
}

// Not a registration: sets the respawn countdown the unit's hero status slot shows once the unit
// dies. The HUD's own state, never the simulation's; a game without a HUD (headless, replays)
// has no slots and nothing happens.
void OnUnitSpawning(Unit unit, float duration) {
  ScriptingSystem& owner = Owner();
  // The same test as for idle triggers, but an invalid unit is ignored here without an error.
  if (!owner.EntityExists(unit.UnsafeEntity) || !owner.UnitTeamOf(unit.UnsafeEntity).has_value()) return;
  ScriptLocalPlayer* hud = ScriptSimulation::Current().LocalPlayer;
  if (hud == nullptr) return;
  // A false result means the unit has no status slot to show the countdown in, which is reported
  // and does not stop the script.
  if (!hud->SetHeroRespawnDuration(unit.UnsafeEntity, duration)) ApiSupport::ReportError("Can not find hero status frame");
}

}  // namespace

// Names are matched to the C++ parameters by position, and Add checks only their number, so two
// swapped names compile and register under the wrong types. The table of defaults is keyed by
// function and parameter name, so renaming either here has to be done there as well, or the
// parameter loses its default.
void RegisterTriggerFunctions(ScriptingApiRegistry& r) {
  r.Add("TriggerAddUnitSelectedEvent", {"unit", "trigger"}, &TriggerAddUnitSelectedEvent);
  r.Add("TriggerAddUnitDeselectedEvent", {"unit", "trigger"}, &TriggerAddUnitDeselectedEvent);
  r.Add("TriggerAddUnitDamageEvent", {"unit", "trigger"}, &TriggerAddUnitDamageEvent);
  r.Add("TriggerAddUnitCriticalDamageEvent", {"unit", "trigger"}, &TriggerAddUnitCriticalDamageEvent);
  r.Add("TriggerAddUnitHealEvent", {"unit", "trigger"}, &TriggerAddUnitHealEvent);
  // The types come from the signature: "simple" is the third name and takes the third parameter's
  // type, Bool. Its default of false is not given here but comes from the shared table.
  r.Add("TriggerAddUnitSpawnEvent", {"unit", "trigger", "simple"}, &TriggerAddUnitSpawnEvent);
  r.Add("TriggerAddUnitDiedEvent", {"unit", "trigger", "simple"}, &TriggerAddUnitDiedEvent);
  r.Add("TriggerAddUnitRemovedEvent", {"unit", "trigger", "simple"}, &TriggerAddUnitRemovedEvent);
  r.Add("TriggerAddUnitMoveCommandEvent", {"unit", "trigger"}, &TriggerAddUnitMoveCommandEvent);
  r.Add("TriggerAddOnUnitIdleEvent", {"unit", "trigger"}, &TriggerAddOnUnitIdleEvent);
  r.Add("TriggerAddCastAbilityEvent", {"unit", "trigger"}, &TriggerAddCastAbilityEvent);
  r.Add("TriggerAddUseAbilityEvent", {"unit", "trigger"}, &TriggerAddUseAbilityEvent);
  r.Add("TriggerAddActivateAbilityEvent", {"unit", "trigger"}, &TriggerAddActivateAbilityEvent);
  r.Add("TriggerAddDeactivateAbilityEvent", {"unit", "trigger"}, &TriggerAddDeactivateAbilityEvent);
  r.Add("TriggerAddUnitAbilityOnOffEvent", {"unit", "trigger"}, &TriggerAddUnitAbilityOnOffEvent);
  r.Add("TriggerAddUseWeaponEvent", {"unit", "trigger"}, &TriggerAddUseWeaponEvent);
  r.Add("TriggerAddBehaviorAddEvent", {"unit", "trigger", "simple"}, &TriggerAddBehaviorAddEvent);
  r.Add("TriggerAddBehaviorExpireEvent", {"unit", "trigger"}, &TriggerAddBehaviorExpireEvent);
  r.Add("TriggerAddBehaviorRemoveEvent", {"unit", "trigger"}, &TriggerAddBehaviorRemoveEvent);
  r.Add("TriggerAddBehaviorEnabledEvent", {"unit", "trigger"}, &TriggerAddBehaviorEnabledEvent);
  r.Add("TriggerAddBehaviorDisabledEvent", {"unit", "trigger"}, &TriggerAddBehaviorDisabledEvent);
  r.Add("TriggerAddUnitEnterRegionEvent", {"unit", "region", "trigger"}, &TriggerAddUnitEnterRegionEvent);
  r.Add("TriggerAddUnitLeaveRegionEvent", {"unit", "region", "trigger"}, &TriggerAddUnitLeaveRegionEvent);
  // Add returns a reference to the registered entry, which lets a marker be set in place.
  r.Add("TriggerAddWaveStatusChangeEvent", {"trigger"}, &TriggerAddWaveStatusChangeEvent).HideInWiki = true;
  r.Add("TriggerAddCallWaveEvent", {"trigger"}, &TriggerAddCallWaveEvent).HideInWiki = true;
  r.Add("TriggerAddOnGoldChangeEvent", {"trigger"}, &TriggerAddOnGoldChangeEvent);
  // The braces around the name choose the ApiParameterSpec constructor that takes a data type, so
  // tooling knows this text as the name of an effect. The parameter's script type is still String.
  r.Add("TriggerAddEffectEvent", {{"effectName", TriggerDataType::EFFECT}, "trigger", "simple"}, &TriggerAddEffectEvent);
  // Scripts reach timers only through these three functions and OnMapStart. The shared
  // TriggerAddTimerEvent, with its separate indefinite flag, is not registered.
  r.Add("TriggerAddTimerEventElapsed", {"trigger", "time", "useRealTime", "simple"}, &TriggerAddTimerEventElapsed);
  r.Add("TriggerAddTimerEventPeriodic", {"trigger", "period", "lifeCount", "useRealTime", "simple"},
        &TriggerAddTimerEventPeriodic);
  r.Add("TriggerAddTimerEventPeriodicIndefinite", {"trigger", "period", "useRealTime", "simple"},
        &TriggerAddTimerEventPeriodicIndefinite);
  r.Add("OnMapStart", {"trigger"}, &OnMapStart);
  r.Add("TriggerAddMouseDownEvent", {"mouseButtonId", "trigger"}, &TriggerAddMouseDownEvent);
  r.Add("TriggerAddMouseUpEvent", {"mouseButtonId", "trigger"}, &TriggerAddMouseUpEvent);
  r.Add("TriggerAddTouchDownEvent", {"trigger"}, &TriggerAddTouchDownEvent);
  r.Add("TriggerAddTouchUpEvent", {"trigger"}, &TriggerAddTouchUpEvent);
  r.Add("TriggerAddSwipeTouchDownEvent", {"trigger"}, &TriggerAddSwipeTouchDownEvent);
  r.Add("TriggerAddSwipeTouchUpEvent", {"trigger"}, &TriggerAddSwipeTouchUpEvent);
  // The registry keeps its functions in a vector, so this reference must not be used after the
  // next Add, which may move the entries.
  auto& fastForward = r.Add("TriggerAddFastForwardEvent", {"trigger"}, &TriggerAddFastForwardEvent);
  fastForward.HideInWiki = true;
  // Any text other than the empty one hides the function from the palette. The wiki flag is
  // separate, so both are set.
  fastForward.HideInTriggerGuiReason = "Only for brack moor";
  r.Add("TriggerAddTextCommandEvent", {"trigger"}, &TriggerAddTextCommandEvent);
  r.Add("TriggerAddJoystickEvent", {"trigger"}, &TriggerAddJoystickEvent);
  r.Add("TriggerAddJoystickReleaseEvent", {"trigger"}, &TriggerAddJoystickReleaseEvent);
  r.Add("TriggerAddJoystickReleaseEventWithId", {"trigger", "joystickId"}, &TriggerAddJoystickReleaseEventWithId);
  r.Add("TriggerAddJoystickTapEvent", {"trigger", "joystickId", "validDuration", "validRadius"}, &TriggerAddJoystickTapEvent);
  r.Add("TriggerAddJoystickSwipeEvent", {"trigger", "joystickId", "validDuration"}, &TriggerAddJoystickSwipeEvent);
  r.Add("TriggerAddJoystickEventWithJoystickOptions", {"trigger", "options"}, &TriggerAddJoystickEventWithJoystickOptions);
  r.Add("TriggerAddJoystickButtonEvent", {"buttonId", "trigger", "options"}, &TriggerAddJoystickButtonEvent);
  r.Add("TriggerAddMappedKeyDownEvent", {"keyEventName", "trigger"}, &TriggerAddMappedKeyDownEvent);
  r.Add("TriggerAddMappedKeyUpEvent", {"keyEventName", "trigger"}, &TriggerAddMappedKeyUpEvent);
  // Scripts and tooling see the parameter as "callback"; the C++ parameter's own name plays no
  // part.
  r.Add("TriggerOnFocusChange", {"callback"}, &TriggerOnFocusChange);
  // The one function of this group without a callback parameter. A unit and a float both have
  // plain forms, so Add also fills in its Direct call; the others take a ScriptObject and can only
  // be called through Invoke.
  r.Add("OnUnitSpawning", {"unit", "duration"}, &OnUnitSpawning);
}

}  // namespace VORN::Engine::Scripting
