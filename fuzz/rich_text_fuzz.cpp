// Rich text from a level's strings: arbitrary bytes parse into spans whose code points are
// valid (bad bytes become U+FFFD), with tags off the spans hold exactly the decoded text, and
// the layout of either reading places every glyph at a finite position.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/TextLayout.h"

using namespace VORN::Platform::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::u32string decoded = DecodeUtf8(text);
  if (decoded.size() > size) __builtin_trap();
  for (char32_t c : decoded) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) __builtin_trap();
  }
  std::u32string plain;
  for (const TextSpan& span : ParseRichText(text, false).Spans) plain += span.Text;
  if (plain != decoded) __builtin_trap();

  DeterministicMetrics metrics;
  VORN::Platform::Canvas::TextStyle style;
  style.FontSize = 12.0f;
  style.Overflow = VORN::Platform::Canvas::TextOverflow::Ellipsis;
  style.Alignment = VORN::Platform::Canvas::TextAlignment::Center;
  style.RightToLeft = size % 2 == 1;
  for (const bool tags : {true, false}) {
    style.RichText = tags;
    const TextLayout layout = LayoutText(text, style, 97.0f, 61.0f, metrics);
    for (const LaidGlyph& glyph : layout.Glyphs) {
      if (!std::isfinite(glyph.X) || !std::isfinite(glyph.Baseline)) __builtin_trap();
      if (glyph.X < -1e-3f || glyph.X + glyph.Advance > 97.0f + 1e-3f) __builtin_trap();
    }
  }
  return 0;
}
