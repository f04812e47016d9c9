/*
 * Converts between Lua tables and typed binary messages, with JSON text as the step between them
 * in both directions. Encoding turns the table into JSON, lets the message type parse it and
 * writes the binary form; decoding reverses this and builds nested read-only views. The encoder
 * recognises these views by their __newindex function, so a decoded message can be encoded again.
 * Refusals are thrown as LuaError, which the host function wrapper raises in the script.
 */
#include "Shell/Lua/LuaPb.h"

#include <cmath>
#include <limits>
#include <memory>

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "Shell/Lua/LuaEnv.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/MessageTypes.h"

namespace VORN::BrackMoor::Lua {

namespace {

using Json = nlohmann::json;

// Never returns null, so callers can use the message at once.
std::unique_ptr<Proto::Message> NewOf(std::string_view typeName) {
  auto message = Proto::NewMessage(typeName);
  if (!message) throw LuaError("pb: no message type " + std::string(typeName));
  return message;
}

// Also serves as the mark of a decoded message: ToJson compares a metatable's __newindex with this
// function's address, so each view must use it.
int ReadOnlyError(lua_State* L) { return luaL_error(L, "pb: a decoded message is read-only"); }

Json ToJson(lua_State* L, int index, int depth) {
  // Each nested table adds one to the depth. The limit also stops a table that contains itself,
  // which would otherwise recurse without end.
  if (depth > MaxPbDepth) throw LuaError("pb.encode: the table is nested too deeply");
  index = lua_absindex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TNIL:
      return nullptr;
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) != 0;
    case LUA_TNUMBER:
      // Integers stay apart from floats, because a double cannot hold every 64-bit integer:
      // 9007199254740993 would become 9007199254740992.
      if (lua_isinteger(L, index)) return static_cast<std::int64_t>(lua_tointeger(L, index));
      return static_cast<double>(lua_tonumber(L, index));
    case LUA_TSTRING: {
      std::size_t length = 0;
      const char* text = lua_tolstring(L, index, &length);
      return std::string(text, length);
    }
    case LUA_TTABLE: {
      // A decoded message (a read-only view) encodes as the values it shows.
      if (lua_getmetatable(L, index)) {
        // On a match, three values lie above the view: metatable, __index table and __newindex.
        // Popping one leaves the __index table on top to be encoded, at the same depth since the
        // view is only a wrapper.
        const bool view = lua_getfield(L, -1, "__index") == LUA_TTABLE && lua_getfield(L, -2, "__newindex") == LUA_TFUNCTION &&
                          lua_tocfunction(L, -1) == &ReadOnlyError;
        if (view) {
          lua_pop(L, 1);
          Json inner = ToJson(L, -1, depth);
          lua_pop(L, 2);
          return inner;
        }
        lua_settop(L, index);
      }
      const lua_Integer length = static_cast<lua_Integer>(lua_rawlen(L, index));
      // Starts as a guess that one string key overturns: {10, 20} becomes [10,20], {a = 1} becomes
      // {"a":1}, and an empty table, with length 0, becomes {}.
      bool array = length > 0;
      Json object = Json::object();
      Json list = Json::array();
      lua_pushnil(L);
      while (lua_next(L, index) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) {
          array = false;
          std::size_t keyLength = 0;
          // The key is known to be a string here. On a number key lua_tolstring would change the
          // key in place and confuse lua_next.
          const char* key = lua_tolstring(L, -2, &keyLength);
          object[std::string(key, keyLength)] = ToJson(L, -1, depth + 1);
        } else if (!lua_isinteger(L, -2)) {
          lua_pop(L, 2);
          throw LuaError("pb.encode: table keys must be field names or list positions");
        }
        // Removes the value only; lua_next needs the key to find the next entry.
        lua_pop(L, 1);
      }
      if (!array) return object;
      // A second pass by position, because lua_next promises no order. A hole below the length is
      // written as null.
      for (lua_Integer i = 1; i <= length; ++i) {
        lua_rawgeti(L, index, i);
        list.push_back(ToJson(L, -1, depth + 1));
        lua_pop(L, 1);
      }
      return list;
    }
    default:
      throw LuaError(std::string("pb.encode: a ") + lua_typename(L, lua_type(L, index)) + " cannot be a field value");
  }
}

// A read-only view of the table on top (replaced by the view).
void MakeReadOnly(lua_State* L) {
  // The view stays empty, so reads fall through to __index and an assignment finds no existing key
  // and reaches __newindex.
  lua_createtable(L, 0, 0);    // view
  lua_createtable(L, 0, 5);    // metatable
  lua_pushvalue(L, -3);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, &ReadOnlyError);
  lua_setfield(L, -2, "__newindex");
  lua_pushvalue(L, -3);
  // Without this, # would measure the empty view and give 0; the upvalue is the table with the
  // values.
  lua_pushcclosure(L, [](lua_State* S) -> int {
    lua_pushinteger(S, static_cast<lua_Integer>(lua_rawlen(S, lua_upvalueindex(1))));
    return 1;
  }, 1);
  lua_setfield(L, -2, "__len");
  lua_pushvalue(L, -3);
  lua_pushcclosure(L, [](lua_State* S) -> int {
    // The empty view has nothing to iterate, so pairs is handed the table with the values.
    lua_getglobal(S, "next");
    lua_pushvalue(S, lua_upvalueindex(1));
    lua_pushnil(S);
    return 3;
  }, 1);
  lua_setfield(L, -2, "__pairs");
  // Makes getmetatable return false and setmetatable raise an error.
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_setmetatable(L, -2);
  lua_remove(L, -2);
}

void PushJson(lua_State* L, const Json& value) {
  // Four slots cover the fullest moment of one level, in MakeReadOnly: values table, view,
  // metatable and one metatable entry. Each nested call reserves its own, and lua_checkstack
  // reports failure instead of raising.
  if (!lua_checkstack(L, 4)) throw LuaError("pb.decode: the message is nested too deeply");
  switch (value.type()) {
    case Json::value_t::boolean:
      lua_pushboolean(L, value.get<bool>() ? 1 : 0);
      return;
    case Json::value_t::number_integer:
      lua_pushinteger(L, static_cast<lua_Integer>(value.get<std::int64_t>()));
      return;
    case Json::value_t::number_unsigned: {
      // 64-bit integer fields are written as strings, so an unsigned number here is a
      // whole-valued double; one above the integer range stays a float, not a wrapped negative.
      const std::uint64_t number = value.get<std::uint64_t>();
      // 9223372036854775807 is still pushed as an integer; 9223372036854775808 becomes a float.
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<lua_Integer>::max())) {
        lua_pushinteger(L, static_cast<lua_Integer>(number));
      } else {
        lua_pushnumber(L, static_cast<lua_Number>(number));
      }
      return;
    }
    case Json::value_t::number_float:
      lua_pushnumber(L, value.get<double>());
      return;
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      lua_pushlstring(L, text.data(), text.size());
      return;
    }
    case Json::value_t::array: {
      lua_createtable(L, static_cast<int>(value.size()), 0);
      lua_Integer i = 1;
      for (const Json& element : value) {
        PushJson(L, element);
        lua_rawseti(L, -2, i++);
      }
      // Wrapped only after filling, while the elements inside are already views, so nested
      // messages are read-only too.
      MakeReadOnly(L);
      return;
    }
    case Json::value_t::object: {
      lua_createtable(L, 0, static_cast<int>(value.size()));
      for (const auto& [key, element] : value.items()) {
        lua_pushlstring(L, key.data(), key.size());
        PushJson(L, element);
        lua_rawset(L, -3);
      }
      MakeReadOnly(L);
      return;
    }
    default:
      // A null object field stored as nil leaves no key in the table.
      lua_pushnil(L);
  }
}

// The message's JSON form writes a negative-zero double as "-0", which a JSON reader takes as
// the integer 0; "-0.0" keeps the sign. The text is compact, so a number ends at ',', ']' or '}'.
void KeepNegativeZeros(std::string& json) {
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string; text such as "-0" inside
      // a string stays unchanged.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '-' && i + 1 < json.size() && json[i + 1] == '0' &&
               (i + 2 == json.size() || json[i + 2] == ',' || json[i + 2] == ']' || json[i + 2] == '}')) {
      // In [-0,1] the '-' is at 1, so ".0" goes in at 3 and gives [-0.0,1]; i moves to 4, the last
      // inserted digit, and the loop continues at the comma. A value like -0.5 does not match,
      // since '.' follows its zero.
      json.insert(i + 2, ".0");
      i += 3;
    }
  }
}

}  // namespace

// Needs no Lua state. The text is returned as the message type writes it, before the negative-zero
// step that pb.decode adds.
std::string PbDecodeToJson(std::string_view typeName, std::string_view bytes) {
  auto message = NewOf(typeName);
  if (!Proto::ParseBinary(bytes, *message)) throw LuaError("pb.decode: the bytes are no " + std::string(typeName));
  return Proto::ToJson(*message);
}

Json LuaValueToJson(lua_State* L, int index) { return ToJson(L, index, 0); }

// Has the shape of a host function and leaves the module table as its one result, as a built-in's
// open function must.
int OpenPb(lua_State* L) {
  lua_createtable(L, 0, 2);
  LuaEnv::SetFunction(L, "encode", [](lua_State* S) {
    const std::string type = ArgString(S, 1, "pb.encode");
    if (lua_type(S, 2) != LUA_TTABLE) throw LuaError("pb.encode: argument 2 must be a table");
    auto message = NewOf(type);
    // Written compactly; bytes that are not valid UTF-8 are replaced with U+FFFD, where the
    // default handler would throw.
    const std::string json = ToJson(S, 2, 0).dump(-1, ' ', false, Json::error_handler_t::replace);
    const Proto::JsonResult result = Proto::ParseJson(json, *message);
    if (!result.ok()) throw LuaError("pb.encode: " + result.message);
    PushString(S, Proto::ToBinary(*message));
    return 1;
  });
  LuaEnv::SetFunction(L, "decode", [](lua_State* S) {
    const std::string type = ArgString(S, 1, "pb.decode");
    const std::string bytes = ArgString(S, 2, "pb.decode");
    std::string json = PbDecodeToJson(type, bytes);
    KeepNegativeZeros(json);
    const Json value = Json::parse(json);
    PushJson(S, value);
    return 1;
  });
  return 1;
}

}  // namespace VORN::BrackMoor::Lua
