#include "platform/canvas/CanvasDrawer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/CountingAllocator.h"

namespace VORN::Platform::Canvas {
namespace {

// Records what the drawer hands on, and appends one triangle per image so the draw list grows.
class RecordingSink final : public ImageSink {
 public:
  struct Entry {
    ImageGeometry Image;
    Affine2D ToScreen;
  };
  std::vector<Entry> Entries;
  void Append(const ImageGeometry& image, const Affine2D& toScreen, const UiClip&, UiDrawList& out) override {
    Entries.push_back({image, toScreen});
    const UiVertex v[3]{};
    out.Add(0, image.Material, v);
  }
};

class RecordingText final : public TextDrawer {
 public:
  std::vector<std::pair<std::string, float>> Calls;  // text, alpha
  TextMetrics Measure(std::string_view, const TextStyle&, float, float) override { return {}; }
  TextMetrics Append(std::string_view text, const TextStyle&, float, float, float, float, const Affine2D&, float alpha,
                     const UiClip&, UiDrawList&) override {
    Calls.emplace_back(std::string(text), alpha);
    return {};
  }
};

class CanvasDrawerTest : public ::testing::Test {
 protected:
  Canvas canvas;
  RecordingSink sink;
  RecordingText texts;
  CanvasDrawer drawer{sink};
  UiDrawList out;

  CanvasDrawerTest() { canvas.SetTextDrawer(&texts); }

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
  Node& off = Picture(canvas.Root(), "off", 0.8f);
  off.SetActive(false);
  Picture(off, "under inactive", 0.7f);
  b.Child(0).SetActive(false);
  Node& disabled = Picture(canvas.Root(), "disabled", 0.6f);
  disabled.ImageComponent->Enabled = false;

  drawer.Draw(canvas, out);
  EXPECT_EQ(Reds(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));

  a.SetAsLastSibling();
  sink.Entries.clear();
  drawer.Draw(canvas, out);
  EXPECT_EQ(Reds(), (std::vector<float>{0.4f, 0.1f, 0.2f, 0.3f}));
}

TEST_F(CanvasDrawerTest, PassesTheRectangleTransformAndMaterial) {
  Node& icon = Picture(canvas.Root(), "icon", 1.0f);
  icon.Transform.SizeDelta = {40, 20};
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
  const auto& [image, toScreen] = sink.Entries[0];
  EXPECT_EQ(image.X, 0.0f);
  EXPECT_EQ(image.Y, 0.0f);
  EXPECT_EQ(image.Width, 40.0f);
  EXPECT_EQ(image.Height, 20.0f);
  EXPECT_EQ(image.Sprite, sprite.get());
  EXPECT_EQ(image.Material, UiMaterial::Grey);
  EXPECT_EQ(image.Type, ImageType::Filled);
  EXPECT_EQ(image.Method, FillMethod::Horizontal);
  EXPECT_EQ(image.FillAmount, 0.25f);
  EXPECT_EQ(toScreen.Apply({0, 0}).x, 667.0f + 10.0f);
  EXPECT_EQ(toScreen.Apply({0, 0}).y, 375.0f + 5.0f);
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
  EXPECT_FLOAT_EQ(sink.Entries[0].Image.Tint.a, 0.8f * 0.25f);
  EXPECT_FLOAT_EQ(sink.Entries[1].Image.Tint.a, 0.5f);
  ASSERT_EQ(texts.Calls.size(), 1u);
  EXPECT_EQ(texts.Calls[0].first, "hi");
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
  Node& button = Picture(canvas.Root(), "button", 1.0f);
  Button& b = button.ButtonComponent.emplace();
  b.PressedColor = {0.5f, 0.5f, 0.5f, 1.0f};
  b.DisabledColor = {0.25f, 0.25f, 0.25f, 0.5f};
  // A second button whose target image is drawn before it.
  Node& icon = Picture(canvas.Root(), "icon", 1.0f);
  Node& other = canvas.Root().CreateChild("other");
  Button& o = other.ButtonComponent.emplace();
  o.Target = icon.Handle();
  o.Interactable = false;
  o.DisabledColor = {0.1f, 0.1f, 0.1f, 1.0f};

  drawer.Draw(canvas, out);
  EXPECT_EQ(Reds(), (std::vector<float>{1.0f, 0.1f}));
  b.Pressed = true;
  sink.Entries.clear();
  drawer.Draw(canvas, out);
  EXPECT_EQ(Reds(), (std::vector<float>{0.5f, 0.1f}));
  button.Group.emplace().Interactable = false;  // a group above counts
  sink.Entries.clear();
  drawer.Draw(canvas, out);
  EXPECT_EQ(Reds(), (std::vector<float>{0.25f, 0.1f}));
  EXPECT_FLOAT_EQ(sink.Entries[0].Image.Tint.a, 0.5f);
}

TEST_F(CanvasDrawerTest, ASteadyTreeDrawsWithoutAllocating) {
  for (int i = 0; i < 50; ++i) {
    Node& row = Picture(canvas.Root(), "row", 1.0f);
    for (int k = 0; k < 5; ++k) Picture(row, "cell", 0.5f).CreateChild("label").TextComponent.emplace().Value = "t";
  }
  sink.Entries.reserve(1000);
  texts.Calls.reserve(1000);
  drawer.Draw(canvas, out);  // grows the storage once
  for (int frame = 0; frame < 3; ++frame) {
    out.Clear();
    sink.Entries.clear();
    texts.Calls.clear();
    Testing::AllocationCount::Scope scope;
    drawer.Draw(canvas, out);
    EXPECT_EQ(scope.Count(), 0) << "frame " << frame;
  }
  EXPECT_EQ(sink.Entries.size(), 300u);
}

}  // namespace
}  // namespace VORN::Platform::Canvas
