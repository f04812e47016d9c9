/*
 * Builds a byte-sized distance field from a glyph's coverage and packs such fields into square
 * pages. Add drives the packing: it asks Place for room on the newest page, calls Grow and asks
 * again while the page is below its cap, and only then opens another page. Place keeps its
 * free-space records in m_states, which runs index for index with m_pages. A slot's texel
 * coordinates hold for good, but its uv must be worked out from the page's current size, since a
 * later Add may enlarge the page.
 */
#include "platform/text/SdfAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VORN::Platform::Text {

SdfBitmap MakeDistanceField(std::span<const std::uint8_t> coverage, int width, int height, int pitch, int spread) {
  SdfBitmap out;
  // The last row needs only `width` bytes, not a full pitch, so a buffer that stops right after
  // its final texel is accepted.
  if (width <= 0 || height <= 0 || pitch < width || spread < 1 ||
      coverage.size() < static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height - 1) + static_cast<std::size_t>(width)) {
    return out;
  }
  out.Width = width + 2 * spread;
  out.Height = height + 2 * spread;
  out.Pixels.assign(static_cast<std::size_t>(out.Width) * static_cast<std::size_t>(out.Height), 0);
  auto inside = [&](int x, int y) {  // in field coordinates
    const int bx = x - spread;
    const int by = y - spread;
    // Texels beyond the bitmap count as outside, so ink that touches the bitmap's border still
    // gets an outline there, and the window below may reach past the field's edges.
    if (bx < 0 || by < 0 || bx >= width || by >= height) return false;
    return coverage[static_cast<std::size_t>(by) * static_cast<std::size_t>(pitch) + static_cast<std::size_t>(bx)] >= 128;
  };
  // Brute force over a (2 × spread + 1)² window: glyphs are small and each is made once.
  const float limit = static_cast<float>(spread);
  for (int y = 0; y < out.Height; ++y) {
    for (int x = 0; x < out.Width; ++x) {
      const bool in = inside(x, y);
      // The start value stands when no opposite texel is in the window: less the half texel it
      // gives exactly ±spread, so 0 or 255. With a spread of 4, an inside texel next to an outside
      // one has best = 1 and distance 0.5, which gives 0.5 + 0.5 / 8 = 0.5625, stored as 143.
      float best = limit + 0.5f;
      for (int dy = -spread; dy <= spread; ++dy) {
        for (int dx = -spread; dx <= spread; ++dx) {
          if (inside(x + dx, y + dy) == in) continue;
          best = std::min(best, std::sqrt(static_cast<float>(dx * dx + dy * dy)));
        }
      }
      // The outline runs half a texel from the centre of the nearest texel across it.
      const float distance = (best - 0.5f) * (in ? 1.0f : -1.0f);
      const float value = std::clamp(0.5f + distance / (2.0f * limit), 0.0f, 1.0f);
      out.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.Width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(std::lround(value * 255.0f));
    }
  }
  return out;
}

SdfAtlas::SdfAtlas(int initialSize, int maxSize, int maxPages)
    : m_initial(std::max(16, initialSize)), m_max(std::max(std::max(16, initialSize), maxSize)), m_maxPages(std::max(1, maxPages)) {}

std::optional<AtlasSlot> SdfAtlas::Add(const SdfBitmap& bitmap) {
  if (bitmap.Width <= 0 || bitmap.Height <= 0 ||
      bitmap.Pixels.size() < static_cast<std::size_t>(bitmap.Width) * static_cast<std::size_t>(bitmap.Height)) {
    return std::nullopt;
  }
  constexpr int kPadding = 1;  // keeps bilinear reads from bleeding into a neighbour
  const int width = bitmap.Width + kPadding;
  const int height = bitmap.Height + kPadding;
  // The padding counts towards the limit, so a bitmap exactly m_max texels wide is refused.
  // Passing this test also means that an empty page grown to the cap has room for the bitmap.
  if (width > m_max || height > m_max) return std::nullopt;

  std::optional<AtlasSlot> slot;
  // Only the newest page is tried; gaps left on earlier pages are not filled later.
  if (!m_pages.empty()) {
    const int last = static_cast<int>(m_pages.size()) - 1;
    slot = Place(last, width, height);
    while (!slot && m_pages[static_cast<std::size_t>(last)].Width < m_max) {
      Grow(last);
      slot = Place(last, width, height);
    }
  }
  if (!slot) {
    if (static_cast<int>(m_pages.size()) >= m_maxPages) return std::nullopt;
    AtlasPage page;
    page.Width = page.Height = m_initial;
    page.Pixels.assign(static_cast<std::size_t>(m_initial) * static_cast<std::size_t>(m_initial), 0);
    m_pages.push_back(std::move(page));
    // Place indexes m_states with the page's index, so both vectors must grow together.
    m_states.emplace_back();
    const int last = static_cast<int>(m_pages.size()) - 1;
    slot = Place(last, width, height);
    while (!slot && m_pages[static_cast<std::size_t>(last)].Width < m_max) {
      Grow(last);
      slot = Place(last, width, height);
    }
    if (!slot) return std::nullopt;
  }
  AtlasPage& page = m_pages[static_cast<std::size_t>(slot->Page)];
  for (int row = 0; row < bitmap.Height; ++row) {
    std::memcpy(page.Pixels.data() + static_cast<std::size_t>(slot->Y + row) * static_cast<std::size_t>(page.Width) +
                    static_cast<std::size_t>(slot->X),
                bitmap.Pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(bitmap.Width),
                static_cast<std::size_t>(bitmap.Width));
  }
  // The counter is shared by all pages and raised before use, so no two changes get the same
  // serial.
  page.Serial = ++m_serial;
  // Place returned the padded size; the caller gets the bitmap's own, so the padding stays out of
  // the quad it draws.
  slot->Width = bitmap.Width;
  slot->Height = bitmap.Height;
  return slot;
}

std::optional<AtlasSlot> SdfAtlas::Place(int pageIndex, int width, int height) {
  const AtlasPage& page = m_pages[static_cast<std::size_t>(pageIndex)];
  PageState& state = m_states[static_cast<std::size_t>(pageIndex)];
  // First fit, not best fit: a low glyph may take room on a tall shelf. On a page 256 wide, a
  // shelf filled to X = 250 turns down a width of 10, but takes it once the page has grown to 512.
  for (Shelf& shelf : state.Shelves) {
    if (height <= shelf.Height && shelf.X + width <= page.Width) {
      AtlasSlot slot{pageIndex, shelf.X, shelf.Y, width, height};
      shelf.X += width;
      return slot;
    }
  }
  if (state.Bottom + height > page.Height || width > page.Width) return std::nullopt;
  state.Shelves.push_back({state.Bottom, height, width});
  AtlasSlot slot{pageIndex, 0, state.Bottom, width, height};
  state.Bottom += height;
  return slot;
}

// New space appears only to the right and below, so the shelves and the slots already handed out
// stay valid. Sizes double until the cap cuts in: 256 with a cap of 600 goes to 512, then 600.
void SdfAtlas::Grow(int pageIndex) {
  AtlasPage& page = m_pages[static_cast<std::size_t>(pageIndex)];
  const int size = std::min(m_max, page.Width * 2);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
  for (int row = 0; row < page.Height; ++row) {
    std::memcpy(pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(size),
                page.Pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(page.Width),
                static_cast<std::size_t>(page.Width));
  }
  page.Pixels = std::move(pixels);
  page.Width = page.Height = size;
  page.Serial = ++m_serial;
}

}  // namespace VORN::Platform::Text
