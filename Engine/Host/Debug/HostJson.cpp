#include "Engine/Host/Debug/HostJson.h"

#include <stdexcept>
#include <nlohmann/json.hpp>

namespace VORN::Engine::QVBridge {

JsonValue ParseHostJson(std::string_view text) {
  if (text.size() > MaxHostJsonBytes)
    throw std::length_error("JSON text of " + std::to_string(text.size()) + " bytes is beyond the bound of " +
                            std::to_string(MaxHostJsonBytes) + " bytes");
  return ParseJsonText(text);
}

std::optional<std::map<std::string, JsonValue>> ParseHostJsonObject(std::string_view text) {
  JsonValue value = ParseHostJson(text);
  JsonDismantler dismantle(value);
  if (!value.is_object()) return std::nullopt;
  std::map<std::string, JsonValue> members;
  // A repeated member keeps its last value, as a JSON object read into a map does.
  for (auto it = value.begin(); it != value.end(); ++it) members[it.key()] = std::move(it.value());
  return members;
}

}  // namespace VORN::Engine::QVBridge
