/*
 * Translates trigger data held in protobuf messages into one Lua chunk. GenerateLuaFromTrigger
 * runs a Compilation, which writes the shared tables, the custom functions, the initial values of
 * the globals and then the triggers. The Write methods produce whole lines, and the Append methods
 * they call recursively add expression text to a string. Scope, nesting depth and Lua register use
 * are tracked in shared members, which guard objects and WriteLoopScope restore, so that the chunk
 * keeps within the limits set in TriggerData. Input that cannot be translated is mostly logged and
 * then left out or written as nil.
 */
#include "Engine/Scripting/Compiler/TriggerData.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "Engine/Scripting/Compiler/CodeWriter.h"
#include "Engine/Scripting/Compiler/LuaText.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

namespace {

namespace trigger = vorn::engine::proto::trigger;
using Platform::Log;
using Statements = google::protobuf::RepeatedPtrField<trigger::Statement>;

constexpr char kGlobals[] = "Globals";      // table of the global trigger variables
constexpr char kFunctions[] = "Functions";  // table of the custom functions

// Hidden locals that Lua's parser declares for a loop besides its visible variables.
constexpr int kNumericForHiddenLocals = 3;
constexpr int kGenericForHiddenLocals = 4;

// Folds A to Z only and does not depend on the locale; other bytes must match exactly.
// AppendLiteral uses it to accept spellings such as "True" or "NaN".
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One compilation: the writer, the custom functions by instance id, and what is in scope at the
// point being written. The text is produced in one pass, without a syntax tree.
class Compilation {
 public:
  // Keeps a reference to the data and pointers to its custom functions, so the data must outlive
  // this object and stay unchanged while it is in use.
  explicit Compilation(const TriggerData::DataFile& data) : m_data(data), m_writer("  ") {
    for (const auto& entry : data.trigger_custom_functions()) {
      m_customFunctions[entry.value().instance_id()] = &entry.value();  // a later id replaces an earlier one
    }
  }

  // The order of the sections is the order in which Lua runs them. Functions come before the
  // globals, so that an initial value can call a custom function, and globals come before the
  // triggers, whose registration arguments may read them. A global whose initial value reads a
  // global further down gets nil, as that field is not yet assigned. Data with nothing in it gives
  // an empty text rather than a lone table declaration.
  std::string Run() {
    const bool anything = !m_data.trigger_global_variables().empty() || !m_data.trigger_custom_functions().empty() ||
                          !m_data.triggers().empty();
    if (!anything) return {};
    m_writer.Write("local Globals = {}\n");
    if (!m_data.trigger_custom_functions().empty()) m_writer.Write("local Functions = {}\n");
    for (const auto& entry : m_data.trigger_custom_functions()) WriteCustomFunction(entry.value());
    for (const auto& entry : m_data.trigger_global_variables()) {
      std::string line = kGlobals;
      line += '.';
      line += TriggerData::VariableIdToName(entry.value().instance_id());
      line += " = ";
      AppendInitialValue(line, entry.value());
      line += '\n';
      m_writer.Write(line);
    }
    for (const auto& entry : m_data.triggers()) WriteTrigger(entry.key(), entry.value());
    return m_writer.TakeText();
  }

 private:
  struct Loop {
    // Stays at -1 in a loop without continue, and WriteLoopBody then writes no label.
    int label = -1;  // number of its continue label, once a continue needs it
  };

  // Saves and restores what one function body has in scope.
  struct FunctionScope {
    // A moved-from vector has unspecified contents, hence the explicit clear calls in the body.
    // Emptying the loops matters as much as emptying the locals: a break or continue in a function
    // body cannot reach a loop outside that function.
    explicit FunctionScope(Compilation& c) : compilation(c), locals(std::move(c.m_locals)), loops(std::move(c.m_loops)),
                                             activeLocals(c.m_activeLocals) {
      c.m_locals.clear();
      c.m_loops.clear();
      c.m_activeLocals = 0;
    }
    ~FunctionScope() {
      compilation.m_locals = std::move(locals);
      compilation.m_loops = std::move(loops);
      compilation.m_activeLocals = activeLocals;
    }
    Compilation& compilation;
    std::vector<std::string> locals;
    std::vector<Loop> loops;
    int activeLocals;
  };

  // Counts one level of nesting for its lifetime.
  struct Nested {
    // The destructor undoes the count on each way out, including the early returns taken when the
    // depth is over the limit.
    explicit Nested(int& depth) : m_depth(depth) { ++m_depth; }
    ~Nested() { --m_depth; }
    int& m_depth;
  };

  // Lua registers that stay in use while an operand is evaluated (the left operand of an
  // operator, the callee and earlier arguments of a call, the table of a constructor), for the
  // lifetime of the guard.
  struct Held {
    // While the second argument of f(a, b) is written, the count is 2: one register for f and one
    // for a. Guards of enclosing expressions add up, so m_pending is the total held around the
    // current operand.
    Held(int& pending, int count) : m_pending(pending), m_count(count) { m_pending += m_count; }
    ~Held() { m_pending -= m_count; }
    int& m_pending;
    int m_count;
  };

  // ---- variables -------------------------------------------------------------------------

  bool IsLocal(std::string_view id) const {
    for (auto it = m_locals.rbegin(); it != m_locals.rend(); ++it) {
      if (*it == id) return true;
    }
    return false;
  }

  // A local of the function being written keeps its own name; every other variable is a field
  // of the globals table.
  void AppendVariable(std::string& out, std::string_view id) const {
    if (!IsLocal(id)) {
      out += kGlobals;
      out += '.';
    }
    out += TriggerData::VariableIdToName(id);
  }

  // Records the id for name lookup and counts the local towards Lua's limit. Both must change
  // together; locals that have no id raise m_activeLocals alone.
  void DeclareLocal(std::string_view id) {
    m_locals.emplace_back(id);
    ++m_activeLocals;
  }

  // The initial value of a variable: its expression, or an empty table for an array or table
  // variable without one.
  void AppendInitialValue(std::string& out, const trigger::VariableDefinition& variable) {
    const std::size_t start = out.size();
    AppendExpression(out, variable.has_initialexpression() ? &variable.initialexpression() : nullptr);
    // Looks only at the text added since start, because out already holds the left side of the
    // assignment. The test is on the text, so an array variable also starts as an empty table when
    // its expression was reported and written as nil.
    if (variable.variable_type() != trigger::PRIMITIVE && std::string_view(out).substr(start) == "nil") {
      out.resize(start);
      out += "{}";
    }
  }

  void WriteLocalDeclaration(const trigger::VariableDefinition& variable) {
    std::string line = "local ";
    line += TriggerData::VariableIdToName(variable.instance_id());
    line += " = ";
    AppendInitialValue(line, variable);  // before the name is in scope, as in Lua
    line += '\n';
    m_writer.Write(line);
    DeclareLocal(variable.instance_id());
  }

  // ---- functions and triggers ------------------------------------------------------------

  void WriteCustomFunction(const trigger::CustomFunctionDefinition& function) {
    const std::string name = TriggerData::GetCustomFunctionName(function);
    // Checked before anything is written, so that a refused function leaves no partial text in the
    // chunk.
    if (function.parameters_size() + function.local_variables_size() > TriggerData::kMaxFunctionLocals) {
      Log::Error("Custom function \"" + function.name() + "\" declares more than " +
                 std::to_string(TriggerData::kMaxFunctionLocals) + " parameters and locals; it is left out.");
      return;
    }
    FunctionScope scope(*this);
    std::string header = kFunctions;
    header += '.';
    header += name;
    header += " = function(";
    for (int i = 0; i < function.parameters_size(); ++i) {
      if (i != 0) header += ", ";
      header += TriggerData::VariableIdToName(function.parameters(i).instance_id());
    }
    header += ")\n";
    m_writer.Write(header);
    // Parameters are in scope before the local variables are written, so an initial value may read
    // a parameter or a local declared above it, but not one declared below.
    for (const auto& parameter : function.parameters()) DeclareLocal(parameter.instance_id());
    {
      auto indent = m_writer.Indent(1);
      for (const auto& variable : function.local_variables()) WriteLocalDeclaration(variable);
      WriteStatementList(function.statements(), false);
    }
    m_writer.Write("end\n");
  }

  // The output is a do block that holds the callback as a local function and then the call that
  // registers it. The block ends the callback's scope: triggers do not use up the chunk's
  // allowance of locals, and two triggers whose names reduce to the same identifier each register
  // their own function. The checks at the top all come before the first write, so a refused
  // trigger leaves nothing behind.
  void WriteTrigger(const std::string& name, const trigger::Trigger& trigger) {
    if (!trigger.has_event()) {
      Log::Error("Trigger \"" + name + "\" doesn't have a valid event.");
      return;
    }
    const std::string& eventName = trigger.event().event_name();
    const TriggerData::TriggerEvent* event = TriggerData::FindTriggerEvent(eventName);
    if (event == nullptr) {
      Log::Error("Trigger event \"" + eventName + "\" used in trigger \"" + name + "\" is not defined.");
      return;
    }
    // Context parameters become locals too, and Lua counts a function's parameters among its
    // locals, so the three kinds share one limit.
    const int locals = static_cast<int>(event->ContextParameters.size() + event->CallbackParameters.size()) +
                       trigger.local_variables_size();
    if (locals > TriggerData::kMaxFunctionLocals) {
      Log::Error("Trigger \"" + name + "\" declares more than " + std::to_string(TriggerData::kMaxFunctionLocals) +
                 " locals; it is left out.");
      return;
    }
    // The extra one is the callback, which is passed along with the trigger's own parameters.
    if (trigger.parameters_size() + 1 > TriggerData::kMaxCallArguments) {
      Log::Error("Trigger \"" + name + "\" has more than " + std::to_string(TriggerData::kMaxCallArguments - 1) +
                 " parameters; it is left out.");
      return;
    }
    const std::string callback = "TriggerCallback_" + TriggerData::ToIdentifier(name);
    m_writer.Write("do\n");
    {
      auto block = m_writer.Indent(1);
      {
        // This scope ends before the registration call is built. The arguments of that call are
        // evaluated outside the callback, so a variable in them must resolve to the globals table
        // and not to one of the callback's locals.
        FunctionScope scope(*this);
        std::string header = "local function " + callback + "(";
        for (std::size_t i = 0; i < event->CallbackParameters.size(); ++i) {
          if (i != 0) header += ", ";
          header += event->CallbackParameters[i].second;
          // These parameters have fixed Lua names and no instance id, so they are counted but not
          // entered in m_locals. Context parameters, written next, do get an id that variable
          // references can find.
          ++m_activeLocals;
        }
        header += ")\n";
        m_writer.Write(header);
        {
          auto indent = m_writer.Indent(1);
          for (const auto& [id, expression] : event->ContextParameters) {
            m_writer.Write("local " + TriggerData::VariableIdToName(id) + " = " + expression + "\n");
            DeclareLocal(id);
          }
          for (const auto& variable : trigger.local_variables()) WriteLocalDeclaration(variable);
          // Conditions follow the local declarations so that they can read them. Each one is a
          // separate early return, so all must hold for the statements to run. A condition that
          // could only be written as nil makes "not (nil)" true, and the callback returns there.
          for (const auto& condition : trigger.conditions()) {
            std::string line = "if not (";
            AppendExpression(line, &condition);
            line += ") then\n  return\nend\n";
            m_writer.Write(line);
          }
          WriteStatementList(trigger.statements(), false);
        }
        m_writer.Write("end\n");
      }
      // Registration: the trigger's parameters with the callback at the event's position.
      std::string call = "VORN." + eventName + "(";
      const int position = event->CallbackPosition;
      bool first = true;
      // Puts the separator before each item but the first, whether that item is a parameter or the
      // callback.
      auto item = [&](auto&& append) {
        if (!first) call += ", ";
        first = false;
        append();
      };
      for (int i = 0; i < trigger.parameters_size(); ++i) {
        // With position 1 and parameters a, b and c the call reads (a, callback, b, c). With a
        // single parameter a the loop ends before reaching position 1, and the check after it adds
        // the callback last. A parameter without a value is written as nil, so the ones after it
        // keep their places.
        if (i == position) item([&] { call += callback; });
        const auto& parameter = trigger.parameters(i);
        // The chunk's two tables, the callback, the callee and the arguments before this one.
        Held held(m_pending, 4 + i);
        item([&] { AppendExpression(call, parameter.has_value() ? &parameter.value() : nullptr); });
      }
      if (trigger.parameters_size() <= position) item([&] { call += callback; });
      call += ")\n";
      m_writer.Write(call);
    }
    m_writer.Write("end\n");
  }

  // ---- statements ------------------------------------------------------------------------

  // Writes a block's statements. A return that is not the block's last statement is written as
  // "do return ... end", since Lua accepts a bare return only at the end of a block; so is the
  // last one of a loop body whose continue label follows it.
  void WriteStatementList(const Statements& statements, bool loopBody) {
    for (int i = 0; i < statements.size(); ++i) {
      bool last = i + 1 == statements.size();
      // The label number is already known here if any earlier statement of this loop body used
      // continue. A last statement that is itself a return cannot add one, so the test is complete
      // for the one case where "last" matters.
      if (last && loopBody && m_loops.back().label >= 0) last = false;
      WriteStatement(statements.Get(i), last);
    }
  }

  // Passes false for loopBody even inside a loop: the continue label belongs to the loop's own
  // block, so a return that ends an if body is still the last statement of its block.
  void WriteBody(const Statements& statements) {
    auto indent = m_writer.Indent(1);
    WriteStatementList(statements, false);
  }

  // A loop body: continue statements in it jump to a label at its end.
  void WriteLoopBody(const Statements& statements) {
    auto indent = m_writer.Indent(1);
    m_loops.emplace_back();
    WriteStatementList(statements, true);
    if (m_loops.back().label >= 0) m_writer.Write("::continue_" + std::to_string(m_loops.back().label) + "::\n");
    m_loops.pop_back();
  }

  // The Lua name of a variable reference that a statement declares or assigns; "_" for a
  // missing loop variable.
  std::string LoopVariable(const trigger::VariableRef* ref) const {
    return ref == nullptr ? "_" : TriggerData::VariableIdToName(ref->variable_id());
  }

  // Asked before any text of the loop is written; when it fails, the whole loop with its body is
  // left out. A numeric loop asks for 4 locals, three hidden and one visible, and a for-each loop
  // for 6, four hidden and two visible.
  bool WithinLocalLimit(int added, const char* statement) {
    if (m_activeLocals + added <= TriggerData::kMaxFunctionLocals) return true;
    Log::Error(std::string(statement) + " statement needs more than " + std::to_string(TriggerData::kMaxFunctionLocals) +
               " locals in one function; it is left out.");
    return false;
  }

  // Depth is shared with AppendExpression, so statements and the expressions inside them draw on
  // one limit. That also bounds the recursion of this class on deeply nested data. The argument
  // last affects return statements only.
  void WriteStatement(const trigger::Statement& statement, bool last) {
    Nested nested(m_depth);
    if (m_depth > TriggerData::kMaxNesting) {
      Log::Error("Statement nested deeper than " + std::to_string(TriggerData::kMaxNesting) + " levels; it is left out.");
      return;
    }
    switch (statement.statement_type_case()) {
      case trigger::Statement::kFunctionCall: WriteCallStatement(statement.function_call()); break;
      case trigger::Statement::kIfElseStatement: {
        const auto& s = statement.if_else_statement();
        std::string line = "if ";
        // A missing condition is written as nil, which Lua treats as false: the if body is
        // skipped, and a while loop written the same way does not run.
        AppendExpression(line, s.has_condition() ? &s.condition() : nullptr);
        line += " then\n";
        m_writer.Write(line);
        WriteBody(s.if_body());
        if (!s.else_body().empty()) {
          m_writer.Write("else\n");
          WriteBody(s.else_body());
        }
        m_writer.Write("end\n");
        break;
      }
      case trigger::Statement::kWhileStatement: {
        const auto& s = statement.while_statement();
        std::string line = "while ";
        AppendExpression(line, s.has_condition() ? &s.condition() : nullptr);
        line += " do\n";
        m_writer.Write(line);
        WriteLoopBody(s.body());
        m_writer.Write("end\n");
        break;
      }
      case trigger::Statement::kForEachStatement: {
        const auto& s = statement.for_each_statement();
        if (!WithinLocalLimit(kNumericForHiddenLocals + 1, "For")) break;
        std::string line = "for " + LoopVariable(s.has_target_variable_ref() ? &s.target_variable_ref() : nullptr) + " = ";
        // The three bounds are written before the loop variable is declared, so a reference to the
        // same id in them means the outer variable, as Lua itself reads it. While the second and
        // third are evaluated, the earlier ones occupy one and two registers.
        AppendExpression(line, s.has_from() ? &s.from() : nullptr);
        line += ", ";
        {
          Held held(m_pending, 1);
          AppendExpression(line, s.has_to() ? &s.to() : nullptr);
        }
        line += ", ";
        {
          Held held(m_pending, 2);
          AppendExpression(line, s.has_increment() ? &s.increment() : nullptr);
        }
        line += " do\n";
        m_writer.Write(line);
        WriteLoopScope({s.has_target_variable_ref() ? &s.target_variable_ref() : nullptr}, kNumericForHiddenLocals, s.body());
        m_writer.Write("end\n");
        break;
      }
      case trigger::Statement::kAssignmentStatement: {
        const auto& s = statement.assignment_statement();
        // Without a target there is nothing to assign, so the statement is dropped. A missing
        // value is different: it is written as nil and clears the variable.
        if (!s.has_left_operand()) {
          Log::Error("Assignment statement without a variable is left out.");
          break;
        }
        std::string line;
        AppendVariable(line, s.left_operand().variable_id());
        line += " = ";
        AppendExpression(line, s.has_right_operad() ? &s.right_operad() : nullptr);
        line += '\n';
        m_writer.Write(line);
        break;
      }
      case trigger::Statement::kBreakStatement:
        if (m_loops.empty()) {
          Log::Error("Break statement outside a loop is left out.");
        } else {
          m_writer.Write("break\n");
        }
        break;
      case trigger::Statement::kContinueStatement:
        if (m_loops.empty()) {
          Log::Error("Continue statement outside a loop is left out.");
        } else {
          Loop& loop = m_loops.back();
          // Continues of the same loop share one label. A new number per loop keeps labels
          // distinct, since a nested loop may not repeat a label name that is visible from the
          // enclosing block.
          if (loop.label < 0) loop.label = m_nextLabel++;
          m_writer.Write("goto continue_" + std::to_string(loop.label) + "\n");
        }
        break;
      case trigger::Statement::kReturnStatement: {
        const auto& s = statement.return_statement();
        // A return without a value becomes "return nil". In the middle of a block the result is
        // "do return nil end", whose own block makes the return the last statement.
        std::string line = last ? "return " : "do return ";
        AppendExpression(line, s.has_return_value() ? &s.return_value() : nullptr);
        line += last ? "\n" : " end\n";
        m_writer.Write(line);
        break;
      }
      case trigger::Statement::kArrayStatement: WriteArrayStatement(statement.array_statement()); break;
      case trigger::Statement::kTableStatement: WriteTableStatement(statement.table_statement()); break;
      case trigger::Statement::STATEMENT_TYPE_NOT_SET: Log::Error("Unhandled statement type None"); break;
    }
  }

  // A loop body whose loop declares `variables` (and `hidden` locals of Lua's own).
  void WriteLoopScope(std::initializer_list<const trigger::VariableRef*> variables, int hidden, const Statements& body) {
    const std::size_t locals = m_locals.size();
    const int active = m_activeLocals;
    m_activeLocals += hidden;
    for (const trigger::VariableRef* variable : variables) {
      if (variable != nullptr) {
        DeclareLocal(variable->variable_id());
      } else {
        ++m_activeLocals;
      }
    }
    WriteLoopBody(body);
    m_locals.resize(locals);
    m_activeLocals = active;
  }

  void WriteCallStatement(const trigger::StatementFunctionCall& s) {
    std::string call;
    // The call text is finished before the first write, so a refused call does not leave an opened
    // timer function behind.
    if (!AppendCallStatement(call, s.function_name(), s.parameters())) return;
    if (!s.async()) {
      call += '\n';
      m_writer.Write(call);
      return;
    }
    // For an async call the arguments are part of the closure's text, so they are evaluated when
    // the timer fires and see later changes to the variables they read. The delay is outside the
    // closure and is evaluated at once. The call's register check counted the locals of the
    // enclosing function, which can make the estimate too high for the closure but not too low.
    m_writer.Write("VORN.TriggerAddTimerEventElapsed(function()\n");
    {
      auto indent = m_writer.Indent(1);
      call += '\n';
      m_writer.Write(call);
    }
    std::string tail = "end, ";
    Held held(m_pending, 2);  // the timer function and the closure
    AppendExpression(tail, s.has_delay() ? &s.delay() : nullptr);
    tail += ")\n";
    m_writer.Write(tail);
  }

  // A call that stands as a statement. A built-in whose text only reads a value is kept for the
  // effects of its operands as "do local _ = ... end". False when the call is refused.
  bool AppendCallStatement(std::string& out, const std::string& name,
                           const google::protobuf::RepeatedPtrField<trigger::Expression>& parameters) {
    const TriggerData::InternalFunction* builtIn = TriggerData::FindInternalFunction(name);
    const bool wrap = builtIn != nullptr && !builtIn->IsCall;
    // Lua does not accept a bare value as a statement, so it is assigned to a local. The do block
    // ends that local at once; otherwise such statements would pile up locals that m_activeLocals
    // does not count.
    if (wrap) out += "do local _ = ";
    const std::size_t start = out.size();
    if (!AppendCall(out, name, parameters)) {
      out.resize(start);
      return false;
    }
    if (wrap) out += " end";
    return true;
  }

  // Writes a statement whose line starts with the base of an index. A base in parentheses after
  // a line that ends in an expression would read as a call of that expression, so such a line
  // starts with ";".
  void WriteIndexedAssignment(const trigger::Expression* base, const trigger::Expression* key,
                              const trigger::Expression* value) {
    std::string line;
    AppendIndexBase(line, base);
    if (!line.empty() && line.front() == '(') line.insert(0, ";");
    line += '[';
    {
      Held held(m_pending, 1);
      AppendExpression(line, key);
    }
    line += "] = ";
    {
      Held held(m_pending, 2);
      AppendExpression(line, value);
    }
    line += '\n';
    m_writer.Write(line);
  }

  template <class T>
  static const trigger::Expression* Field(bool has, const T& value) {
    // A protobuf getter returns a default message when the field is unset, so the flag decides
    // whether there is an expression at all. The pointer leads into the message and is valid as
    // long as the message is.
    return has ? &value : nullptr;
  }

  // The arguments of a call written by the compiler itself, separated by ", ".
  void AppendArguments(std::string& out, std::initializer_list<const trigger::Expression*> arguments) {
    int i = 0;
    for (const trigger::Expression* argument : arguments) {
      if (i != 0) out += ", ";
      // Counts the callee and the arguments already written: 1 for the first argument, 2 for the
      // second. The increment happens here, after the separator test has used the old value.
      Held held(m_pending, 1 + i++);
      AppendExpression(out, argument);
    }
  }

  // Cases that break leave one finished line for the write at the end; cases that return have
  // written their own lines or have nothing to write. An unset statement type produces no text.
  void WriteArrayStatement(const trigger::ArrayStatement& s) {
    std::string line;
    switch (s.array_statement_type_case()) {
      case trigger::ArrayStatement::kAdd: {
        const auto& a = s.add();
        line = "table.insert(";
        AppendArguments(line, {Field(a.has_array(), a.array()), Field(a.has_element(), a.element())});
        line += ")\n";
        break;
      }
      case trigger::ArrayStatement::kSet: {
        const auto& a = s.set();
        WriteIndexedAssignment(Field(a.has_array(), a.array()), Field(a.has_index(), a.index()),
                               Field(a.has_element(), a.element()));
        return;
      }
      // Lua's table.remove moves the later elements down to close the gap, and table.insert with
      // an index moves them up. Setting an element replaces it without moving the others.
      case trigger::ArrayStatement::kRemove: {
        const auto& a = s.remove();
        line = "table.remove(";
        AppendArguments(line, {Field(a.has_array(), a.array()), Field(a.has_index(), a.index())});
        line += ")\n";
        break;
      }
      case trigger::ArrayStatement::kInsert: {
        const auto& a = s.insert();
        line = "table.insert(";
        AppendArguments(line, {Field(a.has_array(), a.array()), Field(a.has_index(), a.index()), Field(a.has_element(), a.element())});
        line += ")\n";
        break;
      }
      case trigger::ArrayStatement::kForEach: {
        const auto& a = s.for_each();
        WriteForEach("ipairs", Field(a.has_array(), a.array()), a.has_index() ? &a.index() : nullptr,
                     a.has_element() ? &a.element() : nullptr, a.body());
        return;
      }
      case trigger::ArrayStatement::kClear: WriteClear(s.clear().has_array() ? &s.clear().array() : nullptr); return;
      case trigger::ArrayStatement::ARRAY_STATEMENT_TYPE_NOT_SET: return;
    }
    m_writer.Write(line);
  }

  void WriteTableStatement(const trigger::TableStatement& s) {
    switch (s.table_statement_type_case()) {
      case trigger::TableStatement::kSet: {
        const auto& t = s.set();
        WriteIndexedAssignment(Field(t.has_table(), t.table()), Field(t.has_key(), t.key()), Field(t.has_element(), t.element()));
        return;
      }
      // Assigning nil is how Lua deletes a key. No other entry moves, unlike removal from an
      // array.
      case trigger::TableStatement::kRemove: {
        const auto& t = s.remove();
        WriteIndexedAssignment(Field(t.has_table(), t.table()), Field(t.has_key(), t.key()), nullptr);
        return;
      }
      case trigger::TableStatement::kForEach: {
        const auto& t = s.for_each();
        WriteForEach("pairs", Field(t.has_table(), t.table()), t.has_key() ? &t.key() : nullptr,
                     t.has_element() ? &t.element() : nullptr, t.body());
        return;
      }
      case trigger::TableStatement::kClear: WriteClear(s.clear().has_table() ? &s.clear().table() : nullptr); return;
      case trigger::TableStatement::TABLE_STATEMENT_TYPE_NOT_SET: return;
    }
  }

  // The collection is written before the loop variables come into scope. With ipairs the loop runs
  // from index 1 to the first nil; with pairs it visits all keys in no fixed order.
  void WriteForEach(const char* iterator, const trigger::Expression* collection, const trigger::VariableRef* key,
                    const trigger::VariableRef* element, const Statements& body) {
    if (!WithinLocalLimit(kGenericForHiddenLocals + 2, "For-each")) return;
    std::string line = "for " + LoopVariable(key) + ", " + LoopVariable(element) + " in " + iterator + "(";
    AppendArguments(line, {collection});
    line += ")  do\n";
    m_writer.Write(line);
    WriteLoopScope({key, element}, kGenericForHiddenLocals, body);
    m_writer.Write("end\n");
  }

  // Gives the variable a new empty table instead of emptying the old one, so any other variable
  // that refers to the old table keeps its contents. This is why the target must be a variable and
  // not a general expression.
  void WriteClear(const trigger::VariableRef* variable) {
    if (variable == nullptr) {
      Log::Error("Clear statement without a variable is left out.");
      return;
    }
    std::string line;
    AppendVariable(line, variable->variable_id());
    line += " = {}\n";
    m_writer.Write(line);
  }

  // ---- expressions -----------------------------------------------------------------------

  // Whether the text written for `e` is a Lua prefix expression (a name, a field, an index, a
  // call or a parenthesised expression), which may be indexed or called as it stands.
  static bool IsPrefixKind(const trigger::Expression& e) {
    switch (e.expression_type_case()) {
      case trigger::Expression::kVariableRef:
      case trigger::Expression::kFunctionCall:
      case trigger::Expression::kAccessCompositeTypeInstanceExpression:
      case trigger::Expression::kTableExpression: return true;
      case trigger::Expression::kArrayExpression: return e.array_expression().has_get_element();
      default: return false;
    }
  }

  // Whether `count` more registers fit beside the locals in scope and those the enclosing
  // expressions hold.
  bool HasRegisters(int count) const { return m_activeLocals + m_pending + count <= TriggerData::kMaxRegisters; }

  // An operand that Lua would group differently, or could not index, goes in parentheses.
  void AppendIndexBase(std::string& out, const trigger::Expression* e) {
    const std::size_t start = out.size();
    AppendExpression(out, e);
    if (e != nullptr && IsPrefixKind(*e) && std::string_view(out).substr(start) != "nil") return;
    out.insert(start, 1, '(');
    out += ')';
  }

  // Parentheses on each operand spare the compiler a table of Lua's precedences: subtracting b - c
  // from a gives (a) - ((b) - (c)). They also cut a call that returns several values down to its
  // first.
  void AppendOperand(std::string& out, const trigger::Expression* e) {
    out += '(';
    AppendExpression(out, e);
    out += ')';
  }

  void AppendBinary(std::string& out, const trigger::Expression* left, const char* op, const trigger::Expression* right) {
    AppendOperand(out, left);
    out += ' ';
    out += op;
    out += ' ';
    // Taken after the left operand is written, because only the right one is evaluated while the
    // left result waits in a register.
    Held held(m_pending, 1);
    AppendOperand(out, right);
  }

  // Appends one expression in every case handled here; where nothing better can be written, that
  // expression is nil. Callers rely on this to keep brackets and commas around it well formed, and
  // so do not check for failure.
  void AppendExpression(std::string& out, const trigger::Expression* e) {
    if (e == nullptr) {
      out += "nil";
      return;
    }
    Nested nested(m_depth);
    if (m_depth > TriggerData::kMaxNesting) {
      Log::Error("Expression nested deeper than " + std::to_string(TriggerData::kMaxNesting) + " levels; written as nil.");
      out += "nil";
      return;
    }
    if (!HasRegisters(1)) {
      Log::Error("Expression needs more than " + std::to_string(TriggerData::kMaxRegisters) +
                 " Lua registers with the locals in scope; written as nil.");
      out += "nil";
      return;
    }
    switch (e->expression_type_case()) {
      case trigger::Expression::kLiteral: AppendLiteral(out, e->literal()); return;
      case trigger::Expression::kVariableRef: AppendVariable(out, e->variable_ref().variable_id()); return;
      case trigger::Expression::kFunctionCall:
        // A refused call has appended nothing, so nil takes its place and the surrounding
        // expression stays complete.
        if (!AppendCall(out, e->function_call().function_name(), e->function_call().parameters())) out += "nil";
        return;
      case trigger::Expression::kArithmeticExpression: {
        const auto& a = e->arithmetic_expression();
        // Doubles as the fallback: an operator value other than the three listed is written as an
        // addition.
        const char* op = "+";
        switch (a.operator_type()) {
          case trigger::ArithmeticExpression::SUBTRACT: op = "-"; break;
          case trigger::ArithmeticExpression::MULTIPLY: op = "*"; break;
          case trigger::ArithmeticExpression::DIVIDE: op = "/"; break;
          default: break;
        }
        AppendBinary(out, Field(a.has_left_operand(), a.left_operand()), op, Field(a.has_right_operand(), a.right_operand()));
        return;
      }
      case trigger::Expression::kLogicalExpression: AppendLogical(out, e->logical_expression()); return;
      case trigger::Expression::kArrayExpression: {
        const auto& a = e->array_expression();
        if (a.has_get_element()) {
          AppendIndexBase(out, Field(a.get_element().has_array(), a.get_element().array()));
          out += '[';
          Held held(m_pending, 1);
          // The index goes out as given, with no shift. Arrays built by a Lua constructor start at
          // 1, so index 1 is the first element.
          AppendExpression(out, Field(a.get_element().has_index(), a.get_element().index()));
          out += ']';
        } else if (a.has_get_length()) {
          out += '#';
          AppendIndexBase(out, Field(a.get_length().has_array(), a.get_length().array()));
        } else {
          Log::Error("Unhandled array expression type: None");
          out += "nil";
        }
        return;
      }
      case trigger::Expression::kTableExpression: {
        const auto& t = e->table_expression();
        if (t.has_get_element()) {
          AppendIndexBase(out, Field(t.get_element().has_table(), t.get_element().table()));
          out += '[';
          Held held(m_pending, 1);
          AppendExpression(out, Field(t.get_element().has_key(), t.get_element().key()));
          out += ']';
        } else if (t.has_has_key()) {
          // Comparing with nil, instead of testing the value itself, makes a key whose value is
          // false count as present. The outer parentheses keep the comparison in one piece and let
          // the result stand as a prefix expression.
          out += '(';
          AppendIndexBase(out, Field(t.has_key().has_table(), t.has_key().table()));
          out += '[';
          Held held(m_pending, 1);
          AppendExpression(out, Field(t.has_key().has_key(), t.has_key().key()));
          out += "] ~= nil)";
        } else {
          Log::Error("Unhandled table expression type: None");
          out += "nil";
        }
        return;
      }
      case trigger::Expression::kCreateTableExpression: AppendConstructor(out, e->create_table_expression().table()); return;
      case trigger::Expression::kCreateArrayExpression: {
        const auto& items = e->create_array_expression().array();
        // The constructor needs one register for the table and up to fifty for items waiting to be
        // stored, so 120 items ask for 51 and 3 items ask for 4. Refusing the array as a whole
        // avoids one with some of its items silently turned into nil.
        if (!HasRegisters(1 + std::min(items.size(), 50))) {
          Log::Error("Array of " + std::to_string(items.size()) + " values needs more than " +
                     std::to_string(TriggerData::kMaxRegisters) + " Lua registers with the locals in scope; written as nil.");
          out += "nil";
          return;
        }
        out += '{';
        for (int i = 0; i < items.size(); ++i) {
          if (i != 0) out += ", ";
          // The table and the items not yet stored: Lua stores them fifty at a time.
          Held held(m_pending, 1 + i % 50);
          AppendExpression(out, &items.Get(i));
        }
        out += '}';
        return;
      }
      case trigger::Expression::kCreateCompositeTypeInstanceExpression:
        AppendConstructor(out, e->create_composite_type_instance_expression().members());
        return;
      case trigger::Expression::kAccessCompositeTypeInstanceExpression: {
        const auto& a = e->access_composite_type_instance_expression();
        AppendOperand(out, Field(a.has_target(), a.target()));
        // One register is enough for any length of path, since the result of each step replaces
        // the table it was read from. A path of two string keys is written as (target)["a"]["b"].
        Held held(m_pending, 1);
        for (const auto& step : a.access_path()) {
          out += '[';
          AppendExpression(out, &step);
          out += ']';
        }
        return;
      }
      case trigger::Expression::EXPRESSION_TYPE_NOT_SET:
        Log::Error("Unhandled expression type: None");
        out += "nil";
        return;
    }
  }

  // A key that is a Lua name stands as it is; any other key is written as a string literal
  // in brackets, so that the key is data whatever it holds.
  template <class Entries>
  void AppendConstructor(std::string& out, const Entries& entries) {
    out += '{';
    bool first = true;
    for (const auto& entry : entries) {
      if (!first) out += ", ";
      first = false;
      if (IsLuaName(entry.key())) {
        out += entry.key();
      } else {
        out += '[';
        AppendLuaQuotedString(out, entry.key());
        out += ']';
      }
      out += " = ";
      Held held(m_pending, 1);
      AppendExpression(out, entry.has_value() ? &entry.value() : nullptr);
    }
    out += '}';
  }

  // Lua's "and" and "or" return one of their operands, not necessarily a boolean, and skip the
  // right one when the left decides. Calls in the right operand therefore may not run.
  void AppendLogical(std::string& out, const trigger::LogicalExpression& l) {
    switch (l.logical_expression_type_case()) {
      case trigger::LogicalExpression::kAndExpression: {
        const auto& a = l.and_expression();
        AppendBinary(out, Field(a.has_left_operand(), a.left_operand()), "and", Field(a.has_right_operand(), a.right_operand()));
        return;
      }
      case trigger::LogicalExpression::kOrExpression: {
        const auto& o = l.or_expression();
        AppendBinary(out, Field(o.has_left_operand(), o.left_operand()), "or", Field(o.has_right_operand(), o.right_operand()));
        return;
      }
      case trigger::LogicalExpression::kNotExpression:
        out += "not ";
        // In Lua "not" binds tighter than a comparison: "not a == b" means (not a) == b. The
        // parentheses make it apply to the whole operand.
        AppendOperand(out, Field(l.not_expression().has_operand(), l.not_expression().operand()));
        return;
      case trigger::LogicalExpression::kComparisonExpression: {
        const auto& c = l.comparison_expression();
        // Equality is also the fallback for an operator value that is not listed below.
        const char* op = "==";
        switch (c.operator_type()) {
          case trigger::ComparisonExpression::NOT_EUQAL: op = "~="; break;
          case trigger::ComparisonExpression::LESS_THAN: op = "<"; break;
          case trigger::ComparisonExpression::LESS_THAN_EQUAL: op = "<="; break;
          case trigger::ComparisonExpression::GREATER_THAN: op = ">"; break;
          case trigger::ComparisonExpression::GREATER_THAN_EQUAL: op = ">="; break;
          default: break;
        }
        AppendBinary(out, Field(c.has_left_operand(), c.left_operand()), op, Field(c.has_right_operand(), c.right_operand()));
        return;
      }
      case trigger::LogicalExpression::LOGICAL_EXPRESSION_TYPE_NOT_SET:
        Log::Error("Unhandled logical expression case: None");
        out += "nil";
        return;
    }
  }

  // Numerals and booleans are checked, so that a literal's text can never be more than one
  // value; anything else is reported and stands as nil.
  static void AppendLiteral(std::string& out, const trigger::Literal& literal) {
    const std::string& text = literal.string_value();
    switch (literal.type()) {
      case trigger::NUMBER: {
        std::string_view value = text;
        const bool negative = !value.empty() && value.front() == '-';
        // The sign is removed only to recognise the words for NaN and infinity; a numeral is
        // tested and copied with its sign, so its digits reach Lua unchanged.
        std::string_view unsigned_ = value;
        if (!unsigned_.empty() && (unsigned_.front() == '-' || unsigned_.front() == '+')) unsigned_.remove_prefix(1);
        if (IsLuaNumeral(value)) {
          out += value;
        } else if (EqualsIgnoringAsciiCase(unsigned_, "nan")) {
          out += "0/0";
        } else if (EqualsIgnoringAsciiCase(unsigned_, "inf") || EqualsIgnoringAsciiCase(unsigned_, "infinity")) {
          // Lua has no literal for infinity or NaN, so they are written as floating-point
          // divisions: "-Infinity" becomes -1/0 and "inf" becomes 1/0.
          out += negative ? "-1/0" : "1/0";
        } else {
          Log::Error("Number literal " + ToLuaQuotedString(text) + " is not a number; written as nil.");
          out += "nil";
        }
        return;
      }
      case trigger::BOOLEAN:
        if (EqualsIgnoringAsciiCase(text, "true")) {
          out += "true";
        } else if (EqualsIgnoringAsciiCase(text, "false")) {
          out += "false";
        } else {
          Log::Error("Boolean literal " + ToLuaQuotedString(text) + " is neither true nor false; written as nil.");
          out += "nil";
        }
        return;
      case trigger::STRING: AppendLuaQuotedString(out, text); return;
      case trigger::VOID: Log::Error("Unhandled literal type: Void"); break;
      case trigger::STRUCT: Log::Error("Unhandled literal type: Struct"); break;
      default: Log::Error("Unhandled literal type: " + std::to_string(static_cast<int>(literal.type()))); break;
    }
    out += "nil";
  }

  // A call: a built-in function by its formatter, a custom function by its instance id, else a
  // function of the scripting interface, whose name must be a Lua name. False, after a report,
  // when the call is refused; nothing is appended then.
  bool AppendCall(std::string& out, const std::string& name,
                  const google::protobuf::RepeatedPtrField<trigger::Expression>& parameters) {
    if (const TriggerData::InternalFunction* builtIn = TriggerData::FindInternalFunction(name)) {
      // The number of operands follows the built-in's own parameter list, not the call: missing
      // arguments become nil, and surplus ones are dropped without being evaluated. Each operand
      // gets its own string so that the formatter can place it where it needs.
      std::vector<TriggerData::Operand> operands(builtIn->Parameters.size());
      for (std::size_t i = 0; i < operands.size(); ++i) {
        const trigger::Expression* e = static_cast<int>(i) < parameters.size() ? &parameters.Get(static_cast<int>(i)) : nullptr;
        Held held(m_pending, 1 + static_cast<int>(i));
        AppendExpression(operands[i].text, e);
        operands[i].atom = e != nullptr && (IsPrefixKind(*e) || e->has_literal()) && operands[i].text != "nil";
      }
      out += builtIn->Formatter(operands);
      return true;
    }
    if (parameters.size() > TriggerData::kMaxCallArguments) {
      Log::Error("Call of " + ToLuaQuotedString(name) + " with more than " + std::to_string(TriggerData::kMaxCallArguments) +
                 " arguments is left out.");
      return false;
    }
    // The callee and every argument hold a register at once; a call that cannot have them is
    // refused as a whole (arguments written as nil would still take theirs).
    if (!HasRegisters(1 + parameters.size())) {
      Log::Error("Call of " + ToLuaQuotedString(name) + " needs more than " + std::to_string(TriggerData::kMaxRegisters) +
                 " Lua registers with the locals in scope; the call is left out.");
      return false;
    }
    const auto custom = m_customFunctions.find(name);
    if (custom != m_customFunctions.end()) {
      // Calls go through the Functions table, and Lua looks the field up when the call runs.
      // Custom functions can therefore call themselves or ones defined further down in the chunk.
      out += kFunctions;
      out += '.';
      out += TriggerData::GetCustomFunctionName(*custom->second);
    } else if (IsLuaNamePath(name)) {
      // A function of the scripting interface table or of one of its tables (Game.GetMultiplayerLevel).
      out += "VORN.";
      out += name;
    } else {
      Log::Error("Function name " + ToLuaQuotedString(name) +
                 " is not a Lua name or Lua names joined by full stops (such as Game.GetMultiplayerLevel); the call is left out.");
      return false;
    }
    out += '(';
    for (int i = 0; i < parameters.size(); ++i) {
      if (i != 0) out += ", ";
      Held held(m_pending, 1 + i);  // the callee and the arguments before this one
      AppendExpression(out, &parameters.Get(i));
    }
    out += ')';
    return true;
  }

  // Held by reference and read throughout Run; the pointers in m_customFunctions lead into the
  // same data.
  const TriggerData::DataFile& m_data;
  CodeWriter m_writer;
  std::unordered_map<std::string, const trigger::CustomFunctionDefinition*> m_customFunctions;  // looked up only
  std::vector<std::string> m_locals;  // ids of the locals in scope, innermost last
  std::vector<Loop> m_loops;          // loops around the statement being written, innermost last
  int m_activeLocals = 0;             // Lua locals of the function being written, hidden ones included
  // Not reset between functions, so a label number is used for one loop in the whole chunk.
  int m_nextLabel = 0;
  int m_depth = 0;    // statements and expressions being written inside one another
  int m_pending = 0;  // Lua registers held by the enclosing expressions of the one being written
};

}  // namespace

// The result has one entry, named "Triggers", even when there is nothing to compile; its text is
// then empty.
GeneratedScripts TriggerData::GenerateLuaFromTrigger(const DataFile& data, bool background) {
  (void)background;  // no debug copy on this platform
  Compilation compilation(data);
  GeneratedScripts scripts;
  scripts.emplace_back("Triggers", compilation.Run());
  return scripts;
}

// Writes each byte as two hex digits, so different ids give different names and any byte is
// allowed in an id. The prefix keeps the name from starting with a digit or matching a Lua
// keyword. For example, "A-1" has the bytes 41, 2D and 31 and becomes var_412D31.
std::string TriggerData::VariableIdToName(std::string_view id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "var_";
  name.reserve(4 + 2 * id.size());
  for (const char c : id) {
    // Where char is signed, a byte above 127 would be negative and the shift below would index
    // outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    name += kHex[byte >> 4];
    name += kHex[byte & 15];
  }
  return name;
}

// Keeps ASCII letters, underscores and digits, but drops digits until something else has been
// kept: "2nd Wave!" becomes ndWave. The result can be empty, for instance for a name in a
// non-Latin script, so callers in this code put a fixed prefix in front.
std::string TriggerData::ToIdentifier(std::string_view name) {
  std::string result;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (letter || (digit && !result.empty())) result += c;
  }
  return result;
}

// Both the definition and the calls take the name from here, so a change applies to the two
// together and they keep matching.
std::string TriggerData::GetCustomFunctionName(const CustomFunctionDefinition& function) {
  return "func_" + ToIdentifier(function.name());
}

// The namespace qualifier is needed: without it the name would find this member again, and the
// call would recurse without end.
std::string TriggerData::ToLuaQuotedString(std::string_view value) { return Data::ToLuaQuotedString(value); }

std::string TriggerData::ToJsonString(vorn::engine::proto::trigger::ValueType value) {
  switch (value) {
    case trigger::VOID: return "VOID";
    case trigger::NUMBER: return "NUMBER";
    case trigger::STRING: return "STRING";
    case trigger::BOOLEAN: return "BOOLEAN";
    case trigger::STRUCT: return "STRUCT";
    // Protobuf enums can hold numbers that have no listed name; such a value is written as its
    // decimal number instead of being lost. The overload for variable types does the same.
    default: return std::to_string(static_cast<int>(value));
  }
}

std::string TriggerData::ToJsonString(vorn::engine::proto::trigger::VariableType value) {
  switch (value) {
    case trigger::PRIMITIVE: return "PRIMITIVE";
    case trigger::ARRAY: return "ARRAY";
    case trigger::TABLE: return "TABLE";
    default: return std::to_string(static_cast<int>(value));
  }
}

}  // namespace VORN::Engine::Data
