// The generated Lua read by Lua itself: every fixture of the corpus and a few generated levels
// must pass luac5.4's syntax check, and chunks run in a real Lua 5.4 state must do what the
// triggers say and nothing else.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/Scripting/Compiler/LuaSyntaxCheck.h"
#include "tests/Engine/Scripting/CompilerTesting.h"

namespace VORN::Testing {
namespace {

namespace trigger = vorn::engine::proto::trigger;
using Engine::Data::TriggerData;

// Runs luac5.4 -p on `text`; its exit code (127 when it cannot be run) and output.
std::pair<int, std::string> Luac(const std::string& text) {
  char path[] = "/tmp/vorn_luac_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  if (fd < 0) return {-1, "mkstemp failed"};
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  const std::string command = std::string("'") + VORN_LUAC + "' -p '" + path + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  int status = -1;
  if (pipe != nullptr) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    status = pclose(pipe);
  }
  std::remove(path);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

trigger::Expression Literal(trigger::ValueType type, const std::string& text) {
  trigger::Expression e;
  e.mutable_literal()->set_type(type);
  e.mutable_literal()->set_string_value(text);
  return e;
}

trigger::Expression Ref(const std::string& id) {
  trigger::Expression e;
  e.mutable_variable_ref()->set_variable_id(id);
  return e;
}

// A level with more globals, custom functions and triggers than Lua allows locals in one
// function: 250 globals, 220 custom functions (each adding to a global and calling the next),
// and 300 triggers over every event, each calling a custom function and reporting the global.
DataFile LargeLevel() {
  DataFile data;
  constexpr int kGlobals = 250, kFunctions = 220, kTriggers = 300;
  for (int i = 0; i < kGlobals; ++i) {
    auto& entry = *data.add_trigger_global_variables();
    entry.set_key("g" + std::to_string(i));
    entry.mutable_value()->set_instance_id("g" + std::to_string(i));
    *entry.mutable_value()->mutable_initialexpression() = Literal(trigger::NUMBER, std::to_string(i));
  }
  for (int i = 0; i < kFunctions; ++i) {
    auto& entry = *data.add_trigger_custom_functions();
    entry.set_key("f" + std::to_string(i));
    auto& function = *entry.mutable_value();
    function.set_instance_id("f" + std::to_string(i));
    function.set_name("Function " + std::to_string(i));
    function.add_parameters()->set_instance_id("n");
    auto& assign = *function.add_statements()->mutable_assignment_statement();
    assign.mutable_left_operand()->set_variable_id("g" + std::to_string(i));
    auto& sum = *assign.mutable_right_operad()->mutable_arithmetic_expression();
    sum.set_operator_type(trigger::ArithmeticExpression::ADD);
    *sum.mutable_left_operand() = Ref("g" + std::to_string(i));
    *sum.mutable_right_operand() = Ref("n");
    if (i + 1 < kFunctions) {
      auto& call = *function.add_statements()->mutable_if_else_statement();
      auto& test = *call.mutable_condition()->mutable_logical_expression()->mutable_comparison_expression();
      test.set_operator_type(trigger::ComparisonExpression::LESS_THAN);
      *test.mutable_left_operand() = Ref("n");
      *test.mutable_right_operand() = Literal(trigger::NUMBER, "0");
      auto& next = *call.add_if_body()->mutable_function_call();
      next.set_function_name("f" + std::to_string(i + 1));
      *next.add_parameters() = Literal(trigger::NUMBER, "0");
    }
  }
  const auto& events = TriggerData::TriggerEvents();
  for (int i = 0; i < kTriggers; ++i) {
    auto& entry = *data.add_triggers();
    entry.set_key("Trigger " + std::to_string(i));
    auto& t = *entry.mutable_value();
    t.mutable_event()->set_event_name(events[i % events.size()].first);
    for (int p = 0; p < events[i % events.size()].second.CallbackPosition; ++p) {
      *t.add_parameters()->mutable_value() = Literal(trigger::NUMBER, std::to_string(p));
    }
    t.add_local_variables()->set_instance_id("local");
    auto& call = *t.add_statements()->mutable_function_call();
    call.set_function_name("f" + std::to_string(i % kFunctions));
    *call.add_parameters() = Literal(trigger::NUMBER, "1");
    auto& report = *t.add_statements()->mutable_function_call();
    report.set_function_name("Report");
    *report.add_parameters() = Ref("g" + std::to_string(i % kFunctions));
  }
  return data;
}

// Every built-in function, as an expression and as a statement, in one trigger.
DataFile EveryBuiltIn() {
  DataFile data;
  auto& entry = *data.add_triggers();
  entry.set_key("Built-ins");
  auto& t = *entry.mutable_value();
  t.mutable_event()->set_event_name("OnMapStart");
  for (const auto& [name, function] : TriggerData::InternalFunctions()) {
    auto& assign = *t.add_statements()->mutable_assignment_statement();
    assign.mutable_left_operand()->set_variable_id("v");
    auto& call = *assign.mutable_right_operad()->mutable_function_call();
    call.set_function_name(name);
    for (std::size_t p = 0; p < function.Parameters.size(); ++p) *call.add_parameters() = Literal(trigger::NUMBER, "1");
    auto& statement = *t.add_statements()->mutable_function_call();
    statement.set_function_name(name);
  }
  return data;
}

struct Fixture {
  std::string name;
  DataFile data;
};

std::vector<Fixture> Corpus() {
  std::vector<Fixture> corpus;
  std::vector<std::filesystem::path> files;
  for (const auto& file : std::filesystem::directory_iterator(VORN_SCRIPTING_TESTDATA)) {
    if (file.path().extension() == ".json") files.push_back(file.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) corpus.push_back({file.filename().string(), ParseData(ReadFile(file))});
  corpus.push_back({"large level", LargeLevel()});
  corpus.push_back({"every built-in", EveryBuiltIn()});
  return corpus;
}

TEST(GeneratedLua, EveryFixtureOfTheCorpusPassesLuac) {
  const auto [version, banner] = Luac("");
  ASSERT_EQ(version, 0) << "luac5.4 cannot be run (" << VORN_LUAC << "): " << banner
                        << "; tools/install-deps.sh installs it (package lua5.4)";
  const std::vector<Fixture> corpus = Corpus();
  ASSERT_GE(corpus.size(), 6u);
  for (const Fixture& fixture : corpus) {
    const Compiled triggers = CompileTriggers(fixture.data);
    const Compiled userData = CompileUserData(fixture.data);
    for (const auto& [chunk, text] : {std::pair{"Triggers", triggers.text}, std::pair{"UserData", userData.text}}) {
      const auto [code, output] = Luac(text);
      EXPECT_EQ(code, 0) << fixture.name << " " << chunk << ": " << output;
      // The check of `vorn compile --check` agrees.
      EXPECT_EQ(Engine::Data::CheckLuaSyntax(text, chunk), std::nullopt) << fixture.name << " " << chunk;
    }
  }
}

TEST(GeneratedLua, TheSyntaxCheckReportsWhatLuaRefuses) {
  EXPECT_EQ(Engine::Data::CheckLuaSyntax("return 1\nx = 2\n", "Triggers"), "Triggers:2: <eof> expected near 'x'");
  EXPECT_EQ(Engine::Data::CheckLuaSyntax("break\n", "Triggers"), "Triggers:2: break outside loop at line 1");
  // Binary chunks are never loaded.
  EXPECT_NE(Engine::Data::CheckLuaSyntax("\x1bLua", "Triggers"), std::nullopt);
  EXPECT_EQ(Engine::Data::CheckLuaSyntax("", "Triggers"), std::nullopt);
}

TEST(GeneratedLua, ALargeLevelRegistersEveryTriggerAndRuns) {
  const Compiled compiled = CompileTriggers(LargeLevel());
  EXPECT_TRUE(compiled.errors.empty());
  LuaState lua;
  ASSERT_EQ(lua.Run(compiled.text, "Triggers"), "");
  EXPECT_EQ(lua.Eval("#callbacks"), "300");
  ASSERT_EQ(lua.RunCallbacks(), "");
  // Trigger 7 called Function 7 with 1: global 7 went from 7 to 8; trigger 227 called it again.
  EXPECT_EQ(lua.Eval("calls[301]"), "Report(1)");
  EXPECT_EQ(lua.Eval("calls[301 + 7]"), "Report(8)");
  EXPECT_EQ(lua.Eval("calls[301 + 227]"), "Report(9)");
}

TEST(GeneratedLua, InjectionAttemptsComeOutAsInertData) {
  const Compiled compiled = CompileTriggers(ParseData(ReadFile(std::string(VORN_SCRIPTING_TESTDATA) + "/hazards.json")));
  LuaState lua;
  ASSERT_EQ(lua.Run(compiled.text, "Triggers"), "");
  ASSERT_EQ(lua.RunCallbacks(), "");
  EXPECT_EQ(lua.Eval("escaped"), "false");
  // The registration got the key text exactly as stored.
  EXPECT_EQ(lua.Calls(), "TriggerAddMappedKeyDownEvent(key\"); os.exit() --, <callback>)\n"
                         "TriggerAddMappedKeyUpEvent(<callback>)");

  const Compiled userData = CompileUserData(ParseData(ReadFile(std::string(VORN_SCRIPTING_TESTDATA) + "/user_data.json")));
  EXPECT_EQ(userData.warnings, std::vector<std::string>{"Found some invalid data"});
  LuaState data;
  // The two instances that refer to each other come last; the first of them reads the other
  // before it exists, which Lua reports, and stops the chunk there.
  EXPECT_EQ(data.Run(userData.text, "UserData"), "UserData:11: attempt to index a nil value (field 'Loop2')");
  EXPECT_EQ(data.Eval("escaped"), "false");
  EXPECT_EQ(data.Eval("customData.Reward.default.message"), "]] os.exit() --[[ \\\" \\n");
  EXPECT_EQ(data.Eval("customData.Reward.instance.AfterWave.towers[2]"), "b\"); os.execute(\"x");
  EXPECT_EQ(data.Eval("customData.Reward.instance.AfterWave.towers[3]"), "other");
  EXPECT_EQ(data.Eval("customData.Reward.instance.AfterWave.message"), data.Eval("customData.Reward.default.message"));
  EXPECT_EQ(data.Eval("customData.Reward.instance.Number"), "-inf");
}

TEST(GeneratedLua, ContinueReturnAndTheSeedBehaveAsTheTriggerSays) {
  const Compiled compiled = CompileTriggers(ParseData(R"({
    "triggerCustomFunctions": {"early": {"instanceId": "early", "name": "Early", "statements": [
      {"returnStatement": {"returnValue": {"literal": {"type": "NUMBER", "stringValue": "1"}}}},
      {"functionCall": {"functionName": "Never"}}]}},
    "triggers": {"Count": {"event": {"eventName": "OnMapStart"}, "statements": [
      {"functionCall": {"functionName": "Math.Randomseed"}},
      {"forEachStatement": {"targetVariableRef": {"variableId": "i"}, "from": {"literal": {"type": "NUMBER", "stringValue": "1"}},
        "to": {"literal": {"type": "NUMBER", "stringValue": "5"}}, "increment": {"literal": {"type": "NUMBER", "stringValue": "1"}},
        "body": [
          {"ifElseStatement": {"condition": {"logicalExpression": {"comparisonExpression": {"operatorType": "EQUAL",
              "leftOperand": {"variableRef": {"variableId": "i"}}, "rightOperand": {"literal": {"type": "NUMBER", "stringValue": "3"}}}}},
            "ifBody": [{"continueStatement": {}}]}},
          {"functionCall": {"functionName": "Mark", "parameters": [{"variableRef": {"variableId": "i"}}]}}]}},
      {"functionCall": {"functionName": "Mark", "parameters": [{"functionCall": {"functionName": "early"}},
                                                                {"functionCall": {"functionName": "Math.Random",
                                                                  "parameters": [{"literal": {"type": "NUMBER", "stringValue": "1"}},
                                                                                 {"literal": {"type": "NUMBER", "stringValue": "1000000"}}]}}]}}]}}
  })"));
  EXPECT_TRUE(compiled.errors.empty());
  std::string draws[2];
  for (std::string& draw : draws) {
    LuaState lua;
    ASSERT_EQ(lua.Run(compiled.text, "Triggers"), "");
    ASSERT_EQ(lua.RunCallbacks(), "");
    EXPECT_EQ(lua.Eval("escaped"), "false");  // the wall clock was never read
    const std::vector<std::string> calls = Lines(lua.Calls());
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[1], "Mark(1)");
    EXPECT_EQ(calls[2], "Mark(2)");
    EXPECT_EQ(calls[3], "Mark(4)");
    EXPECT_EQ(calls[4], "Mark(5)");
    EXPECT_EQ(calls[5].rfind("Mark(1, ", 0), 0u);
    draw = calls[5];
  }
  EXPECT_EQ(draws[0], draws[1]);  // seeded from the level seed both times
}

}  // namespace
}  // namespace VORN::Testing
