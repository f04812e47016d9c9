#include "platform/text/FontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/log/Log.h"

namespace VORN::Platform::Text {

std::filesystem::path DefaultFontFolder() { return "/usr/share/fonts/truetype/dejavu"; }

struct FontLibrary::Face {
  FT_Face Ft = nullptr;
  hb_font_t* Hb = nullptr;
  float LineHeight = 1.2f;  // per pixel of font size
  float Ascent = 0.9f;
  ~Face() {
    if (Hb) hb_font_destroy(Hb);
    if (Ft) FT_Done_Face(Ft);
  }
};

namespace {

// A font name from a level becomes part of a file name: keep it to one plain name.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F && c != '/' && c != '\\' && c != ':';
  });
}

std::string_view Suffix(const FontRequest& font) {
  if (font.Bold && font.Italic) return "-BoldOblique";
  if (font.Bold) return "-Bold";
  if (font.Italic) return "-Oblique";
  return "";
}

}  // namespace

FontLibrary::FontLibrary(std::filesystem::path folder, std::string defaultFont)
    : m_folder(std::move(folder)), m_default(std::move(defaultFont)) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    Log::Error("FreeType could not start; text measures without fonts");
    library = nullptr;
  }
  m_library = library;
}

FontLibrary::~FontLibrary() {
  m_faces.clear();
  if (m_library) FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

FontLibrary::Face* FontLibrary::Load(const std::filesystem::path& file) {
  const std::string key = file.string();
  if (const auto found = m_byFile.find(key); found != m_byFile.end()) {
    return found->second < 0 ? nullptr : m_faces[static_cast<std::size_t>(found->second)].get();
  }
  m_byFile[key] = -1;
  std::error_code error;
  if (!m_library || !std::filesystem::is_regular_file(file, error)) return nullptr;
  FT_Face ft = nullptr;
  if (FT_New_Face(static_cast<FT_Library>(m_library), key.c_str(), 0, &ft) != 0 || !ft) return nullptr;
  if (!FT_IS_SCALABLE(ft) || FT_Set_Pixel_Sizes(ft, 0, BaseSize) != 0) {
    FT_Done_Face(ft);
    return nullptr;
  }
  auto face = std::make_unique<Face>();
  face->Ft = ft;
  face->Hb = hb_ft_font_create_referenced(ft);
  const float base = static_cast<float>(BaseSize);
  face->LineHeight = static_cast<float>(ft->size->metrics.height) / 64.0f / base;
  face->Ascent = static_cast<float>(ft->size->metrics.ascender) / 64.0f / base;
  if (!(face->LineHeight > 0.0f)) face->LineHeight = 1.2f;
  m_faces.push_back(std::move(face));
  m_byFile[key] = static_cast<int>(m_faces.size()) - 1;
  return m_faces.back().get();
}

int FontLibrary::Resolve(const FontRequest& font) {
  const std::string_view requested = font.Name.empty() ? std::string_view(m_default) : font.Name;
  const int style = (font.Bold ? 1 : 0) | (font.Italic ? 2 : 0);
  if (const auto found = m_byRequest.find(std::pair<int, std::string_view>(style, requested)); found != m_byRequest.end())
    return found->second;
  std::string name(requested);

  auto indexOf = [&](Face* face) {
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
      if (m_faces[i].get() == face) return static_cast<int>(i);
    }
    return -1;
  };
  auto load = [&](const std::string& family) -> Face* {
    if (!IsPlainName(family)) return nullptr;
    Face* face = Load(m_folder / (family + std::string(Suffix(font)) + ".ttf"));
    return face ? face : Load(m_folder / (family + ".ttf"));
  };
  Face* face = load(name);
  if (!face && name != m_default) {
    if (m_warned.insert(name).second) Log::Warning("Font \"" + name + "\" not found; using " + m_default);
    face = load(m_default);
  }
  if (!face && m_warned.insert(m_default).second) {
    Log::Error("The default font \"" + m_default + "\" could not be loaded from " + m_folder.string());
  }
  const int index = indexOf(face);
  m_byRequest.emplace(std::pair<int, std::string>(style, name), index);
  return index;
}

FontLibrary::Face* FontLibrary::FaceFor(const FontRequest& font) {
  const int index = Resolve(font);
  return index < 0 ? nullptr : m_faces[static_cast<std::size_t>(index)].get();
}

void FontLibrary::Shape(std::u32string_view run, const FontRequest& font, float size, std::vector<ShapedGlyph>& out) {
  Face* face = FaceFor(font);
  if (!face || !face->Hb) {
    m_fallback.Shape(run, font, size, out);
    return;
  }
  if (run.empty()) return;
  const int faceIndex = Resolve(font);
  const float toSize = size / static_cast<float>(BaseSize);
  if (const auto found = m_shapes.find(std::pair<int, std::u32string_view>(faceIndex, run)); found != m_shapes.end()) {
    for (const ShapedGlyph& glyph : found->second) out.push_back({glyph.GlyphId, glyph.Advance * toSize, glyph.Cluster});
    return;
  }
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(run.data()), static_cast<int>(run.size()), 0,
                      static_cast<int>(run.size()));
  // A fixed language, so that shaping never follows the process locale; script and direction
  // come from the text itself.
  hb_buffer_set_language(buffer, hb_language_from_string("und", -1));
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(face->Hb, buffer, nullptr, 0);
  unsigned int count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  const bool backward = HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(buffer));
  std::vector<ShapedGlyph> shaped;
  shaped.reserve(count);
  for (unsigned int i = 0; i < count; ++i) {
    shaped.push_back({infos[i].codepoint, static_cast<float>(positions[i].x_advance) / 64.0f, infos[i].cluster});
  }
  hb_buffer_destroy(buffer);
  // HarfBuzz gives a right-to-left run in visual order; the layout wants logical order.
  if (backward) std::reverse(shaped.begin(), shaped.end());
  for (const ShapedGlyph& glyph : shaped) out.push_back({glyph.GlyphId, glyph.Advance * toSize, glyph.Cluster});
  if (m_shapes.size() >= ShapeCacheLimit) m_shapes.clear();
  m_shapes.emplace(std::pair<int, std::u32string>(faceIndex, run), std::move(shaped));
}

float FontLibrary::LineHeight(const FontRequest& font, float size) {
  Face* face = FaceFor(font);
  return face ? face->LineHeight * size : m_fallback.LineHeight(font, size);
}

float FontLibrary::Ascent(const FontRequest& font, float size) {
  Face* face = FaceFor(font);
  return face ? face->Ascent * size : m_fallback.Ascent(font, size);
}

bool FontLibrary::RenderGlyph(int faceIndex, std::uint32_t glyphId, GlyphImage& out) {
  out = {};
  if (faceIndex < 0 || static_cast<std::size_t>(faceIndex) >= m_faces.size()) return false;
  FT_Face ft = m_faces[static_cast<std::size_t>(faceIndex)]->Ft;
  if (glyphId >= static_cast<std::uint32_t>(ft->num_glyphs)) return false;
  if (FT_Load_Glyph(ft, glyphId, FT_LOAD_DEFAULT) != 0) return false;
  if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& bitmap = ft->glyph->bitmap;
  const int width = static_cast<int>(bitmap.width);
  const int height = static_cast<int>(bitmap.rows);
  if (width == 0 || height == 0 || !bitmap.buffer) return true;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
  const int pitch = std::abs(bitmap.pitch);
  // A negative pitch stores rows from the bottom; turn them to rows from the top.
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    const unsigned char* source =
        bitmap.pitch >= 0 ? bitmap.buffer + static_cast<std::ptrdiff_t>(row) * pitch
                          : bitmap.buffer + static_cast<std::ptrdiff_t>(height - 1 - row) * pitch;
    std::copy(source, source + pitch, rows.begin() + static_cast<std::ptrdiff_t>(row) * pitch);
  }
  out.Field = MakeDistanceField(rows, width, height, pitch, Spread);
  out.Left = static_cast<float>(ft->glyph->bitmap_left - Spread);
  out.Top = static_cast<float>(ft->glyph->bitmap_top + Spread);
  return true;
}

}  // namespace VORN::Platform::Text
