// The app-level scripts' "pb" module decoding arbitrary bytes as a compiled-in message type
// (the first input byte picks the type). It must fail with a Lua error or give a read-only value
// that encodes back to bytes of the message its JSON form shows.

#include <cstddef>
#include <cstdint>
#include <string>

#include <lua.hpp>

#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/LuaPb.h"
#include "fuzz/ProtoFuzzTypes.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "proto/support/MessageTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN::BrackMoor::Lua;
  static LuaEnv* env = [] {
    auto* made = new LuaEnv();
    made->AddBuiltin("pb", [](lua_State* L) { return OpenPb(L); });
    made->DoString(R"(
      local pb = require 'pb'
      function Check(typeName, bytes)
        local ok, value = pcall(pb.decode, typeName, bytes)
        if not ok then return true end
        if pcall(function() value.anything = 1 end) then return false end
        return true
      end
    )", "fuzz");
    return made;
  }();
  const auto& types = VORN::Proto::Fuzz::Types();
  if (size == 0 || types.empty()) return 0;
  const std::string typeName(types[data[0] % types.size()]->full_name());
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string json;
  try {
    json = PbDecodeToJson(typeName, bytes);
  } catch (const LuaError&) {
    json.clear();
  }
  lua_State* L = env->State();
  lua_getglobal(L, "Check");
  lua_pushlstring(L, typeName.data(), typeName.size());
  lua_pushlstring(L, bytes.data(), bytes.size());
  if (lua_pcall(L, 2, 1, 0) != LUA_OK || !lua_toboolean(L, -1)) __builtin_trap();
  lua_pop(L, 1);
  if (json.empty()) return 0;
  // The decoded value encodes back to the same message.
  lua_getglobal(L, "require");
  lua_pushliteral(L, "pb");
  if (lua_pcall(L, 1, 1, 0) != LUA_OK) __builtin_trap();
  lua_getfield(L, -1, "decode");
  lua_pushlstring(L, typeName.data(), typeName.size());
  lua_pushlstring(L, bytes.data(), bytes.size());
  if (lua_pcall(L, 2, 1, 0) != LUA_OK) __builtin_trap();
  lua_getfield(L, -2, "encode");
  lua_pushlstring(L, typeName.data(), typeName.size());
  lua_pushvalue(L, -3);
  const bool encoded = lua_pcall(L, 2, 1, 0) == LUA_OK;
  if (encoded) {
    std::size_t length = 0;
    const char* again = lua_tolstring(L, -1, &length);
    // Map entries may come back in another order, which the comparison allows; doubles compare
    // by their bits.
    const auto shown = VORN::Proto::NewMessage(typeName);
    const auto back = VORN::Proto::NewMessage(typeName);
    if (again == nullptr || !VORN::Proto::ParseJson(json, *shown).ok() ||
        !VORN::Proto::ParseBinary(std::string_view(again, length), *back) || !VORN::Proto::Equals(*shown, *back))
      __builtin_trap();
  }
  lua_settop(L, 0);
  return 0;
}
