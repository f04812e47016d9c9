/*
 * Draws small canvas trees and checks what comes out. The drawer walks the tree and hands image
 * geometry to a recording sink and texts to a recording text drawer; raw image quads and stencil
 * batches go into the draw list and are read from there. A fresh fixture holds the canvas,
 * recorders, drawer and list for each test. Recorders and list keep growing from one draw to the
 * next, so a test that draws again must first clear whichever of them it reads. Expected positions
 * are screen pixels with y upwards, and the default canvas has its centre at (667, 375).
 */
#include "platform/canvas/CanvasDrawer.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/CountingAllocator.h"

namespace VORN::Platform::Canvas {
namespace {

// Records what the drawer hands on, and appends one triangle per image so the draw list grows.
class RecordingSink final : public ImageSink {
 public:
  // Holds copies, because Append receives references that need not outlive the call, while the
  // tests read the entries after Draw has returned.
  struct Entry {
    ImageGeometry Image;
    Affine2D ToScreen;
    UiClip Clip;
  };
  std::vector<Entry> Entries;
  void Append(const ImageGeometry& image, const Affine2D& toScreen, const UiClip& clip, UiDrawList& out) override {
    Entries.push_back({image, toScreen, clip});
    // Zeroed vertices are enough, since the tests only count these triangles and never read their
    // corners. Sharing texture 0 lets neighbouring images with the same material end up in one
    // batch, which the reverse mask test relies on.
    const UiVertex v[3]{};
    out.Add(0, image.Material, v);
  }
};

class RecordingText final : public TextDrawer {
 public:
  std::vector<std::pair<std::string, float>> Calls;  // text, alpha
  // Append pushes to Calls, Clips and Rects together, so one index means the same text in each of
  // them. That holds only while they are cleared together: a test that clears Calls alone must not
  // pair it with the other two afterwards.
  std::vector<UiClip> Clips;
  std::vector<Rect> Rects;  // the rectangle each text is laid out in
  TextMetrics Measure(std::string_view, const TextStyle&, float, float) override { return {}; }
  TextMetrics Append(std::string_view text, const TextStyle&, float x, float y, float width, float height, const Affine2D&,
                     float alpha, const UiClip& clip, UiDrawList&) override {
    // The view is turned into an owned string, as its characters may have changed by the time a
    // test compares them.
    Calls.emplace_back(std::string(text), alpha);
    Clips.push_back(clip);
    Rects.push_back({x, y, width, height});
    return {};
  }
};

class CanvasDrawerTest : public ::testing::Test {
 protected:
  Canvas canvas;
  // Has to stay above drawer, which binds to it in its initialiser: members are constructed in the
  // order they are declared.
  RecordingSink sink;
  RecordingText texts;
  CanvasDrawer drawer{sink};
  UiDrawList out;

  CanvasDrawerTest() { canvas.SetTextDrawer(&texts); }

  // Adds an image whose red value serves as its identity in the expected draw order. Group alpha
  // leaves red alone, but a button tint multiplies it, so the button tests read the tint from the
  // same channel.
  Node& Picture(Node& parent, const char* name, float red) {
    Node& node = parent.CreateChild(name);
    node.ImageComponent.emplace().Color = {red, 1.0f, 1.0f, 1.0f};
    return node;
  }
  std::vector<float> Reds() const {
    std::vector<float> reds;
    for (const auto& e : sink.Entries) reds.push_back(e.Image.Tint.r);
    return reds;
  }
};

TEST_F(CanvasDrawerTest, DrawsActiveNodesParentsFirstThenChildrenInOrder) {
  Node& a = Picture(canvas.Root(), "a", 0.1f);
  Picture(a, "a1", 0.2f);
  Picture(a, "a2", 0.3f);
  Node& b = Picture(canvas.Root(), "b", 0.4f);
  Picture(b, "hidden child", 0.9f);
  // The child under "off" is itself active, so its absence shows that an inactive node stops the
  // walk for its whole subtree. "disabled" is an active node whose image alone is switched off.
  Node& off = Picture(canvas.Root(), "off", 0.8f);
  off.SetActive(false);
  Picture(off, "under inactive", 0.7f);
  b.Child(0).SetActive(false);
  Node& disabled = Picture(canvas.Root(), "disabled", 0.6f);
  disabled.ImageComponent->Enabled = false;

  drawer.Draw(canvas, out);
  EXPECT_EQ(Reds(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));

  // The whole subtree moves with its node: 0.1, 0.2 and 0.3 now follow 0.4 and keep their order
  // among themselves.
  a.SetAsLastSibling();
  sink.Entries.clear();
  drawer.Draw(canvas, out);
  EXPECT_EQ(Reds(), (std::vector<float>{0.4f, 0.1f, 0.2f, 0.3f}));
}

TEST_F(CanvasDrawerTest, PassesTheRectangleTransformAndMaterial) {
  Node& icon = Picture(canvas.Root(), "icon", 1.0f);
  icon.Transform.SizeDelta = {40, 20};
  // With the pivot at the bottom-left corner the local rectangle starts at (0, 0). The anchored
  // position does not show up in the rectangle; it reaches the sink through the transform, which
  // maps local (0, 0) to (677, 380).
  icon.Transform.Pivot = {0, 0};
  icon.Transform.AnchoredPosition = {10, 5};
  icon.ImageComponent->Grey = true;
  icon.ImageComponent->Type = ImageType::Filled;
  icon.ImageComponent->Method = FillMethod::Horizontal;
  icon.ImageComponent->FillAmount = 0.25f;
  auto sprite = std::make_shared<UiSprite>();
  icon.ImageComponent->Sprite = sprite;
  drawer.Draw(canvas, out);
  ASSERT_EQ(sink.Entries.size(), 1u);
  // These names refer into Entries, so they are valid only until the sink is cleared or appended
  // to.
  const auto& [image, toScreen, clip] = sink.Entries[0];
  EXPECT_EQ(clip, UiClip{});
  EXPECT_EQ(image.X, 0.0f);
  EXPECT_EQ(image.Y, 0.0f);
  EXPECT_EQ(image.Width, 40.0f);
  EXPECT_EQ(image.Height, 20.0f);
  // The geometry carries a plain pointer to the sprite, which the image component and the local
  // variable keep alive.
  EXPECT_EQ(image.Sprite, sprite.get());
  EXPECT_EQ(image.Material, UiMaterial::Grey);
  EXPECT_EQ(image.Type, ImageType::Filled);
  EXPECT_EQ(image.Method, FillMethod::Horizontal);
  EXPECT_EQ(image.FillAmount, 0.25f);
  EXPECT_EQ(toScreen.Apply({0, 0}).x, 667.0f + 10.0f);
  EXPECT_EQ(toScreen.Apply({0, 0}).y, 375.0f + 5.0f);
}

TEST_F(CanvasDrawerTest, TextMarginsShrinkTheTextsRectangleAndImagesPassTheirDensity) {
  Node& label = canvas.Root().CreateChild("label");
  label.Transform.SizeDelta = {100, 40};
  label.Transform.Pivot = {0, 0};
  Text& text = label.TextComponent.emplace();
  text.Value = "hello";
  text.MarginLeft = 10;
  text.MarginRight = 5;
  text.MarginTop = 4;
  text.MarginBottom = 2;
  Node& tiny = canvas.Root().CreateChild("tiny");
  tiny.Transform.SizeDelta = {6, 6};
  Text& cramped = tiny.TextComponent.emplace();
  cramped.Value = "x";
  // The other two margins stay at their default of 0, so 5 off the left and 5 off the top of a 6 x
  // 6 node leave 1 x 1.
  cramped.MarginLeft = cramped.MarginTop = 5;
  Node& tiles = Picture(canvas.Root(), "tiles", 1.0f);
  tiles.ImageComponent->PixelsPerUnitMultiplier = 0.5f;
  drawer.Draw(canvas, out);
  ASSERT_EQ(texts.Rects.size(), 2u);
  // The rectangle starts at the left and bottom margins because y grows upwards: x = 10, y = 2,
  // width 100 - 10 - 5 = 85, height 40 - 4 - 2 = 34.
  EXPECT_EQ(texts.Rects[0], (Rect{10, 2, 85, 34}));
  EXPECT_EQ(texts.Rects[1].Width, 1.0f);
  EXPECT_EQ(texts.Rects[1].Height, 1.0f);
  ASSERT_EQ(sink.Entries.size(), 1u);
  EXPECT_EQ(sink.Entries[0].Image.PixelsPerUnitMultiplier, 0.5f);
  // Margins wider than the node leave an empty rectangle, never a negative one.
  cramped.MarginRight = 50;
  // Emptied so that index 1 is the tiny node again. Its width would be 6 - 5 - 50 = -49, which has
  // to come out as 0.
  texts.Rects.clear();
  drawer.Draw(canvas, out);
  EXPECT_EQ(texts.Rects[1].Width, 0.0f);
}

TEST_F(CanvasDrawerTest, GroupAlphaMultipliesImagesAndTextsBelow) {
  Node& outer = canvas.Root().CreateChild("outer");
  outer.Group.emplace().Alpha = 0.5f;
  Node& inner = outer.CreateChild("inner");
  inner.Group.emplace().Alpha = 0.5f;
  Node& image = Picture(inner, "image", 1.0f);
  image.ImageComponent->Color.a = 0.8f;
  inner.CreateChild("label").TextComponent.emplace().Value = "hi";
  Picture(outer, "sibling", 1.0f);
  drawer.Draw(canvas, out);
  ASSERT_EQ(sink.Entries.size(), 2u);
  // Both groups apply to the image, 0.5 * 0.5 = 0.25, on top of its own alpha of 0.8. The sibling
  // sits under the outer group only and gets 0.5.
  EXPECT_FLOAT_EQ(sink.Entries[0].Image.Tint.a, 0.8f * 0.25f);
  EXPECT_FLOAT_EQ(sink.Entries[1].Image.Tint.a, 0.5f);
  ASSERT_EQ(texts.Calls.size(), 1u);
  EXPECT_EQ(texts.Calls[0].first, "hi");
  // A text receives the group product as a separate argument, whereas for an image it is already
  // multiplied into the tint.
  EXPECT_FLOAT_EQ(texts.Calls[0].second, 0.25f);

  // A group at alpha 0 hides its whole subtree.
  outer.Group->Alpha = 0.0f;
  sink.Entries.clear();
  texts.Calls.clear();
  drawer.Draw(canvas, out);
  EXPECT_TRUE(sink.Entries.empty());
  EXPECT_TRUE(texts.Calls.empty());
}

TEST_F(CanvasDrawerTest, ButtonsTintTheirTargetImageByState) {
  // This button sets no Target, so the image on its own node takes the tint.
  Node& button = Picture(canvas.Root(), "button", 1.0f);
  Button& b = button.ButtonComponent.emplace();
  b.PressedColor = {0.5f, 0.5f, 0.5f, 1.0f};
  b.DisabledColor = {0.25f, 0.25f, 0.25f, 0.5f};
  // A second button whose target image is drawn before it.
  Node& icon = Picture(canvas.Root(), "icon", 1.0f);
  Node& other = canvas.Root().CreateChild("other");
  Button& o = other.ButtonComponent.emplace();
  // The icon precedes this button in the tree, so its tint must be known before the walk arrives
  // at the button. A tint worked out only on reaching the button would come too late and draw 1.0
  // instead of 0.1.
  o.Target = icon.Handle();
  o.Interactable = false;
  o.DisabledColor = {0.1f, 0.1f, 0.1f, 1.0f};

  drawer.Draw(canvas, out);
  EXPECT_EQ(Reds(), (std::vector<float>{1.0f, 0.1f}));
  b.Pressed = true;
  sink.Entries.clear();
  drawer.Draw(canvas, out);
  EXPECT_EQ(Reds(), (std::vector<float>{0.5f, 0.1f}));
  // The button is still pressed at this point, yet the result is 0.25 and not 0.5: being disabled
  // wins over being pressed. The group sits on the button's own node, which counts as well.
  button.Group.emplace().Interactable = false;  // a group above counts
  sink.Entries.clear();
  drawer.Draw(canvas, out);
  EXPECT_EQ(Reds(), (std::vector<float>{0.25f, 0.1f}));
  EXPECT_FLOAT_EQ(sink.Entries[0].Image.Tint.a, 0.5f);
}

// A sprite-swap button draws its disabled sprite untinted while disabled (a group above counts)
// and its image's own sprite otherwise; switching back to tints drops the swapped sprite.
TEST_F(CanvasDrawerTest, SpriteSwapButtonsShowTheirDisabledSprite) {
  auto own = std::make_shared<const UiSprite>(UiSprite{"own"});
  auto grey = std::make_shared<const UiSprite>(UiSprite{"grey"});
  Node& button = Picture(canvas.Root(), "button", 0.5f);
  button.ImageComponent->Sprite = own;
  Button& b = button.ButtonComponent.emplace();
  b.Transition = Button::TransitionType::SpriteSwap;
  b.DisabledSprite = grey;
  // Stays pressed for the whole test, so a pressed tint would show up in the first check if sprite
  // swapping still applied tints.
  b.Pressed = true;
  // Draws once and returns the name of the sprite used. The size check is an EXPECT because ASSERT
  // macros cannot be used in a lambda that returns a value; hence the separate guard before
  // indexing an empty list.
  const auto drawn = [&] {
    sink.Entries.clear();
    drawer.Draw(canvas, out);
    EXPECT_EQ(sink.Entries.size(), 1u);
    return sink.Entries.empty() ? std::string() : sink.Entries[0].Image.Sprite->Name;
  };
  EXPECT_EQ(drawn(), "own");
  EXPECT_FLOAT_EQ(sink.Entries[0].Image.Tint.r, 0.5f);  // no pressed tint
  b.Interactable = false;
  EXPECT_EQ(drawn(), "grey");
  // DisabledColor is left at its default, whose alpha is 0.5 as the tint check further down shows,
  // so a tint applied here as well would give 0.5 instead of 1.
  EXPECT_FLOAT_EQ(sink.Entries[0].Image.Tint.a, 1.0f);
  b.Interactable = true;
  button.Group.emplace().Interactable = false;
  EXPECT_EQ(drawn(), "grey");
  b.Transition = Button::TransitionType::ColorTint;
  EXPECT_EQ(drawn(), "own");
  EXPECT_FLOAT_EQ(sink.Entries[0].Image.Tint.a, 0.5f);  // the disabled tint again
  const Button copy = b.CloneForTemplate();
  // Compares pointers: the cloned button shares the same sprite object and does not make its own.
  EXPECT_EQ(copy.DisabledSprite, grey);
}

TEST_F(CanvasDrawerTest, ASteadyTreeDrawsWithoutAllocating) {
  for (int i = 0; i < 50; ++i) {
    Node& row = Picture(canvas.Root(), "row", 1.0f);
    // The one-letter text matters: the recorder copies it into a std::string, and a string this
    // short fits the small buffer of the common standard libraries, so the copy does not count as
    // an allocation.
    for (int k = 0; k < 5; ++k) Picture(row, "cell", 0.5f).CreateChild("label").TextComponent.emplace().Value = "t";
  }
  // Room for more than the 300 images and 250 texts of a frame. Clearing a vector keeps its
  // capacity, so the recorders do not allocate inside the measured part.
  sink.Entries.reserve(1000);
  texts.Calls.reserve(1000);
  texts.Clips.reserve(1000);
  texts.Rects.reserve(1000);
  drawer.Draw(canvas, out);  // grows the storage once
  for (int frame = 0; frame < 3; ++frame) {
    out.Clear();
    sink.Entries.clear();
    texts.Calls.clear();
    texts.Clips.clear();
    texts.Rects.clear();
    // Opened after the clearing and just before Draw, so the count covers the drawing alone.
    Testing::AllocationCount::Scope scope;
    drawer.Draw(canvas, out);
    EXPECT_EQ(scope.Count(), 0) << "frame " << frame;
  }
  // 50 rows with one image each plus 5 cells each, 50 * 6 = 300. Only the last frame is counted,
  // since the sink is cleared before each one.
  EXPECT_EQ(sink.Entries.size(), 300u);
}

// Stands in for the source of texture ids: gives one fixed answer and notes which render textures
// were asked for. An answer of 0 means there is no texture yet.
class FixedTextures final : public RenderTextureSource {
 public:
  Host::TextureId Answer = 0;
  std::vector<std::uint64_t> Asked;
  Host::TextureId TextureFor(const std::shared_ptr<RenderTexture>& texture) override {
    Asked.push_back(texture->Id);
    return Answer;
  }
};

TEST_F(CanvasDrawerTest, RawImagesDrawTheirQuadWithColourUvsAndRenderTexture) {
  // 100 x 50 at the screen centre (667, 375), under a group at half alpha.
  Node& panel = canvas.Root().CreateChild("panel");
  panel.Group.emplace().Alpha = 0.5f;
  Node& node = panel.CreateChild("camera view");
  node.Transform.SizeDelta = {100, 50};
  RawImage& raw = node.RawImageComponent.emplace();
  raw.Color = {0.5f, 1.0f, 1.0f, 0.8f};
  raw.UvRect = {0.25f, 0.5f, 0.5f, 0.25f};
  raw.Texture = NewRenderTexture(64, 32, 0);

  drawer.Draw(canvas, out);  // no render texture source: the tint alone
  ASSERT_EQ(out.Batches().size(), 1u);
  EXPECT_EQ(out.Batches()[0].Texture, 0u);
  ASSERT_EQ(out.Vertices().size(), 6u);
  const UiVertex& bl = out.Vertices()[0];
  const UiVertex& tr = out.Vertices()[2];
  // Vertex 0 is the bottom-left corner, (667 - 50, 375 - 25), and vertex 2 the top-right. UvRect
  // is a corner plus a size, so the far corner reads 0.25 + 0.5 = 0.75 and 0.5 + 0.25 = 0.75.
  EXPECT_EQ((std::vector<float>{bl.X, bl.Y, bl.U, bl.V}), (std::vector<float>{617, 350, 0.25f, 0.5f}));
  EXPECT_EQ((std::vector<float>{tr.X, tr.Y, tr.U, tr.V}), (std::vector<float>{717, 400, 0.75f, 0.75f}));
  // Only alpha is touched by the group: 0.8 * 0.5 = 0.4.
  EXPECT_EQ(bl.Tint, (Host::Color{0.5f, 1.0f, 1.0f, 0.4f}));

  // The material's colour multiplies the vertex colour; the source's texture shows the pixels,
  // and a source without one (yet) leaves the tint.
  raw.Material = std::make_shared<MaterialSettings>();
  raw.Material->Color = {1.0f, 0.5f, 0.25f, 1.0f};
  FixedTextures textures;
  textures.Answer = 42;
  drawer.SetRenderTextures(&textures);
  out.Clear();
  drawer.Draw(canvas, out);
  ASSERT_EQ(out.Batches().size(), 1u);
  EXPECT_EQ(out.Batches()[0].Texture, 42u);
  EXPECT_EQ(out.Vertices()[0].Tint, (Host::Color{0.5f, 0.5f, 0.25f, 0.4f}));
  // One draw asks once for the texture, not once per vertex or triangle.
  EXPECT_EQ(textures.Asked, std::vector<std::uint64_t>{raw.Texture->Id});
  textures.Answer = 0;
  out.Clear();
  drawer.Draw(canvas, out);
  EXPECT_EQ(out.Batches()[0].Texture, 0u);

  // Disabled, or nothing to show: no quad.
  for (auto change : {+[](RawImage& r) { r.Enabled = false; }, +[](RawImage& r) { r.Color.a = 0.0f; }}) {
    // Restored at the end of the round, so that the second case fails to draw because of its own
    // change and not because the image is still disabled.
    RawImage saved = raw;
    // A plain function pointer: the unary plus converts both lambdas to one type, without which
    // they could not share a braced list.
    change(raw);
    out.Clear();
    drawer.Draw(canvas, out);
    EXPECT_TRUE(out.Empty());
    raw = saved;
  }
}

TEST_F(CanvasDrawerTest, PlainMasksClipDescendantsAndNestedMasksIntersect) {
  // A 200 x 200 mask at the centre (567..767 x 275..475); inside it a 100 x 100 mask moved 100
  // right (717..817 x 325..425), which holds an image and a text.
  Node& outer = Picture(canvas.Root(), "outer", 0.1f);
  outer.Transform.SizeDelta = {200, 200};
  outer.MaskComponent.emplace();
  Node& inner = Picture(outer, "inner", 0.2f);
  inner.Transform.AnchoredPosition = {100, 0};
  inner.MaskComponent.emplace();
  Picture(inner, "deep", 0.3f);
  inner.CreateChild("label").TextComponent.emplace().Value = "clipped";
  Picture(canvas.Root(), "after", 0.4f);

  drawer.Draw(canvas, out);
  ASSERT_EQ(Reds(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  // A default clip stands for no clipping at all.
  const UiClip none;
  EXPECT_EQ(sink.Entries[0].Clip, none);  // a mask's own image is not cut by itself
  // The inner mask's own image is cut by the outer mask but not by its own rectangle.
  EXPECT_EQ(sink.Entries[1].Clip, (UiClip{567, 275, 200, 200}));
  // Where both masks overlap: x from 717 to 767, so 50 wide, and y from 325 to 425, which lies
  // wholly inside the outer mask.
  EXPECT_EQ(sink.Entries[2].Clip, (UiClip{717, 325, 50, 100}));
  EXPECT_EQ(texts.Clips, std::vector<UiClip>{(UiClip{717, 325, 50, 100})});
  EXPECT_EQ(sink.Entries[3].Clip, none);  // the mask ends with its subtree

  // ShowGraphic off hides the mask's own image only; a disabled mask clips nothing; a rotated
  // one clips to its bounding box.
  outer.MaskComponent->ShowGraphic = false;
  sink.Entries.clear();
  drawer.Draw(canvas, out);
  EXPECT_EQ(Reds(), (std::vector<float>{0.2f, 0.3f, 0.4f}));
  outer.MaskComponent->Enabled = false;
  sink.Entries.clear();
  drawer.Draw(canvas, out);
  // ShowGraphic is still false here, but a disabled mask no longer hides its image, so 0.1 is
  // back.
  EXPECT_EQ(Reds(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(sink.Entries[2].Clip, (UiClip{717, 325, 100, 100}));
  inner.Transform.Rotation = 90.0f;
  inner.Transform.SizeDelta = {100, 40};
  sink.Entries.clear();
  drawer.Draw(canvas, out);
  const UiClip turned = sink.Entries[2].Clip;
  // The turned mask is 40 wide and 100 tall around (767, 375), so it starts at (747, 325). The
  // outer mask is disabled and cuts nothing off. The tolerance is there because the sine and
  // cosine of 90 degrees are not exact in floats.
  EXPECT_NEAR(turned.X, 747, 1e-3);
  EXPECT_NEAR(turned.Y, 325, 1e-3);
  EXPECT_NEAR(turned.Width, 40, 1e-3);
  EXPECT_NEAR(turned.Height, 100, 1e-3);
}

TEST_F(CanvasDrawerTest, ReverseMasksCutThroughTheStencilUntilTheEndOrAfterTheirChildren) {
  // Each image appends one triangle in its own batch kind; what matters is where the stencil
  // batches fall among them.
  Picture(canvas.Root(), "before", 0.1f);
  Node& hole = Picture(canvas.Root(), "hole", 0.2f);
  hole.Transform.SizeDelta = {40, 20};
  hole.Transform.AnchoredPosition = {10, 0};
  hole.MaskComponent.emplace().Reverse = true;
  Picture(hole, "child", 0.3f);
  Picture(canvas.Root(), "after", 0.4f);
  // Sums up the list as one word per batch, its stencil role followed by its vertex count. An
  // image adds 3 vertices and a stencil quad 6, so "draw6" is two images merged into one batch.
  const auto kinds = [&] {
    std::vector<std::string> seen;
    for (const UiBatch& b : out.Batches()) {
      seen.push_back(b.Stencil == UiStencil::Cut ? "cut" : b.Stencil == UiStencil::Uncut ? "uncut" : "draw");
      seen.back() += std::to_string(b.VertexCount);
    }
    return seen;
  };
  using Kinds = std::vector<std::string>;

  drawer.Draw(canvas, out);
  EXPECT_EQ(kinds(), (Kinds{"draw6", "cut6", "draw6"}));  // before + the mask's image; child + after
  // The cut is the mask's exact quad, in screen pixels.
  const UiVertex& corner = out.Vertices()[6];
  EXPECT_EQ(corner.X, 667 + 10 - 20);
  EXPECT_EQ(corner.Y, 375 - 10);

  hole.MaskComponent->OnlyAffectChildren = true;
  hole.MaskComponent->ShowGraphic = false;
  out.Clear();
  drawer.Draw(canvas, out);
  // With OnlyAffectChildren the cut is undone straight after the child, so "after" draws whole.
  // The leading batch shrinks to 3 vertices because the mask's own image is hidden.
  EXPECT_EQ(kinds(), (Kinds{"draw3", "cut6", "draw3", "uncut6", "draw3"}));
  // A mask that is the last thing drawn gives its cut back at the end.
  canvas.Root().Child(2).SetAsLastSibling();  // "after" before "hole" now
  // The order is now before, after, hole, which leaves no later node whose drawing could prompt
  // the undo.
  hole.SetAsLastSibling();
  out.Clear();
  drawer.Draw(canvas, out);
  EXPECT_EQ(kinds(), (Kinds{"draw6", "cut6", "draw3", "uncut6"}));
  hole.MaskComponent->Enabled = false;
  out.Clear();
  drawer.Draw(canvas, out);
  // Four images of 3 vertices merge into one batch, as no stencil change separates them any more.
  EXPECT_EQ(kinds(), (Kinds{"draw12"}));  // its own image shows again too
}

TEST_F(CanvasDrawerTest, InputFieldsShowTheirValueOrTheirPlaceholder) {
  Node& field = canvas.Root().CreateChild("field");
  Node& text = field.CreateChild("Text");
  text.TextComponent.emplace();
  Node& placeholder = field.CreateChild("Placeholder");
  placeholder.TextComponent.emplace().Value = "Name";
  InputField& input = field.InputComponent.emplace();
  // The field refers to its two text nodes by handle, and Draw decides from Value which of them
  // shows.
  input.TextNode = text.Handle();
  input.Placeholder = placeholder.Handle();
  drawer.Draw(canvas, out);
  // The single call shows that the empty text node hands nothing to the text drawer.
  EXPECT_EQ(texts.Calls, (std::vector<std::pair<std::string, float>>{{"Name", 1.0f}}));
  input.Value = "Ann";  // set from code, not typed
  texts.Calls.clear();
  drawer.Draw(canvas, out);
  EXPECT_EQ(texts.Calls, (std::vector<std::pair<std::string, float>>{{"Ann", 1.0f}}));
  // The placeholder's own active flag is off after the draw, so showing a field can change the
  // tree and not only read it.
  EXPECT_FALSE(placeholder.ActiveSelf());
}

}  // namespace
}  // namespace VORN::Platform::Canvas
