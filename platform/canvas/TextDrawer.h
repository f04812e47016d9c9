#pragma once
// How the canvas asks for text: a text element hands its string and style to a TextDrawer,
// which measures it (for auto-size and layout) and appends its glyph quads to the draw list.
// The FreeType/HarfBuzz engine is one TextDrawer; tests use a deterministic one whose glyph
// metrics come from the font size alone, so layout tests never depend on real fonts.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/canvas/CanvasDraw.h"
#include "platform/canvas/ImageGeometry.h"

namespace VORN::Platform::Canvas {

enum class TextAlignment : std::uint8_t {
  TopLeft, Top, TopRight,
  Left, Center, Right,
  BottomLeft, Bottom, BottomRight,
};
enum class TextOverflow : std::uint8_t { Overflow, Truncate, Ellipsis };
enum class FontStyle : std::uint8_t { Normal, Bold, Italic, BoldItalic };

struct TextStyle {
  std::string Font;  // a font asset's name; empty: the default font
  float FontSize = 24.0f;
  bool AutoSize = false;  // shrink (never grow beyond FontSizeMax) until the text fits
  float FontSizeMin = 10.0f;
  float FontSizeMax = 72.0f;
  FontStyle Style = FontStyle::Normal;
  Host::Color Color{1.0f, 1.0f, 1.0f, 1.0f};
  TextAlignment Alignment = TextAlignment::TopLeft;
  bool Wrap = true;
  TextOverflow Overflow = TextOverflow::Overflow;
  bool RichText = true;      // read <b>, <color=...>, <pos=...> tags; otherwise show them
  bool RightToLeft = false;  // lines run from the right
  float LineSpacing = 0.0f;  // extra space between lines, in font-size units
  float CharacterSpacing = 0.0f;
  float OutlineWidth = 0.0f;  // 0..1 of the glyph's distance range
  Host::Color OutlineColor{0.0f, 0.0f, 0.0f, 1.0f};
  bool OutlineEnabled = true;   // off: no outline, whatever its width (the width is kept)
  bool OutlineOutside = false;  // drawn outside the glyph's edge rather than centred on it
  float OutlineSoftness = 0.0f;  // 0..1 of the distance range: the outline's outer edge softened
  Vector2 UnderlayOffset{0.0f, 0.0f};  // pixels
  float UnderlaySoftness = 0.0f;
  Host::Color UnderlayColor{0.0f, 0.0f, 0.0f, 0.0f};  // alpha 0: no underlay
  bool UnderlayEnabled = true;  // off: no underlay, whatever its colour (the colour is kept)
  float UnderlayDilate = 0.0f;  // -1..1 of the distance range: grows (above 0) or shrinks the underlay's shape
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// What a layout made of a text inside a rectangle: the font size used (after auto-size), the
// size the text takes, how many lines and whether anything was cut off.
struct TextMetrics {
  float FontSize = 0.0f;
  float Width = 0.0f;
  float Height = 0.0f;
  int Lines = 0;
  bool Truncated = false;
};

class TextDrawer {
 public:
  virtual ~TextDrawer() = default;
  // Lays the text out in a rectangle of the given size (local pixels) without drawing.
  virtual TextMetrics Measure(std::string_view text, const TextStyle& style, float width, float height) = 0;
  // Lays the text out in the rectangle (local pixels, origin at its bottom-left) and appends
  // its quads, transformed to the screen; alpha multiplies every colour (group opacity).
  virtual TextMetrics Append(std::string_view text, const TextStyle& style, float x, float y, float width,
                             float height, const Affine2D& toScreen, float alpha, const UiClip& clip,
                             UiDrawList& out) = 0;
};

}  // namespace VORN::Platform::Canvas
