/*
 * Compiles the text in a throwaway Lua state, which the unique_ptr closes on every return path,
 * and turns the outcome into either nothing or an error message.
 */
#include "Engine/Scripting/Compiler/LuaSyntaxCheck.h"

#include <memory>

#include <lua.hpp>

namespace VORN::Engine::Data {

std::optional<std::string> CheckLuaSyntax(std::string_view text, const std::string& chunkName) {
  const std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
  if (!state) return "cannot create a Lua state (out of memory)";
  lua_State* L = state.get();
  const std::string name = "=" + chunkName;  // "=" makes Lua use the name as it stands
  if (luaL_loadbufferx(L, text.data(), text.size(), name.c_str(), "t") == LUA_OK) return std::nullopt;
  std::size_t length = 0;
  const char* message = lua_tolstring(L, -1, &length);
  // The message is copied because its memory belongs to the Lua state, which closes on return.
  return message != nullptr ? std::string(message, length) : std::string("unknown Lua error");
}

}  // namespace VORN::Engine::Data
