#include "Engine/Scripting/Lua/LuaScriptingEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>

#include <lua.hpp>

#include "Engine/Scripting/Compiler/LuaText.h"
#include "Engine/Scripting/Compiler/UserDataData.h"
#include "Engine/Scripting/Runtime/NoOpScriptingEngine.h"
#include "platform/log/Log.h"
#include "platform/lua/LuaMath.h"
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

namespace {

constexpr char kLibraryPrefix[] = "Assets/Bundles/Lua/";
constexpr char kLibrarySuffix[] = ".lua.txt";
constexpr char kHostFunctionMeta[] = "VORN.HostFunction";
// The instruction budget is counted in steps of this many instructions.
constexpr int kHookInterval = 1000;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The module name of a shared library: the asset path without prefix and suffix, "/" as ".".
std::string LibraryName(std::string_view path) {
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

void RawGetField(lua_State* L, int index, const char* name) {
  index = lua_absindex(L, index);
  lua_pushstring(L, name);
  lua_rawget(L, index);
}

void PushGlobals(lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS); }

void SetGlobalBool(lua_State* L, const char* name) {
  PushGlobals(L);
  lua_pushstring(L, name);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Creation numbers by address, for the allocator to keep on every object it makes: open
// addressing with linear probing, and removal by shifting the following entries back, so that
// keeping a number makes no allocation of its own (the slots only grow, by doubling). Numbers
// start at 1; 0 means none.
class BirthTable {
 public:
  std::uint64_t Find(const void* address) const noexcept {
    if (m_slots.empty()) return 0;
    for (std::size_t i = Home(address);; i = Next(i)) {
      if (m_slots[i].address == address) return m_slots[i].birth;
      if (m_slots[i].address == nullptr) return 0;
    }
  }
  // Sets the number of `address` (not null); may throw std::bad_alloc, leaving the table as it was.
  void Set(const void* address, std::uint64_t birth) {
    if ((m_count + 1) * 2 > m_slots.size()) Grow();
    std::size_t i = Home(address);
    while (m_slots[i].address != nullptr && m_slots[i].address != address) i = Next(i);
    if (m_slots[i].address == nullptr) ++m_count;
    m_slots[i] = {address, birth};
  }
  void Erase(const void* address) noexcept {
    if (m_slots.empty()) return;
    std::size_t hole = Home(address);
    while (m_slots[hole].address != address) {
      if (m_slots[hole].address == nullptr) return;
      hole = Next(hole);
    }
    // Entries after the hole that could not take their home slot move back into it.
    for (std::size_t i = Next(hole); m_slots[i].address != nullptr; i = Next(i)) {
      const std::size_t home = Home(m_slots[i].address);
      const bool staysPut = hole < i ? hole < home && home <= i : hole < home || home <= i;
      if (staysPut) continue;
      m_slots[hole] = m_slots[i];
      hole = i;
    }
    m_slots[hole] = {};
    --m_count;
  }

 private:
  struct Slot {
    const void* address = nullptr;
    std::uint64_t birth = 0;
  };
  std::size_t Home(const void* address) const noexcept {
    auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x) & (m_slots.size() - 1);
  }
  std::size_t Next(std::size_t i) const noexcept { return (i + 1) & (m_slots.size() - 1); }
  void Grow() {
    std::vector<Slot> old(m_slots.empty() ? std::size_t{1024} : m_slots.size() * 2);
    old.swap(m_slots);
    for (const Slot& slot : old) {
      if (slot.address == nullptr) continue;
      std::size_t i = Home(slot.address);
      while (m_slots[i].address != nullptr) i = Next(i);
      m_slots[i] = slot;
    }
  }
  std::vector<Slot> m_slots;  // a power of two in size, at most half full
  std::size_t m_count = 0;
};

}  // namespace

struct LuaEngine::Allocator {
  std::size_t used = 0;
  std::size_t limit = 0;
  bool enforce = false;
  // The creation number of every live table, function, full userdata and coroutine, by the
  // address of its block, and of the standard libraries' C functions: the iteration order of
  // such keys, which must not follow their addresses.
  BirthTable births;
  std::uint64_t nextBirth = 1;
};

void* LuaEngine::Allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) noexcept {
  auto* allocator = static_cast<Allocator*>(ud);
  const std::size_t old = ptr != nullptr ? osize : 0;  // without a block, osize tells the object kind
  if (nsize == 0) {
    if (ptr != nullptr) allocator->births.Erase(ptr);
    std::free(ptr);
    allocator->used -= old;
    return nullptr;
  }
  if (allocator->enforce && nsize > old && allocator->used - old + nsize > allocator->limit) return nullptr;
  void* block = std::realloc(ptr, nsize);
  if (block == nullptr) return nullptr;
  if (ptr == nullptr && (osize == LUA_TTABLE || osize == LUA_TFUNCTION || osize == LUA_TUSERDATA || osize == LUA_TTHREAD)) {
    try {
      allocator->births.Set(block, allocator->nextBirth++);
    } catch (...) {
      std::free(block);
      return nullptr;
    }
  }
  allocator->used = allocator->used - old + nsize;
  return block;
}

QuarneScriptingEngineProvider::QuarneScriptingEngineProvider(std::string triggerBuiltIn, LuaEngineHost* host)
    : m_triggerBuiltIn(std::move(triggerBuiltIn)), m_host(host) {}

Scripting::ScriptingEngine* QuarneScriptingEngineProvider::New(const Scripting::ScriptingEngineOptions& options) {
  return new QuarneScriptingEngine(m_triggerBuiltIn, options, m_host);
}

void QuarneScriptingEngineProvider::Dispose(Scripting::ScriptingEngine* engine) {
  auto* lua = dynamic_cast<QuarneScriptingEngine*>(engine);
  if (lua != nullptr) lua->Dispose();
  delete engine;
}

LuaEngine::QuarneScriptingEngine(std::string triggerBuiltIn, const Scripting::ScriptingEngineOptions& options,
                              LuaEngineHost* host, std::size_t memoryLimit)
    : m_triggerBuiltIn(std::move(triggerBuiltIn)), m_options(options), m_host(host != nullptr ? host : &m_defaultHost) {
  m_allocator = new Allocator;
  m_allocator->limit = memoryLimit;
  m_luaEnv = lua_newstate(&Allocate, m_allocator);
  if (m_luaEnv == nullptr) {
    delete m_allocator;
    m_allocator = nullptr;
    throw std::bad_alloc();
  }
  // Every coroutine copies this slot from the main state: the instruction hook finds its engine.
  *static_cast<LuaEngine**>(lua_getextraspace(m_luaEnv)) = this;
  lua_sethook(m_luaEnv, &InstructionHook, LUA_MASKCOUNT, kHookInterval);
  OpenSandbox();
  if (m_options.SkipLibraries) return;
  // The module loader is the only searcher require consults.
  lua_State* L = m_luaEnv;
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, LUA_LOADLIBNAME);
  lua_createtable(L, 1, 0);
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, &LuaLoaderSearcher, 1);
  lua_rawseti(L, -2, 1);
  lua_setfield(L, -2, "searchers");
  lua_pop(L, 2);
  // The native protobuf module "pb" is not part of this build; scripts that require it fail
  // with the loader's "Cannot find pb".
  AddLibraries("json", JsonLibraryPath);
  AddProtoLibraries();
}

LuaEngine::~QuarneScriptingEngine() { Dispose(); }

// Calls the library function held as upvalue 1 with the (adjusted) arguments on the stack.
static int CallOriginal(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}


// xpcall that runs the message handler after the failed call has unwound, under the same
// instruction budget as everything else (the interpreter runs a handler at the error point with
// its hooks off, so an endless handler could never be stopped). Yields inside the called
// function work as with pcall.
static int XpcallFinish(lua_State* L, int status, lua_KContext base) {
  if (status == LUA_OK || status == LUA_YIELD) return lua_gettop(L) - static_cast<int>(base);
  lua_pushvalue(L, 2);
  lua_insert(L, -2);
  lua_pcall(L, 1, 1, 0);  // the handler's result, or the handler's own error
  lua_pushboolean(L, 0);
  lua_insert(L, -2);
  return 2;
}

static int BoundedXpcall(lua_State* L) {
  const int given = lua_gettop(L);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  luaL_checkstack(L, given + 2, "too many arguments");
  lua_pushboolean(L, 1);
  lua_pushvalue(L, 1);
  for (int i = 3; i <= given; ++i) lua_pushvalue(L, i);
  const int status = lua_pcallk(L, given - 2, LUA_MULTRET, 0, given, &XpcallFinish);
  return XpcallFinish(L, status, given);
}

// setmetatable that refuses finalizers: the interpreter runs them with its hooks off, at times
// no script controls, so they could neither be bounded nor relied on.
static int NoFinalizerSetmetatable(lua_State* L) {
  if (lua_istable(L, 2)) {
    lua_pushliteral(L, "__gc");
    const bool finalizer = lua_rawget(L, 2) != LUA_TNIL;
    lua_pop(L, 1);
    if (finalizer) return luaL_error(L, "setmetatable: __gc finalizers are not available to level scripts");
  }
  return CallOriginal(L);
}


// a < b for the values at the absolute indices a and b: the comparator at 2, or Lua's <.
static bool SortLess(lua_State* L, int a, int b) {
  if (lua_isnil(L, 2)) return lua_compare(L, a, b, LUA_OPLT) != 0;
  lua_pushvalue(L, 2);
  lua_pushvalue(L, a);
  lua_pushvalue(L, b);
  lua_call(L, 2, 1);
  const bool less = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return less;
}

// table.sort as a stable merge sort. The interpreter's own sort picks random pivots once a
// partition turns out unbalanced (many equal keys), so the order of equal elements would differ
// between runs; this one keeps them in their original order, the same everywhere.
static int StableSort(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const lua_Integer count = luaL_len(L, 1);
  if (count < 2) return 0;
  luaL_argcheck(L, count < INT_MAX, 1, "array too big");
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  lua_createtable(L, static_cast<int>(count), 0);  // 3: the elements
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_geti(L, 1, i);
    lua_rawseti(L, 3, i);
  }
  lua_createtable(L, static_cast<int>(count), 0);  // 4: the merge target
  luaL_checkstack(L, 8, "sort");
  int from = 3;
  int to = 4;
  for (lua_Integer width = 1; width < count; width *= 2) {
    for (lua_Integer low = 1; low <= count; low += 2 * width) {
      const lua_Integer middle = std::min(low + width, count + 1);
      const lua_Integer high = std::min(low + 2 * width, count + 1);
      lua_Integer left = low;
      lua_Integer right = middle;
      lua_Integer out = low;
      while (left < middle && right < high) {
        lua_rawgeti(L, from, left);
        lua_rawgeti(L, from, right);
        const int top = lua_gettop(L);
        // The right one goes first only when strictly smaller: equal elements keep their order.
        if (SortLess(L, top, top - 1)) {
          lua_rawseti(L, to, out++);
          lua_pop(L, 1);
          ++right;
        } else {
          lua_pop(L, 1);
          lua_rawseti(L, to, out++);
          ++left;
        }
      }
      for (; left < middle; ++left) {
        lua_rawgeti(L, from, left);
        lua_rawseti(L, to, out++);
      }
      for (; right < high; ++right) {
        lua_rawgeti(L, from, right);
        lua_rawseti(L, to, out++);
      }
    }
    std::swap(from, to);
  }
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_rawgeti(L, from, i);
    lua_seti(L, 1, i);
  }
  return 0;
}

void LuaEngine::OpenSandbox() {
  lua_State* L = m_luaEnv;
  const luaL_Reg libraries[] = {{LUA_GNAME, luaopen_base},          {LUA_LOADLIBNAME, luaopen_package},
                                {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
                                {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},
                                {LUA_UTF8LIBNAME, luaopen_utf8}};
  for (const luaL_Reg& library : libraries) {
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
  lua_pushcfunction(L, &BoundedXpcall);
  lua_setfield(L, -2, "xpcall");
  lua_getfield(L, -1, "setmetatable");
  lua_pushcclosure(L, &NoFinalizerSetmetatable, 1);
  lua_setfield(L, -2, "setmetatable");
  // load reads text only.
  lua_getfield(L, -1, "load");
  lua_pushcclosure(L, &SafeLoad, 1);
  lua_setfield(L, -2, "load");
  // os: time only, from the host.
  lua_createtable(L, 0, 1);
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, &OsTime, 1);
  lua_setfield(L, -2, "time");
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "os");
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_insert(L, -2);
  lua_setfield(L, -2, "os");
  lua_pop(L, 1);
  // math.randomseed always takes a seed: without one it would read the wall clock.
  lua_getfield(L, -1, LUA_MATHLIBNAME);
  lua_getfield(L, -1, "randomseed");
  lua_pushvalue(L, -1);
  lua_pushcclosure(L, &RandomSeed, 1);
  lua_setfield(L, -3, "randomseed");
  lua_pushinteger(L, 0);  // opening math seeded from the clock; start from a fixed state
  lua_call(L, 1, 0);
  lua_pop(L, 1);
  lua_getfield(L, -1, LUA_TABLIBNAME);
  lua_pushcfunction(L, &StableSort);
  lua_setfield(L, -2, "sort");
  lua_pop(L, 1);
  // package: no native loading, no file searching; searchers are set by the constructor.
  lua_getfield(L, -1, LUA_LOADLIBNAME);
  for (const char* name : {"loadlib", "searchpath", "path", "cpath"}) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
  lua_createtable(L, 0, 0);
  lua_setfield(L, -2, "searchers");
  lua_pop(L, 1);
  // Traversals in a fixed order.
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, &OrderedNext, 1);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "next");
  lua_pushcclosure(L, &OrderedPairs, 1);
  lua_setfield(L, -2, "pairs");
  lua_pop(L, 1);
  RecordLibraryFunctions();
}

int LuaEngine::SafeLoad(lua_State* L) {
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  return CallOriginal(L);
}

int LuaEngine::OsTime(lua_State* L) {
  auto* self = static_cast<LuaEngine*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (lua_gettop(L) > 0 && !lua_isnil(L, 1)) return luaL_error(L, "os.time takes no arguments here");
  lua_Integer now = 0;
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

int LuaEngine::RandomSeed(lua_State* L) {
  if (lua_gettop(L) == 0) lua_pushinteger(L, 0);
  return CallOriginal(L);
}


namespace {

constexpr char kOrderKeys[] = "VORN.OrderKeys";            // table -> its keys in order (an array)
constexpr char kOrderPositions[] = "VORN.OrderPositions";  // table -> key -> position in that array

// The sort key of one table key. Plain data only: sorting runs no Lua and allocates nothing.
struct KeyOrder {
  int rank = 0;  // 0 number, 1 text, 2 boolean, 3 object by creation, 4 anything else by address
  bool isInteger = false;
  lua_Integer integer = 0;
  lua_Number number = 0;
  const char* text = nullptr;
  std::size_t length = 0;
  std::uint64_t order = 0;  // boolean value, creation number or address
  lua_Integer slot = 0;     // where the key sits in the unsorted array
};

// integer < number, exactly (a float key is never an integral value in integer range).
bool IntegerBelow(lua_Integer i, lua_Number f) {
  if (f >= 9223372036854775808.0) return true;
  if (f < -9223372036854775808.0) return false;
  return i <= static_cast<lua_Integer>(std::floor(f));
}

bool NumberBelow(const KeyOrder& a, const KeyOrder& b) {
  if (a.isInteger && b.isInteger) return a.integer < b.integer;
  if (!a.isInteger && !b.isInteger) return a.number < b.number;
  if (a.isInteger) return IntegerBelow(a.integer, b.number);
  return !IntegerBelow(b.integer, a.number);
}

bool KeyBelow(const KeyOrder& a, const KeyOrder& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  switch (a.rank) {
    case 0: return NumberBelow(a, b);
    case 1: {
      const int c = std::memcmp(a.text, b.text, std::min(a.length, b.length));
      return c != 0 ? c < 0 : a.length < b.length;
    }
    default: return a.order < b.order;
  }
}

}  // namespace

// The sort key of the value at `index`, read without running any Lua.
static KeyOrder OrderOf(lua_State* L, int index, const BirthTable& births) {
  KeyOrder key;
  switch (lua_type(L, index)) {
    case LUA_TNUMBER:
      key.rank = 0;
      key.isInteger = lua_isinteger(L, index) != 0;
      if (key.isInteger) key.integer = lua_tointeger(L, index);
      else key.number = lua_tonumber(L, index);
      break;
    case LUA_TSTRING:
      key.rank = 1;
      key.text = lua_tolstring(L, index, &key.length);
      break;
    case LUA_TBOOLEAN:
      key.rank = 2;
      key.order = lua_toboolean(L, index) != 0 ? 1 : 0;
      break;
    default: {
      const void* address = lua_topointer(L, index);
      // A coroutine's pointer is its state, which sits right after the extra space of its block.
      if (lua_type(L, index) == LUA_TTHREAD) address = static_cast<const char*>(address) - LUA_EXTRASPACE;
      const std::uint64_t birth = births.Find(address);
      if (birth != 0) {
        key.rank = 3;
        key.order = birth;
      } else {
        // Only the host makes these (light userdata, its own C functions): scripts cannot.
        key.rank = 4;
        key.order = reinterpret_cast<std::uintptr_t>(lua_topointer(L, index));
      }
      break;
    }
  }
  return key;
}

// Pushes the weak cache `name` (made when missing).
static void PushOrderCache(lua_State* L, const char* name) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, name) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, name);
}

// Sorts the keys of the table at 1 and caches them; leaves the key array and the position map.
static void BuildOrder(lua_State* L, const BirthTable& births) {
  lua_Integer count = 0;
  lua_createtable(L, 0, 0);  // raw: the keys as the table holds them
  const int raw = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_rawseti(L, raw, ++count);
  }
  // The sort array is interpreter memory, so a memory error leaves nothing behind.
  auto* keys = static_cast<KeyOrder*>(lua_newuserdatauv(L, sizeof(KeyOrder) * static_cast<std::size_t>(count), 0));
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_rawgeti(L, raw, i);
    keys[i - 1] = OrderOf(L, -1, births);  // the text stays alive in `raw`
    keys[i - 1].slot = i;
    lua_pop(L, 1);
  }
  std::sort(keys, keys + count, KeyBelow);
  lua_createtable(L, static_cast<int>(std::min<lua_Integer>(count, INT_MAX)), 0);
  const int sorted = lua_gettop(L);
  lua_createtable(L, 0, static_cast<int>(std::min<lua_Integer>(count, INT_MAX)));
  const int positions = lua_gettop(L);
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_rawgeti(L, raw, keys[i - 1].slot);
    lua_pushvalue(L, -1);
    lua_rawseti(L, sorted, i);
    lua_pushinteger(L, i);
    lua_rawset(L, positions);
  }
  PushOrderCache(L, kOrderKeys);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, sorted);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  PushOrderCache(L, kOrderPositions);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, positions);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  lua_replace(L, raw + 1);  // positions over the sort array
  lua_replace(L, raw);      // sorted over raw
}

int LuaEngine::OrderedNext(lua_State* L) {
  auto* self = static_cast<LuaEngine*>(lua_touserdata(L, lua_upvalueindex(1)));
  const auto& births = self->m_allocator->births;
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 2);
  const bool first = lua_isnil(L, 2);
  bool cached = false;
  if (!first) {
    PushOrderCache(L, kOrderKeys);
    lua_pushvalue(L, 1);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    PushOrderCache(L, kOrderPositions);
    lua_pushvalue(L, 1);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    cached = lua_istable(L, -1) && lua_istable(L, -2);
    if (!cached) lua_pop(L, 2);
  }
  if (!cached) BuildOrder(L, births);
  const int sorted = 3;
  const int positions = 4;
  const auto count = static_cast<lua_Integer>(lua_rawlen(L, sorted));
  lua_Integer at = 0;  // the position of the given key; the next one is returned
  if (!first) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, positions) == LUA_TNUMBER) {
      at = lua_tointeger(L, -1);
    } else {
      // A key the order does not hold (removed while a traversal of the same table started
      // over): go on after the place it would have.
      const KeyOrder given = OrderOf(L, 2, births);
      lua_Integer low = 0;
      lua_Integer high = count;  // keys[1..low] < given <= keys[high+1..]
      while (low < high) {
        const lua_Integer middle = low + (high - low + 1) / 2;
        lua_rawgeti(L, sorted, middle);
        const bool below = KeyBelow(OrderOf(L, -1, births), given);
        lua_pop(L, 1);
        if (below) low = middle;
        else high = middle - 1;
      }
      at = low;
      lua_rawgeti(L, sorted, at + 1);
      const bool same = at < count && lua_rawequal(L, -1, 2) != 0;
      lua_pop(L, 1);
      if (same) ++at;
    }
    lua_pop(L, 1);
  }
  for (lua_Integer i = at + 1; i <= count; ++i) {
    lua_rawgeti(L, sorted, i);
    lua_pushvalue(L, -1);
    if (lua_rawget(L, 1) != LUA_TNIL) return 2;  // removed keys are skipped
    lua_pop(L, 2);
  }
  // The traversal is over: the order is dropped, so that it holds no memory.
  for (const char* name : {kOrderKeys, kOrderPositions}) {
    PushOrderCache(L, name);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  lua_pushnil(L);
  return 1;
}

int LuaEngine::OrderedPairs(lua_State* L) {
  luaL_checkany(L, 1);
  if (luaL_getmetafield(L, 1, "__pairs") != LUA_TNIL) {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 3);
    return 3;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

void LuaEngine::RecordLibraryFunctions() {
  // The standard libraries' functions are no objects of the interpreter: they get creation
  // numbers in the order of their names, the same in every run.
  lua_State* L = m_luaEnv;
  std::vector<std::string> globals;
  PushGlobals(L);
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) globals.emplace_back(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  std::sort(globals.begin(), globals.end());
  auto record = [&](int index) {
    if (lua_iscfunction(L, index) && m_allocator->births.Find(lua_topointer(L, index)) == 0)
      m_allocator->births.Set(lua_topointer(L, index), m_allocator->nextBirth++);
  };
  for (const std::string& name : globals) {
    RawGetField(L, -1, name.c_str());
    record(-1);
    if (lua_istable(L, -1)) {
      std::vector<std::string> fields;
      lua_pushnil(L);
      while (lua_next(L, -2) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) fields.emplace_back(lua_tostring(L, -2));
        lua_pop(L, 1);
      }
      std::sort(fields.begin(), fields.end());
      for (const std::string& field : fields) {
        RawGetField(L, -1, field.c_str());
        record(-1);
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

void LuaEngine::InstructionHook(lua_State* L, lua_Debug* /*ar*/) {
  auto* self = *static_cast<LuaEngine**>(lua_getextraspace(L));
  if (!self->m_overBudget) {
    self->m_executed += static_cast<std::uint64_t>(lua_gethookcount(L));
    if (self->m_executed <= self->m_instructionLimit) {
      // A coroutine that was stopped in an earlier call counts in the usual steps again.
      if (lua_gethookcount(L) != kHookInterval) lua_sethook(L, &InstructionHook, LUA_MASKCOUNT, kHookInterval);
      return;
    }
    self->m_overBudget = true;
  }
  // From now on every instruction fails, so that no pcall of the script can keep it going.
  lua_sethook(L, &InstructionHook, LUA_MASKCOUNT, 1);
  luaL_error(L, "Script stopped: it ran more than %I instructions in one call (an endless loop?)",
             static_cast<lua_Integer>(self->m_instructionLimit));
}

int LuaEngine::HostFunctionTrampoline(lua_State* L) {
  auto* function = static_cast<LuaHostFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
  int results = -1;
  try {
    results = (*function)(L);
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
  } catch (...) {
    lua_pushliteral(L, "host function failed");
  }
  if (results < 0) return lua_error(L);
  return results;
}

void LuaEngine::PushHostFunction(lua_State* L, LuaHostFunction function, int upvalues) {
  void* block = lua_newuserdatauv(L, sizeof(LuaHostFunction), 0);
  new (block) LuaHostFunction(std::move(function));
  if (luaL_newmetatable(L, kHostFunctionMeta) != 0) {
    lua_pushcfunction(L, [](lua_State* state) -> int {
      static_cast<LuaHostFunction*>(lua_touserdata(state, 1))->~LuaHostFunction();
      return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
  }
  lua_setmetatable(L, -2);
  if (upvalues > 0) lua_insert(L, -(upvalues + 1));  // the function's block becomes upvalue 1
  lua_pushcclosure(L, &HostFunctionTrampoline, 1 + upvalues);
}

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
    lua_pushliteral(L, "VORN");
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_pushlstring(L, name.data(), name.size());
  PushHostFunction(L, std::move(function));
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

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
    if (StartsWith(path, "Assets/Bundles/Lua/protobuf") || StartsWith(path, "Assets/Bundles/Lua/vorn") ||
        StartsWith(path, "Assets/Bundles/Lua/google"))
      m_libraries[LibraryName(path)] = bytes;
  }
}

void LuaEngine::AddModuleLibraries(const std::string& moduleName) {
  if (moduleName.find("://") != std::string::npos) return;
  m_moduleLibraries[moduleName] = ModuleChunk(moduleName);
}

int LuaEngine::LuaLoaderSearcher(lua_State* L) {
  auto* self = static_cast<LuaEngine*>(lua_touserdata(L, lua_upvalueindex(1)));
  std::size_t length = 0;
  const char* raw = luaL_checklstring(L, 1, &length);
  bool loaded = false;
  {
    // Every C++ object lives in this block, so that it is gone before a Lua error unwinds.
    try {
      const std::string name(raw, length);
      std::string source;
      std::string error;
      if (self->LuaLoader(name, source, error)) {
        const std::string chunkName = "=" + name;
        loaded = luaL_loadbufferx(L, source.data(), source.size(), chunkName.c_str(), "t") == LUA_OK;
      } else {
        lua_pushlstring(L, error.data(), error.size());
      }
    } catch (const std::exception& e) {
      lua_pushstring(L, e.what());
    }
  }
  if (!loaded) return lua_error(L);
  lua_pushvalue(L, 1);
  return 2;
}

bool LuaEngine::LuaLoader(const std::string& name, std::string& source, std::string& error) {
  if (const auto library = m_libraries.find(name); library != m_libraries.end()) {
    source = library->second;
    return true;
  }
  m_reloadScripts.insert(name);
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
  const std::string key = m_currentModuleName + "/" + name;
  if (m_additionalScripts.count(key) != 0) return GetAdditionalScript(key, source, error);
  error = "Cannot find " + name;
  return false;
}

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
    if (!m_visitedSctipts.insert(key).second) {
      lua_pop(L, 1);
      error = "Detect cross reference: " + key;
      return false;
    }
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
      LogScriptException(failure);
    }
  }
  lua_pop(L, 1);
  source = ModuleChunk(key);
  return true;
}

void LuaEngine::LogScriptException(const std::string& message) {
  if (m_host->LogApplicationException(message)) return;
  VORN::Platform::Log::Exception(std::runtime_error(message));
}

bool LuaEngine::ProtectedCall(int args, int results, std::string& error) {
  lua_State* L = m_luaEnv;
  const bool previous = m_allocator->enforce;
  m_allocator->enforce = true;
  if (m_callDepth == 0) {
    // A new call from the host: a fresh instruction budget.
    m_executed = 0;
    m_overBudget = false;
    lua_sethook(L, &InstructionHook, LUA_MASKCOUNT, kHookInterval);
  }
  ++m_callDepth;
  const int status = lua_pcall(L, args, results, 0);
  --m_callDepth;
  m_allocator->enforce = previous;
  if (status == LUA_OK) return true;
  std::size_t length = 0;
  const char* message = lua_tolstring(L, -1, &length);
  if (message != nullptr) {
    error.assign(message, length);
  } else {
    error = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
  }
  lua_pop(L, 1);
  return false;
}

bool LuaEngine::RunChunk(std::string_view text, const std::string& chunkName, int results, std::string& error) {
  lua_State* L = m_luaEnv;
  const std::string name = "=" + chunkName;
  const bool previous = m_allocator->enforce;
  m_allocator->enforce = true;
  const int status = luaL_loadbufferx(L, text.data(), text.size(), name.c_str(), "t");
  m_allocator->enforce = previous;
  if (status != LUA_OK) {
    const char* message = lua_tostring(L, -1);
    error = message != nullptr ? message : "cannot load chunk " + chunkName;
    lua_pop(L, 1);
    return false;
  }
  return ProtectedCall(0, results, error);
}

int LuaEngine::FetchGlobal(const char* name) {
  lua_State* L = m_luaEnv;
  PushGlobals(L);
  RawGetField(L, -1, name);
  lua_remove(L, -2);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return LUA_NOREF;
  }
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

void LuaEngine::Release(int& ref) {
  if (m_luaEnv != nullptr && ref != LUA_NOREF && ref != LUA_REFNIL) luaL_unref(m_luaEnv, LUA_REGISTRYINDEX, ref);
  ref = LUA_NOREF;
}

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

bool LuaEngine::PushHandle(const ScriptObject& object) {
  const auto* handle = std::get_if<ScriptHandle>(&object);
  if (handle == nullptr || handle->Ref <= 0) return false;
  lua_rawgeti(m_luaEnv, LUA_REGISTRYINDEX, handle->Ref);
  return true;
}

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
        lua_pushnil(L);
        return;
      }
      lua_createtable(L, 0, static_cast<int>(record.Fields.size()));
      for (const auto& [name, field] : record.Fields) {
        lua_pushlstring(L, name.data(), name.size());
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
        if (luaL_getmetatable(L, record.TypeName.c_str()) == LUA_TTABLE) lua_setmetatable(L, -2);
        else lua_pop(L, 1);
      }
    }
  };
  std::visit(Pusher{*this, L}, argument);
}

ScriptObject LuaEngine::Evaluate(const std::string& text, const std::string& chunkName) {
  std::string error;
  if (!RunChunk(text, chunkName, 1, error)) {
    LogScriptException(error);
    return {};
  }
  return HoldTop();
}

void LuaEngine::Initialize(const std::vector<Scripting::NamedScript>* scripts,
                        const std::vector<Scripting::NamedScript>* generatedScripts,
                        const VORN::Engine::Data::UserDataData* generatedUserData, const std::string& /*protoDataBytes*/,
                        std::int32_t randomSeed, const std::map<std::string, std::string>* registryModuleEntryMap,
                        const std::map<std::string, std::vector<Scripting::NamedScript>>* additionalScriptData) {
  lua_State* L = m_luaEnv;
  std::string error;
  if (m_host->EnableDebugDeterministicLog()) SetGlobalBool(L, "record_trigger_function_calls");
  // Lua's random numbers follow the level's seed.
  PushGlobals(L);
  RawGetField(L, -1, LUA_MATHLIBNAME);
  RawGetField(L, -1, "randomseed");
  lua_pushinteger(L, randomSeed);
  const bool seeded = ProtectedCall(1, 0, error);
  lua_pop(L, 2);
  if (!seeded) throw std::runtime_error(error);
  if (m_options.EnableTriggerProfiling) SetGlobalBool(L, "enable_trigger_profiling");
  // Errors of the built-in script leave Initialize.
  if (!RunChunk(m_triggerBuiltIn, "builtin", 0, error)) throw std::runtime_error(error);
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
  if (!RunChunk("return function(t, k, v) t[k] = v end", "=assignment", 1, error)) throw std::runtime_error(error);
  m_setField = luaL_ref(L, LUA_REGISTRYINDEX);
  // The states report themselves through this callback while GetModifiedStates runs.
  if (int setCallback = FetchGlobal("SetModifiedStateCallback"); setCallback != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, setCallback);
    Release(setCallback);
    PushHostFunction(L, [this](lua_State* S) {
      auto* ui = static_cast<VORN::Engine::Ui::InGameUILayoutComponent*>(lua_touserdata(S, 1));
      if (m_modifiedStates != nullptr) m_modifiedStates->push_back(ui);
      return 0;
    });
    if (!ProtectedCall(1, 0, error)) throw std::runtime_error(error);
  }
  // The level data reaches scripts in its JSON form.
  if (int setDecoder = FetchGlobal("SetGameDataDecoder"); setDecoder != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, setDecoder);
    Release(setDecoder);
    PushHostFunction(L, [](lua_State* S) {
      std::size_t length = 0;
      const char* bytes = luaL_checklstring(S, 1, &length);
      vorn::engine::proto::DataFile data;
      if (!VORN::Proto::ParseBinary(std::string_view(bytes, length), data)) {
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
  if (callbacks != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, callbacks);
    PushHostFunction(L, [this](lua_State* S) {
      const char* path = luaL_checkstring(S, 1);
      m_dataBindingValues[path] = Scripting::ScriptValue::FromNil();
      return 0;
    });
    PushHostFunction(L, [this](lua_State* S) {
      const char* path = luaL_checkstring(S, 1);
      const lua_Number number = luaL_checknumber(S, 2);
      m_dataBindingValues[path] = Scripting::ScriptValue::FromNumber(number);
      return 0;
    });
    PushHostFunction(L, [this](lua_State* S) {
      const char* path = luaL_checkstring(S, 1);
      const char* text = luaL_checkstring(S, 2);
      m_dataBindingValues[path] = Scripting::ScriptValue::FromString(std::string(text));
      return 0;
    });
    if (!ProtectedCall(3, 0, error)) throw std::runtime_error(error);
    Release(callbacks);
  }
  if (m_options.EnableTriggerProfiling) {
    int setup = FetchGlobal("SetupTriggerProfilingHook");
    lua_rawgeti(L, LUA_REGISTRYINDEX, setup);
    if (!ProtectedCall(0, 0, error)) throw std::runtime_error(error);
    Release(setup);
  }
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
    const ScriptObject custom = HoldTop();
    if (const auto* handle = std::get_if<ScriptHandle>(&custom)) m_customData = static_cast<int>(handle->Ref);
    if (!RunChunk("customData = nil", "chunk", 0, error)) LogScriptException(error);
  }

  if (scripts != nullptr) {
    for (const auto& [key, text] : *scripts) {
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
        continue;
      }
      if (lua_gettop(L) > top) {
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
  lua_settop(L, gameModules - 1);

  if (generatedScripts != nullptr) {
    for (const auto& [name, text] : *generatedScripts) {
      std::string failure;
      if (!RunChunk(text, name, 0, failure)) LogScriptException(failure);
    }
  }
}

bool LuaEngine::HasRoomFor(std::size_t arguments) {
  // The callee, the handle, the arguments and what a record needs while it is built.
  if (arguments < 100000 && lua_checkstack(m_luaEnv, static_cast<int>(arguments) + 8) != 0) return true;
  LogScriptException("Too many arguments for a script call: " + std::to_string(arguments));
  return false;
}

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
    lua_pop(L, 2);
    return {std::nullopt, count, false};
  }
  RawGetField(L, -1, "wait");
  const float wait = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  RawGetField(L, -1, "use_real_time");
  const bool realTime = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return {Scripting::ValidatedCallback{HoldTop()}, wait, realTime};
}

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
  if (!HasRoomFor(arguments.size())) return {};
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

void LuaEngine::CallDirect(const Scripting::ValidatedCallback& callback, std::span<const ScriptArgument> arguments) {
  const auto* handle = std::get_if<ScriptHandle>(&callback.Callback);
  if (handle == nullptr || handle->Kind != ScriptHandleKind::Function) {
    LogScriptException("Expect a function but got: " + Scripting::ScriptObjectText(callback.Callback) + "@" +
                       Scripting::ScriptObjectTypeName(callback.Callback));
    return;
  }
  if (!HasRoomFor(arguments.size())) return;
  PushHandle(callback.Callback);
  for (const ScriptArgument& argument : arguments) PushArgument(argument);
  std::string error;
  if (!ProtectedCall(static_cast<int>(arguments.size()), 0, error)) LogScriptException(error);
}

void LuaEngine::CallBuiltIn(int ref, const char* name, int args, int results) {
  lua_State* L = m_luaEnv;
  if (ref == LUA_NOREF || ref == LUA_REFNIL) {
    lua_pop(L, args);
    throw std::runtime_error(std::string("The built-in script has no function ") + name);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_insert(L, -args - 1);
  std::string error;
  if (!ProtectedCall(args, results, error)) throw std::runtime_error(error);
}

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
  m_dataBindingValues.erase(path);
}

std::optional<std::map<std::string, Scripting::ScriptValue>> LuaEngine::GetDataBindingValues() {
  if (m_updateDataBindingValues != LUA_NOREF) CallBuiltIn(m_updateDataBindingValues, "UpdateDataBindingValues", 0, 0);
  return m_dataBindingValues;
}

ScriptObject LuaEngine::NewState(VORN::Engine::Ui::InGameUILayoutComponent* stateRoot) {
  lua_pushlightuserdata(m_luaEnv, stateRoot);
  CallBuiltIn(m_newState, "NewState", 1, 1);
  return HoldTop();
}

// The state operations ignore handles that are not tables; the assignment itself runs in Lua,
// so that the state notices it.
void LuaEngine::SetStateStringValue(const ScriptObject& state, const std::string& name, const std::string& value) {
  lua_State* L = m_luaEnv;
  if (!PushTable(state)) return;
  lua_pushlstring(L, name.data(), name.size());
  lua_pushlstring(L, value.data(), value.size());
  CallBuiltIn(m_setField, "(assignment)", 3, 0);
}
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

ScriptObject LuaEngine::CreateStateExpression(const ScriptObject& state, const std::string& expression) {
  lua_State* L = m_luaEnv;
  PushObject(state);
  lua_pushlstring(L, expression.data(), expression.size());
  CallBuiltIn(m_createStateExpression, "CreateStateExpression", 2, 1);
  return HoldTop();
}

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
  const bool value = lua_toboolean(m_luaEnv, -1) != 0;
  lua_pop(m_luaEnv, 1);
  return value;
}

void LuaEngine::RunStateStatements(const ScriptObject& statements) {
  if (!IsLuaFunction(statements) || !PushHandle(statements)) return;
  std::string error;
  if (!ProtectedCall(0, 0, error)) throw std::runtime_error(error);
}

void LuaEngine::GetModifiedStates(std::vector<VORN::Engine::Ui::InGameUILayoutComponent*>& states) {
  if (m_getModifiedStates == LUA_NOREF) return;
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

ScriptObject LuaEngine::ToLuaTable(std::span<const ScriptArgument> values) {
  lua_State* L = m_luaEnv;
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
  lua_createtable(L, 0, static_cast<int>(std::min<std::size_t>(dict.size(), INT32_MAX)));
  for (const auto& [key, value] : dict) {
    lua_pushlstring(L, key.data(), key.size());
    lua_pushlstring(L, value.data(), value.size());
    lua_rawset(L, -3);
  }
  return HoldTop();
}

ScriptObject LuaEngine::ToGameData(const std::string& bytes) {
  lua_pushlstring(m_luaEnv, bytes.data(), bytes.size());
  CallBuiltIn(m_gameDataTable, "SetProtoGameData", 1, 1);
  return HoldTop();
}

ScriptObject LuaEngine::JsonToLuaTable(const std::string& json) {
  lua_pushlstring(m_luaEnv, json.data(), json.size());
  CallBuiltIn(m_jsonToLuaTable, "JsonToLuaTable", 1, 1);
  return HoldTop();
}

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

std::map<std::string, VORN::Platform::AnalyticsValue> LuaEngine::LuaTableToDictionary(int index) {
  lua_State* L = m_luaEnv;
  index = lua_absindex(L, index);
  std::map<std::string, VORN::Platform::AnalyticsValue> map;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      std::size_t length = 0;
      const char* key = lua_tolstring(L, -2, &length);
      VORN::Platform::AnalyticsValue converted;
      switch (lua_type(L, -1)) {
        case LUA_TNUMBER:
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
        default: break;
      }
      map[std::string(key, length)] = std::move(converted);
    }
    lua_pop(L, 1);
  }
  return map;
}

void LuaEngine::LogEvent(const std::string& key, const ScriptObject& table) {
  if (std::holds_alternative<std::monostate>(table)) {
    VORN::Platform::EventLogger::LogEvent(key, std::string_view());
    return;
  }
  if (!PushTable(table)) throw std::runtime_error("Event value must be a lua table.");
  auto parameters = LuaTableToDictionary(-1);
  lua_pop(m_luaEnv, 1);
  VORN::Platform::EventLogger::LogEvent(key, std::move(parameters));
}

void LuaEngine::SetUserProperty(const std::string& key, const ScriptObject& value) {
  using VORN::Platform::EventLogger;
  if (const auto* number = std::get_if<double>(&value)) return EventLogger::SetUserProperty(key, *number);
  if (const auto* text = std::get_if<std::string>(&value)) return EventLogger::SetUserPropertyString(key, *text);
  std::string shown = Scripting::ScriptObjectText(value);
  if (PushHandle(value)) {
    lua_State* L = m_luaEnv;
    const int type = lua_type(L, -1);
    if (type == LUA_TNUMBER && lua_isinteger(L, -1)) {
      const auto whole = static_cast<std::int64_t>(lua_tointeger(L, -1));
      lua_pop(L, 1);
      return EventLogger::SetUserPropertyLong(key, whole);
    }
    if (type == LUA_TNUMBER || type == LUA_TSTRING) {
      std::size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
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

bool LuaEngine::IsLuaFunction(const ScriptObject& value) {
  const auto* handle = std::get_if<ScriptHandle>(&value);
  return handle != nullptr && handle->Kind == ScriptHandleKind::Function;
}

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
    lua_remove(L, -2);
  }
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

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

void LuaEngine::Dispose(const ScriptObject& o) {
  if (std::holds_alternative<std::monostate>(o)) return;
  if (const auto* handle = std::get_if<ScriptHandle>(&o)) {
    if (m_luaEnv != nullptr && handle->Ref > 0) luaL_unref(m_luaEnv, LUA_REGISTRYINDEX, static_cast<int>(handle->Ref));
    return;
  }
  throw std::invalid_argument("Cannot dispose non-lua type " + Scripting::ScriptObjectTypeName(o));
}

void LuaEngine::GarbageCollect() {
  lua_State* L = m_luaEnv;
  VORN::Platform::Log::Warning("GarbageCollect - interpreter heap: " + std::to_string(m_allocator->used) + " bytes");
  lua_gc(L, LUA_GCCOLLECT);
  VORN::Platform::Log::Warning("GarbageCollect - Lua memory: " + std::to_string(lua_gc(L, LUA_GCCOUNT)) + " KB");
}

std::int32_t LuaEngine::GetMemorySize() { return lua_gc(m_luaEnv, LUA_GCCOUNT); }

std::optional<std::string> LuaEngine::GetCurrentStackTrace() {
  luaL_traceback(m_luaEnv, m_luaEnv, nullptr, 0);
  std::string trace = lua_tostring(m_luaEnv, -1);
  lua_pop(m_luaEnv, 1);
  return trace;
}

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

void LuaEngine::Dispose() {
  if (m_luaEnv == nullptr) return;
  Release(m_runInCoroutine);
  Release(m_resumeCoroutine);
  Release(m_customData);
  for (int* ref : {&m_toLuaTable, &m_gameDataTable, &m_jsonToLuaTable, &m_registerDataBindingVariable,
                   &m_registerDataBindingPath, &m_removeDataBindingPath, &m_updateDataBindingValues, &m_newState,
                   &m_createStateExpression, &m_getModifiedStates, &m_setField}) {
    Release(*ref);
  }
  // Finalizers that run while the interpreter closes are not bound by the last call's budget.
  lua_sethook(m_luaEnv, nullptr, 0, 0);
  lua_close(m_luaEnv);
  m_luaEnv = nullptr;
  delete m_allocator;
  m_allocator = nullptr;
}

}  // namespace VORN::Scenes::LevelPlayer
