// JSON text without the whitespace outside strings, so that tests can compare writer output
// with a literal whatever indentation the writer chooses.
#pragma once

#include <string>
#include <string_view>

namespace VORN::Test {

inline std::string CompactJson(std::string_view text) {
  std::string out;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      out += c;
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
      out += c;
    }
  }
  return out;
}

}  // namespace VORN::Test
