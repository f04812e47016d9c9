/*
 * Runs an embedded Lua state with a reduced set of libraries and carries values, calls and errors
 * between C++ and scripts. The constructor stores the environment pointer and the userdata
 * metatables in the registry before OpenSandbox, which already creates host functions that need
 * them. Script code started from C++ runs under lua_pcall and ends either as a thrown LuaError or
 * as LuaRefs gathered by TakeResults; calls from scripts pass through Trampoline, which turns C++
 * exceptions into Lua errors. LuaRefs watch the shared Core weakly, so they can outlive the
 * environment. Routines are coroutines anchored in the registry, stepped once by StartRoutine and
 * then by Tick.
 */
#include "Shell/Lua/LuaEnv.h"

#include <map>
#include <utility>

#include <lua.hpp>

#include "platform/log/Log.h"
#include "platform/lua/LuaMath.h"

namespace VORN::BrackMoor::Lua {

namespace {

constexpr const char* EnvKey = "VORN.AppLuaEnv";
constexpr const char* FunctionMeta = "VORN.HostFunction";
constexpr const char* RoutineMeta = "VORN.Routine";

// Runs only the destructor: the userdata block itself belongs to Lua, which frees it after __gc.
int CollectFunction(lua_State* L) {
  static_cast<HostFunction*>(lua_touserdata(L, 1))->~HostFunction();
  return 0;
}

// Gives up this userdata's share of the status; C++ holders and waiting routines keep theirs.
int CollectRoutine(lua_State* L) {
  static_cast<RoutineHandle*>(lua_touserdata(L, 1))->~RoutineHandle();
  return 0;
}

// Entry point of each function made by PushFunction; upvalue 1 is the userdata holding the C++
// callable. A result count of -1 marks a failure, so a host function that returns 0 has succeeded
// with no results.
int Trampoline(lua_State* L) {
  auto* function = static_cast<HostFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
  int results = -1;
  {
    std::string error;
    try {
      results = (*function)(L);
    } catch (const std::exception& failure) {
      error = failure.what();
    } catch (...) {
      error = "host function failed";
    }
    // The message is copied onto the Lua stack here, because the std::string must be destroyed
    // before lua_error, which may leave by longjmp and skip destructors.
    if (results < 0) lua_pushlstring(L, error.data(), error.size());
  }
  if (results < 0) return lua_error(L);
  return results;
}

// load(chunk [, chunkname [, mode [, env]]]) with text chunks only, whatever mode says.
int TextLoad(lua_State* L) {
  lua_settop(L, 4);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 4, LUA_MULTRET);
  return lua_gettop(L);
}

// print(...) into the engine log. The line is gathered in a Lua buffer, so that a __tostring
// that fails leaves no C++ object behind.
int Print(lua_State* L) {
  const int count = lua_gettop(L);
  luaL_Buffer line;
  luaL_buffinit(L, &line);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) luaL_addchar(&line, '\t');
    // luaL_tolstring pushes the text and luaL_addvalue pops it again, which keeps the stack
    // balanced as the buffer requires. print(1, "a") gives "1", a tab and "a" as one log line.
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&line);
  }
  luaL_pushresult(&line);
  std::size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  Platform::Log::Info(std::string_view(text, length));
  return 0;
}

// Copies by length, so embedded zero bytes survive. A table or nil as error value has no text and
// gets the fixed message; a number is turned into a string in its stack slot.
std::string ErrorText(lua_State* L, int index) {
  std::size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  return text != nullptr ? std::string(text, length) : std::string("a Lua error (not a string)");
}

// Protected body of LuaRef::Field: (value, key) -> value[key].
int GetField(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

}  // namespace

// Shared so that LuaRefs can tell whether the state still exists: L becomes null once it is
// closed, and the weak pointers expire when LuaEnv lets go of its Core.
struct LuaEnv::Core {
  lua_State* L = nullptr;
  std::map<std::string, HostFunction, std::less<>> builtins;
  std::vector<ModuleLoader> loaders;
};

// One registry slot, shared by all copies of a LuaRef and released with the last. The weak pointer
// keeps a held value from prolonging the environment's life, and luaL_unref ignores LUA_NOREF and
// LUA_REFNIL.
struct LuaRef::Holder {
  std::weak_ptr<LuaEnv::Core> core;
  int ref = LUA_NOREF;
  ~Holder() {
    if (const auto alive = core.lock(); alive && alive->L != nullptr) luaL_unref(alive->L, LUA_REGISTRYINDEX, ref);
  }
};

// ---- LuaRef

// A held nil has the reference LUA_REFNIL: it holds nothing.
bool LuaRef::IsValid() const noexcept {
  return m_holder && !m_holder->core.expired() && m_holder->ref != LUA_NOREF && m_holder->ref != LUA_REFNIL;
}

// The validity check must come first: with an expired Core, lock() returns null and reading L
// through it would crash. The other accessors rely on the same order.
int LuaRef::Type() const {
  if (!IsValid()) return LUA_TNONE;
  lua_State* L = m_holder->core.lock()->L;
  const int type = lua_rawgeti(L, LUA_REGISTRYINDEX, m_holder->ref);
  lua_pop(L, 1);
  return type;
}

bool LuaRef::IsFunction() const { return Type() == LUA_TFUNCTION; }

void LuaRef::Push(lua_State* L) const {
  if (IsValid()) lua_rawgeti(L, LUA_REGISTRYINDEX, m_holder->ref);
  else lua_pushnil(L);
}

// Runs on the main state and restores its stack height both on success and on a Lua error. The
// argument pusher must return exactly the number of values it pushed, since lua_pcall finds the
// function by counting down from the top.
std::vector<LuaRef> LuaRef::Call(const ArgumentPusher& arguments) const {
  if (!IsValid()) throw LuaError("call of a Lua value that is gone");
  lua_State* L = m_holder->core.lock()->L;
  const int base = lua_gettop(L);
  Push(L);
  // Checked before the arguments are pushed, while the value still sits at base + 1 for the
  // message.
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_settop(L, base);
    throw LuaError("attempt to call a " + std::string(luaL_typename(L, base + 1)) + " value");
  }
  const int count = arguments ? arguments(L) : 0;
  if (lua_pcall(L, count, LUA_MULTRET, 0) != LUA_OK) {
    std::string message = ErrorText(L, -1);
    lua_settop(L, base);
    throw LuaError(message);
  }
  return LuaEnv::Of(L)->TakeResults(base);
}

// Catches LuaError alone; another exception type thrown by the argument pusher reaches the caller.
bool LuaRef::CallLogged(std::string_view what, const ArgumentPusher& arguments) const {
  try {
    Call(arguments);
    return true;
  } catch (const LuaError& error) {
    Platform::Log::Error(std::string(what) + ": " + error.what());
    return false;
  }
}

LuaRef LuaRef::Field(std::string_view name) const {
  if (Type() != LUA_TTABLE) return {};
  lua_State* L = m_holder->core.lock()->L;
  const int base = lua_gettop(L);
  // value[name] with its metamethods (a class's methods sit behind __index), in a protected
  // call: an error raised by a metamethod comes back here instead of unwinding through C++.
  lua_pushcfunction(L, &GetField);
  Push(L);
  lua_pushlstring(L, name.data(), name.size());
  if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
    std::string message = ErrorText(L, -1);
    lua_settop(L, base);
    throw LuaError(message);
  }
  // For a missing field this holds nil, whose reference is LUA_REFNIL, so the returned LuaRef
  // reports itself invalid.
  LuaRef field = LuaEnv::Of(L)->Hold(-1);
  lua_settop(L, base);
  return field;
}

// Numbers give no value here: the type test comes before lua_tolstring, which would otherwise
// convert them.
std::optional<std::string> LuaRef::AsString() const {
  if (Type() != LUA_TSTRING) return std::nullopt;
  lua_State* L = m_holder->core.lock()->L;
  Push(L);
  std::string text = ErrorText(L, -1);
  lua_pop(L, 1);
  return text;
}

RoutineHandle LuaRef::AsRoutine() const {
  if (Type() != LUA_TUSERDATA) return nullptr;
  lua_State* L = m_holder->core.lock()->L;
  Push(L);
  RoutineHandle handle = LuaEnv::ToRoutine(L, -1);
  lua_pop(L, 1);
  return handle;
}

// ---- LuaEnv

LuaEnv::LuaEnv() : m_core(std::make_shared<Core>()) {
  m_state = luaL_newstate();
  if (m_state == nullptr) throw LuaError("cannot create a Lua state");
  m_core->L = m_state;
  // The registry is shared by the main state and all its coroutines, so Of finds the environment
  // from a routine's thread too.
  lua_pushlightuserdata(m_state, this);
  lua_setfield(m_state, LUA_REGISTRYINDEX, EnvKey);
  // The two userdata kinds the host makes: their C++ values are destroyed by __gc, and scripts
  // can neither read nor replace their metatables.
  for (const auto& [name, collect] : {std::pair{FunctionMeta, &CollectFunction}, std::pair{RoutineMeta, &CollectRoutine}}) {
    luaL_newmetatable(m_state, name);
    lua_pushcfunction(m_state, collect);
    lua_setfield(m_state, -2, "__gc");
    lua_pushboolean(m_state, 0);
    lua_setfield(m_state, -2, "__metatable");
    lua_pop(m_state, 1);
  }
  OpenSandbox();
}

// L stays set until lua_close returns: closing runs __gc on the stored host functions, and a
// LuaRef captured by one of them still releases its slot in the open state. Afterwards L is null
// and the Core is dropped, so LuaRefs that remain never touch the closed state.
LuaEnv::~LuaEnv() {
  m_routines.clear();
  lua_close(m_state);
  m_core->L = nullptr;
  m_core.reset();
}

LuaEnv* LuaEnv::Of(lua_State* L) noexcept {
  lua_getfield(L, LUA_REGISTRYINDEX, EnvKey);
  auto* env = static_cast<LuaEnv*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return env;
}

void LuaEnv::OpenSandbox() {
  lua_State* L = m_state;
  const luaL_Reg libraries[] = {{LUA_GNAME, luaopen_base},        {LUA_COLIBNAME, luaopen_coroutine},
                                {LUA_TABLIBNAME, luaopen_table},  {LUA_STRLIBNAME, luaopen_string},
                                {LUA_MATHLIBNAME, luaopen_math},  {LUA_UTF8LIBNAME, luaopen_utf8},
                                {LUA_OSLIBNAME, luaopen_os}};
  for (const luaL_Reg& library : libraries) {
    // The last argument, 1, also sets the global; the module enters package.loaded as well, which
    // is why the os table has to be replaced in both places below.
    luaL_requiref(L, library.name, library.func, 1);
    lua_pop(L, 1);
  }
  // Must follow the loop, which opens the standard math table.
  Platform::Lua::InstallDeterministicMath(L);
  // The globals table stays at the bottom of this function's stack until the last pop; the
  // negative indices below count on it.
  lua_pushglobaltable(L);
  for (const char* name : {"dofile", "loadfile"}) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
  // The base library's load is captured as upvalue 1 before the global is overwritten, so only
  // TextLoad can still reach it.
  lua_getfield(L, -1, "load");
  lua_pushcclosure(L, &TextLoad, 1);
  lua_setfield(L, -2, "load");
  lua_pushcfunction(L, &Print);
  lua_setfield(L, -2, "print");
  // string.dump is gone: nothing here loads bytecode.
  lua_getfield(L, -1, LUA_STRLIBNAME);
  lua_pushnil(L);
  lua_setfield(L, -2, "dump");
  lua_pop(L, 1);
  // os: time, date and clock only.
  lua_getfield(L, -1, LUA_OSLIBNAME);
  lua_createtable(L, 0, 3);
  for (const char* name : {"time", "date", "clock"}) {
    lua_getfield(L, -2, name);
    lua_setfield(L, -2, name);
  }
  // Drops the full os table and leaves the reduced one on top. It then goes into the globals and
  // into the loaded table, so that require("os") yields the same three functions as the global.
  lua_remove(L, -2);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, LUA_OSLIBNAME);
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_insert(L, -2);
  lua_setfield(L, -2, LUA_OSLIBNAME);
  // package: only the table of loaded modules.
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "loaded");
  lua_setfield(L, -3, "package");
  lua_pop(L, 1);  // loaded table
  // Upvalue 1 is the environment and upvalue 2 the loaded table; Require reads them by these
  // numbers.
  lua_pushlightuserdata(L, this);
  // The table of loaded modules rides along as an upvalue: no registry look-up per require.
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_pushcclosure(L, &LuaEnv::Require, 2);
  lua_setfield(L, -2, "require");
  // Routine.Start(f, ...): a host routine.
  lua_createtable(L, 0, 1);
  SetFunction(L, "Start", [](lua_State* S) {
    if (lua_type(S, 1) != LUA_TFUNCTION) throw LuaError("Routine.Start: argument 1 must be a function");
    PushRoutine(S, Of(S)->StartRoutine(1, lua_gettop(S) - 1));
    return 1;
  });
  SetFunction(L, "IsDone", [](lua_State* S) {
    const RoutineHandle handle = ToRoutine(S, 1);
    if (!handle) throw LuaError("Routine.IsDone: argument 1 must be a routine");
    lua_pushboolean(S, handle->done ? 1 : 0);
    return 1;
  });
  lua_setfield(L, -2, "Routine");
  lua_pop(L, 1);
}

// Leaves the module's value in package.loaded, so later calls return at the first look-up. Stack
// slot 1 is the name and slot 2 the loaded table throughout.
int LuaEnv::Require(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return luaL_error(L, "require: the module name must be a string");
  lua_settop(L, 1);
  lua_pushvalue(L, lua_upvalueindex(2));  // 2: the loaded modules
  lua_pushvalue(L, 1);
  // A stored false counts as not loaded, so such a module is looked up and run again.
  if (lua_rawget(L, 2) != LUA_TNIL && lua_toboolean(L, -1)) return 1;
  lua_pop(L, 1);
  auto* env = static_cast<LuaEnv*>(lua_touserdata(L, lua_upvalueindex(1)));
  bool found = false;
  int status = LUA_OK;
  {
    // The name stays a view of the Lua string (argument 1 is held on the stack); each loader gets
    // its own copy to resolve, and the resolved path is turned into the chunk name in place.
    std::size_t length = 0;
    const char* raw = lua_tolstring(L, 1, &length);
    const std::string_view name(raw, length);
    Core& core = *env->m_core;
    if (const auto builtin = core.builtins.find(name); builtin != core.builtins.end()) {
      // Pushed as a Lua function so that a built-in and a compiled chunk are both called the same
      // way below, with the name as argument.
      PushFunction(L, builtin->second);
      found = true;
    } else {
      for (const ModuleLoader& loader : core.loaders) {
        std::string path(name);
        std::optional<std::string_view> source;
        try {
          source = loader(path);
        } catch (const std::exception& failure) {
          // A loader that throws is logged and treated as not having the module, so the next one
          // is still asked.
          Platform::Log::Error("require " + std::string(name) + ": " + failure.what());
        }
        if (!source) continue;
        // A leading '@' tells Lua that the chunk name is a file name: "@a/b" appears in messages
        // as a/b:1: rather than as quoted source.
        path.insert(path.begin(), '@');
        // A compile error leaves its message on the stack and still counts as found: no further
        // loader is tried, and the message is raised below.
        status = luaL_loadbufferx(L, source->data(), source->size(), path.c_str(), "t");
        found = true;
        break;
      }
    }
    if (!found) {
      const std::string message = "module '" + std::string(name) + "' not found";
      lua_pushlstring(L, message.data(), message.size());
    }
  }
  // Raised only once the C++ values above are gone.
  if (!found || status != LUA_OK) return lua_error(L);
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  // A module that returns nothing is recorded as true; storing nil would leave no entry, and the
  // next require would run it again.
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
  }
  lua_pushvalue(L, 1);
  lua_pushvalue(L, -2);
  lua_rawset(L, 2);
  return 1;
}

// Also switches the collector to incremental mode; the final 0 leaves the step size as it is.
void LuaEnv::SetGcParameters(int pause, int stepMultiplier) { lua_gc(m_state, LUA_GCINC, pause, stepMultiplier, 0); }

void LuaEnv::FullGc() {
  lua_gc(m_state, LUA_GCSTEP, 0);
  lua_gc(m_state, LUA_GCCOLLECT);
}

void LuaEnv::GcStep() { lua_gc(m_state, LUA_GCSTEP, 0); }

void LuaEnv::AddBuiltin(std::string name, HostFunction open) { m_core->builtins[std::move(name)] = std::move(open); }

void LuaEnv::AddLoader(ModuleLoader loader) { m_core->loaders.push_back(std::move(loader)); }

std::vector<LuaRef> LuaEnv::DoString(std::string_view text, std::string_view chunkName) {
  lua_State* L = m_state;
  const int base = lua_gettop(L);
  const std::string chunk(chunkName);
  // Either call leaves one error value on top when it fails, so compile and run errors share the
  // handling below.
  if (luaL_loadbufferx(L, text.data(), text.size(), chunk.c_str(), "t") != LUA_OK ||
      lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
    std::string message = ErrorText(L, -1);
    lua_settop(L, base);
    throw LuaError(message);
  }
  return TakeResults(base);
}

std::vector<LuaRef> LuaEnv::Require(std::string_view name, std::string_view chunkName) {
  // The C function require, called with the name as its argument: nothing of the name is ever
  // compiled. The chunk name marks the call in tracebacks.
  lua_State* L = m_state;
  const int base = lua_gettop(L);
  lua_getglobal(L, "require");
  PushString(L, name);
  if (lua_pcall(L, 1, LUA_MULTRET, 0) != LUA_OK) {
    std::string message = std::string(chunkName) + ": " + ErrorText(L, -1);
    lua_settop(L, base);
    throw LuaError(message);
  }
  return TakeResults(base);
}

// Keeps positions: results 1, nil, "x" become three LuaRefs, the second invalid. With base 3 they
// lie at 4 to 6, and the top returns to 3.
std::vector<LuaRef> LuaEnv::TakeResults(int base) {
  std::vector<LuaRef> results;
  for (int i = base + 1; i <= lua_gettop(m_state); ++i) results.push_back(Hold(i));
  lua_settop(m_state, base);
  return results;
}

LuaRef LuaEnv::Global(std::string_view name) {
  lua_pushglobaltable(m_state);
  lua_pushlstring(m_state, name.data(), name.size());
  // A raw read runs no metamethod of the globals table, so no script error can arise outside a
  // protected call.
  lua_rawget(m_state, -2);
  LuaRef value = lua_isnil(m_state, -1) ? LuaRef() : Hold(-1);
  lua_pop(m_state, 2);
  return value;
}

// Takes an index on the main state's stack, which is left unchanged: luaL_ref pops the copy pushed
// here.
LuaRef LuaEnv::Hold(int index) {
  LuaRef value;
  value.m_holder = std::make_shared<LuaRef::Holder>();
  value.m_holder->core = m_core;
  lua_pushvalue(m_state, index);
  value.m_holder->ref = luaL_ref(m_state, LUA_REGISTRYINDEX);
  return value;
}

LuaRef LuaEnv::Hold(lua_State* L, int index) {
  if (L == m_state) return Hold(index);
  lua_pushvalue(L, index);
  lua_xmove(L, m_state, 1);
  LuaRef value = Hold(-1);
  lua_pop(m_state, 1);
  return value;
}

// The closure keeps the userdata alive as its upvalue, so the callable is destroyed when Lua
// collects the function. Setting the metatable after construction means __gc never sees raw
// memory.
void LuaEnv::PushFunction(lua_State* L, HostFunction function) {
  void* block = lua_newuserdatauv(L, sizeof(HostFunction), 0);
  new (block) HostFunction(std::move(function));
  luaL_setmetatable(L, FunctionMeta);
  lua_pushcclosure(L, &Trampoline, 1);
}

void LuaEnv::SetFunction(lua_State* L, const char* name, HostFunction function) {
  PushFunction(L, std::move(function));
  lua_setfield(L, -2, name);
}

void LuaEnv::PushRoutine(lua_State* L, RoutineHandle handle) {
  void* block = lua_newuserdatauv(L, sizeof(RoutineHandle), 0);
  new (block) RoutineHandle(std::move(handle));
  luaL_setmetatable(L, RoutineMeta);
}

RoutineHandle LuaEnv::ToRoutine(lua_State* L, int index) {
  // Gives null for anything without the routine metatable, so the cast is reached only for blocks
  // made by PushRoutine.
  void* block = luaL_testudata(L, index, RoutineMeta);
  return block != nullptr ? *static_cast<RoutineHandle*>(block) : nullptr;
}

RoutineHandle LuaEnv::StartRoutine(int index, int arguments) {
  lua_State* L = m_state;
  index = lua_absindex(L, index);
  // Lua does not keep a coroutine alive through a C pointer; the registry reference does, until
  // the routine ends and the reference is released.
  lua_State* thread = lua_newthread(L);
  const int threadRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, index);
  for (int i = 1; i <= arguments; ++i) lua_pushvalue(L, index + i);
  lua_xmove(L, thread, arguments + 1);
  // Starting with the current tick number makes the next step wait for the following Tick: a
  // routine started in pass 6 is skipped in pass 6 and resumed in pass 7.
  Routine routine{threadRef, thread, std::make_shared<RoutineStatus>(), nullptr, m_tick};
  RoutineHandle handle = routine.status;
  // A routine that ends in its first step never enters the list; its handle is returned with done
  // already set.
  if (Resume(routine, arguments)) {
    m_routines.push_back(std::move(routine));
  } else {
    luaL_unref(L, LUA_REGISTRYINDEX, threadRef);
  }
  return handle;
}

// Returns true while the coroutine is suspended, false once it has ended; the caller must then
// release the thread reference.
bool LuaEnv::Resume(Routine& routine, int arguments) {
  lua_State* thread = routine.thread;
  int results = 0;
  const int status = lua_resume(thread, m_state, arguments, &results);
  if (status == LUA_YIELD) {
    // The first yielded value lies at -results: for yield(handle, 7) that is -2. Anything other
    // than a routine handle gives null, which means waiting for the next Tick.
    routine.waitingFor = results > 0 ? ToRoutine(thread, -results) : nullptr;
    lua_pop(thread, results);
    return true;
  }
  if (status != LUA_OK) {
    routine.status->error = ErrorText(thread, -1);
    Platform::Log::Error("Lua routine failed: " + routine.status->error);
  }
  // Set after a failure too, otherwise routines waiting for this one would never go on.
  routine.status->done = true;
  return false;
}

// Goes through the list in order. If B ends in this pass, a waiting A placed after B resumes in
// the same pass, while an A placed before B resumes at the next Tick.
void LuaEnv::Tick() {
  ++m_tick;
  // Routines started during this pass run their first step at once and their next one at the
  // following Tick.
  for (std::size_t i = 0; i < m_routines.size();) {
    Routine& routine = m_routines[i];
    if (routine.lastTick == m_tick || (routine.waitingFor && !routine.waitingFor->done)) {
      ++i;
      continue;
    }
    routine.lastTick = m_tick;
    routine.waitingFor.reset();
    // The resumed script may start routines, and the push_back that follows can reallocate the
    // vector and leave `routine` dangling. New entries are only appended, so index i still names
    // this routine afterwards.
    Routine copy = routine;
    if (Resume(copy, 0)) {
      m_routines[i] = std::move(copy);
      ++i;
    } else {
      luaL_unref(m_state, LUA_REGISTRYINDEX, copy.threadRef);
      // The next routine moves into position i, so i is not advanced.
      m_routines.erase(m_routines.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// ---- Argument helpers

std::string ArgString(lua_State* L, int index, std::string_view function) {
  if (lua_type(L, index) != LUA_TSTRING) {
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a string");
  }
  return ErrorText(L, index);
}

// Only a missing or nil argument counts as absent; another wrong type still throws.
std::optional<std::string> OptString(lua_State* L, int index, std::string_view function) {
  if (lua_isnoneornil(L, index)) return std::nullopt;
  return ArgString(L, index, function);
}

// Numeric strings such as "5" are refused. Integers beyond 2^53 may be rounded, as the result is a
// double.
double ArgNumber(lua_State* L, int index, std::string_view function) {
  if (lua_type(L, index) != LUA_TNUMBER) {
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a number");
  }
  return lua_tonumber(L, index);
}

// Follows Lua truth and never throws: missing, nil and false are false, while 0 and "" are true.
bool ArgBool(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

void PushString(lua_State* L, std::string_view text) { lua_pushlstring(L, text.data(), text.size()); }

}  // namespace VORN::BrackMoor::Lua
