#pragma once
// The scripts' table `Preferences`: values kept in the preferences store across launches.
//
//   Preferences.SetEncrypted(key, bytes)  -> true, or false when the build has no file key
//   Preferences.GetEncrypted(key)         -> the bytes, or nil (absent, or not one this build sealed)
//   Preferences.HasKey(key), Preferences.DeleteKey(key)
//
// An encrypted value is sealed with the device file key of the shell's encrypted files
// (QuarneManager::Encode: gzip, then AES-256-CBC) and kept as lowercase hex text, so neither the
// preferences file nor the log ever holds it in the clear. Reading is strict: a value that is not
// hex or does not decrypt is nil, never the stored text itself.

#include <optional>
#include <string>
#include <string_view>

struct lua_State;

namespace VORN::BrackMoor::Lua {

// The stored text of `bytes`; throws Platform::Codec::StreamError when the build has no file key.
std::string SealPreference(std::string_view bytes);
// The bytes of a stored text, or nothing when it is not one SealPreference made with this key.
std::optional<std::string> OpenPreference(std::string_view stored);

void BindPreferences(lua_State* L);

}  // namespace VORN::BrackMoor::Lua
