// The seam's value record and the engine that runs nothing.
#include <gtest/gtest.h>

#include "Engine/Scripting/Runtime/NoOpScriptingEngine.h"

namespace {
using namespace VORN::Engine::Scripting;

// Pins down the plain value types that pass between host and scripts, and the engine that runs
// nothing. Values are compared field by field, because type, number and text are stored side by
// side and the unused ones must keep their defaults. The engine test calls one method after
// another and separates those that answer with an empty result from those that throw.
void ExpectSame(const ScriptValue& a, const ScriptValue& b) {
  EXPECT_EQ(a.Type, b.Type);
  EXPECT_EQ(a.NumberValue, b.NumberValue);
  EXPECT_EQ(a.StringValue, b.StringValue);
}

TEST(ScriptValueTest, ConstructionSetsTypeAndPayload) {
  ExpectSame(ScriptValue::FromNil(), ScriptValue());
  // Relies on the implicit conversion from a double, as the text below does on the one from a
  // character pointer.
  const ScriptValue number = 2.5;
  EXPECT_EQ(number.Type, ScriptValueType::Number);
  EXPECT_EQ(number.NumberValue, 2.5);
  EXPECT_FALSE(number.StringValue.has_value());
  const ScriptValue text = "hi";
  EXPECT_EQ(text.Type, ScriptValueType::String);
  EXPECT_EQ(text.NumberValue, 0);
  EXPECT_EQ(text.StringValue, "hi");
  // An absent text still makes a String value.
  for (const ScriptValue& absent : {ScriptValue::FromString(std::nullopt), ScriptValue(static_cast<const char*>(nullptr))}) {
    // The type is decided by how the value was made, not by whether text is present, so an absent
    // string can be told from nil.
    EXPECT_EQ(absent.Type, ScriptValueType::String);
    EXPECT_FALSE(absent.StringValue.has_value());
  }
}

TEST(NoOpScriptingEngineTest, RunsNothingAndRefusesStates) {
  NoOpScriptintEngineProvider provider;
  ScriptingEngine* engine = provider.New({true, false});
  engine->Initialize(nullptr, nullptr, nullptr, "", 7, nullptr, nullptr);
  // The reference 3 stands for no real function; this engine does not look it up.
  const ValidatedCallback callback{ScriptHandle{ScriptHandleKind::Function, 3}};
  const ScriptArgument args[] = {std::int32_t{1}, std::string("x")};
  const CallResult result = engine->Call(callback, args);
  // No continuation and a wait of 0 mean the call is finished and nothing has to be resumed later.
  EXPECT_FALSE(result.Continuation.has_value());
  EXPECT_EQ(result.Wait, 0);
  EXPECT_FALSE(result.UseRealTime);
  engine->CallDirect(callback, args);
  EXPECT_FALSE(engine->IsLuaFunction(callback.Callback));
  EXPECT_EQ(engine->GetMemorySize(), -1);
  EXPECT_EQ(engine->DumpTriggerProfiling(), "");
  EXPECT_EQ(engine->GetDataBindingValues(), nullptr);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(engine->JsonToLuaTable("{}")));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(engine->GetAllCustomData()));
  // Two null entries go in and two must come out: the engine neither clears nor extends the
  // caller's list.
  std::vector<VORN::Engine::Ui::InGameUILayoutComponent*> states(2, nullptr);
  engine->GetModifiedStates(states);
  EXPECT_EQ(states.size(), 2u);
  // UI state calls throw instead of returning something empty, so a caller that needs states
  // notices at once.
  EXPECT_THROW(engine->NewState(nullptr), NotImplementedError);
  EXPECT_THROW(engine->CreateStateExpression({}, "a"), NotImplementedError);
  EXPECT_THROW(engine->EvaluateStateExpressionBoolValue({}), NotImplementedError);
  EXPECT_THROW(engine->RunStateStatements({}), NotImplementedError);
  engine->Dispose(std::string("host text"));  // does nothing, unlike the Lua engine
  provider.Dispose(engine);
}

TEST(ScriptObjectTest, TextAndTypeNameForMessages) {
  struct Case {
    ScriptObject object;
    const char* text;
    const char* type;
  };
  // A handle's text is its type name, "#" and its reference, here LuaTable#4. An empty object
  // gives empty text for both, and booleans are written with a capital letter.
  const Case cases[] = {
      {std::monostate{}, "", ""},
      {ScriptHandle{ScriptHandleKind::Table, 4}, "LuaTable#4", "LuaTable"},
      {std::string("abc"), "abc", "String"},
      {1.5, "1.5", "Double"},
      {true, "True", "Boolean"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptObjectText(c.object), c.text);
    EXPECT_EQ(ScriptObjectTypeName(c.object), c.type);
  }
}

}  // namespace
