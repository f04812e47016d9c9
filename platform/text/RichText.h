#pragma once
// Rich text: a UTF-8 string with a few inline tags turned into runs of code points that share
// one look. The tags:
//   <b> </b>            bold
//   <i> </i>            italic
//   <color=#RRGGBB> <color=#RRGGBBAA> <color=name> </color>
//                       names: black, white, red, green, blue, yellow, orange, purple, grey,
//                       gray, cyan, magenta (the engine's own constants where it has them)
//   <size=20> <size=150%> </size>   font size in pixels or as a share of the current size
//   <pos=50%> <pos=12>  move the pen to a share of the rectangle's width or to a pixel offset
// Tag names are matched without regard to case. A tag that is unknown, malformed or unmatched
// (a closing tag with nothing open) is shown as text, and so is an opening tag once
// MaxTagDepth tags are open. Bytes that are not UTF-8 show one U+FFFD each; a real newline
// breaks the line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/HostMath.h"

namespace VORN::Platform::Text {

inline constexpr int MaxTagDepth = 32;
inline constexpr char32_t ReplacementCharacter = U'\uFFFD';

// Code points of a UTF-8 string; each byte that does not start a well-formed sequence (bad
// lead byte, missing or bad continuation, overlong form, surrogate, above U+10FFFF) gives one
// U+FFFD and decoding goes on with the next byte.
std::u32string DecodeUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t code);

// A horizontal pen position set by <pos=...>.
struct PenPosition {
  float Value = 0.0f;
  bool Fraction = false;  // Value is a share of the rectangle's width (0.5 for "50%")
  friend bool operator==(const PenPosition&, const PenPosition&) = default;
};

struct TextSpan {
  std::u32string Text;
  bool Bold = false;
  bool Italic = false;
  std::optional<Host::Color> Color;    // none: the style's colour
  float SizeScale = 1.0f;              // share of the style's font size (<size=%>)
  std::optional<float> Size;           // pixels (<size=px>); wins over SizeScale
  std::optional<PenPosition> Position; // set before the span's first code point
};

struct RichText {
  std::vector<TextSpan> Spans;
};

// Splits `text` into spans; with `tags` false every '<' is plain text.
RichText ParseRichText(std::string_view text, bool tags = true);

// The colour a <color=...> value names, or none.
std::optional<Host::Color> ParseColorValue(std::string_view value);

}  // namespace VORN::Platform::Text
