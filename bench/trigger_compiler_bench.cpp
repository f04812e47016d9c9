// Trigger compiler: compiling a generated level of 1,000 triggers (with globals and custom
// functions) to Lua text, against Lua's own parse of that text (luaL_loadstring) in the same
// run. The goal is a compile within twice the time Lua takes to read what it produces.
//
// User data compiler: 1,000 to 16,000 instances chained by references, each naming the one
// listed after it, so that every instance waits for the whole rest of the chain. The goal is a
// compile of 16,000 within 20 times that of 1,000; Lua's parse of the same output is the
// baseline of each size.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "Engine/Scripting/Compiler/TriggerData.h"
#include "Engine/Scripting/Compiler/UserDataData.h"
#include "vorn/engine/data.pb.h"

namespace {

namespace trigger = vorn::engine::proto::trigger;
using VORN::Engine::Data::TriggerData;

trigger::Expression Number(int value) {
  trigger::Expression e;
  e.mutable_literal()->set_type(trigger::NUMBER);
  e.mutable_literal()->set_string_value(std::to_string(value));
  return e;
}

trigger::Expression Text(const std::string& value) {
  trigger::Expression e;
  e.mutable_literal()->set_type(trigger::STRING);
  e.mutable_literal()->set_string_value(value);
  return e;
}

trigger::Expression Ref(const std::string& id) {
  trigger::Expression e;
  e.mutable_variable_ref()->set_variable_id(id);
  return e;
}

trigger::Expression Binary(trigger::ArithmeticExpression::OperatorType op, trigger::Expression left, trigger::Expression right) {
  trigger::Expression e;
  auto& a = *e.mutable_arithmetic_expression();
  a.set_operator_type(op);
  *a.mutable_left_operand() = std::move(left);
  *a.mutable_right_operand() = std::move(right);
  return e;
}

trigger::Expression Compare(trigger::ComparisonExpression::OperatorType op, trigger::Expression left, trigger::Expression right) {
  trigger::Expression e;
  auto& c = *e.mutable_logical_expression()->mutable_comparison_expression();
  c.set_operator_type(op);
  *c.mutable_left_operand() = std::move(left);
  *c.mutable_right_operand() = std::move(right);
  return e;
}

void Call(trigger::Statement& s, const std::string& name, std::initializer_list<trigger::Expression> parameters) {
  auto& call = *s.mutable_function_call();
  call.set_function_name(name);
  for (const auto& p : parameters) *call.add_parameters() = p;
}

// A level shaped like a designer's: 100 globals, 50 custom functions, and `triggers` triggers
// over the unit and timer events, each with a local, a condition, a loop, a branch and calls.
vorn::engine::proto::DataFile GeneratedLevel(int triggers) {
  vorn::engine::proto::DataFile data;
  for (int i = 0; i < 100; ++i) {
    auto& entry = *data.add_trigger_global_variables();
    entry.set_key("Global " + std::to_string(i));
    entry.mutable_value()->set_instance_id("global_" + std::to_string(i));
    *entry.mutable_value()->mutable_initialexpression() = Number(i);
  }
  for (int i = 0; i < 50; ++i) {
    auto& entry = *data.add_trigger_custom_functions();
    entry.set_key("function_" + std::to_string(i));
    auto& f = *entry.mutable_value();
    f.set_instance_id("function_" + std::to_string(i));
    f.set_name("Give Reward " + std::to_string(i));
    f.add_parameters()->set_instance_id("amount");
    auto& assign = *f.add_statements()->mutable_assignment_statement();
    assign.mutable_left_operand()->set_variable_id("global_" + std::to_string(i));
    *assign.mutable_right_operad() = Binary(trigger::ArithmeticExpression::ADD, Ref("global_" + std::to_string(i)), Ref("amount"));
    Call(*f.add_statements(), "ShowMessage", {Text("Reward given: " + std::to_string(i))});
  }
  const char* const events[] = {"TriggerAddUnitDiedEvent", "TriggerAddUnitSpawnEvent", "TriggerAddTimerEventPeriodic",
                                "TriggerAddUnitDamageEvent"};
  for (int i = 0; i < triggers; ++i) {
    auto& entry = *data.add_triggers();
    entry.set_key("Trigger number " + std::to_string(i));
    auto& t = *entry.mutable_value();
    const char* event = events[i % 4];
    t.mutable_event()->set_event_name(event);
    if (i % 4 != 2) {
      t.add_parameters()->mutable_value()->mutable_function_call()->set_function_name("VivideAny");
    } else {
      *t.add_parameters()->mutable_value() = Number(5);
    }
    auto& counter = *t.add_local_variables();
    counter.set_instance_id("counter");
    *counter.mutable_initialexpression() = Number(0);
    *t.add_conditions() = Compare(trigger::ComparisonExpression::GREATER_THAN, Ref("global_" + std::to_string(i % 100)), Number(-1));
    auto& loop = *t.add_statements()->mutable_for_each_statement();
    loop.mutable_target_variable_ref()->set_variable_id("i");
    *loop.mutable_from() = Number(1);
    *loop.mutable_to() = Number(3);
    *loop.mutable_increment() = Number(1);
    auto& add = *loop.add_body()->mutable_assignment_statement();
    add.mutable_left_operand()->set_variable_id("counter");
    *add.mutable_right_operad() = Binary(trigger::ArithmeticExpression::MULTIPLY, Ref("counter"), Ref("i"));
    auto& branch = *t.add_statements()->mutable_if_else_statement();
    *branch.mutable_condition() = Compare(trigger::ComparisonExpression::EQUAL, Ref("counter"), Number(0));
    Call(*branch.add_if_body(), "function_" + std::to_string(i % 50), {Number(i)});
    Call(*branch.add_else_body(), "SetUnitHealth", {Ref("triggering_unit"), Binary(trigger::ArithmeticExpression::SUBTRACT, Ref("counter"), Number(1))});
    Call(*t.add_statements(), "ShowMessage", {Text("Trigger " + std::to_string(i) + " ran \"quoted\"")});
  }
  return data;
}

void BM_CompileTriggers(benchmark::State& state) {
  const auto data = GeneratedLevel(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto scripts = TriggerData::GenerateLuaFromTrigger(data, false);
    bytes = scripts[0].second.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CompileTriggers)->Arg(1000)->Unit(benchmark::kMillisecond);

// Lua 5.4 compiling `text` (parse and code generation, nothing run) once per iteration.
void LuaParseLoop(benchmark::State& state, const std::string& text) {
  const std::unique_ptr<lua_State, decltype(&lua_close)> lua(luaL_newstate(), &lua_close);
  for (auto _ : state) {
    if (luaL_loadstring(lua.get(), text.c_str()) != LUA_OK) {
      state.SkipWithError(lua_tostring(lua.get(), -1));
      break;
    }
    lua_settop(lua.get(), 0);
  }
}

// Baseline: Lua 5.4 compiling the compiler's output.
void BM_LuaParseOfOutput(benchmark::State& state) {
  const std::string text = TriggerData::GenerateLuaFromTrigger(GeneratedLevel(static_cast<int>(state.range(0))), false)[0].second;
  LuaParseLoop(state, text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LuaParseOfOutput)->Arg(1000)->Unit(benchmark::kMillisecond);

// `count` instances of type "Chain", instance i holding a number and a reference to the number
// of instance i + 1: written last first, one per resolving pass.
vorn::engine::proto::DataFile ChainedUserData(int count) {
  vorn::engine::proto::DataFile data;
  auto& type = *data.add_user_data_values();
  type.set_key("Chain");
  for (int i = 0; i < count; ++i) {
    auto& instance = *type.mutable_value()->add_instances();
    instance.set_key("i" + std::to_string(i));
    auto& object = *instance.mutable_value()->mutable_object();
    object.set_user_data_type("Chain");
    auto& gold = *object.mutable_value()->add_properties();
    gold.set_name("gold");
    gold.mutable_value()->mutable_number()->set_value(i);
    if (i + 1 == count) continue;
    auto& next = *object.mutable_value()->add_properties();
    next.set_name("next");
    next.mutable_value()->set_referencing_user_data_value("Chain.instance.i" + std::to_string(i + 1) + ".gold");
  }
  return data;
}

void BM_CompileChainedUserData(benchmark::State& state) {
  const auto data = ChainedUserData(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const VORN::Engine::Data::UserDataData userData(data, false);
    bytes = userData.UserDataLuaScript()[0].second.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CompileChainedUserData)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

// Baseline: Lua 5.4 compiling the user data compiler's output.
void BM_LuaParseOfUserData(benchmark::State& state) {
  const VORN::Engine::Data::UserDataData userData(ChainedUserData(static_cast<int>(state.range(0))), false);
  LuaParseLoop(state, userData.UserDataLuaScript()[0].second);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LuaParseOfUserData)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
