/*
 * Feeds each frame's pointer, touch and key input to a canvas's event system, then draws that
 * canvas through the renderer. RouteInput also records which fingers lifted and whether they were
 * over the UI, and IsPointerOverUi consults that record until the next RouteInput clears it.
 * Render rewinds the text cache, rebuilds the draw list from the tree and submits it. The cache
 * matches texts by their place in the drawing order, so BeginFrame has to run before the tree is
 * drawn.
 */
#include "Engine/Host/HudPresenter.h"

#include <algorithm>
#include <span>

namespace VORN::Engine::QVBridge {

namespace Canvas = Platform::Canvas;
namespace DeviceHost = Platform::Host;

namespace {
// Fills `own` only when nothing was given. The constructor relies on the member order here:
// m_ownCanvas is declared before m_canvas, so it is already constructed when this assigns to it,
// and m_events can then bind to the result.
Canvas::Canvas* OwnOrGiven(std::unique_ptr<Canvas::Canvas>& own, Canvas::Canvas* given) {
  if (given != nullptr) return given;
  own = std::make_unique<Canvas::Canvas>();
  return own.get();
}
}  // namespace

HudPresenter::HudPresenter(DeviceHost::Renderer& renderer, Canvas::Canvas* canvas, Canvas::TextDrawer* texts)
    : m_renderer(renderer),
      m_canvas(OwnOrGiven(m_ownCanvas, canvas)),
      m_events(*m_canvas),
      m_renderTextures(renderer),
      m_frameCameras(renderer, m_renderTextures),
      m_drawer(Canvas::GeometryImageSink()) {
  m_drawer.SetRenderTextures(&m_renderTextures);
  if (texts != nullptr) {
    m_canvas->SetTextDrawer(texts);
  } else if (m_canvas->Texts() == nullptr) {
    // Reached only when no drawer was passed and the canvas has none. In the other cases
    // m_textCache stays null, and Render starts no text frame for the borrowed drawer.
    m_ownText = std::make_unique<Platform::Text::TextEngine>();
    m_ownText->SetRenderer(&m_renderer);
    m_textCache = std::make_unique<TextCache>(*m_ownText);
    m_canvas->SetTextDrawer(m_textCache.get());
  }
}

// The comparison leaves alone a drawer that was set on the canvas after construction.
HudPresenter::~HudPresenter() {
  // A borrowed canvas must not keep pointing at the engine that goes with the presenter.
  if (m_textCache && m_canvas->Texts() == m_textCache.get()) m_canvas->SetTextDrawer(nullptr);
}

bool HudPresenter::IsPointerOverUi(int pointerId) {
  // Fingers lifted this frame are looked up first, so the answer stored at the lift wins over the
  // event system's current one.
  for (int i = 0; i < m_liftedCount; ++i)
    if (m_lifted[static_cast<std::size_t>(i)].Id == pointerId) return m_lifted[static_cast<std::size_t>(i)].OverUi;
  return m_events.IsPointerOverUi(pointerId);
}

void HudPresenter::RouteInput(const DeviceHost::InputState& input, float deltaTime, std::string_view typed) {
  // Last frame's lifts are forgotten here, before any new ones are stored.
  m_liftedCount = 0;
  m_uiInput.Take(input, deltaTime);
  if (input.MousePresent()) {
    const Platform::Vector2 mouse = input.MousePosition();
    // The move first, so the press and the release land where the pointer is now.
    m_events.PointerMove(Canvas::MousePointerId, mouse);
    if (input.GetMouseButtonDown(0)) m_events.PointerDown(Canvas::MousePointerId, mouse);
    if (input.GetMouseButtonUp(0)) m_events.PointerUp(Canvas::MousePointerId, mouse);
  }
  for (int i = 0; i < input.TouchCount(); ++i) {
    const DeviceHost::Touch& touch = input.GetTouch(i);
    switch (touch.Phase) {
      case DeviceHost::TouchPhase::Began:
        m_events.PointerDown(touch.FingerId, touch.Position);
        break;
      case DeviceHost::TouchPhase::Moved:
        m_events.PointerMove(touch.FingerId, touch.Position);
        break;
      case DeviceHost::TouchPhase::Stationary:
        break;
      case DeviceHost::TouchPhase::Ended:
      case DeviceHost::TouchPhase::Canceled: {
        // Asked before PointerUp, so the answer describes the tree as it was before the release is
        // handled.
        const bool over = m_events.Raycast(touch.Position) != nullptr;  // where the finger lifts
        m_events.PointerUp(touch.FingerId, touch.Position);
        // When the array is full the lift is not stored, and IsPointerOverUi falls back to the
        // event system for that finger.
        if (m_liftedCount < static_cast<int>(m_lifted.size())) m_lifted[static_cast<std::size_t>(m_liftedCount++)] = {touch.FingerId, over};
        break;
      }
    }
  }
  // A focused field or an open drop-down list has the keyboard.
  if (m_events.TakesKeys()) {
    // Typed text goes in ahead of the editing keys, so a Return in the same frame acts on a field
    // that already holds it.
    m_events.TextInput(typed);
    for (const DeviceHost::KeyCode key : {DeviceHost::KeyCode::Backspace, DeviceHost::KeyCode::Return,
                                          DeviceHost::KeyCode::KeypadEnter, DeviceHost::KeyCode::Escape}) {
      if (input.GetKeyDown(key)) m_events.KeyDown(key);
    }
  }
  m_events.Update(deltaTime);
}

void HudPresenter::RoutedInput::Take(const DeviceHost::InputState& input, float deltaTime) {
  // Without a mouse the position becomes empty instead of keeping the last one.
  m_pointer = input.MousePresent() ? std::optional<Platform::Vector2>(input.MousePosition()) : std::nullopt;
  m_touches.clear();
  // Touches of every phase are listed, including those that ended this frame.
  for (int i = 0; i < input.TouchCount(); ++i) m_touches.push_back(input.GetTouch(i).Position);
  m_deltaTime = deltaTime;
}

void HudPresenter::Render(int width, int height) {
  if (width > 0 && height > 0) {
    const Platform::Vector2 size{static_cast<float>(width), static_cast<float>(height)};
    const Platform::Vector2 current = m_canvas->ScreenSize();
    // Set only on a real change, so an unchanged drawable does not touch the canvas each frame.
    if (current.x != size.x || current.y != size.y) m_canvas->SetScreenSize(size);
  }
  if (m_textCache) m_textCache->BeginFrame();
  m_list.Clear();
  m_drawer.Draw(*m_canvas, m_list);
  if (!m_list.Empty()) m_renderer.DrawUi(m_list.Vertices(), m_list.Batches());
}

void HudPresenter::TextCache::BeginFrame() {
  m_engine->BeginFrame();
  m_next = 0;
}

std::uint64_t HudPresenter::TextCache::PageSignature() const {
  // FNV-1a over the page count and each page's texture.
  const std::size_t pages = m_engine->Atlas().Pages().size();
  std::uint64_t hash = 1469598103934665603ull;
  // Folds in one value byte by byte, lowest byte first. The order of the pages therefore counts,
  // not just which textures are present.
  const auto mix = [&hash](std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash ^= (value >> (8 * i)) & 0xff;
      hash *= 1099511628211ull;
    }
  };
  mix(pages);
  for (std::size_t i = 0; i < pages; ++i) mix(m_engine->PageTexture(static_cast<int>(i)));
  return hash;
}

Canvas::TextMetrics HudPresenter::TextCache::Append(std::string_view text, const Canvas::TextStyle& style, float x, float y,
                                                    float width, float height, const Canvas::Affine2D& toScreen,
                                                    float alpha, const Canvas::UiClip& clip, Canvas::UiDrawList& out) {
  // The n-th Append of a frame uses entry n. A text inserted early in the tree shifts the later
  // ones onto their neighbours' entries, which then miss and are refilled.
  if (m_next == m_entries.size()) m_entries.emplace_back();
  Entry& entry = m_entries[m_next++];
  const Canvas::Affine2D& t = entry.ToScreen;
  // Valid keeps a fresh entry's defaults from matching an empty text of zero size. The page
  // signature is compared last, so it is hashed only when all else is equal.
  const bool same = entry.Valid && entry.Text == text && entry.Style == style && entry.X == x && entry.Y == y &&
                    entry.Width == width && entry.Height == height && entry.Alpha == alpha && entry.Clip == clip &&
                    t.A == toScreen.A && t.B == toScreen.B && t.C == toScreen.C && t.D == toScreen.D &&
                    t.Tx == toScreen.Tx && t.Ty == toScreen.Ty && entry.Pages == PageSignature();
  if (same) {
    const std::span<const Canvas::UiVertex> vertices(entry.Vertices);
    for (const Canvas::UiBatch& batch : entry.Batches)
      out.Add(batch.Texture, batch.Material, vertices.subspan(batch.FirstVertex, batch.VertexCount), batch.Sdf, batch.Clip);
    return entry.Metrics;
  }

  // These counts mark where the list ended before this text, so its own output can be cut out
  // afterwards.
  const std::size_t firstVertex = out.Vertices().size();
  const std::size_t batchCount = out.Batches().size();
  // A text that only moved, faded or changed its clip keeps its layout: only its quads are
  // appended again.
  const bool sameLayout =
      entry.Valid && entry.Text == text && entry.Style == style && entry.Width == width && entry.Height == height;
  // Position, transform, alpha, clip and page changes all reuse the stored layout; only text,
  // style, width or height force a new one.
  if (!sameLayout) entry.Layout = m_engine->Layout(text, style, width, height);
  entry.Metrics = m_engine->AppendLaidOut(entry.Layout, style, x, y, width, height, toScreen, alpha, clip, out);
  entry.Valid = true;
  if (!sameLayout) entry.Text.assign(text);
  entry.Style = style;
  entry.X = x, entry.Y = y, entry.Width = width, entry.Height = height, entry.Alpha = alpha;
  entry.ToScreen = toScreen;
  entry.Clip = clip;
  // Taken after the append, so that pages changed by the append itself are included and the next
  // frame can match.
  entry.Pages = PageSignature();
  // What the engine appended: the vertices from firstVertex on, in the batches that hold them
  // (the first may have joined the batch that was last before).
  const std::span<const Canvas::UiVertex> all = out.Vertices();
  entry.Vertices.assign(all.begin() + static_cast<std::ptrdiff_t>(firstVertex), all.end());
  entry.Batches.clear();
  const std::span<const Canvas::UiBatch> batches = out.Batches();
  // Starts at the formerly last batch, since the text may have extended it. Example: 12 vertices
  // in one batch, and the text adds 6 to it. The batch now spans 0 to 18, begin is 12, and the
  // part is stored with FirstVertex 0 and VertexCount 6.
  for (std::size_t i = batchCount > 0 ? batchCount - 1 : 0; i < batches.size(); ++i) {
    Canvas::UiBatch part = batches[i];
    const std::size_t begin = std::max<std::size_t>(part.FirstVertex, firstVertex);
    const std::size_t end = static_cast<std::size_t>(part.FirstVertex) + part.VertexCount;
    // Drops the earlier batch when the text did not join it: its end is then no later than
    // firstVertex.
    if (end <= begin) continue;
    part.FirstVertex = static_cast<std::uint32_t>(begin - firstVertex);
    part.VertexCount = static_cast<std::uint32_t>(end - begin);
    entry.Batches.push_back(part);
  }
  return entry.Metrics;
}

}  // namespace VORN::Engine::QVBridge
