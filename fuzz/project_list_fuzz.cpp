// The content platform's project list on arbitrary text: parsed as JSON, its "results" read as
// projects. Nothing may crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <nlohmann/json.hpp>

#include "Shell/Levels/PlatformManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using VORN::BrackMoor::PlatformManager;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto reply = PlatformManager::Json::parse(text, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return 0;
  const auto results = reply.find("results");
  if (results == reply.end()) return 0;
  try {
    for (const auto& project : PlatformManager::Project::FromJsonList(*results)) {
      if (!project) std::abort();
      (void)project->DownloadUrl();
    }
  } catch (const std::exception&) {
    // An array element that is no object, or "results" that is no array: refused as a whole.
  }
  return 0;
}
