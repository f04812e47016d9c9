// The UI in real pixels from the headless GL backend: tints and blending, which way up sprite
// slices come out, fills, clips and the grey and distance-field text materials.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "platform/canvas/CanvasDrawer.h"
#include "platform/canvas/EventSystem.h"
#include "platform/canvas/ImageGeometry.h"
#include "platform/host/egl/EglBackend.h"

namespace VORN::Platform::Canvas {
namespace {

using Host::Rgba8;

bool Near(Rgba8 pixel, Rgba8 expected, int tolerance = 3) {
  return std::abs(pixel.r - expected.r) <= tolerance && std::abs(pixel.g - expected.g) <= tolerance &&
         std::abs(pixel.b - expected.b) <= tolerance && std::abs(pixel.a - expected.a) <= tolerance;
}

testing::AssertionResult PixelIs(const Host::Image& image, int x, int y, Rgba8 expected) {
  const Rgba8 p = image.AtScreen(x, y);
  if (Near(p, expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(p.r) << " " << int(p.g) << " "
                                     << int(p.b) << " " << int(p.a) << ", not " << int(expected.r) << " "
                                     << int(expected.g) << " " << int(expected.b) << " " << int(expected.a);
}

constexpr Rgba8 Black{0, 0, 0, 255};

class UiGlesTest : public testing::Test {
 protected:
  void SetUp() override { backend = Host::EglBackend::Create({Host::ScreenSize{128, 96}, {}, std::nullopt}); }
  Host::Renderer& Renderer() { return backend->GetRenderer(); }
  // One frame cleared to black with `list` drawn over it.
  Host::Image Draw(const UiDrawList& list, Host::Color clear = Host::Colors::Black) {
    Renderer().BeginFrame(128, 96, clear);
    Renderer().DrawUi(list.Vertices(), list.Batches());
    Renderer().EndFrame();
    Host::Image frame;
    EXPECT_TRUE(Renderer().ReadPixels(frame));
    return frame;
  }
  Host::TextureId Texture(int width, int height, const std::function<Rgba8(int x, int row)>& pixel) {
    Host::Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height) * 4)};
    for (int row = 0; row < height; ++row) {
      for (int x = 0; x < width; ++x) {
        const Rgba8 p = pixel(x, row);
        std::uint8_t* at = &image.Pixels[static_cast<std::size_t>(row * width + x) * 4];
        at[0] = p.r, at[1] = p.g, at[2] = p.b, at[3] = p.a;
      }
    }
    const Host::TextureId id = Renderer().CreateTexture(Host::View(image), Host::TextureFilter::Point);
    EXPECT_NE(id, 0u);
    return id;
  }
  std::unique_ptr<Host::EglBackend> backend;
};

TEST_F(UiGlesTest, TintedQuadsBlendOverTheFrameWithNothingBeyondTheirEdges) {
  UiDrawList list;
  list.AddQuad(0, UiMaterial::Default, 10, 20, 30, 40, 0, 0, 1, 1, {1, 0, 0, 0.5f});
  const Host::Image frame = Draw(list, {0.5f, 0.5f, 0.5f, 1});
  EXPECT_TRUE(PixelIs(frame, 10, 20, {191, 64, 64, 255}));
  EXPECT_TRUE(PixelIs(frame, 39, 59, {191, 64, 64, 255}));
  EXPECT_TRUE(PixelIs(frame, 40, 60, {128, 128, 128, 255}));
  EXPECT_TRUE(PixelIs(frame, 9, 19, {128, 128, 128, 255}));

  // A batch of a destroyed texture is skipped; the batches around it still draw.
  const Host::TextureId gone = Texture(1, 1, [](int, int) { return Rgba8{0, 0, 255, 255}; });
  Renderer().DestroyTexture(gone);
  UiDrawList three;
  three.AddQuad(0, UiMaterial::Default, 0, 0, 10, 10, 0, 0, 1, 1, Host::Colors::Green);
  three.AddQuad(gone, UiMaterial::Default, 20, 0, 10, 10, 0, 0, 1, 1, Host::Colors::White);
  three.AddQuad(0, UiMaterial::Grey, 40, 0, 10, 10, 0, 0, 1, 1, Host::Colors::Red);
  const Host::Image after = Draw(three);
  EXPECT_TRUE(PixelIs(after, 5, 5, {0, 255, 0, 255}));
  EXPECT_TRUE(PixelIs(after, 25, 5, Black));
  EXPECT_TRUE(PixelIs(after, 45, 5, {255, 0, 0, 255}));  // white's luminance is 1
}

TEST_F(UiGlesTest, TheUiGoesToTheScreenWhileTheCameraDrawsElsewhere) {
  const Host::RenderTargetId target = Renderer().CreateRenderTarget({.Width = 32, .Height = 32});
  ASSERT_NE(target, 0u);
  UiDrawList list;
  list.AddQuad(0, UiMaterial::Default, 0, 0, 64, 64, 0, 0, 1, 1, Host::Colors::Red);
  Renderer().BeginFrame(128, 96, Host::Colors::Black);
  ASSERT_TRUE(Renderer().SetCameraTarget(target));
  Renderer().DrawUi(list.Vertices(), list.Batches());
  // The camera's target is still where screen quads go afterwards.
  Renderer().DrawScreenQuad(0, {0, 0, 128, 96}, Host::Colors::Blue);
  Renderer().EndFrame();
  Host::Image frame;
  ASSERT_TRUE(Renderer().ReadPixels(frame));
  EXPECT_TRUE(PixelIs(frame, 10, 10, {255, 0, 0, 255}));
  EXPECT_TRUE(PixelIs(frame, 100, 80, Black));
}

TEST_F(UiGlesTest, SlicedImageShowsEachCellOfTheSpriteUpright) {
  // A 3 x 3 texture, one colour a texel: red at its top-left, blue at its bottom-left (the last
  // row), green at the bottom-right, white in the middle.
  const Rgba8 colours[3][3] = {{{255, 0, 0, 255}, {255, 255, 0, 255}, {255, 0, 255, 255}},
                               {{0, 255, 255, 255}, {255, 255, 255, 255}, {128, 0, 0, 255}},
                               {{0, 0, 255, 255}, {0, 128, 0, 255}, {0, 255, 0, 255}}};
  UiSprite sprite;
  sprite.Texture = Texture(3, 3, [&](int x, int row) { return colours[row][x]; });
  sprite.Width = sprite.Height = 3;
  sprite.BorderLeft = sprite.BorderBottom = sprite.BorderRight = sprite.BorderTop = 1;
  // Ten screen pixels a sprite pixel: 100 / (100 x 0.1).
  const ImageGeometry image{.X = 20, .Y = 20, .Width = 80, .Height = 60, .Sprite = &sprite,
                            .Type = ImageType::Sliced, .PixelsPerUnitMultiplier = 0.1f};
  UiDrawList list;
  AppendImageGeometry(image, {}, {}, list);
  const Host::Image frame = Draw(list);
  EXPECT_TRUE(PixelIs(frame, 25, 25, colours[2][0]));  // bottom-left corner, 10 x 10
  EXPECT_TRUE(PixelIs(frame, 29, 29, colours[2][0]));
  EXPECT_TRUE(PixelIs(frame, 95, 25, colours[2][2]));
  EXPECT_TRUE(PixelIs(frame, 25, 75, colours[0][0]));
  EXPECT_TRUE(PixelIs(frame, 95, 75, colours[0][2]));
  EXPECT_TRUE(PixelIs(frame, 60, 25, colours[2][1]));  // the bottom edge stretched
  EXPECT_TRUE(PixelIs(frame, 25, 50, colours[1][0]));
  EXPECT_TRUE(PixelIs(frame, 60, 50, colours[1][1]));
  EXPECT_TRUE(PixelIs(frame, 19, 50, Black));
  EXPECT_TRUE(PixelIs(frame, 100, 50, Black));
}

TEST_F(UiGlesTest, RadialFillOfAQuarterCoversOneQuadrant) {
  const ImageGeometry image{.X = 20, .Y = 20, .Width = 80, .Height = 60, .Type = ImageType::Filled,
                            .Method = FillMethod::Radial360, .FillOrigin = 0, .FillAmount = 0.25f};
  UiDrawList list;
  AppendImageGeometry(image, {}, {}, list);
  const Host::Image frame = Draw(list);
  const Rgba8 white{255, 255, 255, 255};
  EXPECT_TRUE(PixelIs(frame, 22, 22, white));
  EXPECT_TRUE(PixelIs(frame, 58, 48, white));
  EXPECT_TRUE(PixelIs(frame, 62, 30, Black));
  EXPECT_TRUE(PixelIs(frame, 30, 52, Black));
  EXPECT_TRUE(PixelIs(frame, 90, 70, Black));
}

TEST_F(UiGlesTest, ClipRectangleCutsItsBatchOnly) {
  UiDrawList list;
  list.AddQuad(0, UiMaterial::Default, 0, 0, 128, 96, 0, 0, 1, 1, Host::Colors::Red, {}, UiClip{20, 30, 40, 10});
  list.AddQuad(0, UiMaterial::Default, 100, 80, 10, 10, 0, 0, 1, 1, Host::Colors::Green);  // unclipped
  const Host::Image frame = Draw(list);
  const Rgba8 red{255, 0, 0, 255};
  EXPECT_TRUE(PixelIs(frame, 20, 30, red));
  EXPECT_TRUE(PixelIs(frame, 59, 39, red));
  EXPECT_TRUE(PixelIs(frame, 19, 35, Black));
  EXPECT_TRUE(PixelIs(frame, 60, 35, Black));
  EXPECT_TRUE(PixelIs(frame, 30, 40, Black));
  EXPECT_TRUE(PixelIs(frame, 30, 29, Black));
  EXPECT_TRUE(PixelIs(frame, 105, 85, {0, 255, 0, 255}));

  // A clip of no size, or of NaN, hides its batch; a later frame is not clipped by it.
  UiDrawList hidden;
  const float nan = std::nanf("");
  hidden.AddQuad(0, UiMaterial::Default, 0, 0, 50, 50, 0, 0, 1, 1, Host::Colors::Red, {}, UiClip{10, 10, 0, 30});
  hidden.AddQuad(0, UiMaterial::Default, 0, 0, 50, 50, 0, 0, 1, 1, Host::Colors::Red, {}, UiClip{nan, 10, nan, 30});
  EXPECT_TRUE(PixelIs(Draw(hidden), 10, 20, Black));
  UiDrawList whole;
  whole.AddQuad(0, UiMaterial::Default, 0, 0, 128, 96, 0, 0, 1, 1, Host::Colors::Red);
  EXPECT_TRUE(PixelIs(Draw(whole), 5, 5, red));
}

TEST_F(UiGlesTest, GreyMaterialDrawsLuminanceTimesTint) {
  const Host::TextureId red = Texture(1, 1, [](int, int) { return Rgba8{255, 0, 0, 255}; });
  UiDrawList list;
  list.AddQuad(red, UiMaterial::Grey, 0, 0, 20, 20, 0, 0, 1, 1, Host::Colors::White);
  list.AddQuad(red, UiMaterial::Grey, 30, 0, 20, 20, 0, 0, 1, 1, {0, 0, 1, 1});
  list.AddQuad(red, UiMaterial::Default, 60, 0, 20, 20, 0, 0, 1, 1, Host::Colors::White);
  const Host::Image frame = Draw(list);
  EXPECT_TRUE(PixelIs(frame, 10, 10, {76, 76, 76, 255}));  // 0.299 of full red
  EXPECT_TRUE(PixelIs(frame, 40, 10, {0, 0, 76, 255}));
  EXPECT_TRUE(PixelIs(frame, 70, 10, {255, 0, 0, 255}));
}

TEST_F(UiGlesTest, NodesTurnedAboutXAndYAreDrawnAsTheirQuadsSeenStraightOn) {
  // A canvas of the frame's own size (scale 1) with a red 60 x 40 card at its centre (64, 48).
  Canvas canvas({128.0f, 96.0f}, CanvasScaler{{128.0f, 96.0f}});
  Node& holder = canvas.Root().CreateChild("holder");
  holder.Transform.SizeDelta = {60.0f, 40.0f};
  Node& card = holder.CreateChild("card");
  card.Transform.SizeDelta = {60.0f, 40.0f};
  card.ImageComponent.emplace().Color = {1.0f, 0.0f, 0.0f, 1.0f};
  CanvasDrawer drawer(GeometryImageSink());
  const auto draw = [&] {
    UiDrawList list;
    drawer.Draw(canvas, list);
    return Draw(list);
  };
  const Rgba8 red{255, 0, 0, 255};

  // Turned 60 degrees about x the card is half as tall; about y, half as wide.
  card.Transform.RotationX = 60.0f;
  Host::Image frame = draw();
  EXPECT_TRUE(PixelIs(frame, 64, 48 + 7, red));
  EXPECT_TRUE(PixelIs(frame, 64, 48 + 14, Black));
  EXPECT_TRUE(PixelIs(frame, 64 + 27, 48, red));
  card.Transform.RotationX = 0.0f;
  card.Transform.RotationY = 60.0f;
  frame = draw();
  EXPECT_TRUE(PixelIs(frame, 64 + 12, 48, red));
  EXPECT_TRUE(PixelIs(frame, 64 + 18, 48, Black));
  EXPECT_TRUE(PixelIs(frame, 64, 48 + 17, red));

  // Turned about x inside a holder turned about y, the card leans: the turns compose in 3D, so
  // its top edge runs from x 0 to 30 and its bottom edge from -30 to 0 (a flat composition of
  // the two squashes would give an upright 30 x 20 box).
  card.Transform.RotationY = 0.0f;
  card.Transform.RotationX = 60.0f;
  holder.Transform.RotationY = 60.0f;
  frame = draw();
  EXPECT_TRUE(PixelIs(frame, 64 + 20, 48 + 7, red));
  EXPECT_TRUE(PixelIs(frame, 64 - 10, 48 + 7, Black));
  EXPECT_TRUE(PixelIs(frame, 64 - 20, 48 - 7, red));
  EXPECT_TRUE(PixelIs(frame, 64 + 10, 48 - 7, Black));
}

TEST_F(UiGlesTest, AnOpenDropDownListIsDrawnOverEverythingElseOfItsCanvas) {
  // A white 40 x 16 drop-down at (44..84, 64..80) with three options, the second selected, and
  // after it a green panel (30..98, 20..60) that would lie on top of anything before it.
  Canvas canvas({128.0f, 96.0f}, CanvasScaler{{128.0f, 96.0f}});
  EventSystem events(canvas);
  Node& choice = canvas.Root().CreateChild("choice");
  choice.Transform.AnchoredPosition = {0.0f, 24.0f};
  choice.Transform.SizeDelta = {40.0f, 16.0f};
  choice.ImageComponent.emplace();
  Dropdown& dropdown = choice.DropdownComponent.emplace();
  for (const char* option : {"a", "b", "c"}) dropdown.AddOption(option);
  dropdown.SetValueWithoutNotify(1);
  dropdown.SelectedTint = {0.0f, 0.0f, 1.0f, 1.0f};
  Node& panel = canvas.Root().CreateChild("panel");
  panel.Transform.AnchoredPosition = {0.0f, -8.0f};
  panel.Transform.SizeDelta = {68.0f, 40.0f};
  panel.ImageComponent.emplace().Color = {0.0f, 1.0f, 0.0f, 1.0f};
  CanvasDrawer drawer(GeometryImageSink());
  const auto draw = [&] {
    UiDrawList list;
    drawer.Draw(canvas, list);
    return Draw(list);
  };
  const Rgba8 white{255, 255, 255, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
  const auto tap = [&](Vector2 at) {
    events.PointerDown(MousePointerId, at);
    events.PointerUp(MousePointerId, at);
  };

  tap({64.0f, 72.0f});
  // Three rows of the drop-down's size below it, the selected one in its tint, over the panel;
  // the panel shows beside the list (the blocker under the list is clear) and nothing below it.
  Host::Image frame = draw();
  EXPECT_TRUE(PixelIs(frame, 64, 72, white));
  EXPECT_TRUE(PixelIs(frame, 64, 56, white));
  EXPECT_TRUE(PixelIs(frame, 64, 40, blue));
  EXPECT_TRUE(PixelIs(frame, 64, 24, white));
  EXPECT_TRUE(PixelIs(frame, 46, 40, blue));
  EXPECT_TRUE(PixelIs(frame, 40, 40, green));
  EXPECT_TRUE(PixelIs(frame, 88, 24, green));
  EXPECT_TRUE(PixelIs(frame, 64, 10, Black));

  // Picking the last row closes the list: the panel is whole again.
  tap({64.0f, 24.0f});
  EXPECT_EQ(dropdown.Value(), 2);
  frame = draw();
  EXPECT_TRUE(PixelIs(frame, 64, 40, green));
  EXPECT_TRUE(PixelIs(frame, 64, 24, green));
  EXPECT_TRUE(PixelIs(frame, 64, 72, white));
}

class SdfGlesTest : public UiGlesTest {
 protected:
  // A 64 x 64 distance texture of a disc of radius 16 texels around its centre: 0.5 at the
  // edge, rising by 1/32 a texel inwards.
  void SetUp() override {
    UiGlesTest::SetUp();
    atlas = Texture(64, 64, [](int x, int row) {
      const float r = std::hypot(x + 0.5f - 32.0f, row + 0.5f - 32.0f);
      const float d = std::clamp(0.5f + (16.0f - r) / 32.0f, 0.0f, 1.0f);
      const auto v = static_cast<std::uint8_t>(std::lround(d * 255.0f));
      return Rgba8{v, v, v, 255};
    });
  }
  Host::Image DrawDisc(const SdfStyle& style) {
    UiDrawList list;
    list.AddQuad(atlas, UiMaterial::SdfText, 0, 0, 64, 64, 0, 0, 1, 1, Host::Colors::Green, style);
    return Draw(list);
  }
  Host::TextureId atlas = 0;
};

TEST_F(SdfGlesTest, CoverageInsideTheEdgeAndNoneOutside) {
  const Host::Image frame = DrawDisc({});
  const Rgba8 green{0, 255, 0, 255};
  EXPECT_TRUE(PixelIs(frame, 32, 32, green));
  EXPECT_TRUE(PixelIs(frame, 32 + 13, 32, green));
  EXPECT_TRUE(PixelIs(frame, 32 + 19, 32, Black));
  EXPECT_TRUE(PixelIs(frame, 2, 2, Black));
  // At the edge itself about half covered.
  const Rgba8 edge = frame.AtScreen(32 + 16, 32);
  EXPECT_GT(edge.g, 40);
  EXPECT_LT(edge.g, 215);
}

TEST_F(SdfGlesTest, OutlineWidensTheGlyphAndTheUnderlayLiesShiftedBeneath) {
  // Outline 0.25 in distance: the glyph grows to radius 24, the ring in red.
  SdfStyle outlined;
  outlined.OutlineWidth = 0.25f;
  outlined.OutlineColor = {1, 0, 0, 1};
  Host::Image frame = DrawDisc(outlined);
  EXPECT_TRUE(PixelIs(frame, 32, 32, {0, 255, 0, 255}));
  EXPECT_TRUE(PixelIs(frame, 32 + 20, 32, {255, 0, 0, 255}));
  EXPECT_TRUE(PixelIs(frame, 32, 32 - 20, {255, 0, 0, 255}));
  EXPECT_TRUE(PixelIs(frame, 32 + 28, 32, Black));

  // An underlay 20 pixels to the right: a blue disc around (52, 32) under the green one.
  SdfStyle shadowed;
  shadowed.UnderlayOffset = {20, 0};
  shadowed.UnderlayColor = {0, 0, 1, 1};
  frame = DrawDisc(shadowed);
  EXPECT_TRUE(PixelIs(frame, 32, 32, {0, 255, 0, 255}));  // the face stays on top
  EXPECT_TRUE(PixelIs(frame, 60, 32, {0, 0, 255, 255}));
  EXPECT_TRUE(PixelIs(frame, 8, 32, Black));
}

TEST_F(SdfGlesTest, TheFaceInsetTheOutlinesSoftnessAndTheUnderlaysDilateMoveTheirEdges) {
  // An outline of 0.25 centred on the edge: the face ends at radius 12, the ring reaches 20.
  SdfStyle centred;
  centred.FaceInset = 0.125f;
  centred.OutlineWidth = 0.25f;
  centred.OutlineColor = {1, 0, 0, 1};
  Host::Image frame = DrawDisc(centred);
  EXPECT_TRUE(PixelIs(frame, 32 + 9, 32, {0, 255, 0, 255}));
  EXPECT_TRUE(PixelIs(frame, 32 + 15, 32, {255, 0, 0, 255}));
  EXPECT_TRUE(PixelIs(frame, 32 + 23, 32, Black));

  // The outline's outer edge softened: beyond its sharp end at 24 it fades out instead of
  // stopping; the face's edge stays sharp.
  SdfStyle soft;
  soft.OutlineWidth = 0.25f;
  soft.OutlineColor = {1, 0, 0, 1};
  soft.OutlineSoftness = 0.25f;
  frame = DrawDisc(soft);
  const Rgba8 faded = frame.AtScreen(32 + 27, 32);
  EXPECT_GT(faded.r, 20);
  EXPECT_LT(faded.r, 200);
  EXPECT_TRUE(PixelIs(frame, 32 + 12, 32, {0, 255, 0, 255}));
  soft.OutlineSoftness = 0.0f;
  EXPECT_TRUE(PixelIs(DrawDisc(soft), 32 + 27, 32, Black));

  // An underlay in place grown by 0.25: a blue ring out to radius 24 around the face; shrunk,
  // none shows beyond the face.
  SdfStyle dilated;
  dilated.UnderlayColor = {0, 0, 1, 1};
  dilated.UnderlayDilate = 0.25f;
  frame = DrawDisc(dilated);
  EXPECT_TRUE(PixelIs(frame, 32, 32, {0, 255, 0, 255}));
  EXPECT_TRUE(PixelIs(frame, 32 + 20, 32, {0, 0, 255, 255}));
  EXPECT_TRUE(PixelIs(frame, 32 + 27, 32, Black));
  dilated.UnderlayDilate = -0.125f;
  frame = DrawDisc(dilated);
  EXPECT_TRUE(PixelIs(frame, 32 + 19, 32, Black));
  EXPECT_TRUE(PixelIs(frame, 32 + 10, 32, {0, 255, 0, 255}));
}

}  // namespace
}  // namespace VORN::Platform::Canvas
