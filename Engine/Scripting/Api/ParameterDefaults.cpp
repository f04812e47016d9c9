// The trailing parameters of the interface that scripts may leave out, and the value each then
// takes: one table for the whole interface, applied to every function as it is registered (the
// registrations name parameters only). A function of a listed name gets the default for each
// listed parameter it has, in every one of its forms.
#include <stdexcept>
#include <string_view>
#include <variant>

#include "Engine/Scripting/Api/ScriptingApiRegistry.h"

namespace VORN::Engine::Scripting {

namespace {

// "Nothing": an absent value of the parameter's type (no callback, no table, no text).
struct Nothing {};
using DefaultValue = std::variant<Nothing, bool, double>;

// One cell of a row: the exact parameter name and the value it falls back to, not yet tied to a
// type. The same cell can serve functions that declare the parameter with different types, because
// Convert picks the final type for each function.
struct ParameterDefault {
  std::string_view Parameter;
  // Numbers are written as doubles (0.0, not 0) even where the parameter is an int, since the
  // variant has no integer alternative.
  DefaultValue Value;
};

// One row: each listed function gets each listed parameter's default. Both lists only refer to
// arrays held elsewhere. Those arrays live as long as kDefaults because the rows are braced in
// place; a row assembled from temporary lists at run time would be left dangling.
struct FunctionDefaults {
  std::initializer_list<std::string_view> Functions;
  std::initializer_list<ParameterDefault> Parameters;
};

// Names match exactly, including case. If a function and parameter pair stood in two rows, the
// later row would win, because ApplyParameterDefaults goes through the whole table and overwrites.
const FunctionDefaults kDefaults[] = {
    {{"CreateUnit", "CreateUnitAsync", "CreateChildUnit"}, {{"dx", 0.0}, {"dz", 1.0}}},
    {{"TurnUnitTowards"}, {{"duration", 0.0}}},
    {{"RemoveTag"}, {{"stackCount", 0.0}}},
    {{"PlayLevel"}, {{"data", Nothing{}}, {"usedUnits", Nothing{}}}},
    {{"TriggerAddUnitSpawnEvent", "TriggerAddUnitDiedEvent", "TriggerAddUnitRemovedEvent", "TriggerAddBehaviorAddEvent",
      "TriggerAddEffectEvent"},
     {{"simple", false}}},
    {{"TriggerAddTimerEventElapsed", "TriggerAddTimerEventPeriodic", "TriggerAddTimerEventPeriodicIndefinite"},
     {{"useRealTime", false}, {"simple", false}}},
    {{"CastAbility", "CastAbilityAtPosition"}, {{"immediate", false}}},
    {{"GetWaypointPathStartPosition"}, {{"dispersal", 0.5}}},
    {{"SetCameraFocusUnit", "SetCameraFocusUnitForPlayer"}, {{"offsetX", 0.0}, {"offsetY", 0.0}}},
    {{"SetCameraFocus", "SetCameraDistance"}, {{"duration", 1.0}, {"useGameTime", false}}},
    {{"SetCameraFocusSmoothOvertime", "SetCameraFocusSmoothOvertimeForPlayer", "SetCameraDistanceSmoothOvertime",
      "SetCameraDistanceSmoothOvertimeForPlayer", "SetCameraOrthographicSize", "SetCameraPitchSmoothOvertime",
      "SetCameraPitchSmoothOvertimeForPlayer", "SetCameraYawSmoothOvertime", "SetCameraYawSmoothOvertimeForPlayer"},
     {{"useGameTime", false}}},
    {{"SetCameraVisibleAreaWidth", "SetCameraVisibleAreaWidthForPlayer", "SetCameraVisibleAreaLength",
      "SetCameraVisibleAreaLengthForPlayer"},
     {{"updateMaxDistance", true}}},
    {{"SetVictoryForPlayer", "SetDefeatForPlayer"}, {{"result", Nothing{}}}},
    {{"HideJoystick", "ShowJoystick"}, {{"joystickId", 0.0}}},
    {{"ApplyBehavior"}, {{"count", 1.0}}},
    {{"RemoveBehavior"}, {{"count", 0.0}}},
    {{"EnableNavmeshCut"}, {{"enable", true}}},
    {{"ShowScreenMask"}, {{"alpha", 0.0}, {"options", Nothing{}}}},
    {{"PlaySound"}, {{"volume", 1.0}}},
    {{"TakeScreenShot"}, {{"delay", 0.0}}},
    {{"DisableGameEndDetection"}, {{"victoryCallback", Nothing{}}, {"defeatCallback", Nothing{}}}},
    {{"SendActorAction"}, {{"targetActorName", Nothing{}}}},
    {{"SetWeather", "SetTimeOfTheDay"}, {{"duration", 4.0}}},
    {{"AddLine", "AddGrid"}, {{"rectCap", false}}},
    {{"AddLineWithSprite", "AddGridWithSprite"}, {{"tex_multiplier", 1.0}}},
    {{"GetUiCanvasSize"}, {{"ignoreSafeArea", false}}},
    {{"SetStencilMaskOnlyAffectChildren"}, {{"apply", false}}},
    {{"SetCameraFrameSize"}, {{"discardDepth", false}}},
    {{"NewMiniMapFrame"}, {{"hideTerrain", false}}},
    {{"SetBackgroundImageFillAmountExpression"}, {{"inverse", false}}},
    {{"AttachToUnit"}, {{"useCurrentUiRoot", false}}},
    {{"AttachOffscreenUnitIndicator"}, {{"rotatingPointerChildFrame", Nothing{}}}},
    {{"StopAnimationLoops"}, {{"waitAnimationComplete", false}}},
    {{"ShowAds"}, {{"fallbackToVivideAds", false}}},
    {{"InitializeInAppPurchase"}, {{"initializationCallback", Nothing{}}}},
    {{"ShowSpeechBubble", "ShowUnitLabel"}, {{"options", Nothing{}}}},
    {{"ShowBigHeadMessage"}, {{"options", Nothing{}}}},
    {{"ShowPauseMenu", "HidePauseMenu"}, {{"ui", Nothing{}}}},
    {{"ShowMessageWithButtonText"}, {{"image1", Nothing{}}, {"image2", Nothing{}}, {"image3", Nothing{}}}},
};

// The table's value as a value of the parameter's type.
ApiValue Convert(const std::string& function, const ApiParameter& parameter, const DefaultValue& value) {
  // Declared to return ApiValue although it always throws, so it can stand as a branch of the
  // conditional below and in return statements.
  const auto fail = [&]() -> ApiValue {
    throw std::logic_error("scripting interface function " + function + ": no default of parameter " + parameter.Name +
                           " for its type " + ApiTypeName(parameter.Type));
  };
  // A flag never turns into a number: false for an Int parameter throws instead of giving 0.
  if (const auto* flag = std::get_if<bool>(&value)) return parameter.Type == ApiType::Bool ? ApiValue(*flag) : fail();
  if (const auto* number = std::get_if<double>(&value)) {
    // The cast to Int drops any fraction: 1.0 becomes 1, but 0.5 would become 0 without an error.
    // Every case returns or throws, so a number never reaches the switch below.
    switch (parameter.Type) {
      case ApiType::Int: return static_cast<std::int32_t>(*number);
      case ApiType::Float: return static_cast<float>(*number);
      case ApiType::Double: return *number;
      default: return fail();
    }
  }
  // Only Nothing gets here.
  switch (parameter.Type) {
    case ApiType::String: return std::string();  // the empty text is no text
    case ApiType::Callback: return ScriptObject();
    case ApiType::Table: return ApiTable{};
    case ApiType::Object: return ApiObject{};
    case ApiType::Any: return ApiAny{};
    case ApiType::TextOptions: return ScriptingSystem::TextOptions{};
    case ApiType::UnitLabelOptions: return ScriptingSystem::UnitLabelOptions{};
    case ApiType::ScreenBackgroundOptions: return ScreenBackgroundOptions{};
    case ApiType::BigHeadMessageOptions: return ApiBigHeadMessageOptions{};
    case ApiType::Frame: return ApiFrame{};
    // Bool and the number types land here: they have no absent value, so their rows must give a
    // real one.
    default: return fail();
  }
}

}  // namespace

// Changes `function` in place and leaves parameters without a matching cell untouched. A type
// mismatch throws std::logic_error out of Convert, with the defaults set before it already in
// place.
void ApplyParameterDefaults(ApiFunction& function) {
  for (const FunctionDefaults& entry : kDefaults) {
    bool listed = false;
    for (const std::string_view name : entry.Functions) listed = listed || name == function.Name;
    if (!listed) continue;
    // Matching is by name, so the order of cells in a row does not matter. A cell whose parameter
    // this function lacks is skipped silently, which lets one row serve functions with different
    // parameters.
    for (const ParameterDefault& given : entry.Parameters) {
      for (ApiParameter& parameter : function.Parameters)
        if (parameter.Name == given.Parameter) parameter.Default = Convert(function.Name, parameter, given.Value);
    }
  }
}

// Flattens the table into (function, parameter) pairs in table order: the first row, with three
// functions and two parameters, gives six, starting with CreateUnit/dx and CreateUnit/dz. It
// reports what the table lists, not what was applied, so a misspelt name still appears here.
std::vector<std::pair<std::string, std::string>> ParameterDefaultNames() {
  std::vector<std::pair<std::string, std::string>> names;
  for (const FunctionDefaults& entry : kDefaults)
    for (const std::string_view function : entry.Functions)
      for (const ParameterDefault& parameter : entry.Parameters)
        names.emplace_back(std::string(function), std::string(parameter.Parameter));
  return names;
}

}  // namespace VORN::Engine::Scripting
