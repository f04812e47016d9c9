// The trigger markers that the scripting interface's descriptors imply, and the record types
// of this build's interface that triggers may use.
#include <set>
#include <string_view>

#include "Engine/Scripting/Compiler/TriggerApi.h"

namespace VORN::Engine::Data {

using Scripting::ApiType;

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference, and FromRegistry copies it into each description. Records name each other by short
// name, so renaming one means changing every field type that mentions it, including those inside
// "List<...>".
const std::vector<CompositeTypeDescriptor>& TriggerApiDescription::BuiltInCompositeTypes() {
  using F = CompositeTypeDescriptor::Field;
  // The display name is set to the short name. The field list is taken by value so that it can be
  // moved into the descriptor.
  auto record = [](const char* name, std::vector<F> fields, bool opaque = false) {
    return CompositeTypeDescriptor{name, name, opaque, std::move(fields)};
  };
  // Order matters to readers of the list, but a record may mention one declared further down:
  // UnitLabelOptions uses Offset before Offset appears. Field types must therefore be resolved
  // against the complete list, not the part already walked. A field such as UnitFilter's team,
  // typed "std::optional<int32_t>", matches no accepted type name, so it is dropped at collection
  // while name stays.
  static const std::vector<CompositeTypeDescriptor> types = {
      record("UnitBehaviorStatus", {{"name", "string"}, {"stack_count", "int"}}),
      record("UnitFilter", {{"name", "string"}, {"team", "std::optional<int32_t>"}}),
      record("Unit", {}, true),
      record("Region", {}, true),
      record("Float2", {{"x", "float"}, {"y", "float"}}),
      record("AbilityCost", {{"health", "float"}, {"mana", "float"}, {"gold", "int"}}),
      record("BehaviorModifier", {{"scaled", "float"},
                                  {"unscaled", "float"},
                                  {"additive_factor", "float"},
                                  {"positive_unified_factor", "float"},
                                  {"negative_unified_factor", "float"},
                                  {"multiplier_factor", "float"}}),
      record("Float3", {{"x", "float"}, {"y", "float"}, {"z", "float"}}),
      record("EffectContext", {{"caster", "Unit"}, {"source", "Unit"}, {"target", "Unit"}, {"target_location", "Float2"}}),
      record("UnitLabelOptions", {{"offset", "Offset"}, {"center_at_unit_origin", "bool"}, {"center_at_unit_top", "bool"}}),
      record("Offset", {{"right", "float"}, {"up", "float"}, {"front", "float"}}),
      record("TextOptions", {{"offset", "Offset"}}),
      record("ColorRGBA", {{"r", "float"}, {"g", "float"}, {"b", "float"}, {"a", "float"}}),
      record("WaypointOptions",
             {{"waypoint_name", "string"}, {"dispersal", "float"}, {"use_natural_dispersal", "bool"}, {"node_index", "int"}}),
      record("ScreenBackgroundOptions", {{"color", "Engine::Color"}, {"duration", "float"}}),
      record("AreaOffset", {{"left", "float"},
                            {"right", "float"},
                            {"top", "float"},
                            {"bottom", "float"},
                            {"debug_draw_color", "ColorRGBA"}}),
      record("JoystickOptions", {{"parent", "Engine::SceneNode"},
                                 {"anchor", "Float2"},
                                 {"offset", "Float2"},
                                 {"disable_wasd", "bool"},
                                 {"disable_arrow_keys", "bool"},
                                 {"joystick_id", "int"},
                                 {"dynamic_position", "bool"},
                                 {"always_show", "bool"},
                                 {"radius", "float"},
                                 {"active_area_offset", "AreaOffset"},
                                 {"handle_icon", "string"},
                                 {"handle_icon_color", "ColorRGBA"},
                                 {"background_icon", "string"},
                                 {"background_icon_color", "ColorRGBA"},
                                 {"handle_rotation", "bool"}}),
      record("JoystickButtonOptions", {{"icon", "string"}, {"hide", "bool"}}),
      record("CustomIapProduct", {{"product_id", "string"}, {"price", "float"}}),
      record("BigHeadMessageOptions", {{"pause", "bool"},
                                       {"delay", "float"},
                                       {"on_dismiss", "std::function<void()>"},
                                       {"message_box_color", "Engine::Color"},
                                       {"title_box_color", "Engine::Color"}}),
      record("SpawnGroupUnit", {{"unit", "string"}, {"delay", "float"}, {"offset", "float"}}),
      record("SpawnGroup", {{"name", "string"},
                            {"route_name", "string"},
                            {"hide_wave_indicator", "bool"},
                            {"initial_delay", "float"},
                            {"group_pattern", "string"},
                            {"unit", "string"},
                            {"pattern", "string"},
                            {"count", "int"},
                            {"yield_group", "List<string>"}}),
      record("SpawnWaveInitialBehavior", {{"name", "string"}, {"stack", "int"}}),
      record("SpawnWaveOptions", {{"total_gold", "int"},
                                  {"bonus_gold", "int"},
                                  {"start_delay", "float"},
                                  {"call_wave_countdown", "float"},
                                  {"groups", "List<SpawnGroup>"},
                                  {"behaviors", "List<SpawnWaveInitialBehavior>"}}),
  };
  return types;
}

namespace {

// Events the compiler's table does not list yet, but that the interface registers.
constexpr std::string_view kUnlistedEvents[] = {
    "TriggerAddOnGoldChangeEvent",   "TriggerAddOnUnitIdleEvent",      "TriggerAddSwipeTouchDownEvent",
    "TriggerAddSwipeTouchUpEvent",   "TriggerAddUnitMoveCommandEvent", "TriggerOnFocusChange",
};

// One callback parameter in any position is enough. FromRegistry asks this only for the names in
// kUnlistedEvents, since a table entry already proves that a function is an event.
bool HasCallback(const Scripting::ApiFunction& function) {
  for (const Scripting::ApiParameter& parameter : function.Parameters)
    if (parameter.Type == ApiType::Callback) return true;
  return false;
}

// The type name of a context value "VORN.<static>", from the static's descriptor.
std::string ContextValueType(const Scripting::ScriptingApiRegistry& registry, std::string_view expression) {
  constexpr std::string_view kTable = "VORN.";
  // The view is a by-value parameter, so cutting the prefix leaves the caller's expression whole,
  // and the marker still stores the full "VORN.<static>" text.
  if (expression.starts_with(kTable)) {
    expression.remove_prefix(kTable.size());
    for (const Scripting::ApiStatic& value : registry.Statics())
      if (value.Name == expression) return Scripting::ApiTypeName(value.Type);
  }
  // Reached both when the expression lacks the prefix and when no registered static has the
  // remaining name.
  return "string";
}

// Passes only if the result and each parameter convert. Callbacks, tables and untyped values have
// no trigger type, so one such parameter rules the function out.
bool HasTriggerTypes(const Scripting::ApiFunction& function) {
  if (!TriggerData::TypeDeclaration::From(function.ReturnType)) return false;
  for (const Scripting::ApiParameter& parameter : function.Parameters)
    if (!TriggerData::TypeDeclaration::From(parameter.Type)) return false;
  return true;
}

}  // namespace

// Yields exactly one method per registered function, overloads included, even when no marker
// applies. Event and trigger function exclude each other, while documentation is decided
// separately.
TriggerApiDescription TriggerApiDescription::FromRegistry(const Scripting::ScriptingApiRegistry& registry) {
  TriggerApiDescription description;
  description.CompositeTypes = BuiltInCompositeTypes();
  // Names already given to a trigger function. The insertion is the last operand of the condition
  // below, so a form rejected earlier does not claim its name: if the first overload takes a table
  // and the second only numbers, the second gets the marker and any later one is refused.
  std::set<std::string> functionNames;
  for (const Scripting::ApiFunction& function : registry.Functions()) {
    TriggerApiMethod method;
    method.Function = function;
    // The lookup is by name alone, so every overload of a listed name becomes an event.
    const TriggerData::TriggerEvent* listed = TriggerData::FindTriggerEvent(function.Name);
    bool unlisted = false;
    for (std::string_view name : kUnlistedEvents) unlisted = unlisted || name == function.Name;
    // Being in the table suffices; an unlisted name also needs a callback parameter. The editor's
    // hide reason is not consulted for events.
    const bool isEvent = listed != nullptr || (unlisted && HasCallback(function));
    if (isEvent) {
      // The two empty lists are the globals and callbacks. They stay empty for an unlisted event,
      // as there is no table entry to fill them from.
      TriggerEventMarker event{"Event", function.Name, function.Summary, {}, {}};
      if (listed != nullptr) {
        for (const auto& [name, expression] : listed->ContextParameters)
          event.Globals.push_back({name, ContextValueType(registry, expression), expression});
        int32_t position = 0;
        // The table stores type before name, while the marker takes position, name, type. Entries
        // ("int", "a") and ("string", "b") become {0, "a", "int"} and {1, "b", "string"}.
        for (const auto& [type, name] : listed->CallbackParameters) event.Callbacks.push_back({position++, name, type});
      }
      method.Event = std::move(event);
    } else if (function.HideInTriggerGuiReason.empty() && TriggerData::FindInternalFunction(function.Name) == nullptr &&
               HasTriggerTypes(function) && functionNames.insert(function.Name).second) {
      method.TriggerFunction = TriggerFunctionMarker{"Function", function.Name, function.Summary};
    }
    // Independent of the branches above: a function hidden from the trigger editor, or a later
    // overload, is still documented.
    if (!function.HideInWiki) {
      TriggerDocMarker doc;
      doc.Label = isEvent ? "Event" : "Function";
      doc.DocType = isEvent ? TriggerDocType::Event : TriggerDocType::Function;
      // An empty summary leaves the field unset rather than holding an empty text. Parameter
      // comments are never set here.
      if (!function.Summary.empty()) doc.Summary = function.Summary;
      method.Doc = std::move(doc);
    }
    description.Methods.push_back(std::move(method));
  }
  return description;
}

}  // namespace VORN::Engine::Data
