// The static tables of the trigger compiler: the built-in trigger functions with their Lua
// formatters and the events that a trigger can listen to.
#include <algorithm>

#include "Engine/Scripting/Compiler/TriggerData.h"

namespace VORN::Engine::Data {

namespace {

using Operand = TriggerData::Operand;
using InternalFunction = TriggerData::InternalFunction;
using TriggerEvent = TriggerData::TriggerEvent;

// Formatters take exactly as many operands as the function declares parameters.
template <const char* Text>
std::string Fixed(std::span<const Operand>) {
  // The operands are ignored, so this fits functions that declare no parameters. The text is a
  // template argument, which gives each constant its own plain function whose address fits the
  // Formatter pointer without any captured state.
  return Text;
}

// Joins the operand texts as call arguments: with kMax and the operands "1" and "a or b" the
// result is "math.max(1, a or b)". Operands that are not atoms need no parentheses here, because
// the commas and the closing bracket already delimit them. An empty span gives "Callee()".
template <const char* Callee>
std::string Call(std::span<const Operand> operands) {
  std::string text = Callee;
  text += '(';
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (i != 0) text += ", ";
    text += operands[i].text;
  }
  text += ')';
  return text;
}

// Concatenation binds tighter than comparisons and logic, so an operand that is not an atom is
// put in parentheses to keep the meaning of the tree.
std::string Combine(std::span<const Operand> operands) {
  // For example, a non-atom "a == b" joined with the atom "c" gives "((a == b) .. c)". Without the
  // inner parentheses Lua would read it as a == (b .. c).
  auto operand = [](const Operand& o) { return o.atom ? o.text : "(" + o.text + ")"; };
  // Both operands are read without a size check, so the table entry that uses this formatter has
  // to declare two parameters. The outer parentheses let the result stand inside a larger
  // expression, and the spaces around ".." matter for numerals: Lua reads "1..2" as a malformed
  // number, but "1 .. 2" as a concatenation.
  return "(" + operand(operands[0]) + " .. " + operand(operands[1]) + ")";
}

// These are named arrays because a string literal cannot be a template argument itself, while the
// address of a namespace-scope array can. Replacing one with a literal at the point of use, as in
// Call<"VORN.Wait">, would not compile.
constexpr char kWait[] = "VORN.Wait";
constexpr char kToString[] = "tostring";
constexpr char kAbs[] = "math.abs";
constexpr char kRandom[] = "math.random";
constexpr char kAcos[] = "math.acos";
constexpr char kAsin[] = "math.asin";
constexpr char kAtan[] = "math.atan";
constexpr char kCeil[] = "math.ceil";
constexpr char kCos[] = "math.cos";
constexpr char kDeg[] = "math.deg";
constexpr char kExp[] = "math.exp";
constexpr char kFloor[] = "math.floor";
constexpr char kMax[] = "math.max";
constexpr char kMin[] = "math.min";
constexpr char kPow[] = "math.pow";
constexpr char kSin[] = "math.sin";
constexpr char kSqrt[] = "math.sqrt";
constexpr char kTan[] = "math.tan";
constexpr char kUnitAny[] = "VORN.UnitAny";
constexpr char kTriggeringUnit[] = "VORN.TriggeringUnit";
constexpr char kWeaponId[] = "VORN.TriggeringWeaponId";
constexpr char kWeaponName[] = "VORN.TriggeringWeaponName";
constexpr char kEffectId[] = "VORN.TriggeringEffectId";
constexpr char kEffectName[] = "VORN.TriggeringEffectName";
constexpr char kAbilityId[] = "VORN.TriggeringAbilityId";
constexpr char kAbilityName[] = "VORN.TriggeringAbilityName";
constexpr char kBehaviorId[] = "VORN.TriggeringBehaviorId";
constexpr char kBehaviorName[] = "VORN.TriggeringBehaviorName";
constexpr char kJoystickAxes[] = "VORN.TriggeringJoystickAxes";
// Lua's generator must follow the level's seed, never the wall clock: the simulation is
// deterministic and replays rerun it. The scripting interface publishes the level's seed.
constexpr char kRandomseed[] = "math.randomseed(VORN.RandomSeed)";

// Type names as they appear in ReturnType and Parameter::Type. The formatters do not look at them,
// so changing one alters the description given to the tooling and not the generated Lua.
constexpr char kNumber[] = "Number";
constexpr char kBoolean[] = "Boolean";
constexpr char kString[] = "String";

// IsCall is false because the text is a bare expression such as "VORN.TriggeringUnit", which Lua
// rejects as a statement. The empty parameter list matches the Fixed formatters passed in, which
// read no operands.
InternalFunction Variable(const char* display, const char* returns, std::string (*formatter)(std::span<const Operand>)) {
  return {"Variable", display, returns, {}, formatter, false};
}

// For functions that return a number. The parameter count given here decides how many arguments
// Call writes, since Call loops over whatever operands it receives.
InternalFunction Math(const char* display, std::vector<InternalFunction::Parameter> parameters,
                      std::string (*formatter)(std::span<const Operand>)) {
  return {"Math", display, kNumber, std::move(parameters), formatter, true};
}

std::vector<std::pair<std::string, InternalFunction>> BuildInternalFunctions() {
  // Shared by the one- and two-argument entries below. Math takes its list by value, so each entry
  // moves from its own copy and these two stay intact.
  const std::vector<InternalFunction::Parameter> value = {{"value", kNumber}};
  const std::vector<InternalFunction::Parameter> xy = {{"x", kNumber}, {"y", kNumber}};
  // The string in front of each entry is the key that FindInternalFunction compares, and it can
  // differ from the Lua name: "VividAny" style keys are matched exactly as spelled in the table.
  // Math.Randomseed is written out in full because the Math helper would set its return type to
  // Number; it pairs Fixed with IsCall true, as its text already contains the argument list.
  // Combine.Two.Strings has IsCall false, since a parenthesised concatenation is no Lua statement.
  return {
      {"Wait", {"Game", "Wait For Seconds", "Void", {{"seconds", kNumber}}, Call<kWait>, true}},
      {"VivideAny", Variable("Any Unit", "ScriptingSystem.Unit", Fixed<kUnitAny>)},
      {"TriggeringUnit", Variable("Triggering Unit", "ScriptingSystem.Unit", Fixed<kTriggeringUnit>)},
      {"TriggeringWeaponId", Variable("Triggering Weapon Id", kNumber, Fixed<kWeaponId>)},
      {"TriggeringWeaponName", Variable("Triggering Weapon Name", kString, Fixed<kWeaponName>)},
      {"TriggeringEffectId", Variable("Triggering Effect Id", kNumber, Fixed<kEffectId>)},
      {"TriggeringEffectName", Variable("Triggering Effect Name", kString, Fixed<kEffectName>)},
      {"TriggeringAbilityId", Variable("Triggering Ability Id", kNumber, Fixed<kAbilityId>)},
      {"TriggeringAbilityName", Variable("Triggering Ability Name", kString, Fixed<kAbilityName>)},
      {"TriggeringBehaviorId", Variable("Triggering Behavior Id", kNumber, Fixed<kBehaviorId>)},
      {"TriggeringBehaviorName", Variable("Triggering Behavior Name", kString, Fixed<kBehaviorName>)},
      {"TriggeringJoystickAxes", Variable("Triggering Joystick Axes", "ScriptingSystem.Float2", Fixed<kJoystickAxes>)},
      {"Number.ToString", {"Conversion", "Convert Number To String", kString, {{"value", kNumber}}, Call<kToString>, true}},
      {"Boolean.ToString", {"Conversion", "Convert Boolean To String", kString, {{"value", kBoolean}}, Call<kToString>, true}},
      {"Combine.Two.Strings",
       {"String", "Combine Two Strings", kString, {{"string1", kString}, {"string2", kString}}, Combine, false}},
      {"Math.Abs", Math("Abs", value, Call<kAbs>)},
      {"Math.Randomseed", {"Math", "Randomseed", "Void", {}, Fixed<kRandomseed>, true}},
      {"Math.Random", Math("Random", xy, Call<kRandom>)},
      {"Math.Acos", Math("Acos", value, Call<kAcos>)},
      {"Math.Asin", Math("Asin", value, Call<kAsin>)},
      {"Math.Atan", Math("Atan", value, Call<kAtan>)},
      {"Math.Ceil", Math("Ceil", value, Call<kCeil>)},
      {"Math.Cos", Math("Cos", value, Call<kCos>)},
      {"Math.Deg", Math("Deg", value, Call<kDeg>)},
      {"Math.Exp", Math("Exp", value, Call<kExp>)},
      {"Math.Floor", Math("Floor", value, Call<kFloor>)},
      {"Math.Max", Math("Max", xy, Call<kMax>)},
      {"Math.Min", Math("Min", xy, Call<kMin>)},
      {"Math.Pow", Math("Pow", {{"base", kNumber}, {"exponent", kNumber}}, Call<kPow>)},
      {"Math.Sin", Math("Sin", value, Call<kSin>)},
      {"Math.Sqrt", Math("Sqrt", value, Call<kSqrt>)},
      {"Math.Tan", Math("Tan", value, Call<kTan>)},
  };
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The lists from here to kR hold (variable id, Lua expression) pairs and are shared between
// events: an entry added to kU reaches all eight events that use it. They are namespace-scope
// objects initialised at program start, and BuildTriggerEvents copies them, so the event table
// must first be requested after that, not from another source file's static initialiser.
const Pairs kU = {{"triggering_unit", "VORN.TriggeringUnit"}};
const Pairs kA = {{"triggering_ability_id", "VORN.TriggeringAbilityId"},
                  {"triggering_ability_name", "VORN.TriggeringAbilityName"},
                  {"triggering_unit", "VORN.TriggeringUnit"}};
const Pairs kB = {{"triggering_behavior_id", "VORN.TriggeringBehaviorId"},
                  {"triggering_behavior_name", "VORN.TriggeringBehaviorName"},
                  {"triggering_unit", "VORN.TriggeringUnit"}};
const Pairs kW = {{"triggering_unit", "VORN.TriggeringUnit"},
                  {"triggering_weapon_id", "VORN.TriggeringWeaponId"},
                  {"triggering_weapon_name", "VORN.TriggeringWeaponName"}};
const Pairs kV = {{"triggering_wave_id", "VORN.TriggeringWaveId"}, {"triggering_wave_status", "VORN.TriggeringWaveStatus"}};
const Pairs kJ = {{"triggering_joystick_axes", "VORN.TriggeringJoystickAxes"},
                  {"triggering_joystick_id", "VORN.TriggeringJoystickId"}};
// Shared by the tap, swipe and both release events, which offer the joystick's id but not its
// axes; kJ has both.
const Pairs kK = {{"triggering_joystick_id", "VORN.TriggeringJoystickId"}};
const Pairs kN = {{"triggering_joystick_button_event_type", "VORN.TriggeringJoystickButtonEventType"},
                  {"triggering_joystick_button_id", "VORN.TriggeringJoystickButtonId"}};
const Pairs kR = {{"triggering_region", "VORN.TriggeringRegion"}, {"triggering_unit", "VORN.TriggeringUnit"}};
// Stands for an empty list in either role, context or callback parameters. It is also the default
// argument of the lambda in BuildTriggerEvents, so it has to be declared before that function.
const Pairs kNone = {};

// The pair order turns round here: these callback lists hold (type name, parameter name), while
// the context lists above put the name first. Both share the alias Pairs, so the compiler does not
// notice a swapped pair.
const Pairs kRemainingSeconds = {{"float", "remaining_seconds"}};
const Pairs kPosition = {{"ScriptingSystem.Float2", "position"}};
const Pairs kCommand = {{"string", "command"}};
// The interface names this parameter "key event name"; a parameter list needs a Lua name.
const Pairs kKeyEventName = {{"string", "key_event_name"}};

// The position counts the registration arguments that come before the callback. With 0 the
// callback is the first argument; with 2, as for the region events, it is the third, after two
// others.
std::vector<std::pair<std::string, TriggerEvent>> BuildTriggerEvents() {
  // The position comes second here so that the callback list can be left out, but it is the last
  // member of TriggerEvent. The initialiser below reorders them and copies both lists, so an event
  // keeps no reference to the shared constants.
  auto e = [](const char* name, int32_t position, const Pairs& context, const Pairs& callback = kNone) {
    return std::pair<std::string, TriggerEvent>(name, TriggerEvent{context, callback, position});
  };
  return {
      e("TriggerAddUnitSelectedEvent", 1, kU),
      e("TriggerAddUnitDeselectedEvent", 1, kU),
      e("TriggerAddUnitDamageEvent", 1, kU),
      e("TriggerAddUnitCriticalDamageEvent", 1, kU),
      e("TriggerAddUnitHealEvent", 1, kU),
      e("TriggerAddUnitSpawnEvent", 1, kU),
      e("TriggerAddTimerEventElapsed", 0, kNone),
      e("OnMapStart", 0, kNone),
      e("TriggerAddTimerEventPeriodic", 0, kNone),
      e("TriggerAddTimerEventPeriodicIndefinite", 0, kNone),
      e("TriggerAddUnitDiedEvent", 1, kU),
      e("TriggerAddUnitRemovedEvent", 1, kU),
      e("TriggerAddWaveStatusChangeEvent", 0, kV),
      e("TriggerAddCallWaveEvent", 0, kNone, kRemainingSeconds),
      e("TriggerAddCastAbilityEvent", 1, kA),
      e("TriggerAddMouseDownEvent", 1, kNone, kPosition),
      e("TriggerAddMouseUpEvent", 1, kNone, kPosition),
      e("TriggerAddTouchDownEvent", 0, kNone, kPosition),
      e("TriggerAddTouchUpEvent", 0, kNone, kPosition),
      e("TriggerAddJoystickEvent", 0, kJ),
      e("TriggerAddJoystickEventWithJoystickOptions", 0, kNone),
      e("TriggerAddJoystickTapEvent", 0, kK),
      e("TriggerAddJoystickSwipeEvent", 0, kK),
      e("TriggerAddJoystickReleaseEvent", 0, kK),
      e("TriggerAddJoystickReleaseEventWithId", 0, kK),
      e("TriggerAddUseWeaponEvent", 1, kW),
      e("TriggerAddUseAbilityEvent", 1, kA),
      e("TriggerAddActivateAbilityEvent", 1, kA),
      e("TriggerAddUnitAbilityOnOffEvent", 1, kA),
      e("TriggerAddDeactivateAbilityEvent", 1, kA),
      e("TriggerAddBehaviorAddEvent", 1, kB),
      e("TriggerAddBehaviorExpireEvent", 1, kB),
      e("TriggerAddBehaviorDisabledEvent", 1, kB),
      e("TriggerAddBehaviorEnabledEvent", 1, kB),
      e("TriggerAddBehaviorRemoveEvent", 1, kB),
      e("TriggerAddEffectEvent", 1, kNone),
      e("TriggerAddTextCommandEvent", 0, kNone, kCommand),
      e("TriggerAddJoystickButtonEvent", 1, kN),
      e("TriggerAddMappedKeyDownEvent", 1, kNone, kKeyEventName),
      e("TriggerAddMappedKeyUpEvent", 1, kNone, kKeyEventName),
      e("TriggerAddUnitEnterRegionEvent", 2, kR),
      e("TriggerAddUnitLeaveRegionEvent", 2, kR),
  };
}

// A linear search that returns the first match, so a duplicate key added further down a table
// would never be found. The result points into the table itself: pass a table that outlives the
// pointer and is not modified afterwards, as the two static ones are.
template <class Value>
const Value* FindByKey(const std::vector<std::pair<std::string, Value>>& table, std::string_view key) {
  // The comparison is exact and case-sensitive, and comparing with a string_view needs no
  // temporary string.
  const auto found = std::find_if(table.begin(), table.end(), [key](const auto& entry) { return entry.first == key; });
  return found == table.end() ? nullptr : &found->second;
}

}  // namespace

const std::vector<std::pair<std::string, InternalFunction>>& TriggerData::InternalFunctions() {
  // The language guarantees that a local static is initialised once even when several threads
  // arrive together; the others wait for the finished table. Because it is const from then on,
  // later reads need no lock.
  static const auto table = BuildInternalFunctions();
  return table;
}

const std::vector<std::pair<std::string, TriggerEvent>>& TriggerData::TriggerEvents() {
  // Building on first call rather than at program start lets the shared lists above be initialised
  // before they are copied.
  static const auto table = BuildTriggerEvents();
  return table;
}

// Takes the table key, not the display name: "Math.Abs" finds an entry, "Abs" gives nullptr.
// Callers must check for nullptr; any other result stays valid until the static tables are
// destroyed at program exit.
const InternalFunction* TriggerData::FindInternalFunction(std::string_view key) {
  return FindByKey(InternalFunctions(), key);
}

// Follows the same contract, with the registration function's name as key, for example
// "OnMapStart"; an unknown name gives nullptr.
const TriggerEvent* TriggerData::FindTriggerEvent(std::string_view name) { return FindByKey(TriggerEvents(), name); }

}  // namespace VORN::Engine::Data
