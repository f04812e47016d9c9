// The parameters scripts may leave out: every registered function of the interface, called from
// a level script of the sample level with only the parameters it must be given, takes the call;
// and the table of defaults names only parameters that exist and may trail.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "SampleGame.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

// A Lua value of each parameter type, from the globals the script sets up first (a tower, a
// region, a random generator, a frame of the script-built UI); empty for a type no script can pass.
std::string ArgumentOf(const ApiParameter& parameter) {
  switch (parameter.Type) {
    case ApiType::Bool: return "false";
    case ApiType::Int:
    case ApiType::Float:
    case ApiType::Double: return "1";
    case ApiType::String:
      switch (parameter.DataType) {
        case TriggerDataType::UNIT: return "'ArrowTower'";
        default: return "'x'";
      }
    case ApiType::Unit: return "Tower";
    case ApiType::Region: return "Square";
    case ApiType::Float2: return "{x = 1, y = 1}";
    case ApiType::Float3: return "{x = 1, y = 1, z = 1}";
    case ApiType::Callback: return "function() end";
    case ApiType::StringList: return "{'ArrowTower'}";
    case ApiType::RandomGenerator: return "Generator";
    case ApiType::Frame: return "Frame";
    case ApiType::Any: return "1";
    case ApiType::Table:
    case ApiType::EffectContext:
    case ApiType::AnyList:
    case ApiType::BehaviorModifier:
    case ApiType::WaypointOptions:
    case ApiType::SpawnWaveOptions:
    case ApiType::SpawnGroupUnitList:
    case ApiType::JoystickOptions:
    case ApiType::JoystickButtonOptions: return "{}";
    case ApiType::TextOptions:
    case ApiType::UnitLabelOptions:
    case ApiType::Offset:
    case ApiType::ScreenBackgroundOptions:
    case ApiType::TextParameters: return "{}";
    case ApiType::Tween: return "nil";
    case ApiType::BigHeadMessageOptions: return "{}";
    case ApiType::CustomIapProduct: return "{product_id = 'x'}";
    case ApiType::CustomIapProductList: return "{'x'}";
    case ApiType::Void:
    case ApiType::Object:
    case ApiType::UnitList: return {};
  }
  return {};
}

std::string Callee(const std::string& name) {
  if (name.find('.') != std::string::npos) return name;  // VORN.Save.Get, DebugApi.X
  return "VORN." + name;
}

TEST(ApiDefaultsTest, EveryFunctionTakesACallWithOnlyItsRequiredParameters) {
  const ScriptingApiRegistry& registry = ScriptingApiRegistry::Default();
  // One call per form: a refusal with the invalid-arguments text is recorded by the form's name;
  // any other error (a unit gone, a wait outside a trigger) is the function's own answer.
  std::string script = R"(
    Tower = VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, "ArrowTower", 6, 18, 0, 1)
    Square = VORN.CreateRegion(30, 30, 4, 4)
    Generator = VORN.NewRandomGenerator(1)
    local madeFrame, frame = pcall(function() return VORN.NewFrame(VORN.GetUiRoot()) end)
    Frame = madeFrame and frame or nil
    Refused, Calls = {}, 0
    local function call(name, f)
      Calls = Calls + 1
      local ok, message = pcall(f)
      if not ok and tostring(message):find("invalid arguments to", 1, true) then Refused[#Refused + 1] = name end
    end
  )";
  // What a script must give: the parameters before the first that the table of defaults lists
  // for the function's name (and before any default of the registration).
  std::map<std::string, std::set<std::string>> optional;
  for (const auto& [function, parameter] : ParameterDefaultNames()) optional[function].insert(parameter);
  const auto required = [&](const ApiFunction& function) {
    std::size_t count = 0;
    while (count < function.RequiredCount() && optional[function.Name].count(function.Parameters[count].Name) == 0) ++count;
    return count;
  };
  std::set<std::string> skipped;
  int forms = 0;
  for (const ApiFunction& function : registry.Functions()) {
    std::string arguments;
    bool callable = true;
    for (std::size_t i = 0; i < required(function); ++i) {
      const std::string argument = ArgumentOf(function.Parameters[i]);
      if (argument.empty()) callable = false;
      arguments += (i > 0 ? ", " : "") + argument;
    }
    if (!callable) {
      skipped.insert(function.Name);
      continue;
    }
    ++forms;
    script += "call('" + function.Name + "', function() return " + Callee(function.Name) + "(" + arguments + ") end)\n";
  }
  // The standalone SetScreenSleep among them, with its one required flag: a headless game has no
  // device, and the call changes nothing.
  EXPECT_NE(script.find("call('SetScreenSleep', function() return VORN.SetScreenSleep(false) end)"), std::string::npos);
  auto level = Testing::SampleLevel();
  level->ScriptData = {{"Level", script}};
  level->GeneratedScriptData.clear();
  auto game = std::make_unique<Sim::HeadlessGame>(level, 7, 1.0f, nullptr, false);
  auto host = std::make_unique<LevelScriptHost>(*game);
  if (game->Step()) host->AfterTick();
  auto& engine = *dynamic_cast<LuaEngine*>(host->Runtime().GetScriptingEngine());
  EXPECT_EQ(Testing::EvaluateAsText(engine, game->EndGame(), "Calls"), std::to_string(forms));
  EXPECT_EQ(Testing::EvaluateAsText(engine, game->EndGame(), "table.concat(Refused, ' ')"), "");
  // The forms that scripts cannot call at all take values only the host makes.
  EXPECT_TRUE(skipped.empty()) << *skipped.begin();
  host.reset();
  game.reset();
}

TEST(ApiDefaultsTest, TheTableNamesTrailingParametersOfRegisteredFunctions) {
  const ScriptingApiRegistry& registry = ScriptingApiRegistry::Default();
  std::map<std::string, std::set<std::string>> listed;
  for (const auto& [function, parameter] : ParameterDefaultNames()) listed[function].insert(parameter);
  int registered = 0;
  for (const auto& [name, parameters] : listed) {
    const std::vector<const ApiFunction*> forms = registry.Overloads(name);
    if (forms.empty()) continue;  // a function of the interface this build does not have yet
    ++registered;
    for (const std::string& parameter : parameters) {
      bool found = false;
      for (const ApiFunction* form : forms) {
        for (const ApiParameter& p : form->Parameters) {
          if (p.Name != parameter) continue;
          found = true;
          EXPECT_TRUE(p.Default.has_value()) << name << "." << parameter;
        }
      }
      EXPECT_TRUE(found) << name << " has no parameter " << parameter;
    }
  }
  // The fifteen of the running game, and the trigger registrations, among them.
  EXPECT_GE(registered, 20);
  for (const char* name : {"CreateUnit", "CreateUnitAsync", "CreateChildUnit", "TurnUnitTowards", "RemoveTag", "CastAbility",
                           "CastAbilityAtPosition", "GetWaypointPathStartPosition", "SetVictoryForPlayer",
                           "SetDefeatForPlayer", "ApplyBehavior", "RemoveBehavior", "EnableNavmeshCut",
                           "DisableGameEndDetection", "SendActorAction"}) {
    const std::vector<const ApiFunction*> forms = registry.Overloads(name);
    ASSERT_FALSE(forms.empty()) << name;
    for (const ApiFunction* form : forms) EXPECT_LT(form->RequiredCount(), form->Parameters.size()) << name;
  }
}

}  // namespace
