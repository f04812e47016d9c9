// The trigger compiler: the generated text for whole levels, statements and expressions, the
// tables of built-in functions and events, and what it does with data that would break the
// chunk or smuggle code into it.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/Scripting/Compiler/LuaText.h"
#include "tests/Engine/Scripting/CompilerTesting.h"

namespace VORN::Testing {
namespace {

using Engine::Data::TriggerData;

// Compares the Lua text and the errors that trigger data compiles to. JSON fragments, many built
// with Number and Ref, go through CompileTriggers, CompileExpression or CompileBody, and some
// results are also run in a LuaState. Two conventions recur: an id becomes var_ plus its bytes in
// hex, and an id that no local, parameter or loop declares is read from Globals. Refused values
// stand as nil and refused statements yield no text, so the rest of the chunk stays valid Lua.
// Number and Ref insert their text unescaped, so it has to be passed ready for JSON.
std::string Number(const std::string& text) { return R"({"literal": {"type": "NUMBER", "stringValue": ")" + text + R"("}})"; }
// Outside any scope that declares it, Ref("a") compiles to Globals.var_61, as "a" is the byte 61
// in hex.
std::string Ref(const std::string& id) { return R"({"variableRef": {"variableId": ")" + id + R"("}})"; }

// The function is called by its instanceId "f1" but written under its name, as func_AddGold. The
// key "rightOperad" is spelled the way the data format spells it; the addition in the expected
// text depends on it.
const char* const kWorkedExample = R"({
  "triggerGlobalVariables": {"gold": {"instanceId": "g", "variableType": "PRIMITIVE",
                                      "initialExpression": {"literal": {"type": "NUMBER", "stringValue": "0"}}}},
  "triggerCustomFunctions": {"add": {"instanceId": "f1", "name": "Add Gold", "parameters": [{"instanceId": "n"}],
    "statements": [{"assignmentStatement": {"leftOperand": {"variableId": "g"},
      "rightOperad": {"arithmeticExpression": {"operatorType": "ADD", "leftOperand": {"variableRef": {"variableId": "g"}},
                                               "rightOperand": {"variableRef": {"variableId": "n"}}}}}}]}},
  "triggers": {"On Death": {"event": {"eventName": "TriggerAddUnitDiedEvent"},
    "parameters": [{"value": {"functionCall": {"functionName": "VivideAny"}}}],
    "conditions": [{"literal": {"type": "BOOLEAN", "stringValue": "true"}}],
    "statements": [{"functionCall": {"functionName": "f1", "parameters": [{"literal": {"type": "NUMBER", "stringValue": "5"}}]}}]}}
})";

TEST(TriggerCompiler, WorkedExampleKeepsGlobalsAndFunctionsInTablesAndEachTriggerInABlock) {
  const Compiled compiled = CompileTriggers(ParseData(kWorkedExample));
  // The order of the text matters. The tables come first, since everything after them indexes
  // them, then the functions, the initial values and the triggers. Within a trigger the callback
  // stands before the call that registers it. Both g and n show the naming: g is byte 67, n is
  // byte 6E.
  EXPECT_EQ(compiled.text,
            "local Globals = {}\n"
            "local Functions = {}\n"
            "Functions.func_AddGold = function(var_6E)\n"
            "  Globals.var_67 = (Globals.var_67) + (var_6E)\n"
            "end\n"
            "Globals.var_67 = 0\n"
            "do\n"
            "  local function TriggerCallback_OnDeath()\n"
            "    local var_74726967676572696E675F756E6974 = VORN.TriggeringUnit\n"
            "    if not (true) then\n"
            "      return\n"
            "    end\n"
            "    Functions.func_AddGold(5)\n"
            "  end\n"
            "  VORN.TriggerAddUnitDiedEvent(VORN.UnitAny, TriggerCallback_OnDeath)\n"
            "end\n");
  EXPECT_TRUE(compiled.errors.empty());

  LuaState lua;
  // Running the text only registers the trigger; RunCallbacks then executes its body, where an
  // empty string again means no error.
  ASSERT_EQ(lua.Run(compiled.text, "Triggers"), "");
  EXPECT_EQ(lua.Calls(), "TriggerAddUnitDiedEvent(any unit, <callback>)");
  EXPECT_EQ(lua.RunCallbacks(), "");
}

TEST(TriggerCompiler, EmptyDataGivesEmptyTextAndGlobalsStartAsTheirShapeSays) {
  // Without any data not even the line that creates Globals is written.
  EXPECT_EQ(CompileTriggers(DataFile()).text, "");
  const Compiled compiled = CompileTriggers(ParseData(R"({"triggerGlobalVariables": {
    "a": {"instanceId": "a", "variableType": "ARRAY"},
    "t": {"instanceId": "t", "variableType": "TABLE", "initialExpression": {"literal": {"type": "VOID"}}},
    "p": {"instanceId": "p"}}})"));
  // Arrays and tables start as empty tables even without a usable initial expression, so that
  // statements can index them at once. A variable with neither a shape nor an expression starts as
  // nil.
  EXPECT_EQ(compiled.text, "local Globals = {}\nGlobals.var_61 = {}\nGlobals.var_74 = {}\nGlobals.var_70 = nil\n");
}

TEST(TriggerCompiler, NamesOfVariablesAndIdentifiers) {
  // Two hex digits per byte keep different ids apart and give a valid Lua name whatever bytes the
  // id holds: "g" is 67, and the two bytes of an accented letter give C3A9.
  EXPECT_EQ(TriggerData::VariableIdToName("g"), "var_67");
  EXPECT_EQ(TriggerData::VariableIdToName("triggering_unit"), "var_74726967676572696E675F756E6974");
  EXPECT_EQ(TriggerData::VariableIdToName("\xC3\xA9"), "var_C3A9");
  EXPECT_EQ(TriggerData::VariableIdToName(""), "var_");
  // The length is given because the zero byte would otherwise end the string before its first
  // character.
  EXPECT_EQ(TriggerData::VariableIdToName(std::string("\0\xFF", 2)), "var_00FF");
  // Keeps ASCII letters, digits and underscores but drops digits at the start, so "2nd Wave"
  // becomes ndWave. The result can be empty or a Lua keyword such as "end"; that does no harm
  // where a prefix like func_ or TriggerCallback_ precedes it.
  const std::pair<const char*, const char*> identifiers[] = {
      {"12 Start!", "Start"}, {"Wave 2", "Wave2"}, {"2nd Wave", "ndWave"}, {"123", ""},
      {"caf\xC3\xA9 _x", "caf_x"}, {"end", "end"}};
  for (const auto& [name, identifier] : identifiers) EXPECT_EQ(TriggerData::ToIdentifier(name), identifier) << name;
}

TEST(TriggerCompiler, QuotedStringsHoldExactlyTheirBytes) {
  // Control bytes and bytes beyond ASCII are written as escapes, so the generated text itself is
  // plain ASCII. Quotes and backslashes are escaped, while brackets and comment signs stay as they
  // are, having no meaning inside a quoted string.
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"a\xC3\xA9\t", R"("a\xC3\xA9\t")"},
      {"\"\\'", R"("\"\\\'")"},
      {"\x7F\r\n\a\b\v\f", R"("\x7F\r\n\a\b\v\f")"},
      {std::string("a\0b", 3), R"("a\x00b")"},
      {"\xFF\xFE not UTF-8", R"("\xFF\xFE not UTF-8")"},
      {"]] os.exit() --[[", R"("]] os.exit() --[[")"},
  };
  LuaState lua;
  for (const auto& [value, quoted] : cases) {
    EXPECT_EQ(TriggerData::ToLuaQuotedString(value), quoted);
    // Lua reads the literal back as the same bytes.
    ASSERT_EQ(lua.Run("value = " + quoted, "quoted"), "");
    // The length is compared too, so a string cut at its zero byte would show: "a\0b" has to count
    // 3.
    EXPECT_EQ(lua.Eval("#value"), std::to_string(value.size()));
    EXPECT_EQ(lua.Eval("value == " + quoted), "true");
  }
}

TEST(TriggerCompiler, Expressions) {
  // An absent operand is written as nil, and an absent operator falls back to + or ==. Built-in
  // functions have a fixed number of arguments: Math.Random keeps 1 and 6 and drops the 9, Wait
  // without a parameter gets nil. GetGold has no such entry here, so its argument list is written
  // as given.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"arithmeticExpression": {"leftOperand": )" + Ref("a") + "}}", "(Globals.var_61) + (nil)"},
      {R"({"arithmeticExpression": {"operatorType": "DIVIDE", "leftOperand": )" + Number("1") + R"(, "rightOperand": )" +
           Number("2") + "}}",
       "(1) / (2)"},
      {R"({"logicalExpression": {"comparisonExpression": {"leftOperand": )" + Ref("a") + "}}}", "(Globals.var_61) == (nil)"},
      {R"({"logicalExpression": {"comparisonExpression": {"operatorType": "NOT_EUQAL"}}})", "(nil) ~= (nil)"},
      {R"({"logicalExpression": {"notExpression": {"operand": )" + Ref("a") + "}}}", "not (Globals.var_61)"},
      {R"({"logicalExpression": {"orExpression": {"leftOperand": )" + Ref("a") + "}}}", "(Globals.var_61) or (nil)"},
      {R"({"arrayExpression": {"getElement": {"array": )" + Ref("l") + R"(, "index": )" + Number("1") + "}}}", "Globals.var_6C[1]"},
      {R"({"arrayExpression": {"getLength": {"array": )" + Ref("l") + "}}}", "#Globals.var_6C"},
      {R"({"tableExpression": {"hasKey": {"table": )" + Ref("t") + R"(, "key": {"literal": {"type": "STRING", "stringValue": "k"}}}}})",
       R"((Globals.var_74["k"] ~= nil))"},
      {R"({"createArrayExpression": {"array": [)" + Number("1") + "," + Number("2") + "]}}", "{1, 2}"},
      {R"({"createTableExpression": {}})", "{}"},
      {R"({"accessCompositeTypeInstanceExpression": {"target": )" + Ref("t") + "}}", "(Globals.var_74)"},
      {R"({"functionCall": {"functionName": "Math.Random", "parameters": [)" + Number("1") + "," + Number("6") + "," +
           Number("9") + "]}}",
       "math.random(1, 6)"},
      {R"({"functionCall": {"functionName": "Wait"}})", "VORN.Wait(nil)"},
      {R"({"functionCall": {"functionName": "GetGold"}})", "VORN.GetGold()"},
      {R"({"functionCall": {"functionName": "TriggeringUnit"}})", "VORN.TriggeringUnit"},
      // The generator follows the level's seed, whatever the call passes.
      {R"({"functionCall": {"functionName": "Math.Randomseed", "parameters": [)" + Number("3") + "]}}",
       "math.randomseed(VORN.RandomSeed)"},
      {R"({"functionCall": {"functionName": "Combine.Two.Strings", "parameters": [{"literal": {"type": "STRING", "stringValue": "a"}}, )" +
           Ref("s") + "]}}",
       R"(("a" .. Globals.var_73))"},
  };
  for (const auto& [json, lua] : cases) {
    const Compiled compiled = CompileExpression(json);
    EXPECT_EQ(compiled.text, lua) << json;
    // Absent operands are not errors; the nil in the text is all that shows them.
    EXPECT_TRUE(compiled.errors.empty()) << json;
  }
}

// Lua's precedence would regroup these operands, or refuse to index them, as they stand.
TEST(TriggerCompiler, OperandsThatLuaWouldRegroupGoInParentheses) {
  const std::string sum = R"({"arithmeticExpression": {"leftOperand": )" + Ref("a") + R"(, "rightOperand": )" + Ref("b") + "}}";
  const std::string equal = R"({"logicalExpression": {"comparisonExpression": {"leftOperand": )" + Ref("a") + R"(, "rightOperand": )" +
                            Ref("b") + "}}}";
  // The operators # and .. bind tighter than + and ==. Without the outer parentheses the first
  // case would take the length of a alone and then add b, and the last would join only b with nil
  // before comparing. A table constructor or a string literal cannot be indexed directly in Lua,
  // hence ({})[1] and ("x")[nil].
  const std::pair<std::string, std::string> cases[] = {
      {R"({"arrayExpression": {"getLength": {"array": )" + sum + "}}}", "#((Globals.var_61) + (Globals.var_62))"},
      {R"({"arrayExpression": {"getElement": {"array": {"createArrayExpression": {}}, "index": )" + Number("1") + "}}}", "({})[1]"},
      {R"({"tableExpression": {"getElement": {"table": {"literal": {"type": "STRING", "stringValue": "x"}}}}})", R"(("x")[nil])"},
      {R"({"functionCall": {"functionName": "Combine.Two.Strings", "parameters": [)" + equal + "]}}",
       "(((Globals.var_61) == (Globals.var_62)) .. (nil))"},
  };
  LuaState lua;
  for (const auto& [json, text] : cases) {
    const Compiled compiled = CompileExpression(json);
    EXPECT_EQ(compiled.text, text) << json;
  }
}

TEST(TriggerCompiler, LiteralsAreCheckedBeforeTheyBecomeLua) {
  // The text is placed inside a JSON string, so quotes in it carry a JSON escape as well as the
  // C++ one.
  struct Case {
    const char* type;
    std::string text;
    std::string lua;
    bool logged;
  };
  // A number is accepted only if the whole text is one: a leading space, a decimal comma or an
  // exponent without digits turns it into nil. Lua has no literals for NaN and the infinities, so
  // they are written as divisions by zero. "--1" would begin a comment in Lua. "False" is accepted
  // and written in lower case.
  const Case cases[] = {
      {"NUMBER", "0", "0", false},
      {"NUMBER", "-2.5e+3", "-2.5e+3", false},
      {"NUMBER", "0x1F", "0x1F", false},
      {"NUMBER", ".5", ".5", false},
      {"NUMBER", "NaN", "0/0", false},
      {"NUMBER", "Infinity", "1/0", false},
      {"NUMBER", "-Infinity", "-1/0", false},
      {"NUMBER", "0) os.execute(\\\"x\\\") --", "nil", true},
      {"NUMBER", "1,5", "nil", true},
      {"NUMBER", " 5", "nil", true},
      {"NUMBER", "", "nil", true},
      {"NUMBER", "--1", "nil", true},
      {"NUMBER", "1e", "nil", true},
      {"BOOLEAN", "true", "true", false},
      {"BOOLEAN", "False", "false", false},
      {"BOOLEAN", "true or os.exit()", "nil", true},
      {"BOOLEAN", "1", "nil", true},
      {"STRING", "say \\\"hi\\\"", R"("say \"hi\"")", false},
      {"VOID", "5", "nil", true},
      {"STRUCT", "5", "nil", true},
  };
  for (const Case& c : cases) {
    const Compiled compiled =
        CompileExpression(std::string(R"({"literal": {"type": ")") + c.type + R"(", "stringValue": ")" + c.text + R"("}})");
    EXPECT_EQ(compiled.text, c.lua) << c.type << " " << c.text;
    // A refused literal logs exactly one error, an accepted one logs none.
    EXPECT_EQ(compiled.errors.size(), c.logged ? 1u : 0u) << c.type << " " << c.text;
  }
  EXPECT_EQ(CompileExpression(R"({"literal": {"type": "VOID"}})").errors, std::vector<std::string>{"Unhandled literal type: Void"});
  EXPECT_EQ(CompileExpression(R"({"literal": {"type": "NUMBER", "stringValue": "1,5"}})").errors,
            std::vector<std::string>{"Number literal \"1,5\" is not a number; written as nil."});
}

TEST(TriggerCompiler, UnhandledCasesAreReportedAndStandAsNil) {
  // Each case is a message whose inner choice is not set. Writing nil keeps an expression around
  // it complete, so one unset part does not cost the whole chunk.
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "Unhandled expression type: None"},
      {R"({"logicalExpression": {}})", "Unhandled logical expression case: None"},
      {R"({"arrayExpression": {}})", "Unhandled array expression type: None"},
      {R"({"tableExpression": {}})", "Unhandled table expression type: None"},
  };
  for (const auto& [json, message] : cases) {
    const Compiled compiled = CompileExpression(json);
    EXPECT_EQ(compiled.text, "nil");
    EXPECT_EQ(compiled.errors, std::vector<std::string>{message});
  }
}

TEST(TriggerCompiler, ConstructorKeysThatAreNotLuaNamesAreQuoted) {
  // "hp" is a valid Lua name and stays bare. "end" is a keyword and the other two hold spaces or
  // signs, so they need the ["..."] form, in which any text is just a key.
  const Compiled compiled = CompileExpression(R"({"createTableExpression": {"table": {
      "hp": {"literal": {"type": "NUMBER", "stringValue": "1"}},
      "end": {"literal": {"type": "NUMBER", "stringValue": "2"}},
      "a b": {"literal": {"type": "NUMBER", "stringValue": "3"}},
      "x = os.exit(), y": {"literal": {"type": "NUMBER", "stringValue": "4"}}}}})");
  EXPECT_EQ(compiled.text, R"({hp = 1, ["end"] = 2, ["a b"] = 3, ["x = os.exit(), y"] = 4})");
}

// A function name is a function of the scripting interface table, or of one of its tables
// (Game.GetMultiplayerLevel), written after "VORN." as it stands; anything that is not Lua
// names joined by full stops is refused, with the rule in the message.
TEST(TriggerCompiler, ScriptingInterfaceNamesMustBeLuaNamePaths) {
  for (const char* name : {"GetGold", "Game.GetMultiplayerLevel", "Save.Get", "_a.b_2.c"}) {
    const Compiled expression = CompileExpression(R"({"functionCall": {"functionName": ")" + std::string(name) + "\"}}");
    EXPECT_EQ(expression.text, "VORN." + std::string(name) + "()");
    EXPECT_TRUE(expression.errors.empty()) << name;
  }
  // The rule holds for every part between the full stops: "Game.end" fails by its keyword,
  // "Game..Get" by its empty part and "a.1b" by the digit at the start of its second part. A
  // trailing line break is refused as well.
  for (const char* name : {"x(); os.exit", "", "end", "Game.end", "Get Gold", "GetGold\n", "Game.", ".Game", "Game..Get", "a.1b",
                           "Game:Get", "Game[1]"}) {
    const std::string quoted = TriggerData::ToLuaQuotedString(name);
    std::string json = R"({"functionCall": {"functionName": )" + std::string("\"") + name + "\"}}";
    // A raw line break is not allowed inside a JSON string, so this one case is written with the
    // JSON escape.
    if (std::string(name) == "GetGold\n") json = R"({"functionCall": {"functionName": "GetGold\n"}})";
    const Compiled expression = CompileExpression(json);
    EXPECT_EQ(expression.text, "nil") << name;
    EXPECT_EQ(expression.errors, std::vector<std::string>{"Function name " + quoted +
                                                          " is not a Lua name or Lua names joined by full stops (such as "
                                                          "Game.GetMultiplayerLevel); the call is left out."});
    // As a statement, synchronous or not, the call is left out altogether.
    const Compiled statement = CompileBody(R"([{"functionCall": {"async": true, "functionName": )" +
                                           json.substr(json.find("\"functionName\": ") + 16, json.rfind('}') - json.find("\"functionName\": ") - 17) + "}}]");
    EXPECT_EQ(statement.text, "") << name;
  }
}

TEST(TriggerCompiler, CustomFunctionsAreCalledByInstanceIdAndBuiltInsHideThem) {
  // The built-in table is consulted before the custom functions, so the function with the
  // instanceId "Math.Abs" is not reached by that name. "h" has no built-in and is written under
  // its name, Helper.
  const Compiled compiled = CompileBody(R"([{"functionCall": {"functionName": "Math.Abs", "parameters": [{"functionCall": {"functionName": "h"}}]}},
                                            {"functionCall": {"functionName": "h"}}])",
                                        "[]",
                                        R"(, "h": {"instanceId": "h", "name": "Helper"}, "abs": {"instanceId": "Math.Abs", "name": "Mine"})");
  EXPECT_EQ(compiled.text, "math.abs(Functions.func_Helper())\nFunctions.func_Helper()\n");
}

TEST(TriggerCompiler, Statements) {
  const std::string list = Ref("list");
  // Array loops use ipairs and table loops pairs, with "_" for an index that is not named. An
  // async call is wrapped in a timer callback, its delay being nil when none is given. A value
  // such as TriggeringUnit cannot stand alone as a Lua statement, so it is assigned to a local
  // that its own do block discards at once. An array or table statement without an action gives
  // neither text nor error.
  const std::pair<std::string, std::string> cases[] = {
      {R"([{"ifElseStatement": {"condition": )" + Ref("c") + "}}]", "if Globals.var_63 then\nend\n"},
      {R"([{"ifElseStatement": {"condition": )" + Ref("c") + R"(, "ifBody": [{"functionCall": {"functionName": "Foo"}}], "elseBody": [{"returnStatement": {}}]}}])",
       "if Globals.var_63 then\n  VORN.Foo()\nelse\n  return nil\nend\n"},
      {R"([{"whileStatement": {"condition": {"literal": {"type": "BOOLEAN", "stringValue": "true"}}, "body": [{"breakStatement": {}}]}}])",
       "while true do\n  break\nend\n"},
      {R"([{"forEachStatement": {"targetVariableRef": {"variableId": "i"}, "from": )" + Number("1") + R"(, "to": )" + Number("10") +
           R"(, "increment": )" + Number("1") + "}}]",
       "for var_69 = 1, 10, 1 do\nend\n"},
      {R"([{"forEachStatement": {"from": )" + Number("1") + R"(, "to": )" + Number("3") + "}}]", "for _ = 1, 3, nil do\nend\n"},
      {R"([{"arrayStatement": {"forEach": {"array": )" + list + R"(, "index": {"variableId": "i"}, "element": {"variableId": "e"}}}}])",
       "for var_69, var_65 in ipairs(Globals.var_6C697374)  do\nend\n"},
      {R"([{"tableStatement": {"forEach": {"table": )" + list + R"(, "element": {"variableId": "e"}}}}])",
       "for _, var_65 in pairs(Globals.var_6C697374)  do\nend\n"},
      {R"([{"functionCall": {"functionName": "Foo", "async": true}}])", "VORN.TriggerAddTimerEventElapsed(function()\n  VORN.Foo()\nend, nil)\n"},
      {R"([{"functionCall": {"functionName": "Foo", "async": true, "delay": )" + Number("2") + "}}]",
       "VORN.TriggerAddTimerEventElapsed(function()\n  VORN.Foo()\nend, 2)\n"},
      {R"([{"functionCall": {"functionName": "TriggeringUnit"}}, {"functionCall": {"functionName": "Math.Floor"}}])",
       "do local _ = VORN.TriggeringUnit end\nmath.floor(nil)\n"},
      {R"([{"assignmentStatement": {"leftOperand": {"variableId": "x"}}}])", "Globals.var_78 = nil\n"},
      {R"([{"arrayStatement": {"add": {"array": )" + list + R"(, "element": )" + Number("1") + "}}}]", "table.insert(Globals.var_6C697374, 1)\n"},
      {R"([{"arrayStatement": {"set": {"array": )" + list + R"(, "index": )" + Number("2") + R"(, "element": )" + Number("1") + "}}}]",
       "Globals.var_6C697374[2] = 1\n"},
      {R"([{"arrayStatement": {"remove": {"array": )" + list + "}}}]", "table.remove(Globals.var_6C697374, nil)\n"},
      {R"([{"arrayStatement": {"insert": {"array": )" + list + R"(, "index": )" + Number("1") + R"(, "element": )" + Number("5") + "}}}]",
       "table.insert(Globals.var_6C697374, 1, 5)\n"},
      {R"([{"arrayStatement": {"clear": {"array": {"variableId": "list"}}}}])", "Globals.var_6C697374 = {}\n"},
      {R"([{"tableStatement": {"set": {"table": )" + list + R"(, "key": )" + Number("1") + R"(, "element": )" + Number("2") + "}}}]",
       "Globals.var_6C697374[1] = 2\n"},
      {R"([{"tableStatement": {"remove": {"table": )" + list + R"(, "key": {"literal": {"type": "STRING", "stringValue": "k"}}}}}])",
       "Globals.var_6C697374[\"k\"] = nil\n"},
      {R"([{"tableStatement": {"clear": {"table": {"variableId": "list"}}}}])", "Globals.var_6C697374 = {}\n"},
      {R"([{"arrayStatement": {}}, {"tableStatement": {}}])", ""},
      // A base Lua could not assign through as it stands goes in parentheses, and the line
      // starts with ";" so that it cannot continue the line before it as a call.
      {R"([{"functionCall": {"functionName": "Foo"}}, {"tableStatement": {"set": {"table": {"logicalExpression": {"orExpression": {"leftOperand": )" +
           Ref("a") + R"(, "rightOperand": )" + Ref("b") + R"(}}}, "key": )" + Number("1") + "}}}]",
       "VORN.Foo()\n;((Globals.var_61) or (Globals.var_62))[1] = nil\n"},
  };
  for (const auto& [json, lua] : cases) {
    const Compiled compiled = CompileBody(json);
    EXPECT_EQ(compiled.text, lua) << json;
    EXPECT_TRUE(compiled.errors.empty()) << json;
  }
}

TEST(TriggerCompiler, ContinueJumpsToTheEndOfItsOwnLoop) {
  // Lua has no continue, so it becomes a goto to a label at the end of the loop body. Each loop
  // has its own label, which keeps the inner jump from leaving the inner loop.
  const Compiled compiled = CompileBody(R"([{"whileStatement": {"body": [
      {"continueStatement": {}},
      {"whileStatement": {"body": [{"continueStatement": {}}, {"returnStatement": {}}]}},
      {"returnStatement": {"returnValue": {"literal": {"type": "NUMBER", "stringValue": "1"}}}}]}}])");
  // A return must be the last statement of its block in Lua. The label follows it here, so both
  // returns are wrapped in a do block of their own.
  EXPECT_EQ(compiled.text,
            "while nil do\n"
            "  goto continue_0\n"
            "  while nil do\n"
            "    goto continue_1\n"
            "    do return nil end\n"
            "    ::continue_1::\n"
            "  end\n"
            "  do return 1 end\n"
            "  ::continue_0::\n"
            "end\n");
  EXPECT_TRUE(compiled.errors.empty());
}

TEST(TriggerCompiler, ReturnInsideABlockAndBreakOrContinueOutsideALoop) {
  // The first return is followed by more statements and gets a do block; the one in the if and the
  // final one end their blocks and stay bare. The if alone does not make a loop, so the break
  // inside it is left out too.
  const Compiled compiled = CompileBody(R"([{"returnStatement": {}}, {"breakStatement": {}}, {"continueStatement": {}},
      {"ifElseStatement": {"ifBody": [{"breakStatement": {}}, {"returnStatement": {}}]}}, {"returnStatement": {}}])");
  EXPECT_EQ(compiled.text, "do return nil end\nif nil then\n  return nil\nend\nreturn nil\n");
  // One message for each statement left out, in the order of the data; the same message may appear
  // twice.
  EXPECT_EQ(compiled.errors, (std::vector<std::string>{"Break statement outside a loop is left out.",
                                                       "Continue statement outside a loop is left out.",
                                                       "Break statement outside a loop is left out."}));
  EXPECT_EQ(CompileBody(R"([{}])").errors, std::vector<std::string>{"Unhandled statement type None"});
}

TEST(TriggerCompiler, StatementsWithoutTheirVariableAreReportedAndLeftOut) {
  // A missing value can be written as nil, but a missing variable leaves nothing to assign to, so
  // the whole statement goes.
  const Compiled compiled = CompileBody(R"([{"assignmentStatement": {}}, {"arrayStatement": {"clear": {}}}, {"tableStatement": {"clear": {}}}])");
  EXPECT_EQ(compiled.text, "");
  EXPECT_EQ(compiled.errors, (std::vector<std::string>{"Assignment statement without a variable is left out.",
                                                       "Clear statement without a variable is left out.",
                                                       "Clear statement without a variable is left out."}));
}

// Locals of a function keep their names; everything else is a global of the level.
TEST(TriggerCompiler, LocalsShadowGlobalsOnlyWhereLuaScopesThem) {
  // The id x is a local and i only a loop variable, and each is also used where that declaration
  // does not yet hold, or no longer does.
  const Compiled compiled = CompileBody(
      R"([{"assignmentStatement": {"leftOperand": {"variableId": "x"}, "rightOperad": )" + Ref("i") + R"(}},
          {"forEachStatement": {"targetVariableRef": {"variableId": "i"}, "from": )" + Ref("i") + R"(, "body": [
             {"assignmentStatement": {"leftOperand": {"variableId": "x"}, "rightOperad": )" + Ref("i") + R"(}}]}},
          {"assignmentStatement": {"leftOperand": {"variableId": "i"}, "rightOperad": )" + Ref("x") + "}}]",
      R"([{"instanceId": "x", "initialExpression": )" + Ref("x") + "}]");
  // Lua evaluates the initial value before the new local is visible, so x (78) starts from the
  // global x. Likewise the loop's start reads the global i (69), its body the loop variable, and
  // the line after the loop the global again.
  EXPECT_EQ(compiled.text,
            "local var_78 = Globals.var_78\n"
            "var_78 = Globals.var_69\n"
            "for var_69 = Globals.var_69, nil, nil do\n"
            "  var_78 = var_69\n"
            "end\n"
            "Globals.var_69 = var_78\n");
}

TEST(TriggerCompiler, TriggerEventsPlaceTheCallbackAndDeclareTheEventValues) {
  struct Case {
    const char* event;
    int parameters;
    const char* header;
    const char* registration;
  };
  // The callback usually comes last, but the mouse event takes it after its first argument: 1,
  // callback, 2, 3. Arguments that are not given are not filled up with nil, as the second row
  // shows. Some events pass their values as callback parameters, such as position or
  // remaining_seconds.
  const Case cases[] = {
      {"TriggerAddUnitEnterRegionEvent", 2, "local function TriggerCallback_T()", "VORN.TriggerAddUnitEnterRegionEvent(1, 2, TriggerCallback_T)"},
      {"TriggerAddUnitEnterRegionEvent", 1, "local function TriggerCallback_T()", "VORN.TriggerAddUnitEnterRegionEvent(1, TriggerCallback_T)"},
      {"OnMapStart", 0, "local function TriggerCallback_T()", "VORN.OnMapStart(TriggerCallback_T)"},
      {"TriggerAddMouseDownEvent", 3, "local function TriggerCallback_T(position)", "VORN.TriggerAddMouseDownEvent(1, TriggerCallback_T, 2, 3)"},
      {"TriggerAddMappedKeyDownEvent", 1, "local function TriggerCallback_T(key_event_name)", "VORN.TriggerAddMappedKeyDownEvent(1, TriggerCallback_T)"},
      {"TriggerAddCallWaveEvent", 0, "local function TriggerCallback_T(remaining_seconds)", "VORN.TriggerAddCallWaveEvent(TriggerCallback_T)"},
  };
  for (const Case& c : cases) {
    std::string parameters;
    // For a count of 2 this builds {"value": 1},{"value": 2}, so the numbers in the registration
    // show where each argument went.
    for (int i = 1; i <= c.parameters; ++i) parameters += (i > 1 ? "," : "") + std::string(R"({"value": )") + Number(std::to_string(i)) + "}";
    const Compiled compiled = CompileTriggers(ParseData(std::string(R"({"triggers": {"T": {"event": {"eventName": ")") + c.event +
                                                        R"("}, "parameters": [)" + parameters + "]}}}"));
    const std::vector<std::string> lines = Lines(compiled.text);
    ASSERT_GE(lines.size(), 5u) << compiled.text;
    // The lines before the callback are "local Globals = {}" and "do"; the registration stands
    // just before the closing "end". No Functions line appears, as this data has no custom
    // functions.
    EXPECT_EQ(lines[2], std::string("  ") + c.header);
    EXPECT_EQ(lines[lines.size() - 2], std::string("  ") + c.registration);
  }
  // These sizes have to be changed together with the tables, so an entry that gets lost or slips
  // in does not go unnoticed.
  EXPECT_EQ(TriggerData::TriggerEvents().size(), 42u);
  EXPECT_EQ(TriggerData::InternalFunctions().size(), 32u);

  const Compiled region = CompileTriggers(ParseData(R"({"triggers": {"T": {"event": {"eventName": "TriggerAddUnitLeaveRegionEvent"}}}})"));
  // Region events leave their values in the VORN table, and the callback copies them into locals
  // on entry, under the hex names of the ids that refer to them.
  EXPECT_NE(region.text.find("    local var_74726967676572696E675F726567696F6E = VORN.TriggeringRegion\n"
                             "    local var_74726967676572696E675F756E6974 = VORN.TriggeringUnit\n"),
            std::string::npos);
}

TEST(TriggerCompiler, TriggersWithoutAKnownEventAreReportedAndLeftOut) {
  // "12" has no letter left after the digits are dropped, so its callback is named just
  // TriggerCallback_, still a valid name. As every trigger has its own do block, equal callback
  // names do not clash.
  const Compiled compiled = CompileTriggers(ParseData(R"({"triggers": {
      "A": {}, "B": {"event": {"eventName": "os.exit"}}, "12": {"event": {"eventName": "OnMapStart"}},
      "C": {"event": {"eventName": "OnMapStart"}, "conditions": [)" + Ref("x") + "," + Ref("y") + "]}}}"));
  EXPECT_EQ(compiled.errors, (std::vector<std::string>{"Trigger \"A\" doesn't have a valid event.",
                                                       "Trigger event \"os.exit\" used in trigger \"B\" is not defined."}));
  // A and B give no text at all, while the triggers after them are compiled as usual. Each
  // condition becomes a check of its own that returns early, in the order of the data.
  EXPECT_EQ(compiled.text,
            "local Globals = {}\n"
            "do\n  local function TriggerCallback_()\n  end\n  VORN.OnMapStart(TriggerCallback_)\nend\n"
            "do\n  local function TriggerCallback_C()\n"
            "    if not (Globals.var_78) then\n      return\n    end\n"
            "    if not (Globals.var_79) then\n      return\n    end\n"
            "  end\n  VORN.OnMapStart(TriggerCallback_C)\nend\n");
}

// Nesting beyond what Lua's parser takes would cost the level every trigger; the part too deep
// is reported and left out instead.
TEST(TriggerCompiler, NestingTooDeepForLuaIsCutOff) {
  // Built in memory: the data file readers stop at 100 nested messages, code need not.
  DataFile data;
  auto& function = *data.add_trigger_custom_functions();
  function.set_key("F");
  function.mutable_value()->set_instance_id("F");
  function.mutable_value()->set_name("F");
  auto* expression = function.mutable_value()->add_statements()->mutable_return_statement()->mutable_return_value();
  // Each round steps into the operand of the negation it has just added, so the literal set below
  // ends up beneath 1000 of them.
  for (int i = 0; i < 1000; ++i) expression = expression->mutable_logical_expression()->mutable_not_expression()->mutable_operand();
  expression->mutable_literal()->set_type(vorn::engine::proto::trigger::NUMBER);
  expression->mutable_literal()->set_string_value("1");
  auto* statement = function.mutable_value()->add_statements();
  // Does the same with loops: every loop's body holds just the next one, and the last holds the
  // break.
  for (int i = 0; i < 1000; ++i) statement = statement->mutable_while_statement()->add_body();
  statement->mutable_break_statement();

  const Compiled compiled = CompileBodyOf(data);
  // The return and the loops are cut separately, so each of the two reports one error, not one per
  // level beyond the limit.
  EXPECT_EQ(compiled.errors, (std::vector<std::string>{"Expression nested deeper than 40 levels; written as nil.",
                                                       "Statement nested deeper than 40 levels; it is left out."}));
  const std::vector<std::string> lines = Lines(compiled.text);
  // The return takes one line, and each loop that is kept takes one to open and one to close: 1 +
  // 2 * 40 = 81.
  ASSERT_EQ(lines.size(), 1 + 2u * TriggerData::kMaxNesting);
  EXPECT_EQ(lines[0].rfind("do return not (not (", 0), 0u);
  // The operand at the cut is replaced by nil, so the parentheses around it still close properly.
  EXPECT_NE(lines[0].find("not (nil)"), std::string::npos);
}

TEST(TriggerCompiler, FunctionsWithMoreLocalsThanLuaAllowsAreLeftOut) {
  std::string locals;
  // The loop includes the limit itself and so declares 151 locals, v0 to v150, one more than the
  // 150 allowed. Lua's own limit is 200 locals in a function.
  for (int i = 0; i <= TriggerData::kMaxFunctionLocals; ++i) locals += (i ? "," : "") + std::string(R"({"instanceId": "v)") + std::to_string(i) + "\"}";
  const Compiled compiled = CompileTriggers(ParseData(R"({"triggers": {"Big": {"event": {"eventName": "OnMapStart"}, "localVariables": [)" +
                                                      locals + R"(]}, "Small": {"event": {"eventName": "OnMapStart"}}},
      "triggerCustomFunctions": {"f": {"instanceId": "f", "name": "Huge", "localVariables": [)" + locals + "]}}}"));
  // Functions are compiled before triggers, so Huge is reported before Big although the data names
  // it later.
  EXPECT_EQ(compiled.errors, (std::vector<std::string>{
                                 "Custom function \"Huge\" declares more than 150 parameters and locals; it is left out.",
                                 "Trigger \"Big\" declares more than 150 locals; it is left out."}));
  // The neighbour of a trigger that was left out still has to be registered.
  EXPECT_NE(compiled.text.find("VORN.OnMapStart(TriggerCallback_Small)"), std::string::npos);
}

TEST(TriggerCompiler, EnumerationsHaveTheirJsonNames) {
  namespace trigger = vorn::engine::proto::trigger;
  EXPECT_EQ(TriggerData::ToJsonString(trigger::NUMBER), "NUMBER");
  EXPECT_EQ(TriggerData::ToJsonString(trigger::STRUCT), "STRUCT");
  EXPECT_EQ(TriggerData::ToJsonString(trigger::TABLE), "TABLE");
  // A number the enumeration does not name is written as its digits.
  EXPECT_EQ(TriggerData::ToJsonString(static_cast<trigger::ValueType>(17)), "17");
}

// Lua gives a function 255 registers for its locals and the values its expressions hold at
// once; a call whose callee and arguments would not fit beside them is refused as a whole.
TEST(TriggerCompiler, CallsThatWouldPassLuaRegisterLimitAreRefused) {
  // 149 locals are still within the limit for declarations, so the refusal below comes from the
  // call and not from the function.
  std::string locals;
  for (int i = 0; i < 149; ++i) locals += (i ? "," : "") + std::string(R"({"instanceId": "v)") + std::to_string(i) + "\"}";
  std::string inner = R"({"functionCall": {"functionName": "Inner", "parameters": [)";
  std::string outer = R"([{"functionCall": {"functionName": "Outer", "parameters": [)";
  // Outer gets 45 plain arguments and then Inner as its 46th; Inner gets 46. While Inner's
  // arguments are evaluated, 149 locals, Outer with 45 arguments (46) and Inner with 46 (47) are
  // held at once: 242, above 240. Outer by itself needs only 149 + 47 = 196.
  for (int i = 0; i < 45; ++i) {
    inner += Ref("v1") + ",";
    outer += Ref("v2") + ",";
  }
  inner += Ref("v1") + "]}}";
  outer += inner + "]}}]";
  const Compiled compiled = CompileBody(outer, "[" + locals + "]");
  EXPECT_EQ(compiled.errors, std::vector<std::string>{
                                 "Call of \"Inner\" needs more than 240 Lua registers with the locals in scope; the call is left out."});
  // Only the inner call is refused. Outer is still written, with nil in Inner's place after the
  // last v2, whose bytes are 76 and 32.
  EXPECT_NE(compiled.text.find(", var_7632, nil)\n"), std::string::npos);
}

}  // namespace
}  // namespace VORN::Testing
