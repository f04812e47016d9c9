#pragma once
// The seam between the deterministic simulation and an embedded script interpreter: the runtime
// of a level talks only to a ScriptingEngine that it obtained from a ScriptingEngineProvider.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace VORN::Engine::Data {
class UserDataData;
}
namespace VORN::Engine::Ui {
class InGameUILayoutComponent;
}

namespace VORN::Engine::Scripting {

enum class ScriptValueType : std::int32_t { Nil = 0, Number = 1, String = 2 };

// A data-binding value handed to the UI. The all-zero value is nil.
struct ScriptValue {
  ScriptValueType Type = ScriptValueType::Nil;
  double NumberValue = 0;
  std::optional<std::string> StringValue;

  ScriptValue() = default;
  ScriptValue(double number) : Type(ScriptValueType::Number), NumberValue(number) {}  // NOLINT
  ScriptValue(std::optional<std::string> text)  // NOLINT: converts like a number does
      : Type(ScriptValueType::String), StringValue(std::move(text)) {}
  ScriptValue(const char* text) : ScriptValue(text ? std::optional<std::string>(text) : std::nullopt) {}  // NOLINT

  static ScriptValue FromNil() { return {}; }
  static ScriptValue FromNumber(double value) { return ScriptValue(value); }
  static ScriptValue FromString(std::optional<std::string> value) { return ScriptValue(std::move(value)); }
};

struct ScriptingEngineOptions {
  bool EnableTriggerProfiling = false;
  bool SkipLibraries = false;
};

// A reference the engine holds on one of its interpreter's objects. Only the engine that made
// it can use it; callers compare handles by identity and hand them back.
enum class ScriptHandleKind : std::int32_t { Function, Table, Other };
struct ScriptHandle {
  ScriptHandleKind Kind = ScriptHandleKind::Other;
  std::int64_t Ref = 0;
  friend bool operator==(const ScriptHandle&, const ScriptHandle&) = default;
  // A total order by kind and reference, so handles can key sorted containers.
  friend auto operator<=>(const ScriptHandle&, const ScriptHandle&) = default;
};

// Anything that crosses the seam as a general object: absent, an engine handle, or a host value.
using ScriptObject = std::variant<std::monostate, ScriptHandle, std::string, double, bool>;

// The text form and type name of an object, as error messages print them ("" for absent).
std::string ScriptObjectText(const ScriptObject& object);
std::string ScriptObjectTypeName(const ScriptObject& object);

// A callback that passed the runtime's function check, or the continuation of a suspended script.
struct ValidatedCallback {
  ScriptObject Callback;
  friend bool operator==(const ValidatedCallback&, const ValidatedCallback&) = default;
  // Identity order: two callbacks are the same key exactly when they hold the same handle.
  friend bool operator<(const ValidatedCallback& a, const ValidatedCallback& b) { return a.Callback < b.Callback; }
};

// A host value record (a unit, an effect context, a 2D point) passed by value: the engine hands
// it to the script as a fresh table with these fields, in this order. A field may hold a nested
// record (the units of an effect context). `TypeName` names the metatable the engine gives the
// table when the script side has registered one under that name (equality and text of handles);
// empty for a plain table.
struct ScriptRecord;
using ScriptRecordField = std::variant<std::int64_t, double, bool, std::string, std::shared_ptr<const ScriptRecord>>;
struct ScriptRecord {
  std::string TypeName;
  std::vector<std::pair<std::string, ScriptRecordField>> Fields;
};

// One argument forwarded to a script callback: the bool, int and float instances, one reference
// argument (text or a table handle), or a value record.
using ScriptArgument = std::variant<bool, std::int32_t, float, std::string, ScriptHandle, ScriptRecord>;

// What a resumable call returned: a continuation when the script suspended itself, with the
// wait in seconds and whether the wait runs in real time (both meaningful only then).
struct CallResult {
  std::optional<ValidatedCallback> Continuation;
  float Wait = 0;
  bool UseRealTime = false;
};

// A pair of (name, Lua text): a module key and its main text, or a chunk name and its text.
using NamedScript = std::pair<std::string, std::string>;

class ScriptingEngine {
 public:
  virtual ~ScriptingEngine() = default;

  // 0: loads a level's scripts; afterwards every script has run its top level.
  virtual void Initialize(const std::vector<NamedScript>* scripts, const std::vector<NamedScript>* generatedScripts,
                          const Data::UserDataData* generatedUserData, const std::string& protoDataBytes,
                          std::int32_t randomSeed, const std::map<std::string, std::string>* registryModuleEntryMap,
                          const std::map<std::string, std::vector<NamedScript>>* additionalScriptData) = 0;
  // 1-4: runs a callback as a resumable script (or resumes a continuation) with the arguments.
  virtual CallResult Call(const ValidatedCallback& callback, std::span<const ScriptArgument> arguments = {}) = 0;
  // 5-8: runs a simple callback to its end.
  virtual void CallDirect(const ValidatedCallback& callback, std::span<const ScriptArgument> arguments = {}) = 0;
  // 9-12: data bindings.
  virtual void RegisterDataBindingVariable(const std::string& name, const ScriptObject& table) = 0;
  virtual void RegisterDataBindingPath(const std::string& path) = 0;
  virtual void RemoveDataBindingPath(const std::string& path) = 0;
  // Refreshes the values of the watched paths and returns them, or nullptr without any. The map
  // is the engine's own: it holds until the next call into the engine.
  virtual const std::map<std::string, ScriptValue>* GetDataBindingValues() = 0;
  // 13-22: UI states and their expressions.
  virtual ScriptObject NewState(Ui::InGameUILayoutComponent* stateRoot) = 0;
  virtual void SetStateStringValue(const ScriptObject& state, const std::string& name, const std::string& value) = 0;
  virtual void SetStateNumberValue(const ScriptObject& state, const std::string& name, double value) = 0;
  virtual void SetStateBoolValue(const ScriptObject& state, const std::string& name, bool value) = 0;
  virtual ScriptObject CreateStateExpression(const ScriptObject& state, const std::string& expression) = 0;
  virtual double EvaluateStateExpressionNumberValue(const ScriptObject& expression) = 0;
  virtual std::string EvaluateStateExpressionStringValue(const ScriptObject& expression) = 0;
  virtual bool EvaluateStateExpressionBoolValue(const ScriptObject& expression) = 0;
  virtual void RunStateStatements(const ScriptObject& statements) = 0;
  virtual void GetModifiedStates(std::vector<Ui::InGameUILayoutComponent*>& states) = 0;
  // 23-27: conversions between host values and tables (ToLuaTable's instances pass records).
  virtual ScriptObject ToLuaTable(std::span<const ScriptArgument> values) = 0;
  virtual ScriptObject ToStringKeyValueLuaTable(const std::map<std::string, std::string>& dict) = 0;
  virtual ScriptObject ToGameData(const std::string& bytes) = 0;
  virtual ScriptObject JsonToLuaTable(const std::string& json) = 0;
  virtual std::optional<std::vector<std::string>> LuaTableToStringList(const ScriptObject& value) = 0;
  // 28-29: analytics.
  virtual void LogEvent(const std::string& key, const ScriptObject& table) = 0;
  virtual void SetUserProperty(const std::string& key, const ScriptObject& value) = 0;
  // 30: true when the value may be registered as a callback.
  virtual bool IsLuaFunction(const ScriptObject& value) = 0;
  // 31-34: the level's custom data.
  virtual ScriptObject GetAllCustomData() = 0;
  virtual ScriptObject GetCustomDataByType(const std::string& typeName) = 0;
  virtual ScriptObject GetDefaultCustomDataByType(const std::string& typeName) = 0;
  virtual ScriptObject GetCustomDataByInstance(const std::string& typeName, const std::string& instanceName) = 0;
  // 35-39: handles, memory and diagnostics.
  virtual void Dispose(const ScriptObject& o) = 0;
  virtual void GarbageCollect() = 0;
  virtual std::int32_t GetMemorySize() = 0;
  virtual std::optional<std::string> GetCurrentStackTrace() = 0;
  virtual std::string DumpTriggerProfiling() = 0;

  // The start and the end of a simulation tick's script work (the action drain): an engine
  // with a budget per tick counts the calls in between against it. Nothing by default.
  virtual void StartTick() {}
  virtual void EndTick() {}
};

class ScriptingEngineProvider {
 public:
  virtual ~ScriptingEngineProvider() = default;
  // A new engine without scripts; the caller releases it only through Dispose of this provider.
  virtual ScriptingEngine* New(const ScriptingEngineOptions& options) = 0;
  virtual void Dispose(ScriptingEngine* engine) = 0;
};

}  // namespace VORN::Engine::Scripting
