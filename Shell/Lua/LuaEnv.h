#pragma once
// LuaEnv: the app-level Lua environment on Lua 5.4, and the thin binding helpers the shell's
// bindings use.
//
// The environment follows the sandbox rules of level Lua: base without dofile and loadfile, load
// reads text chunks only; coroutine, string (without dump), table, math (on the project's own
// double functions), utf8; os holds time, date and clock; no io, no debug, no native modules.
// require is our own: it finds a module in package.loaded, then among the built-in modules
// (AddBuiltin), then through the module loaders (AddLoader) in the order they were added; their
// sources are loaded as text only. Nothing reaches the file system.
//
// Host functions (PushFunction) are C++ callables: they check their arguments (ArgString, ...)
// and throw to fail; the error becomes a Lua error raised after the C++ frames are gone.
// Values held by C++ (LuaRef) keep a registry reference that is released with the last copy,
// or never touched again once the environment is gone.
//
// Host routines: Routine.Start(f, ...) runs f as a coroutine, its first step at once and the
// next ones at Tick (once per rendered frame). Yielding nothing waits one frame; yielding a
// routine handle waits until that routine has ended. Routine.Start returns the handle; C++ waits
// for one with co_await on a RoutineHandle. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace VORN::BrackMoor::Lua {

// A script error (compile or run time) or a refused call; the message is the interpreter's.
class LuaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A host function: reads its arguments from the stack, pushes its results and returns how many.
using HostFunction = std::function<int(lua_State*)>;
// Pushes the arguments of a call and returns how many.
using ArgumentPusher = std::function<int(lua_State*)>;
// A module loader: takes a module name (which it may replace with the resolved path, used as
// the chunk name) and returns the module's source, or none when it does not have it. The text
// must stay valid until the loader is called again (it is compiled at once).
using ModuleLoader = std::function<std::optional<std::string_view>(std::string& name)>;

// The end of a host routine, shared by its handle and whoever waits for it.
struct RoutineStatus {
  bool done = false;
  std::string error;  // empty unless the routine ended with an error
  bool IsDone() const noexcept { return done; }
};
using RoutineHandle = std::shared_ptr<RoutineStatus>;

// Awaitable from a C++ routine: co_await RoutineWait{handle}.
struct RoutineWait {
  RoutineHandle handle;
  bool IsDone() const noexcept { return handle == nullptr || handle->done; }
};

class LuaEnv;

// A Lua value held by C++.
class LuaRef {
 public:
  LuaRef() = default;
  // False for an empty reference, a held nil, or a value whose environment is gone.
  bool IsValid() const noexcept;
  int Type() const;  // LUA_T*; LUA_TNONE when invalid or the environment is gone
  bool IsFunction() const;
  // Pushes the value (nil when invalid); the environment must be alive.
  void Push(lua_State* L) const;
  // Calls the function with the pushed arguments; the results, or LuaError.
  std::vector<LuaRef> Call(const ArgumentPusher& arguments = {}) const;
  // The same, logging a failure as an error instead of raising it; false on failure.
  bool CallLogged(std::string_view what, const ArgumentPusher& arguments = {}) const;
  // table[name] of a held table, following __index as Lua's own indexing does; an invalid
  // reference when the field is nil or this is no table. An error raised by a metamethod is
  // thrown as LuaError.
  LuaRef Field(std::string_view name) const;
  std::optional<std::string> AsString() const;
  // The routine handle this value is, or null.
  RoutineHandle AsRoutine() const;

 private:
  friend class LuaEnv;
  struct Holder;
  std::shared_ptr<Holder> m_holder;
};

class LuaEnv {
 public:
  struct Core;  // the state's shared part, which held values check before releasing
  LuaEnv();
  ~LuaEnv();
  LuaEnv(const LuaEnv&) = delete;
  LuaEnv& operator=(const LuaEnv&) = delete;

  lua_State* State() const noexcept { return m_state; }
  // The environment a host function runs in.
  static LuaEnv* Of(lua_State* L) noexcept;

  // The incremental collector's pause and step multiplier.
  void SetGcParameters(int pause, int stepMultiplier);
  // One collector step, then a full collection.
  void FullGc();
  void GcStep();

  // A module that require finds under `name` before any loader: `open` pushes the module's value.
  void AddBuiltin(std::string name, HostFunction open);
  void AddLoader(ModuleLoader loader);

  // Runs `text` (text only) as the chunk `chunkName`; its results, or LuaError.
  std::vector<LuaRef> DoString(std::string_view text, std::string_view chunkName);
  // require(name) through the C API (the name is an argument, never part of source text); the
  // results as an array (element 0 is the module's value), or LuaError.
  std::vector<LuaRef> Require(std::string_view name, std::string_view chunkName);
  // The global `name` (an invalid reference when it is nil).
  LuaRef Global(std::string_view name);
  // Holds the value at `index`.
  LuaRef Hold(int index);
  // Holds the value at `index` of the stack of `L`, this environment's main state or one of its
  // threads (a host function called from a routine runs on the routine's thread).
  LuaRef Hold(lua_State* L, int index);
  // Holds the values above `base` on the stack and pops them.
  std::vector<LuaRef> TakeResults(int base);

  // Makes `function` a Lua function and pushes it.
  static void PushFunction(lua_State* L, HostFunction function);
  // Sets table[name] = host function for the table on top of the stack.
  static void SetFunction(lua_State* L, const char* name, HostFunction function);
  // Pushes a routine handle as a script value.
  static void PushRoutine(lua_State* L, RoutineHandle handle);
  static RoutineHandle ToRoutine(lua_State* L, int index);

  // Starts the function at `index` (with the `arguments` values above it) as a host routine:
  // its first step runs now. Returns its handle.
  RoutineHandle StartRoutine(int index, int arguments);
  // Resumes the routines that can go on; once per rendered frame.
  void Tick();
  std::size_t RunningRoutines() const noexcept { return m_routines.size(); }

 private:
  struct Routine {
    int threadRef;
    lua_State* thread;
    RoutineHandle status;
    RoutineHandle waitingFor;
    std::uint64_t lastTick;
  };
  static int Require(lua_State* L);
  bool Resume(Routine& routine, int arguments);
  void OpenSandbox();

  lua_State* m_state = nullptr;
  std::shared_ptr<Core> m_core;
  std::vector<Routine> m_routines;
  std::uint64_t m_tick = 0;
};

// ---- Argument helpers for host functions: they throw LuaError naming the argument. ----
std::string ArgString(lua_State* L, int index, std::string_view function);
std::optional<std::string> OptString(lua_State* L, int index, std::string_view function);
double ArgNumber(lua_State* L, int index, std::string_view function);
bool ArgBool(lua_State* L, int index);
void PushString(lua_State* L, std::string_view text);

}  // namespace VORN::BrackMoor::Lua
