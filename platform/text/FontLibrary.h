#pragma once
// Fonts from files: FreeType faces shaped with HarfBuzz. A font name maps to files in the font
// folder: "<name>.ttf", and for bold, italic and both "<name>-Bold.ttf", "<name>-Oblique.ttf"
// and "<name>-BoldOblique.ttf" (the regular file when a style's file is missing). A name that
// has no file, or is not a plain file name, logs one warning and uses the default font. When
// not even the default font loads, glyphs measure as DeterministicMetrics does and draw
// nothing.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/SdfAtlas.h"
#include "platform/text/TextLayout.h"

namespace VORN::Platform::Text {

inline constexpr std::string_view DefaultFontName = "DejaVuSans";
std::filesystem::path DefaultFontFolder();  // /usr/share/fonts/truetype/dejavu

class FontLibrary final : public GlyphMetrics {
 public:
  static constexpr int BaseSize = 48;  // pixels a glyph is rasterised at
  static constexpr int Spread = 6;     // distance-field texels beyond the outline

  explicit FontLibrary(std::filesystem::path folder = DefaultFontFolder(), std::string defaultFont = std::string(DefaultFontName));
  ~FontLibrary() override;
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // The face a request uses: an index that stays valid for the library's life, or -1 when no
  // font could be loaded at all.
  int Resolve(const FontRequest& font);

  void Shape(std::u32string_view run, const FontRequest& font, float size, std::vector<ShapedGlyph>& out) override;
  float LineHeight(const FontRequest& font, float size) override;
  float Ascent(const FontRequest& font, float size) override;

  // A glyph of a face at the base size as a distance field, with the field's top-left corner
  // relative to the pen on the baseline (x right, y up, base-size pixels). False for a glyph
  // that does not load; true with an empty field for one that has no ink (a space).
  struct GlyphImage {
    SdfBitmap Field;
    float Left = 0.0f;
    float Top = 0.0f;
  };
  bool RenderGlyph(int face, std::uint32_t glyphId, GlyphImage& out);

 private:
  struct Face;
  Face* Load(const std::filesystem::path& file);
  Face* FaceFor(const FontRequest& font);

  std::filesystem::path m_folder;
  std::string m_default;
  void* m_library = nullptr;  // FT_Library
  std::vector<std::unique_ptr<Face>> m_faces;
  std::map<std::string, int> m_byFile;     // file → face index (-1: failed)
  // Keys looked up by views, so that a lookup builds no string.
  template <class Text>
  struct ViewKeyLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return std::pair<int, Text>(a.first, a.second) < std::pair<int, Text>(b.first, b.second);
    }
  };
  std::map<std::pair<int, std::string>, int, ViewKeyLess<std::string_view>> m_byRequest;  // (style, name) → face index
  std::set<std::string> m_warned;
  // Shaped words at the base size (advances in base-size pixels): a steady HUD shapes each
  // word once. Cleared whole when it holds ShapeCacheLimit words.
  static constexpr std::size_t ShapeCacheLimit = 8192;
  std::map<std::pair<int, std::u32string>, std::vector<ShapedGlyph>, ViewKeyLess<std::u32string_view>> m_shapes;
  DeterministicMetrics m_fallback;
};

}  // namespace VORN::Platform::Text
