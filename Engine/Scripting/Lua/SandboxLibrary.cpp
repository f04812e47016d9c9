#include "Engine/Scripting/Lua/SandboxLibrary.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <lua.hpp>

#include "Engine/Scripting/Lua/LuaPatterns.h"
#include "Engine/Scripting/Lua/Sandbox.h"
#include "platform/lua/LuaWork.h"

namespace VORN::Scenes::LevelPlayer::Detail {

namespace {

// Every function here holds no C++ object with a destructor while it calls the interpreter:
// budget and memory errors unwind them at any call.

constexpr std::uint64_t kMaxUnits = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Times(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kMaxUnits / b ? kMaxUnits : a * b; }

// Runs the function held as upvalue `index` on the arguments on the stack; returns its results.
// A C function without upvalues of its own runs right in this call's frame, so that its errors
// name this call and the script's line, as they would without the replacement.
int CallOriginal(lua_State* L, int index = 1) {
  const lua_CFunction function = lua_tocfunction(L, lua_upvalueindex(index));
  if (function != nullptr) {
    if (lua_getupvalue(L, lua_upvalueindex(index), 1) == nullptr) return function(L);
    lua_pop(L, 1);
  }
  lua_pushvalue(L, lua_upvalueindex(index));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Replaces `name` in the table on top of the stack by `function`, which gets the replaced
// function as upvalue 1.
void Wrap(lua_State* L, const char* name, lua_CFunction function) {
  lua_getfield(L, -1, name);
  lua_pushcclosure(L, function, 1);
  lua_setfield(L, -2, name);
}

void Replace(lua_State* L, const char* name, lua_CFunction function) {
  lua_pushcfunction(L, function);
  lua_setfield(L, -2, name);
}

// A start position as the string functions take it: negative counts from the end; 1-based.
lua_Integer StartPosition(lua_Integer position, std::size_t length) {
  if (position > 0) return position;
  if (position == 0) return 1;
  if (position < -static_cast<lua_Integer>(length)) return 1;
  return static_cast<lua_Integer>(length) + position + 1;
}

// An end position likewise, clamped to the length.
lua_Integer EndPosition(lua_Integer position, std::size_t length) {
  const auto size = static_cast<lua_Integer>(length);
  if (position > size) return size;
  if (position >= 0) return position;
  if (position < -size) return 0;
  return size + position + 1;
}

// The number of elements from `first` to `last` (0 when none), saturated.
std::uint64_t Span(lua_Integer first, lua_Integer last) {
  if (last < first) return 0;
  return static_cast<std::uint64_t>(static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(first)) + 1;
}

// --- Containment

// xpcall that runs the message handler after the failed call has unwound, under the same
// budget as everything else (the interpreter runs a handler at the error point with its hooks
// off, so an endless handler could never be stopped). Yields inside the called function work as
// with pcall.
int XpcallFinish(lua_State* L, int status, lua_KContext base) {
  if (status == LUA_OK || status == LUA_YIELD) return lua_gettop(L) - static_cast<int>(base);
  lua_pushvalue(L, 2);
  lua_insert(L, -2);
  lua_pcall(L, 1, 1, 0);  // the handler's result, or the handler's own error
  lua_pushboolean(L, 0);
  lua_insert(L, -2);
  return 2;
}

int BoundedXpcall(lua_State* L) {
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
int NoFinalizerSetmetatable(lua_State* L) {
  if (lua_istable(L, 2)) {
    lua_pushliteral(L, "__gc");
    const bool finalizer = lua_rawget(L, 2) != LUA_TNIL;
    lua_pop(L, 1);
    if (finalizer) return luaL_error(L, "setmetatable: __gc finalizers are not available to level scripts");
  }
  return CallOriginal(L);
}

// A reader function of load: each piece it hands over is charged as the source it is.
int ChargedReader(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_call(L, 0, 1);
  std::size_t length = 0;
  if (lua_type(L, -1) == LUA_TSTRING) lua_tolstring(L, -1, &length);
  ChargeWork(L, Times(length, WorkCosts::PerCompiledByte));
  return 1;
}

// load reads text only, and compiling is charged by the size of the source.
int SafeLoad(lua_State* L) {
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  if (lua_type(L, 1) == LUA_TSTRING) {
    ChargeWork(L, Times(lua_rawlen(L, 1), WorkCosts::PerCompiledByte));
  } else if (lua_type(L, 1) == LUA_TFUNCTION) {
    lua_pushvalue(L, 1);
    lua_pushcclosure(L, &ChargedReader, 1);
    lua_replace(L, 1);
  }
  return CallOriginal(L);
}

// collectgarbage: a collection, whole or a step, is charged by the memory it walks.
int ChargedCollectGarbage(lua_State* L) {
  const char* option = luaL_optstring(L, 1, "collect");
  const Sandbox* sandbox = SandboxOf(L);
  std::uint64_t held = sandbox != nullptr ? sandbox->used : 0;
  if (std::strcmp(option, "step") == 0) {
    const lua_Integer kilobytes = luaL_optinteger(L, 2, 0);
    if (kilobytes > 0) held = std::min<std::uint64_t>(held, Times(static_cast<std::uint64_t>(kilobytes), 1024));
    else held = std::min<std::uint64_t>(held, 64 * 1024);
  } else if (std::strcmp(option, "collect") != 0) {
    held = 0;
  }
  ChargeWork(L, 1 + held / WorkCosts::CollectedBytesPerInstruction);
  return CallOriginal(L);
}

// --- Texts without addresses

bool IsObjectType(int type) {
  return type == LUA_TTABLE || type == LUA_TFUNCTION || type == LUA_TTHREAD || type == LUA_TUSERDATA ||
         type == LUA_TLIGHTUSERDATA;
}

// The creation number of the value at `index`; a C function without one (installed after the
// libraries were recorded) gets the next one now, at its first use.
std::uint64_t IdentityForText(lua_State* L, int index) {
  std::uint64_t identity = IdentityOf(L, index);
  if (identity == 0 && lua_iscfunction(L, index)) {
    try {
      RecordFunction(L, index);
    } catch (...) {
      return 0;  // no memory for the number: the text says "builtin"
    }
    identity = IdentityOf(L, index);
  }
  return identity;
}

// Pushes the text of the value at `index` as tostring gives it: the __tostring of its
// metatable, else for a table, function, coroutine or userdata its kind (or __name) and its
// creation number ("table: #12"), else the text of the function that tostring was before.
void PushText(lua_State* L, int index, int originalUpvalue) {
  index = lua_absindex(L, index);
  if (luaL_callmeta(L, index, "__tostring") != 0) {
    if (lua_isstring(L, -1) == 0) luaL_error(L, "'__tostring' must return a string");
    return;
  }
  switch (lua_type(L, index)) {
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TTHREAD:
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA: {
      const bool named = luaL_getmetafield(L, index, "__name") == LUA_TSTRING;
      const char* kind = named ? lua_tostring(L, -1) : luaL_typename(L, index);
      const std::uint64_t identity = IdentityForText(L, index);
      if (identity != 0) lua_pushfstring(L, "%s: #%I", kind, static_cast<lua_Integer>(identity));
      else lua_pushfstring(L, "%s: builtin", kind);
      if (named) lua_remove(L, -2);
      return;
    }
    default:
      lua_pushvalue(L, lua_upvalueindex(originalUpvalue));
      lua_pushvalue(L, index);
      lua_call(L, 1, 1);
      return;
  }
}

int DeterministicToString(lua_State* L) {
  luaL_checkany(L, 1);
  if (IsObjectType(lua_type(L, 1))) ChargeWork(L, WorkCosts::PerObjectText);
  PushText(L, 1, 1);
  return 1;
}

// The identity %p shows: "#" and the creation number, or "(null)" for values that are no object
// of their own.
void PushIdentity(lua_State* L, int index) {
  const std::uint64_t identity = IdentityForText(L, index);
  if (identity != 0) lua_pushfstring(L, "#%I", static_cast<lua_Integer>(identity));
  else lua_pushliteral(L, "(null)");
}

bool IsObject(lua_State* L, int index) { return IsObjectType(lua_type(L, index)); }

// string.format with %p showing identities and %s showing objects as tostring does; the rest is
// the function it replaces (upvalue 1), which sees %p as %s. Charged by the format's length and
// its conversions (the text it makes is charged as memory).
int SandboxFormat(lua_State* L) {
  std::size_t length = 0;
  const char* format = luaL_checklstring(L, 1, &length);
  const int top = lua_gettop(L);
  int argument = 1;
  bool rewrite = false;
  std::uint64_t conversions = 0;
  std::uint64_t objects = 0;
  for (std::size_t i = 0; i < length;) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    if (i + 1 < length && format[i + 1] == '%') {
      i += 2;
      continue;
    }
    ++i;
    while (i < length && format[i] != '\0' && std::strchr("-+ #0", format[i]) != nullptr) ++i;
    while (i < length && format[i] >= '0' && format[i] <= '9') ++i;
    if (i < length && format[i] == '.') {
      ++i;
      while (i < length && format[i] >= '0' && format[i] <= '9') ++i;
    }
    if (i >= length) break;  // the replaced function reports the broken conversion
    const char conversion = format[i++];
    ++conversions;
    if (++argument > top) break;  // likewise the missing argument
    if (conversion == 'p' || (conversion == 's' && IsObject(L, argument))) ++objects;
    if (conversion == 'p') {
      rewrite = true;
      PushIdentity(L, argument);
      lua_replace(L, argument);
    } else if (conversion == 's' && IsObject(L, argument) && luaL_getmetafield(L, argument, "__tostring") == LUA_TNIL) {
      PushText(L, argument, 2);
      lua_replace(L, argument);
    } else if (conversion == 's' && IsObject(L, argument)) {
      lua_pop(L, 1);  // the __tostring field: the replaced function calls it
    }
  }
  ChargeWork(L, 1 + length / WorkCosts::BytesVisitedPerInstruction + Times(conversions, WorkCosts::PerConversion) +
                   Times(objects, WorkCosts::PerObjectText));
  if (rewrite) {
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (std::size_t i = 0; i < length;) {
      if (format[i] != '%' || i + 1 >= length) {
        luaL_addchar(&b, format[i++]);
        continue;
      }
      luaL_addchar(&b, format[i++]);
      if (format[i] == '%') {
        luaL_addchar(&b, format[i++]);
        continue;
      }
      while (i < length && (format[i] == '.' || (format[i] >= '0' && format[i] <= '9') ||
                            (format[i] != '\0' && std::strchr("-+ #0", format[i]) != nullptr)))
        luaL_addchar(&b, format[i++]);
      if (i < length) {
        luaL_addchar(&b, format[i] == 'p' ? 's' : format[i]);
        ++i;
      }
    }
    luaL_pushresult(&b);
    lua_replace(L, 1);
  }
  return CallOriginal(L);
}

// math.randomseed always takes a seed: without one it would read the wall clock.
int SeededRandomSeed(lua_State* L) {
  if (lua_gettop(L) == 0) lua_pushinteger(L, 0);
  return CallOriginal(L);
}

// --- Strings

int ChargedRep(lua_State* L) {
  std::size_t length = 0;
  std::size_t separator = 0;
  luaL_checklstring(L, 1, &length);
  const lua_Integer count = luaL_checkinteger(L, 2);
  luaL_optlstring(L, 3, "", &separator);
  // Each repetition costs a copy even of an empty text (the memory it makes is charged apart).
  if (count > 0) ChargeWork(L, static_cast<std::uint64_t>(count) / WorkCosts::RepetitionsPerInstruction + 1);
  return CallOriginal(L);
}

// string.upper, lower and reverse: byte by byte over the whole text.
int ChargedByteLoop(lua_State* L) {
  std::size_t length = 0;
  luaL_checklstring(L, 1, &length);
  ChargeWork(L, 1 + length / WorkCosts::BytesVisitedPerInstruction);
  return CallOriginal(L);
}

// string.byte and utf8.codepoint: a value for each position of a range of the text.
int ChargedRange(lua_State* L) {
  std::size_t length = 0;
  luaL_checklstring(L, 1, &length);
  const lua_Integer first = luaL_optinteger(L, 2, 1);
  const lua_Integer last = EndPosition(luaL_optinteger(L, 3, first), length);
  ChargeWork(L, Times(Span(StartPosition(first, length), last), WorkCosts::PerElement));
  return CallOriginal(L);
}

// utf8.len and utf8.offset: each reads the text from a position on.
int ChargedUtf8Scan(lua_State* L) {
  std::size_t length = 0;
  luaL_checklstring(L, 1, &length);
  ChargeWork(L, 1 + length / WorkCosts::BytesScannedPerInstruction);
  return CallOriginal(L);
}

// string.pack and packsize: each option of the format acts once (the text pack makes is charged
// as memory), and each value pack takes is one element.
int ChargedPack(lua_State* L) {
  std::size_t length = 0;
  luaL_checklstring(L, 1, &length);
  ChargeWork(L, 1 + Times(length, WorkCosts::PerElement) + static_cast<std::uint64_t>(lua_gettop(L)));
  return CallOriginal(L);
}

// string.unpack: each option of the format gives at most one value, and each "z" reads the text
// from where it stands up to its zero byte.
int ChargedStringUnpack(lua_State* L) {
  std::size_t length = 0;
  std::size_t size = 0;
  const char* format = luaL_checklstring(L, 1, &length);
  luaL_checklstring(L, 2, &size);
  const lua_Integer position = StartPosition(luaL_optinteger(L, 3, 1), size);
  const std::uint64_t rest = static_cast<std::uint64_t>(position) <= size ? size - static_cast<std::uint64_t>(position) + 1 : 0;
  const auto zeros = static_cast<std::uint64_t>(std::count(format, format + length, 'z'));
  ChargeWork(L, 1 + Times(length, WorkCosts::PerElement) + Times(zeros, rest / WorkCosts::BytesScannedPerInstruction));
  return CallOriginal(L);
}

// string.char and table.pack: one element per value they take.
int ChargedPerArgument(lua_State* L) {
  ChargeWork(L, 1 + Times(static_cast<std::uint64_t>(lua_gettop(L)), WorkCosts::PerElement));
  return CallOriginal(L);
}

// --- Tables

// a < b for the values at the absolute indices a and b: the comparator at 2, or Lua's <.
bool SortLess(lua_State* L, int a, int b) {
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
// between runs; this one keeps them in their original order, the same everywhere. Each pass
// over the elements is charged before it runs.
int StableSort(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const lua_Integer count = luaL_len(L, 1);
  if (count < 2) return 0;
  luaL_argcheck(L, count < INT_MAX, 1, "array too big");
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  const auto elements = static_cast<std::uint64_t>(count);
  ChargeWork(L, Times(elements, WorkCosts::PerElement));
  lua_createtable(L, static_cast<int>(count), 0);  // 3: the elements
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_geti(L, 1, i);
    lua_rawseti(L, 3, i);
    ChargeWork(L, 0);  // what the look-up walked
  }
  lua_createtable(L, static_cast<int>(count), 0);  // 4: the merge target
  luaL_checkstack(L, 8, "sort");
  int from = 3;
  int to = 4;
  for (lua_Integer width = 1; width < count; width *= 2) {
    ChargeWork(L, Times(elements, WorkCosts::PerSortPass));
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
    ChargeWork(L, 0);
  }
  return 0;
}

// table.move: every element it moves is charged before it starts.
int ChargedMove(lua_State* L) {
  const lua_Integer first = luaL_checkinteger(L, 2);
  const lua_Integer last = luaL_checkinteger(L, 3);
  const lua_Integer target = luaL_checkinteger(L, 4);
  // A range the function refuses (too long, or wrapping at its target) is refused before any work.
  if (last >= first && (first > 0 || last < LUA_MAXINTEGER + first) && target <= LUA_MAXINTEGER - (last - first))
    ChargeWork(L, Times(Span(first, last), WorkCosts::PerElement));
  return CallOriginal(L);
}

// table.concat and table.unpack: the length is read once (by __len when the table has it) and
// handed on, and every element is charged before the work starts.
int ChargedConcat(lua_State* L) {
  if (lua_type(L, 1) != LUA_TTABLE) return CallOriginal(L);  // it reports the bad argument
  lua_settop(L, 4);
  const lua_Integer last = lua_isnil(L, 4) ? luaL_len(L, 1) : luaL_checkinteger(L, 4);
  const lua_Integer first = luaL_optinteger(L, 3, 1);
  ChargeWork(L, Times(Span(first, last), WorkCosts::PerConcatenated));
  lua_pushinteger(L, first);
  lua_replace(L, 3);
  lua_pushinteger(L, last);
  lua_replace(L, 4);
  return CallOriginal(L);
}

int ChargedUnpack(lua_State* L) {
  lua_settop(L, 3);
  const lua_Integer first = luaL_optinteger(L, 2, 1);
  const lua_Integer last = lua_isnil(L, 3) ? luaL_len(L, 1) : luaL_checkinteger(L, 3);
  const std::uint64_t count = Span(first, last);
  if (count < static_cast<std::uint64_t>(INT_MAX)) ChargeWork(L, Times(count, WorkCosts::PerElement));
  lua_pushinteger(L, first);
  lua_replace(L, 2);
  lua_pushinteger(L, last);
  lua_replace(L, 3);
  return CallOriginal(L);
}

// table.insert and table.remove, with the elements they shift charged before they start.
// `count` + 1 as the interpreter adds integers (wrapping).
lua_Integer PlusOne(lua_Integer count) { return static_cast<lua_Integer>(static_cast<lua_Unsigned>(count) + 1u); }

// How many elements lie after `position` up to `last`.
std::uint64_t After(lua_Integer position, lua_Integer last) {
  return position < last ? static_cast<std::uint64_t>(static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(position)) : 0;
}

int ChargedInsert(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const lua_Integer end = PlusOne(luaL_len(L, 1));  // the first empty slot
  lua_Integer position = end;
  switch (lua_gettop(L)) {
    case 2: break;
    case 3: {
      position = luaL_checkinteger(L, 2);
      luaL_argcheck(L, static_cast<lua_Unsigned>(position) - 1u < static_cast<lua_Unsigned>(end), 2,
                    "position out of bounds");
      ChargeWork(L, Times(After(position, end), WorkCosts::PerElement));
      for (lua_Integer i = end; i > position; --i) {
        lua_geti(L, 1, i - 1);
        lua_seti(L, 1, i);
        ChargeWork(L, 0);
      }
      break;
    }
    default: return luaL_error(L, "wrong number of arguments to 'insert'");
  }
  lua_seti(L, 1, position);
  return 0;
}

int ChargedRemove(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const lua_Integer size = luaL_len(L, 1);
  lua_Integer position = luaL_optinteger(L, 2, size);
  if (position != size)  // the interpreter's own remove names argument 1 here
    luaL_argcheck(L, static_cast<lua_Unsigned>(position) - 1u <= static_cast<lua_Unsigned>(size), 1,
                  "position out of bounds");
  ChargeWork(L, Times(After(position, size), WorkCosts::PerElement));
  lua_geti(L, 1, position);
  for (; position < size; ++position) {
    lua_geti(L, 1, position + 1);
    lua_seti(L, 1, position);
    ChargeWork(L, 0);
  }
  lua_pushnil(L);
  lua_seti(L, 1, position);
  return 1;
}

// --- The ordered traversal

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

// The sort key of the value at `index`, read without running any Lua.
KeyOrder OrderOf(lua_State* L, int index) {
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
      const std::uint64_t birth = IdentityOf(L, index);
      if (birth != 0) {
        key.rank = 3;
        key.order = birth;
      } else {
        // Only the host makes these (light userdata): scripts cannot.
        key.rank = 4;
        key.order = reinterpret_cast<std::uintptr_t>(lua_topointer(L, index));
      }
      break;
    }
  }
  return key;
}

// Pushes the weak cache `name` (made when missing).
void PushOrderCache(lua_State* L, const char* name) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, name) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  // A traversal's order lives as long as its table: the engine's own weak keys (no script
  // reaches this table).
  Platform::Lua::TrustWeakKeys(L, -1);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, name);
}

// Sorts the keys of the table at 1 and caches them; leaves the key array and the position map.
// The set-up is charged by the number of keys before the sort.
void BuildOrder(lua_State* L) {
  lua_Integer count = 0;
  lua_createtable(L, 0, 0);  // raw: the keys as the table holds them
  const int raw = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_rawseti(L, raw, ++count);
  }
  ChargeWork(L, Times(static_cast<std::uint64_t>(count), WorkCosts::PerSortedKey));
  // The sort array is interpreter memory, so a memory error leaves nothing behind.
  auto* keys = static_cast<KeyOrder*>(lua_newuserdatauv(L, sizeof(KeyOrder) * static_cast<std::size_t>(count), 0));
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_rawgeti(L, raw, i);
    keys[i - 1] = OrderOf(L, -1);  // the text stays alive in `raw`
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

// next of the sandbox: a table's keys in one fixed order (numbers, then texts by their bytes,
// then false and true, then tables, functions and coroutines by creation), so that no traversal
// depends on addresses or on the interpreter's per-state text hash seed.
int OrderedNext(lua_State* L) {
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
  if (!cached) BuildOrder(L);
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
      const KeyOrder given = OrderOf(L, 2);
      lua_Integer low = 0;
      lua_Integer high = count;  // keys[1..low] < given <= keys[high+1..]
      while (low < high) {
        const lua_Integer middle = low + (high - low + 1) / 2;
        lua_rawgeti(L, sorted, middle);
        const bool below = KeyBelow(OrderOf(L, -1), given);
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

int OrderedPairs(lua_State* L) {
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

}  // namespace

void InstallSandboxLibrary(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushcfunction(L, &BoundedXpcall);
  lua_setfield(L, -2, "xpcall");
  Wrap(L, "setmetatable", &NoFinalizerSetmetatable);
  Wrap(L, "load", &SafeLoad);
  Wrap(L, "collectgarbage", &ChargedCollectGarbage);
  Wrap(L, "tostring", &DeterministicToString);
  // Traversals in a fixed order: pairs hands out the ordered next.
  lua_pushcfunction(L, &OrderedNext);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "next");
  lua_pushcclosure(L, &OrderedPairs, 1);
  lua_setfield(L, -2, "pairs");

  lua_getfield(L, -1, LUA_STRLIBNAME);
  Wrap(L, "rep", &ChargedRep);
  Wrap(L, "byte", &ChargedRange);
  for (const char* name : {"upper", "lower", "reverse"}) Wrap(L, name, &ChargedByteLoop);
  Wrap(L, "pack", &ChargedPack);
  Wrap(L, "packsize", &ChargedPack);
  Wrap(L, "unpack", &ChargedStringUnpack);
  Wrap(L, "char", &ChargedPerArgument);
  Replace(L, "find", &PatternFind);
  Replace(L, "match", &PatternMatch);
  Replace(L, "gmatch", &PatternGmatch);
  Replace(L, "gsub", &PatternGsub);
  // format gets the replaced format (upvalue 1) and the tostring before this one (upvalue 2).
  lua_getfield(L, -1, "format");
  lua_getfield(L, -3, "tostring");
  lua_getupvalue(L, -1, 1);
  lua_remove(L, -2);
  lua_pushcclosure(L, &SandboxFormat, 2);
  lua_setfield(L, -2, "format");
  lua_pop(L, 1);

  lua_getfield(L, -1, LUA_TABLIBNAME);
  Replace(L, "sort", &StableSort);
  Wrap(L, "move", &ChargedMove);
  Wrap(L, "concat", &ChargedConcat);
  Wrap(L, "unpack", &ChargedUnpack);
  Wrap(L, "pack", &ChargedPerArgument);
  Replace(L, "insert", &ChargedInsert);
  Replace(L, "remove", &ChargedRemove);
  lua_pop(L, 1);

  lua_getfield(L, -1, LUA_MATHLIBNAME);
  Wrap(L, "randomseed", &SeededRandomSeed);
  // Opening math seeded it from the clock: start from a fixed state.
  lua_getfield(L, -1, "randomseed");
  lua_pushinteger(L, 0);
  lua_call(L, 1, 0);
  lua_pop(L, 1);

  lua_getfield(L, -1, LUA_UTF8LIBNAME);
  Wrap(L, "len", &ChargedUtf8Scan);
  Wrap(L, "offset", &ChargedUtf8Scan);
  Wrap(L, "codepoint", &ChargedRange);
  lua_pop(L, 1);
  lua_pop(L, 1);
}

void RecordLibraryFunctions(lua_State* L) {
  // Names first, then their functions in the order of the names.
  std::vector<std::string> globals;
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) globals.emplace_back(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  std::sort(globals.begin(), globals.end());
  for (const std::string& name : globals) {
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, -2);
    RecordFunction(L, -1);
    if (lua_istable(L, -1)) {
      std::vector<std::string> fields;
      lua_pushnil(L);
      while (lua_next(L, -2) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) fields.emplace_back(lua_tostring(L, -2));
        lua_pop(L, 1);
      }
      std::sort(fields.begin(), fields.end());
      for (const std::string& field : fields) {
        lua_pushlstring(L, field.data(), field.size());
        lua_rawget(L, -2);
        RecordFunction(L, -1);
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
  // The iterators the libraries hand out: ipairs', and utf8.codes' strict and lax ones.
  const char* iterators[] = {"return (ipairs({}))", "return (utf8.codes(''))", "return (utf8.codes('', true))"};
  for (const char* chunk : iterators) {
    if (luaL_loadstring(L, chunk) == LUA_OK && lua_pcall(L, 0, 1, 0) == LUA_OK) RecordFunction(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

}  // namespace VORN::Scenes::LevelPlayer::Detail
