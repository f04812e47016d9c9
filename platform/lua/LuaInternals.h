#pragma once
// The few internals of the Lua 5.4 interpreter that VORN reads: the layout of its tables, table
// nodes, strings and values, and the functions of its archive that the work meter stands in
// front of (LuaWork.cpp). Lua installs no header for any of this, so it is declared here, for
// the 5.4 series on 64-bit targets (x86-64 and arm64 lay these out alike), and checked by
// tests/platform/lua/LuaWork_test.cpp against what the interpreter itself reports. Only
// platform/lua includes this header.

#include <cstddef>
#include <cstdint>

#include <lua.hpp>

static_assert(LUA_VERSION_NUM == 504, "platform/lua reads the internals of Lua 5.4");
static_assert(sizeof(void*) == 8 && sizeof(lua_Integer) == 8 && sizeof(lua_Number) == 8,
              "platform/lua reads the internals of 64-bit builds");

namespace VORN::Platform::Lua::Internals {

// Type tags with their variant bits (lobject.h's makevariant) and the collectable bit.
constexpr std::uint8_t kTagNil = 0;
constexpr std::uint8_t kTagFalse = 1;
constexpr std::uint8_t kTagTrue = 1 | (1 << 4);
constexpr std::uint8_t kTagInteger = 3;
constexpr std::uint8_t kTagFloat = 3 | (1 << 4);
constexpr std::uint8_t kTagShortString = 4;
constexpr std::uint8_t kTagLongString = 4 | (1 << 4);
constexpr std::uint8_t kCollectable = 1 << 6;

// The metamethod events the meter tells apart (ltm.h's TMS).
constexpr int kEventIndex = 0;
constexpr int kEventMode = 3;

union Value {
  void* object;
  lua_Integer integer;
  lua_Number number;
};

struct TValue {
  Value value;
  std::uint8_t tag;
};

struct TString {
  void* next;
  std::uint8_t tag;
  std::uint8_t marked;
  std::uint8_t extra;
  std::uint8_t shortLength;
  unsigned int hash;
  std::size_t longLength;  // for a short string, the link of its hash bucket
  // the bytes follow
};
constexpr std::size_t kStringHeader = sizeof(TString);

struct Node {
  Value value;
  std::uint8_t valueTag;
  std::uint8_t keyTag;
  int next;  // offset to the next node of the chain, 0 at its end
  Value key;
};

struct Table {
  void* next;
  std::uint8_t tag;
  std::uint8_t marked;
  std::uint8_t flags;
  std::uint8_t logNodes;  // the hash part holds 2^logNodes nodes
  unsigned int arrayLimit;
  TValue* array;
  Node* nodes;
  Node* lastFree;
  Table* metatable;
  void* gcList;
};
constexpr std::uint8_t kArrayLimitNotRealSize = 1 << 7;  // ltable.h's BITRAS

// Where the interpreter's global state keeps its string hash seed, counted from the state's
// allocator field (the first field of the global state).
constexpr std::size_t kSeedOffset = 96;

}  // namespace VORN::Platform::Lua::Internals

// The interpreter's own functions the meter calls through to (ltable.c, ltm.c, ldebug.c,
// lstring.c, lgc.c), with opaque pointers where their types are not declared above.
extern "C" {
const VORN::Platform::Lua::Internals::TValue* luaH_get(VORN::Platform::Lua::Internals::Table* t,
                                                       const VORN::Platform::Lua::Internals::TValue* key);
const VORN::Platform::Lua::Internals::TValue* luaH_getint(VORN::Platform::Lua::Internals::Table* t, lua_Integer key);
const VORN::Platform::Lua::Internals::TValue* luaH_getshortstr(VORN::Platform::Lua::Internals::Table* t,
                                                               VORN::Platform::Lua::Internals::TString* key);
const VORN::Platform::Lua::Internals::TValue* luaH_getstr(VORN::Platform::Lua::Internals::Table* t,
                                                          VORN::Platform::Lua::Internals::TString* key);
int luaH_next(lua_State* L, VORN::Platform::Lua::Internals::Table* t, void* key);
void luaH_finishset(lua_State* L, VORN::Platform::Lua::Internals::Table* t,
                    const VORN::Platform::Lua::Internals::TValue* key, const VORN::Platform::Lua::Internals::TValue* slot,
                    VORN::Platform::Lua::Internals::TValue* value);
void luaH_set(lua_State* L, VORN::Platform::Lua::Internals::Table* t, const VORN::Platform::Lua::Internals::TValue* key,
              VORN::Platform::Lua::Internals::TValue* value);
void luaH_setint(lua_State* L, VORN::Platform::Lua::Internals::Table* t, lua_Integer key,
                 VORN::Platform::Lua::Internals::TValue* value);
unsigned int luaH_realasize(const VORN::Platform::Lua::Internals::Table* t);
std::size_t luaO_str2num(const char* s, VORN::Platform::Lua::Internals::TValue* o);
unsigned int luaS_hashlongstr(VORN::Platform::Lua::Internals::TString* s);
const VORN::Platform::Lua::Internals::TValue* luaT_gettm(VORN::Platform::Lua::Internals::Table* events, int event,
                                                         VORN::Platform::Lua::Internals::TString* name);
const VORN::Platform::Lua::Internals::TValue* luaT_gettmbyobj(lua_State* L, const VORN::Platform::Lua::Internals::TValue* o,
                                                              int event);
void luaT_getvarargs(lua_State* L, void* callInfo, void* where, int wanted);
int luaG_traceexec(lua_State* L, const void* pc);
}
