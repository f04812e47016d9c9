/*
 * Feeds XML text to ReadNodeTree and checks the nodes it builds, the text WriteNodeTree makes of
 * them and the errors thrown for bad input. Good documents go through a full circle: read into the
 * fixture's canvas, written, read into a second canvas and written again, and the two texts must
 * match. Bad documents must throw a CanvasXmlError whose message starts with the line of the
 * fault, and the canvas must keep the node count it had before. The last two tests do the same at
 * the limits of depth and node count and on a tree of ten thousand nodes.
 */
#include "platform/canvas/CanvasXml.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace VORN::Platform::Canvas {
namespace {

// gtest builds a new fixture for each test, so a test starts with a canvas that holds its root
// alone. Within one test the canvas is shared, and trees that were read successfully stay in it
// and count in later NodeCount checks.
class CanvasXmlTest : public ::testing::Test {
 protected:
  Canvas canvas;
  // The transparent comparator std::less<> lets find take the resolver's string_view directly,
  // without building a std::string for each lookup.
  std::map<std::string, std::shared_ptr<const UiSprite>, std::less<>> sprites;
  // Looks the name up when it is called, so sprites added by the constructor are seen although the
  // lambda is made first. An unknown name gives null, which the reader is expected to report as
  // "no sprite named ...".
  SpriteResolver resolver = [this](std::string_view name) -> std::shared_ptr<const UiSprite> {
    const auto it = sprites.find(name);
    return it != sprites.end() ? it->second : nullptr;
  };

  // Registers the only two names the documents may use in a sprite attribute and still read.
  // "missing" in the error table relies on not being here.
  CanvasXmlTest() {
    for (const char* name : {"frame", "icon_gold"}) {
      auto sprite = std::make_shared<UiSprite>();
      sprite->Name = name;
      sprites[name] = sprite;
    }
  }

  // The line and message of the error a document gives.
  std::string ErrorOf(const std::string& xml) {
    // Only CanvasXmlError is turned into text; an exception of another type leaves the helper and
    // fails the test.
    try {
      ReadNodeTree(xml, canvas.Root(), resolver);
    } catch (const CanvasXmlError& e) {
      return e.what();
    }
    // Reached when the document was read after all. Its tree then stays under the root, so the
    // callers' node counts fail along with the message check.
    return "no error";
  }
};

// The Button names its target "icon" before that child node appears, so the reference can be
// resolved only once the children have been read. The text holds escaped angle brackets and ends
// in two spaces, to show that entities are decoded and blanks are not trimmed.
constexpr const char* Hud = R"(<Node name="Frame">
  <RectTransform anchorMin="0 0" anchorMax="1 1" sizeDelta="0 0"/>
  <CanvasGroup alpha="0.5" blocksRaycasts="false"/>
  <Node name="top_buttons" active="false">
    <RectTransform anchorMin="0 1" anchorMax="1 1" pivot="0.5 1" anchoredPosition="0 -4" sizeDelta="-10 80" scale="1.5 1.5" rotation="12.5"/>
    <Node name="btn_quit">
      <Image sprite="frame" color="#FF800040" type="sliced" fillCenter="false" raycastTarget="false"/>
      <Button interactable="false" target="icon" pressedColor="#102030FF"/>
      <Node name="icon">
        <Image sprite="icon_gold" type="filled" fillMethod="radial90" fillOrigin="2" fillAmount="0.75" fillClockwise="false" preserveAspect="true" grey="true"/>
      </Node>
    </Node>
  </Node>
  <Node name="label">
    <Text font="Title" fontSize="30" autoSize="true" fontSizeMin="12" fontSizeMax="40" style="bold" color="#00FF00FF" alignment="center" wrap="false" overflow="ellipsis" richText="false" rightToLeft="true" lineSpacing="0.25" characterSpacing="1" outlineWidth="0.2" outlineColor="#FFFFFFFF" underlayOffset="1 -1" underlaySoftness="0.5" underlayColor="#00000080" raycastTarget="false">Gold: 100 &lt;b&gt;  </Text>
  </Node>
</Node>
)";

TEST_F(CanvasXmlTest, ReadsEveryComponentAndWritesItBackTheSame) {
  Node& frame = ReadNodeTree(Hud, canvas.Root(), resolver);
  EXPECT_EQ(frame.Name(), "Frame");
  EXPECT_EQ(frame.Parent(), &canvas.Root());
  EXPECT_EQ(frame.Transform.AnchorMax, (Vector2{1, 1}));
  EXPECT_FLOAT_EQ(frame.Group->Alpha, 0.5f);
  EXPECT_FALSE(frame.Group->BlocksRaycasts);

  Node* top = frame.Find("top_buttons");
  // Stops the test here on null, since the lines below dereference the pointer.
  ASSERT_NE(top, nullptr);
  EXPECT_FALSE(top->ActiveSelf());
  EXPECT_EQ(top->Transform.Pivot, (Vector2{0.5f, 1}));
  EXPECT_EQ(top->Transform.AnchoredPosition, (Vector2{0, -4}));
  EXPECT_EQ(top->Transform.SizeDelta, (Vector2{-10, 80}));
  EXPECT_EQ(top->Transform.LocalScale, (Vector2{1.5f, 1.5f}));
  EXPECT_FLOAT_EQ(top->Transform.Rotation, 12.5f);

  Node* quit = frame.Find("top_buttons/btn_quit");
  ASSERT_NE(quit, nullptr);
  const Image& image = *quit->ImageComponent;
  // Compares the pointers: the image must share the very sprite the resolver returned, not hold
  // another of the same name.
  EXPECT_EQ(image.Sprite, sprites["frame"]);
  // Colours are written as RRGGBBAA, one byte a channel divided by 255: in #FF800040 green is 0x80
  // = 128 and alpha is 0x40 = 64.
  EXPECT_FLOAT_EQ(image.Color.g, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(image.Color.a, 64.0f / 255.0f);
  EXPECT_EQ(image.Type, ImageType::Sliced);
  EXPECT_FALSE(image.FillCenter);
  EXPECT_FALSE(image.RaycastTarget);
  EXPECT_FALSE(quit->ButtonComponent->Interactable);
  // The target path starts at the button's own node: "icon" is found below btn_quit, not below
  // Frame.
  EXPECT_EQ(quit->ButtonComponent->Target.Get(), quit->Find("icon"));
  EXPECT_FLOAT_EQ(quit->ButtonComponent->PressedColor.b, 48.0f / 255.0f);

  const Image& icon = *quit->Find("icon")->ImageComponent;
  EXPECT_EQ(icon.Method, FillMethod::Radial90);
  EXPECT_EQ(icon.FillOrigin, 2);
  EXPECT_FLOAT_EQ(icon.FillAmount, 0.75f);
  EXPECT_FALSE(icon.FillClockwise);
  EXPECT_TRUE(icon.PreserveAspect);
  EXPECT_TRUE(icon.Grey);

  const Text& text = *frame.Find("label")->TextComponent;
  EXPECT_EQ(text.Value, "Gold: 100 <b>  ");  // kept as written, trailing spaces too
  EXPECT_EQ(text.Style.Font, "Title");
  EXPECT_EQ(text.Style.FontSize, 30.0f);
  EXPECT_TRUE(text.Style.AutoSize);
  EXPECT_EQ(text.Style.Style, FontStyle::Bold);
  EXPECT_EQ(text.Style.Alignment, TextAlignment::Center);
  EXPECT_EQ(text.Style.Overflow, TextOverflow::Ellipsis);
  EXPECT_FALSE(text.Style.Wrap);
  EXPECT_FALSE(text.Style.RichText);
  EXPECT_TRUE(text.Style.RightToLeft);
  EXPECT_EQ(text.Style.UnderlayOffset, (Vector2{1, -1}));
  EXPECT_FALSE(text.RaycastTarget);

  // Written and read again, the tree writes the same text: nothing was lost on the way.
  const std::string written = WriteNodeTree(frame);
  // A canvas of its own keeps the second tree's count apart from the first's.
  Canvas other;
  Node& again = ReadNodeTree(written, other.Root(), resolver);
  // Equal texts alone would not reveal a value the writer leaves out both times, so the lines
  // below also look into the second tree itself.
  EXPECT_EQ(WriteNodeTree(again), written);
  EXPECT_EQ(again.Find("top_buttons/btn_quit")->ButtonComponent->Target.Get(), again.Find("top_buttons/btn_quit/icon"));
  EXPECT_EQ(again.Find("label")->TextComponent->Value, text.Value);
  // Both canvases hold six nodes: the root and the five of the document.
  EXPECT_EQ(other.NodeCount(), canvas.NodeCount());
}

TEST_F(CanvasXmlTest, ErrorsNameTheLineAndAddNothing) {
  // Error is only the start of the expected message, so an entry may stop before wording that is
  // not under test.
  struct Case {
    const char* Xml;
    const char* Error;
  };
  const Case cases[] = {
      {"<Node>\n  <Frame/>\n</Node>", "line 2: unknown element <Frame>"},
      {"<Node>\n\n  <Image colour=\"#FFFFFFFF\"/>\n</Node>", "line 3: unknown attribute \"colour\" on <Image>"},
      {"<Node naem=\"x\"/>", "line 1: unknown attribute \"naem\" on <Node>"},
      {"<Node>\n<CanvasGroup alpha=\"1\" alpha=\"0\"/></Node>", "line 2: attribute \"alpha\" given twice on <CanvasGroup>"},
      {"<Node>\n<Image sprite=\"missing\"/></Node>", "line 2: no sprite named \"missing\""},
      {"<Node>\n<Image color=\"red\"/></Node>", "line 2: attribute \"color\" is not a colour"},
      {"<Node>\n<Image color=\"#FFFFFFZZ\"/></Node>", "line 2: attribute \"color\" is not a colour"},
      {"<Node>\n<Image type=\"round\"/></Node>", "line 2: attribute \"type\" is \"round\", not one of simple, sliced"},
      {"<Node>\n<Image fillAmount=\"1.5\"/></Node>", "line 2: attribute \"fillAmount\" lies outside"},
      {"<Node>\n<Image fillOrigin=\"1.5\"/></Node>", "line 2: attribute \"fillOrigin\" is not a whole number"},
      {"<Node>\n<RectTransform pivot=\"0.5\"/></Node>", "line 2: attribute \"pivot\" is not two numbers"},
      {"<Node>\n<RectTransform rotation=\"nan\"/></Node>", "line 2: attribute \"rotation\" is not a finite number"},
      {"<Node>\n<RectTransform sizeDelta=\"1e39 0\"/></Node>", "line 2: attribute \"sizeDelta\" is not a finite number"},
      {"<Node active=\"yes\"/>", "line 1: attribute \"active\" is not true or false"},
      {"<Node>\n<Image/>\n<Image/></Node>", "line 3: a second <Image> on one node"},
      {"<Node>\n<Text>a<b/></Text></Node>", "line 2: unknown element <b> in <Text>"},
      {"<Node>\n<Text fontSizeMax=\"8\"/></Node>", "line 2: fontSizeMin is larger than fontSizeMax"},
      {"<Node>\n<Node><Button target=\"nothing\"/></Node></Node>", "line 2: the button's target \"nothing\" is not a node below it"},
      {"<Node>\nstray text</Node>", "line 2: text inside <Node>"},
      {"<Frame/>", "line 1: the root element is <Frame>, not <Node>"},
      {"<Node>\n<Node>\n</Nod>", "line 3: not well-formed XML"},
      {"", "line 1: "},
      {"<Node name=\"a\xC3\x28\"/>", "line 1: the document is not valid UTF-8"},
      {"<Node>\n<Text>\xED\xA0\x80</Text></Node>", "line 2: the document is not valid UTF-8"},  // a surrogate
      {"<Node>\n<Text>\xC0\xAF</Text></Node>", "line 2: the document is not valid UTF-8"},     // overlong
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Xml);
    const std::string error = ErrorOf(c.Xml);
    // rfind with position 0 can match only at the very start, so the result is 0 for a right
    // prefix and npos otherwise. For the empty document this pins the line number and leaves the
    // rest of the message open.
    EXPECT_EQ(error.rfind(c.Error, 0), 0u) << error << " for " << c.Xml;
    EXPECT_EQ(canvas.Root().ChildCount(), 0u);  // nothing half-read stays
    // The root itself counts as one. This also catches a node that was taken off the root but is
    // still counted by the canvas.
    EXPECT_EQ(canvas.NodeCount(), 1u);
  }
}

TEST_F(CanvasXmlTest, ScrollViewsInputFieldsDropDownsMasksAndRawImagesReadAndWriteBack) {
  // The references are paths from the node that owns the component, such as "Viewport/Content",
  // and they stand before the nodes they name. The toggle is on while its graphic "Box/On" is
  // written inactive, a conflict the reader has to settle.
  const char* xml = R"(<Node name="Scroll">
  <ScrollRect content="Viewport/Content" viewport="Viewport" horizontal="false" inertia="false" decelerationRate="0.25"/>
  <Node name="Viewport">
    <Mask showGraphic="false"/>
    <Node name="Content"/>
  </Node>
  <Node name="Cut"><Mask reverse="true" onlyAffectChildren="true" enabled="false"/></Node>
  <Node name="Picture"><RawImage color="#FF000080" uvRect="0 0.5 1 0.5" raycastTarget="false"/></Node>
  <Node name="Input">
    <InputField textNode="Text" placeholder="Hint" multiLine="true" characterLimit="12" interactable="false">typed</InputField>
    <Node name="Text"><Text/></Node>
    <Node name="Hint"><Text>Name</Text></Node>
  </Node>
  <Node name="Choice">
    <Image/>
    <Dropdown caption="Shown/Label" interactable="false" selectedTint="#00FF00FF"/>
    <Node name="Shown"><Node name="Label"><Text/></Node></Node>
  </Node>
  <Node name="Switch">
    <Image/>
    <Toggle isOn="true" graphic="Box/On" interactable="false"/>
    <Node name="Box"><Node name="On" active="false"><Image/></Node></Node>
  </Node>
</Node>)";
  Node& scroll = ReadNodeTree(xml, canvas.Root(), resolver);
  const ScrollRect& view = *scroll.ScrollComponent;
  EXPECT_EQ(view.Content.Get(), scroll.Find("Viewport/Content"));
  EXPECT_EQ(view.Viewport.Get(), scroll.Find("Viewport"));
  EXPECT_FALSE(view.Horizontal);
  // The document does not mention vertical, so this checks the default, next to horizontal, which
  // is switched off.
  EXPECT_TRUE(view.Vertical);
  EXPECT_FALSE(view.Inertia);
  EXPECT_EQ(view.DecelerationRate, 0.25f);
  EXPECT_FALSE(scroll.Find("Viewport")->MaskComponent->ShowGraphic);
  const Mask& cut = *scroll.Find("Cut")->MaskComponent;
  EXPECT_TRUE(cut.Reverse && cut.OnlyAffectChildren && !cut.Enabled);
  const RawImage& picture = *scroll.Find("Picture")->RawImageComponent;
  EXPECT_EQ(picture.UvRect, (Rect{0.0f, 0.5f, 1.0f, 0.5f}));
  EXPECT_FALSE(picture.RaycastTarget);
  EXPECT_FLOAT_EQ(picture.Color.a, 128.0f / 255.0f);
  Node& inputNode = *scroll.Find("Input");
  const InputField& input = *inputNode.InputComponent;
  EXPECT_EQ(input.Value, "typed");
  EXPECT_EQ(input.TextNode.Get(), inputNode.Find("Text"));
  EXPECT_EQ(input.Placeholder.Get(), inputNode.Find("Hint"));
  EXPECT_TRUE(input.MultiLine);
  EXPECT_EQ(input.CharacterLimit, 12);
  EXPECT_FALSE(input.Interactable);
  Node& choice = *scroll.Find("Choice");
  // Checked first because reaching through an empty optional is undefined behaviour.
  ASSERT_TRUE(choice.DropdownComponent.has_value());
  // The caption handle sits on the node beside the component, not inside it, so it has to be
  // carried over separately.
  EXPECT_EQ(choice.DropdownCaption.Get(), choice.Find("Shown/Label"));
  EXPECT_FALSE(choice.DropdownComponent->Interactable);
  // Exact comparison works here: the bytes 0 and 255 become exactly 0 and 1.
  EXPECT_EQ(choice.DropdownComponent->SelectedTint.r, 0.0f);
  EXPECT_EQ(choice.DropdownComponent->SelectedTint.g, 1.0f);
  Node& toggleNode = *scroll.Find("Switch");
  ASSERT_TRUE(toggleNode.ToggleComponent.has_value());
  EXPECT_TRUE(toggleNode.ToggleComponent->IsOn());
  EXPECT_FALSE(toggleNode.ToggleComponent->Interactable);
  EXPECT_EQ(toggleNode.ToggleComponent->Graphic().Get(), toggleNode.Find("Box/On"));
  // Box/On was written inactive, so it is active only if reading applied isOn="true" to the
  // graphic after that node existed.
  EXPECT_TRUE(toggleNode.Find("Box/On")->ActiveSelf()) << "the graphic shows the state read";

  const std::string written = WriteNodeTree(scroll);
  Canvas other;
  Node& again = ReadNodeTree(written, other.Root(), resolver);
  EXPECT_EQ(WriteNodeTree(again), written);
  // The handles must lead into the second tree; ones still naming nodes of the first would differ
  // from what Find returns here.
  EXPECT_EQ(again.ScrollComponent->Content.Get(), again.Find("Viewport/Content"));
  EXPECT_EQ(again.Find("Input")->InputComponent->Placeholder.Get(), again.Find("Input/Hint"));
  EXPECT_EQ(again.Find("Choice")->DropdownCaption.Get(), again.Find("Choice/Shown/Label"));
  EXPECT_EQ(again.Find("Switch")->ToggleComponent->Graphic().Get(), again.Find("Switch/Box/On"));

  struct Case {
    const char* Xml;
    const char* Error;
  };
  // uvRect is tried with three numbers and with five, so both too few and too many are refused. A
  // bad path is reported at the line of the component that names it.
  const Case cases[] = {
      {"<Node>\n<ScrollRect content=\"Missing\"/></Node>", "line 2: the scroll view's content \"Missing\" is not a node below it"},
      {"<Node>\n<InputField placeholder=\"x\"/></Node>", "line 2: the input field's placeholder \"x\" is not a node below it"},
      {"<Node>\n<InputField characterLimit=\"2.5\"/></Node>", "line 2: attribute \"characterLimit\" is not a whole number"},
      {"<Node>\n<RawImage uvRect=\"0 0 1\"/></Node>", "line 2: attribute \"uvRect\" is not four numbers"},
      {"<Node>\n<RawImage uvRect=\"0 0 1 1 1\"/></Node>", "line 2: attribute \"uvRect\" is not four numbers"},
      {"<Node>\n<Mask/>\n<Mask/></Node>", "line 3: a second <Mask> on one node"},
      {"<Node>\n<Dropdown caption=\"Label\"/></Node>", "line 2: the drop-down's caption \"Label\" is not a node below it"},
      {"<Node>\n<Dropdown value=\"1\"/></Node>", "line 2: "},
      {"<Node>\n<Toggle graphic=\"On\"/></Node>", "line 2: the toggle's graphic \"On\" is not a node below it"},
      {"<Node>\n<ScrollRect decelerationRate=\"2\"/></Node>", "line 2: attribute \"decelerationRate\" lies outside"},
  };
  // ErrorOf is not used here because the fixture's canvas still holds the Scroll tree; a new
  // canvas for each case lets the count be checked against 1.
  for (const Case& c : cases) {
    Canvas empty;
    // Stays empty if nothing is thrown, and then no expected prefix matches, so the case fails.
    std::string error;
    try {
      ReadNodeTree(c.Xml, empty.Root(), resolver);
    } catch (const CanvasXmlError& e) {
      error = e.what();
    }
    EXPECT_EQ(error.rfind(c.Error, 0), 0u) << error << " for " << c.Xml;
    EXPECT_EQ(empty.NodeCount(), 1u);
  }
}

TEST_F(CanvasXmlTest, DepthAndNodeCountAreCapped) {
  std::string deep;
  // Nests exactly MaxNodeDepth nodes, the deepest tree allowed; one more node around it must fail.
  // The expected message spells out 64, so a change of the constant has to be made there too.
  for (int i = 0; i < MaxNodeDepth; ++i) deep += "<Node>";
  for (int i = 0; i < MaxNodeDepth; ++i) deep += "</Node>";
  // Read without a resolver, which works as the document names no sprite.
  EXPECT_NO_THROW(ReadNodeTree(deep, canvas.Root()));
  const std::string deeper = "<Node>" + deep + "</Node>";
  EXPECT_EQ(ErrorOf(deeper).rfind("line 1: nodes nest deeper than 64", 0), 0u);

  std::string wide = "<Node>";
  // With the enclosing node this makes MaxTreeNodes + 1, so the limit covers the whole document
  // and not the children of one node. The message below spells the limit out as 100000.
  for (std::size_t i = 0; i < MaxTreeNodes; ++i) wide += "<Node/>";  // one more than allowed with the root
  wide += "</Node>";
  EXPECT_EQ(ErrorOf(wide).rfind("line 1: more than 100000 nodes", 0), 0u);
  EXPECT_EQ(canvas.NodeCount(), 1u + MaxNodeDepth);  // only the first, good tree stayed
}

TEST_F(CanvasXmlTest, ATreeOfTenThousandNodesReadsWhole) {
  std::string xml = "<Node name=\"list\">\n";
  for (int row = 0; row < 1000; ++row) {
    // Rows step down by 30, so row 500 lies at y = -15000, the value checked below.
    xml += "<Node name=\"row" + std::to_string(row) + "\"><RectTransform anchoredPosition=\"0 " + std::to_string(-row * 30) +
           "\"/><Image sprite=\"frame\"/><Button/>";
    // Eight cells, the label and the row itself make the ten nodes a row that the count below
    // uses.
    for (int cell = 0; cell < 8; ++cell) xml += "<Node name=\"cell\"><Image/></Node>";
    xml += "<Node name=\"label\"><Text>row " + std::to_string(row) + "</Text></Node></Node>\n";
  }
  xml += "</Node>";
  Node& list = ReadNodeTree(xml, canvas.Root(), resolver);
  // The canvas root, the list node and 1000 rows of ten: 10002.
  EXPECT_EQ(canvas.NodeCount(), 1u + 1u + 1000u * 10u);
  EXPECT_EQ(list.ChildCount(), 1000u);
  EXPECT_EQ(list.Find("row999/label")->TextComponent->Value, "row 999");
  EXPECT_EQ(list.Child(500).Transform.AnchoredPosition.y, -15000.0f);
  // A fault after the last row (line 1002) names its line and drops the whole tree.
  const std::string bad = xml.substr(0, xml.size() - 7) + "<Node bad=\"1\"/></Node>";
  // The seven characters cut off are the closing </Node>, so the faulty node lands inside the
  // list, after all the rows have been read.
  EXPECT_EQ(ErrorOf(bad).rfind("line 1002: unknown attribute \"bad\"", 0), 0u) << ErrorOf(bad);
  // Still 10002: the failed read removed its own nodes and left the first list alone.
  EXPECT_EQ(canvas.NodeCount(), 1u + 1u + 1000u * 10u);
}

}  // namespace
}  // namespace VORN::Platform::Canvas
