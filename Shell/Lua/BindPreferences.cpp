/*
 * Seals byte strings into text for the preferences store, opens them again, and gives the scripts
 * both through the global table Preferences. Sealing runs Encode and then hex; opening undoes
 * these steps in reverse and gives nothing when one of them fails. The Lua functions fetch the
 * shared store on each call and keep no state of their own.
 */
#include "Shell/Lua/BindPreferences.h"

#include <lua.hpp>

#include <exception>

#include "Shell/Lua/LuaEnv.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/codec/Hex.h"
#include "platform/codec/Streams.h"
#include "platform/prefs/Preferences.h"

namespace VORN::BrackMoor::Lua {

std::string SealPreference(std::string_view bytes) { return Platform::ToHex(QuarneManager::Encode(bytes)); }

std::optional<std::string> OpenPreference(std::string_view stored) {
  const std::optional<std::string> sealed = Platform::FromLowercaseHex(stored);
  // Text that decodes to zero bytes is turned away here, before the cipher sees it.
  if (!sealed || sealed->empty()) return std::nullopt;
  const auto& [key, iv] = QuarneManager::EncodeParameters();
  if (key.empty()) return std::nullopt;
  try {
    // Not MaybeDecode: that hands undecodable input back unchanged.
    return Platform::Codec::AesDecrypt(Platform::Codec::AesCipher{key, iv}, *sealed, true);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void BindPreferences(lua_State* L) {
  lua_createtable(L, 0, 4);
  LuaEnv::SetFunction(L, "SetEncrypted", [](lua_State* S) {
    const std::string key = ArgString(S, 1, "Preferences.SetEncrypted");
    const std::string bytes = ArgString(S, 2, "Preferences.SetEncrypted");
    std::string sealed;
    try {
      // Sealing comes before the store is touched, so a failure leaves an earlier value under this
      // key as it was.
      sealed = SealPreference(bytes);
    } catch (const Platform::Codec::StreamError&) {
      lua_pushboolean(S, 0);  // no file key: nothing is stored rather than the value in the clear
      return 1;
    }
    Platform::Preferences::Shared().SetString(key, sealed);
    lua_pushboolean(S, 1);
    return 1;
  });
  LuaEnv::SetFunction(L, "GetEncrypted", [](lua_State* S) {
    const std::string key = ArgString(S, 1, "Preferences.GetEncrypted");
    Platform::Preferences& preferences = Platform::Preferences::Shared();
    const std::optional<std::string> bytes =
        preferences.HasKey(key) ? OpenPreference(preferences.GetString(key)) : std::nullopt;
    // Tests for presence, not length, so an empty result reaches the script as an empty string and
    // not as nil.
    if (bytes) {
      PushString(S, *bytes);
    } else {
      lua_pushnil(S);
    }
    return 1;
  });
  // True means that an entry is stored, not that it opens: GetEncrypted can still give nil for the
  // same key.
  LuaEnv::SetFunction(L, "HasKey", [](lua_State* S) {
    lua_pushboolean(S, Platform::Preferences::Shared().HasKey(ArgString(S, 1, "Preferences.HasKey")) ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "DeleteKey", [](lua_State* S) {
    Platform::Preferences::Shared().DeleteKey(ArgString(S, 1, "Preferences.DeleteKey"));
    return 0;
  });
  lua_setglobal(L, "Preferences");
}

}  // namespace VORN::BrackMoor::Lua
