#pragma once
// Pieces of Lua source text that both level compilers write: string literals, names and
// numerals. Everything that comes from level data passes through these functions before it
// becomes part of a chunk, so that data can only ever stand as data.

#include <string>
#include <string_view>

namespace VORN::Engine::Data {

// Appends a double-quoted Lua string literal holding exactly the bytes of `value`: the ten
// escapes \a \b \t \n \v \f \r \" \' \\, bytes 32 to 126 as themselves, every other byte as
// \xHH (upper-case hex). Bytes that are not valid UTF-8 pass through as their escapes.
void AppendLuaQuotedString(std::string& out, std::string_view value);
std::string ToLuaQuotedString(std::string_view value);

// True for a Lua name: an ASCII letter or underscore, then letters, digits or underscores,
// and not one of Lua's reserved words.
bool IsLuaName(std::string_view text) noexcept;

// True for one or more Lua names joined by single full stops ("GetGold", "Game.GetMultiplayerLevel"):
// a path of fields that Lua reads as written after a table.
bool IsLuaNamePath(std::string_view text) noexcept;

// True for the text of one Lua numeral as Lua 5.4 reads it (decimal with optional fraction and
// exponent, or hexadecimal with optional fraction and binary exponent), optionally preceded by
// one minus sign. Nothing else: no blanks, no sign other than a leading minus.
bool IsLuaNumeral(std::string_view text) noexcept;

// Appends a double as a Lua expression: the general format with 15 significant digits (fixed
// notation for decimal exponents -5 < e < 15, else d.dddE+XX with an upper-case E and at least
// two exponent digits), a full stop as decimal point whatever the locale; NaN as 0/0 and the
// infinities as 1/0 and -1/0, which Lua evaluates to the same values.
void AppendLuaNumber(std::string& out, double value);

}  // namespace VORN::Engine::Data
