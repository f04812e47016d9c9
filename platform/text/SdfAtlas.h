#pragma once
// Signed-distance glyphs and the single-channel atlas pages they are packed into.
//
// A glyph's coverage bitmap (FreeType's anti-aliased rendering at the base size) becomes a
// distance field: every texel holds 0.5 + d / (2 × spread), clamped to 0..1 and stored in a
// byte, where d is the signed distance in texels to the glyph's outline (positive inside). So
// 0.5 is the edge, texels deep inside read near 1 and texels a spread or more outside read 0.
// The field is `spread` texels larger than the bitmap on every side.
//
// Pages hold one byte a texel, rows from the top (row r is sampled at v = r / height). A page
// starts small, doubles up to the cap as glyphs arrive, and a new page starts when the cap is
// reached; every change bumps the page's serial so the owner knows to upload it again.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace VORN::Platform::Text {

struct SdfBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // Width × Height bytes, rows from the top
};

// The distance field of a coverage bitmap (`pitch` bytes a row, rows from the top; a texel of
// 128 or more is inside), `spread` texels wider on every side. Empty input gives an empty field.
SdfBitmap MakeDistanceField(std::span<const std::uint8_t> coverage, int width, int height, int pitch, int spread);

struct AtlasPage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // Width × Height bytes, rows from the top
  std::uint64_t Serial = 0;          // changes whenever the pixels or the size change
};

struct AtlasSlot {
  int Page = 0;
  int X = 0;
  int Y = 0;  // from the page's top
  int Width = 0;
  int Height = 0;
};

class SdfAtlas {
 public:
  static constexpr int DefaultInitialSize = 256;
  static constexpr int DefaultMaxSize = 2048;
  static constexpr int DefaultMaxPages = 8;

  explicit SdfAtlas(int initialSize = DefaultInitialSize, int maxSize = DefaultMaxSize, int maxPages = DefaultMaxPages);

  // Copies the bitmap into a page and says where; none for an empty bitmap, one larger than a
  // page can ever be, or when every page is full.
  std::optional<AtlasSlot> Add(const SdfBitmap& bitmap);

  std::span<const AtlasPage> Pages() const noexcept { return m_pages; }

 private:
  struct Shelf {
    int Y = 0;
    int Height = 0;
    int X = 0;
  };
  struct PageState {
    std::vector<Shelf> Shelves;
    int Bottom = 0;  // first free row below the shelves
  };

  std::optional<AtlasSlot> Place(int page, int width, int height);
  void Grow(int page);

  int m_initial;
  int m_max;
  int m_maxPages;
  std::uint64_t m_serial = 0;
  std::vector<AtlasPage> m_pages;
  std::vector<PageState> m_states;
};

}  // namespace VORN::Platform::Text
