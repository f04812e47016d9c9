/*
 * Holds the catalogue of functions that scripts can call and the helpers around it. Default builds
 * the shared registry on first use by running the registration functions in a fixed order, then
 * hands it out as const. AddFunction completes and checks a record before storing it, and
 * RequiredCount relies on that check. Overloads and Names scan the stored list from front to back,
 * so their results follow registration order.
 */
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"

#include <set>

#include "Engine/Scripting/Lua/ScriptingApiTables.h"

namespace VORN::Engine::Scripting {

// The names are for display and cannot be mapped back to a type: Table and TextParameters both
// give "table". A value without a case falls through to "?". The switch has no default label,
// which lets compilers warn about a newly added type that has no name yet.
const char* ApiTypeName(ApiType type) {
  switch (type) {
    case ApiType::Void: return "void";
    case ApiType::Bool: return "bool";
    case ApiType::Int: return "int";
    case ApiType::Float: return "float";
    case ApiType::Double: return "double";
    case ApiType::String: return "string";
    case ApiType::Unit: return "Unit";
    case ApiType::Region: return "Region";
    case ApiType::Float2: return "Float2";
    case ApiType::Float3: return "Float3";
    case ApiType::Callback: return "function";
    case ApiType::Table: return "table";
    case ApiType::StringList: return "string list";
    case ApiType::EffectContext: return "EffectContext";
    case ApiType::Any: return "any";
    case ApiType::Object: return "object";
    case ApiType::UnitList: return "Unit list";
    case ApiType::AnyList: return "list";
    case ApiType::BehaviorModifier: return "BehaviorModifier";
    case ApiType::WaypointOptions: return "WaypointOptions";
    case ApiType::SpawnWaveOptions: return "SpawnWaveOptions";
    case ApiType::SpawnGroupUnitList: return "List<SpawnGroupUnit>";
    case ApiType::RandomGenerator: return "FRandom";
    case ApiType::Frame: return "Frame";
    case ApiType::JoystickOptions: return "JoystickOptions";
    case ApiType::JoystickButtonOptions: return "JoystickButtonOptions";
    case ApiType::TextOptions: return "TextOptions";
    case ApiType::UnitLabelOptions: return "UnitLabelOptions";
    case ApiType::Offset: return "Offset";
    case ApiType::ScreenBackgroundOptions: return "ScreenBackgroundOptions";
    case ApiType::TextParameters: return "table";
    case ApiType::Tween: return "Tweener";
    case ApiType::BigHeadMessageOptions: return "BigHeadMessageOptions";
    case ApiType::CustomIapProduct: return "CustomIapProduct";
    case ApiType::CustomIapProductList: return "List<CustomIapProduct>";
  }
  return "?";
}

// Counts back from the end while parameters have defaults. For (a, b = 1, c = 2) it goes from 3 to
// 2 to 1 and stops at a, so one argument is required. An empty list gives 0 without being indexed.
std::size_t ApiFunction::RequiredCount() const {
  std::size_t required = Parameters.size();
  while (required > 0 && Parameters[required - 1].Default.has_value()) --required;
  return required;
}

// Defaults are filled in before the check so that those are checked too. A throw comes before the
// push, leaving the list as it was. A repeated name is accepted and becomes an overload.
ApiFunction& ScriptingApiRegistry::AddFunction(ApiFunction function) {
  ApplyParameterDefaults(function);
  // Defaults may only trail: a parameter with a default before one without could never be
  // left out.
  bool seenDefault = false;
  // With (a, b = 1, c), b sets seenDefault and c then throws; (a, b, c = 1) passes.
  for (const ApiParameter& parameter : function.Parameters) {
    if (parameter.Default.has_value()) seenDefault = true;
    else if (seenDefault)
      throw std::logic_error("scripting interface function " + function.Name + ": a default must not precede a required parameter");
  }
  ApplyInterfaceMarkers(function);
  m_functions.push_back(std::move(function));
  // The argument has been moved from by now, so the stored record is what callers get.
  return m_functions.back();
}

// The pointers refer to records inside the registry and must not outlive it. An unknown name gives
// an empty vector.
std::vector<const ApiFunction*> ScriptingApiRegistry::Overloads(const std::string& name) const {
  std::vector<const ApiFunction*> overloads;
  for (const ApiFunction& function : m_functions)
    if (function.Name == name) overloads.push_back(&function);
  return overloads;
}

// The set only filters: insert reports true the first time a name is seen, so A, B, A yields A, B
// in that order rather than sorted.
std::vector<std::string> ScriptingApiRegistry::Names() const {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const ApiFunction& function : m_functions)
    if (seen.insert(function.Name).second) names.push_back(function.Name);
  return names;
}

const ScriptingApiRegistry& ScriptingApiRegistry::Default() {
  // A static local is initialised once, even with several threads calling. If a registration
  // throws, it stays uninitialised and the next call builds it again from the start.
  static const ScriptingApiRegistry registry = [] {
    ScriptingApiRegistry built;
    // Moving a line here changes the order in which Names and Overloads list their entries.
    RegisterFrameFunctions(built);
    RegisterTriggerFunctions(built);
    RegisterDataFunctions(built);
    RegisterRecordedCallFunctions(built);
    RegisterRegionFunctions(built);
    RegisterWeatherFunctions(built);
    ScriptingApiTables::Register(built);
    RegisterUnitLifeFunctions(built);
    RegisterUnitStateFunctions(built);
    RegisterUnitOrderFunctions(built);
    RegisterCombatFunctions(built);
    RegisterGameFlowFunctions(built);
    RegisterBehaviorEffectFunctions(built);
    RegisterCameraFunctions(built);
    RegisterUiFrameFunctions(built);
    RegisterUiTextFunctions(built);
    RegisterUiBindingFunctions(built);
    RegisterHudUiCommandFunctions(built);
    RegisterPlatformFunctions(built);
    RegisterEnvironmentFunctions(built);
    RegisterHudDirectFunctions(built);
    RegisterUiLayoutFunctions(built);
    RegisterHudMenuFunctions(built);
    RegisterSnapshotFunctions(built);
    RegisterStatics(built);
    return built;
  }();
  return registry;
}

std::string InvalidArgumentsMessage(const std::string& name) {
  return "invalid arguments to VORN.Engine.Scripting.ScriptingSystem.ScriptingApi." + name + "!";
}

// Throws instead of returning null, so callers can use the reference untested. Fetch it anew for
// each call, as the owner is not there when no runtime is running.
ScriptingSystem& ApiOwner() {
  ScriptingSystem* owner = ScriptingSystem::ScriptingApi::m_owner;
  if (owner == nullptr) throw std::runtime_error("No level's scripting runtime is running.");
  return *owner;
}

}  // namespace VORN::Engine::Scripting
