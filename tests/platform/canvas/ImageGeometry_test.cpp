// The triangles of UI images: where slices, tiles and fills land and what part of the sprite
// each one shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/canvas/ImageGeometry.h"

namespace VORN::Platform::Canvas {
namespace {

constexpr float Pi = 3.14159265358979f;

std::vector<UiVertex> Geometry(const ImageGeometry& image, const Affine2D& toScreen = {}, const UiClip& clip = {}) {
  UiDrawList list;
  AppendImageGeometry(image, toScreen, clip, list);
  return {list.Vertices().begin(), list.Vertices().end()};
}

float Cross(const UiVertex& a, const UiVertex& b, const UiVertex& c) {
  return (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
}

float Area(const std::vector<UiVertex>& v) {
  float area = 0.0f;
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) area += std::abs(Cross(v[i], v[i + 1], v[i + 2])) * 0.5f;
  return area;
}

bool Covers(const std::vector<UiVertex>& v, float x, float y) {
  const UiVertex p{x, y, 0.0f, 0.0f, {}};
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
    const float d0 = Cross(v[i], v[i + 1], p), d1 = Cross(v[i + 1], v[i + 2], p), d2 = Cross(v[i + 2], v[i], p);
    if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) return true;
  }
  return false;
}

// A texture region of 30 x 30 pixels with borders of 10, in the upper-right quarter of its
// atlas, so that outer and inner uvs are both off the 0..1 corners.
UiSprite Framed() {
  UiSprite s;
  s.Texture = 7;
  s.U0 = 0.5f, s.V0 = 0.5f, s.U1 = 1.0f, s.V1 = 1.0f;
  s.Width = 30, s.Height = 30;
  s.BorderLeft = s.BorderBottom = s.BorderRight = s.BorderTop = 10;
  return s;
}

// Every vertex's uv is the piecewise-linear image of its position through the slice lines:
// position xs[k] shows u us[k].
void ExpectSliceMapping(const std::vector<UiVertex>& v, const std::vector<float>& xs, const std::vector<float>& us,
                        const std::vector<float>& ys, const std::vector<float>& vs) {
  for (const UiVertex& p : v) {
    const auto ix = std::find_if(xs.begin(), xs.end(), [&](float x) { return std::abs(x - p.X) < 1e-3f; });
    const auto iy = std::find_if(ys.begin(), ys.end(), [&](float y) { return std::abs(y - p.Y) < 1e-3f; });
    ASSERT_NE(ix, xs.end()) << p.X;
    ASSERT_NE(iy, ys.end()) << p.Y;
    EXPECT_NEAR(p.U, us[static_cast<std::size_t>(ix - xs.begin())], 1e-5f) << p.X;
    EXPECT_NEAR(p.V, vs[static_cast<std::size_t>(iy - ys.begin())], 1e-5f) << p.Y;
  }
}

TEST(ImageGeometryTest, SlicedCornersKeepTheirPixelSizeAndTheMiddleStretches) {
  const UiSprite sprite = Framed();
  ImageGeometry image{.X = 5, .Y = 7, .Width = 100, .Height = 60, .Sprite = &sprite, .Type = ImageType::Sliced};
  auto v = Geometry(image);
  EXPECT_EQ(v.size(), 9u * 6u);
  const std::vector<float> uvSteps{0.5f, 0.5f + 1.0f / 6, 1.0f - 1.0f / 6, 1.0f};
  ExpectSliceMapping(v, {5, 15, 95, 105}, uvSteps, {7, 17, 57, 67}, uvSteps);
  EXPECT_NEAR(Area(v), 100.0f * 60.0f, 1e-2f);

  // Denser sprites (or a multiplier) draw their borders smaller: 100 / (200 x 1) = half size.
  UiSprite dense = sprite;
  dense.PixelsPerUnit = 200;
  image.Sprite = &dense;
  ExpectSliceMapping(Geometry(image), {5, 10, 100, 105}, uvSteps, {7, 12, 62, 67}, uvSteps);
  image.Sprite = &sprite;
  image.PixelsPerUnitMultiplier = 0.5f;  // borders twice their size
  ExpectSliceMapping(Geometry(image), {5, 25, 85, 105}, uvSteps, {7, 27, 47, 67}, uvSteps);
  image.PixelsPerUnitMultiplier = 1.0f;

  // A rectangle narrower than both borders shrinks them in proportion, leaving no middle.
  image.Width = 12;
  image.Height = 60;
  v = Geometry(image);
  EXPECT_EQ(v.size(), 6u * 6u);  // two columns of three
  for (const UiVertex& p : v) {
    EXPECT_TRUE(p.X == 5 || p.X == 11 || p.X == 17) << p.X;
    if (p.X == 5) {
      EXPECT_EQ(p.U, 0.5f);
    }
    if (p.X == 17) {
      EXPECT_EQ(p.U, 1.0f);
    }
    if (p.X == 11) {
      EXPECT_TRUE(std::abs(p.U - (0.5f + 1.0f / 6)) < 1e-5f || std::abs(p.U - (1.0f - 1.0f / 6)) < 1e-5f);
    }
  }

  // Without the centre the middle cell is left out, the frame is whole.
  image.Width = 100;
  image.FillCenter = false;
  v = Geometry(image);
  EXPECT_EQ(v.size(), 8u * 6u);
  EXPECT_NEAR(Area(v), 100.0f * 60.0f - 80.0f * 40.0f, 1e-2f);
  EXPECT_FALSE(Covers(v, 55, 37));
  EXPECT_TRUE(Covers(v, 55, 10));
}

TEST(ImageGeometryTest, SlicedWithoutBordersOrSpriteIsOneQuad) {
  UiSprite plain = Framed();
  plain.BorderLeft = plain.BorderBottom = plain.BorderRight = plain.BorderTop = 0;
  ImageGeometry image{.X = 0, .Y = 0, .Width = 40, .Height = 20, .Sprite = &plain, .Type = ImageType::Sliced,
                      .FillCenter = false};
  auto v = Geometry(image);
  ASSERT_EQ(v.size(), 6u);
  ExpectSliceMapping(v, {0, 40}, {0.5f, 1.0f}, {0, 20}, {0.5f, 1.0f});

  // No sprite: the tint fills the rectangle with the whole texture's uv.
  image.Sprite = nullptr;
  image.Tint = {0.2f, 0.4f, 0.6f, 0.8f};
  UiDrawList list;
  AppendImageGeometry(image, {}, {}, list);
  ASSERT_EQ(list.Batches().size(), 1u);
  EXPECT_EQ(list.Batches()[0].Texture, 0u);
  v = {list.Vertices().begin(), list.Vertices().end()};
  ExpectSliceMapping(v, {0, 40}, {0, 1}, {0, 20}, {0, 1});
  for (const UiVertex& p : v) EXPECT_EQ(p.Tint, image.Tint);
}

TEST(ImageGeometryTest, TiledRepeatsTheSpriteAndCutsTheLastTiles) {
  UiSprite tile;
  tile.Texture = 3;
  tile.U0 = 0.5f, tile.V0 = 0.0f, tile.U1 = 1.0f, tile.V1 = 0.5f;
  tile.Width = 20, tile.Height = 10;
  ImageGeometry image{.X = 0, .Y = 0, .Width = 50, .Height = 25, .Sprite = &tile, .Type = ImageType::Tiled};
  auto v = Geometry(image);
  ASSERT_EQ(v.size(), 9u * 6u);  // 20 + 20 + 10 across, 10 + 10 + 5 up
  EXPECT_NEAR(Area(v), 50.0f * 25.0f, 1e-2f);
  for (const UiVertex& p : v) {
    // Position within its tile decides the uv; the cut tiles end half-way through the sprite.
    const float fx = std::fmod(p.X, 20.0f), fy = std::fmod(p.Y, 10.0f);
    if (p.X == 50.0f) {
      EXPECT_NEAR(p.U, 0.75f, 1e-5f);
    }
    if (p.Y == 25.0f) {
      EXPECT_NEAR(p.V, 0.25f, 1e-5f);
    }
    if (fx > 0 && p.X < 50.0f) ADD_FAILURE() << "a tile edge off the grid at x " << p.X;
    if (fy > 0 && p.Y < 25.0f) ADD_FAILURE() << "a tile edge off the grid at y " << p.Y;
    EXPECT_TRUE(p.U == 0.5f || p.U == 1.0f || p.U == 0.75f) << p.U;
  }

  // A whole number of tiles leaves no sliver.
  image.Width = 60;
  image.Height = 30;
  EXPECT_EQ(Geometry(image).size(), 9u * 6u);

  // With borders the corners stay put, the edges repeat along and the middle both ways:
  // 80 / 10 = 8 middle columns and 40 / 10 = 4 middle rows.
  const UiSprite framed = Framed();
  image = {.X = 0, .Y = 0, .Width = 100, .Height = 60, .Sprite = &framed, .Type = ImageType::Tiled};
  EXPECT_EQ(Geometry(image).size(), (4u + 2u * 8u + 2u * 4u + 8u * 4u) * 6u);
  image.FillCenter = false;
  EXPECT_EQ(Geometry(image).size(), (4u + 2u * 8u + 2u * 4u) * 6u);
}

TEST(ImageGeometryTest, TooManyTilesFallBackToOneStretchedQuad) {
  UiSprite pixel;
  pixel.Width = 1, pixel.Height = 1;
  ImageGeometry image{.X = 0, .Y = 0, .Width = 128, .Height = 128, .Sprite = &pixel, .Type = ImageType::Tiled};
  EXPECT_EQ(Geometry(image).size(), 128u * 128u * 6u);  // at the cap: still tiled
  image.Width = 129;
  EXPECT_EQ(Geometry(image).size(), 6u);
  image.Width = 1e30f;  // a count past any integer
  image.Height = 1e30f;
  EXPECT_EQ(Geometry(image).size(), 6u);
  pixel.Width = pixel.Height = 0;  // no size: nothing to repeat, the sprite stretches
  image.Width = image.Height = 50;
  EXPECT_EQ(Geometry(image).size(), 6u);
}

TEST(ImageGeometryTest, PreserveAspectCentresTheSpriteInTheRectangle) {
  UiSprite wide;
  wide.Width = 20, wide.Height = 10;
  ImageGeometry image{.X = 0, .Y = 0, .Width = 100, .Height = 100, .Sprite = &wide, .PreserveAspect = true};
  auto v = Geometry(image);
  ExpectSliceMapping(v, {0, 100}, {0, 1}, {25, 75}, {0, 1});
  image.Width = 300;  // wider than the sprite: fitted to the height
  ExpectSliceMapping(Geometry(image), {50, 250}, {0, 1}, {0, 100}, {0, 1});
}

struct FillCase {
  FillMethod Method;
  int Origin;
  bool Clockwise;
  float Amount;
  float Fraction;  // of the rectangle's area
  Vector2 Inside;  // rectangle-relative points 0..1 the fill covers, and does not
  Vector2 Outside;
};

// Probes are away from every edge of the expected region. Radial fills turn by amount x range
// degrees, so a quarter of a corner's 90 degrees covers 0.5 tan(22.5) of the square.
const FillCase FillCases[] = {
    {FillMethod::Horizontal, 0, true, 0.25f, 0.25f, {0.1f, 0.5f}, {0.4f, 0.5f}},
    {FillMethod::Horizontal, 1, true, 0.25f, 0.25f, {0.9f, 0.5f}, {0.6f, 0.5f}},
    {FillMethod::Horizontal, 0, true, 1.0f, 1.0f, {0.99f, 0.5f}, {2.0f, 2.0f}},
    {FillMethod::Vertical, 0, false, 0.5f, 0.5f, {0.5f, 0.2f}, {0.5f, 0.8f}},
    {FillMethod::Vertical, 1, false, 0.25f, 0.25f, {0.5f, 0.9f}, {0.5f, 0.6f}},
    {FillMethod::Radial90, 0, true, 0.5f, 0.5f, {0.2f, 0.8f}, {0.8f, 0.2f}},
    {FillMethod::Radial90, 0, false, 0.5f, 0.5f, {0.8f, 0.2f}, {0.2f, 0.8f}},
    {FillMethod::Radial90, 1, true, 0.5f, 0.5f, {0.8f, 0.8f}, {0.2f, 0.2f}},
    {FillMethod::Radial90, 1, false, 0.5f, 0.5f, {0.2f, 0.2f}, {0.8f, 0.8f}},
    {FillMethod::Radial90, 2, true, 0.5f, 0.5f, {0.8f, 0.2f}, {0.2f, 0.8f}},
    {FillMethod::Radial90, 2, false, 0.5f, 0.5f, {0.2f, 0.8f}, {0.8f, 0.2f}},
    {FillMethod::Radial90, 3, true, 0.5f, 0.5f, {0.2f, 0.2f}, {0.8f, 0.8f}},
    {FillMethod::Radial90, 3, false, 0.5f, 0.5f, {0.8f, 0.8f}, {0.2f, 0.2f}},
    {FillMethod::Radial90, 0, false, 0.25f, 0.5f * 0.41421356f, {0.9f, 0.1f}, {0.5f, 0.4f}},
    {FillMethod::Radial90, 2, true, 1.0f, 1.0f, {0.01f, 0.01f}, {2.0f, 2.0f}},
    {FillMethod::Radial180, 0, true, 0.5f, 0.5f, {0.2f, 0.5f}, {0.8f, 0.5f}},
    {FillMethod::Radial180, 0, false, 0.5f, 0.5f, {0.8f, 0.5f}, {0.2f, 0.5f}},
    {FillMethod::Radial180, 1, true, 0.5f, 0.5f, {0.5f, 0.8f}, {0.5f, 0.2f}},
    {FillMethod::Radial180, 1, false, 0.5f, 0.5f, {0.5f, 0.2f}, {0.5f, 0.8f}},
    {FillMethod::Radial180, 2, true, 0.5f, 0.5f, {0.8f, 0.5f}, {0.2f, 0.5f}},
    {FillMethod::Radial180, 2, false, 0.5f, 0.5f, {0.2f, 0.5f}, {0.8f, 0.5f}},
    {FillMethod::Radial180, 3, true, 0.5f, 0.5f, {0.5f, 0.2f}, {0.5f, 0.8f}},
    {FillMethod::Radial180, 3, false, 0.5f, 0.5f, {0.5f, 0.8f}, {0.5f, 0.2f}},
    {FillMethod::Radial180, 0, false, 0.25f, 0.125f, {0.9f, 0.1f}, {0.6f, 0.4f}},
    {FillMethod::Radial360, 0, true, 0.25f, 0.25f, {0.25f, 0.25f}, {0.75f, 0.25f}},
    {FillMethod::Radial360, 0, false, 0.25f, 0.25f, {0.75f, 0.25f}, {0.25f, 0.25f}},
    {FillMethod::Radial360, 1, true, 0.25f, 0.25f, {0.75f, 0.25f}, {0.75f, 0.75f}},
    {FillMethod::Radial360, 1, false, 0.25f, 0.25f, {0.75f, 0.75f}, {0.75f, 0.25f}},
    {FillMethod::Radial360, 2, true, 0.25f, 0.25f, {0.75f, 0.75f}, {0.25f, 0.75f}},
    {FillMethod::Radial360, 2, false, 0.25f, 0.25f, {0.25f, 0.75f}, {0.75f, 0.75f}},
    {FillMethod::Radial360, 3, true, 0.25f, 0.25f, {0.25f, 0.75f}, {0.25f, 0.25f}},
    {FillMethod::Radial360, 3, false, 0.25f, 0.25f, {0.25f, 0.25f}, {0.25f, 0.75f}},
    {FillMethod::Radial360, 0, true, 0.5f, 0.5f, {0.25f, 0.5f}, {0.75f, 0.5f}},
    {FillMethod::Radial360, 0, true, 0.75f, 0.75f, {0.75f, 0.75f}, {0.75f, 0.25f}},
    {FillMethod::Radial360, 0, true, 1.0f, 1.0f, {0.6f, 0.1f}, {2.0f, 2.0f}},
    {FillMethod::Radial360, 1, false, 0.125f, 0.125f, {0.9f, 0.6f}, {0.6f, 0.9f}},
};

TEST(ImageGeometryTest, FillsCoverTheirShareFromTheirOriginInsideTheRectangle) {
  // A rectangle that is not square and not at the origin: fills work in its own 0..1 space.
  constexpr float X = 10, Y = 20, W = 80, H = 40;
  UiSprite sprite;
  sprite.U0 = 0.25f, sprite.V0 = 0.5f, sprite.U1 = 0.75f, sprite.V1 = 1.0f;
  for (const FillCase& c : FillCases) {
    SCOPED_TRACE(testing::Message() << "method " << int(c.Method) << " origin " << c.Origin << " clockwise "
                                    << c.Clockwise << " amount " << c.Amount);
    const ImageGeometry image{.X = X, .Y = Y, .Width = W, .Height = H, .Sprite = &sprite, .Type = ImageType::Filled,
                              .Method = c.Method, .FillOrigin = c.Origin, .FillAmount = c.Amount,
                              .FillClockwise = c.Clockwise};
    const auto v = Geometry(image);
    EXPECT_NEAR(Area(v), c.Fraction * W * H, W * H * 1e-4f);
    EXPECT_TRUE(Covers(v, X + c.Inside.x * W, Y + c.Inside.y * H));
    EXPECT_FALSE(Covers(v, X + c.Outside.x * W, Y + c.Outside.y * H));
    for (const UiVertex& p : v) {
      // Inside the rectangle, and the uv is the sprite's at that point.
      EXPECT_GE(p.X, X - 1e-3f);
      EXPECT_LE(p.X, X + W + 1e-3f);
      EXPECT_GE(p.Y, Y - 1e-3f);
      EXPECT_LE(p.Y, Y + H + 1e-3f);
      EXPECT_NEAR(p.U, 0.25f + 0.5f * (p.X - X) / W, 1e-5f);
      EXPECT_NEAR(p.V, 0.5f + 0.5f * (p.Y - Y) / H, 1e-5f);
    }
  }
}

TEST(ImageGeometryTest, FillAmountIsClampedAndNothingIsDrawnForNothing) {
  ImageGeometry image{.X = 0, .Y = 0, .Width = 10, .Height = 10, .Type = ImageType::Filled};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const FillMethod method : {FillMethod::Horizontal, FillMethod::Radial90, FillMethod::Radial360}) {
    image.Method = method;
    for (const float amount : {0.0f, -1.0f, nan}) {
      image.FillAmount = amount;
      EXPECT_TRUE(Geometry(image).empty()) << amount;
    }
    image.FillAmount = 5.0f;
    EXPECT_NEAR(Area(Geometry(image)), 100.0f, 1e-3f);
  }
  // An origin out of range is not read out of bounds.
  image.FillOrigin = 1000;
  image.FillAmount = 0.5f;
  EXPECT_NEAR(Area(Geometry(image)), 50.0f, 1e-3f);

  // Zero alpha, empty or broken rectangles draw nothing in any type.
  for (const ImageType type : {ImageType::Simple, ImageType::Sliced, ImageType::Tiled, ImageType::Filled}) {
    ImageGeometry none{.X = 0, .Y = 0, .Width = 10, .Height = 10, .Tint = {1, 1, 1, 0}, .Type = type};
    EXPECT_TRUE(Geometry(none).empty());
    none.Tint.a = nan;
    EXPECT_TRUE(Geometry(none).empty());
    none.Tint.a = 1;
    for (const float size : {0.0f, -5.0f, nan, std::numeric_limits<float>::infinity()}) {
      none.Width = size;
      EXPECT_TRUE(Geometry(none).empty()) << size;
    }
  }
}

TEST(ImageGeometryTest, TheAffineTakesEveryVertexToTheScreen) {
  const UiSprite sprite = Framed();
  // A quarter turn, doubled, then moved: local (x, y) lands at (200 - 2y, 2x + 30).
  const float c = std::cos(Pi / 2) * 2, s = std::sin(Pi / 2) * 2;
  const Affine2D turn{.A = c, .B = s, .C = -s, .D = c, .Tx = 200, .Ty = 30};
  for (const ImageType type : {ImageType::Sliced, ImageType::Filled}) {
    const ImageGeometry image{.X = 5, .Y = 7, .Width = 100, .Height = 60, .Sprite = &sprite, .Type = type,
                              .FillAmount = 0.3f};
    const auto local = Geometry(image);
    const auto screen = Geometry(image, turn);
    ASSERT_EQ(local.size(), screen.size());
    for (std::size_t i = 0; i < local.size(); ++i) {
      EXPECT_NEAR(screen[i].X, 200 - 2 * local[i].Y, 1e-3f);
      EXPECT_NEAR(screen[i].Y, 2 * local[i].X + 30, 1e-3f);
      EXPECT_EQ(screen[i].U, local[i].U);
      EXPECT_EQ(screen[i].V, local[i].V);
    }
    EXPECT_NEAR(Area(screen), 4 * Area(local), 1e-1f);
  }
}

TEST(ImageGeometryTest, ImagesJoinTheListInTheirMaterialTextureAndClip) {
  const UiSprite sprite = Framed();
  const UiClip clip{1, 2, 30, 40};
  UiDrawList list;
  ImageGeometry image{.X = 0, .Y = 0, .Width = 100, .Height = 100, .Sprite = &sprite, .Type = ImageType::Tiled};
  AppendImageGeometry(image, {}, clip, list);  // 10 x 10 middle tiles: more than one buffer of vertices
  AppendImageGeometry(image, {}, clip, list);
  ASSERT_EQ(list.Batches().size(), 1u);
  EXPECT_EQ(list.Batches()[0].Texture, 7u);
  EXPECT_EQ(list.Batches()[0].Clip, clip);
  EXPECT_EQ(list.Batches()[0].VertexCount, list.Vertices().size());
  EXPECT_EQ(list.Vertices().size(), 2u * (4u + 4u * 8u + 64u) * 6u);

  image.Material = UiMaterial::Grey;
  AppendImageGeometry(image, {}, {}, list);
  image.Material = UiMaterial::SdfText;  // not a material for images: drawn as Default
  AppendImageGeometry(image, {}, {}, list);
  ASSERT_EQ(list.Batches().size(), 3u);
  EXPECT_EQ(list.Batches()[1].Material, UiMaterial::Grey);
  EXPECT_EQ(list.Batches()[1].Clip, UiClip{});
  EXPECT_EQ(list.Batches()[2].Material, UiMaterial::Default);
}

}  // namespace
}  // namespace VORN::Platform::Canvas
