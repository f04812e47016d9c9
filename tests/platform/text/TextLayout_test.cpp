#include "platform/text/TextLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace VORN::Platform::Text {
namespace {

using Canvas::TextAlignment;
using Canvas::TextOverflow;
using Canvas::TextStyle;

// Size 10 on DeterministicMetrics: every glyph 5 px wide, lines 12 px high, baseline 9 px
// below the line's top.
TextStyle Style10() {
  TextStyle style;
  style.FontSize = 10.0f;
  return style;
}

TextLayout Lay(std::string_view text, const TextStyle& style, float width, float height) {
  DeterministicMetrics metrics;
  return LayoutText(text, style, width, height, metrics);
}

// The glyphs of each line as UTF-8, spaces left out (they are not glyphs).
std::vector<std::string> LineTexts(const TextLayout& layout) {
  std::vector<std::string> lines(layout.Lines.size());
  for (const LaidGlyph& glyph : layout.Glyphs) AppendUtf8(lines[static_cast<std::size_t>(glyph.Line)], glyph.Code);
  return lines;
}

std::vector<float> Xs(const TextLayout& layout) {
  std::vector<float> xs;
  for (const LaidGlyph& glyph : layout.Glyphs) xs.push_back(glyph.X);
  return xs;
}

TEST(TextLayout, WrapsAtSpacesAndInsideOverlongWords) {
  struct Case {
    const char* text;
    float width;
    bool wrap;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"aaa bb cccc", 30.0f, true, {"aaabb", "cccc"}},  // "aaa bb" is exactly 30 px
      {"aaa bb cccc", 29.0f, true, {"aaa", "bb", "cccc"}},
      {"abcdefghij", 20.0f, true, {"abcd", "efgh", "ij"}},
      {"ab abcdefgh", 20.0f, true, {"ab", "abcd", "efgh"}},
      {"a\nb", 100.0f, true, {"a", "b"}},
      {"a\n\nb\n", 100.0f, true, {"a", "", "b", ""}},
      {"aaa bb cccc", 30.0f, false, {"aaabbcccc"}},
      {"   ", 100.0f, true, {""}},
      {"", 100.0f, true, {}},
  };
  for (const Case& c : cases) {
    TextStyle style = Style10();
    style.Wrap = c.wrap;
    EXPECT_EQ(LineTexts(Lay(c.text, style, c.width, 500.0f)), c.lines) << c.text << " in " << c.width;
  }
  // Positions restart at each line; spaces advance the pen.
  const TextLayout layout = Lay("aaa bb cccc", Style10(), 30.0f, 500.0f);
  EXPECT_EQ(Xs(layout), (std::vector<float>{0, 5, 10, 20, 25, 0, 5, 10, 15}));
  EXPECT_FLOAT_EQ(layout.Lines[1].Baseline, layout.Lines[0].Baseline - 12.0f);
  EXPECT_EQ(layout.Metrics.Lines, 2);
  EXPECT_FLOAT_EQ(layout.Metrics.Width, 30.0f);
  EXPECT_FLOAT_EQ(layout.Metrics.Height, 24.0f);
}

TEST(TextLayout, NineAlignmentsPlaceTheBlockExactly) {
  // "ab" is 10 × 12 in a 40 × 30 rectangle.
  struct Case {
    TextAlignment alignment;
    float x;
    float baseline;
  };
  const Case cases[] = {
      {TextAlignment::TopLeft, 0, 21},     {TextAlignment::Top, 15, 21},    {TextAlignment::TopRight, 30, 21},
      {TextAlignment::Left, 0, 12},        {TextAlignment::Center, 15, 12}, {TextAlignment::Right, 30, 12},
      {TextAlignment::BottomLeft, 0, 3},   {TextAlignment::Bottom, 15, 3},  {TextAlignment::BottomRight, 30, 3},
  };
  for (const Case& c : cases) {
    TextStyle style = Style10();
    style.Alignment = c.alignment;
    const TextLayout layout = Lay("ab", style, 40.0f, 30.0f);
    ASSERT_EQ(layout.Glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(layout.Glyphs[0].X, c.x) << static_cast<int>(c.alignment);
    EXPECT_FLOAT_EQ(layout.Glyphs[1].X, c.x + 5.0f);
    EXPECT_FLOAT_EQ(layout.Glyphs[0].Baseline, c.baseline) << static_cast<int>(c.alignment);
  }
  // Each line aligns on its own; a trailing space does not count.
  TextStyle style = Style10();
  style.Alignment = TextAlignment::TopRight;
  const TextLayout layout = Lay("abcd \nab ", style, 40.0f, 30.0f);
  EXPECT_EQ(Xs(layout), (std::vector<float>{20, 25, 30, 35, 30, 35}));
}

TEST(TextLayout, TruncateAndEllipsis) {
  // One letter a line; a 30 px rectangle holds two 12 px lines.
  TextStyle style = Style10();
  style.Overflow = TextOverflow::Overflow;
  TextLayout layout = Lay("a b c d", style, 5.0f, 30.0f);
  EXPECT_EQ(LineTexts(layout), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_FALSE(layout.Metrics.Truncated);

  style.Overflow = TextOverflow::Truncate;
  layout = Lay("a b c d", style, 5.0f, 30.0f);
  EXPECT_EQ(LineTexts(layout), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(layout.Metrics.Truncated);
  EXPECT_EQ(layout.Metrics.Lines, 2);
  EXPECT_FLOAT_EQ(layout.Metrics.Height, 24.0f);

  style.Overflow = TextOverflow::Ellipsis;
  layout = Lay("ab cd ef", style, 10.0f, 30.0f);
  EXPECT_EQ(LineTexts(layout), (std::vector<std::string>{"ab", "c\u2026"}));
  EXPECT_TRUE(layout.Metrics.Truncated);

  // Without wrapping the line itself is cut and ends in the ellipsis.
  style.Wrap = false;
  layout = Lay("abcd efgh", style, 12.0f, 30.0f);
  EXPECT_EQ(LineTexts(layout), (std::vector<std::string>{"a\u2026"}));
  EXPECT_EQ(Xs(layout), (std::vector<float>{0, 5}));

  // Nothing fits: no lines at all, and that is a truncation.
  style.Overflow = TextOverflow::Truncate;
  layout = Lay("abc", style, 100.0f, 5.0f);
  EXPECT_TRUE(layout.Glyphs.empty());
  EXPECT_EQ(layout.Metrics.Lines, 0);
  EXPECT_TRUE(layout.Metrics.Truncated);

  // Truncate without wrapping drops the glyphs past the right side.
  layout = Lay("abcdef", style, 12.0f, 30.0f);
  EXPECT_EQ(LineTexts(layout), (std::vector<std::string>{"ab"}));
  EXPECT_TRUE(layout.Metrics.Truncated);
}

TEST(TextLayout, AutoSizePicksTheLargestSizeThatFits) {
  struct Case {
    const char* text;
    bool wrap;
    float width, height, min, max;
    float size;
  };
  const Case cases[] = {
      {"abcdefgh", false, 40, 100, 3, 20, 10.0f},  // 8 × 0.5 × s ≤ 40
      {"abcdefgh", false, 41, 100, 3, 20, 10.0f},  // 10.25 is not on the half-pixel grid
      {"abcdefgh", false, 400, 100, 3, 20, 20.0f}, // the largest fits
      {"abcdefgh", false, 1, 100, 3, 20, 3.0f},    // nothing fits: the smallest
      {"aaaa aaaa", true, 20, 20, 1, 30, 8.0f},    // two lines: 2.4 × s ≤ 20
      {"abc", false, 100, 100, 20, 5, 20.0f},      // min above max: min
  };
  for (const Case& c : cases) {
    TextStyle style = Style10();
    style.AutoSize = true;
    style.Wrap = c.wrap;
    style.FontSizeMin = c.min;
    style.FontSizeMax = c.max;
    EXPECT_FLOAT_EQ(Lay(c.text, style, c.width, c.height).Metrics.FontSize, c.size) << c.text << " " << c.width;
  }
}

TEST(TextLayout, PenPositionsAndSpacing) {
  TextStyle style = Style10();
  EXPECT_EQ(Xs(Lay("a<pos=50%>b", style, 40.0f, 30.0f)), (std::vector<float>{0, 20}));
  EXPECT_EQ(Xs(Lay("a<pos=12>bc", style, 40.0f, 30.0f)), (std::vector<float>{0, 12, 17}));
  EXPECT_FLOAT_EQ(Lay("  <pos=12>bc", style, 40.0f, 30.0f).Metrics.Width, 22.0f);  // the text takes 0..22
  EXPECT_EQ(Xs(Lay("ab<pos=-50>c", style, 40.0f, 30.0f)), (std::vector<float>{0, 5, 0}));
  style.RichText = false;
  EXPECT_EQ(Lay("a<pos=50%>b", style, 400.0f, 30.0f).Glyphs.size(), 11u);

  style = Style10();
  style.CharacterSpacing = 0.1f;  // one pixel at size 10
  EXPECT_EQ(Xs(Lay("abc", style, 40.0f, 30.0f)), (std::vector<float>{0, 6, 12}));
  style = Style10();
  style.LineSpacing = 0.5f;
  const TextLayout layout = Lay("a\nb", style, 40.0f, 60.0f);
  EXPECT_FLOAT_EQ(layout.Lines[0].Baseline - layout.Lines[1].Baseline, 17.0f);
  EXPECT_FLOAT_EQ(layout.Metrics.Height, 29.0f);

  // A sized span measures at its own size; the line is as high as its largest glyph.
  const TextLayout sized = Lay("a<size=20>b</size>c", Style10(), 100.0f, 60.0f);
  EXPECT_EQ(Xs(sized), (std::vector<float>{0, 5, 15}));
  EXPECT_FLOAT_EQ(sized.Lines[0].Height, 24.0f);
  EXPECT_FLOAT_EQ(sized.Glyphs[0].Baseline, 60.0f - 18.0f);
}

TEST(TextLayout, RightToLeftLinesComeInVisualOrder) {
  // Latin "abc", a space, then alef, beh, teh in logical order.
  const std::string text = "abc \xD8\xA7\xD8\xA8\xD8\xAA";
  TextStyle style = Style10();
  TextLayout layout = Lay(text, style, 100.0f, 30.0f);
  // A left-to-right paragraph: the Arabic run reads backwards at the right.
  EXPECT_EQ(LineTexts(layout), (std::vector<std::string>{"abc\xD8\xAA\xD8\xA8\xD8\xA7"}));
  EXPECT_EQ(Xs(layout), (std::vector<float>{0, 5, 10, 20, 25, 30}));

  style.RightToLeft = true;
  layout = Lay(text, style, 100.0f, 30.0f);
  // A right-to-left paragraph: the Arabic run comes first from the right, the Latin run keeps
  // its own order at the left.
  EXPECT_EQ(LineTexts(layout), (std::vector<std::string>{"\xD8\xAA\xD8\xA8\xD8\xA7" "abc"}));
  EXPECT_EQ(Xs(layout), (std::vector<float>{0, 5, 10, 20, 25, 30}));
  style.Alignment = TextAlignment::TopRight;
  layout = Lay(text, style, 100.0f, 30.0f);
  EXPECT_FLOAT_EQ(layout.Glyphs.back().X + layout.Glyphs.back().Advance, 100.0f);
}

TEST(TextLayout, ColoursAndHostileSizes) {
  TextStyle style = Style10();
  style.Color = {1.0f, 1.0f, 1.0f, 0.5f};
  const TextLayout layout = Lay("a<color=#00FF00>b", style, 100.0f, 30.0f);
  ASSERT_EQ(layout.Glyphs.size(), 2u);
  EXPECT_EQ(layout.Glyphs[0].Color, style.Color);
  EXPECT_EQ(layout.Glyphs[1].Color, (Host::Color{0.0f, 1.0f, 0.0f, 0.5f}));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float size, width, height;
  };
  const Case cases[] = {{0, 100, 100}, {-5, 100, 100}, {nan, 100, 100}, {10, nan, nan}, {10, -1, -1},
                        {inf, 100, 100}, {1e30f, 1e30f, 1e30f}, {10, inf, inf}};
  for (const Case& c : cases) {
    TextStyle hostile = Style10();
    hostile.FontSize = c.size;
    hostile.LineSpacing = nan;
    hostile.CharacterSpacing = inf;
    const TextLayout laid = Lay("ab cd\nef", hostile, c.width, c.height);
    for (const LaidGlyph& glyph : laid.Glyphs) EXPECT_FALSE(std::isnan(glyph.X));
  }
  // A very long unwrapped line cut with an ellipsis: four glyphs come out, found in one pass.
  TextStyle longLine = Style10();
  longLine.Wrap = false;
  longLine.Overflow = TextOverflow::Ellipsis;
  const TextLayout cut = Lay(std::string(200000, 'a'), longLine, 20.0f, 30.0f);
  EXPECT_EQ(LineTexts(cut), (std::vector<std::string>{"aaa\u2026"}));

  TextStyle autoSize = Style10();
  autoSize.AutoSize = true;
  autoSize.FontSizeMin = 0.0f;
  autoSize.FontSizeMax = 1e30f;
  EXPECT_GT(Lay("abc", autoSize, 300.0f, 300.0f).Metrics.FontSize, 0.0f);
}

}  // namespace
}  // namespace VORN::Platform::Text
