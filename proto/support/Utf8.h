#pragma once
// UTF-8 decoding and encoding shared by the JSON reader and writer.

#include <cstdint>
#include <string>
#include <string_view>

namespace VORN::Proto::Detail {

// Length (2 to 4) of the well-formed UTF-8 sequence that starts at `p` (a lead byte >= 0x80,
// before `end`), or 0 when it is ill-formed: overlong, a surrogate, above U+10FFFF or cut
// short. `codePoint` receives the decoded value when the length is not 0.
inline int Utf8SequenceLength(const unsigned char* p, const unsigned char* end, std::uint32_t& codePoint) {
  const unsigned char lead = *p;
  int n;
  std::uint32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    cp = lead & 0x07u;
  } else {
    return 0;
  }
  if (end - p < n) return 0;
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3Fu);
  }
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
    return 0;
  }
  codePoint = cp;
  return n;
}

inline int Utf8SequenceLength(const char* p, const char* end) {
  std::uint32_t unused = 0;
  return Utf8SequenceLength(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end),
                            unused);
}

// True when all of `text` is well-formed UTF-8 (what protobuf's parser requires of a string).
inline bool IsWellFormedUtf8(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    const int n = Utf8SequenceLength(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

// Appends the UTF-8 encoding of `codePoint` (at most U+10FFFF).
inline void AppendUtf8(std::string& out, std::uint32_t codePoint) {
  const std::uint32_t cp = codePoint;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace VORN::Proto::Detail
