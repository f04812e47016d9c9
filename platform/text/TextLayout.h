#pragma once
// Text layout: rich-text runs shaped into glyphs and laid into lines inside a rectangle, with
// wrapping at spaces (anywhere inside a word longer than the line), the nine alignments, the
// three overflow modes, auto-size, line and character spacing and right-to-left lines (ICU's
// BiDi puts mixed runs into visual order).
//
// Glyph sizes come through GlyphMetrics: the FreeType/HarfBuzz engine is one, and
// DeterministicMetrics, whose numbers follow from the font size alone, is the one every layout
// test uses. Positions are local pixels with the origin at the rectangle's bottom-left, y up.
// LineSpacing and CharacterSpacing are in font-size units (0.1 adds a tenth of the size).

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/canvas/TextDrawer.h"
#include "platform/text/RichText.h"

namespace VORN::Platform::Text {

struct FontRequest {
  std::string_view Name;  // empty: the default font
  bool Bold = false;
  bool Italic = false;
};

struct ShapedGlyph {
  std::uint32_t GlyphId = 0;
  float Advance = 0.0f;       // pixels at the asked size
  std::uint32_t Cluster = 0;  // index of the run's first code point this glyph stands for
};

class GlyphMetrics {
 public:
  virtual ~GlyphMetrics() = default;
  // Shapes a run of code points that share one font (no spaces or newlines in it) and appends
  // its glyphs to `out` in logical order.
  virtual void Shape(std::u32string_view run, const FontRequest& font, float size, std::vector<ShapedGlyph>& out) = 0;
  virtual float LineHeight(const FontRequest& font, float size) = 0;
  virtual float Ascent(const FontRequest& font, float size) = 0;
};

// Every glyph advances 0.5 × size (spaces too), a line is 1.2 × size high with its baseline
// 0.9 × size below the line's top. Glyph ids are the code points.
class DeterministicMetrics final : public GlyphMetrics {
 public:
  void Shape(std::u32string_view run, const FontRequest& font, float size, std::vector<ShapedGlyph>& out) override;
  float LineHeight(const FontRequest&, float size) override { return 1.2f * size; }
  float Ascent(const FontRequest&, float size) override { return 0.9f * size; }
};

struct LaidGlyph {
  char32_t Code = 0;
  std::uint32_t GlyphId = 0;
  float X = 0.0f;         // left end of the advance
  float Baseline = 0.0f;
  float Advance = 0.0f;   // without character spacing
  float Size = 0.0f;
  float Ascent = 0.0f;    // of the glyph's font at its size
  float Descent = 0.0f;   // line height minus ascent
  bool Bold = false;
  bool Italic = false;
  Host::Color Color;
  int Line = 0;
};

struct LaidLine {
  float X = 0.0f;  // left end of the line's ink box
  float Baseline = 0.0f;
  float Width = 0.0f;
  float Height = 0.0f;
  std::uint32_t FirstGlyph = 0;
  std::uint32_t GlyphCount = 0;
};

struct TextLayout {
  Canvas::TextMetrics Metrics;
  std::vector<LaidGlyph> Glyphs;  // visible glyphs only (no spaces), line by line, left to right
  std::vector<LaidLine> Lines;
};

// Lays `text` out in a rectangle of width × height. Non-finite or negative sizes count as 0;
// a font size of 0 or less lays nothing out.
TextLayout LayoutText(std::string_view text, const Canvas::TextStyle& style, float width, float height,
                      GlyphMetrics& metrics);

inline constexpr char32_t Ellipsis = U'\u2026';

}  // namespace VORN::Platform::Text
