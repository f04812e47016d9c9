#pragma once
// Relative paths that come from catalogues (local or downloaded) and name files below a folder.

#include <string_view>

namespace VORN::Platform {

// A plain relative path: not empty, '/'-separated, no empty, "." or ".." parts, no leading '/',
// and no backslash, NUL or ':' anywhere (so no drive letters or alternate streams either).
inline bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
      if (c == '\\' || c == '\0' || c == ':') return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace VORN::Platform
