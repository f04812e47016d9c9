// The level host's reader of outside JSON (a map's save data, a replay's trigger context):
// arbitrary bytes are read within the size and depth bounds or refused with an exception, and a
// value that reads is an object or not, never anything in between.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Engine/Host/Debug/HostJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    if (auto members = VORN::Engine::QVBridge::ParseHostJsonObject(text)) {
      for (const auto& [key, value] : *members) (void)value.dump();
    }
  } catch (const std::exception&) {
  }
  return 0;
}
