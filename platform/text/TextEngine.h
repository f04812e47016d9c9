#pragma once
// The canvas's text drawers.
//
// TextEngine lays text out with real glyph metrics (FreeType + HarfBuzz), keeps every glyph it
// has drawn as a distance field in the atlas and appends one SdfText quad per glyph. The atlas
// pages reach the GPU through an uploader: either a callback (given the page and the texture
// it had, it returns the texture to use) or a Renderer, to which a page goes as an RGBA image
// with the distance in every channel. A page that changed gets a new texture the next time
// text is appended; the texture it replaces stays alive until BeginFrame, so quads appended
// earlier in the frame still draw. A Renderer must outlive the engine (or be unset first): the
// engine destroys its textures when it goes.
//
// DeterministicTextDrawer lays text out with DeterministicMetrics and appends one untextured
// quad per glyph covering the glyph's box (advance × line height), so tests can read where
// each glyph went.

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/canvas/TextDrawer.h"
#include "platform/host/Renderer.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/SdfAtlas.h"
#include "platform/text/TextLayout.h"

namespace VORN::Platform::Text {

using AtlasUploader = std::function<Host::TextureId(const AtlasPage& page, Host::TextureId previous)>;

// The SdfText material settings for a style drawn at `fontSize` through `toScreen`: the edge's
// anti-aliasing spans about one screen pixel, the outline and the underlay's softness are
// shares of the distance range outside the glyph, the underlay's offset turns into screen
// pixels, and colours take `alpha`.
Canvas::SdfStyle MakeSdfStyle(const Canvas::TextStyle& style, float fontSize, float alpha,
                              const Canvas::Affine2D& toScreen);

class TextEngine final : public Canvas::TextDrawer {
 public:
  explicit TextEngine(std::filesystem::path fontFolder = DefaultFontFolder(),
                      std::string defaultFont = std::string(DefaultFontName));
  ~TextEngine() override;
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // Where atlas pages go; setting one forgets the textures the previous one made.
  void SetUploader(AtlasUploader uploader);
  void SetRenderer(Host::Renderer* renderer);
  // Destroys the Renderer textures that atlas changes replaced. Call once a frame, before the
  // UI appends its text.
  void BeginFrame();

  Canvas::TextMetrics Measure(std::string_view text, const Canvas::TextStyle& style, float width, float height) override;
  Canvas::TextMetrics Append(std::string_view text, const Canvas::TextStyle& style, float x, float y, float width,
                             float height, const Canvas::Affine2D& toScreen, float alpha, const Canvas::UiClip& clip,
                             Canvas::UiDrawList& out) override;

  TextLayout Layout(std::string_view text, const Canvas::TextStyle& style, float width, float height);
  // Appends a text laid out before by Layout with the same style, width and height, as Append
  // would append it.
  Canvas::TextMetrics AppendLaidOut(const TextLayout& layout, const Canvas::TextStyle& style, float x, float y, float width,
                                    float height, const Canvas::Affine2D& toScreen, float alpha, const Canvas::UiClip& clip,
                                    Canvas::UiDrawList& out);
  FontLibrary& Fonts() noexcept { return m_fonts; }
  const SdfAtlas& Atlas() const noexcept { return m_atlas; }
  // The texture a page was last uploaded as (0: not yet, or no uploader).
  Host::TextureId PageTexture(int page) const;

 private:
  struct CachedGlyph {
    bool Drawn = false;  // false: no ink or no room; nothing to draw
    AtlasSlot Slot;
    float Left = 0.0f;
    float Top = 0.0f;
  };
  const CachedGlyph& Glyph(int face, std::uint32_t glyphId);
  struct Placed {
    const LaidGlyph* Laid;
    const CachedGlyph* Cached;
  };
  std::vector<Placed> m_placed;  // the glyphs of the text being appended, kept for its storage
  void SyncPages();
  void ForgetTextures();

  FontLibrary m_fonts;
  SdfAtlas m_atlas;
  std::map<std::pair<int, std::uint32_t>, CachedGlyph> m_glyphs;
  AtlasUploader m_uploader;
  Host::Renderer* m_renderer = nullptr;
  struct PageTextureState {
    Host::TextureId Texture = 0;
    std::uint64_t Serial = 0;
  };
  std::vector<PageTextureState> m_textures;
  std::vector<Host::TextureId> m_retired;
};

class DeterministicTextDrawer final : public Canvas::TextDrawer {
 public:
  Canvas::TextMetrics Measure(std::string_view text, const Canvas::TextStyle& style, float width, float height) override;
  Canvas::TextMetrics Append(std::string_view text, const Canvas::TextStyle& style, float x, float y, float width,
                             float height, const Canvas::Affine2D& toScreen, float alpha, const Canvas::UiClip& clip,
                             Canvas::UiDrawList& out) override;
  TextLayout Layout(std::string_view text, const Canvas::TextStyle& style, float width, float height);

 private:
  DeterministicMetrics m_metrics;
};

}  // namespace VORN::Platform::Text
