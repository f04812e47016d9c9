/*
 * Turns strings and doubles into Lua source text, and tests whether given text already reads as a
 * name, a path of names or a numeral. The writers append to the caller's string, while the tests
 * scan from the left and allocate nothing. Results do not depend on the locale, since the
 * character classes are spelled out as ASCII ranges and numbers go through to_chars.
 */
#include "Engine/Scripting/Compiler/LuaText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace VORN::Engine::Data {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The escape of a byte inside a Lua string literal, or null when the byte stands for itself.
const char* EscapeOf(unsigned char byte) noexcept {
  switch (byte) {
    case 7: return "\\a";
    case 8: return "\\b";
    case 9: return "\\t";
    case 10: return "\\n";
    case 11: return "\\v";
    case 12: return "\\f";
    case 13: return "\\r";
    case 34: return "\\\"";
    case 39: return "\\'";
    case 92: return "\\\\";
    default: return nullptr;
  }
}

bool IsAsciiLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) noexcept { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

void AppendLuaQuotedString(std::string& out, std::string_view value) {
  out.reserve(out.size() + value.size() + 2);
  out += '"';
  for (const char c : value) {
    // As an unsigned value, a byte from 128 up stays positive, so the shift below yields an index
    // from 0 to 15: byte 0xE9 is written as \xE9.
    const auto byte = static_cast<unsigned char>(c);
    if (const char* escape = EscapeOf(byte)) {
      out += escape;
    } else if (byte >= 32 && byte <= 126) {
      out += c;
    } else {
      // Lua reads exactly two hex digits after \x, so a digit that follows in the text cannot be
      // drawn into the escape.
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 15];
    }
  }
  out += '"';
}

std::string ToLuaQuotedString(std::string_view value) {
  std::string out;
  AppendLuaQuotedString(out, value);
  return out;
}

bool IsLuaName(std::string_view text) noexcept {
  if (text.empty() || !(IsAsciiLetter(text[0]) || text[0] == '_')) return false;
  for (const char c : text) {
    if (!(IsAsciiLetter(c) || IsDigit(c) || c == '_')) return false;
  }
  static constexpr std::array<std::string_view, 22> kReserved = {
      "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
      "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};
  for (const std::string_view word : kReserved) {
    if (text == word) return false;
  }
  return true;
}

bool IsLuaNamePath(std::string_view text) noexcept {
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    // An empty piece is no name, so "", ".a", "a." and "a..b" all fail here. For "a." the last
    // start equals the size, which substr still allows.
    if (!IsLuaName(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool IsLuaNumeral(std::string_view text) noexcept {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const bool hex = text.size() >= i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
  if (hex) i += 2;
  auto isMantissaDigit = [hex](char c) { return hex ? IsHexDigit(c) : IsDigit(c); };
  // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." and
  // "0x" do not.
  std::size_t digits = 0;
  while (i < text.size() && isMantissaDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isMantissaDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  // In hexadecimal, e is a mantissa digit and the exponent starts with p: 0x1e4 is three digits
  // without an exponent, 1e4 is one digit with one.
  if (i < text.size() && (hex ? (text[i] == 'p' || text[i] == 'P') : (text[i] == 'e' || text[i] == 'E'))) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return i == text.size();
}

void AppendLuaNumber(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "0/0";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "1/0" : "-1/0";
    return;
  }
  // to_chars is locale-independent; its general format with a precision chooses fixed or
  // scientific notation and drops trailing zeros exactly as the 15-digit general format does.
  char buffer[64];
  // Sign, 15 digits, point, leading zeros and exponent stay far below 64 characters, so the buffer
  // cannot overflow. 1e14 is written as 100000000000000 and 1e15 as 1E+15.
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  for (char* p = buffer; p != result.ptr; ++p) {
    out += *p == 'e' ? 'E' : *p;
  }
}

}  // namespace VORN::Engine::Data
