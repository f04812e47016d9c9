#pragma once
// Checks that a generated text is a Lua 5.4 chunk, by loading (compiling) it in a fresh state
// without running it. Binary chunks are refused: the text is read in text mode only.

#include <optional>
#include <string>
#include <string_view>

namespace VORN::Engine::Data {

// Nothing when `text` compiles; otherwise Lua's message, which begins with `chunkName`.
std::optional<std::string> CheckLuaSyntax(std::string_view text, const std::string& chunkName);

}  // namespace VORN::Engine::Data
