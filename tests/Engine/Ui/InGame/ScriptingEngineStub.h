/*
 * Lets code that needs a scripting engine run with no script runtime behind it. Each override
 * drops its arguments and keeps nothing, so no call changes what a later one returns: a state
 * value that is set cannot be read back through an expression. Results are fixed empties, zeros or
 * false, and a test that depends on a real answer overrides that operation in a derived class.
 */
#pragma once
// A scripting engine that does nothing: every operation returns an empty value. Tests of the
// script-built UI derive from it and override only the operations they watch.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingEngine.h"

namespace VORN::Engine::Ui::Testing {

class ScriptingEngineStub : public Scripting::ScriptingEngine {
 public:
  using ScriptObject = Scripting::ScriptObject;

  // The parameters are unnamed and never read, so null pointers are harmless here and the other
  // operations work the same whether or not this ran first.
  void Initialize(const std::vector<Scripting::NamedScript>*, const std::vector<Scripting::NamedScript>*,
                  const Data::UserDataData*, const std::string&, std::int32_t, const std::map<std::string, std::string>*,
                  const std::map<std::string, std::vector<Scripting::NamedScript>>*) override {}
  Scripting::CallResult Call(const Scripting::ValidatedCallback&, std::span<const Scripting::ScriptArgument>) override { return {}; }
  void CallDirect(const Scripting::ValidatedCallback&, std::span<const Scripting::ScriptArgument>) override {}
  void RegisterDataBindingVariable(const std::string&, const ScriptObject&) override {}
  void RegisterDataBindingPath(const std::string&) override {}
  void RemoveDataBindingPath(const std::string&) override {}
  const std::map<std::string, Scripting::ScriptValue>* GetDataBindingValues() override { return nullptr; }
  // Every component gets a value-initialized object, so a test that must tell one component's
  // state from another's overrides this.
  ScriptObject NewState(InGameUILayoutComponent*) override { return {}; }
  void SetStateStringValue(const ScriptObject&, const std::string&, const std::string&) override {}
  void SetStateNumberValue(const ScriptObject&, const std::string&, double) override {}
  void SetStateBoolValue(const ScriptObject&, const std::string&, bool) override {}
  ScriptObject CreateStateExpression(const ScriptObject&, const std::string&) override { return {}; }
  // The result is 0 whatever the expression text was: after setting a number to 5, an expression
  // that reads it still gives 0.
  double EvaluateStateExpressionNumberValue(const ScriptObject&) override { return 0; }
  std::string EvaluateStateExpressionStringValue(const ScriptObject&) override { return {}; }
  bool EvaluateStateExpressionBoolValue(const ScriptObject&) override { return false; }
  void RunStateStatements(const ScriptObject&) override {}
  // The one operation that writes to its caller's data. Clearing matters when the caller reuses
  // its vector: entries left from an earlier call would otherwise look like newly modified states.
  void GetModifiedStates(std::vector<InGameUILayoutComponent*>& states) override { states.clear(); }
  ScriptObject ToLuaTable(std::span<const Scripting::ScriptArgument>) override { return {}; }
  ScriptObject ToStringKeyValueLuaTable(const std::map<std::string, std::string>&) override { return {}; }
  ScriptObject ToGameData(const std::string&) override { return {}; }
  ScriptObject JsonToLuaTable(const std::string&) override { return {}; }
  // The braces make an empty optional, not an optional holding an empty list, so callers see no
  // value at all.
  std::optional<std::vector<std::string>> LuaTableToStringList(const ScriptObject&) override { return {}; }
  void LogEvent(const std::string&, const ScriptObject&) override {}
  void SetUserProperty(const std::string&, const ScriptObject&) override {}
  bool IsLuaFunction(const ScriptObject&) override { return false; }
  ScriptObject GetAllCustomData() override { return {}; }
  ScriptObject GetCustomDataByType(const std::string&) override { return {}; }
  ScriptObject GetDefaultCustomDataByType(const std::string&) override { return {}; }
  ScriptObject GetCustomDataByInstance(const std::string&, const std::string&) override { return {}; }
  void Dispose(const ScriptObject&) override {}
  void GarbageCollect() override {}
  std::int32_t GetMemorySize() override { return 0; }
  std::optional<std::string> GetCurrentStackTrace() override { return {}; }
  std::string DumpTriggerProfiling() override { return {}; }
};

}  // namespace VORN::Engine::Ui::Testing
