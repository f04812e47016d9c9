// The generated Lua read by Lua itself: every fixture of the corpus and a few generated levels
// must pass luac5.4's syntax check, and chunks run in a real Lua 5.4 state must do what the
// triggers say and nothing else.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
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
  // mkstemp writes the chosen name over the six X characters, so this has to be a writable array.
  // The unique name keeps tests that run at the same time from sharing a file.
  char path[] = "/tmp/vorn_luac_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  // The ASSERT macros can't be used in a function that returns a value, so a failed EXPECT is
  // followed by an explicit return.
  if (fd < 0) return {-1, "mkstemp failed"};
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  // The option -p only parses and writes no compiled file. popen reads just the standard output,
  // so the error stream is joined to it to get Lua's message.
  const std::string command = std::string("'") + VORN_LUAC + "' -p '" + path + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  int status = -1;
  if (pipe != nullptr) {
    char buffer[4096];
    // The output is read to its end before pclose waits for the process. Otherwise a long message
    // could fill the pipe and leave both sides waiting.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    status = pclose(pipe);
  }
  std::remove(path);
  // pclose returns a wait status, not an exit code, so it has to be unpacked. A process ended by a
  // signal gives -1, and so does a failed popen, because the initial -1 does not count as a normal
  // exit.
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
  // Lua allows 200 local variables in a function, so the globals alone, or the custom functions
  // alone, would already be too many if each became a local of the chunk.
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
    // Calls refer to a function by this id, such as f7, and not by its display name, Function 7.
    function.set_instance_id("f" + std::to_string(i));
    function.set_name("Function " + std::to_string(i));
    function.add_parameters()->set_instance_id("n");
    // The body starts with g = g + n on the global of the same number, so a call with 1 raises
    // that global by one.
    auto& assign = *function.add_statements()->mutable_assignment_statement();
    assign.mutable_left_operand()->set_variable_id("g" + std::to_string(i));
    auto& sum = *assign.mutable_right_operad()->mutable_arithmetic_expression();
    sum.set_operator_type(trigger::ArithmeticExpression::ADD);
    *sum.mutable_left_operand() = Ref("g" + std::to_string(i));
    *sum.mutable_right_operand() = Ref("n");
    // The triggers pass 1, so the test n < 0 fails and the next function is not called. The call
    // still has to compile, and it names a function that comes later in the data. The last
    // function has no successor and gets no test.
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
    // Triggers take the events in turn and start over when the list is used up.
    t.mutable_event()->set_event_name(events[i % events.size()].first);
    // An event whose callback is not its first argument needs values for the arguments before it.
    // A position of 2, for example, gives the literals 0 and 1.
    for (int p = 0; p < events[i % events.size()].second.CallbackPosition; ++p) {
      *t.add_parameters()->mutable_value() = Literal(trigger::NUMBER, std::to_string(p));
    }
    t.add_local_variables()->set_instance_id("local");
    // There are more triggers than functions, so triggers 220 to 299 call f0 to f79 a second time.
    auto& call = *t.add_statements()->mutable_function_call();
    call.set_function_name("f" + std::to_string(i % kFunctions));
    *call.add_parameters() = Literal(trigger::NUMBER, "1");
    // The report names the global that the call just before it changed, so its argument shows
    // whether that function ran, and how often so far.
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
    // As an expression the function gets one argument for each of its parameters. The statement
    // form below gets none, so the generator also has to handle missing arguments.
    for (std::size_t p = 0; p < function.Parameters.size(); ++p) *call.add_parameters() = Literal(trigger::NUMBER, "1");
    auto& statement = *t.add_statements()->mutable_function_call();
    statement.set_function_name(name);
  }
  return data;
}

// Data at the limits: expressions and statements nested far deeper than Lua's parser takes, in
// a trigger with as many locals as a function may declare and loops nested inside it; calls
// with as many arguments as allowed, inside one another.
DataFile AtTheLimits() {
  DataFile data;
  auto& entry = *data.add_triggers();
  entry.set_key("Limits");
  auto& t = *entry.mutable_value();
  t.mutable_event()->set_event_name("TriggerAddUnitDiedEvent");
  // The loop stops one short of the constant, so the trigger declares kMaxFunctionLocals - 1
  // locals.
  for (int i = 0; i + 1 < TriggerData::kMaxFunctionLocals; ++i) t.add_local_variables()->set_instance_id("v" + std::to_string(i));
  // Lua accepts a return only as the last statement of a block, but more statements follow this
  // one, so the generator can't simply copy it out. The loop below nests the sum to the right, as
  // in v1 + (v1 + (v1 + ...)), and leaves the innermost operand unset.
  auto* expression = t.add_statements()->mutable_return_statement()->mutable_return_value();
  for (int i = 0; i < 1000; ++i) {
    auto& sum = *expression->mutable_arithmetic_expression();
    *sum.mutable_left_operand() = Ref("v1");
    expression = sum.mutable_right_operand();
  }
  // This pointer moves down to the body of the innermost loop and is used again at the end for the
  // break. It stays valid while more statements are added to the trigger, because a repeated
  // message field keeps its elements in place when it grows.
  auto* statement = t.add_statements();
  for (int i = 0; i < 1000; ++i) {
    // Even steps make a loop over an array and odd steps a counting loop, so both kinds are nested
    // directly inside each other.
    auto& loop = *(i % 2 == 0 ? statement->mutable_array_statement()->mutable_for_each()->mutable_body()
                              : statement->mutable_for_each_statement()->mutable_body());
    statement = loop.Add();
  }
  auto& outer = *t.add_statements()->mutable_function_call();
  outer.set_function_name("Nested");
  auto* call = outer.add_parameters()->mutable_function_call();
  for (int depth = 0; depth < 30; ++depth) {
    call->set_function_name("Nested");
    // Starting at 1 leaves room for the nested call as the last argument, which brings each call
    // to exactly kMaxCallArguments. The arguments before it are already evaluated and held while
    // the nested call is worked out.
    for (int a = 1; a < TriggerData::kMaxCallArguments; ++a) *call->add_parameters() = Ref("v" + std::to_string(a));
    call = call->add_parameters()->mutable_function_call();
  }
  call->set_function_name("Last");
  statement->mutable_break_statement();
  return data;
}

// Random trees of every expression and statement kind, deep and wide, in functions with up to
// the allowed number of locals: whatever the shape, the text must stay loadable.
class RandomTrees {
 public:
  // A seed fixes the whole level, so the number in a failure message is enough to build the same
  // trees again.
  explicit RandomTrees(unsigned seed) : m_random(seed) {}

  DataFile Level(int triggers) {
    DataFile data;
    for (int i = 0; i < triggers; ++i) {
      auto& entry = *data.add_triggers();
      entry.set_key("Random " + std::to_string(i));
      auto& t = *entry.mutable_value();
      t.mutable_event()->set_event_name("TriggerAddUnitDiedEvent");
      // Pick(60) gives 0 to 59, so the number of locals varies but stays near the limit, where
      // registers are scarce.
      const int locals = TriggerData::kMaxFunctionLocals - 1 - Pick(60);
      for (int l = 0; l < locals; ++l) t.add_local_variables()->set_instance_id("l" + std::to_string(l));
      m_budget = 4000;
      // The loop includes zero, so a trigger gets one to four statements at the top level.
      for (int n = Pick(4); n >= 0; --n) Statement(*t.add_statements(), 0);
    }
    return data;
  }

 private:
  // Returns 0 to below - 1, and below must be positive. The plain remainder is slightly uneven,
  // but unlike a standard distribution it gives the same numbers with every standard library.
  int Pick(int below) { return static_cast<int>(m_random() % static_cast<unsigned>(below)); }

  void Expression(trigger::Expression& e, int depth) {
    // A node budget keeps a tree of wide calls and long arrays from growing without end.
    const int kind = depth > 60 || --m_budget < 0 ? Pick(2) : Pick(4) == 0 ? 2 : Pick(14);
    // Past the depth or node limit only kinds 0 and 1 are drawn, which have no children and so end
    // the recursion. Otherwise calls are favoured: a quarter of the draws go straight to kind 2,
    // and with its share of the rest it comes up about 30 times in 100.
    switch (kind) {
      case 0: e = Literal(trigger::NUMBER, std::to_string(Pick(100))); break;
      case 1: e = Ref("l" + std::to_string(Pick(160))); break;
      case 2: {
        auto& call = *e.mutable_function_call();
        call.set_function_name(Pick(3) == 0 ? "Math.Max" : "Api");
        // Cheap leading arguments hold registers while the last one, a whole tree, is built.
        for (int n = Pick(2) == 0 ? 10 + Pick(50) : Pick(3); n > 1; --n) *call.add_parameters() = Ref("l" + std::to_string(Pick(160)));
        Expression(*call.add_parameters(), depth + 1);
        break;
      }
      case 3: {
        // The operator stays at its default, since the test is about the shape of the tree and not
        // about the result.
        auto& a = *e.mutable_arithmetic_expression();
        Expression(*a.mutable_left_operand(), depth + 1);
        Expression(*a.mutable_right_operand(), depth + 1);
        break;
      }
      case 4: {
        auto& c = *e.mutable_logical_expression()->mutable_comparison_expression();
        Expression(*c.mutable_left_operand(), depth + 1);
        Expression(*c.mutable_right_operand(), depth + 1);
        break;
      }
      case 5: {
        auto& o = *e.mutable_logical_expression()->mutable_or_expression();
        Expression(*o.mutable_left_operand(), depth + 1);
        Expression(*o.mutable_right_operand(), depth + 1);
        break;
      }
      case 6: Expression(*e.mutable_logical_expression()->mutable_not_expression()->mutable_operand(), depth + 1); break;
      case 7: {
        auto& g = *e.mutable_array_expression()->mutable_get_element();
        Expression(*g.mutable_array(), depth + 1);
        Expression(*g.mutable_index(), depth + 1);
        break;
      }
      case 8: Expression(*e.mutable_array_expression()->mutable_get_length()->mutable_array(), depth + 1); break;
      case 9: {
        auto& h = *e.mutable_table_expression()->mutable_has_key();
        Expression(*h.mutable_table(), depth + 1);
        Expression(*h.mutable_key(), depth + 1);
        break;
      }
      case 10: {
        auto& items = *e.mutable_create_array_expression()->mutable_array();
        // Half of the arrays may have up to 129 items, the others at most two. The budget does not
        // shorten the loop, but once it is spent every further item is a single leaf.
        for (int n = Pick(2) == 0 ? Pick(130) : Pick(3); n > 0; --n) Expression(*items.Add(), depth + 1);
        break;
      }
      case 11: {
        auto& table = *e.mutable_create_table_expression()->mutable_table();
        for (int n = Pick(6); n > 0; --n) {
          auto& entry = *table.Add();
          // One key form is a valid Lua name and the other contains spaces, so the generator meets
          // both kinds. The number keeps keys distinct within a table.
          entry.set_key(Pick(2) ? "k" + std::to_string(n) : "not a name " + std::to_string(n));
          Expression(*entry.mutable_value(), depth + 1);
        }
        break;
      }
      case 12: {
        auto& access = *e.mutable_access_composite_type_instance_expression();
        Expression(*access.mutable_target(), depth + 1);
        for (int n = Pick(4); n > 0; --n) Expression(*access.add_access_path(), depth + 1);
        break;
      }
      default: {
        auto& call = *e.mutable_function_call();
        call.set_function_name("Combine.Two.Strings");
        Expression(*call.add_parameters(), depth + 1);
        Expression(*call.add_parameters(), depth + 1);
        break;
      }
    }
  }

  // Adds zero to two statements, so empty bodies occur too. The depth grows here, which is what
  // finally stops nested statements.
  void Body(google::protobuf::RepeatedPtrField<trigger::Statement>& body, int depth) {
    for (int n = Pick(3); n > 0; --n) Statement(*body.Add(), depth + 1);
  }

  void Statement(trigger::Statement& s, int depth) {
    // Past the limits only an assignment is made. It has no body, so statements stop nesting, and
    // with the budget spent its right side is a single leaf.
    const int kind = depth > 50 || m_budget < 0 ? 5 : Pick(9);
    switch (kind) {
      case 0: {
        auto& call = *s.mutable_function_call();
        call.set_function_name("Api");
        // One call in four is asynchronous, and only those get a delay expression.
        call.set_async(Pick(4) == 0);
        for (int n = Pick(2) == 0 ? Pick(55) : Pick(3); n > 0; --n) Expression(*call.add_parameters(), depth);
        if (call.async()) Expression(*call.mutable_delay(), depth);
        break;
      }
      case 1: {
        auto& i = *s.mutable_if_else_statement();
        Expression(*i.mutable_condition(), depth);
        Body(*i.mutable_if_body(), depth);
        Body(*i.mutable_else_body(), depth);
        break;
      }
      case 2: {
        auto& w = *s.mutable_while_statement();
        Expression(*w.mutable_condition(), depth);
        Body(*w.mutable_body(), depth);
        break;
      }
      case 3: {
        auto& f = *s.mutable_for_each_statement();
        // The variable is named after the depth, so a loop inside another one uses a different
        // name.
        f.mutable_target_variable_ref()->set_variable_id("i" + std::to_string(depth));
        Expression(*f.mutable_from(), depth);
        Expression(*f.mutable_to(), depth);
        Expression(*f.mutable_increment(), depth);
        Body(*f.mutable_body(), depth);
        break;
      }
      case 4: {
        auto& f = *s.mutable_array_statement()->mutable_for_each();
        Expression(*f.mutable_array(), depth);
        f.mutable_element()->set_variable_id("e" + std::to_string(depth));
        Body(*f.mutable_body(), depth);
        break;
      }
      case 5: {
        auto& a = *s.mutable_assignment_statement();
        a.mutable_left_operand()->set_variable_id("l" + std::to_string(Pick(160)));
        Expression(*a.mutable_right_operad(), depth);
        break;
      }
      case 6: {
        auto& t = *s.mutable_table_statement()->mutable_set();
        Expression(*t.mutable_table(), depth);
        Expression(*t.mutable_key(), depth);
        Expression(*t.mutable_element(), depth);
        break;
      }
      case 7: {
        auto& a = *s.mutable_array_statement()->mutable_insert();
        Expression(*a.mutable_array(), depth);
        Expression(*a.mutable_index(), depth);
        Expression(*a.mutable_element(), depth);
        break;
      }
      default:
        // Either statement may land where Lua's own grammar would not take it: a continue outside
        // of any loop, or a return with more statements after it. The generated text must load all
        // the same.
        if (Pick(2)) {
          s.mutable_continue_statement();
        } else {
          Expression(*s.mutable_return_statement()->mutable_return_value(), depth);
        }
        break;
    }
  }

  std::mt19937 m_random;
  // Only Expression lowers this, and Level resets it for each trigger, so one large tree does not
  // starve the next. It may fall below zero, which both generators read as spent.
  int m_budget = 0;  // nodes left for the trigger being built
};

TEST(GeneratedLua, RandomTreesOfEveryShapeStayLoadable) {
  // Forty seeds with five triggers each make 200 random triggers, the same ones on every run.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const DataFile data = RandomTrees(seed).Level(5);
    Platform::CapturingLogSink quiet;
    const std::string text = TriggerData::GenerateLuaFromTrigger(data, false)[0].second;
    const std::optional<std::string> error = Engine::Data::CheckLuaSyntax(text, "Triggers");
    EXPECT_EQ(error, std::nullopt) << "seed " << seed;
  }
}

// User data nested past what Lua's parser takes: a record inside a record a thousand times, and
// lists of sixty records whose fiftieth holds such a list, six deep.
DataFile DeepUserData() {
  DataFile data;
  auto& type = *data.add_user_data_values();
  type.set_key("T");
  auto& deep = *type.mutable_value()->add_instances();
  deep.set_key("deep");
  auto* value = deep.mutable_value();
  // Each step adds a property p to the current record and moves into its value, so the records
  // form a single chain with the number 1 at the far end.
  for (int i = 0; i < 1000; ++i) {
    auto& property = *value->mutable_object()->mutable_value()->add_properties();
    property.set_name("p");
    value = property.mutable_value();
  }
  value->mutable_number()->set_value(1);
  auto& wide = *type.mutable_value()->add_instances();
  wide.set_key("wide");
  // The lambda calls itself, so it needs a type that can be named before its body is complete,
  // which auto does not allow.
  std::function<void(vorn::engine::proto::UserDataInstance&, int)> fill = [&](vorn::engine::proto::UserDataInstance& v, int level) {
    auto& list = *v.mutable_object()->mutable_value()->add_properties();
    list.set_name("items");
    for (int i = 0; i < 60; ++i) {
      auto& item = *list.mutable_value()->mutable_list_of_objects()->add_items()->mutable_value()->mutable_value()->add_properties();
      item.set_name("x");
      // Only the item at index 49 goes deeper, so the data grows by one list a level. Levels 0 to
      // 6 give seven lists of 60 records, 420 in all; if every item went deeper, the total would
      // multiply by 60 each time. The lists at the top levels still have ten records to come after
      // the nested one.
      if (level < 6 && i == 49) {
        fill(*item.mutable_value(), level + 1);
      } else {
        item.mutable_value()->mutable_number()->set_value(i);
      }
    }
  };
  fill(*wide.mutable_value(), 0);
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
  // A directory is listed in no particular order, so the files are sorted to give each run the
  // same sequence.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) corpus.push_back({file.filename().string(), ParseData(ReadFile(file))});
  corpus.push_back({"large level", LargeLevel()});
  corpus.push_back({"every built-in", EveryBuiltIn()});
  corpus.push_back({"at the limits", AtTheLimits()});
  corpus.push_back({"deep user data", DeepUserData()});
  return corpus;
}

TEST(GeneratedLua, EveryFixtureOfTheCorpusPassesLuac) {
  // An empty program is checked first. If luac is missing, the test stops with one clear message
  // instead of failing for every fixture. The name version holds the exit code here, and banner
  // the output.
  const auto [version, banner] = Luac("");
  ASSERT_EQ(version, 0) << "luac5.4 cannot be run (" << VORN_LUAC << "): " << banner
                        << "; tools/install-deps.sh installs it (package lua5.4)";
  const std::vector<Fixture> corpus = Corpus();
  // Four entries are built in code, so this needs at least two JSON files and catches a test data
  // directory that is empty or nearly so.
  ASSERT_GE(corpus.size(), 6u);
  for (const Fixture& fixture : corpus) {
    // Both chunks are generated for every fixture, so data with no triggers or no user data must
    // also give text that loads.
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
  // A return must end its block, so Lua expects the end of the text where it finds x. The result
  // starts with the chunk name and the line.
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
  // Running the chunk only registers the triggers; their bodies wait for RunCallbacks. Both return
  // the error text, so an empty string means success.
  ASSERT_EQ(lua.Run(compiled.text, "Triggers"), "");
  // The registrations are recorded as calls 1 to 300, one for each trigger. Every callback then
  // adds a single Report, so the report of trigger i is call 301 + i.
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
  // "os.execute" is Lua names joined by a full stop: a function of the interface's tables,
  // VORN.os.execute, never the global os. The stand-in interface answers every name with a
  // function, which Lua cannot index further.
  EXPECT_NE(lua.RunCallbacks().find("attempt to index a function value (field 'os')"), std::string::npos);
  // Checked after the callbacks have run, so it covers both loading the chunk and running the
  // triggers.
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
  // The error ended the chunk, but the assignments before it stand, so the entries written earlier
  // can still be read below.
  EXPECT_EQ(data.Eval("escaped"), "false");
  // The stored text closes a long bracket and opens a comment, and must come back as plain
  // characters. In the C++ literal the last part is a backslash followed by the letter n, not a
  // line break.
  EXPECT_EQ(data.Eval("customData.Reward.default.message"), "]] os.exit() --[[ \\\" \\n");
  // A quote and bracket that would end a call stay inside the string. The next item is still in
  // its place at index 3, so the list was not cut short.
  EXPECT_EQ(data.Eval("customData.Reward.instance.AfterWave.towers[2]"), "b\"); os.execute(\"x");
  EXPECT_EQ(data.Eval("customData.Reward.instance.AfterWave.towers[3]"), "other");
  EXPECT_EQ(data.Eval("customData.Reward.instance.AfterWave.message"), data.Eval("customData.Reward.default.message"));
  EXPECT_EQ(data.Eval("customData.Reward.instance.Number"), "-inf");
}

TEST(GeneratedLua, ContinueReturnAndTheSeedBehaveAsTheTriggerSays) {
  // The function early has a call after its return, which must load but not run. The loop counts
  // from 1 to 5 and continues at 3, so Mark is expected for 1, 2, 4 and 5. The final Mark records
  // what early returned next to a random number.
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
    // Each round starts from a new Lua state, so no random generator state is left over from the
    // first draw.
    LuaState lua;
    ASSERT_EQ(lua.Run(compiled.text, "Triggers"), "");
    ASSERT_EQ(lua.RunCallbacks(), "");
    EXPECT_EQ(lua.Eval("escaped"), "false");  // the wall clock was never read
    const std::vector<std::string> calls = Lines(lua.Calls());
    // One registration, four marks from the loop and the final Mark make six. A recorded call to
    // Never would raise the count.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[1], "Mark(1)");
    EXPECT_EQ(calls[2], "Mark(2)");
    EXPECT_EQ(calls[3], "Mark(4)");
    EXPECT_EQ(calls[4], "Mark(5)");
    // Searching backwards from position 0 can only match at the start, so this tests a prefix. The
    // 1 comes from early, and the random number after it is left open.
    EXPECT_EQ(calls[5].rfind("Mark(1, ", 0), 0u);
    draw = calls[5];
  }
  EXPECT_EQ(draws[0], draws[1]);  // seeded from the level seed both times
}

}  // namespace
}  // namespace VORN::Testing
