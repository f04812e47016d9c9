/*
 * Gives the runtime an engine with the full ScriptingEngine interface but no interpreter behind
 * it. New makes one and Dispose of the same provider deletes it. The engine keeps no state: calls
 * and data bindings are dropped, and conversions and custom-data reads answer with absent objects.
 * Creating, setting or evaluating a UI state throws instead, because those callers need a result
 * that can't be made up.
 */
#include "Engine/Scripting/Runtime/NoOpScriptingEngine.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Ui = VORN::Engine::Ui;
}  // namespace

// Defined here and only declared in the header, so other code can reach it just through the
// ScriptingEngine interface. The definition has to come before New, which needs the complete type.
class NoOpScriptintEngineProvider::NoOpScriptingEngine final : public ScriptingEngine {
 public:
  void Initialize(const std::vector<NamedScript>*, const std::vector<NamedScript>*,
                  const VORN::Engine::Data::UserDataData*, const std::string&, std::int32_t,
                  const std::map<std::string, std::string>*,
                  const std::map<std::string, std::vector<NamedScript>>*) override {}
  // The empty result has no continuation, so the runtime never schedules a timer to resume
  // anything.
  CallResult Call(const ValidatedCallback&, std::span<const ScriptArgument>) override { return {}; }
  void CallDirect(const ValidatedCallback&, std::span<const ScriptArgument>) override {}
  void RegisterDataBindingVariable(const std::string&, const ScriptObject&) override {}
  void RegisterDataBindingPath(const std::string&) override {}
  void RemoveDataBindingPath(const std::string&) override {}
  // Null means that no path is watched; the runtime then gives the UI no binding values.
  const std::map<std::string, ScriptValue>* GetDataBindingValues() override { return nullptr; }
  ScriptObject NewState(Ui::InGameUILayoutComponent*) override { throw NotImplementedError("NewState"); }
  void SetStateStringValue(const ScriptObject&, const std::string&, const std::string&) override {
    throw NotImplementedError("SetStateStringValue");
  }
  void SetStateNumberValue(const ScriptObject&, const std::string&, double) override {
    throw NotImplementedError("SetStateNumberValue");
  }
  void SetStateBoolValue(const ScriptObject&, const std::string&, bool) override {
    throw NotImplementedError("SetStateBoolValue");
  }
  ScriptObject CreateStateExpression(const ScriptObject&, const std::string&) override {
    throw NotImplementedError("CreateStateExpression");
  }
  double EvaluateStateExpressionNumberValue(const ScriptObject&) override {
    throw NotImplementedError("EvaluateStateExpressionNumberValue");
  }
  std::string EvaluateStateExpressionStringValue(const ScriptObject&) override {
    throw NotImplementedError("EvaluateStateExpressionStringValue");
  }
  bool EvaluateStateExpressionBoolValue(const ScriptObject&) override {
    throw NotImplementedError("EvaluateStateExpressionBoolValue");
  }
  void RunStateStatements(const ScriptObject&) override { throw NotImplementedError("RunStateStatements"); }
  // Leaves the caller's list as it is. The runtime clears the list before the call, so it finds no
  // state root to update.
  void GetModifiedStates(std::vector<Ui::InGameUILayoutComponent*>&) override {}
  ScriptObject ToLuaTable(std::span<const ScriptArgument>) override { return {}; }
  ScriptObject ToStringKeyValueLuaTable(const std::map<std::string, std::string>&) override { return {}; }
  ScriptObject ToGameData(const std::string&) override { return {}; }
  ScriptObject JsonToLuaTable(const std::string&) override { return {}; }
  std::optional<std::vector<std::string>> LuaTableToStringList(const ScriptObject&) override { return std::nullopt; }
  void LogEvent(const std::string&, const ScriptObject&) override {}
  void SetUserProperty(const std::string&, const ScriptObject&) override {}
  // This answer is what blocks registration: ScriptingSystem::ValidateCallback and AddUiCallback
  // throw when it is false.
  bool IsLuaFunction(const ScriptObject&) override { return false; }
  ScriptObject GetAllCustomData() override { return {}; }
  ScriptObject GetCustomDataByType(const std::string&) override { return {}; }
  ScriptObject GetDefaultCustomDataByType(const std::string&) override { return {}; }
  ScriptObject GetCustomDataByInstance(const std::string&, const std::string&) override { return {}; }
  void Dispose(const ScriptObject&) override {}
  void GarbageCollect() override {}
  // The same value that ScriptingSystem::GetLuaMemorySize gives when it has no engine, so -1 reads
  // as "no figure" and not as a size.
  std::int32_t GetMemorySize() override { return -1; }
  std::optional<std::string> GetCurrentStackTrace() override { return std::nullopt; }
  std::string DumpTriggerProfiling() override { return {}; }
};

ScriptingEngine* NoOpScriptintEngineProvider::New(const ScriptingEngineOptions&) { return new NoOpScriptingEngine(); }

// The runtime hands back the engine it received; the no-op provider frees it so nothing leaks.
void NoOpScriptintEngineProvider::Dispose(ScriptingEngine* engine) { delete engine; }
