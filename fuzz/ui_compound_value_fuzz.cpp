// The key-value lists of UI.xml attributes ("r:1; g:0.5", "x = 10, y = 20"): arbitrary bytes
// are read into a map. No key or value may hold a separator or begin or end with white space,
// every number read is finite or the default, and writing the map back as "key:value;..."
// and reading it again gives the same map.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Engine/Ui/InGame/XmlUiBuilder.h"

namespace {

using Compound = VORN::Engine::Ui::XmlUiBuilder::CompoundAttributeParser;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool Clean(std::string_view text) {
  if (text.find_first_of(";,:=") != std::string_view::npos) return false;
  return text.empty() || (!IsSpace(text.front()) && !IsSpace(text.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Compound compound(text);
  std::string written;
  for (const auto& [key, value] : compound.Values()) {
    if (!Clean(key) || !Clean(value)) __builtin_trap();
    const float number = compound.GetFloat(key, 12345.0f);
    if (!std::isfinite(number)) __builtin_trap();
    written += key + ":" + value + ";";
  }
  if (Compound::ParseCompoundAttribute(written) != compound.Values()) __builtin_trap();
  return 0;
}
