#pragma once
// JSON that the level host reads from outside: the map's save data handed in by the app layer and
// the trigger context stored in a replay file. Both are hostile: the text is refused beyond
// MaxHostJsonBytes, read in time linear in its length, nested at most MaxJsonDepth deep.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Engine/Data/Loading/LoadingCodecs.h"

namespace VORN::Engine::QVBridge {

inline constexpr std::size_t MaxHostJsonBytes = std::size_t{16} << 20;

// Parses `text`. Throws std::length_error beyond MaxHostJsonBytes and nlohmann::json::exception
// on malformed or too deeply nested text.
JsonValue ParseHostJson(std::string_view text);
// The members of a JSON object in `text`, or nullopt for valid JSON that is not an object.
// Throws as ParseHostJson.
std::optional<std::map<std::string, JsonValue>> ParseHostJsonObject(std::string_view text);

}  // namespace VORN::Engine::QVBridge
