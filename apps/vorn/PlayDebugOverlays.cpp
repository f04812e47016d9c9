/*
 * Builds up to two text overlays on a private canvas and refreshes them once a frame. The
 * constructor turns each flag into nodes and hands those nodes to the statistics or log object,
 * which then drives them. Update runs both objects and afterwards restacks the log lines itself.
 * With both flags off the canvas stays empty and Update does nothing.
 */
#include "PlayDebugOverlays.h"

#include <utility>

namespace VORN::App {

namespace Canvas = Platform::Canvas;

namespace {

constexpr float LineHeight = 20.0f;
constexpr float FontSize = 16.0f;

// A node stretched across its parent's width, hanging from the top-left corner at `top`.
void PlaceLine(Canvas::Node& node, float top, float height) {
  // Both anchors sit on the parent's top edge, so SizeDelta.y is the full height; y grows upwards,
  // hence the negated `top`.
  Platform::Canvas::RectTransform& rect = node.Transform;
  rect.AnchorMin = {0.0f, 1.0f};
  rect.AnchorMax = {1.0f, 1.0f};
  rect.Pivot = {0.0f, 1.0f};
  rect.AnchoredPosition = {0.0f, -top};
  rect.SizeDelta = {0.0f, height};
}

Canvas::Text OverlayText(Platform::Host::Color color) {
  Canvas::Text text;
  text.Style.FontSize = FontSize;
  text.Style.Color = color;
  text.Style.Wrap = false;
  text.Style.RichText = false;  // a logged "<b>" is shown as written
  text.Style.OutlineWidth = 0.2f;
  text.Style.OutlineOutside = true;  // a dark rim around whole glyphs, for any background
  text.RaycastTarget = false;
  return text;
}

}  // namespace

// `m_canvas` is declared before `m_presenter`, so it exists when the presenter receives its
// address.
PlayDebugOverlays::PlayDebugOverlays(Platform::Host::Renderer& renderer, Platform::Vector2 screen, bool logView,
                                     bool screenStats, std::function<int()> worldFps)
    : m_canvas(screen, Canvas::CanvasScaler{screen}), m_presenter(renderer, &m_canvas) {
  Canvas::Node& root = m_canvas.Root();
  if (screenStats) {
    Canvas::Node& text = root.CreateChild("ScreenStats");
    PlaceLine(text, 8.0f, 3.0f * LineHeight);
    text.Transform.AnchoredPosition.x = 8.0f;
    text.TextComponent = OverlayText({1.0f, 1.0f, 0.4f, 1.0f});
    m_stats = std::make_unique<BrackMoor::ScreenStats>(text, std::move(worldFps));
  }
  if (logView) {
    Canvas::Node& view = root.CreateChild("LogView");
    // With statistics the log starts at 8 + 3 * 20 = 68, just under their block; without them it
    // starts at 8.
    PlaceLine(view, screenStats ? 8.0f + 3.0f * LineHeight : 8.0f, 0.0f);
    Platform::Canvas::RectTransform& rect = view.Transform;
    rect.AnchorMin = {0.0f, 0.0f};  // the whole screen below the statistics
    rect.AnchoredPosition.x = 8.0f;
    m_list = &view.CreateChild("List");
    PlaceLine(*m_list, 0.0f, 0.0f);
    m_list->Transform.AnchorMin = {0.0f, 0.0f};
    Canvas::Node& line = m_list->CreateChild("LogText");
    PlaceLine(line, 0.0f, LineHeight);
    line.TextComponent = OverlayText({1.0f, 1.0f, 1.0f, 1.0f});
    // Update skips inactive children, so this line takes no slot in the stack.
    line.SetActive(false);
    m_log = std::make_unique<BrackMoor::LogViewer>(m_canvas, view, line);
    m_log->Enable();
    m_log->Show(true);
  }
}

PlayDebugOverlays::~PlayDebugOverlays() = default;

void PlayDebugOverlays::Update(float deltaTime, const BrackMoor::ScreenStats::Screen& screen) {
  if (m_stats) m_stats->Update(deltaTime, screen);
  // `m_list` is set only together with `m_log`, so this check also guards the loop below.
  if (!m_log) return;
  m_log->Update();
  // The lines stack from the top in their sibling order (newest first).
  float top = 0.0f;
  for (std::size_t i = 0; i < m_list->ChildCount(); ++i) {
    Canvas::Node& line = m_list->Child(i);
    if (!line.ActiveSelf()) continue;
    // With three children and the middle one inactive, the others land at 0 and -20, leaving no
    // gap.
    line.Transform.AnchoredPosition.y = -top;
    top += LineHeight;
  }
}

}  // namespace VORN::App
