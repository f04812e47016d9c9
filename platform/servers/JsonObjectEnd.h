#pragma once
// Where one JSON object ends in a stream of bare objects sent back to back (no terminator), as
// the lobby's clients send their commands.

#include <cstddef>
#include <string_view>

namespace VORN::Platform::Servers {

// One past the brace that closes the first JSON object of `text`, or npos while that object is
// unfinished. Braces count only outside strings; inside one, a backslash escapes the byte after
// it, so an escaped quote does not end the string. `text` is read as bytes: what is not UTF-8
// passes through, and whether the object parses is the reader's to find out. Meant for text that
// starts at the object's '{'.
std::size_t JsonObjectEnd(std::string_view text);

}  // namespace VORN::Platform::Servers
