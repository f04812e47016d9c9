/*
 * Runs a level's Lua scripts in one sandboxed interpreter for the host. The constructor builds the
 * state with a cut-down library and its own module searcher; Initialize then runs the built-in
 * script, keeps registry references to its functions and runs the level's chunks. Later calls push
 * a referenced function with its arguments and go through ProtectedCall, which opens a HostCall
 * for the work budget and turns the memory limit on. Values that stay in Lua reach the host as
 * ScriptHandle references, which the host gives back through Dispose. Host functions take the
 * opposite way through HostFunctionTrampoline, which turns C++ exceptions into Lua errors.
 */
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>

#include <lua.hpp>

#include "Engine/Scripting/Compiler/LuaText.h"
#include "Engine/Scripting/Compiler/UserDataData.h"
#include "Engine/Scripting/Api/UiFrameApi.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"
#include "Engine/Scripting/Lua/Sandbox.h"
#include "Engine/Scripting/Lua/SandboxLibrary.h"
#include "Engine/Scripting/Runtime/NoOpScriptingEngine.h"
#include "platform/log/Log.h"
#include "platform/lua/LuaMath.h"
#include "platform/lua/LuaWork.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Scenes::LevelPlayer {

using Scripting::CallResult;
using Scripting::ScriptArgument;
using Scripting::ScriptHandle;
using Scripting::ScriptHandleKind;
using Scripting::ScriptObject;
using LuaEngine = QuarneScriptingEngineProvider::QuarneScriptingEngine;
using Detail::Sandbox;
using Detail::WorkCosts;

namespace {

constexpr char kLibraryPrefix[] = "Assets/Bundles/Lua/";
constexpr char kLibrarySuffix[] = ".lua.txt";
// Registry name of the one metatable shared by the blocks that hold host functions;
// PushHostFunction fills it on first use.
constexpr char kHostFunctionMeta[] = "VORN.HostFunction";

// substr cuts its count to the text's length, so a text shorter than the prefix compares unequal
// instead of throwing.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The module name of a shared library: the asset path without prefix and suffix, "/" as ".".
std::string LibraryName(std::string_view path) {
  // sizeof counts the terminating zero, hence the - 1. For example
  // "Assets/Bundles/Lua/protobuf/io.lua.txt" loses both ends to become "protobuf/io" and leaves as
  // "protobuf.io".
  if (StartsWith(path, kLibraryPrefix)) path.remove_prefix(sizeof kLibraryPrefix - 1);
  const std::string_view suffix = kLibrarySuffix;
  if (path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix)
    path.remove_suffix(suffix.size());
  std::string name(path);
  for (char& c : name)
    if (c == '/') c = '.';
  return name;
}

// The one-line chunk that yields GameModules at `key`. The key is quoted in full, so no module
// name can change what the chunk does.
std::string ModuleChunk(std::string_view key) { return "return GameModules[" + VORN::Engine::Data::ToLuaQuotedString(key) + "]"; }

// Reads a field without metamethods, so a script's __index cannot run inside the host. The value
// at `index` must be a table. One value is left on the stack, nil when the field is absent.
void RawGetField(lua_State* L, int index, const char* name) {
  // A relative index would shift with the push below: -1 would then name the key instead of the
  // table.
  index = lua_absindex(L, index);
  lua_pushstring(L, name);
  lua_rawget(L, index);
}

// Takes the globals from their fixed registry slot, so the result does not depend on what a script
// has done to the name _G.
void PushGlobals(lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS); }

// Sets a global to true with a raw write, past any metatable on the globals, and leaves the stack
// as it was.
void SetGlobalBool(lua_State* L, const char* name) {
  PushGlobals(L);
  lua_pushstring(L, name);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Adds with saturation: a total past the 64-bit maximum stays at the maximum, since a wrapped
// total would make a spent budget look nearly unused. The test subtracts because the addition
// itself could already wrap.
std::uint64_t Sum(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The text argument `index` of the host function `function`; throws Lua's message for a bad
// argument when it is no text (a host function never raises Lua errors itself).
std::string_view TextArgument(lua_State* L, int index, const char* function) {
  // The type is tested instead of letting lua_tolstring decide, because that call would also
  // accept a number and turn it into text in place.
  if (lua_type(L, index) != LUA_TSTRING) {
    throw std::runtime_error("bad argument #" + std::to_string(index) + " to '" + function + "' (string expected, got " +
                             (lua_type(L, index) == LUA_TNONE ? "no value" : luaL_typename(L, index)) + ")");
  }
  // The view returned points into Lua's own string. It holds as long as the argument stays on the
  // function's stack, so a caller that keeps the text longer has to copy it.
  std::size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  return {text, length};
}

}  // namespace

// One entry of the host into the interpreter. The outermost starts the budget of a host call
// (the running coroutine counts from a full step again) and, when it ends, adds the call's work
// to its tick's; nested entries (scripts calling the host calling scripts) belong to it.
class LuaEngine::HostCall {
 public:
  // `countsForTick` false: the call has a budget of its own only (Initialize).
  explicit HostCall(LuaEngine& engine, bool countsForTick = true) : m_engine(engine) {
    // A nested entry raises the depth and nothing else. Its m_meter stays empty, so the counters
    // and the hook set up by the outermost entry go on undisturbed.
    if (m_engine.m_callDepth++ > 0) return;
    Detail::WorkBudget& work = engine.m_sandbox->work;
    work.call = 0;
    work.bytes = 0;
    work.stopped = false;
    // Decided once at entry: a call made outside StartTick and EndTick is bounded by the call
    // limit but adds nothing to the tick's total.
    work.callCountsForTick = countsForTick && work.inTick;
    // Work metered before this entry must not be charged to it, so the meter is cleared before its
    // scope opens.
    engine.m_sandbox->meter.pending = 0;
    engine.m_sandbox->meter.stopRequested = false;
    m_meter.emplace(&engine.m_sandbox->meter);
    Detail::StartWorkHook(engine.m_luaEnv);
  }
  ~HostCall() {
    // Mirrors the constructor: the entry that brings the depth back to zero is the one that opened
    // the budget, and it alone settles it.
    if (--m_engine.m_callDepth > 0) return;
    m_meter.reset();
    Detail::TakeMeteredWork(*m_engine.m_sandbox);
    Detail::WorkBudget& work = m_engine.m_sandbox->work;
    // Bytes become instructions at a fixed rate, with the remainder dropped. They are zeroed next,
    // so the same bytes cannot be converted a second time.
    work.call = Sum(work.call, work.bytes / WorkCosts::BytesPerInstruction);
    work.bytes = 0;
    if (work.callCountsForTick) work.tick = Sum(work.tick, work.call);
    work.callCountsForTick = false;
  }
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;

 private:
  LuaEngine& m_engine;
  std::optional<Platform::Lua::WorkMeterScope> m_meter;  // the outermost call's
};

QuarneScriptingEngineProvider::QuarneScriptingEngineProvider(std::string triggerBuiltIn, LuaEngineHost* host)
    : m_triggerBuiltIn(std::move(triggerBuiltIn)), m_host(host) {}

// The caller owns the engine returned and hands it back to the provider's Dispose. A null host is
// passed on as it is, because the engine's constructor replaces it.
Scripting::ScriptingEngine* QuarneScriptingEngineProvider::New(const Scripting::ScriptingEngineOptions& options) {
  return new QuarneScriptingEngine(m_triggerBuiltIn, options, m_host);
}

// Closes the interpreter before deleting the engine. The destructor calls Dispose again, which
// then finds no state and returns. A null engine passes through, since both the cast and delete
// accept null.
void QuarneScriptingEngineProvider::Dispose(Scripting::ScriptingEngine* engine) {
  auto* lua = dynamic_cast<QuarneScriptingEngine*>(engine);
  if (lua != nullptr) lua->Dispose();
  delete engine;
}

// A null host is replaced by the engine's own default host, so the rest of the class uses m_host
// without testing it.
LuaEngine::QuarneScriptingEngine(std::string triggerBuiltIn, const Scripting::ScriptingEngineOptions& options,
                              LuaEngineHost* host, std::size_t memoryLimit)
    : m_triggerBuiltIn(std::move(triggerBuiltIn)), m_options(options), m_host(host != nullptr ? host : &m_defaultHost) {
  // The sandbox has to exist before the state, because the allocator receives it as its user data
  // from the first allocation on. For the same reason it must outlive the state, an order that
  // Dispose keeps.
  m_sandbox = new Sandbox;
  m_sandbox->limit = memoryLimit;
  m_sandbox->work.callLimit = DefaultInstructionLimit;
  m_sandbox->work.tickLimit = DefaultTickInstructionLimit;
  Detail::PrepareMeter(*m_sandbox);
  try {
    m_luaEnv = Platform::Lua::NewSeededState(&Detail::SandboxAllocate, m_sandbox, Detail::kStringHashSeed);
  } catch (...) {  // an interpreter the work meter cannot count for
    // The destructor does not run for a constructor that throws, so the failure paths here free
    // the sandbox themselves.
    delete m_sandbox;
    m_sandbox = nullptr;
    throw;
  }
  if (m_luaEnv == nullptr) {
    delete m_sandbox;
    m_sandbox = nullptr;
    throw std::bad_alloc();
  }
  // Set before the libraries are opened and so before a script can create a weak table.
  // PrepareBuiltInEnvironment later exempts a single metatable from it.
  Platform::Lua::KeepWeakKeysStrong(m_luaEnv);
  OpenSandbox();
  Detail::StartWorkHook(m_luaEnv);
  // Without libraries package.searchers stays the empty table from OpenSandbox, so require yields
  // only what package.loaded already holds.
  if (m_options.SkipLibraries) return;
  // The module loader is the only searcher require consults.
  lua_State* L = m_luaEnv;
  // The package table is reached through the registry's table of loaded modules, which does not
  // depend on the globals.
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, LUA_LOADLIBNAME);
  lua_createtable(L, 1, 0);
  // The closure captures the engine by raw pointer. This holds because the closure lives in the
  // interpreter, which is closed before the engine's memory goes.
  PushHostFunction(L, [this](lua_State* S) { return SearchModule(S); });
  // require walks this list from entry 1 and stops at the first gap, so a single entry makes it
  // the whole search.
  lua_rawseti(L, -2, 1);
  lua_setfield(L, -2, "searchers");
  lua_pop(L, 2);
  // The native protobuf module "pb" is not part of this build; scripts that require it fail
  // with the loader's "Cannot find pb".
  AddLibraries("json", JsonLibraryPath);
  AddProtoLibraries();
}

LuaEngine::~QuarneScriptingEngine() { Dispose(); }

// Opens a chosen set of standard libraries and then takes parts away or replaces them. io and
// debug are not opened at all, and os becomes a table with one function. The steps build on each
// other: a replacement has to follow the library it replaces.
void LuaEngine::OpenSandbox() {
  lua_State* L = m_luaEnv;
  const luaL_Reg libraries[] = {{LUA_GNAME, luaopen_base},          {LUA_LOADLIBNAME, luaopen_package},
                                {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
                                {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},
                                {LUA_UTF8LIBNAME, luaopen_utf8}};
  for (const luaL_Reg& library : libraries) {
    // The last argument makes luaL_requiref set the global as well as the entry in package.loaded.
    // The copy it leaves on the stack is dropped.
    luaL_requiref(L, library.name, library.func, 1);
    lua_pop(L, 1);
  }
  Platform::Lua::InstallDeterministicMath(L);  // math on our own double functions, the same on every CPU
  PushGlobals(L);
  // No file access from base.
  lua_pushnil(L);
  lua_setfield(L, -2, "dofile");
  lua_pushnil(L);
  lua_setfield(L, -2, "loadfile");
  // os: time only, from the host.
  lua_createtable(L, 0, 1);
  // OsTime is a plain C function and finds its engine through this upvalue. A light userdata
  // carries the pointer without Lua owning it.
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, &OsTime, 1);
  lua_setfield(L, -2, "time");
  // The table is doubled because it goes to two places, the globals and package.loaded, so that os
  // and require("os") give the same table.
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "os");
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  // Moves the loaded table below os, so that the next call finds the table at -2 and the value on
  // top. Once the loaded table is popped, the globals are on top again.
  lua_insert(L, -2);
  lua_setfield(L, -2, "os");
  lua_pop(L, 1);
  // package: no native loading, no file searching; searchers are set by the constructor.
  lua_getfield(L, -1, LUA_LOADLIBNAME);
  for (const char* name : {"loadlib", "searchpath", "path", "cpath"}) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
  // An empty table and not nil: require raises an error of its own when package.searchers is not a
  // table.
  lua_createtable(L, 0, 0);
  lua_setfield(L, -2, "searchers");
  lua_pop(L, 2);
  // Library functions that replace standard ones go in here, before the sandbox's own: those
  // wrap what is installed when they are (tostring and string.format keep the number texts of
  // the functions they find).
  Detail::InstallSandboxLibrary(L);
  // Comes after the last replacement, so that it meets the functions scripts will actually call.
  Detail::RecordLibraryFunctions(L);
}

// Returns the host's time as a Lua integer. An explicit nil counts as no argument, while any other
// first argument is refused, because the standard function's date table is not supported.
int LuaEngine::OsTime(lua_State* L) {
  auto* self = static_cast<LuaEngine*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (lua_gettop(L) > 0 && !lua_isnil(L, 1)) return luaL_error(L, "os.time takes no arguments here");
  lua_Integer now = 0;
  // The failure is carried out of the handler in a flag. luaL_error does not return, and raising
  // it inside the catch block would leave that block while the C++ exception is still being
  // handled.
  bool failed = false;
  try {
    now = static_cast<lua_Integer>(self->m_host->ScriptTime());
  } catch (...) {
    failed = true;
  }
  if (failed) return luaL_error(L, "os.time: the host time is not available");
  lua_pushinteger(L, now);
  return 1;
}

// Both setters write into the sandbox, so they may be called from construction until Dispose. The
// new limit stays until it is set again.
void LuaEngine::SetInstructionLimit(std::uint64_t limit) noexcept { m_sandbox->work.callLimit = limit; }
void LuaEngine::SetTickInstructionLimit(std::uint64_t limit) noexcept { m_sandbox->work.tickLimit = limit; }

// Has to come before the calls that are to count, since HostCall looks at inTick when the
// outermost entry opens. The message of SkipForTick may then appear once more.
void LuaEngine::StartTick() {
  m_sandbox->work.inTick = true;
  m_sandbox->work.tick = 0;
  m_tickSkipLogged = false;
}

// The tick's total is left standing. It has no effect outside a tick, because SkipForTick tests
// inTick first, and StartTick clears it.
void LuaEngine::EndTick() { m_sandbox->work.inTick = false; }

// Tells whether a new outermost call should be dropped because the tick's budget is used up. A
// nested call is not dropped here: it belongs to a call that is already running and is stopped by
// that call's budget. The message is logged once per tick, however many calls are skipped.
bool LuaEngine::SkipForTick() {
  const Detail::WorkBudget& work = m_sandbox->work;
  if (m_callDepth > 0 || !work.inTick || !work.TickSpent()) return false;
  if (!m_tickSkipLogged) {
    m_tickSkipLogged = true;
    VORN::Platform::Log::Error("Scripts ran more than " + std::to_string(work.tickLimit) +
                               " instructions in this tick: the tick's remaining script calls are skipped.");
  }
  return true;
}

// The C function behind each closure made by PushHostFunction; upvalue 1 is the block with the C++
// function. The memory limit is off while that function runs, because a memory error raised in the
// middle of it would jump past the destructors of its C++ objects. A negative result marks
// failure, with the message on top of the stack.
int LuaEngine::HostFunctionTrampoline(lua_State* L) {
  auto* function = static_cast<LuaHostFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
  Sandbox* sandbox = Detail::SandboxOf(L);
  const bool enforce = sandbox != nullptr && sandbox->enforce;
  if (sandbox != nullptr) {
    sandbox->enforce = false;
    // The host's own work: a flat rate and one element per value it takes (host code that walks
    // a table charges what it walks); a call that puts the budget over stops at the next
    // instruction of the script.
    sandbox->work.Spend(WorkCosts::PerHostCall + static_cast<std::uint64_t>(lua_gettop(L)) * WorkCosts::PerElement);
  }
  int results = -1;
  try {
    results = (*function)(L);
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
  } catch (...) {
    lua_pushliteral(L, "host function failed");
  }
  if (sandbox != nullptr) {
    // The earlier value is put back instead of plain true, since a host function can also be
    // called while the limit is off.
    sandbox->enforce = enforce;
    if (results < 0) sandbox->work.Spend(WorkCosts::PerHostError);
  }
  // Raised after the try statement has ended, when the exception and the function's locals are
  // gone, because lua_error does not return.
  if (results < 0) return lua_error(L);
  // `enforce` can be true only when a sandbox was found, so the pointer needs no second test. A
  // call entered with the limit off is not checked here.
  if (enforce && sandbox->used > sandbox->limit) {
    // The function's objects are gone: the memory error it would have met is raised now, after
    // the collection the interpreter runs before it refuses memory (charged once it is done, so
    // that the garbage is gone even when the budget stops the call).
    const std::size_t held = sandbox->used;
    lua_gc(L, LUA_GCCOLLECT);
    Detail::ChargeWork(L, held / WorkCosts::CollectedBytesPerInstruction);
    // Tested again because garbage alone should not fail the call. With a limit of 100, a use of
    // 120 that includes 30 of garbage drops to 90 and the results are returned.
    if (sandbox->used > sandbox->limit) {
      lua_pushliteral(L, "not enough memory");
      return lua_error(L);
    }
  }
  return results;
}

// Moves the function into a userdata block, which makes Lua's collector its owner, and pushes a
// closure over that block. The caller has already pushed `upvalues` values; they are consumed and
// become upvalues 2 and up. One function is left in their place.
void LuaEngine::PushHostFunction(lua_State* L, LuaHostFunction function, int upvalues) {
  void* block = lua_newuserdatauv(L, sizeof(LuaHostFunction), 0);
  new (block) LuaHostFunction(std::move(function));
  // luaL_newmetatable pushes the metatable in either case and returns 0 when it already existed,
  // so the fields are filled in once per interpreter.
  if (luaL_newmetatable(L, kHostFunctionMeta) != 0) {
    lua_pushcfunction(L, [](lua_State* state) -> int {
      static_cast<LuaHostFunction*>(lua_touserdata(state, 1))->~LuaHostFunction();
      return 0;
    });
    // Has to be in place before lua_setmetatable below: Lua marks a value for finalization only if
    // __gc is present when the metatable is set. Otherwise the C++ function's destructor would not
    // run.
    lua_setfield(L, -2, "__gc");
    // With this field getmetatable gives a script false instead of the metatable, which keeps __gc
    // and the blocks' metatable out of its hands.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
  }
  lua_setmetatable(L, -2);
  // With two upvalues the stack reads a, b, block, and the insert at -3 turns it into block, a, b.
  if (upvalues > 0) lua_insert(L, -(upvalues + 1));  // the function's block becomes upvalue 1
  lua_pushcclosure(L, &HostFunctionTrampoline, 1 + upvalues);
}

void LuaEngine::RecordHostFunction(lua_State* L, int index) { Detail::RecordFunction(L, index); }

// Before Initialize the VORN table does not exist yet, so the function waits in m_pendingApi and
// is bound in the same order later. Binding a name twice replaces the earlier function.
void LuaEngine::BindApiFunction(const std::string& name, LuaHostFunction function) {
  if (!m_initialized) {
    m_pendingApi.emplace_back(name, std::move(function));
    return;
  }
  lua_State* L = m_luaEnv;
  PushGlobals(L);
  RawGetField(L, -1, "VORN");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 0);
    // Stores the new table under VORN in the globals, which lie at -4 once key and value are
    // pushed. The table itself stays on top, as if it had been found.
    lua_pushliteral(L, "VORN");
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_pushlstring(L, name.data(), name.size());
  PushHostFunction(L, std::move(function));
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

// Copies a library's text out of the host's files under the name that require will use. A missing
// file is logged and not thrown: the engine still starts, and a script that requires the library
// gets the loader's error.
void LuaEngine::AddLibraries(const std::string& library, const std::string& path) {
  if (const auto* files = m_host->LuaFiles(); files != nullptr) {
    if (const auto found = files->find(path); found != files->end()) {
      m_libraries[library] = found->second;
      return;
    }
  }
  VORN::Platform::Log::Error("Cannot load library " + library + ": " + path);
}

void LuaEngine::AddProtoLibraries() {
  const auto* files = m_host->LuaFiles();
  if (files == nullptr) {
    VORN::Platform::Log::Error("Cannot load proto libraries.");
    return;
  }
  for (const auto& [path, bytes] : *files) {
    // The prefixes end without a slash, so they cover both a file such as "vorn.lua.txt" and a
    // folder such as "vorn/". "Assets/Bundles/Lua/google/any.lua.txt" is stored as "google.any".
    if (StartsWith(path, "Assets/Bundles/Lua/protobuf") || StartsWith(path, "Assets/Bundles/Lua/vorn") ||
        StartsWith(path, "Assets/Bundles/Lua/google"))
      m_libraries[LibraryName(path)] = bytes;
  }
}

// Makes a finished module available to require by name. A name with "://" is part of another
// module and is left out, since LuaLoader finds those through GameModules. What is stored is a
// chunk that reads GameModules when it runs, not the module's text.
void LuaEngine::AddModuleLibraries(const std::string& moduleName) {
  if (moduleName.find("://") != std::string::npos) return;
  m_moduleLibraries[moduleName] = ModuleChunk(moduleName);
}

// Follows require's contract for searchers: it returns a loader function and a second value that
// require passes on to the loader, here the name. Instead of returning a reason for not finding a
// module it throws, which the trampoline turns into the Lua error the script sees.
int LuaEngine::SearchModule(lua_State* L) {
  const std::string_view given = TextArgument(L, 1, "require");
  // Checked on the view, before the name is copied or remembered in m_reloadScripts.
  if (given.size() > MaxModuleNameLength)
    throw std::runtime_error("require: a module name may be " + std::to_string(MaxModuleNameLength) + " bytes long, not " +
                             std::to_string(given.size()));
  const std::string name(given);
  std::string source;
  std::string error;
  if (!LuaLoader(name, source, error)) throw std::runtime_error(error);
  m_sandbox->work.Spend(source.size() * WorkCosts::PerCompiledByte);  // felt at the next instruction
  // A leading "=" tells Lua to show the rest as the chunk's name as it stands in messages and
  // tracebacks.
  const std::string chunkName = "=" + name;
  // Mode "t" accepts source text and refuses precompiled chunks.
  if (luaL_loadbufferx(L, source.data(), source.size(), chunkName.c_str(), "t") != LUA_OK) {
    // The text belongs to a Lua string, so it is copied before the pop makes that string
    // collectable.
    std::string message = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "cannot load " + name;
    lua_pop(L, 1);
    throw std::runtime_error(message);
  }
  // The shared json library reads the built-in JsonToLuaTable, which level code does not reach.
  if (name == "json" && m_builtInEnvironment != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_builtInEnvironment);
    lua_setupvalue(L, -2, 1);
  }
  lua_pushvalue(L, 1);
  return 2;
}

// Looks a name up in a fixed order, and the first match wins: shared libraries, registry entries,
// then siblings of the current module or the top-level modules, and last the additional scripts.
// Apart from shared libraries the source handed back is a one-line read of GameModules, so
// requiring a module does not run its body again.
bool LuaEngine::LuaLoader(const std::string& name, std::string& source, std::string& error) {
  if (const auto library = m_libraries.find(name); library != m_libraries.end()) {
    source = library->second;
    return true;
  }
  // Each name that is not a shared library is remembered, whether it is found or not, because
  // Initialize clears these names from package.loaded between modules. At the cap a name already
  // known still passes.
  if (m_reloadScripts.count(name) == 0) {
    if (m_reloadScripts.size() >= MaxModuleNames) {
      error = "require: more than " + std::to_string(MaxModuleNames) + " distinct module names";
      return false;
    }
    m_reloadScripts.insert(name);
  }
  const std::size_t separator = m_currentModuleName.find("://");
  const std::string base = m_currentModuleName.substr(0, separator);
  if (const auto entry = m_registryModuleEntryMap.find(name); entry != m_registryModuleEntryMap.end()) {
    source = ModuleChunk(name + "://" + entry->second);
    return true;
  }
  bool inModules = false;
  if (separator != std::string::npos) {
    const std::string sibling = base + "://" + name;
    lua_State* L = m_luaEnv;
    PushGlobals(L);
    RawGetField(L, -1, "GameModules");
    if (lua_istable(L, -1)) {
      lua_pushlstring(L, sibling.data(), sibling.size());
      inModules = lua_rawget(L, -2) != LUA_TNIL;
      lua_pop(L, 1);
    }
    lua_pop(L, 2);
    if (inModules) {
      source = ModuleChunk(sibling);
      return true;
    }
  } else if (const auto module = m_moduleLibraries.find(name); module != m_moduleLibraries.end()) {
    source = module->second;
    return true;
  }
  // The same form of key under which Initialize files a module's additional scripts: its name, a
  // slash and the script's name.
  const std::string key = m_currentModuleName + "/" + name;
  if (m_additionalScripts.count(key) != 0) return GetAdditionalScript(key, source, error);
  error = "Cannot find " + name;
  return false;
}

// Runs an additional script the first time it is required and files its first result in
// GameModules under `key`. Later searches find the entry and skip the run. The key must be present
// in m_additionalScripts, which LuaLoader has tested.
bool LuaEngine::GetAdditionalScript(const std::string& key, std::string& source, std::string& error) {
  lua_State* L = m_luaEnv;
  PushGlobals(L);
  RawGetField(L, -1, "GameModules");
  lua_remove(L, -2);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    error = "GameModules is not a table";
    return false;
  }
  lua_pushlstring(L, key.data(), key.size());
  const bool present = lua_rawget(L, -2) != LUA_TNIL;
  lua_pop(L, 1);
  if (!present) {
    // The key is noted before the script runs. If the script requires itself, directly or through
    // another one, it comes back here with the key noted and no result filed, and the circle ends
    // with this error. A script that ran without leaving a result meets the same answer at a later
    // search.
    if (!m_visitedSctipts.insert(key).second) {
      lua_pop(L, 1);
      error = "Detect cross reference: " + key;
      return false;
    }
    // GameModules is on top at this point, so `top` is its index as well as the mark to return to.
    // The script's first result lands at top + 1.
    const int top = lua_gettop(L);
    std::string failure;
    if (RunChunk(m_additionalScripts[key], key + ".lua.txt", LUA_MULTRET, failure)) {
      if (lua_gettop(L) > top) {
        lua_pushlstring(L, key.data(), key.size());
        lua_pushvalue(L, top + 1);
        lua_rawset(L, top);
      }
      lua_settop(L, top);
    } else {
      // A failing script is logged and the search still succeeds; the chunk handed back then
      // yields nil.
      LogScriptException(failure);
    }
  }
  lua_pop(L, 1);
  source = ModuleChunk(key);
  return true;
}

// Makes a script's message fit for a single log line: line breaks, tabs, control bytes and
// malformed UTF-8 are written as escapes, and a long message is cut with a note of how many input
// bytes were left out.
std::string LuaEngine::LoggableErrorText(std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(std::min(message.size(), MaxLoggedErrorLength) + 16);
  std::size_t i = 0;
  // The length is tested before a step, and a step adds at most four bytes, so the text can pass
  // the limit by at most three before the note is added.
  while (i < message.size() && text.size() < MaxLoggedErrorLength) {
    const auto c = static_cast<unsigned char>(message[i]);
    // A whole UTF-8 sequence passes as it is; anything else that is not printable is escaped.
    std::size_t sequence = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (sequence > 1) {
      // A sequence cut off by the end of the message is invalid, and this test also keeps the
      // reads below inside it.
      bool valid = i + sequence <= message.size();
      for (std::size_t k = 1; valid && k < sequence; ++k)
        valid = (static_cast<unsigned char>(message[i + k]) & 0xC0) == 0x80;
      // No overlong forms, no surrogates, nothing past U+10FFFF.
      if (valid) {
        // As examples, C0 80 fails the two-byte test as an overlong form, ED A0 80 fails as a
        // surrogate, and F4 90 80 80 fails as a value past the last code point.
        const auto c1 = static_cast<unsigned char>(message[i + 1]);
        if ((sequence == 2 && c < 0xC2) || (sequence == 3 && c == 0xE0 && c1 < 0xA0) ||
            (sequence == 3 && c == 0xED && c1 >= 0xA0) || (sequence == 4 && c == 0xF0 && c1 < 0x90) ||
            (sequence == 4 && (c > 0xF4 || (c == 0xF4 && c1 >= 0x90))))
          valid = false;
      }
      // Zero sends the lead byte alone to the escape below, and the byte after it is judged
      // afresh. The bytes C3 28 come out as \xc3 followed by an opening parenthesis.
      if (!valid) sequence = 0;
    }
    if (sequence > 1) {
      text.append(message.substr(i, sequence));
      i += sequence;
      continue;
    }
    if (sequence == 1 && c >= 0x20 && c != 0x7F) {
      text.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else {
      // Two lower-case hex digits, the high half first: the byte 7 becomes \x07.
      text += "\\x";
      text.push_back(kHex[c >> 4]);
      text.push_back(kHex[c & 15]);
    }
    ++i;
  }
  if (i < message.size()) text += " ... (" + std::to_string(message.size() - i) + " more bytes)";
  return text;
}

// The host is offered the message first; it goes to the platform log only if the host does not
// take it.
void LuaEngine::LogScriptException(const std::string& message) {
  const std::string text = LoggableErrorText(message);
  if (m_host->LogApplicationException(text)) return;
  VORN::Platform::Log::Exception(std::runtime_error(text));
}

// Calls the function that lies below its `args` arguments on the stack. Function and arguments are
// consumed in either case. On success `results` values are left, on failure nothing is left and
// `error` holds the text. The memory limit is on only around the protected call, since an error
// raised outside one would have no handler to return to.
bool LuaEngine::ProtectedCall(int args, int results, std::string& error) {
  lua_State* L = m_luaEnv;
  const HostCall call(*this);
  const bool previous = m_sandbox->enforce;
  m_sandbox->enforce = true;
  const int status = lua_pcall(L, args, results, 0);
  // Calls nest, so the earlier state is restored. A host function that calls back into Lua must
  // find the limit still off when it carries on.
  m_sandbox->enforce = previous;
  if (status == LUA_OK) return true;
  // The message as far as anyone reads it: a script's error text can be as long as its memory.
  constexpr std::size_t kMaxMessage = 64 * 1024;
  std::size_t length = 0;
  const char* message = lua_tolstring(L, -1, &length);
  // lua_tolstring gives null when the error value is neither a string nor a number, for instance
  // when a script calls error with a table.
  if (message != nullptr) {
    error.assign(message, std::min(length, kMaxMessage));
  } else {
    error = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
  }
  lua_pop(L, 1);
  return false;
}

// Compiles a text and runs it. The HostCall here encloses the one in ProtectedCall, so compiling
// and running draw on one budget. On success `results` values are on the stack; on failure the
// stack is as before and `error` is set.
bool LuaEngine::RunChunk(std::string_view text, const std::string& chunkName, int results, std::string& error,
                         int environment) {
  lua_State* L = m_luaEnv;
  const HostCall call(*this);
  // Compiling is work too; a chunk that leaves the call over its budget fails at its first steps.
  m_sandbox->work.Spend(text.size() * WorkCosts::PerCompiledByte);
  const std::string name = "=" + chunkName;
  const bool previous = m_sandbox->enforce;
  // Compiling allocates as well, so it is held to the memory limit. luaL_loadbufferx reports a
  // failure as a status, which is why no protected call is needed around it.
  m_sandbox->enforce = true;
  const int status = luaL_loadbufferx(L, text.data(), text.size(), name.c_str(), "t");
  m_sandbox->enforce = previous;
  if (status != LUA_OK) {
    const char* message = lua_tostring(L, -1);
    error = message != nullptr ? message : "cannot load chunk " + chunkName;
    lua_pop(L, 1);
    return false;
  }
  // LUA_NOREF leaves the chunk with the globals as its environment, which loading has already
  // given it.
  if (environment != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, environment);
    lua_setupvalue(L, -2, 1);  // a main chunk's only upvalue is its _ENV
  }
  return ProtectedCall(0, results, error);
}

// Gives the built-in script an environment of its own. It starts empty and receives the script's
// globals; names it lacks are read from a snapshot of the globals through __index. It has to run
// before level code, so that a level which later replaces a function in string or math does not
// change what the built-in script calls. Tables outside the list below, such as _G, are shared and
// not copied.
void LuaEngine::PrepareBuiltInEnvironment() {
  lua_State* L = m_luaEnv;
  PushGlobals(L);
  const int globals = lua_gettop(L);
  lua_createtable(L, 0, 32);  // the environment
  lua_createtable(L, 0, 1);   // its metatable
  lua_createtable(L, 0, 64);  // the globals as they are now, each library table copied
  const int snapshot = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, globals) != 0) {
    bool library = false;
    if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
      for (const char* name : {LUA_COLIBNAME, LUA_MATHLIBNAME, LUA_STRLIBNAME, LUA_TABLIBNAME, LUA_UTF8LIBNAME, "os"})
        library = library || std::strcmp(lua_tostring(L, -2), name) == 0;
    }
    if (library) {
      lua_createtable(L, 0, 32);
      lua_pushnil(L);
      while (lua_next(L, -3) != 0) {
        // The key is doubled: the raw set consumes one copy and lua_next continues from the other.
        // At that moment the stack reads library, copy, key, key, value, which puts the copy at
        // -4.
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
      }
      // Puts the copy where the library table lay, so the lines below store either kind of value
      // in the same way.
      lua_replace(L, -2);
    }
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, snapshot);
  }
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  // Its weak-keyed tables take this metatable, the only one whose weak keys the collector
  // honours in a level interpreter.
  lua_createtable(L, 0, 2);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  Platform::Lua::TrustWeakKeys(L, -1);
  lua_setfield(L, -2, "WeakKeysMetatable");
  // luaL_ref pops the environment, so the globals are what remains to be dropped.
  m_builtInEnvironment = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
}

// Takes a reference to a function by name, from the built-in environment once there is one. The
// read is raw and does not follow __index, so it finds what the built-in script itself defined and
// not the snapshot behind it. A missing name or a value that is no function gives LUA_NOREF. The
// caller owns the reference.
int LuaEngine::FetchGlobal(const char* name) {
  lua_State* L = m_luaEnv;
  if (m_builtInEnvironment != LUA_NOREF) lua_rawgeti(L, LUA_REGISTRYINDEX, m_builtInEnvironment);
  else PushGlobals(L);
  RawGetField(L, -1, name);
  lua_remove(L, -2);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return LUA_NOREF;
  }
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Gives a reference back and resets the variable, so a second call on it does nothing. luaL_unref
// would otherwise free the slot twice, and two later values could end up sharing it.
void LuaEngine::Release(int& ref) {
  if (m_luaEnv != nullptr && ref != LUA_NOREF && ref != LUA_REFNIL) luaL_unref(m_luaEnv, LUA_REGISTRYINDEX, ref);
  ref = LUA_NOREF;
}

// Pops the top value and turns it into a handle that keeps it alive in the registry. Nil becomes
// the empty object and takes no reference. Whoever receives the handle has to pass it to Dispose.
ScriptObject LuaEngine::HoldTop() {
  lua_State* L = m_luaEnv;
  const int type = lua_type(L, -1);
  if (type == LUA_TNIL || type == LUA_TNONE) {
    lua_pop(L, 1);
    return {};
  }
  const ScriptHandleKind kind = type == LUA_TFUNCTION ? ScriptHandleKind::Function
                                : type == LUA_TTABLE  ? ScriptHandleKind::Table
                                                      : ScriptHandleKind::Other;
  return ScriptHandle{kind, luaL_ref(L, LUA_REGISTRYINDEX)};
}

// Pushes the value behind a handle. References from luaL_ref are positive, while LUA_NOREF and
// LUA_REFNIL are negative, so the test refuses both. Nothing is pushed when it returns false.
bool LuaEngine::PushHandle(const ScriptObject& object) {
  const auto* handle = std::get_if<ScriptHandle>(&object);
  if (handle == nullptr || handle->Ref <= 0) return false;
  lua_rawgeti(m_luaEnv, LUA_REGISTRYINDEX, handle->Ref);
  return true;
}

// Pushes exactly one value whatever the object holds. The empty object and a handle without a
// usable reference become nil, so the arguments after it keep their positions.
void LuaEngine::PushObject(const ScriptObject& object) {
  lua_State* L = m_luaEnv;
  if (PushHandle(object)) return;
  if (const auto* text = std::get_if<std::string>(&object)) {
    lua_pushlstring(L, text->data(), text->size());
  } else if (const auto* number = std::get_if<double>(&object)) {
    lua_pushnumber(L, *number);
  } else if (const auto* flag = std::get_if<bool>(&object)) {
    lua_pushboolean(L, *flag ? 1 : 0);
  } else {
    lua_pushnil(L);
  }
}

// Pushes one argument as exactly one Lua value, by an overload for each kind. Integers stay Lua
// integers and floats are widened. A record becomes a new table, built recursively, so a script
// that changes it does not change the host's record.
void LuaEngine::PushArgument(const ScriptArgument& argument) {
  lua_State* L = m_luaEnv;
  struct Pusher {
    LuaEngine& engine;
    lua_State* L;
    void operator()(bool value) const { lua_pushboolean(L, value ? 1 : 0); }
    void operator()(std::int32_t value) const { lua_pushinteger(L, value); }
    void operator()(float value) const { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    void operator()(const std::string& value) const { lua_pushlstring(L, value.data(), value.size()); }
    void operator()(const ScriptHandle& value) const { engine.PushObject(value); }
    void operator()(const Scripting::ScriptRecord& record) const {
      // Records are built by the host and nest only a few levels; each level needs two slots.
      if (lua_checkstack(L, 3) == 0) {
        // Nil stands in for the record, because callers count one stack value per argument.
        lua_pushnil(L);
        return;
      }
      lua_createtable(L, 0, static_cast<int>(record.Fields.size()));
      for (const auto& [name, field] : record.Fields) {
        lua_pushlstring(L, name.data(), name.size());
        // The last two branches are for a nested record held by pointer: it is pushed by the same
        // overload, and a null pointer becomes nil.
        std::visit(
            [this](const auto& value) {
              using T = std::decay_t<decltype(value)>;
              if constexpr (std::is_same_v<T, std::int64_t>) lua_pushinteger(L, value);
              else if constexpr (std::is_same_v<T, double>) lua_pushnumber(L, value);
              else if constexpr (std::is_same_v<T, bool>) lua_pushboolean(L, value ? 1 : 0);
              else if constexpr (std::is_same_v<T, std::string>) lua_pushlstring(L, value.data(), value.size());
              else if (value) (*this)(*value);
              else lua_pushnil(L);
            },
            field);
        lua_rawset(L, -3);
      }
      // The metatable the script side registered under the record's type (handle equality and
      // text); a plain table when there is none.
      if (!record.TypeName.empty()) {
        // luaL_getmetatable pushes a value even when nothing is registered, so it is either
        // consumed as the metatable or popped.
        if (luaL_getmetatable(L, record.TypeName.c_str()) == LUA_TTABLE) lua_setmetatable(L, -2);
        else lua_pop(L, 1);
      }
    }
  };
  std::visit(Pusher{*this, L}, argument);
}

// Runs a text for its first result and returns it as a handle to be disposed. An error is logged
// and gives the empty object, the same answer as a result of nil.
ScriptObject LuaEngine::Evaluate(const std::string& text, const std::string& chunkName) {
  std::string error;
  if (!RunChunk(text, chunkName, 1, error)) {
    LogScriptException(error);
    return {};
  }
  return HoldTop();
}

// Brings the interpreter to life in an order the steps depend on: the seed, the built-in script,
// references to its functions, the callbacks it needs, the waiting API functions, the user data,
// the level's modules and last the generated scripts. A failure in the built-in part throws. A
// failing level chunk is logged and the next one runs.
void LuaEngine::Initialize(const std::vector<Scripting::NamedScript>* scripts,
                        const std::vector<Scripting::NamedScript>* generatedScripts,
                        const VORN::Engine::Data::UserDataData* generatedUserData, const std::string& /*protoDataBytes*/,
                        std::int32_t randomSeed, const std::map<std::string, std::string>* registryModuleEntryMap,
                        const std::map<std::string, std::vector<Scripting::NamedScript>>* additionalScriptData) {
  lua_State* L = m_luaEnv;
  // All of the level's chunks share one host call's budget; they run before the tick's scripts.
  const HostCall initializing(*this, false);
  std::string error;
  if (m_host->EnableDebugDeterministicLog()) SetGlobalBool(L, "record_trigger_function_calls");
  // Lua's random numbers follow the level's seed.
  PushGlobals(L);
  RawGetField(L, -1, LUA_MATHLIBNAME);
  RawGetField(L, -1, "randomseed");
  lua_pushinteger(L, randomSeed);
  // The call consumes the function and its argument and leaves the globals and math. These are
  // popped before the result is looked at, so the stack is balanced on both ways out.
  const bool seeded = ProtectedCall(1, 0, error);
  lua_pop(L, 2);
  if (!seeded) throw std::runtime_error(error);
  if (m_options.EnableTriggerProfiling) SetGlobalBool(L, "enable_trigger_profiling");
  // Errors of the built-in script leave Initialize. Its functions stay in its own environment,
  // where the engine fetches them; level code reaches only GameModules and VORN of it.
  PrepareBuiltInEnvironment();
  if (!RunChunk(m_triggerBuiltIn, "builtin", 0, error, m_builtInEnvironment)) throw std::runtime_error(error);
  PushGlobals(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_builtInEnvironment);
  // Both sides get the same table, not a copy, so what level code adds to GameModules or VORN is
  // visible to the built-in script. A global that already exists is kept.
  for (const char* name : {"GameModules", "VORN"}) {
    RawGetField(L, -2, name);
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (present) continue;
    lua_pushstring(L, name);
    RawGetField(L, -2, name);
    lua_rawset(L, -4);
  }
  lua_pop(L, 1);
  // The determinism log's debug functions exist only while the log is kept.
  if (!m_host->EnableDebugDeterministicLog()) {
    lua_pushliteral(L, "DebugApi");
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  // A name the built-in script lacks is no error here. The reference stays LUA_NOREF, and
  // CallBuiltIn throws with the name when the function is first needed.
  m_runInCoroutine = FetchGlobal("RunInCoroutine");
  m_resumeCoroutine = FetchGlobal("ResumeCoroutine");
  m_toLuaTable = FetchGlobal("ToLuaTable");
  m_gameDataTable = FetchGlobal("SetProtoGameData");
  m_jsonToLuaTable = FetchGlobal("JsonToLuaTable");
  m_registerDataBindingVariable = FetchGlobal("RegisterDataBindingVariable");
  m_registerDataBindingPath = FetchGlobal("RegisterDataBindingPath");
  m_removeDataBindingPath = FetchGlobal("RemoveDataBindingPath");
  m_updateDataBindingValues = FetchGlobal("UpdateDataBindingValues");
  m_newState = FetchGlobal("NewState");
  m_createStateExpression = FetchGlobal("CreateStateExpression");
  m_getModifiedStates = FetchGlobal("GetModifiedStates");
  m_runStateStatements = FetchGlobal("RunStateStatements");
  // The UI states' code: which interface functions a click may call between ticks, and the
  // seed of the random source clicks draw from (presentation only, so it may differ per game).
  if (int setSupport = FetchGlobal("SetStateSupport"); setSupport != LUA_NOREF) {
    // Once the function is on the stack it is kept alive there, so its reference can be released
    // before the call.
    lua_rawgeti(L, LUA_REGISTRYINDEX, setSupport);
    Release(setSupport);
    const std::set<std::string>& names = Scripting::UiFrameApi::UiOnlyFunctionNames();
    lua_createtable(L, static_cast<int>(names.size()), 0);
    lua_Integer at = 0;
    for (const std::string& name : names) {
      lua_pushlstring(L, name.data(), name.size());
      lua_rawseti(L, -2, ++at);
    }
    // The mask keeps 31 bits, so the seed is not negative.
    lua_pushinteger(L, static_cast<lua_Integer>(std::random_device{}() & 0x7FFFFFFF));
    lua_pushstring(L, Scripting::UiFrameApi::ClickDeferredText);
    // Evaluated at each call, so the script learns whether a tick is running at that moment and
    // not when the function was set.
    PushHostFunction(L, [this](lua_State* S) {
      lua_pushboolean(S, m_sandbox->work.inTick ? 1 : 0);
      return 1;
    });
    if (!ProtectedCall(4, 0, error)) throw std::runtime_error(error);
  }
  if (!RunChunk("return function(t, k, v) t[k] = v end", "=assignment", 1, error)) throw std::runtime_error(error);
  // The chunk has returned the assigning function, which is kept for the SetState methods. Its
  // plain t[k] = v honours __newindex, which a raw set from C++ would pass by.
  m_setField = luaL_ref(L, LUA_REGISTRYINDEX);
  // The states report themselves through this callback while GetModifiedStates runs.
  if (int setCallback = FetchGlobal("SetModifiedStateCallback"); setCallback != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, setCallback);
    Release(setCallback);
    PushHostFunction(L, [this](lua_State* S) {
      // Only the roots the host gave NewState are frames; anything else a script passes is not.
      if (lua_type(S, 1) != LUA_TLIGHTUSERDATA) return 0;
      auto* ui = static_cast<VORN::Engine::Ui::InGameUILayoutComponent*>(lua_touserdata(S, 1));
      // Outside GetModifiedStates the list pointer is null, and a report is dropped.
      if (m_modifiedStates != nullptr && ui != nullptr) m_modifiedStates->push_back(ui);
      return 0;
    });
    if (!ProtectedCall(1, 0, error)) throw std::runtime_error(error);
  }
  // The level data reaches scripts in its JSON form.
  if (int setDecoder = FetchGlobal("SetGameDataDecoder"); setDecoder != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, setDecoder);
    Release(setDecoder);
    PushHostFunction(L, [](lua_State* S) {
      const std::string_view bytes = TextArgument(S, 1, "SetProtoGameData");
      // The size is tested before decoding starts, so an oversized text costs no parsing.
      if (bytes.size() > MaxGameDataBytes)
        throw std::runtime_error("SetProtoGameData: the level data may be " + std::to_string(MaxGameDataBytes) +
                                 " bytes long, not " + std::to_string(bytes.size()));
      vorn::engine::proto::DataFile data;
      bool noUnknownFields = false;
      std::size_t messages = 0;
      if (!VORN::Proto::MergeKnownBinary(bytes, data, noUnknownFields, MaxGameDataMessages, messages)) {
        // The count tells the two refusals apart: above the limit the data holds too many
        // messages, otherwise it could not be decoded.
        if (messages > MaxGameDataMessages) {
          throw std::runtime_error("SetProtoGameData: the level data may hold " + std::to_string(MaxGameDataMessages) +
                                   " messages, and holds more");
        }
        throw std::runtime_error("The level data is not a valid DataFile message");
      }
      const std::string json = VORN::Proto::ToJson(data);
      lua_pushlstring(S, json.data(), json.size());
      return 1;
    });
    if (!ProtectedCall(1, 0, error)) throw std::runtime_error(error);
  }
  // The data-binding setters the built-in script reports binding values through.
  int callbacks = FetchGlobal("SetDataBindingCallbacks");
  // The three functions are passed by position, so their order of nil, number and string is part
  // of the agreement with the built-in script.
  if (callbacks != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, callbacks);
    PushHostFunction(L, [this](lua_State* S) {
      const std::string_view path = TextArgument(S, 1, "setNil");
      SetBindingValue(path.data(), path.size(), Scripting::ScriptValue::FromNil());
      return 0;
    });
    PushHostFunction(L, [this](lua_State* S) {
      const std::string_view path = TextArgument(S, 1, "setNumber");
      // The type is tested because lua_tonumber would also accept text such as "12" and give 0 for
      // anything it cannot convert.
      if (lua_type(S, 2) != LUA_TNUMBER) throw std::runtime_error("bad argument #2 to 'setNumber' (number expected)");
      SetBindingValue(path.data(), path.size(), Scripting::ScriptValue::FromNumber(lua_tonumber(S, 2)));
      return 0;
    });
    PushHostFunction(L, [this](lua_State* S) {
      const std::string_view path = TextArgument(S, 1, "setString");
      const std::string_view text = TextArgument(S, 2, "setString");
      // Tested on the view, before the text is copied into the value that the map keeps.
      if (text.size() > MaxBindingTextLength)
        throw std::runtime_error("A data-binding text may be " + std::to_string(MaxBindingTextLength) + " bytes long, not " +
                                 std::to_string(text.size()));
      SetBindingValue(path.data(), path.size(), Scripting::ScriptValue::FromString(std::string(text)));
      return 0;
    });
    if (!ProtectedCall(3, 0, error)) throw std::runtime_error(error);
    Release(callbacks);
  }
  if (m_options.EnableTriggerProfiling) {
    int setup = FetchGlobal("SetupTriggerProfilingHook");
    // If the built-in script has no such function this pushes nil, and the protected call then
    // fails with Lua's message for calling nil.
    lua_rawgeti(L, LUA_REGISTRYINDEX, setup);
    if (!ProtectedCall(0, 0, error)) throw std::runtime_error(error);
    Release(setup);
  }
  // Set before the waiting functions are bound. Otherwise BindApiFunction would append to
  // m_pendingApi while this loop walks it.
  m_initialized = true;
  for (auto& [name, function] : m_pendingApi) BindApiFunction(name, std::move(function));
  m_pendingApi.clear();
  if (registryModuleEntryMap != nullptr) m_registryModuleEntryMap = *registryModuleEntryMap;

  // GameModules (made by the built-in script) and package.loaded.
  PushGlobals(L);
  RawGetField(L, -1, "GameModules");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 0);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "GameModules");
  }
  lua_remove(L, -2);
  // Kept as absolute indexes, because the chunks below leave results on the stack and relative
  // ones would move.
  const int gameModules = lua_gettop(L);
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  const int loaded = lua_gettop(L);

  if (generatedUserData != nullptr) {
    generatedUserData->inject([&](const std::string& text, const std::string& name) {
      std::string failure;
      if (!RunChunk(text, name, 0, failure)) LogScriptException(failure);
    });
    PushGlobals(L);
    RawGetField(L, -1, VORN::Engine::Data::UserDataData::CUSTOM_DATA_PREFIX);
    lua_remove(L, -2);
    // The value is held by a registry reference, from which PushCustomData reads, so the accessors
    // do not depend on a global. Without custom data there is no handle and m_customData keeps its
    // value.
    const ScriptObject custom = HoldTop();
    if (const auto* handle = std::get_if<ScriptHandle>(&custom)) m_customData = static_cast<int>(handle->Ref);
    if (!RunChunk("customData = nil", "chunk", 0, error)) LogScriptException(error);
  }

  if (scripts != nullptr) {
    for (const auto& [key, text] : *scripts) {
      // Set before the chunk runs, because LuaLoader resolves the chunk's require calls against
      // this name.
      m_currentModuleName = key;
      if (additionalScriptData != nullptr) {
        if (const auto list = additionalScriptData->find(key); list != additionalScriptData->end()) {
          for (const auto& [name, scriptText] : list->second) {
            // A repeated name is logged and skipped, so that one bad entry costs neither the
            // module nor the modules after it.
            if (!m_additionalScripts.emplace(key + "/" + name, scriptText).second)
              LogScriptException("Duplicate additional script: " + key + "/" + name);
          }
        }
      }
      const int top = lua_gettop(L);
      std::string failure;
      if (!RunChunk(text, key + "/Trigger.lua.txt", LUA_MULTRET, failure)) {
        LogScriptException(failure);
        // A failed chunk leaves nothing on the stack and gets no entry in GameModules. The modules
        // after it still run.
        continue;
      }
      if (lua_gettop(L) > top) {
        // A module can be required by name only after its chunk has returned a value, so the order
        // of the scripts decides which modules can see which.
        AddModuleLibraries(key);
        lua_pushlstring(L, key.data(), key.size());
        lua_pushvalue(L, top + 1);
        lua_rawset(L, gameModules);
        for (const std::string& name : m_reloadScripts) {
          lua_pushlstring(L, name.data(), name.size());
          if (lua_rawget(L, loaded) != LUA_TNIL) {
            lua_pushlstring(L, name.data(), name.size());
            lua_pushnil(L);
            lua_rawset(L, loaded);
          }
          lua_pop(L, 1);
        }
      }
      lua_settop(L, top);
    }
  }
  // Drops GameModules and the loaded table, which returns the stack to its height before them.
  lua_settop(L, gameModules - 1);

  if (generatedScripts != nullptr) {
    for (const auto& [name, text] : *generatedScripts) {
      std::string failure;
      if (!RunChunk(text, name, 0, failure)) LogScriptException(failure);
    }
  }
}

// Stores the latest value for a path. A known path is overwritten even when the map is full; the
// cap applies to new paths only. The exceptions reach the script as Lua errors, since the callers
// are host functions.
void LuaEngine::SetBindingValue(const char* path, std::size_t length, Scripting::ScriptValue value) {
  if (length > MaxBindingPathLength)
    throw std::runtime_error("A data-binding path may be " + std::to_string(MaxBindingPathLength) + " bytes long, not " +
                             std::to_string(length));
  // A path longer than a short string's own storage would allocate on every changed value.
  m_bindingKey.assign(path, length);
  const auto found = m_dataBindingValues.find(m_bindingKey);
  if (found != m_dataBindingValues.end()) {
    found->second = std::move(value);
    return;
  }
  if (m_dataBindingValues.size() >= MaxBindingValues)
    throw std::runtime_error("More than " + std::to_string(MaxBindingValues) + " data-binding values");
  m_dataBindingValues.emplace(m_bindingKey, std::move(value));
}

// Makes sure the interpreter stack can take a call's arguments, before anything is pushed. The
// bound on the count is tested first, which keeps the cast to int in range. lua_checkstack reports
// failure by its result and raises no error, so the caller can drop the call.
bool LuaEngine::HasRoomFor(std::size_t arguments) {
  // The callee, the handle, the arguments and what a record needs while it is built.
  if (arguments < 100000 && lua_checkstack(m_luaEnv, static_cast<int>(arguments) + 8) != 0) return true;
  LogScriptException("Too many arguments for a script call: " + std::to_string(arguments));
  return false;
}

// Reads the table in which the built-in script reports how a coroutine stands and takes it off the
// stack. When done, the result has no callback and carries `count`. Otherwise it carries the
// waiting time and the table itself, which goes back into Call to resume the script. The reads are
// raw, and a missing number reads as 0.
CallResult LuaEngine::HandleCoroutineResult() {
  lua_State* L = m_luaEnv;
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    LogScriptException("A resumable script returned no result table");
    return {};
  }
  RawGetField(L, -1, "done");
  const bool done = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  if (done) {
    RawGetField(L, -1, "count");
    const float count = static_cast<float>(lua_tonumber(L, -1));
    // Two values are popped, the count and the result table, as nothing refers to a finished
    // coroutine's table any more.
    lua_pop(L, 2);
    return {std::nullopt, count, false};
  }
  RawGetField(L, -1, "wait");
  const float wait = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  RawGetField(L, -1, "use_real_time");
  const bool realTime = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  // HoldTop pops the table and passes its reference to the caller, who has to dispose of it.
  return {Scripting::ValidatedCallback{HoldTop()}, wait, realTime};
}

// Starts or resumes a script: a function handle goes to RunInCoroutine, a table handle from an
// earlier result goes to ResumeCoroutine. Errors are logged and give an empty result. The
// callback's own reference is not released here.
CallResult LuaEngine::Call(const Scripting::ValidatedCallback& callback, std::span<const ScriptArgument> arguments) {
  const auto* handle = std::get_if<ScriptHandle>(&callback.Callback);
  int function = LUA_NOREF;
  if (handle != nullptr && handle->Kind == ScriptHandleKind::Function) {
    function = m_runInCoroutine;
  } else if (handle != nullptr && handle->Kind == ScriptHandleKind::Table) {
    function = m_resumeCoroutine;
  } else {
    LogScriptException("Don't know how to call " + Scripting::ScriptObjectText(callback.Callback) + "@" +
                       Scripting::ScriptObjectTypeName(callback.Callback));
    return {};
  }
  lua_State* L = m_luaEnv;
  // A first call that is skipped is lost and gives an empty result, whereas a waiting script's
  // table is handed back with a wait of 0.
  if (SkipForTick()) {
    // A waiting script keeps waiting, for one tick more.
    if (handle->Kind == ScriptHandleKind::Table) return {callback, 0, false};
    return {};
  }
  if (!HasRoomFor(arguments.size())) return {};
  // The stack reads runner, callback, arguments, so the callback counts as one argument more.
  lua_rawgeti(L, LUA_REGISTRYINDEX, function);
  PushHandle(callback.Callback);
  for (const ScriptArgument& argument : arguments) PushArgument(argument);
  std::string error;
  if (!ProtectedCall(1 + static_cast<int>(arguments.size()), 1, error)) {
    LogScriptException(error);
    return {};
  }
  return HandleCoroutineResult();
}

// Calls a function without wrapping it in a coroutine, so it has to finish in one go and cannot
// wait. Its results are dropped and an error is logged.
void LuaEngine::CallDirect(const Scripting::ValidatedCallback& callback, std::span<const ScriptArgument> arguments) {
  const auto* handle = std::get_if<ScriptHandle>(&callback.Callback);
  if (handle == nullptr || handle->Kind != ScriptHandleKind::Function) {
    LogScriptException("Expect a function but got: " + Scripting::ScriptObjectText(callback.Callback) + "@" +
                       Scripting::ScriptObjectTypeName(callback.Callback));
    return;
  }
  if (SkipForTick() || !HasRoomFor(arguments.size())) return;
  PushHandle(callback.Callback);
  for (const ScriptArgument& argument : arguments) PushArgument(argument);
  std::string error;
  if (!ProtectedCall(static_cast<int>(arguments.size()), 0, error)) LogScriptException(error);
}

// Calls a referenced function of the built-in script with `args` values the caller has already
// pushed. Unlike Call it throws on failure. The arguments are gone from the stack in either case.
void LuaEngine::CallBuiltIn(int ref, const char* name, int args, int results) {
  lua_State* L = m_luaEnv;
  if (ref == LUA_NOREF || ref == LUA_REFNIL) {
    lua_pop(L, args);
    throw std::runtime_error(std::string("The built-in script has no function ") + name);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  // Moves the function below its arguments: with two of them a, b, function becomes function, a,
  // b.
  lua_insert(L, -args - 1);
  std::string error;
  if (!ProtectedCall(args, results, error)) throw std::runtime_error(error);
}

// Pushes the table behind a handle, or leaves the stack as it was and returns false. The value
// itself is tested, not the kind stored in the handle.
bool LuaEngine::PushTable(const ScriptObject& object) {
  if (!PushHandle(object)) return false;
  if (lua_istable(m_luaEnv, -1)) return true;
  lua_pop(m_luaEnv, 1);
  return false;
}

void LuaEngine::RegisterDataBindingVariable(const std::string& name, const ScriptObject& table) {
  lua_State* L = m_luaEnv;
  if (!PushTable(table)) throw std::runtime_error("Only allowed to bind to a Lua table.");
  lua_pushlstring(L, name.data(), name.size());
  // PushTable has put the table first, while the built-in function expects the name before it, so
  // the two are swapped.
  lua_insert(L, -2);
  CallBuiltIn(m_registerDataBindingVariable, "RegisterDataBindingVariable", 2, 0);
}

void LuaEngine::RegisterDataBindingPath(const std::string& path) {
  lua_pushlstring(m_luaEnv, path.data(), path.size());
  CallBuiltIn(m_registerDataBindingPath, "RegisterDataBindingPath", 1, 0);
}

void LuaEngine::RemoveDataBindingPath(const std::string& path) {
  lua_pushlstring(m_luaEnv, path.data(), path.size());
  CallBuiltIn(m_removeDataBindingPath, "RemoveDataBindingPath", 1, 0);
  // The last value has to go too, or GetDataBindingValues would go on reporting it for a path no
  // longer bound.
  m_dataBindingValues.erase(path);
}

// Lets the built-in script refresh the values, which it reports through the setters that write
// into this map. The pointer returned refers to the engine's own map: it stays the same from call
// to call, and the contents change with the next update.
const std::map<std::string, Scripting::ScriptValue>* LuaEngine::GetDataBindingValues() {
  // With this tick's budget spent the values stay as they were until a later update.
  const bool spent = m_callDepth == 0 && m_sandbox->work.inTick && m_sandbox->work.TickSpent();
  if (m_updateDataBindingValues != LUA_NOREF && !spent)
    CallBuiltIn(m_updateDataBindingValues, "UpdateDataBindingValues", 0, 0);
  return &m_dataBindingValues;
}

ScriptObject LuaEngine::NewState(VORN::Engine::Ui::InGameUILayoutComponent* stateRoot) {
  // The component travels as a light userdata, a bare pointer Lua does not own. The same pointer
  // comes back through the callback of GetModifiedStates, so the component has to live as long as
  // its state may report it.
  lua_pushlightuserdata(m_luaEnv, stateRoot);
  CallBuiltIn(m_newState, "NewState", 1, 1);
  return HoldTop();
}

// The state operations ignore handles that are not tables; the assignment itself runs in Lua,
// so that the state notices it.
void LuaEngine::SetStateStringValue(const ScriptObject& state, const std::string& name, const std::string& value) {
  lua_State* L = m_luaEnv;
  // The table, the name and the value lie on the stack in the order of the assigning function's
  // parameters t, k and v.
  if (!PushTable(state)) return;
  lua_pushlstring(L, name.data(), name.size());
  lua_pushlstring(L, value.data(), value.size());
  CallBuiltIn(m_setField, "(assignment)", 3, 0);
}
// The value arrives as a Lua float even when it is whole: 3 is shown as 3.0 in a script's text,
// though it still equals 3.
void LuaEngine::SetStateNumberValue(const ScriptObject& state, const std::string& name, double value) {
  lua_State* L = m_luaEnv;
  if (!PushTable(state)) return;
  lua_pushlstring(L, name.data(), name.size());
  lua_pushnumber(L, value);
  CallBuiltIn(m_setField, "(assignment)", 3, 0);
}
void LuaEngine::SetStateBoolValue(const ScriptObject& state, const std::string& name, bool value) {
  lua_State* L = m_luaEnv;
  if (!PushTable(state)) return;
  lua_pushlstring(L, name.data(), name.size());
  lua_pushboolean(L, value ? 1 : 0);
  CallBuiltIn(m_setField, "(assignment)", 3, 0);
}

// Has the built-in script compile a text against a state and returns the function, which the
// caller disposes of. Statements may also get a UI callback id, filed under the function's
// registry reference for RunStateStatements to find.
ScriptObject LuaEngine::CreateStateExpression(const ScriptObject& state, const std::string& expression) {
  lua_State* L = m_luaEnv;
  PushObject(state);
  lua_pushlstring(L, expression.data(), expression.size());
  CallBuiltIn(m_createStateExpression, "CreateStateExpression", 2, 1);
  ScriptObject function = HoldTop();
  // A bound property's text starts with the "return " its frame adds; anything else is a
  // click's statements. Those compiled in the tick or by a level script (in the same order in
  // every game and replay) get a UI callback id, under which they run again in
  // the tick when they call the simulation from a click.
  using Api = Scripting::ScriptingSystem::ScriptingApi;
  const auto* handle = std::get_if<Scripting::ScriptHandle>(&function);
  // For example "return score" gets no id, and "score = 1" gets one when compiled during a tick
  // but none when compiled by a click. The last condition makes sure the id is registered with the
  // system that drives this engine.
  if (handle != nullptr && (m_callDepth > 0 || m_sandbox->work.inTick) && !m_runningClick && !expression.starts_with("return ") && Api::m_owner != nullptr &&
      Api::m_owner->GetScriptingEngine() == this) {
    try {
      m_clickStatementIds[handle->Ref] = Api::m_owner->AddUiCallback(function);
    } catch (...) {
      // The caller will not receive the handle, so its reference is released here before the
      // exception goes on.
      Dispose(function);
      throw;
    }
  }
  return function;
}

// Runs a bound expression for a number. Something that is no function gives 0, and so does a
// result that cannot be converted; the text "12" gives 12. A script error is thrown, not logged.
double LuaEngine::EvaluateStateExpressionNumberValue(const ScriptObject& expression) {
  if (!IsLuaFunction(expression) || !PushHandle(expression)) return 0;
  std::string error;
  if (!ProtectedCall(0, 1, error)) throw std::runtime_error(error);
  const double value = static_cast<double>(lua_tonumber(m_luaEnv, -1));
  lua_pop(m_luaEnv, 1);
  return value;
}

std::string LuaEngine::EvaluateStateExpressionStringValue(const ScriptObject& expression) {
  if (!IsLuaFunction(expression) || !PushHandle(expression)) return {};
  std::string error;
  if (!ProtectedCall(0, 1, error)) throw std::runtime_error(error);
  std::string value;
  // Text and numbers have a text form here. Other results, booleans included, give an empty
  // string.
  if (lua_type(m_luaEnv, -1) == LUA_TSTRING || lua_type(m_luaEnv, -1) == LUA_TNUMBER) {
    std::size_t length = 0;
    const char* text = lua_tolstring(m_luaEnv, -1, &length);
    value.assign(text, length);
  }
  lua_pop(m_luaEnv, 1);
  return value;
}

bool LuaEngine::EvaluateStateExpressionBoolValue(const ScriptObject& expression) {
  if (!IsLuaFunction(expression) || !PushHandle(expression)) return false;
  std::string error;
  if (!ProtectedCall(0, 1, error)) throw std::runtime_error(error);
  // Lua's own rule for truth applies: nil and false are false, while 0 and the empty text are
  // true.
  const bool value = lua_toboolean(m_luaEnv, -1) != 0;
  lua_pop(m_luaEnv, 1);
  return value;
}

// Runs a click's or an event's statements through the built-in runner, which is told whether a
// tick is running. If the runner answers that they were deferred, they are requested again as a UI
// action under the id CreateStateExpression gave them.
void LuaEngine::RunStateStatements(const ScriptObject& statements) {
  if (!IsLuaFunction(statements) || !PushHandle(statements)) return;
  // Without a runner in the built-in script the statements are called directly, and nothing can be
  // deferred.
  if (m_runStateStatements == LUA_NOREF) {
    std::string error;
    if (!ProtectedCall(0, 0, error)) throw std::runtime_error(error);
    return;
  }
  // Between ticks (a click) the statements may change only the UI; a call of the simulation
  // stops them and they are recorded as a UI action of their id, run in the next tick.
  const bool betweenTicks = m_callDepth == 0 && !m_sandbox->work.inTick;
  lua_pushboolean(m_luaEnv, betweenTicks ? 1 : 0);
  // What a click compiles (a UI it builds) gets no id: the click happens in this game only.
  const bool wasRunningClick = m_runningClick;
  // Once set, the mark holds for statements nested inside the click. For those m_callDepth is
  // above 0, so betweenTicks alone would say false.
  m_runningClick = m_runningClick || betweenTicks;
  const bool wasBetweenTicks = Scripting::UiFrameApi::ClickBetweenTicks;
  Scripting::UiFrameApi::ClickBetweenTicks = m_runningClick;
  try {
    CallBuiltIn(m_runStateStatements, "RunStateStatements", 2, 1);
  } catch (...) {
    // Both marks are restored on this path as well. Left set, they would make later statements
    // count as part of a click.
    m_runningClick = wasRunningClick;
    Scripting::UiFrameApi::ClickBetweenTicks = wasBetweenTicks;
    throw;
  }
  m_runningClick = wasRunningClick;
  Scripting::UiFrameApi::ClickBetweenTicks = wasBetweenTicks;
  const bool deferred = lua_toboolean(m_luaEnv, -1) != 0;
  lua_pop(m_luaEnv, 1);
  if (!deferred) return;
  const auto* handle = std::get_if<Scripting::ScriptHandle>(&statements);
  const auto found = handle != nullptr ? m_clickStatementIds.find(handle->Ref) : m_clickStatementIds.end();
  if (found == m_clickStatementIds.end()) {
    VORN::Platform::Log::Error(
        "A click's statements can change the game only when a level script built their UI; they were stopped.");
    return;
  }
  // UiAction yields a callable for the id, which is invoked on the spot.
  Scripting::HostCallbacks::UiAction(found->second)();
}

// Collects the frames whose states changed. The script reports them one by one through the
// callback set in Initialize, which appends to `states`; entries already in the list stay.
void LuaEngine::GetModifiedStates(std::vector<VORN::Engine::Ui::InGameUILayoutComponent*>& states) {
  if (m_getModifiedStates == LUA_NOREF) return;
  // With this tick's budget spent the modified states are reported after a later tick.
  if (m_callDepth == 0 && m_sandbox->work.inTick && m_sandbox->work.TickSpent()) return;
  // The list is reachable from Lua only during this call: a later call of the callback cannot
  // write into a list its caller has already dropped.
  m_modifiedStates = &states;
  try {
    CallBuiltIn(m_getModifiedStates, "GetModifiedStates", 0, 0);
  } catch (...) {
    m_modifiedStates = nullptr;
    throw;
  }
  m_modifiedStates = nullptr;
}

// Puts the values into a table at 1, 2, 3 and so on and lets the built-in script convert it. A
// value that is pushed as nil still uses up its index, so the others keep their positions.
ScriptObject LuaEngine::ToLuaTable(std::span<const ScriptArgument> values) {
  lua_State* L = m_luaEnv;
  // Keeps the cast to int below in range.
  if (values.size() > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("ToLuaTable: too many items");
  lua_createtable(L, static_cast<int>(values.size()), 0);
  lua_Integer index = 0;
  for (const ScriptArgument& value : values) {
    if (lua_checkstack(L, 4) == 0) {
      lua_pop(L, 1);
      throw std::length_error("ToLuaTable: the interpreter stack cannot grow");
    }
    PushArgument(value);
    lua_rawseti(L, -2, ++index);
  }
  CallBuiltIn(m_toLuaTable, "ToLuaTable", 1, 1);
  return HoldTop();
}

ScriptObject LuaEngine::ToStringKeyValueLuaTable(const std::map<std::string, std::string>& dict) {
  lua_State* L = m_luaEnv;
  // The bound affects only the size hint; the loop stores all pairs in any case.
  lua_createtable(L, 0, static_cast<int>(std::min<std::size_t>(dict.size(), INT32_MAX)));
  for (const auto& [key, value] : dict) {
    lua_pushlstring(L, key.data(), key.size());
    lua_pushlstring(L, value.data(), value.size());
    lua_rawset(L, -3);
  }
  return HoldTop();
}

ScriptObject LuaEngine::ToGameData(const std::string& bytes) {
  // Pushed with its length, since binary data may contain zero bytes at which a plain C string
  // would end.
  lua_pushlstring(m_luaEnv, bytes.data(), bytes.size());
  CallBuiltIn(m_gameDataTable, "SetProtoGameData", 1, 1);
  return HoldTop();
}

ScriptObject LuaEngine::JsonToLuaTable(const std::string& json) {
  lua_pushlstring(m_luaEnv, json.data(), json.size());
  CallBuiltIn(m_jsonToLuaTable, "JsonToLuaTable", 1, 1);
  return HoldTop();
}

// Copies a table's array part into texts, one per position, so the list has as many entries as the
// table's raw length. {1, false, {}} gives "1", "false" and an empty text. A value that is no
// table gives nullopt, which differs from the empty list of an empty table.
std::optional<std::vector<std::string>> LuaEngine::LuaTableToStringList(const ScriptObject& value) {
  lua_State* L = m_luaEnv;
  if (!PushTable(value)) return std::nullopt;
  // Read raw: a script's metatable cannot run (or raise) inside the host.
  std::vector<std::string> list;
  for (lua_Integer i = 1; i <= static_cast<lua_Integer>(lua_rawlen(L, -1)); ++i) {
    lua_rawgeti(L, -1, i);
    switch (lua_type(L, -1)) {
      case LUA_TSTRING:
      case LUA_TNUMBER: {
        std::size_t length = 0;
        // lua_tolstring turns a number into text in place, but this is the copy on the stack, so
        // the table keeps its number.
        const char* text = lua_tolstring(L, -1, &length);
        list.emplace_back(text, length);
        break;
      }
      case LUA_TBOOLEAN: list.emplace_back(lua_toboolean(L, -1) != 0 ? "true" : "false"); break;
      default: list.emplace_back(); break;  // nil and values without a text form
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return list;
}

// Copies the entries with text keys of the table at `index` and leaves the stack as it was. Nested
// values are not followed.
std::map<std::string, VORN::Platform::AnalyticsValue> LuaEngine::LuaTableToDictionary(int index) {
  lua_State* L = m_luaEnv;
  index = lua_absindex(L, index);
  std::map<std::string, VORN::Platform::AnalyticsValue> map;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // Other keys are skipped. Calling lua_tolstring on a number key would change it in place, and
    // lua_next could not continue from it.
    if (lua_type(L, -2) == LUA_TSTRING) {
      std::size_t length = 0;
      const char* key = lua_tolstring(L, -2, &length);
      VORN::Platform::AnalyticsValue converted;
      switch (lua_type(L, -1)) {
        case LUA_TNUMBER:
          // Integers and floats are kept apart: 3 is stored as a 64-bit integer and 3.0 as a
          // double.
          if (lua_isinteger(L, -1)) converted = static_cast<std::int64_t>(lua_tointeger(L, -1));
          else converted = static_cast<double>(lua_tonumber(L, -1));
          break;
        case LUA_TBOOLEAN: converted = lua_toboolean(L, -1) != 0; break;
        case LUA_TSTRING: {
          std::size_t size = 0;
          const char* text = lua_tolstring(L, -1, &size);
          converted = std::string(text, size);
          break;
        }
        // A table, a function or the like keeps its key, with a default-constructed value.
        default: break;
      }
      map[std::string(key, length)] = std::move(converted);
    }
    // Drops the value and leaves the key, from which lua_next goes on.
    lua_pop(L, 1);
  }
  return map;
}

void LuaEngine::LogEvent(const std::string& key, const ScriptObject& table) {
  // No table at all is allowed and logs the event without parameters, whereas any other value that
  // is no table is an error.
  if (std::holds_alternative<std::monostate>(table)) {
    VORN::Platform::EventLogger::LogEvent(key, std::string_view());
    return;
  }
  if (!PushTable(table)) throw std::runtime_error("Event value must be a lua table.");
  auto parameters = LuaTableToDictionary(-1);
  lua_pop(m_luaEnv, 1);
  VORN::Platform::EventLogger::LogEvent(key, std::move(parameters));
}

// Accepts a number or a text, given either directly or as a handle to a Lua value. Anything else
// throws with a text that shows the value, and a boolean is read only for the sake of that text.
void LuaEngine::SetUserProperty(const std::string& key, const ScriptObject& value) {
  using VORN::Platform::EventLogger;
  if (const auto* number = std::get_if<double>(&value)) return EventLogger::SetUserProperty(key, *number);
  if (const auto* text = std::get_if<std::string>(&value)) return EventLogger::SetUserPropertyString(key, *text);
  std::string shown = Scripting::ScriptObjectText(value);
  if (PushHandle(value)) {
    lua_State* L = m_luaEnv;
    const int type = lua_type(L, -1);
    // Whole numbers have a call of their own, because a double cannot hold all 64-bit integers:
    // 9007199254740993 would become 9007199254740992.
    if (type == LUA_TNUMBER && lua_isinteger(L, -1)) {
      const auto whole = static_cast<std::int64_t>(lua_tointeger(L, -1));
      lua_pop(L, 1);
      return EventLogger::SetUserPropertyLong(key, whole);
    }
    if (type == LUA_TNUMBER || type == LUA_TSTRING) {
      std::size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      // Copied before the pop, since the characters belong to the Lua string on the stack.
      const std::string copy(text, length);
      const double number = static_cast<double>(lua_tonumber(L, -1));
      lua_pop(L, 1);
      if (type == LUA_TNUMBER) return EventLogger::SetUserProperty(key, number);
      return EventLogger::SetUserPropertyString(key, copy);
    }
    if (type == LUA_TBOOLEAN) shown = lua_toboolean(L, -1) != 0 ? "True" : "False";
    lua_pop(L, 1);
  }
  throw std::runtime_error("Invalid user property value: " + shown);
}

// Goes by the kind noted when HoldTop made the handle, without touching the interpreter.
bool LuaEngine::IsLuaFunction(const ScriptObject& value) {
  const auto* handle = std::get_if<ScriptHandle>(&value);
  return handle != nullptr && handle->Kind == ScriptHandleKind::Function;
}

// Walks from the custom data down through `keys` and leaves the value found on the stack. The keys
// {"Tower", "instance", "Red"} read data["Tower"]["instance"]["Red"]. A missing step, or one that
// is no table, gives false and pushes nothing; an empty list gives the whole table.
bool LuaEngine::PushCustomData(std::initializer_list<std::string_view> keys) {
  lua_State* L = m_luaEnv;
  if (m_customData == LUA_NOREF || m_customData == LUA_REFNIL) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_customData);
  for (std::string_view key : keys) {
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      return false;
    }
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, -2);
    // Removes the parent, so just one value of the walk is on the stack at a time, whatever the
    // depth.
    lua_remove(L, -2);
  }
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// This and the accessors below take a new reference at each call, so each result has to be
// disposed of separately. Missing data gives the empty object.
ScriptObject LuaEngine::GetAllCustomData() { return PushCustomData({}) ? HoldTop() : ScriptObject{}; }
ScriptObject LuaEngine::GetCustomDataByType(const std::string& typeName) {
  return PushCustomData({typeName}) ? HoldTop() : ScriptObject{};
}
ScriptObject LuaEngine::GetDefaultCustomDataByType(const std::string& typeName) {
  return PushCustomData({typeName, "default"}) ? HoldTop() : ScriptObject{};
}
ScriptObject LuaEngine::GetCustomDataByInstance(const std::string& typeName, const std::string& instanceName) {
  return PushCustomData({typeName, "instance", instanceName}) ? HoldTop() : ScriptObject{};
}

// Gives back the reference behind a handle. The empty object is accepted and ignored, while plain
// text, numbers and booleans throw, as they hold no reference. Copies of a handle share one
// reference, so only one of them may be disposed of.
void LuaEngine::Dispose(const ScriptObject& o) {
  if (std::holds_alternative<std::monostate>(o)) return;
  if (const auto* handle = std::get_if<ScriptHandle>(&o)) {
    // The id has to go together with the reference. luaL_ref hands freed numbers out again, and a
    // later function with the same number would otherwise inherit this click's id.
    if (const auto found = m_clickStatementIds.find(handle->Ref); found != m_clickStatementIds.end()) {
      using Api = Scripting::ScriptingSystem::ScriptingApi;
      if (Api::m_owner != nullptr && Api::m_owner->GetScriptingEngine() == this) Api::m_owner->ForgetUiCallback(found->second);
      m_clickStatementIds.erase(found);
    }
    // A handle may outlive the interpreter: once it is closed there is nothing left to release.
    if (m_luaEnv != nullptr && handle->Ref > 0) luaL_unref(m_luaEnv, LUA_REGISTRYINDEX, static_cast<int>(handle->Ref));
    return;
  }
  throw std::invalid_argument("Cannot dispose non-lua type " + Scripting::ScriptObjectTypeName(o));
}

// Logs the heap in bytes as the sandbox counts it, runs a full collection, and then logs Lua's own
// count in kilobytes.
void LuaEngine::GarbageCollect() {
  lua_State* L = m_luaEnv;
  VORN::Platform::Log::Warning("GarbageCollect - interpreter heap: " + std::to_string(m_sandbox->used) + " bytes");
  lua_gc(L, LUA_GCCOLLECT);
  VORN::Platform::Log::Warning("GarbageCollect - Lua memory: " + std::to_string(lua_gc(L, LUA_GCCOUNT)) + " KB");
}

// In whole kilobytes, as lua_gc counts; the remainder is dropped.
std::int32_t LuaEngine::GetMemorySize() { return lua_gc(m_luaEnv, LUA_GCCOUNT); }

std::optional<std::string> LuaEngine::GetCurrentStackTrace() {
  // Follows the main thread's stack. The frames of a coroutine are on a stack of its own and do
  // not appear.
  luaL_traceback(m_luaEnv, m_luaEnv, nullptr, 0);
  std::string trace = lua_tostring(m_luaEnv, -1);
  lua_pop(m_luaEnv, 1);
  return trace;
}

// Returns an empty text when profiling is off or the script's result is no text. The function is
// looked up at each call, since a dump is rarely needed.
std::string LuaEngine::DumpTriggerProfiling() {
  if (!m_options.EnableTriggerProfiling) return {};
  lua_State* L = m_luaEnv;
  int function = FetchGlobal("DumpTriggerProfiling");
  lua_rawgeti(L, LUA_REGISTRYINDEX, function);
  Release(function);
  std::string error;
  if (!ProtectedCall(0, 1, error)) throw std::runtime_error(error);
  std::size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  std::string dump = text != nullptr ? std::string(text, length) : std::string();
  lua_pop(L, 1);
  return dump;
}

// Closes the interpreter and may be called repeatedly: a null m_luaEnv marks the work as done.
// References are released while the state is still open, as luaL_unref needs it.
void LuaEngine::Dispose() {
  if (m_luaEnv == nullptr) return;
  Release(m_runInCoroutine);
  Release(m_resumeCoroutine);
  Release(m_customData);
  Release(m_builtInEnvironment);
  for (int* ref : {&m_toLuaTable, &m_gameDataTable, &m_jsonToLuaTable, &m_registerDataBindingVariable,
                   &m_registerDataBindingPath, &m_removeDataBindingPath, &m_updateDataBindingValues, &m_newState,
                   &m_createStateExpression, &m_getModifiedStates, &m_setField, &m_runStateStatements}) {
    Release(*ref);
  }
  // Finalizers that run while the interpreter closes are not bound by the last call's budget
  // (only the host's own exist: scripts cannot make any), but the memory limit holds to the end.
  lua_sethook(m_luaEnv, nullptr, 0, 0);
  m_sandbox->enforce = true;
  Platform::Lua::ForgetState(m_luaEnv);
  // lua_close runs the remaining finalizers, which destroy the C++ functions held in userdata, and
  // frees its memory through the sandbox's allocator. The sandbox can therefore be deleted only
  // after it returns.
  lua_close(m_luaEnv);
  m_luaEnv = nullptr;
  delete m_sandbox;
  m_sandbox = nullptr;
}

}  // namespace VORN::Scenes::LevelPlayer
