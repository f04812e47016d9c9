/*
 * Collects one pass of quads and text in a single draw list, which Begin empties and End hands to
 * the renderer if anything was added. Callers think in pixels down from the top-left corner, and
 * Fill and Text turn that into the list's upward y. Button rows and labels stack through a shared
 * vertical cursor, while graph quads go where their rectangle says and leave the cursor alone.
 */
#include "PerformanceOverlayGui.h"

#include <algorithm>

namespace VORN::App {

namespace {
constexpr float Padding = 6.0f;
constexpr Platform::Host::Color RowColor{0.1f, 0.1f, 0.1f, 0.75f};
constexpr Platform::Host::Color ButtonColor{0.3f, 0.3f, 0.3f, 0.9f};
constexpr Platform::Host::Color ButtonTextColor{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Platform::Host::Color LabelColor{1.0f, 0.0f, 0.0f, 1.0f};
}  // namespace

void PerformanceOverlayGui::Begin(float width, float height, const Platform::Host::InputState* input) {
  m_width = width;
  m_height = height;
  m_list.Clear();
  m_cursorY = 0.0f;
  m_clicked = input != nullptr && input->GetMouseButtonDown(0);
  // The mouse position counts up from the bottom, so it is flipped to match the layout: on a 720
  // pixel screen, y 700 becomes 20. Without a click the old position stays, so m_clicked must be
  // tested first.
  if (m_clicked) m_click = {input->MousePosition().x, height - input->MousePosition().y};
}

void PerformanceOverlayGui::End() {
  if (!m_list.Empty()) m_renderer.DrawUi(m_list.Vertices(), m_list.Batches());
}

void PerformanceOverlayGui::Fill(float x, float top, float width, float height, Platform::Host::Color color) {
  if (width <= 0.0f || height <= 0.0f) return;
  // The quad's lower edge is wanted here: on a 720 pixel screen, top 10 and height 30 give y 680.
  m_list.AddQuad(0, Platform::Canvas::UiMaterial::Default, x, m_height - top - height, width, height, 0.0f, 0.0f, 1.0f, 1.0f, color);
}

float PerformanceOverlayGui::Text(std::string_view text, float x, float top, float height, int fontSize, Platform::Host::Color color,
                                  bool bold) {
  Platform::Canvas::TextStyle style;
  style.FontSize = static_cast<float>(std::max(fontSize, 1));
  style.Color = color;
  style.Style = bold ? Platform::Canvas::FontStyle::Bold : Platform::Canvas::FontStyle::Normal;
  style.Alignment = Platform::Canvas::TextAlignment::Left;
  style.Wrap = false;
  style.RichText = false;
  const Platform::Canvas::TextMetrics size = m_texts.Measure(text, style, m_width, height);
  m_texts.Append(text, style, x, m_height - top - height, size.Width + 1.0f, height, {}, 1.0f, {}, m_list);
  return size.Width;
}

void PerformanceOverlayGui::BeginButtonRow(int fontSize) {
  m_rowFont = std::max(fontSize, 1);
  // Font size 16 gives 24 + 12 = 36 pixels; Button takes Padding off again, leaving it 30 high
  // with 3 above and below.
  m_rowHeight = static_cast<float>(m_rowFont) * 1.5f + 2.0f * Padding;
  m_rowX = Padding;
  Fill(0.0f, m_cursorY, m_width, m_rowHeight, RowColor);
}

bool PerformanceOverlayGui::Button(std::string_view label) {
  Platform::Canvas::TextStyle style;
  style.FontSize = static_cast<float>(m_rowFont);
  style.Wrap = false;
  style.RichText = false;
  const float textWidth = m_texts.Measure(label, style, m_width, m_rowHeight).Width;
  const float width = textWidth + 2.0f * Padding;
  const float x = m_rowX;
  const float top = m_cursorY + Padding / 2.0f;
  const float height = m_rowHeight - Padding;
  Fill(x, top, width, height, ButtonColor);
  Text(label, x + Padding, top, height, m_rowFont, ButtonTextColor, false);
  m_rowX += width + Padding;
  // The right and bottom edges are exclusive. The click is tested against this pass's own layout,
  // so the answer comes in the same call that draws the button.
  return m_clicked && m_click.x >= x && m_click.x < x + width && m_click.y >= top && m_click.y < top + height;
}

// The cursor moves only once the row ends, so its buttons share one top edge; without this call
// the next label would land on the row.
void PerformanceOverlayGui::EndButtonRow() { m_cursorY += m_rowHeight; }

void PerformanceOverlayGui::Label(std::string_view text, int fontSize) {
  const float height = static_cast<float>(std::max(fontSize, 1)) * 1.4f;
  Text(text, Padding, m_cursorY, height, fontSize, LabelColor, true);
  m_cursorY += height;
}

void PerformanceOverlayGui::Quads(const Engine::QVBridge::GuiRect& rect, const std::vector<Engine::QVBridge::GraphQuad>& quads) {
  // The graph's y runs up from the rectangle's bottom edge.
  const float bottom = rect.Y + rect.Height;
  // With Y 100 and Height 50 the bottom is 150, so a quad at Y 10 and 20 high gets its top at 120.
  for (const Engine::QVBridge::GraphQuad& quad : quads) Fill(rect.X + quad.X, bottom - quad.Y - quad.Height, quad.Width, quad.Height, quad.Color);
}

}  // namespace VORN::App
