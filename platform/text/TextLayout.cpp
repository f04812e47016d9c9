/*
 * Turns text into positioned glyphs and lines inside a rectangle. LayoutText parses it, picks a
 * font size (by trial runs with auto-size) and drives one Layouter. Run shapes the spans into a
 * flat list of cells and cuts that list into lines; Finish then drops or shortens lines, puts
 * cells into visual order and writes out coordinates. Lines are index ranges into the shared cell
 * list, so the ellipsis can only be added at its back. Run starts afresh each time, but Finish
 * alters what Run built and so belongs after the last Run, once.
 */
#include "platform/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include <unicode/ubidi.h>

namespace VORN::Platform::Text {

void DeterministicMetrics::Shape(std::u32string_view run, const FontRequest&, float size, std::vector<ShapedGlyph>& out) {
  for (std::size_t i = 0; i < run.size(); ++i) {
    out.push_back({static_cast<std::uint32_t>(run[i]), 0.5f * size, static_cast<std::uint32_t>(i)});
  }
}

namespace {

// Slack for the fit tests, so that rounding in summed advances does not break a line.
constexpr float kEpsilon = 1e-3f;
constexpr float kMaxFontSize = 4096.0f;
constexpr float kAutoSizeStep = 0.5f;

float Sane(float value) { return std::isfinite(value) && value > 0.0f ? value : 0.0f; }

enum class CellKind : std::uint8_t { Glyph, Space, Newline, Marker };

// One shaped glyph (or a space, a line break, a pen move) in logical order.
struct Cell {
  CellKind Kind = CellKind::Glyph;
  char32_t Code = 0;
  std::uint32_t GlyphId = 0;
  float Advance = 0.0f;  // with character spacing
  // Measured widths end at X + Ink, so the spacing after a line's last glyph takes no room.
  float Ink = 0.0f;      // without it
  std::uint32_t Span = 0;
  float Size = 0.0f;
  PenPosition Pen;
  float X = 0.0f;  // pen position inside its line
};

struct SpanLook {
  FontRequest Font;
  float Size = 0.0f;
  Host::Color Color;
};

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u00A0' || c == U'\u3000'; }
bool IsNewline(char32_t c) { return c == U'\n'; }
// Tab and newline are below 0x20 too, so Shape asks for those first; otherwise both would vanish.
bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F || c == U'\r'; }

// Holds references to the text, style and metrics, which have to outlive it. One object serves
// many trial sizes.
class Layouter {
 public:
  Layouter(const RichText& rich, const Canvas::TextStyle& style, float width, float height, GlyphMetrics& metrics)
      : m_rich(rich), m_style(style), m_width(width), m_height(height), m_metrics(metrics) {}

  // Shapes and breaks at `size`; true when every line fits the rectangle both ways.
  bool Run(float size) {
    m_size = size;
    m_cells.clear();
    m_lines.clear();
    m_looks.clear();
    Shape();
    Break();
    return Fits();
  }

  TextLayout Finish();

 private:
  struct Line {
    std::size_t First = 0;
    std::size_t End = 0;  // exclusive; trailing spaces and markers left out
    float Width = 0.0f;
    float Height = 0.0f;
    float Ascent = 0.0f;
    std::optional<std::size_t> Tail;  // a cell after the line's own (the ellipsis)
  };

  void Shape();
  void Break();
  void Measure(Line& line);
  bool Fits() const;
  void AddEllipsis(Line& line);
  void Order(const Line& line, std::vector<std::size_t>& visual) const;

  // A fraction of 0.25 in a width of 200 gives 50. NaN gives 0, because it loses the comparison in
  // max.
  float PenX(const PenPosition& pen) const {
    return std::max(0.0f, pen.Fraction ? pen.Value * m_width : pen.Value);
  }
  float Spacing(float size) const {
    return std::isfinite(m_style.CharacterSpacing) ? m_style.CharacterSpacing * size : 0.0f;
  }

  const RichText& m_rich;
  const Canvas::TextStyle& m_style;
  float m_width;
  float m_height;
  GlyphMetrics& m_metrics;
  float m_size = 0.0f;
  std::vector<SpanLook> m_looks;
  std::vector<Cell> m_cells;
  std::vector<Line> m_lines;
  std::vector<ShapedGlyph> m_shaped;
};

// Emits cells in logical order, X still unset. Letters in neighbouring spans are shaped apart but
// still count as one word in Break, unless a pen move lies between them.
void Layouter::Shape() {
  const bool baseBold = m_style.Style == Canvas::FontStyle::Bold || m_style.Style == Canvas::FontStyle::BoldItalic;
  const bool baseItalic = m_style.Style == Canvas::FontStyle::Italic || m_style.Style == Canvas::FontStyle::BoldItalic;
  for (const TextSpan& span : m_rich.Spans) {
    SpanLook look;
    look.Font = {m_style.Font, baseBold || span.Bold, baseItalic || span.Italic};
    // An explicit size ignores m_size, so auto-size does not shrink that span; otherwise a scale
    // of 1.5 at size 20 gives 30.
    look.Size = std::min(kMaxFontSize, span.Size ? *span.Size : m_size * span.SizeScale);
    look.Color = m_style.Color;
    if (span.Color) look.Color = {span.Color->r, span.Color->g, span.Color->b, span.Color->a * m_style.Color.a};
    const auto index = static_cast<std::uint32_t>(m_looks.size());
    m_looks.push_back(look);
    if (span.Position) {
      Cell marker;
      marker.Kind = CellKind::Marker;
      marker.Span = index;
      marker.Pen = *span.Position;
      m_cells.push_back(marker);
    }
    const std::u32string_view text = span.Text;
    const float spacing = Spacing(look.Size);
    std::size_t i = 0;
    while (i < text.size()) {
      const char32_t c = text[i];
      if (IsNewline(c) || IsSpace(c)) {
        Cell cell;
        cell.Kind = IsNewline(c) ? CellKind::Newline : CellKind::Space;
        cell.Code = c;
        cell.Span = index;
        cell.Size = look.Size;
        if (cell.Kind == CellKind::Space) {
          m_shaped.clear();
          // Each kind of space, tab included, is as wide as U+0020; Code keeps the real character
          // for Order.
          const char32_t space = U' ';
          m_metrics.Shape(std::u32string_view(&space, 1), look.Font, look.Size, m_shaped);
          for (const ShapedGlyph& g : m_shaped) cell.Ink += g.Advance;
          cell.Advance = cell.Ink + spacing;
        }
        m_cells.push_back(cell);
        ++i;
        continue;
      }
      if (IsControl(c)) {  // carriage returns and other controls draw nothing
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < text.size() && !IsNewline(text[end]) && !IsSpace(text[end]) && !IsControl(text[end])) ++end;
      const std::u32string_view run = text.substr(i, end - i);
      m_shaped.clear();
      m_metrics.Shape(run, look.Font, look.Size, m_shaped);
      for (const ShapedGlyph& g : m_shaped) {
        Cell cell;
        // A cluster index outside the run falls back to the first code point; the run is never
        // empty, as its first character passed the tests above.
        cell.Code = g.Cluster < run.size() ? run[g.Cluster] : run.front();
        cell.GlyphId = g.GlyphId;
        cell.Ink = std::isfinite(g.Advance) ? g.Advance : 0.0f;
        cell.Advance = cell.Ink + spacing;
        cell.Span = index;
        cell.Size = look.Size;
        m_cells.push_back(cell);
      }
      i = end;
    }
  }
}

// Places cells from X 0 and closes a line at a newline or where a word would pass the right edge.
// Text ending in a newline gets one more, empty line; without cells there are no lines.
void Layouter::Break() {
  const bool wrap = m_style.Wrap;
  Line line;
  float x = 0.0f;
  bool hasGlyph = false;
  auto finish = [&](std::size_t end, std::size_t next) {
    line.End = end;
    Measure(line);
    m_lines.push_back(line);
    line = Line{};
    line.First = next;
    x = 0.0f;
    hasGlyph = false;
  };
  for (std::size_t i = 0; i < m_cells.size(); ++i) {
    Cell& cell = m_cells[i];
    switch (cell.Kind) {
      case CellKind::Newline:
        finish(i, i + 1);
        continue;
      case CellKind::Marker:
        x = PenX(cell.Pen);
        cell.X = x;
        continue;
      case CellKind::Space:
        cell.X = x;
        x += cell.Advance;
        continue;
      case CellKind::Glyph:
        break;
    }
    // Without hasGlyph, a glyph wider than the rectangle would leave an empty line before it.
    if (wrap && hasGlyph) {
      const bool wordStart = i == 0 || m_cells[i - 1].Kind != CellKind::Glyph;
      // Inside a word only this glyph has to fit, at its start the whole word. With advances of 5
      // and a width of 22, "ab cdef" is at 15 after the space, needs 20 more and wraps.
      float needed = cell.Advance;
      if (wordStart) {
        needed = 0.0f;
        for (std::size_t k = i; k < m_cells.size() && m_cells[k].Kind == CellKind::Glyph; ++k) needed += m_cells[k].Advance;
      }
      // A word that does not fit goes to the next line; a word longer than a whole line
      // breaks wherever its glyphs reach the end.
      if (x + needed > m_width + kEpsilon) finish(i, i);
    }
    cell.X = x;
    x += cell.Advance;
    hasGlyph = true;
  }
  if (!m_cells.empty()) finish(m_cells.size(), m_cells.size());
}

// Trims End, then takes the width from the glyphs and the height from the tallest font. Width
// counts from 0, not from the first glyph: a leading space of 5 and two glyphs of 5 give 15.
void Layouter::Measure(Line& line) {
  // Trailing spaces and pen moves neither count nor draw.
  while (line.End > line.First && m_cells[line.End - 1].Kind != CellKind::Glyph) --line.End;
  line.Width = 0.0f;
  float start = 0.0f;
  bool any = false;
  float height = 0.0f;
  float ascent = 0.0f;
  for (std::size_t i = line.First; i < line.End; ++i) {
    const Cell& cell = m_cells[i];
    if (cell.Kind != CellKind::Glyph && cell.Kind != CellKind::Space) continue;
    const SpanLook& look = m_looks[cell.Span];
    height = std::max(height, m_metrics.LineHeight(look.Font, cell.Size));
    ascent = std::max(ascent, m_metrics.Ascent(look.Font, cell.Size));
    if (cell.Kind != CellKind::Glyph) continue;
    start = any ? std::min(start, cell.X) : cell.X;
    line.Width = std::max(line.Width, cell.X + cell.Ink);
    any = true;
  }
  if (height <= 0.0f) {  // an empty line is as high as the text's own size
    const FontRequest font{m_style.Font, false, false};
    height = m_metrics.LineHeight(font, m_size);
    ascent = m_metrics.Ascent(font, m_size);
  }
  line.Height = std::isfinite(height) ? height : 0.0f;
  line.Ascent = std::isfinite(ascent) ? ascent : 0.0f;
}

// The gap goes between lines: three of 12 with a gap of 1 need 38. Even with wrapping the width
// can fail, when one glyph or a pen move passes the edge.
bool Layouter::Fits() const {
  float bottom = 0.0f;
  const float gap = std::isfinite(m_style.LineSpacing) ? m_style.LineSpacing * m_size : 0.0f;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    bottom += m_lines[i].Height + (i > 0 ? gap : 0.0f);
    if (bottom > m_height + kEpsilon || m_lines[i].Width > m_width + kEpsilon) return false;
  }
  return true;
}

// Cuts the line until the ellipsis fits and appends that cell to m_cells. With advances of 5 and a
// width of 22, the line "abcdef" keeps "abc" (15 + 5), and the ellipsis sits at 15.
void Layouter::AddEllipsis(Line& line) {
  if (m_looks.empty()) return;
  // The look comes from the last glyph before the cut, or from the last span if the line is empty.
  const std::uint32_t span =
      line.End > line.First ? m_cells[line.End - 1].Span : static_cast<std::uint32_t>(m_looks.size() - 1);
  const SpanLook& look = m_looks[span];
  m_shaped.clear();
  const char32_t dots = Ellipsis;
  m_metrics.Shape(std::u32string_view(&dots, 1), look.Font, look.Size, m_shaped);
  Cell cell;
  cell.Code = Ellipsis;
  cell.Span = span;
  cell.Size = look.Size;
  for (const ShapedGlyph& g : m_shaped) {
    cell.GlyphId = g.GlyphId;
    cell.Ink += g.Advance;
  }
  cell.Advance = cell.Ink;
  // Keep the longest start of the line after which the ellipsis still fits: the width of
  // [First, e) is the running maximum of the glyphs' right ends, so one pass finds it.
  std::vector<float> widths(line.End - line.First + 1, 0.0f);
  for (std::size_t i = line.First; i < line.End; ++i) {
    const Cell& c = m_cells[i];
    const float right = c.Kind == CellKind::Glyph ? c.X + c.Ink : 0.0f;
    widths[i - line.First + 1] = std::max(widths[i - line.First], right);
  }
  // If no glyph fits beside it, the line empties and the ellipsis stands alone at 0.
  std::size_t end = line.End;
  while (end > line.First && widths[end - line.First] + cell.Ink > m_width + kEpsilon) --end;
  line.End = end;
  // The cut can expose a space or drop the tallest glyph, so End, width and height are measured
  // again.
  Measure(line);
  cell.X = line.End > line.First ? m_cells[line.End - 1].X + m_cells[line.End - 1].Advance : 0.0f;
  // Spacing after the last glyph may push the ellipsis over the edge; it then starts right at the
  // end of the ink.
  if (line.End > line.First && cell.X + cell.Ink > m_width + kEpsilon) cell.X = line.Width;
  line.Tail = m_cells.size();
  m_cells.push_back(cell);
  line.Width = std::max(line.Width, cell.X + cell.Ink);
}

// Visual order of a line's cells: ICU's BiDi over the line's code points, paragraph level
// from the style (right to left) or from the first strong character.
void Layouter::Order(const Line& line, std::vector<std::size_t>& visual) const {
  visual.clear();
  for (std::size_t i = line.First; i < line.End; ++i) {
    if (m_cells[i].Kind == CellKind::Glyph || m_cells[i].Kind == CellKind::Space) visual.push_back(i);
  }
  if (line.Tail) visual.push_back(*line.Tail);
  bool needsBidi = m_style.RightToLeft;
  // The Hebrew block starts at U+0590 and no right-to-left letter lies below it, so plain Latin
  // lines skip ICU; a line with the ellipsis, U+2026, does not.
  for (std::size_t i : visual) needsBidi = needsBidi || m_cells[i].Code >= 0x0590;
  if (!needsBidi || visual.empty()) return;

  std::u16string units;
  std::vector<std::int32_t> starts;
  starts.reserve(visual.size());
  for (std::size_t i : visual) {
    // A cell can take two UTF-16 units, so the position of its first unit is kept to find it in
    // ICU's map.
    starts.push_back(static_cast<std::int32_t>(units.size()));
    char32_t c = m_cells[i].Code;
    if (c >= 0x10000) {
      // Surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives D83D and DE00.
      c -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(
      ubidi_openSized(static_cast<std::int32_t>(units.size()), 0, &status), &ubidi_close);
  // On an ICU failure `visual` stays in logical order, as only the last loop rewrites it.
  if (U_FAILURE(status) || !bidi) return;
  const UBiDiLevel level = m_style.RightToLeft ? 1 : UBIDI_DEFAULT_LTR;
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(units.data()), static_cast<std::int32_t>(units.size()),
                level, nullptr, &status);
  if (U_FAILURE(status)) return;
  std::vector<std::int32_t> map(units.size());
  ubidi_getLogicalMap(bidi.get(), map.data(), &status);  // logical index → visual index
  if (U_FAILURE(status)) return;
  std::vector<std::pair<std::int32_t, std::size_t>> keyed;
  keyed.reserve(visual.size());
  for (std::size_t k = 0; k < visual.size(); ++k) keyed.emplace_back(map[static_cast<std::size_t>(starts[k])], visual[k]);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t k = 0; k < keyed.size(); ++k) visual[k] = keyed[k].second;
}

// Chooses the lines, then walks down from the block's top and emits glyphs. Ellipses come before
// the block height is summed, since a cut can change a line's height.
TextLayout Layouter::Finish() {
  TextLayout out;
  out.Metrics.FontSize = m_size;
  const auto overflow = m_style.Overflow;
  const float gap = std::isfinite(m_style.LineSpacing) ? m_style.LineSpacing * m_size : 0.0f;

  // Lines that end below the rectangle go (Truncate, Ellipsis); with Ellipsis the last one
  // kept ends in "…", and so does any line wider than the rectangle.
  std::size_t kept = m_lines.size();
  if (overflow != Canvas::TextOverflow::Overflow) {
    float bottom = 0.0f;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
      bottom += m_lines[i].Height + (i > 0 ? gap : 0.0f);
      // With a height of 30, lines of 12 end at 12, 24 and 36, so two are kept; if the first is
      // too tall, none is.
      if (bottom > m_height + kEpsilon) {
        kept = i;
        break;
      }
    }
    if (kept < m_lines.size()) out.Metrics.Truncated = true;
    if (overflow == Canvas::TextOverflow::Ellipsis) {
      for (std::size_t i = 0; i < kept; ++i) {
        const bool last = i + 1 == kept && kept < m_lines.size();
        if (last || m_lines[i].Width > m_width + kEpsilon) {
          AddEllipsis(m_lines[i]);
          out.Metrics.Truncated = true;
        }
      }
    }
  }

  float block = 0.0f;
  for (std::size_t i = 0; i < kept; ++i) block += m_lines[i].Height + (i > 0 ? gap : 0.0f);
  float top = m_height;
  // y grows upwards: in the middle row, a height of 100 and a block of 24 put the top at 62 and
  // the bottom at 38, leaving 38 on both sides.
  switch (m_style.Alignment) {
    case Canvas::TextAlignment::Left:
    case Canvas::TextAlignment::Center:
    case Canvas::TextAlignment::Right: top = (m_height + block) / 2.0f; break;
    case Canvas::TextAlignment::BottomLeft:
    case Canvas::TextAlignment::Bottom:
    case Canvas::TextAlignment::BottomRight: top = block; break;
    default: break;
  }
  // Relies on the enumerators standing in rows of three in this order; one inserted in between
  // would shift the columns.
  const auto column = static_cast<int>(m_style.Alignment) % 3;  // 0 left, 1 centre, 2 right

  std::vector<std::size_t> visual;
  for (std::size_t li = 0; li < kept; ++li) {
    const Line& line = m_lines[li];
    if (li > 0) top -= gap;
    LaidLine laid;
    laid.Height = line.Height;
    laid.Baseline = top - line.Ascent;
    top -= line.Height;
    Order(line, visual);
    // Cells are numbered in logical order and the ellipsis has the line's highest index, so a drop
    // in the sequence means that BiDi moved something.
    const bool reordered = [&] {
      for (std::size_t k = 1; k < visual.size(); ++k) {
        if (visual[k] < visual[k - 1]) return true;
      }
      return false;
    }();
    // A reordered line is laid from its visual left without pen moves.
    if (reordered) {
      float pen = 0.0f;
      for (std::size_t i : visual) {
        m_cells[i].X = pen;
        pen += m_cells[i].Advance;
      }
    }
    float inkLeft = 0.0f;
    float inkRight = 0.0f;
    bool any = false;
    for (std::size_t i : visual) {
      const Cell& cell = m_cells[i];
      if (cell.Kind != CellKind::Glyph) continue;
      inkLeft = any ? std::min(inkLeft, cell.X) : cell.X;
      inkRight = any ? std::max(inkRight, cell.X + cell.Ink) : cell.X + cell.Ink;
      any = true;
    }
    const float width = any ? inkRight : 0.0f;  // from the pen's start, as wrapping measured it
    float offset = 0.0f;
    if (column == 1) offset = (m_width - width) / 2.0f;
    if (column == 2) offset = m_width - width;
    laid.X = offset + (any ? inkLeft : 0.0f);
    laid.Width = any ? inkRight - inkLeft : 0.0f;
    laid.FirstGlyph = static_cast<std::uint32_t>(out.Glyphs.size());
    for (std::size_t i : visual) {
      const Cell& cell = m_cells[i];
      if (cell.Kind != CellKind::Glyph) continue;
      const SpanLook& look = m_looks[cell.Span];
      LaidGlyph glyph;
      glyph.Code = cell.Code;
      glyph.GlyphId = cell.GlyphId;
      glyph.X = offset + cell.X;
      glyph.Baseline = laid.Baseline;
      glyph.Advance = cell.Ink;
      glyph.Size = cell.Size;
      glyph.Ascent = m_metrics.Ascent(look.Font, cell.Size);
      glyph.Descent = m_metrics.LineHeight(look.Font, cell.Size) - glyph.Ascent;
      glyph.Bold = look.Font.Bold;
      glyph.Italic = look.Font.Italic;
      glyph.Color = look.Color;
      glyph.Line = static_cast<int>(li);
      // Truncate and Ellipsis never draw outside the rectangle's sides.
      if (overflow != Canvas::TextOverflow::Overflow &&
          (glyph.X < -kEpsilon || glyph.X + glyph.Advance > m_width + kEpsilon)) {
        out.Metrics.Truncated = true;
        // The skipped glyph is missing from GlyphCount but still counts in the widths, which come
        // from the cells.
        continue;
      }
      out.Glyphs.push_back(glyph);
    }
    laid.GlyphCount = static_cast<std::uint32_t>(out.Glyphs.size()) - laid.FirstGlyph;
    out.Metrics.Width = std::max(out.Metrics.Width, width);  // leading spaces and pen moves take room too
    out.Lines.push_back(laid);
  }
  out.Metrics.Height = block;
  out.Metrics.Lines = static_cast<int>(kept);
  return out;
}

}  // namespace

TextLayout LayoutText(std::string_view text, const Canvas::TextStyle& style, float width, float height,
                      GlyphMetrics& metrics) {
  width = Sane(width);
  height = Sane(height);
  const RichText rich = ParseRichText(text, style.RichText);
  Layouter layouter(rich, style, width, height, metrics);

  float size = std::min(Sane(style.FontSize), kMaxFontSize);
  if (style.AutoSize) {
    float low = std::min(Sane(style.FontSizeMin), kMaxFontSize);
    float high = std::min(Sane(style.FontSizeMax), kMaxFontSize);
    if (high < low) high = low;
    // The largest size of the form low + k × step that fits, found by bisection over k (the
    // fit is taken as monotonic in the size), or `low` when nothing fits.
    const auto steps = static_cast<std::int64_t>(std::floor((high - low) / kAutoSizeStep + kEpsilon));
    // `high` is tried by itself, since it need not lie on the step grid: from 10 to 12.3 the grid
    // stops at 12.
    if (layouter.Run(high)) {
      size = high;
    } else {
      std::int64_t good = -1;
      // `good` fits or is -1, and `bad` is the first k ruled out. From 10 to 12.3 it starts at 5;
      // if 11 is the largest fit, 11 passes, 11.5 fails and the size is 11. From 10 to 12 it
      // starts at 4, which is `high` and has just failed.
      std::int64_t bad = steps + (low + static_cast<float>(steps) * kAutoSizeStep < high ? 1 : 0);
      while (bad - good > 1) {
        const std::int64_t mid = good + (bad - good) / 2;
        if (layouter.Run(low + static_cast<float>(mid) * kAutoSizeStep)) good = mid;
        else bad = mid;
      }
      size = good >= 0 ? low + static_cast<float>(good) * kAutoSizeStep : low;
    }
  }
  TextLayout out;
  if (size <= 0.0f) return out;
  // The last trial may have used another size, and Finish reads what the latest Run left, so the
  // chosen size is run again.
  layouter.Run(size);
  return layouter.Finish();
}

}  // namespace VORN::Platform::Text
