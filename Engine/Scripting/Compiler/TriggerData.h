#pragma once
// The trigger compiler: turns the visual triggers, global trigger variables and custom
// functions of a merged level data file into one Lua source text, the chunk "Triggers".
//
// Generated text, top to bottom: "local Globals = {}" and "local Functions = {}" (the global
// variables and the custom functions live in these two tables, so that a level may have any
// number of them: Lua allows a function only 200 locals and 255 upvalues); the custom function
// definitions; the global initial values; then one "do ... end" block per trigger holding its
// local callback and the registration call. Every map is walked in entry order, so the same
// data always gives the same text. Level data is outside input: every string and key is
// written as a Lua string literal, numerals and booleans are checked, names written after
// "VORN." must be Lua names, and whatever would break the chunk (a break or continue outside a
// loop, nesting too deep for Lua's parser, too many locals) is reported on the engine log and
// left out, so one bad statement never costs the level its other triggers.
//
// The static tables are built once, on first use, and only read afterwards; compilations keep
// their state to themselves and may run on several threads at once.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Scripting/Compiler/CodeWriter.h"
#include "vorn/engine/trigger.pb.h"

namespace vorn::engine::proto {
class DataFile;  // the level's data schema is large: only the compiler's sources read it
}  // namespace vorn::engine::proto

namespace VORN::Engine::Data {

// (chunk name, Lua text) pairs, as the scripting engine loads them.
using GeneratedScripts = std::vector<std::pair<std::string, std::string>>;

class TriggerData {
 public:
  using DataFile = vorn::engine::proto::DataFile;
  using CustomFunctionDefinition = vorn::engine::proto::trigger::CustomFunctionDefinition;
  using CodeWriter = Data::CodeWriter;  // the writer of generated text, shared with the tooling generators

  // The trigger API type model shared with the tooling generators (TriggerApi.h).
  struct TypeDeclaration;
  struct InternalCompositeType;

  // One operand handed to a built-in function's formatter: its Lua text ("nil" when the call
  // gives none) and whether the text can be an operand of any Lua operator as it stands.
  struct Operand {
    std::string text;
    bool atom = false;
  };

  // A built-in trigger function. Label, DisplayName, ReturnType and Parameters describe it to
  // the editor tooling; the compiler uses Formatter, which reads as many operands as the
  // function has Parameters, and IsCall.
  struct InternalFunction {
    struct Parameter {
      std::string Name;
      std::string Type;
    };
    std::string Label;
    std::string DisplayName;
    std::string ReturnType;
    std::vector<Parameter> Parameters;
    std::string (*Formatter)(std::span<const Operand> operands) = nullptr;
    bool IsCall = true;  // the text is a call, so it can stand as a statement
  };

  // An event a trigger can listen to, keyed by the name of the scripting interface's
  // registration function.
  struct TriggerEvent {
    std::vector<std::pair<std::string, std::string>> ContextParameters;   // (variable id, Lua expression)
    std::vector<std::pair<std::string, std::string>> CallbackParameters;  // (type name, parameter name)
    int32_t CallbackPosition = 0;  // index of the callback among the registration's arguments
  };

  // The 32 built-in functions and the 42 events, in table order.
  static const std::vector<std::pair<std::string, InternalFunction>>& InternalFunctions();
  static const std::vector<std::pair<std::string, TriggerEvent>>& TriggerEvents();
  static const InternalFunction* FindInternalFunction(std::string_view key);
  static const TriggerEvent* FindTriggerEvent(std::string_view name);

  // Compiles the triggers, global variables and custom functions of `data`; always one pair,
  // named "Triggers". `background` is true while the loader preloads on a worker thread; this
  // build writes no debug copy in either mode.
  static GeneratedScripts GenerateLuaFromTrigger(const DataFile& data, bool background);

  // "var_" followed by the bytes of `id` as upper-case hex pairs: always a Lua name.
  static std::string VariableIdToName(std::string_view id);
  // The ASCII letters, underscores and (after the first kept character) digits of `name`.
  static std::string ToIdentifier(std::string_view name);
  // "func_" + ToIdentifier(name).
  static std::string GetCustomFunctionName(const CustomFunctionDefinition& function);
  static std::string ToLuaQuotedString(std::string_view value);

  // JSON names of the enumeration values ("NUMBER", "ARRAY", ...); the decimal number of a
  // value outside the enumeration.
  static std::string ToJsonString(vorn::engine::proto::trigger::ValueType value);
  static std::string ToJsonString(vorn::engine::proto::trigger::VariableType value);

  // Limits that keep the generated text inside what Lua's parser accepts.
  static constexpr int kMaxNesting = 40;        // statements and expressions inside one another
  static constexpr int kMaxFunctionLocals = 150;  // parameters, event values and locals of one function
  static constexpr int kMaxCallArguments = 50;  // arguments of one call
  // Lua registers of one function (its locals and the values its expressions hold at once);
  // Lua's own limit is 255, the rest is margin for what its code generator adds.
  static constexpr int kMaxRegisters = 240;
};

}  // namespace VORN::Engine::Data
