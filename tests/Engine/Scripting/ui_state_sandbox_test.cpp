// The code of UI states on a real level interpreter: what state expressions and click
// statements can reach through the state's fallback to the level's globals, their random source,
// and a click's statements stopped at their first call of the simulation between ticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LuaEngineTesting.h"
#include "platform/log/Log.h"

namespace {
using namespace VORN::Engine::Scripting;
using Testing::LevelInterpreter;

std::string Text(LevelInterpreter& f, const ScriptObject& state, const std::string& expression) {
  const ScriptObject function = f.engine.CreateStateExpression(state, "return " + expression);
  std::string value = f.engine.EvaluateStateExpressionStringValue(function);
  f.engine.Dispose(function);
  return value;
}

TEST(UiStateSandbox, StateCodeReachesNothingOutsideTheLevel) {
  LevelInterpreter f;
  const ScriptObject state = f.engine.NewState(nullptr);
  f.engine.SetStateNumberValue(state, "count", 3);
  // The level itself has these; the state's code must not.
  ASSERT_EQ(f.Text("return type(load) .. ' ' .. type(os)"), "function table");
  for (const char* name : {"os", "io", "load", "loadfile", "dofile", "require", "package", "debug", "collectgarbage", "_G"})
    EXPECT_EQ(Text(f, state, std::string("type(") + name + ")"), "nil") << name;
  // Statements cannot get them either: not through _ENV, nor by a name a state value shadows.
  const ScriptObject statements = f.engine.CreateStateExpression(state, "found = type(rawget(_ENV, 'load'))");
  f.engine.RunStateStatements(statements);
  EXPECT_EQ(Text(f, state, "found"), "nil");
  // The state's values and the ordinary libraries stay in reach.
  EXPECT_EQ(Text(f, state, "string.rep('a', count) .. math.max(1, 2)"), "aaa2");
  f.engine.Dispose(statements);
  f.engine.Dispose(state);
}

TEST(UiStateSandbox, StatesDrawFromARandomSourceOfTheirOwn) {
  // Draws of the UI's code between ticks (a rendered frame's bindings, a click) and in the tick.
  const auto draws = [](LevelInterpreter& f, const ScriptObject& roll, bool inTick) {
    std::vector<double> values;
    if (inTick) f.engine.StartTick();
    for (int i = 0; i < 5; ++i) values.push_back(f.engine.EvaluateStateExpressionNumberValue(roll));
    if (inTick) f.engine.EndTick();
    return values;
  };
  LevelInterpreter plain, drawn, other;
  const ScriptObject state = drawn.engine.NewState(nullptr);
  const ScriptObject roll = drawn.engine.CreateStateExpression(state, "return math.random(1000000)");
  const std::vector<double> between = draws(drawn, roll, false);
  const std::vector<double> inTick = draws(drawn, roll, true);
  // The level's own sequence after the UI's draws is the sequence without them.
  const std::string levelDraws = "return math.random(1000000) .. ',' .. math.random(1000000)";
  EXPECT_EQ(drawn.Text(levelDraws), plain.Text(levelDraws));
  // In the tick the UI's source gives the same numbers in every game, whatever was drawn
  // between ticks before.
  const ScriptObject otherState = other.engine.NewState(nullptr);
  const ScriptObject otherRoll = other.engine.CreateStateExpression(otherState, "return math.random(1000000)");
  EXPECT_EQ(draws(other, otherRoll, true), inTick);
  EXPECT_NE(between, inTick);
  for (const double value : between) {
    EXPECT_GE(value, 1);
    EXPECT_LE(value, 1000000);
  }
  EXPECT_NE(inTick[0], inTick[1]);
  for (const ScriptObject& o : {state, roll}) drawn.engine.Dispose(o);
  for (const ScriptObject& o : {otherState, otherRoll}) other.engine.Dispose(o);
}

TEST(UiStateSandbox, AClickBetweenTicksStopsAtItsFirstCallOfTheSimulation) {
  LevelInterpreter f;
  ASSERT_TRUE(f.Text("VORN = { SetText = function() texted = (texted or 0) + 1 end, "
                     "CreateUnit = function() created = (created or 0) + 1 end } return 'ok'"));
  const ScriptObject state = f.engine.NewState(nullptr);
  const ScriptObject click = f.engine.CreateStateExpression(state, "VORN.SetText() shown = true VORN.CreateUnit() after = true");
  VORN::Platform::CapturingLogSink log;
  f.engine.RunStateStatements(click);
  // The UI's own function ran; the simulation's did not, nor anything after it. Without a level
  // runtime that compiled the statements there is no recorded input to send them as.
  EXPECT_EQ(f.Text("return tostring(texted) .. ',' .. tostring(created)"), "1,nil");
  EXPECT_EQ(Text(f, state, "tostring(shown) .. ',' .. tostring(after)"), "true,nil");
  ASSERT_FALSE(log.Entries().empty());
  EXPECT_NE(log.Entries().back().message.find("were stopped"), std::string::npos);
  // Statements without a simulation call finish between ticks.
  const ScriptObject toggle = f.engine.CreateStateExpression(state, "shown = not shown VORN.SetText()");
  f.engine.RunStateStatements(toggle);
  EXPECT_EQ(Text(f, state, "tostring(shown)"), "false");
  // Inside the tick the statements run whole.
  f.engine.StartTick();
  f.engine.RunStateStatements(click);
  f.engine.EndTick();
  EXPECT_EQ(f.Text("return tostring(texted) .. ',' .. tostring(created)"), "3,1");
  for (const ScriptObject& o : {state, click, toggle}) f.engine.Dispose(o);
}

}  // namespace
