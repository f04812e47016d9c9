#pragma once
// The scripting engine over an embedded Lua 5.4 interpreter. Level scripts run in a sandbox:
// base (without dofile and loadfile, load in text mode only), coroutine, string, table, math
// and utf8; os holds only time, read from the host's deterministic source; no io or debug;
// require goes only through the engine's own module loader. Lua's random generator follows
// the level seed.
//
// Bounds. Memory of level code is bounded by the engine's allocator, from the interpreter's
// creation to its close; host code never meets that limit (a host function that leaves the
// interpreter over it fails once its C++ objects are gone). Work is bounded by a deterministic
// budget counted in instructions (the interpreter's own plus what library functions and
// allocations are charged as, Sandbox.h): one host call may do DefaultInstructionLimit of it, and
// the calls of one simulation tick together DefaultTickInstructionLimit, after which the tick's
// remaining script calls are skipped, with one logged line. Initialize has one call's budget
// for all the level's chunks.
//
// Determinism. Nothing a script sees depends on addresses or on the interpreter's per-state
// hash seed: next and pairs walk keys in a fixed order, table.sort is stable, texts of tables,
// functions and coroutines carry their creation number instead of an address, xpcall runs its
// handler after unwinding (under the budget), and finalizers (__gc) are refused
// (SandboxLibrary.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingEngine.h"
#include "platform/analytics/EventLogger.h"

struct lua_State;

namespace VORN::Scenes::LevelPlayer {

namespace Scripting = VORN::Engine::Scripting;

namespace Detail {
struct Sandbox;
}

// Where the app-level Lua file table keeps the shared library "json".
inline constexpr char JsonLibraryPath[] = "Assets/Bundles/Lua/Common/Tools/json.lua.txt";

// What the engine needs of the app around it. Every member has a safe default.
class LuaEngineHost {
 public:
  virtual ~LuaEngineHost() = default;
  // The app-level Lua file table (asset path -> Lua source bytes); nullptr when the app-level
  // Lua manager does not exist.
  virtual const std::map<std::string, std::string>* LuaFiles() const { return nullptr; }
  // Hands a level script error to the crash reporter; false when there is none, and the engine
  // then writes the error to the engine log as an exception.
  virtual bool LogApplicationException(const std::string& /*message*/) { return false; }
  // The time that os.time() gives scripts: the host reads and logs it deterministically.
  virtual std::int64_t ScriptTime() { return 0; }
  // True while the determinism check records trigger function calls.
  virtual bool EnableDebugDeterministicLog() const { return false; }
};

// A host function callable from Lua: it reads its arguments from the state and pushes results,
// returning how many. A thrown std::exception becomes a Lua error with its message, raised after
// the function has returned. Lua errors unwind with longjmp, past C++ destructors, so a host
// function never raises one itself: it checks argument types before it reads them (no luaL_check*,
// luaL_error or lua_error), calls scripts only through the engine's protected calls, and throws
// to fail. While it runs the memory limit does not apply, so no memory error can meet it.
using LuaHostFunction = std::function<int(lua_State*)>;

class QuarneScriptingEngineProvider final : public Scripting::ScriptingEngineProvider {
 public:
  class QuarneScriptingEngine;

  // `host` may be nullptr (all defaults); it must outlive every engine made here.
  explicit QuarneScriptingEngineProvider(std::string triggerBuiltIn, LuaEngineHost* host = nullptr);

  Scripting::ScriptingEngine* New(const Scripting::ScriptingEngineOptions& options) override;
  void Dispose(Scripting::ScriptingEngine* engine) override;

 private:
  std::string m_triggerBuiltIn;
  LuaEngineHost* m_host;
};

// The text of the built-in trigger script shipped with the engine.
std::string_view DefaultTriggerBuiltIn();

class QuarneScriptingEngineProvider::QuarneScriptingEngine final : public Scripting::ScriptingEngine {
 public:
  // Level code may hold this much memory at most; past it an allocation fails with a Lua error.
  static constexpr std::size_t DefaultMemoryLimit = std::size_t{256} << 20;

  QuarneScriptingEngine(std::string triggerBuiltIn, const Scripting::ScriptingEngineOptions& options,
                        LuaEngineHost* host = nullptr, std::size_t memoryLimit = DefaultMemoryLimit);
  ~QuarneScriptingEngine() override;
  QuarneScriptingEngine(const QuarneScriptingEngine&) = delete;
  QuarneScriptingEngine& operator=(const QuarneScriptingEngine&) = delete;

  // Binds a host function into the scripting API table VORN under `name`. Functions bound
  // before Initialize are placed right after the built-in script has made the table.
  void BindApiFunction(const std::string& name, LuaHostFunction function);
  // Makes a host function value (for callbacks the host hands to scripts); pushes it on the stack.
  // The top `upvalues` values on the stack become the function's upvalues 2 and on (popped),
  // which the function reads with lua_upvalueindex while it runs.
  static void PushHostFunction(lua_State* L, LuaHostFunction function, int upvalues = 0);
  // Gives the C function at `index` of a level interpreter its creation number (host functions
  // without upvalues that scripts can reach: they order and print by it).
  static void RecordHostFunction(lua_State* L, int index);
  // The interpreter, for the binding code of the scripting API.
  lua_State* State() const noexcept { return m_luaEnv; }
  // Runs `text` as a chunk and holds its first result (absent when it returned none or failed,
  // the error reported like any level script error). For hosts and tests.
  Scripting::ScriptObject Evaluate(const std::string& text, const std::string& chunkName);

  void Initialize(const std::vector<Scripting::NamedScript>* scripts,
                  const std::vector<Scripting::NamedScript>* generatedScripts,
                  const Engine::Data::UserDataData* generatedUserData, const std::string& protoDataBytes,
                  std::int32_t randomSeed, const std::map<std::string, std::string>* registryModuleEntryMap,
                  const std::map<std::string, std::vector<Scripting::NamedScript>>* additionalScriptData) override;
  Scripting::CallResult Call(const Scripting::ValidatedCallback& callback,
                             std::span<const Scripting::ScriptArgument> arguments = {}) override;
  void CallDirect(const Scripting::ValidatedCallback& callback,
                  std::span<const Scripting::ScriptArgument> arguments = {}) override;
  void RegisterDataBindingVariable(const std::string& name, const Scripting::ScriptObject& table) override;
  void RegisterDataBindingPath(const std::string& path) override;
  void RemoveDataBindingPath(const std::string& path) override;
  const std::map<std::string, Scripting::ScriptValue>* GetDataBindingValues() override;
  Scripting::ScriptObject NewState(Engine::Ui::InGameUILayoutComponent* stateRoot) override;
  void SetStateStringValue(const Scripting::ScriptObject& state, const std::string& name,
                           const std::string& value) override;
  void SetStateNumberValue(const Scripting::ScriptObject& state, const std::string& name, double value) override;
  void SetStateBoolValue(const Scripting::ScriptObject& state, const std::string& name, bool value) override;
  Scripting::ScriptObject CreateStateExpression(const Scripting::ScriptObject& state,
                                                const std::string& expression) override;
  double EvaluateStateExpressionNumberValue(const Scripting::ScriptObject& expression) override;
  std::string EvaluateStateExpressionStringValue(const Scripting::ScriptObject& expression) override;
  bool EvaluateStateExpressionBoolValue(const Scripting::ScriptObject& expression) override;
  void RunStateStatements(const Scripting::ScriptObject& statements) override;
  void GetModifiedStates(std::vector<Engine::Ui::InGameUILayoutComponent*>& states) override;
  Scripting::ScriptObject ToLuaTable(std::span<const Scripting::ScriptArgument> values) override;
  Scripting::ScriptObject ToStringKeyValueLuaTable(const std::map<std::string, std::string>& dict) override;
  Scripting::ScriptObject ToGameData(const std::string& bytes) override;
  Scripting::ScriptObject JsonToLuaTable(const std::string& json) override;
  std::optional<std::vector<std::string>> LuaTableToStringList(const Scripting::ScriptObject& value) override;
  void LogEvent(const std::string& key, const Scripting::ScriptObject& table) override;
  void SetUserProperty(const std::string& key, const Scripting::ScriptObject& value) override;
  bool IsLuaFunction(const Scripting::ScriptObject& value) override;
  Scripting::ScriptObject GetAllCustomData() override;
  Scripting::ScriptObject GetCustomDataByType(const std::string& typeName) override;
  Scripting::ScriptObject GetDefaultCustomDataByType(const std::string& typeName) override;
  Scripting::ScriptObject GetCustomDataByInstance(const std::string& typeName,
                                                  const std::string& instanceName) override;
  void Dispose(const Scripting::ScriptObject& o) override;
  void GarbageCollect() override;
  std::int32_t GetMemorySize() override;
  std::optional<std::string> GetCurrentStackTrace() override;
  std::string DumpTriggerProfiling() override;

  // Releases the interpreter; every handle the engine gave out becomes invalid.
  void Dispose();

  // One call from the host into scripts (with everything it calls) may do this much work, in
  // instructions; past it the call fails with a script error and the host goes on.
  static constexpr std::uint64_t DefaultInstructionLimit = 200'000'000;
  void SetInstructionLimit(std::uint64_t limit) noexcept;
  // The calls of one simulation tick together may do this much; past it the running call fails
  // and the tick's remaining script calls are skipped (a waiting script then resumes in the next
  // tick instead).
  static constexpr std::uint64_t DefaultTickInstructionLimit = 10'000'000;
  void SetTickInstructionLimit(std::uint64_t limit) noexcept;
  void StartTick() override;
  void EndTick() override;

  // Longest script error message the engine writes to the log, in bytes; longer ones are cut.
  static constexpr std::size_t MaxLoggedErrorLength = 2048;
  // The text the engine logs for a script error: control bytes and bytes that are no UTF-8
  // escaped ("\n", "\x1b"), so that a message cannot forge log lines, and cut to
  // MaxLoggedErrorLength with a note of how much was cut.
  static std::string LoggableErrorText(std::string_view message);

  // Bounds of the module loader's names: a name given to require may be this long, and this
  // many distinct names are remembered for reloading; past either require fails.
  static constexpr std::size_t MaxModuleNameLength = 1024;
  static constexpr std::size_t MaxModuleNames = 4096;
  // Bounds of the data-binding values scripts publish: paths, text values and their count.
  static constexpr std::size_t MaxBindingPathLength = 1024;
  static constexpr std::size_t MaxBindingTextLength = 16 * 1024;
  static constexpr std::size_t MaxBindingValues = 4096;
  // The serialised level data the built-in decoder takes (SetProtoGameData), in bytes and in the
  // messages it holds (counted on the bytes before any is built: a record that is empty on the
  // wire takes some 240 bytes in memory). Fields the schema does not know are passed over.
  static constexpr std::size_t MaxGameDataBytes = 4 << 20;
  static constexpr std::size_t MaxGameDataMessages = std::size_t{1} << 20;

 private:
  class HostCall;
  static int OsTime(lua_State* L);
  static int HostFunctionTrampoline(lua_State* L);

  void OpenSandbox();
  void AddLibraries(const std::string& library, const std::string& path);
  void AddProtoLibraries();
  void AddModuleLibraries(const std::string& moduleName);
  // The searcher require consults (a host function): the loaded chunk of the module.
  int SearchModule(lua_State* L);
  // The module loader: Lua source for `name`, or nothing with `error` set.
  bool LuaLoader(const std::string& name, std::string& source, std::string& error);
  bool GetAdditionalScript(const std::string& key, std::string& source, std::string& error);
  void LogScriptException(const std::string& message);

  // Loads `text` as chunk `chunkName` and runs it with the engine's memory bound; on success
  // leaves `results` values on the stack (all of them for LUA_MULTRET) and returns true; on
  // failure leaves nothing and puts the interpreter's message in `error`.
  // Runs `text` as a chunk; with `environment` (a registry reference) as its globals.
  bool RunChunk(std::string_view text, const std::string& chunkName, int results, std::string& error,
                int environment = -2);
  // Calls the function below `args` values on the stack, protected and bounded.
  bool ProtectedCall(int args, int results, std::string& error);
  // A function the built-in script defined, as a registry reference; LUA_NOREF when none.
  int FetchGlobal(const char* name);
  // Makes the environment the built-in script runs in (m_builtInEnvironment).
  void PrepareBuiltInEnvironment();
  void Release(int& ref);
  void PushObject(const Scripting::ScriptObject& object);
  void PushArgument(const Scripting::ScriptArgument& argument);
  Scripting::ScriptObject HoldTop();  // pops the top value and returns a handle on it
  bool PushHandle(const Scripting::ScriptObject& object);
  Scripting::CallResult HandleCoroutineResult();
  // Calls the built-in function `ref` with the `args` values on the stack, protected; raises a
  // std::runtime_error with the script's message when it fails, so that the error reaches the
  // caller of the operation. Leaves `results` values.
  void CallBuiltIn(int ref, const char* name, int args, int results);
  // Pushes the value behind a handle, or nothing and false for any other object.
  bool PushTable(const Scripting::ScriptObject& object);
  // The pairs of a table with text keys, read raw (no metamethod runs).
  std::map<std::string, Platform::AnalyticsValue> LuaTableToDictionary(int index);
  // Pushes customData[keys[0]][keys[1]]...; false (nothing pushed) when a table on the way is missing.
  bool PushCustomData(std::initializer_list<std::string_view> keys);
  bool HasRoomFor(std::size_t arguments);  // reports and returns false when the stack cannot grow
  // True (and the line logged once per tick) when this tick's budget is spent, so that a script
  // call from the host is skipped.
  bool SkipForTick();
  void SetBindingValue(const char* path, std::size_t length, Scripting::ScriptValue value);

  std::string m_triggerBuiltIn;
  Scripting::ScriptingEngineOptions m_options;
  LuaEngineHost* m_host;
  LuaEngineHost m_defaultHost;
  Detail::Sandbox* m_sandbox = nullptr;
  lua_State* m_luaEnv = nullptr;
  std::map<std::string, std::string> m_libraries;
  std::map<std::string, std::string> m_moduleLibraries;
  std::map<std::string, std::string> m_additionalScripts;
  std::set<std::string> m_visitedSctipts;
  std::set<std::string> m_reloadScripts;
  std::map<std::string, Scripting::ScriptValue> m_dataBindingValues;
  std::string m_bindingKey;  // the path of the value being set, in storage kept between calls
  std::map<std::string, std::string> m_registryModuleEntryMap;
  std::string m_currentModuleName;
  // The built-in script's globals: its functions live here, out of the level's reach; it reads
  // the globals and libraries as they were before any level chunk ran.
  int m_builtInEnvironment = -2;  // LUA_NOREF
  int m_runInCoroutine = -2;  // LUA_NOREF
  int m_resumeCoroutine = -2;
  int m_customData = -2;
  // The built-in script's functions the operations below call, fetched at Initialize.
  int m_toLuaTable = -2;
  int m_gameDataTable = -2;
  int m_jsonToLuaTable = -2;
  int m_registerDataBindingVariable = -2;
  int m_registerDataBindingPath = -2;
  int m_removeDataBindingPath = -2;
  int m_updateDataBindingValues = -2;
  int m_newState = -2;
  int m_createStateExpression = -2;
  int m_getModifiedStates = -2;
  int m_setField = -2;  // function(t, k, v) t[k] = v end: assignments that honour metamethods
  int m_runStateStatements = -2;
  // The UI callback ids of click statements compiled by level scripts, by the function's
  // reference: the statements run again under that id when they call the simulation.
  std::map<std::int64_t, std::int32_t> m_clickStatementIds;
  bool m_runningClick = false;  // a click's statements run between ticks
  // The list GetModifiedStates fills; set only while that call runs.
  std::vector<Engine::Ui::InGameUILayoutComponent*>* m_modifiedStates = nullptr;
  bool m_initialized = false;
  int m_callDepth = 0;  // host calls into the interpreter under way, nested ones included
  bool m_tickSkipLogged = false;
  std::vector<std::pair<std::string, LuaHostFunction>> m_pendingApi;
};

}  // namespace VORN::Scenes::LevelPlayer
