// The authoring-tool files that describe the scripting interface: the trigger API type model,
// the editor definition, documentation and deprecation modules, the event-table source, the
// snippet file and the supported-API list. Golden texts over small hand-made interfaces, the
// failures that stop a generation, hostile texts, and the files of this build's interface read
// by node and a JSON parser.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "Engine/Scripting/Compiler/TriggerApi.h"
#include "platform/log/Log.h"

namespace {

using namespace VORN::Engine::Data;
using VORN::Engine::Scripting::ApiDeprecation;
using VORN::Engine::Scripting::ApiFunction;
using VORN::Engine::Scripting::ApiParameter;
using VORN::Engine::Scripting::ApiType;
using VORN::Engine::Scripting::ScriptingApiRegistry;
using VORN::Engine::Scripting::TriggerDataType;
using VORN::Platform::CapturingLogSink;
using VORN::Platform::LogLevel;
using ::testing::HasSubstr;
using ::testing::Not;
using TypeDeclaration = TriggerData::TypeDeclaration;
namespace trigger = vorn::engine::proto::trigger;

// With dataType left at None, the function module writes null for the parameter's
// associatedTriggerDataType, as "names" shows beside "unitTypeName" in the golden text.
ApiParameter P(std::string name, ApiType type, TriggerDataType dataType = TriggerDataType::None) {
  ApiParameter parameter;
  parameter.Name = std::move(name);
  parameter.Type = type;
  parameter.DataType = dataType;
  return parameter;
}

// The function starts without a deprecation. A test that needs one sets Deprecated on the result
// before handing it to Method.
ApiFunction Function(std::string name, std::vector<ApiParameter> parameters, ApiType result = ApiType::Void) {
  ApiFunction function;
  function.Name = std::move(name);
  function.Parameters = std::move(parameters);
  function.ReturnType = result;
  return function;
}

// The method starts without an Event, TriggerFunction or Doc marker, and a test adds the ones its
// generator looks for. A method without the marker is left out of that module: NotAnEvent is no
// event, and the three-parameter Move has no documentation entry.
TriggerApiMethod Method(ApiFunction function) {
  TriggerApiMethod method;
  method.Function = std::move(function);
  return method;
}

// The what() of an error and of every error nested in it.
std::vector<std::string> Chain(const std::exception& error) {
  // The outermost text comes first, so an expected list reads from the general message down to its
  // cause.
  std::vector<std::string> chain{error.what()};
  try {
    // Does nothing when the error carries no nested one, which is what ends the recursion.
    std::rethrow_if_nested(error);
  } catch (const std::exception& cause) {
    for (std::string& text : Chain(cause)) chain.push_back(std::move(text));
  }
  return chain;
}

// Runs the generator and gives back the texts of its failure. The result is empty when nothing was
// thrown, so comparing it with an expected chain also fails if the generator succeeds by mistake.
// Exceptions not derived from std::exception pass through.
template <class Generate>
std::vector<std::string> FailureOf(Generate&& generate) {
  try {
    generate();
  } catch (const std::exception& error) {
    return Chain(error);
  }
  return {};
}

// A fresh folder of this test process (test runs side by side do not share it), removed when
// the process ends.
std::filesystem::path TempDir(const std::string& name) {
  struct Made {
    std::vector<std::filesystem::path> dirs;
    ~Made() {
      // With an error_code, remove_all reports trouble without throwing; an exception leaving a
      // destructor would terminate the process.
      std::error_code ignored;
      for (const std::filesystem::path& dir : dirs) std::filesystem::remove_all(dir, ignored);
    }
  };
  // A function-local static is destroyed at normal process exit, after the tests have run. An
  // aborted run leaves its folders behind.
  static Made made;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vorn_api_test_" + name + "_" + std::to_string(::getpid()));
  // Asking twice for one name gives the same path, emptied again. The loop in
  // FailuresNameTheMethod needs this, since it asks for "event_failure" once per case and then
  // expects an empty folder.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // A name used twice is recorded twice, which does no harm: remove_all on a path that is already
  // gone is not an error.
  made.dirs.push_back(dir);
  return dir;
}

std::string ReadText(const std::filesystem::path& path) {
  // Binary mode keeps line ends and null bytes as they were written. A file that cannot be opened
  // reads as an empty text, without an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TriggerApiTypes, InterfaceAndNamedTypes) {
  EXPECT_EQ(TypeDeclaration::From(ApiType::Void), TypeDeclaration::Void);
  EXPECT_EQ(TypeDeclaration::From(ApiType::Bool), TypeDeclaration::Boolean);
  // The three number types become one Number, so the editor does not tell an int from a float.
  for (ApiType number : {ApiType::Int, ApiType::Float, ApiType::Double})
    EXPECT_EQ(TypeDeclaration::From(number), TypeDeclaration::Number);
  EXPECT_EQ(TypeDeclaration::From(ApiType::String), TypeDeclaration::String);
  // A record is a STRUCT that carries its name. A list takes the type of its elements and is
  // marked ARRAY, so UnitList becomes STRUCT, ARRAY, "Unit", while StringList needs no name.
  EXPECT_EQ(TypeDeclaration::From(ApiType::Float2), TypeDeclaration(trigger::STRUCT, trigger::PRIMITIVE, "Float2"));
  EXPECT_EQ(TypeDeclaration::From(ApiType::StringList), TypeDeclaration(trigger::STRING, trigger::ARRAY, std::nullopt));
  EXPECT_EQ(TypeDeclaration::From(ApiType::UnitList), TypeDeclaration(trigger::STRUCT, trigger::ARRAY, "Unit"));
  // These types have no counterpart in the editor. The empty result is what the generators report
  // as an unsupported type, as the failure tests below show for table and any.
  for (ApiType none : {ApiType::Callback, ApiType::Table, ApiType::Object, ApiType::Any, ApiType::AnyList})
    EXPECT_FALSE(TypeDeclaration::From(none).has_value()) << VORN::Engine::Scripting::ApiTypeName(none);

  // Record names resolve against this list and nothing else: Float2 is found because it stands
  // here, Float3 is not.
  const std::vector<CompositeTypeDescriptor> records = {{"Float2", "Float2", false, {}}};
  // The name may carry the "ScriptingSystem." prefix, which does not reach the type name. One List
  // level turns into ARRAY; a list of lists has no declaration, since a variable type holds a
  // single level.
  const struct {
    const char* name;
    std::optional<TypeDeclaration> type;
  } cases[] = {
      {"int", TypeDeclaration::Number},
      {"Number", TypeDeclaration::Number},
      {"string", TypeDeclaration::String},
      {"Float2", TypeDeclaration(trigger::STRUCT, trigger::PRIMITIVE, "Float2")},
      {"ScriptingSystem.Float2", TypeDeclaration(trigger::STRUCT, trigger::PRIMITIVE, "Float2")},
      {"List<float>", TypeDeclaration(trigger::NUMBER, trigger::ARRAY, std::nullopt)},
      {"List<Float2>", TypeDeclaration(trigger::STRUCT, trigger::ARRAY, "Float2")},
      {"List<List<int>>", std::nullopt},
      {"Dictionary<string,int>", std::nullopt},
      {"Float3", std::nullopt},  // not a record of this description
      {"int64", std::nullopt},
      {"", std::nullopt},
  };
  // Both sides are optionals, so a row with nullopt checks that the name is refused rather than
  // mapped to some default.
  for (const auto& c : cases) EXPECT_EQ(TypeDeclaration::From(c.name, records), c.type) << c.name;
}

// An event with its globals given out of name order, callbacks out of position order, a
// callback-typed parameter that carries a replacement type, and the callback itself.
TriggerApiDescription EventApi() {
  TriggerApiDescription api;
  api.CompositeTypes = {{"Float2", "Float2", false, {}}};
  // Two of the four parameters are callbacks. "trigger" at position 1 is the real one, while
  // "payload" is turned into an ordinary input by the replacement type set next.
  TriggerApiMethod event = Method(Function(
      "TriggerAddThing", {P("unit", ApiType::Unit), P("trigger", ApiType::Callback), P("payload", ApiType::Callback), P("simple", ApiType::Bool)}));
  // Without this entry the method would have two callbacks, which is an error; the first failure
  // case clears the map to provoke it.
  event.ParameterTriggerTypes["payload"] = "List<float>";
  // A global is given as name, type and expression, a callback parameter as position, name and
  // type. The editor module uses names and types, the event table the global's expression in place
  // of its type.
  event.Event = TriggerEventMarker{"Unit", "Thing Happens", "When a thing happens",
                                   {{"triggering_b", "string", "VORN.B"}, {"triggering_a", "int", "VORN.A"}},
                                   {{1, "second", "float"}, {0, "first", "ScriptingSystem.Float2"}}};
  api.Methods.push_back(std::move(event));
  // An event without any parameter, hence without a callback; its position in the event table
  // becomes -1.
  TriggerApiMethod timer = Method(Function("OnStart", {}));
  timer.Event = TriggerEventMarker{"Game", "Start", "", {}, {}};
  api.Methods.push_back(std::move(timer));
  // Takes a callback but has no event marker, so it must not show up in the editor module.
  api.Methods.push_back(Method(Function("NotAnEvent", {P("trigger", ApiType::Callback)})));
  return api;
}

TEST(TriggerEventDefinitions, GoldenTexts) {
  const TriggerEventDefinitionTexts texts = TriggerEventDefinitionsText(EventApi());
  // The whole module is compared, spaces and trailing commas included. simulatedParameters lists
  // the globals by name and then the callback parameters by position, so "first" at 0 comes before
  // "second" at 1. inputParameters keeps the declared order but leaves out "trigger", the callback
  // itself.
  EXPECT_EQ(texts.EditorModule,
            R"x(import { ValueType, VariableType } from '../Proto/vorn_engine_trigger_proto';
/**
 * @type {Array<import('../../Trigger/TriggerClass').EventDefinition>}
 */
const triggerEvents = [
    {
        name: "TriggerAddThing",
        label: "Unit",
        displayName: "Thing Happens",
        message: "When a thing happens",
        simulatedParameters: [
            { name: "triggering_a", valueType: ValueType.NUMBER, typeName: "", variableType: VariableType.PRIMITIVE },
            { name: "triggering_b", valueType: ValueType.STRING, typeName: "", variableType: VariableType.PRIMITIVE },
            { name: "first", valueType: ValueType.STRUCT, typeName: "Float2", variableType: VariableType.PRIMITIVE },
            { name: "second", valueType: ValueType.NUMBER, typeName: "", variableType: VariableType.PRIMITIVE },
        ],
        inputParameters: [
            { name: "unit", valueType: ValueType.STRUCT, typeName: "Unit", variableType: VariableType.PRIMITIVE },
            { name: "payload", valueType: ValueType.NUMBER, typeName: "", variableType: VariableType.ARRAY },
            { name: "simple", valueType: ValueType.BOOLEAN, typeName: "", variableType: VariableType.PRIMITIVE },
        ],
    },
    {
        name: "OnStart",
        label: "Game",
        displayName: "Start",
        message: "",
        simulatedParameters: [
        ],
        inputParameters: [
        ],
    },
];
export default triggerEvents;
)x");
  // The table writes a callback parameter as type, then name, and keeps the type as it was given,
  // "ScriptingSystem.Float2", where the editor module shows "Float2". The last number is the
  // callback's index among all parameters: "unit" is 0, so "trigger" is 1.
  EXPECT_THAT(texts.EventTableSource,
              HasSubstr("        {\"TriggerAddThing\", TriggerEvent{{{\"triggering_a\", \"VORN.A\"}, {\"triggering_b\", \"VORN.B\"}}, "
                        "{{\"ScriptingSystem.Float2\", \"first\"}, {\"float\", \"second\"}}, 1}},\n"
                        "        {\"OnStart\", TriggerEvent{{}, {}, -1}},\n    };\n    return table;\n}\n"));
}

TEST(TriggerEventDefinitions, FailuresNameTheMethod) {
  // breakIt is a plain function pointer, so the lambdas in the rows must not capture anything.
  // Each one damages one detail of an event that is otherwise correct.
  const struct {
    const char* what;
    void (*breakIt)(TriggerApiMethod&);
    std::string cause;
  } cases[] = {
      {"two callbacks", [](TriggerApiMethod& m) { m.ParameterTriggerTypes.clear(); }, "Multiple callbacks in TriggerAddThing"},
      {"untyped input", [](TriggerApiMethod& m) { m.Function.Parameters[3].Type = ApiType::Table; },
       "Unsupported parameter type table in TriggerAddThing"},
      {"bad replacement", [](TriggerApiMethod& m) { m.ParameterTriggerTypes["payload"] = "List<List<int>>"; },
       "Unsupported parameter type List<List<int>> in TriggerAddThing"},
      {"untyped global", [](TriggerApiMethod& m) { m.Event->Globals[0].Type = "Color"; },
       "Unsupported parameter type Color in TriggerAddThing"},
  };
  for (const auto& c : cases) {
    // A new description for each case keeps the damage of one row out of the next.
    TriggerApiDescription api = EventApi();
    // Index 0 is TriggerAddThing, the name in every expected text; a method put in front of it in
    // EventApi would break these cases.
    c.breakIt(api.Methods[0]);
    const std::filesystem::path dir = TempDir("event_failure");
    // The silent flag is false, so both files would be written on success, and the empty folder
    // checked below speaks for both of them.
    const std::vector<std::string> chain = FailureOf(
        [&] { GenerateTriggerEventDefinitions(api, (dir / "events.js").string(), false, (dir / "events.cpp").string()); });
    // The outer error names the method and the nested one the reason, in the order Chain returns
    // them.
    EXPECT_EQ(chain, (std::vector<std::string>{"Failed to generate definition for TriggerAddThing", c.cause})) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << c.what << ": a failed generation writes nothing";
  }
}

TEST(TriggerEventDefinitions, SilentWritesOnlyTheEditorModule) {
  const std::filesystem::path dir = TempDir("event_silent");
  CapturingLogSink log;
  // With the silent flag set the table's path is passed but not used.
  GenerateTriggerEventDefinitions(EventApi(), (dir / "events.js").string(), true, (dir / "events.cpp").string());
  EXPECT_TRUE(std::filesystem::exists(dir / "events.js"));
  EXPECT_FALSE(std::filesystem::exists(dir / "events.cpp"));
  // The complete list of info messages is compared, so a second line, such as one for events.cpp,
  // would fail the test.
  EXPECT_EQ(log.Messages(LogLevel::Info), std::vector<std::string>{"Finished written to " + (dir / "events.js").string()});
  // This call writes over the events.js of the first one and, no longer silent, adds the table,
  // whose file must hold exactly the text that the text function returns.
  GenerateTriggerEventDefinitions(EventApi(), (dir / "events.js").string(), false, (dir / "events.cpp").string());
  EXPECT_EQ(ReadText(dir / "events.cpp"), TriggerEventDefinitionsText(EventApi()).EventTableSource);
}

TriggerApiDescription FunctionApi() {
  TriggerApiDescription api;
  // One parameter with a data type and one without, and lists both as a parameter and as the
  // result, to cover the ARRAY forms on either side.
  ApiFunction spawn = Function("SpawnAll",
                               {P("unitTypeName", ApiType::String, TriggerDataType::UNIT), P("names", ApiType::StringList)},
                               ApiType::UnitList);
  // A deprecated function stays in the module, but its label becomes "Deprecated" in place of the
  // marker's "Unit".
  spawn.Deprecated = ApiDeprecation{"2021-10-21", "Use SpawnAllSync() instead.", "SpawnAllSync"};
  TriggerApiMethod method = Method(std::move(spawn));
  method.TriggerFunction = TriggerFunctionMarker{"Unit", "Spawn All", "Spawns {0}"};
  api.Methods.push_back(std::move(method));
  return api;
}

TEST(TriggerFunctionDefinitions, GoldenTextAndInternalFunctions) {
  const std::string text = TriggerFunctionDefinitionsText(FunctionApi());
  // The start is fixed as far as the first built-in function, which shows that the functions of
  // the description come before the built-in ones. A built-in entry has no message line and its
  // parameters have no associatedTriggerDataType.
  EXPECT_THAT(text, ::testing::StartsWith(
                        R"x(import { ValueType, VariableType, TypeDeclaration } from '../Proto/vorn_engine_trigger_proto';
/**
 * @type {Array<import('../../Trigger/TriggerClass').BuiltInFunctionDefinition>}
 */
const functions = [
    {
        name: "SpawnAll",
        label: "Deprecated",
        displayName: "Spawn All",
        message: "Spawns {0}",
        returnValueType: ValueType.STRUCT,
        returnTypeName: "Unit",
        returnVariableType: VariableType.ARRAY,
        parameters: [
            { name: "unitTypeName", valueType: ValueType.STRING, typeName: "", variableType: VariableType.PRIMITIVE, associatedTriggerDataType: TypeDeclaration.TriggerDataType.UNIT },
            { name: "names", valueType: ValueType.STRING, typeName: "", variableType: VariableType.ARRAY, associatedTriggerDataType: null },
        ],
    },
    {
        name: "Wait",
        label: "Game",
        displayName: "Wait For Seconds",
        returnValueType: ValueType.VOID,
        returnTypeName: "",
        returnVariableType: VariableType.PRIMITIVE,
        parameters: [
            { name: "seconds", valueType: ValueType.NUMBER, typeName: "", variableType: VariableType.PRIMITIVE },
        ],
    },
)x"));
  // Every built-in function follows, in the table's order, with its record types resolved.
  EXPECT_THAT(text, HasSubstr("        name: \"TriggeringUnit\",\n        label: \"Variable\",\n        displayName: \"Triggering Unit\",\n"
                              "        returnValueType: ValueType.STRUCT,\n        returnTypeName: \"Unit\",\n"));
  // Counts entries by their opening line, a brace alone after four spaces. Parameter lines are
  // indented further and go on after the brace, so they do not match.
  std::size_t entries = 0;
  for (std::size_t at = text.find("\n    {\n"); at != std::string::npos; at = text.find("\n    {\n", at + 1)) ++entries;
  // The 1 is SpawnAll. A built-in function that is lost or written twice changes the sum.
  EXPECT_EQ(entries, 1 + TriggerData::InternalFunctions().size());
  EXPECT_THAT(text, ::testing::EndsWith("    },\n];\nexport default functions;\n"));
}

TEST(TriggerFunctionDefinitions, Failures) {
  // A row gives the full chain of texts. Trouble with one method comes wrapped in "Failed to
  // generate definition for", with the reason nested; a clash with a built-in name arrives as a
  // single error.
  const struct {
    const char* what;
    void (*breakIt)(TriggerApiDescription&);
    std::vector<std::string> chain;
  } cases[] = {
      {"overload",
       [](TriggerApiDescription& api) { api.Methods.push_back(api.Methods[0]); },
       {"Failed to generate definition for SpawnAll",
        "Trigger function: SpawnAll is used! Function overloading is not supported in trigger GUI."}},
      {"result", [](TriggerApiDescription& api) { api.Methods[0].Function.ReturnType = ApiType::Table; },
       {"Failed to generate definition for SpawnAll", "Cannot handle return type table: SpawnAll"}},
      {"parameter", [](TriggerApiDescription& api) { api.Methods[0].Function.Parameters[1].Type = ApiType::Any; },
       {"Failed to generate definition for SpawnAll", "Cannot handle parameter type: SpawnAll, names, any"}},
      {"shadowed built-in", [](TriggerApiDescription& api) { api.Methods[0].Function.Name = "Math.Abs"; },
       {"Internal function: Math.Abs is used!"}},
  };
  // The text function is called directly, without a file, because the errors arise while the text
  // is built.
  for (const auto& c : cases) {
    TriggerApiDescription api = FunctionApi();
    c.breakIt(api);
    EXPECT_EQ(FailureOf([&] { TriggerFunctionDefinitionsText(api); }), c.chain) << c.what;
  }
}

TEST(TriggerCompositeTypes, CollectAndWrite) {
  TriggerApiDescription api;
  // A record is its name, display name, opaque flag and members. Point refers to itself through
  // List<Point>, which resolves because member types are looked up among these same records.
  api.CompositeTypes = {
      {"Handle", "Handle", true, {{"ignored", "int"}}},
      {"Point", "A Point", false, {{"x", "float"}, {"tag", "std::optional<int32_t>"}, {"items", "List<Point>"}, {"grid", "List<List<int>>"}}},
      {"Handle", "Handle Again", true, {}},  // replaces the first, in its place
  };
  CapturingLogSink log;
  // The later Handle gives the content and the earlier one the place, so it still stands before
  // Point. A member whose type has no declaration is dropped and the rest of its record is kept,
  // whereas such a type on a parameter stops the event and function modules.
  EXPECT_EQ(TriggerInternalCompositeTypesText(api, false),
            R"x(import { ValueType, VariableType } from '../Proto/vorn_engine_trigger_proto';
/**
 * @type {{[key: string]: import('../../Trigger/TriggerClass').BuiltInCompositeTypeDefinition>}}
 */
const builtInCompositeTypes = {
    "Handle": {
        displayName: "Handle Again",
        opaque: true,
        members: {
        },
    },
    "Point": {
        displayName: "A Point",
        opaque: false,
        members: {
            "x": { valueType: ValueType.NUMBER, typeName: "", variableType: VariableType.PRIMITIVE },
            "items": { valueType: ValueType.STRUCT, typeName: "Point", variableType: VariableType.ARRAY },
        },
    },
};
export default builtInCompositeTypes;
)x");
  // Each dropped member is reported once, as member@record with the type as it was given, in
  // member order.
  EXPECT_EQ(log.Messages(LogLevel::Error),
            (std::vector<std::string>{
                "Skipped field because the type is not supported: tag@Point with type std::optional<int32_t>.",
                "Skipped field because the type is not supported: grid@Point with type List<List<int>>."}));
  // The errors of the first call must go, or the check for an empty log below would see them.
  log.Clear();
  // The silent flag suppresses the messages, not the skipping. Three records give two types
  // because both Handle entries share one key.
  EXPECT_EQ(CollectTriggerInternalCompositeTypes(api, true).size(), 2u);
  EXPECT_TRUE(log.Entries().empty());
}

TEST(TriggerCompositeTypes, BuiltInRecords) {
  TriggerApiDescription api;
  api.CompositeTypes = TriggerApiDescription::BuiltInCompositeTypes();
  const auto types = CollectTriggerInternalCompositeTypes(api, true);
  // An assertion that stops the test, since front() and back() below need a list that is not
  // empty.
  ASSERT_EQ(types.size(), 24u);
  // The first and last names show that the collected types keep the order of the built-in records.
  EXPECT_EQ(types.front().first, "UnitBehaviorStatus");
  EXPECT_EQ(types.back().first, "SpawnWaveOptions");
  // Unit and Region alone are opaque; a new opaque record has to be added to this condition.
  for (const auto& [name, type] : types) EXPECT_EQ(type.Opaque, name == "Unit" || name == "Region") << name;
  const auto& wave = types.back().second.Members;
  // Stops here if the size is wrong, because the next line reads index 4.
  ASSERT_EQ(wave.size(), 6u);
  EXPECT_EQ(wave[4], (std::pair<std::string, TypeDeclaration>("groups", {trigger::STRUCT, trigger::ARRAY, "SpawnGroup"})));
  const auto joystick = std::find_if(types.begin(), types.end(), [](const auto& t) { return t.first == "JoystickOptions"; });
  // Must stop the test, as the next line dereferences the iterator.
  ASSERT_NE(joystick, types.end());
  EXPECT_EQ(joystick->second.Members.size(), 14u);  // the scene node is skipped
}

// Four methods cover the cases in which the four outputs differ: one without texts, an overloaded
// pair of which one half is documented, and a deprecated one.
TriggerApiDescription DocApi() {
  TriggerApiDescription api;
  TriggerApiMethod none = Method(Function("GetGold", {}, ApiType::Int));
  // Neither a summary nor parameter comments are given; the missing summary is written as null,
  // not as an empty string.
  none.Doc = TriggerDocMarker{"Player", TriggerDocType::Function, std::nullopt, std::nullopt};
  api.Methods.push_back(std::move(none));
  TriggerApiMethod two = Method(Function("Move", {P("unit", ApiType::Unit), P("x", ApiType::Float)}));
  // One comment for two parameters: comments are matched by position, so "unit" gets the text and
  // "x" gets null.
  two.Doc = TriggerDocMarker{"Unit", TriggerDocType::Function, "Moves a unit.", std::vector<std::string>{"the unit"}};
  api.Methods.push_back(std::move(two));
  // Has no documentation marker, so the documentation leaves it out, yet it still gets a snippet
  // of its own.
  api.Methods.push_back(Method(Function("Move", {P("unit", ApiType::Unit), P("x", ApiType::Float), P("y", ApiType::Float)})));
  ApiFunction old = Function("KillAsync", {P("unit", ApiType::Unit)});
  // The deprecated method is documented and listed as deprecated, but gets no snippet and no
  // supported name.
  old.Deprecated = ApiDeprecation{"2021-10-21", "Use Kill() instead.", "Kill"};
  TriggerApiMethod deprecated = Method(std::move(old));
  deprecated.Doc = TriggerDocMarker{"Unit", TriggerDocType::Event, "Old.", std::nullopt};
  api.Methods.push_back(std::move(deprecated));
  return api;
}

TEST(TriggerDocumentation, GoldenTexts) {
  const TriggerApiDescription api = DocApi();
  // Methods come in the order of the description, with type names of the scripting interface
  // rather than the editor's value types. The two spaces before a parameter's closing brace are
  // part of the expected text.
  EXPECT_EQ(TriggerDocumentationText(api), R"x(/**
 * @type {Array<import('../../Trigger/TriggerClass').TriggerDocumentation>}
 */
const functions = [
    {
        docType: "Function",
        name: "GetGold",
        label: "Player",
        summary: null,
        returnType: "int",
        parameters: [
        ],
    },
    {
        docType: "Function",
        name: "Move",
        label: "Unit",
        summary: "Moves a unit.",
        returnType: "void",
        parameters: [
            { name: "unit", type: "Unit", comment: "the unit"  },
            { name: "x", type: "float", comment: null  },
        ],
    },
    {
        docType: "Event",
        name: "KillAsync",
        label: "Unit",
        summary: "Old.",
        returnType: "void",
        parameters: [
            { name: "unit", type: "Unit", comment: null  },
        ],
    },
];
export default functions;
)x");
  EXPECT_EQ(DeprecatedTriggerAPIsText(api), R"x(/**
 * @type {{name: string, date: string, reason: string}[]}
 */
const functions = [
    {
        name: "KillAsync",
        date: "2021-10-21",
        reason: "Use Kill() instead.",
        replace: "Kill",
    },
];
export default functions;
)x");
  // The key is the name and the number of parameters, which keeps the overloads apart as Move-2
  // and Move-3. The placeholders in the body count from 1. Unlike the modules, this is plain JSON,
  // so the last entry must not end in a comma.
  EXPECT_EQ(CodeSnippetText(api), R"x({
    "GetGold-0": {
        "prefix": "GetGold",
        "body": [
            "VORN.GetGold()"
        ],
        "description": "VORN.GetGold()"
    },
    "Move-2": {
        "prefix": "Move",
        "body": [
            "VORN.Move(${1:unit}, ${2:x})"
        ],
        "description": "VORN.Move(Unit unit, float x)"
    },
    "Move-3": {
        "prefix": "Move",
        "body": [
            "VORN.Move(${1:unit}, ${2:x}, ${3:y})"
        ],
        "description": "VORN.Move(Unit unit, float x, float y)"
    }
}
)x");
  // Overloads share one entry here, so Move appears once. The text ends without a line break.
  EXPECT_EQ(TriggerApiReferencesText(api), "const supportedApis : any = {\n    \"GetGold\": {},\n    \"Move\": {},\n}\nexport default supportedApis;");
  // With no methods the file must still be a valid, empty JSON object.
  EXPECT_EQ(CodeSnippetText(TriggerApiDescription{}), "{\n}\n");
}

// Texts a descriptor could hold that must not change the meaning of the written files.
const std::vector<std::string>& HostileTexts() {
  // The order matters: HostileApi takes entries 1 and 3 by index, and the file test looks for the
  // key made from entry 0. Add new texts at the end. The entry with a null byte passes its length,
  // 8, because a string built from the bare literal would stop after "nul".
  static const std::vector<std::string> texts = {
      "quote \" inside",
      "back\\slash\\",
      "line\nbreak\r\nand\ttab",
      "</script><script>alert(1)</script>",
      "<!-- comment -->",
      "\" + require('child_process').execSync('touch /tmp/pwned') + \"",
      "`${process.exit(1)}`",
      std::string("nul\0byte", 8),
      "bell\x07 del\x7F",
      "separators \xE2\x80\xA8 and \xE2\x80\xA9",
      "caf\xC3\xA9 \xF0\x9F\x98\x80",
      "bad \xFF\xFE utf8 \xC0\xAF overlong \xED\xA0\x80 surrogate \xE2\x82",
      "*/ }; export default 1; /*",
  };
  return texts;
}

// Uses the JSON library as the judge: dump() throws by default when a string is not valid UTF-8.
bool IsValidUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

TEST(TriggerApiQuoting, HostileTextsStayInertData) {
  for (const std::string& text : HostileTexts()) {
    const std::string quoted = JsonQuoted(text);
    // In HTML a "</" can end a script element and "<!--" can start a comment even inside a string
    // literal. JsonQuoted writes the "<" as an escape, so neither sequence appears.
    EXPECT_THAT(quoted, Not(HasSubstr("</"))) << quoted;
    EXPECT_THAT(quoted, Not(HasSubstr("<!--"))) << quoted;
    // A raw line break may not stand inside a JSON string or a quoted JavaScript string.
    EXPECT_EQ(quoted.find('\n'), std::string::npos) << quoted;
    // JSON allows U+2028 unescaped in a string, but JavaScript counts it as a line terminator, so
    // it has to be escaped for the modules.
    EXPECT_EQ(quoted.find("\xE2\x80\xA8"), std::string::npos) << quoted;
    nlohmann::json parsed;
    // Has to stop the test on failure, since the checks below read the parsed value.
    ASSERT_NO_THROW(parsed = nlohmann::json::parse(quoted)) << quoted;
    ASSERT_TRUE(parsed.is_string());
    // A valid text must come back byte for byte. Broken bytes cannot, so there the test asks for
    // U+FFFD, the replacement character, which is EF BF BD in UTF-8.
    if (IsValidUtf8(text)) {
      EXPECT_EQ(parsed.get<std::string>(), text) << quoted;
    } else {
      EXPECT_THAT(parsed.get<std::string>(), HasSubstr("\xEF\xBF\xBD")) << quoted;
    }

    const std::string cpp = CppQuoted(text);
    // Goes over the content between the two outer quotes. After a backslash the next byte is
    // skipped: for \012 that is the 0, and the 1 and 2 are then checked as plain characters.
    for (std::size_t i = 1; i + 1 < cpp.size(); ++i) {
      const auto byte = static_cast<unsigned char>(cpp[i]);
      EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << cpp;
      if (cpp[i] == '\\') ++i;  // an escaped quote or backslash is not a delimiter
      else EXPECT_NE(cpp[i], '"') << cpp;
    }
  }
  EXPECT_EQ(JsonQuoted("a\"b\\c\n<"), "\"a\\\"b\\\\c\\n\\u003C\"");
  // Bytes are written as three octal digits: the line break as \012, C3 A9 as \303\251 and the
  // question mark as \077. A C++ octal escape ends after three digits, so a digit that follows
  // cannot be drawn into it, and without raw question marks no trigraph can form.
  EXPECT_EQ(CppQuoted("a\"\n\xC3\xA9?"), "\"a\\\"\\012\\303\\251\\077\"");
}

// A description whose every text is hostile, for the checks over written files.
TriggerApiDescription HostileApi() {
  const std::vector<std::string>& texts = HostileTexts();
  TriggerApiDescription api;
  // The record keeps a plain name, while its display name and its one member name are taken from
  // the list.
  api.CompositeTypes = {{"Point", texts[3], false, {{texts[1], "float"}}}};
  // Each text yields two methods. The first has a plain name and carries the text in its event,
  // deprecation and documentation; the second is named by the text itself.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    const std::string name = "Hostile" + std::to_string(i);
    // The callback makes this a well-formed event, with the text as the name of its single input.
    ApiFunction function = Function(name, {P(text, ApiType::Int), P("trigger", ApiType::Callback)});
    function.Deprecated = ApiDeprecation{text, text, text};
    TriggerApiMethod method = Method(std::move(function));
    method.Event = TriggerEventMarker{text, text, text, {{text, "int", text}}, {{0, text, "string"}}};
    method.Doc = TriggerDocMarker{text, TriggerDocType::Event, text, std::vector<std::string>{text}};
    api.Methods.push_back(std::move(method));
    // The texts differ from one another, so these names do not run into the error for overloaded
    // functions. With no deprecation, the method also reaches the snippets, where its one
    // parameter makes the key end in "-1".
    TriggerApiMethod call = Method(Function(text, {P(text, ApiType::String)}));
    call.TriggerFunction = TriggerFunctionMarker{text, text, text};
    call.Doc = TriggerDocMarker{text, TriggerDocType::Function, std::nullopt, std::nullopt};
    api.Methods.push_back(std::move(call));
  }
  return api;
}

// Writes every file of `api` into `dir` as `vorn api` does.
void WriteAll(const TriggerApiDescription& api, const std::filesystem::path& dir) {
  // ExpectFilesRead chooses its check by file extension and counts six modules, so a changed or
  // added name here has to be followed there.
  auto at = [&dir](const char* name) { return (dir / name).string(); };
  // The false asks for the event table as well as the editor module.
  GenerateTriggerEventDefinitions(api, at("TriggerEventDefinitions.js"), false, at("TriggerDataEvents.cpp"));
  GenerateTriggerFunctionDefinitions(api, at("TriggerFunctionDefinitions.js"));
  // The true keeps skipped members out of the log.
  GenerateTriggerInternalCompositeTypes(api, at("TriggerInternalCompositeTypes.js"), true);
  GenerateTriggerDocumentation(api, at("TriggerDocumentation.js"));
  GenerateDeprecatedTriggerAPIs(api, at("DeprecatedTriggerAPIs.js"));
  GenerateCodeSnippet(api, at("vorn.code-snippets"));
  GenerateTriggerApiReferencesForVsCodExtension(api, at("supportedApis.ts"));
}

// The result is 0 when the command was found and succeeded; without node the shell returns another
// status.
bool HaveNode() { return std::system("node --version >/dev/null 2>&1") == 0; }

// node's syntax check of a module; the TypeScript list is checked without its type annotation.
void ExpectModuleParses(const std::filesystem::path& file) {
  std::string text = ReadText(file);
  if (file.extension() == ".ts") {
    const std::string annotation = " : any";
    const std::size_t at = text.find(annotation);
    // Needed before the erase, which throws for npos. The assertion leaves this function, not the
    // calling test.
    ASSERT_NE(at, std::string::npos) << file;
    // Removes the first match alone, which belongs to the declaration, as that comes before the
    // listed names.
    text.erase(at, annotation.size());
  }
  // The .mjs ending makes node read the text as a module, which import and export need. The copy
  // goes into a subfolder, so the loop in ExpectFilesRead, which does not descend, cannot count it
  // as a written file.
  const std::filesystem::path module = file.parent_path() / "check" / (file.stem().string() + ".mjs");
  std::filesystem::create_directories(module.parent_path());
  // The unnamed stream is closed at the end of this statement, so the text is on disk before node
  // opens it.
  std::ofstream(module, std::ios::binary) << text;
  // With --check node parses the file without running it, so the imported modules need not exist.
  // The quotes keep a path with spaces in one piece, and the redirection puts node's messages into
  // the test output.
  const std::string command = "node --check '" + module.string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << file << "\n" << text;
}

// Without node this covers the snippet file alone; the modules are neither parsed nor counted.
void ExpectFilesRead(const std::filesystem::path& dir, bool node) {
  int modules = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::filesystem::path& file = entry.path();
    if (file.extension() == ".code-snippets") {
      nlohmann::json snippets;
      ASSERT_NO_THROW(snippets = nlohmann::json::parse(ReadText(file))) << file;
      EXPECT_TRUE(snippets.is_object());
      for (const auto& [key, snippet] : snippets.items()) {
        // at() throws when the key is missing, which also fails the test.
        EXPECT_TRUE(snippet.at("prefix").is_string()) << key;
        EXPECT_TRUE(snippet.at("body").is_array()) << key;
      }
    } else if (node && (file.extension() == ".js" || file.extension() == ".ts")) {
      ExpectModuleParses(file);
      ++modules;
    }
  }
  if (node) {
    // Five .js files and one .ts file. The count catches a module that was not written, which the
    // loop alone would pass over.
    EXPECT_EQ(modules, 6);
  }
}

TEST(TriggerApiFiles, HostileDescriptionGivesReadableFiles) {
  const std::filesystem::path dir = TempDir("hostile");
  ASSERT_NO_THROW(WriteAll(HostileApi(), dir));
  // Hostile names in a snippet key survive a JSON reader unchanged.
  const nlohmann::json snippets = nlohmann::json::parse(ReadText(dir / "vorn.code-snippets"));
  // The key is the name, a dash and the number of parameters, and the method named by this text
  // has one parameter.
  EXPECT_TRUE(snippets.contains(HostileTexts()[0] + "-1"));
  // Placed after the snippet checks, so those run on a machine without node too.
  if (!HaveNode()) GTEST_SKIP() << "node is not installed";
  ExpectFilesRead(dir, true);
}

TEST(TriggerApiFiles, ThisBuildsInterface) {
  const TriggerApiDescription api = TriggerApiDescription::FromRegistry(ScriptingApiRegistry::Default());
  const std::filesystem::path dir = TempDir("default");
  ASSERT_NO_THROW(WriteAll(api, dir));
  // Reads the snippet file before the possible skip at the end, where the same check runs again
  // with the modules.
  ExpectFilesRead(dir, false);

  // The event table generated from the descriptors agrees with the compiler's own table on every
  // event the compiler knows, and adds the events it lacks.
  const std::string source = ReadText(dir / "TriggerDataEvents.cpp");
  const std::vector<std::string> registered = ScriptingApiRegistry::Default().Names();
  for (const auto& [name, event] : TriggerData::TriggerEvents()) {
    // The generated table comes from the registry, so an event that is not registered has no row
    // to compare with.
    if (std::find(registered.begin(), registered.end(), name) == registered.end()) continue;  // not registered yet
    std::string context, callback;
    // Rebuilds the row as the generator should have written it, pairs joined by a comma and a
    // space. An event without pairs gives an empty text and so "{}". The order of the pairs is
    // compared too.
    for (const auto& [id, expression] : event.ContextParameters)
      context += (context.empty() ? "" : ", ") + ("{" + CppQuoted(id) + ", " + CppQuoted(expression) + "}");
    for (const auto& [type, parameter] : event.CallbackParameters)
      callback += (callback.empty() ? "" : ", ") + ("{" + CppQuoted(type) + ", " + CppQuoted(parameter) + "}");
    EXPECT_THAT(source, HasSubstr("{" + CppQuoted(name) + ", TriggerEvent{{" + context + "}, {" + callback + "}, " +
                                  std::to_string(event.CallbackPosition) + "}},\n"));
  }
  // An event without globals or callback parameters whose callback is the first parameter, hence
  // position 0.
  EXPECT_THAT(source, HasSubstr("{\"TriggerAddOnGoldChangeEvent\", TriggerEvent{{}, {}, 0}},"));
  // The joystick registrations that need the HUD's joysticks are listed too.
  for (const char* name : {"TriggerAddJoystickButtonEvent", "TriggerAddJoystickEventWithJoystickOptions"})
    EXPECT_THAT(source, HasSubstr("{" + CppQuoted(name) + ", TriggerEvent{")) << name;
  // Deprecated functions are listed, and neither snippets nor supported names.
  const std::string deprecated = ReadText(dir / "DeprecatedTriggerAPIs.js");
  const std::string supported = ReadText(dir / "supportedApis.ts");
  for (const TriggerApiMethod& method : api.Methods) {
    if (!method.Function.Deprecated) continue;
    EXPECT_THAT(deprecated, HasSubstr("name: \"" + method.Function.Name + "\","));
    // The check goes by name, so a deprecated overload would fail it if another function of the
    // same name were still supported.
    EXPECT_THAT(supported, Not(HasSubstr("\"" + method.Function.Name + "\": {}")));
  }
  if (!HaveNode()) GTEST_SKIP() << "node is not installed";
  ExpectFilesRead(dir, true);
}

TEST(TriggerApiFiles, UnwritableTargetFailsWithTheReason) {
  const std::filesystem::path dir = TempDir("unwritable");
  // The parent folders do not exist, and the generator is expected to report that rather than
  // create them.
  const std::string missing = (dir / "no" / "such" / "folder" / "functions.js").string();
  const std::vector<std::string> chain = FailureOf([&] { GenerateTriggerFunctionDefinitions(FunctionApi(), missing); });
  // One text alone: a failed write is not wrapped in a method's name. The size has to be right
  // before chain[0] is read.
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_THAT(chain[0], HasSubstr("cannot write " + missing + ": "));
  // A target that is a folder is not replaced.
  std::filesystem::create_directories(dir / "taken.js" / "inside");
  // The texts are not compared here; a chain that is not empty shows that the call threw.
  EXPECT_FALSE(FailureOf([&] { GenerateDeprecatedTriggerAPIs(DocApi(), (dir / "taken.js").string()); }).empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.js" / "inside"));
  // A failed write must not leave a file with the .tmp suffix beside its target.
  EXPECT_FALSE(std::filesystem::exists(dir / "taken.js.tmp"));
  // A symlink target is replaced by the file; what it pointed to is untouched.
  const std::filesystem::path victim = dir / "victim.txt";
  // The unnamed stream closes at the end of the statement, so the word is on disk before the link
  // is written to.
  std::ofstream(victim) << "keep";
  std::filesystem::create_symlink(victim, dir / "link.js");
  GenerateDeprecatedTriggerAPIs(DocApi(), (dir / "link.js").string());
  // Writing through the link would have put the module's text here.
  EXPECT_EQ(ReadText(victim), "keep");
  // is_symlink looks at the entry itself and does not follow it, so this shows that a regular file
  // took the link's place.
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.js"));
}

}  // namespace
