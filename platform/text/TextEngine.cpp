/*
 * Turns laid-out text into textured quads in a draw list. In TextEngine, Append lays the text out
 * and AppendLaidOut does the drawing in two passes: the first gets each glyph into the atlas
 * through the Glyph cache, then SyncPages brings the page textures up to date, and the second
 * builds, clips and emits the quads. That order matters because an atlas page can grow while
 * glyphs are added, which changes both its texture and the uv of its slots. Replaced Renderer
 * textures wait in m_retired until BeginFrame or a change of upload target.
 * DeterministicTextDrawer shares the quad and alpha helpers but uses neither atlas nor textures.
 */
#include "platform/text/TextEngine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace VORN::Platform::Text {

namespace {

// NaN and infinity become 0, which both drawers treat as nothing to draw.
float Alpha(float alpha) { return std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 0.0f; }

Host::Color Faded(Host::Color color, float alpha) { return {color.r, color.g, color.b, color.a * alpha}; }

struct LocalQuad {
  float X0, Y0, X1, Y1;  // bottom-left and top-right, local pixels
  float U0, V0, U1, V1;  // uv at those corners
};

// Cuts the quad to [left, right] × [bottom, top], moving uv with it; false when nothing is left.
bool ClipQuad(LocalQuad& q, float left, float bottom, float right, float top) {
  const float width = q.X1 - q.X0;
  const float height = q.Y1 - q.Y0;
  // An empty quad is dropped here, which also keeps the divisions below from dividing by zero.
  if (width <= 0.0f || height <= 0.0f) return false;
  const float x0 = std::max(q.X0, left), x1 = std::min(q.X1, right);
  const float y0 = std::max(q.Y0, bottom), y1 = std::min(q.Y1, top);
  if (x1 <= x0 || y1 <= y0) return false;
  const float du = q.U1 - q.U0, dv = q.V1 - q.V0;
  // Uv is interpolated from the uncut quad, so q is replaced only after all the values are
  // computed. A quad from x = 0 to 10 with u from 0 to 1, cut at left = 4, starts at u = 0.4.
  LocalQuad cut{x0, y0, x1, y1, q.U0 + du * (x0 - q.X0) / width, q.V0 + dv * (y0 - q.Y0) / height,
                q.U0 + du * (x1 - q.X0) / width, q.V0 + dv * (y1 - q.Y0) / height};
  q = cut;
  return true;
}

void EmitQuad(Canvas::UiDrawList& out, Host::TextureId texture, Canvas::UiMaterial material, const LocalQuad& q,
              Host::Color tint, const Canvas::Affine2D& toScreen, const Canvas::SdfStyle& sdf, const Canvas::UiClip& clip) {
  // Each corner is transformed on its own because toScreen may rotate or shear. The two triangles
  // share the diagonal from bottom-left to top-right.
  const Vector2 bl = toScreen.Apply({q.X0, q.Y0});
  const Vector2 br = toScreen.Apply({q.X1, q.Y0});
  const Vector2 tr = toScreen.Apply({q.X1, q.Y1});
  const Vector2 tl = toScreen.Apply({q.X0, q.Y1});
  const std::array<Canvas::UiVertex, 6> vertices{{
      {bl.x, bl.y, q.U0, q.V0, tint},
      {br.x, br.y, q.U1, q.V0, tint},
      {tr.x, tr.y, q.U1, q.V1, tint},
      {bl.x, bl.y, q.U0, q.V0, tint},
      {tr.x, tr.y, q.U1, q.V1, tint},
      {tl.x, tl.y, q.U0, q.V1, tint},
  }};
  out.Add(texture, material, vertices, sdf, clip);
}

// The square root of the area scale, used as a single length scale: 2 × 2 gives 2, and so does 4 ×
// 1. The absolute value lets mirrored transforms through; a collapsed or non-finite one counts as
// 1.
float PixelScale(const Canvas::Affine2D& m) {
  const float det = std::fabs(m.A * m.D - m.B * m.C);
  return std::isfinite(det) && det > 0.0f ? std::sqrt(det) : 1.0f;
}

}  // namespace

Canvas::SdfStyle MakeSdfStyle(const Canvas::TextStyle& style, float fontSize, float alpha,
                              const Canvas::Affine2D& toScreen) {
  const float pixelScale = PixelScale(toScreen);
  Canvas::SdfStyle sdf;
  const float share = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }(
      style.OutlineEnabled ? style.OutlineWidth : 0.0f);
  // One screen pixel is 1 / (2 × spread × texel scale) distance units; the edge's half-width is
  // half of that.
  const float texelScale = fontSize / static_cast<float>(FontLibrary::BaseSize) * pixelScale;
  // Softness shrinks as text gets larger on screen: twice the size gives half the value, within
  // the clamp. A zero or non-finite scale leaves the style's default in place.
  if (texelScale > 0.0f && std::isfinite(texelScale)) {
    sdf.Softness = std::clamp(0.25f / (static_cast<float>(FontLibrary::Spread) * texelScale), 0.005f, 0.5f);
  }
  const auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  // Shares are multiplied by Edge, the field value at the outline, because that is all the range
  // there is outside the glyph: a full share reaches down to 0.
  sdf.OutlineWidth = share * sdf.Edge;
  // An outline centred on the glyph's edge takes its inner half from the face; one drawn
  // outside leaves the face whole.
  if (!style.OutlineOutside) sdf.FaceInset = 0.5f * sdf.OutlineWidth;
  if (sdf.OutlineWidth > 0.0f) sdf.OutlineSoftness = unit(style.OutlineSoftness) * sdf.Edge;
  sdf.OutlineColor = Faded(style.OutlineColor, alpha);
  if (style.UnderlayEnabled && style.UnderlayColor.a > 0.0f) {
    const Vector2 offset = style.UnderlayOffset;
    // Only the linear part of the transform is applied. The offset is a direction, so adding the
    // translation would shift the underlay by the text's own position.
    const Vector2 screen{toScreen.A * offset.x + toScreen.C * offset.y, toScreen.B * offset.x + toScreen.D * offset.y};
    sdf.UnderlayOffset = std::isfinite(screen.x) && std::isfinite(screen.y) ? screen : Vector2{0.0f, 0.0f};
    sdf.UnderlaySoftness = unit(style.UnderlaySoftness) * sdf.Edge;
    // Dilate in -1..1 of the distance range, as the outline's width.
    const float dilate = std::isfinite(style.UnderlayDilate) ? std::clamp(style.UnderlayDilate, -1.0f, 1.0f) : 0.0f;
    sdf.UnderlayDilate = dilate * sdf.Edge;
    sdf.UnderlayColor = Faded(style.UnderlayColor, alpha);
  }
  return sdf;
}

TextEngine::TextEngine(std::filesystem::path fontFolder, std::string defaultFont)
    : m_fonts(std::move(fontFolder), std::move(defaultFont)) {}

TextEngine::~TextEngine() { ForgetTextures(); }

// Destroys textures only when a Renderer made them; those from an uploader callback are merely
// forgotten. The atlas and the glyph cache stay, so the next SyncPages can upload the pages again
// without rendering a glyph anew.
void TextEngine::ForgetTextures() {
  if (m_renderer) {
    for (const PageTextureState& page : m_textures) {
      if (page.Texture != 0) m_renderer->DestroyTexture(page.Texture);
    }
    for (Host::TextureId texture : m_retired) m_renderer->DestroyTexture(texture);
  }
  m_textures.clear();
  m_retired.clear();
}

void TextEngine::SetUploader(AtlasUploader uploader) {
  // Must come before m_renderer changes, since the old textures have to be destroyed by the
  // Renderer that created them. Clearing the other target keeps at most one in use.
  ForgetTextures();
  m_renderer = nullptr;
  m_uploader = std::move(uploader);
}

void TextEngine::SetRenderer(Host::Renderer* renderer) {
  ForgetTextures();
  m_uploader = nullptr;
  m_renderer = renderer;
}

void TextEngine::BeginFrame() {
  if (m_renderer) {
    for (Host::TextureId texture : m_retired) m_renderer->DestroyTexture(texture);
  }
  m_retired.clear();
}

// Gives 0 for an index out of range, which includes a page the atlas has added since the last
// SyncPages.
Host::TextureId TextEngine::PageTexture(int page) const {
  return page >= 0 && static_cast<std::size_t>(page) < m_textures.size() ? m_textures[static_cast<std::size_t>(page)].Texture : 0;
}

void TextEngine::SyncPages() {
  const auto pages = m_atlas.Pages();
  m_textures.resize(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    PageTextureState& state = m_textures[i];
    // A texture of 0 forces an upload even when the serial matches, so a page whose upload
    // returned 0 is tried again at the next call.
    if (state.Serial == pages[i].Serial && state.Texture != 0) continue;
    if (m_uploader) {
      state.Texture = m_uploader(pages[i], state.Texture);
    } else if (m_renderer) {
      const AtlasPage& page = pages[i];
      std::vector<std::uint8_t> rgba(page.Pixels.size() * 4);
      for (std::size_t t = 0; t < page.Pixels.size(); ++t) {
        std::fill_n(rgba.begin() + static_cast<std::ptrdiff_t>(4 * t), 4, page.Pixels[t]);
      }
      const Host::TextureId texture =
          m_renderer->CreateTexture(Host::ImageView{page.Width, page.Height, rgba}, Host::TextureFilter::Bilinear);
      // The old texture is not destroyed yet because quads already in a draw list may still name
      // it.
      if (state.Texture != 0) m_retired.push_back(state.Texture);
      state.Texture = texture;
    } else {
      // The serial is left alone, so the page still counts as out of date once a target is set.
      continue;
    }
    state.Serial = pages[i].Serial;
  }
}

// The key has no font size: one image at the base size serves all sizes and is scaled when drawn.
// Failures are cached too, with Drawn false, so a glyph without ink or one the full atlas refused
// is not rendered again. The returned reference stays valid while more glyphs are added, because
// std::map does not move its elements.
const TextEngine::CachedGlyph& TextEngine::Glyph(int face, std::uint32_t glyphId) {
  const auto key = std::make_pair(face, glyphId);
  if (const auto found = m_glyphs.find(key); found != m_glyphs.end()) return found->second;
  CachedGlyph glyph;
  FontLibrary::GlyphImage image;
  if (m_fonts.RenderGlyph(face, glyphId, image)) {
    if (const auto slot = m_atlas.Add(image.Field)) {
      glyph.Drawn = true;
      glyph.Slot = *slot;
      glyph.Left = image.Left;
      glyph.Top = image.Top;
    }
  }
  return m_glyphs.emplace(key, glyph).first->second;
}

TextLayout TextEngine::Layout(std::string_view text, const Canvas::TextStyle& style, float width, float height) {
  return LayoutText(text, style, width, height, m_fonts);
}

Canvas::TextMetrics TextEngine::Measure(std::string_view text, const Canvas::TextStyle& style, float width, float height) {
  return Layout(text, style, width, height).Metrics;
}

Canvas::TextMetrics TextEngine::Append(std::string_view text, const Canvas::TextStyle& style, float x, float y,
                                       float width, float height, const Canvas::Affine2D& toScreen, float alpha,
                                       const Canvas::UiClip& clip, Canvas::UiDrawList& out) {
  const TextLayout layout = Layout(text, style, width, height);
  return AppendLaidOut(layout, style, x, y, width, height, toScreen, alpha, clip, out);
}

Canvas::TextMetrics TextEngine::AppendLaidOut(const TextLayout& layout, const Canvas::TextStyle& style, float x, float y,
                                              float width, float height, const Canvas::Affine2D& toScreen, float alpha,
                                              const Canvas::UiClip& clip, Canvas::UiDrawList& out) {
  alpha = Alpha(alpha);
  // Invisible text still reports its metrics, but adds nothing to the atlas.
  if (alpha <= 0.0f || layout.Glyphs.empty()) return layout.Metrics;

  // Every glyph goes into the atlas before any texture is fixed, so one text never straddles
  // two versions of a page.
  std::vector<Placed>& placed = m_placed;
  // The entries point into `layout` and m_glyphs and are meant for this call only; clearing drops
  // the previous text's pointers and keeps the capacity.
  placed.clear();
  for (const LaidGlyph& laid : layout.Glyphs) {
    const int face = m_fonts.Resolve({style.Font, laid.Bold, laid.Italic});
    if (face < 0) continue;
    const CachedGlyph& cached = Glyph(face, laid.GlyphId);
    if (cached.Drawn) placed.push_back({&laid, &cached});
  }
  // Has to follow the last Glyph call and precede the first PageTexture call, or quads could name
  // a texture that lacks their glyph.
  SyncPages();

  // One material style serves the whole text, so edge softness follows the layout's font size even
  // for glyphs whose own Size differs.
  const Canvas::SdfStyle sdf = MakeSdfStyle(style, layout.Metrics.FontSize, alpha, toScreen);
  const bool clipToRect = style.Overflow != Canvas::TextOverflow::Overflow;
  // Taken after the glyphs are in, since adding a page may reallocate the storage behind the span.
  const auto pages = m_atlas.Pages();
  for (const Placed& p : placed) {
    const AtlasSlot& slot = p.Cached->Slot;
    const AtlasPage& page = pages[static_cast<std::size_t>(slot.Page)];
    // A glyph laid out at half the base size has scale 0.5, so a slot 30 texels wide covers 15
    // local pixels. The cached Left and Top are scaled the same way.
    const float scale = p.Laid->Size / static_cast<float>(FontLibrary::BaseSize);
    const float left = x + p.Laid->X + p.Cached->Left * scale;
    const float top = y + p.Laid->Baseline + p.Cached->Top * scale;
    const auto pw = static_cast<float>(page.Width), ph = static_cast<float>(page.Height);
    // Page rows run from the top, the UI's v from the image's bottom row (v = 1 is the top
    // row): the quad's bottom reads the slot's last row.
    LocalQuad quad{left,
                   top - static_cast<float>(slot.Height) * scale,
                   left + static_cast<float>(slot.Width) * scale,
                   top,
                   static_cast<float>(slot.X) / pw,
                   1.0f - static_cast<float>(slot.Y + slot.Height) / ph,
                   static_cast<float>(slot.X + slot.Width) / pw,
                   1.0f - static_cast<float>(slot.Y) / ph};
    // Clipping happens in local pixels, before toScreen, so the cut follows the text's rectangle
    // even when it is rotated. `clip` is passed on separately with the quad.
    if (clipToRect && !ClipQuad(quad, x, y, x + width, y + height)) continue;
    EmitQuad(out, PageTexture(slot.Page), Canvas::UiMaterial::SdfText, quad, Faded(p.Laid->Color, alpha), toScreen, sdf,
             clip);
  }
  return layout.Metrics;
}

TextLayout DeterministicTextDrawer::Layout(std::string_view text, const Canvas::TextStyle& style, float width, float height) {
  return LayoutText(text, style, width, height, m_metrics);
}

Canvas::TextMetrics DeterministicTextDrawer::Measure(std::string_view text, const Canvas::TextStyle& style, float width,
                                                     float height) {
  return Layout(text, style, width, height).Metrics;
}

Canvas::TextMetrics DeterministicTextDrawer::Append(std::string_view text, const Canvas::TextStyle& style, float x,
                                                    float y, float width, float height, const Canvas::Affine2D& toScreen,
                                                    float alpha, const Canvas::UiClip& clip, Canvas::UiDrawList& out) {
  const TextLayout layout = Layout(text, style, width, height);
  alpha = Alpha(alpha);
  if (alpha <= 0.0f) return layout.Metrics;
  for (const LaidGlyph& glyph : layout.Glyphs) {
    // Y points up: with y = 10, Baseline = 20, Descent = 4 and Ascent = 12 the box runs from 26 to
    // 42. The box is not cut to the rectangle, whatever the style's Overflow says.
    const LocalQuad quad{x + glyph.X, y + glyph.Baseline - glyph.Descent, x + glyph.X + glyph.Advance,
                         y + glyph.Baseline + glyph.Ascent, 0.0f, 0.0f, 1.0f, 1.0f};
    EmitQuad(out, 0, Canvas::UiMaterial::Default, quad, Faded(glyph.Color, alpha), toScreen, {}, clip);
  }
  return layout.Metrics;
}

}  // namespace VORN::Platform::Text
