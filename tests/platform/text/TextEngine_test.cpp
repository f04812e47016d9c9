#include "platform/text/TextEngine.h"

#include <limits>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/recording/RecordingBackend.h"
#include "platform/log/Log.h"

namespace VORN::Platform::Text {
namespace {

using Canvas::TextOverflow;
using Canvas::TextStyle;

std::uint8_t FieldAt(const SdfBitmap& field, int x, int y) {
  return field.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(field.Width) + static_cast<std::size_t>(x)];
}

TEST(DistanceField, InsideAboveTheEdgeOutsideBelow) {
  // A 4 × 4 solid square: the field is 2 texels wider on every side.
  const std::vector<std::uint8_t> square(16, 255);
  const SdfBitmap field = MakeDistanceField(square, 4, 4, 4, 2);
  ASSERT_EQ(field.Width, 8);
  ASSERT_EQ(field.Height, 8);
  EXPECT_GT(FieldAt(field, 3, 3), 128);  // inside
  EXPECT_GT(FieldAt(field, 2, 2), 127);  // inside, on the border texel
  EXPECT_LT(FieldAt(field, 1, 3), 128);  // just outside
  EXPECT_EQ(FieldAt(field, 0, 0), 0);    // a spread or more outside
  // Deeper in reads higher, further out reads lower.
  EXPECT_GT(FieldAt(field, 3, 3), FieldAt(field, 2, 3));
  EXPECT_GT(FieldAt(field, 1, 3), FieldAt(field, 0, 3));

  // Bad shapes give nothing rather than reading past the bytes.
  EXPECT_EQ(MakeDistanceField(square, 5, 4, 5, 2).Width, 0);
  EXPECT_EQ(MakeDistanceField(square, 4, 4, 3, 2).Width, 0);
  EXPECT_EQ(MakeDistanceField({}, 0, 0, 0, 2).Width, 0);
}

TEST(SdfAtlas, GrowsToTheCapThenAddsPagesThenRefuses) {
  SdfAtlas atlas(16, 32, 2);
  SdfBitmap glyph{10, 10, std::vector<std::uint8_t>(100, 200)};
  std::vector<AtlasSlot> slots;
  std::uint64_t serial = 0;
  for (int i = 0; i < 8; ++i) {
    const auto slot = atlas.Add(glyph);
    ASSERT_TRUE(slot) << i;
    slots.push_back(*slot);
    const auto& page = atlas.Pages()[static_cast<std::size_t>(slot->Page)];
    EXPECT_GT(page.Serial, serial);
    serial = page.Serial;
    EXPECT_EQ(page.Pixels[static_cast<std::size_t>(slot->Y) * static_cast<std::size_t>(page.Width) + static_cast<std::size_t>(slot->X)], 200);
  }
  // A 32 × 32 page holds 2 × 2 slots of 11 × 11.
  EXPECT_EQ(atlas.Pages().size(), 2u);
  EXPECT_EQ(atlas.Pages()[0].Width, 32);
  EXPECT_EQ(slots[3].Page, 0);
  EXPECT_EQ(slots[4].Page, 1);
  EXPECT_FALSE(atlas.Add(glyph));
  // No two slots overlap.
  for (std::size_t a = 0; a < slots.size(); ++a) {
    for (std::size_t b = a + 1; b < slots.size(); ++b) {
      if (slots[a].Page != slots[b].Page) continue;
      const bool apart = slots[a].X + slots[a].Width <= slots[b].X || slots[b].X + slots[b].Width <= slots[a].X ||
                         slots[a].Y + slots[a].Height <= slots[b].Y || slots[b].Y + slots[b].Height <= slots[a].Y;
      EXPECT_TRUE(apart) << a << " " << b;
    }
  }
  SdfAtlas small(16, 32, 2);
  EXPECT_FALSE(small.Add(SdfBitmap{40, 4, std::vector<std::uint8_t>(160, 1)}));
  EXPECT_FALSE(small.Add(SdfBitmap{4, 4, std::vector<std::uint8_t>(3, 1)}));
}

TEST(FontLibrary, ShapesRealGlyphs) {
  FontLibrary fonts;
  std::vector<ShapedGlyph> glyphs;
  const std::u32string_view gold = U"Gold:";
  fonts.Shape(gold, {}, 24.0f, glyphs);
  ASSERT_EQ(glyphs.size(), 5u);
  for (const ShapedGlyph& glyph : glyphs) {
    EXPECT_GT(glyph.Advance, 0.0f);
    EXPECT_NE(glyph.GlyphId, 0u);  // 0 would be the missing-glyph box
  }
  // The whole label laid out with the real metrics: every glyph advances, wider at bold.
  TextStyle style;
  style.FontSize = 24.0f;
  const TextLayout layout = LayoutText("Gold: 125", style, 1000.0f, 100.0f, fonts);
  ASSERT_EQ(layout.Glyphs.size(), 8u);
  for (const LaidGlyph& glyph : layout.Glyphs) EXPECT_GT(glyph.Advance, 0.0f);
  style.Style = Canvas::FontStyle::Bold;
  EXPECT_GT(LayoutText("Gold: 125", style, 1000.0f, 100.0f, fonts).Metrics.Width, layout.Metrics.Width);
  EXPECT_NE(fonts.Resolve({"", true, false}), fonts.Resolve({"", false, false}));
  EXPECT_GT(fonts.LineHeight({}, 24.0f), 24.0f);
  EXPECT_GT(fonts.Ascent({}, 24.0f), 0.0f);
}

TEST(FontLibrary, ShapedArabicKeepsItsReadingOrder) {
  // HarfBuzz hands a right-to-left run over in visual order; the layout turns it back to
  // logical order and BiDi then lays it right to left once, after the Latin word.
  FontLibrary fonts;
  TextStyle style;
  style.FontSize = 24.0f;
  const TextLayout layout = LayoutText("abc \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", style, 1000.0f, 100.0f, fonts);
  ASSERT_EQ(layout.Glyphs.size(), 8u);
  float latinRight = 0.0f;
  float meem = -1.0f, alef = -1.0f;
  for (const LaidGlyph& glyph : layout.Glyphs) {
    EXPECT_GT(glyph.Advance, 0.0f);
    if (glyph.Code < 0x80) latinRight = std::max(latinRight, glyph.X + glyph.Advance);
    if (glyph.Code == U'\u0645') meem = glyph.X;
    if (glyph.Code == U'\u0627') alef = glyph.X;
  }
  EXPECT_GT(alef, latinRight);  // the Arabic word sits right of the Latin one
  EXPECT_GT(meem, alef);        // and its first letter is its rightmost
}

TEST(FontLibrary, GlyphFieldIsInsideOverTheEdge) {
  FontLibrary fonts;
  const int face = fonts.Resolve({});
  ASSERT_GE(face, 0);
  std::vector<ShapedGlyph> glyphs;
  fonts.Shape(U"I", {}, 48.0f, glyphs);
  ASSERT_EQ(glyphs.size(), 1u);
  FontLibrary::GlyphImage image;
  ASSERT_TRUE(fonts.RenderGlyph(face, glyphs[0].GlyphId, image));
  const SdfBitmap& field = image.Field;
  ASSERT_GT(field.Width, 2 * FontLibrary::Spread);
  ASSERT_GT(field.Height, 2 * FontLibrary::Spread);
  const Canvas::SdfStyle sdf;
  const float edge = sdf.Edge * 255.0f;
  EXPECT_GT(FieldAt(field, field.Width / 2, field.Height / 2), edge);  // the stem's middle
  EXPECT_LT(FieldAt(field, 0, 0), edge);                               // the padded corner
  EXPECT_LT(FieldAt(field, 0, field.Height / 2), edge);
  EXPECT_NEAR(image.Top, static_cast<float>(FontLibrary::Spread) + 35.0f, 3.0f);  // a cap is ~0.73 em

  FontLibrary::GlyphImage none;
  EXPECT_FALSE(fonts.RenderGlyph(face, 0xFFFFFFu, none));
  EXPECT_FALSE(fonts.RenderGlyph(99, 1, none));
}

TEST(FontLibrary, MissingOrUnsafeFontNamesFallBackAndWarnOnce) {
  CapturingLogSink log;
  FontLibrary fonts;
  const int regular = fonts.Resolve({});
  ASSERT_GE(regular, 0);
  EXPECT_EQ(fonts.Resolve({"NoSuchFont"}), regular);
  EXPECT_EQ(fonts.Resolve({"NoSuchFont"}), regular);
  EXPECT_EQ(fonts.Resolve({"../dejavu/DejaVuSans"}), regular);
  EXPECT_EQ(fonts.Resolve({"DejaVuSans"}), regular);
  std::size_t warnings = 0;
  for (const auto& entry : log.Entries()) warnings += entry.level == LogLevel::Warning;
  EXPECT_EQ(warnings, 2u);

  // Without any font, text still measures (as the deterministic measurer does) and draws nothing.
  FontLibrary nothing(std::filesystem::path("/nonexistent-font-folder"));
  EXPECT_EQ(nothing.Resolve({}), -1);
  std::vector<ShapedGlyph> glyphs;
  nothing.Shape(U"ab", {}, 10.0f, glyphs);
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(glyphs[0].Advance, 5.0f);
}

TEST(TextEngine, AppendsSdfQuadsInsideTheRectangle) {
  TextEngine engine;
  int uploads = 0;
  engine.SetUploader([&](const AtlasPage& page, Host::TextureId) {
    ++uploads;
    EXPECT_EQ(page.Pixels.size(), static_cast<std::size_t>(page.Width) * static_cast<std::size_t>(page.Height));
    return Host::TextureId{7};
  });
  TextStyle style;
  style.FontSize = 20.0f;
  style.Overflow = TextOverflow::Truncate;
  style.Color = {1.0f, 0.5f, 0.25f, 0.8f};
  style.OutlineWidth = 0.4f;
  style.OutlineColor = {0.0f, 0.0f, 0.0f, 1.0f};
  Canvas::UiDrawList list;
  const float x = 100.0f, y = 50.0f, width = 120.0f, height = 50.0f;
  const auto metrics = engine.Append("Gold: 125 and a lot more words that cannot fit in two lines", style, x, y, width,
                                     height, {}, 0.5f, {}, list);
  EXPECT_TRUE(metrics.Truncated);
  EXPECT_EQ(metrics.Lines, 2);
  EXPECT_GE(uploads, 1);
  ASSERT_FALSE(list.Empty());
  for (const auto& batch : list.Batches()) {
    EXPECT_EQ(batch.Texture, 7u);
    EXPECT_EQ(batch.Material, Canvas::UiMaterial::SdfText);
    EXPECT_FLOAT_EQ(batch.Sdf.OutlineWidth, 0.2f);
    EXPECT_FLOAT_EQ(batch.Sdf.OutlineColor.a, 0.5f);
  }
  for (const auto& vertex : list.Vertices()) {
    EXPECT_GE(vertex.X, x - 1e-3f);
    EXPECT_LE(vertex.X, x + width + 1e-3f);
    EXPECT_GE(vertex.Y, y - 1e-3f);
    EXPECT_LE(vertex.Y, y + height + 1e-3f);
    EXPECT_FLOAT_EQ(vertex.Tint.a, 0.4f);
    EXPECT_GE(vertex.U, 0.0f);
    EXPECT_LE(vertex.U, 1.0f);
    EXPECT_GE(vertex.V, 0.0f);
    EXPECT_LE(vertex.V, 1.0f);
  }
  // The same text again adds no glyphs, so nothing is uploaded again.
  const int before = uploads;
  list.Clear();
  engine.Append("Gold: 125", style, x, y, width, height, {}, 1.0f, {}, list);
  EXPECT_EQ(uploads, before);
  EXPECT_EQ(engine.Measure("Gold: 125", style, width, height).Lines, 1);
  // Zero alpha draws nothing but still measures.
  list.Clear();
  EXPECT_EQ(engine.Append("Gold", style, x, y, width, height, {}, 0.0f, {}, list).Lines, 1);
  EXPECT_TRUE(list.Empty());
}

TEST(TextEngine, RendererKeepsReplacedPagesUntilTheNextFrame) {
  Host::RecordingRenderer renderer;
  {
    TextEngine engine;
    engine.SetRenderer(&renderer);
    TextStyle style;
    style.FontSize = 30.0f;
    Canvas::UiDrawList list;
    engine.Append("a", style, 0, 0, 500, 100, {}, 1.0f, {}, list);
    const Host::TextureId first = engine.PageTexture(0);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(list.Batches()[0].Texture, first);
    ASSERT_EQ(renderer.Textures().size(), 1u);
    // Enough new glyphs to grow the first page: its old texture lives on for this frame.
    std::string many;
    for (char32_t c = U'A'; c <= U'Z'; ++c) AppendUtf8(many, c);
    for (char32_t c = 0x410; c < 0x450; ++c) AppendUtf8(many, c);
    engine.Append(many, style, 0, 0, 5000, 1000, {}, 1.0f, {}, list);
    EXPECT_NE(engine.PageTexture(0), first);
    EXPECT_TRUE(renderer.Textures().contains(first));
    engine.BeginFrame();
    EXPECT_FALSE(renderer.Textures().contains(first));
    EXPECT_TRUE(renderer.Textures().contains(engine.PageTexture(0)));
  }
  EXPECT_TRUE(renderer.Textures().empty());  // the engine frees its pages
}

TEST(TextEngine, StyleMapsToTheSdfMaterial) {
  TextStyle style;
  style.OutlineWidth = 3.0f;  // clamped to the whole outside range
  style.OutlineColor = {1.0f, 0.0f, 0.0f, 0.8f};
  style.UnderlayColor = {0.0f, 0.0f, 0.0f, 0.6f};
  style.UnderlayOffset = {2.0f, -1.0f};
  style.UnderlaySoftness = 0.5f;
  Canvas::Affine2D scaled;
  scaled.A = scaled.D = 2.0f;
  const Canvas::SdfStyle sdf = MakeSdfStyle(style, 24.0f, 0.5f, scaled);
  EXPECT_FLOAT_EQ(sdf.OutlineWidth, 0.5f);
  EXPECT_FLOAT_EQ(sdf.OutlineColor.a, 0.4f);
  EXPECT_FLOAT_EQ(sdf.UnderlayOffset.x, 4.0f);  // local pixels to screen pixels
  EXPECT_FLOAT_EQ(sdf.UnderlayOffset.y, -2.0f);
  EXPECT_FLOAT_EQ(sdf.UnderlaySoftness, 0.25f);
  EXPECT_FLOAT_EQ(sdf.UnderlayColor.a, 0.3f);
  // The anti-aliased edge narrows in distance units as the glyph grows on screen.
  EXPECT_GT(MakeSdfStyle(style, 12.0f, 1.0f, {}).Softness, MakeSdfStyle(style, 96.0f, 1.0f, {}).Softness);
  // No underlay colour: the material carries none.
  style.UnderlayColor.a = 0.0f;
  EXPECT_EQ(MakeSdfStyle(style, 48.0f, 1.0f, {}).UnderlayColor.a, 0.0f);
  EXPECT_EQ(MakeSdfStyle(style, 48.0f, 1.0f, {}).UnderlayOffset.x, 0.0f);
  // The switches take the outline and the underlay away without losing their settings.
  style.UnderlayColor.a = 0.6f;
  style.OutlineEnabled = false;
  style.UnderlayEnabled = false;
  const Canvas::SdfStyle off = MakeSdfStyle(style, 24.0f, 1.0f, scaled);
  EXPECT_EQ(off.OutlineWidth, 0.0f);
  EXPECT_EQ(off.UnderlayColor.a, 0.0f);
  style.OutlineEnabled = style.UnderlayEnabled = true;
  EXPECT_FLOAT_EQ(MakeSdfStyle(style, 24.0f, 1.0f, scaled).OutlineWidth, 0.5f);
  EXPECT_FLOAT_EQ(MakeSdfStyle(style, 24.0f, 1.0f, scaled).UnderlayColor.a, 0.6f);
}

TEST(TextEngine, OutlineSideAndSoftnessAndUnderlayDilateReachTheMaterial) {
  struct Case {
    float outline;
    bool outside;
    float softness;
    float dilate;
    float faceInset, outlineSoftness, underlayDilate;  // distance units (the edge is 0.5)
  };
  const Case cases[] = {
      {0.5f, false, 0.0f, 0.0f, 0.125f, 0.0f, 0.0f},   // centred: half the outline comes from the face
      {0.5f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},      // outside: the face stays whole
      {0.5f, true, 0.5f, 0.0f, 0.0f, 0.25f, 0.0f},     // the outline's edge softened
      {0.0f, false, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},     // no outline, nothing to soften or to take
      {0.0f, false, 0.0f, 0.5f, 0.0f, 0.0f, 0.25f},    // the underlay grows
      {0.0f, false, 0.0f, -4.0f, 0.0f, 0.0f, -0.5f},   // and shrinks, at most by the whole range
      {0.0f, false, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    TextStyle style;
    style.OutlineWidth = c.outline;
    style.OutlineOutside = c.outside;
    style.OutlineSoftness = c.softness;
    style.UnderlayDilate = c.dilate;
    style.UnderlayColor = {0.0f, 0.0f, 0.0f, 1.0f};
    const Canvas::SdfStyle sdf = MakeSdfStyle(style, 24.0f, 1.0f, {});
    SCOPED_TRACE(testing::Message() << c.outline << " " << c.outside << " " << c.softness << " " << c.dilate);
    EXPECT_FLOAT_EQ(sdf.FaceInset, c.faceInset);
    EXPECT_FLOAT_EQ(sdf.OutlineSoftness, c.outlineSoftness);
    EXPECT_FLOAT_EQ(sdf.UnderlayDilate, c.underlayDilate);
  }
}

TEST(DeterministicTextDrawer, QuadsSitOnTheLaidOutBoxes) {
  DeterministicTextDrawer drawer;
  TextStyle style;
  style.FontSize = 10.0f;
  style.Alignment = Canvas::TextAlignment::Center;
  Canvas::UiDrawList list;
  Canvas::Affine2D toScreen;
  toScreen.Tx = 1000.0f;
  toScreen.Ty = 500.0f;
  const auto metrics = drawer.Append("ab", style, 10.0f, 20.0f, 40.0f, 30.0f, toScreen, 0.5f, {}, list);
  EXPECT_EQ(metrics.Lines, 1);
  ASSERT_EQ(list.Vertices().size(), 12u);
  // "ab" is centred: the first glyph's box is x 25..30 and y 29..41 in the rectangle at (10, 20).
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& v = list.Vertices()[i];
    minX = std::min(minX, v.X), maxX = std::max(maxX, v.X), minY = std::min(minY, v.Y), maxY = std::max(maxY, v.Y);
    EXPECT_FLOAT_EQ(v.Tint.a, 0.5f);
  }
  EXPECT_FLOAT_EQ(minX, 1025.0f);
  EXPECT_FLOAT_EQ(maxX, 1030.0f);
  EXPECT_FLOAT_EQ(minY, 529.0f);
  EXPECT_FLOAT_EQ(maxY, 541.0f);
  EXPECT_EQ(list.Batches()[0].Texture, 0u);
}

}  // namespace
}  // namespace VORN::Platform::Text
