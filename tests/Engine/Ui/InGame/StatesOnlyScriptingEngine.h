/*
 * Fills in the parts of the scripting engine that lie outside UI states, such as script calls,
 * data bindings, table conversion, custom data and diagnostics. These overrides hold no data and
 * ignore their arguments, so whatever a test observes comes from the state operations its derived
 * class supplies.
 */
#pragma once
// A scripting engine for tests of UI states: every operation that UI states never call does
// nothing and answers empty, so a test double overrides only the state operations it watches.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingEngine.h"

namespace VORN::Engine::Scripting::Testing {

// Creating states, setting their values, running their statements, evaluating their expressions
// and collecting modified states are not overridden here, so a derived class has to provide those
// it relies on.
class StatesOnlyScriptingEngine : public ScriptingEngine {
 public:
  // Releases nothing, so a derived class that tracks the lifetime of the state objects it hands
  // out must override this as well.
  void Dispose(const ScriptObject&) override {}
  void Initialize(const std::vector<NamedScript>*, const std::vector<NamedScript>*,
                  const Data::UserDataData*, const std::string&, std::int32_t, const std::map<std::string, std::string>*,
                  const std::map<std::string, std::vector<NamedScript>>*) override {}
  CallResult Call(const ValidatedCallback&, std::span<const ScriptArgument>) override { return {}; }
  void CallDirect(const ValidatedCallback&, std::span<const ScriptArgument>) override {}
  void RegisterDataBindingVariable(const std::string&, const ScriptObject&) override {}
  void RegisterDataBindingPath(const std::string&) override {}
  void RemoveDataBindingPath(const std::string&) override {}
  std::optional<std::map<std::string, ScriptValue>> GetDataBindingValues() override { return {}; }
  ScriptObject ToLuaTable(std::span<const ScriptArgument>) override { return {}; }
  ScriptObject ToStringKeyValueLuaTable(const std::map<std::string, std::string>&) override { return {}; }
  ScriptObject ToGameData(const std::string&) override { return {}; }
  ScriptObject JsonToLuaTable(const std::string&) override { return {}; }
  // Yields an empty optional rather than an empty list, whatever the table holds.
  std::optional<std::vector<std::string>> LuaTableToStringList(const ScriptObject&) override { return {}; }
  void LogEvent(const std::string&, const ScriptObject&) override {}
  void SetUserProperty(const std::string&, const ScriptObject&) override {}
  // No object counts as a function here, even one that a derived class created.
  bool IsLuaFunction(const ScriptObject&) override { return false; }
  ScriptObject GetAllCustomData() override { return {}; }
  ScriptObject GetCustomDataByType(const std::string&) override { return {}; }
  ScriptObject GetDefaultCustomDataByType(const std::string&) override { return {}; }
  ScriptObject GetCustomDataByInstance(const std::string&, const std::string&) override { return {}; }
  void GarbageCollect() override {}
  std::int32_t GetMemorySize() override { return 0; }
  std::optional<std::string> GetCurrentStackTrace() override { return {}; }
  std::string DumpTriggerProfiling() override { return {}; }
};

}  // namespace VORN::Engine::Scripting::Testing
