#pragma once
// The built-in Lua module "pb": the compiled-in protobuf message types by full name, through the
// schema layer's JSON form.
//
//   local bytes = pb.encode("vorn.engine.proto.Unit", {name = "x"})   -- a Lua string
//   local unit = pb.decode("vorn.engine.proto.Unit", bytes)           -- a read-only value
//   unit.name, #unit.list, pairs(unit) ...
//
// Decoded messages are read-only values: assigning a field raises an error; lists are indexed
// from 1; 64-bit integers and bytes arrive as the JSON form writes them (texts, base64). An
// unknown type name, bytes that are no message of the type, or a table that does not fit the
// schema raise an error.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

struct lua_State;

namespace VORN::BrackMoor::Lua {

inline constexpr int MaxPbDepth = 100;

// Pushes the module table.
int OpenPb(lua_State* L);
// The JSON form of the message `typeName` that `bytes` hold; throws LuaError.
std::string PbDecodeToJson(std::string_view typeName, std::string_view bytes);
// The JSON value of the Lua value at `index` as pb.encode reads it (nil, booleans, numbers,
// strings, tables as objects or lists); throws LuaError for other values or deep nesting.
nlohmann::json LuaValueToJson(lua_State* L, int index);

}  // namespace VORN::BrackMoor::Lua
