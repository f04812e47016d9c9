#pragma once
// Outside text (a server's answer, a name, a pushed message) made safe for one line of a log or
// a terminal.
//
// The engine log's default sink writes one record a line in the same way: a line break inside a
// message continues it on an indented line, so that no message can pass for a record of its own,
// and every other control character is escaped as LogText escapes it, so that no escape sequence
// reaches the terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace VORN::Platform {

// `text` with line breaks, tabs and every other control character (C0, DEL and C1), the
// bidirectional controls and bytes that are not UTF-8 as visible escapes ("\n", "\x1b",
// "\u202e"); when the result would pass `maxBytes`, it is cut at a character and "..." follows.
std::string LogText(std::string_view text, std::size_t maxBytes = std::string_view::npos);

}  // namespace VORN::Platform
